// The instrument's resonant shell: 96 two-pole band-pass modes in two banks.
#pragma once

#include "engine/DspMath.h"

#include <cstdint>

namespace tinar
{

/**
    A bank of 96 band-pass resonators answering the voices' sum with a stereo pair, a mono
    feedback tap and a slowly moving output level.

    The lower 32 modes are driven through a short diffusing delay (ring plus two allpasses) and
    ring for times set by the decay amount; the upper 64 are driven by a shaped, noise-roughened
    copy of the drive input and ring shorter as the damping rises. Shell size scales every mode's
    frequency and the diffuser's length; density sets how many modes of each bank sound.

    The owner calls prepare() and configure(). configure() keeps the resonator states, so the
    shell rings on through a parameter change. Transcendental maths is confined to configure(). No heap memory.
*/
struct ShellNetwork
{
    static constexpr int kLowerModes = 32;
    static constexpr int kUpperModes = 64;
    static constexpr int kModes = kLowerModes + kUpperModes;
    static constexpr int kRingSize = 512;
    static constexpr int kMinDiffuserLength = 8;
    static constexpr int kMaxDiffuserLength = 504;
    static constexpr uint32_t kNoiseSeed = 0xA5A5F00Du;

    /** Largest magnitude the feedback tap can take. */
    static constexpr double kFeedbackLimit = 0.22;

    /** Frequency (Hz), 60 dB decay time (s) and gain of one mode before selection. */
    struct ModeDesign
    {
        double frequency = 0.0;
        double decaySeconds = 0.0;
        double gain = 0.0;
    };

    /** Recursion and tap coefficients of one resonator. */
    struct ModeCoefficients
    {
        double a1 = 0.0;
        double a2 = 0.0;
        double b = 0.0;
        double leftTap = 0.0;
        double rightTap = 0.0;
        double feedbackTap = 0.0;
    };

    double sampleRate = 48000.0;
    double inverseSampleRate = 1.0 / 48000.0;
    /**
        From kHighHostRate up the shell sounds as at half the rate: its resonators are those of
        half the rate with their poles at the square roots, the diffuser's allpasses step once per
        pair of samples, the envelopes take the roots of their poles and the drive noise is that of
        half the rate, drawn on every other sample.
    */
    bool highRate = false;
    HalfRateLanes lanes;
    double driveEnvelopeKeep = 0.988;
    double levelKeep = 0.985;
    double noiseScale = 1.0;
    int32_t diffuserLength = 96;

    double a1[kModes] {};
    double a2[kModes] {};
    double b[kModes] {};
    double leftTap[kModes] {};
    double rightTap[kModes] {};
    double feedbackTap[kLowerModes] {};

    double y1[kModes] {};
    double y2[kModes] {};

    double ring[kRingSize] {};
    int32_t writeIndex = 0;
    double allpass1[2] {}; // per lane
    double allpass2[2] {};

    double driveEnvelope = 0.0;
    uint32_t noiseState = kNoiseSeed;

    /** Consecutive passes in which every resonator stayed at 0 (2: both state rows are 0). */
    int32_t restingPasses = 2;

    /** Follows the shell's loudness, 0..1; read by the engine for display. */
    double outputLevel = 0.0;

    /** The last sample's mono feedback tap (magnitude up to kFeedbackLimit), which the engine returns to the voices. */
    double feedback = 0.0;

    /** Stores the rate (through usableSampleRate) and its inverse, then resets; configure() follows. */
    void prepare (double newSampleRate) noexcept;

    /** Recomputes the diffuser length and every mode's coefficients; states carry over. */
    void configure (double shellSize, double decaySec, double hfDamping, double resDensity) noexcept;

    /** Clears resonator states, ring, allpasses, drive envelope and level; the noise runs on. */
    void reset() noexcept;

    /** One sample: diffuserIn drives the lower bank, driveIn the upper bank; also sets `feedback`. */
    Output process (double diffuserIn, double driveIn) noexcept;

    // Pure design helpers, shared by configure() and the tests.

    /** Frequency scale of the size amount: 0.55^(size - 0.36). */
    static double sizeScale (double shellSize) noexcept;

    /** How many lower (8..32) and upper (16..64) modes sound at a density 0..1. */
    static int lowerModeCount (double resDensity) noexcept;
    static int upperModeCount (double resDensity) noexcept;

    /** True when mode i (0..95) is among the count selected in its bank; spread over the bank. */
    static bool isSelected (int mode, int lowerCount, int upperCount) noexcept;

    /** Diffuser delay in samples, 8..504. */
    static int diffuserLengthFor (double shellSize, double rate) noexcept;

    /** Frequency, decay and gain of mode i (0..95) for the clamped size scale u. */
    static ModeDesign designMode (int mode, double u, double decaySec, double hfDamping, double resDensity) noexcept;

    /** Bilinear band-pass resonator for mode i (0..95); feedbackTap is 0 for upper modes. */
    static ModeCoefficients resonatorFor (int mode, const ModeDesign& design, double inverseRate) noexcept;

    /**
        A resonator of half the rate run at the full one: its poles at their square roots (the
        same frequency and decay in time) and its peak gain kept. A pair of real poles is left alone.
    */
    static ModeCoefficients atTwiceTheRate (const ModeCoefficients& c) noexcept;

private:
    void setMode (int mode, const ModeCoefficients& c) noexcept;
};

} // namespace tinar
