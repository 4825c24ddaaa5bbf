// The instrument's body: cavity and air resonances, radiation tilt, low body, a harshness
// tamer, short stereo reflections, bass centring and the slow amplitude wobble of the gongs.
#pragma once

#include "engine/DspMath.h"

#include "engine/StateVariableFilter.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace tinar
{

/**
 * Global body stage, run once per output sample after the coupling filter.
 *
 * The engine calls prepare once while processing is stopped, configure whenever it applies new
 * parameters, and process per sample. Parameter changes glide (8 ms) while a voice sounds and
 * jump when none does. The reflection rings are the only heap memory, sized by prepare for the rate.
 */
struct BodyResonator
{
    struct BiquadCoefficients
    {
        double b0 = 0.0;
        double b1 = 0.0;
        double b2 = 0.0;
        double a1 = 0.0;
        double a2 = 0.0;
    };

    /** Transposed direct form II state of one channel. */
    struct BiquadState
    {
        double s1 = 0.0;
        double s2 = 0.0;

        /** The two states come to rest together: flushing one alone near a zero crossing of a
            quiet resonance kicks it back up, and the filter never falls silent. */
        double process (const BiquadCoefficients& c, double x) noexcept
        {
            const double y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            if (std::abs (s1) < kTinyState && std::abs (s2) < kTinyState)
                s1 = s2 = 0.0;
            return y;
        }
    };

    /** The reflection rings at 44.1 and 48 kHz; as many times longer as the rate needs for the taps to keep their times. */
    static constexpr int kRingSize = 2048;
    static constexpr int kTapsPerSide = 6;

    /** The gong profiles (4 Tam-Tam, 6 Gamelan) wobble at 0.28 Hz; every other profile not at all. */
    static constexpr double wobbleHzForProfile (int profile) noexcept
    {
        return (profile == 4 || profile == 6) ? 0.28 : 0.0;
    }

    /** One sample in: the voices' centre sum (drive), their stereo sums and the scaled shell pair. */
    struct Inputs
    {
        double drive = 0.0;
        double left = 0.0;
        double right = 0.0;
        double shellLeft = 0.0;
        double shellRight = 0.0;
    };

    /**
     * Stores usableSampleRate (sampleRate), sizes the reflection rings (the only allocation),
     * resets, then configures the start-up body (245 Hz cavity).
     */
    void prepare (double sampleRate);

    /**
     * Sets new targets. Amounts are clamped to 0..1, the cavity to 65..420 Hz. The first call, and
     * every call with noVoiceSounding, moves the current values to the targets at once.
     */
    void configure (double cavityFreq, double bodyAir, double radiationSheen, double wobbleHz,
                    double stereoSpread, double subBody, bool noVoiceSounding) noexcept;

    /** Clears every signal state, the rings and the level; current amounts take their targets. */
    void reset() noexcept;

    /** One stereo sample. */
    Output process (const Inputs& in) noexcept;

    /**
     * The gain at hz of the body's linear path at its target settings, for the drive (the voices'
     * centre) or for one side of the stereo input: splits, cavity and air, presence and tilt,
     * without the reflections, the tamer and the wobble.
     */
    double linearGainAt (double hz, bool drive) const noexcept;

    // Rate and glide. From kHighHostRate up the one-poles of the top corners and the allpasses
    // step once per pair of samples (a state per lane), so the body sounds as at half the rate.
    double sampleRate = 48000.0;
    HalfRateLanes lanes;
    double glide = 0.0026; // 1 - exp(-125 / fs)
    bool initialised = false;

    // Amounts: target and current
    double targetAir = 0.35, air = 0.35;
    double targetSheen = 0.55, sheen = 0.55;
    double targetSpread = 0.65, spread = 0.65;
    double targetLowBody = 0.0, lowBody = 0.0;

    // Wobble (radians) and the display level (0..1)
    double wobbleIncrement = 0.0;
    double wobblePhase = 0.0;
    // The wobble's depth glides in and out with the profile, so that a change of profile under a
    // ringing note bends the level instead of stepping it.
    double wobbleDepth = 0.0;
    double wobbleDepthTarget = 0.0;
    double level = 0.0;

    // Low splits: p1 for the stereo input, p2 for the drive
    double targetP1 = 0.0, p1 = 0.0;
    double targetP2 = 0.0, p2 = 0.0;
    double lowDrive = 0.0;
    double lowLeft = 0.0;
    double lowRight = 0.0;

    // Cavity and air band-passes (on the mono drive), presence peak (per channel)
    BiquadCoefficients targetCavity, cavity;
    BiquadCoefficients targetAirBand, airBand;
    BiquadCoefficients targetPresence, presence;
    BiquadState cavityState;
    BiquadState airBandState;
    BiquadState presenceState[2];

    // One-pole coefficients and their per-channel states
    double tiltCoefficient = 0.0;       // 16.5 kHz
    double highShelfCoefficient = 0.0;  // 7.2 kHz
    double reflectionCoefficient = 0.0; // 12.5 kHz
    double bassCoefficient = 0.0;       // 95 Hz
    double tiltState[2][2] {};       // [channel][lane]
    double highShelfState[2][2] {};
    double reflectionState[2][2] {};
    double bassState[2] {};

    // Harshness tamer: 3.2 kHz detector band and its envelope
    SvfCoefficients tamerBand;
    StateVariableFilter tamerState[2];
    double tamerEnvelope = 0.0;
    double tamerAttack = 0.0;  // 3 ms
    double tamerRelease = 0.0; // 85 ms

    // Early reflections
    std::vector<double> ringA;
    std::vector<double> ringB;
    int32_t ringMask = kRingSize - 1;
    int32_t maxTap = kRingSize - 8;
    int32_t writeIndex = 0;
    int32_t leftTaps[kTapsPerSide] { 110, 235, 398, 580, 801, 1070 };
    int32_t rightTaps[kTapsPerSide] { 148, 292, 465, 686, 916, 1233 };
    int32_t shortTap = 20;
    double allpassState[2][2] {}; // coefficient 0.4, [channel][lane]
    double shortAllpassState[2] {}; // coefficient 0.62, per lane

    // Silence: once the rings hold only zeros and every state has come to rest, silent input can
    // only give exact zeros, so the body only keeps its glides and wobble running until input returns.
    int32_t quietWrites = 0; // reflection writes of exact 0 in a row, up to the rings' size
    bool asleep = false;

    /** True when every signal state and the level are exactly 0. */
    bool statesAtRest() const noexcept;

    /** Moves the gong wobble's phase on by one sample. */
    void advanceWobble() noexcept;
};

} // namespace tinar
