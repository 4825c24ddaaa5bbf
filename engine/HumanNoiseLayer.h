// Faint, slowly breathing stereo room noise added after the output mix.
#pragma once

#include "engine/DspMath.h"

#include <cstdint>

namespace tinar
{

/**
    Two independent channels of low-passed, leaky-integrated white noise whose level follows the
    square of the "Room Noise" amount and swings gently at 0.14 Hz.

    The generators are seeded once, at construction, and run on across prepare and reset so the
    room never repeats itself after a reset. No heap memory.
*/
struct HumanNoiseLayer
{
    /**
        The sound's human group. Only roomNoise acts; the hand, slide and touch amounts are taken
        so the caller can hand over the whole group and leave the output unchanged.
    */
    struct Settings
    {
        double handNoise = 0.0;
        double fingerSlide = 0.0;
        double microTouch = 0.0;
        double roomNoise = 0.0;
    };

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

    Settings settings;
    double sampleRate = 48000.0;
    double inverseSampleRate = 1.0 / 48000.0;
    /**
        From kHighHostRate up two layers of half the rate take turns, one sample each (a channel
        state per lane), with the noise raised to keep its density per hertz: the room sounds as
        at half the rate.
    */
    HalfRateLanes lanes;
    double smoothing = 0.12435; // smoothingCoefficient of the rate the layer is voiced at
    double noiseScale = 1.0;

    uint32_t leftState = kLeftSeed;
    uint32_t rightState = kRightSeed;
    Channel channels[2][2]; // [channel][lane]

    /** Phase of the level swing in radians, kept within [0, 2 pi]. */
    double phase = 0.0;

    /** Stores the rate (through usableSampleRate) and its inverse, then resets. */
    void prepare (double newSampleRate) noexcept;

    /** Clears bands, smoothers and phase; the settings stay and the generators keep their sequences. */
    void reset() noexcept;

    /** Takes the settings of the following samples. */
    void configure (const Settings& newSettings) noexcept { settings = newSettings; }

    /** One stereo sample; silent, advancing nothing, below kSettledAmount of room noise (or for NaN). */
    Output process() noexcept;

    /** Coefficient of the two smoothing stages: a one-pole near 950 Hz, capped at 0.25. */
    static double smoothingCoefficient (double inverseSampleRate) noexcept;

    /** Output gain for a swing phase and a clamped level 0..1. */
    static double gainAt (double phase, double level) noexcept;
};

} // namespace tinar
