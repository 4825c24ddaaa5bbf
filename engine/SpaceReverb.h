// Stereo reverb at the end of the global chain: tapped early reflections, then two banks of
// delay lines (one per channel) mixed through a Walsh-Hadamard matrix.
#pragma once

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tinar
{

/**
 * In-place fast Walsh-Hadamard transform of n values (n a power of two), scaled by 1 / sqrt(n)
 * so that it is orthonormal: it keeps the energy of the vector, which is what lets the loop
 * gains alone decide the decay.
 */
void fastHadamardTransform (double* values, int n) noexcept;

/**
 * Space reverb. The late section is a feedback delay network of two banks of 8 lines (16 in
 * high-quality mode); bank A feeds the left output, bank B the right. Loop gains are derived
 * from the decay time so that the tail falls 60 dB per decay; each line has a high-frequency
 * damping blend and a low-mid scoop. The wet signal is added to the dry one.
 *
 * prepare() is the only call that allocates. process() runs once per output sample; it
 * recomputes coefficients only when a parameter they depend on has moved (tested every
 * 32 samples); the loop gains and the low-mid scoop then glide to their new values sample by
 * sample, since a step in what scales the recirculating sound is heard as a tick. It passes its
 * input straight through while the mix is 0 and the tail has died, or while its input is silent
 * and every line, ring and state is exactly 0 (SilenceGate).
 * Lengths are whole samples; where size or pre-delay moves them, each group of taps crossfades
 * from its old positions to its new ones (kLengthFadeSeconds) instead of jumping.
 */
struct SpaceReverb
{
    static constexpr int kMaxLines = 16;
    /** A late line at 44.1 and 48 kHz; as many times longer as the rate needs for the lengths to keep their times. */
    static constexpr int kLineSize = 16384;
    static constexpr int kPreDelaySize = 32768;
    static constexpr int kEarlySize = 16384;
    static constexpr int kMaxEarlyTaps = 12;

    /**
     * A crossfade that moves a group of taps from the positions they read to new ones, so that a
     * length that changes never jumps: the old positions fade out as the new ones fade in.
     */
    struct TapFade
    {
        int32_t samplesLeft = 0; ///< 0 while the taps rest at their lengths
        double newWeight = 1.0;  ///< weight of the new positions in this sample's reads

        bool active() const noexcept { return samplesLeft > 0; }
        void start (int32_t fadeSamples) noexcept { samplesLeft = fadeSamples; }
        /** Steps to the next sample of a running fade: the new weight reaches 1 at its last sample. */
        void advance (double step) noexcept
        {
            --samplesLeft;
            newWeight = 1.0 - step * samplesLeft;
        }
    };

    /** One delay line of the late section with its loop filter. */
    struct Line
    {
        std::vector<float> buffer;
        uint32_t writeIndex = 0;
        int32_t length = 0;         ///< read now (the one faded in while the lengths move)
        int32_t fadingLength = 0;   ///< faded out while the lengths move
        int32_t nextLength = 0;     ///< what the size asks for, taken up at the next fade
        double loopGain = 0.0;      ///< applied now; glides to loopGainTarget once the decay has moved
        double loopGainTarget = 0.0;
        double dampingCoefficient = 0.0;
        double dampingState[2] {}; // per lane of HalfRateLanes
        double lowMidFast = 0.0; // 580 Hz one-pole
        double lowMidSlow = 0.0; // 170 Hz one-pole after it
    };

    /**
     * The sound's settings, smoothed toward sample by sample. size, erBalance, loMidDamp, hiDamp
     * and width are 0..1, decay is in seconds (0.35..12), preDelayMs 0..150; out-of-range values
     * are clamped. hq selects 16 lines per bank and 12 early taps instead of 8 and 4.
     */
    struct Settings
    {
        double size = 0.5;
        double decay = 2.6;
        double preDelayMs = 16.0;
        double erBalance = 0.38;
        double loMidDamp = 0.35;
        double hiDamp = 0.35;
        double width = 0.85;
        bool hq = false;
    };

    /** One sample in: the stereo pair and the (modulated) mix 0..1. */
    struct Inputs
    {
        double left = 0.0;
        double right = 0.0;
        double mix = 0.0;
    };

    /** Sizes every line (the only allocation) and resets. The rate goes through usableSampleRate. */
    void prepare (double newSampleRate);

    /** Clears every line and state and marks the coefficients stale; keeps the settings. Never allocates. */
    void reset() noexcept;

    /** Takes the settings that the following samples move toward. */
    void configure (const Settings& newSettings) noexcept { settings = newSettings; }

    /** Recomputes line lengths, loop gains and damping from the smoothed size, decay and damping. */
    void updateParams (bool hq) noexcept;

    /**
     * One stereo sample. While the mix has settled at 0 and the wet signal has died away, the
     * inputs pass; going there clears the lines, and coming back fades what they are fed in over
     * kStageEngageSeconds.
     */
    Output process (const Inputs& in) noexcept;

    /** Clears the lines, the early taps, the pre-delay, their filter states and the wet energy. */
    void clearMemory() noexcept;

    /** Whether the stage rests on silence and skips its work (SilenceGate). */
    bool isResting() const noexcept { return silence.resting; }

    Settings settings;
    double sampleRate = 48000.0;
    double smoothing = 0.002; // 12 ms one-pole, set by prepare
    // From kHighHostRate up the reverb sounds as at half the rate: the high damping and the
    // input allpass step once per pair of samples (a state per lane), the lines are twice as
    // long in samples and the level follower takes the root of its pole.
    HalfRateLanes lanes;
    uint32_t lineMask = kLineSize - 1;
    int32_t delaySteps = 1; // host samples per sample of the rate the reverb is voiced at
    int32_t maxLineLength = kLineSize - 16;
    double energyKeep = 0.996;
    double energyFeed = 0.004;

    // Unsigned so that it wraps exactly; 2^32 is a multiple of the 32-sample check period.
    uint32_t sampleCounter = 0;
    bool coefficientsStale = true;
    bool lastHq = false;

    std::array<Line, kMaxLines> bankA {};
    std::array<Line, kMaxLines> bankB {};

    std::vector<float> preDelayLeft, preDelayRight;
    uint32_t preDelayIndex = 0;
    std::vector<float> earlyLeft, earlyRight;
    uint32_t earlyIndex = 0;

    double allpassLeft[2] {}, allpassRight[2] {}; // per lane

    double coefficient580 = 0.0, coefficient170 = 0.0;
    double lowMidAmount = 0.0;
    double lowMidAmountTarget = 0.0;

    double energy = 0.0;
    double engaged = 1.0;            ///< gain of the input into the lines: 0 in the bypass, rising after it
    double engageStep = 1.0 / 240.0; ///< per sample, set by prepare
    bool holdsSignal = false;        ///< the lines may hold something since the last clear

    double mixSmoothed = 0.0;
    double sizeSmoothed = 0.5;
    double decaySmoothed = 2.6;
    double preDelaySmoothed = 16.0;
    double balanceSmoothed = 0.38;
    double loMidSmoothed = 0.35;
    double hiDampSmoothed = 0.35;
    double widthSmoothed = 0.85;

    double lastSize = -1.0;
    double lastDecay = -1.0;
    double lastHiDamp = -1.0;
    double lastLoMid = -1.0;

    // After a reset the size and pre-delay glide from their reset values to the sound's own, and
    // the lengths follow them sample by sample as they always have. From the first new target of
    // either on, a length that changes crossfades from the old position to the new one.
    bool startingFromReset = true;
    bool fadeLengths = false;
    double sizeTargetAtReset = 0.5;
    double preDelayTargetAtReset = 16.0;
    int32_t fadeSamples = 96;     ///< host samples of each tap fade, set by prepare
    double fadeStep = 1.0 / 96.0;

    // Likewise the loop gains and the low-mid scoop take each value at once after a reset, as
    // they always have; from the first new target of decay or low-mid damping on they glide.
    bool glideLoop = false;
    bool loopGliding = false; ///< a loop gain or the scoop is still on its way to its target
    double decayTargetAtReset = 2.6;
    double loMidTargetAtReset = 0.35;

    TapFade lateFade;
    bool lateLengthsPending = false; ///< a line's nextLength differs from its length

    TapFade earlyFade;
    int32_t earlyTapsInUse = 0;
    uint32_t earlyDirect[kMaxEarlyTaps] {}, earlyCross[kMaxEarlyTaps] {};           ///< read now
    uint32_t earlyDirectFading[kMaxEarlyTaps] {}, earlyCrossFading[kMaxEarlyTaps] {}; ///< faded out

    TapFade preDelayFade;
    uint32_t preDelayLength = 0;
    uint32_t preDelayFadingLength = 0;

    SilenceGate silence;

private:
    bool holdsNothing() const noexcept;
    void moveHeadsOn (uint32_t samples) noexcept;
    bool isPrepared() const noexcept { return ! earlyLeft.empty(); }
    bool parametersMoved() const noexcept;
    Output earlyReflections (double inL, double inR) noexcept;
    Output preDelay (double inL, double inR) noexcept;
    Output lateNetwork (double yL, double yR, int lines, uint32_t lane) noexcept;
    // Each takes up the lengths its taps should read, or steps their running fade.
    void followLateLengths (int lines) noexcept;
    void followEarlyTaps (int taps) noexcept;
    void followPreDelay() noexcept;
    void glideLoopCoefficients (int lines) noexcept;
};

} // namespace tinar
