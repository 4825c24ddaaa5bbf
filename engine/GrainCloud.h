// Granular freeze and loop stage of the global chain.
#pragma once

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tinar
{

/**
 * Keeps a stereo recording of the last 131072 input samples (262144 from kHighHostRate up, the
 * same time as at half the rate) and plays up to 16 windowed
 * grains out of it at shifted pitches, forwards or backwards, feeding its own output back
 * into the recording. Freezing stops the recording so the grains keep reading the held ring.
 *
 * While its input is silent and the rings and states hold only zeros, `process` skips the
 * reading and mixing (SilenceGate) and only moves the grains' schedule on.
 *
 * Call `prepare` before anything else; until then `process` and `recordIdle` do nothing.
 * Everything but `prepare` is audio-thread safe: no allocation, no locks.
 */
struct GrainCloud
{
    /** The rings below kHighHostRate; every length the cloud counts in samples doubles from there up. */
    static constexpr int kRingSize = 131072;
    static constexpr int kMaxGrains = 16;
    static constexpr int kLowQualityGrains = 6;
    static constexpr int kWindowSize = 1024;

    /** The sound's settings; every amount is clamped where it is used, so raw parameter values do. */
    struct Settings
    {
        double feedback = 0.0;
        double sizeMs = 165.0;
        double density = 0.65;
        double reverse = 0.5;
        double spray = 0.0;
        bool hq = true;
        bool freeze = false;
        double jitter = 0.0;
        double shape = 0.0;
    };

    /** One sample in: the stereo pair, and the pitch (semitones) and inject amount, both modulated. */
    struct Inputs
    {
        double left = 0.0;
        double right = 0.0;
        double pitchSemis = 0.0;
        double inject = 0.0;
    };

    /** Sets the rate (through usableSampleRate), sizes the rings for it and builds the window tables, then resets. */
    void prepare (double newSampleRate);

    /** Clears rings, filters and grains; the settings stay and the random generator runs on. */
    void reset() noexcept;

    /** Takes the settings of the following samples. */
    void configure (const Settings& newSettings) noexcept { settings = newSettings; }

    /** Renders one sample. */
    Output process (const Inputs& in) noexcept;

    /** Whether the stage rests on silence and skips its work (SilenceGate). */
    bool isResting() const noexcept { return silence.resting; }

    /** The last processed sample's tap, which the engine feeds into the shell network. */
    double feedbackTap() const noexcept { return tap; }

    /** Records the input without playing, so the ring holds the recent sound when the loop starts. */
    void recordIdle (double inL, double inR) noexcept;

    /** Number of grain slots that sound for a density (2 up to 16, or 6 without high quality). */
    static int activeGrainCount (double density, bool hq) noexcept;

    const std::vector<float>& ringLeft() const noexcept { return ringL; }
    const std::vector<float>& ringRight() const noexcept { return ringR; }
    int32_t writePosition() const noexcept { return writeIndex; }
    /** Samples the rings hold (0 before prepare). */
    int32_t ringSize() const noexcept { return static_cast<int32_t> (ringL.size()); }

private:
    struct Grain
    {
        double phase = 0.0;
        int32_t start = 0;
        double length = 3600.0;
        double step = 1.0 / 3600.0; // the phase step, 1 / max (length, the shortest phase)
        double rate = 1.0;
        double direction = -1.0;
        double pan = 0.5;
        double active = 1.0;
    };

    struct GrainControls
    {
        double grainLength;
        double pitch;
        double reverse;
        double spray;
        double jitter;
        double amount;
        int activeCount;
    };

    void restartGrain (Grain& grain, int slot, const GrainControls& c) noexcept;
    /** Restarts the grain if its phase has run out; returns its phase step from before the restart. */
    double phaseStep (Grain& grain, int slot, const GrainControls& c) noexcept;
    static void advancePhase (Grain& grain, double inc) noexcept;
    bool holdsNothing() const noexcept;
    double windowAt (double phase, double shape) const noexcept;
    double readRing (const std::vector<float>& ring, double position, bool hq) const noexcept;
    bool isPrepared() const noexcept
    {
        return ringL.size() == static_cast<size_t> (ringMask) + 1 && ringR.size() == static_cast<size_t> (ringMask) + 1;
    }

    Settings settings;
    double sampleRate = 48000.0;
    // From kHighHostRate up the cloud sounds as at half the rate: `sampleScale` (2) times every
    // length it counts in samples, its smoothers at the roots of their poles, and its output
    // low-pass and allpass stepping once per pair of samples (a state per lane).
    double sampleScale = 1.0;
    int32_t ringMask = kRingSize - 1;
    HalfRateLanes lanes;
    double amountSmoothing = 0.0025;
    double idleFeedbackDecay = 0.995;
    double envDecay = 0.9975;
    double lowFbCoeff = 0.0;
    double smoothCoeff = 0.0;
    double injectLowCoeff = 0.0;
    double injectHighCoeff = 0.0;

    std::vector<float> ringL;
    std::vector<float> ringR;
    int32_t writeIndex = 0;

    std::array<float, kWindowSize> window {};
    std::array<float, kWindowSize> tail {};
    std::array<Grain, kMaxGrains> grains {};

    double fbL[2] {}, fbR[2] {}; // per lane
    double lowL = 0.0, lowR = 0.0;
    double outLpL[2] {}, outLpR[2] {};
    double injLow = 0.0, injBand = 0.0;
    double env = 0.0;
    double smoothed = 0.0;
    double tap = 0.0;

    uint32_t randomState = 0x9E3779B9u;
    SilenceGate silence;
};

} // namespace tinar
