// Faint, slowly breathing stereo room noise added after the output mix.
#pragma once

#include "engine/DspMath.h"

#include <cstdint>

namespace tinar
{

/**
    Two independent channels of low-passed, leaky-integrated white noise whose level follows the
    square of the "Room Noise" amount and swings gently at 0.14 Hz.

    The owner stores `sampleRate` and `inverseSampleRate` (rate at least 8000 Hz), then calls
    prepare() and reset(). The generators are seeded once, at construction, and run on across
    resets so the room never repeats itself after a reset. No heap memory.
*/
struct HumanNoiseLayer
{
    /** Per-channel leaky noise bands and the two smoothing stages that follow their sum. */
    struct Channel
    {
        double slow = 0.0;
        double middle = 0.0;
        double fast = 0.0;
        double first = 0.0;
        double second = 0.0;
    };

    static constexpr uint32_t kLeftSeed = 0x31415927u;
    static constexpr uint32_t kRightSeed = 0x27182819u;

    double sampleRate = 48000.0;
    double inverseSampleRate = 1.0 / 48000.0;

    uint32_t leftState = kLeftSeed;
    uint32_t rightState = kRightSeed;
    Channel channels[2];

    /** Phase of the level swing in radians, kept within [0, 2 pi]. */
    double phase = 0.0;

    /** The rate and its inverse are set by the owner; nothing else needs computing ahead. */
    void prepare() noexcept {}

    /** Clears bands, smoothers and phase; the generators keep their sequences. */
    void reset() noexcept;

    /**
        One stereo sample. Only roomNoise acts; the hand, slide and touch amounts are accepted so
        the caller can hand over the whole group and leave the output unchanged.
    */
    Output process (double handNoise, double fingerSlide, double microTouch, double roomNoise) noexcept;

    /** Coefficient of the two smoothing stages: a one-pole near 950 Hz, capped at 0.25. */
    static double smoothingCoefficient (double inverseSampleRate) noexcept;

    /** Output gain for a swing phase and a clamped level 0..1. */
    static double gainAt (double phase, double level) noexcept;
};

} // namespace tinar
