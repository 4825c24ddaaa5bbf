// Stereo feedback delay with gliding time, rotation, diffusion, tilt tone and reverse reads.
#pragma once

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tinar
{

/**
 * The wet signal is read from two float lines at the current (gliding) delay time, optionally
 * crossfaded into a reverse read made of two overlapping Hann-windowed backward reads, passed
 * through allpass diffusion and a tilt tone, then rotated between the channels and written back
 * through a soft clip together with the input. The output is the dry input plus the wet signal.
 *
 * The engine calls prepare from its own prepare (the only call that allocates: both lines),
 * reset from its reset, configure when it applies a new sound, and process once per output sample.
 * While the input is silent and the states, and as much of the lines as the reads reach, hold
 * only zeros, process skips the lines (SilenceGate).
 */
struct DelayUnit
{
    static constexpr int kLineSize = 262144;
    static constexpr int kLineMask = kLineSize - 1;
    static constexpr double kMinDelaySamples = 64.0;
    static constexpr double kMaxDelaySamples = 261888.0;
    static constexpr int kMaxDiffusionSections = 3;

    /**
     * The sound's settings. timeMs is clamped to 64..261888 samples and approached with a glide
     * whose time constant inertia (0..1) sets from 8 ms to 0.95 s. rotate, diffuse and reverse
     * are clamped to 0..1, feedback to 0..1.12, tone to -1..1; all are smoothed.
     */
    struct Settings
    {
        double timeMs = 280.0;
        double inertia = 0.35;
        double feedback = 0.35;
        double rotate = 0.25;
        double diffuse = 0.0;
        double tone = 0.0;
        double reverse = 0.0;
        bool hq = false;
    };

    /** One sample in: the stereo pair and the (modulated) mix, clamped to 0..1 and smoothed. */
    struct Inputs
    {
        double left = 0.0;
        double right = 0.0;
        double mix = 0.0;
    };

    /** Sizes both lines for usableSampleRate (sampleRate), then resets. */
    void prepare (double sampleRate);

    /** Clears the lines and every state; keeps the settings, the inertia memory and its glide coefficient. */
    void reset();

    /** Takes the settings that the following samples move toward. */
    void configure (const Settings& newSettings) noexcept { settings = newSettings; }

    /**
     * One stereo sample. While the mix has settled at 0 and the wet signal has died away, the
     * inputs pass and nothing is written; going there clears the lines, and coming back fades
     * what they are fed in over kStageEngageSeconds.
     */
    Output process (const Inputs& in);

    /** Clears the lines, the diffusion and tone states and the wet energy. */
    void clearMemory() noexcept;

    /** Whether the stage rests on silence and skips its work (SilenceGate). */
    bool isResting() const noexcept { return silence.resting; }

    /** 4-point Catmull-Rom read of a line at a fractional position, indices modulo kLineSize. */
    static double readCubic (const std::vector<float>& line, double position);

    /** Linear read between floor(position) and the next sample, indices modulo kLineSize. */
    static double readLinear (const std::vector<float>& line, double position);

    /** Moves the reverse windows on by one sample; returns their span. */
    double advanceReversePhase() noexcept;
    /** How many samples behind the write head this sample's reads reach (the reverse windows too). */
    int32_t readReach() const noexcept;
    /** Whether every state and the last `reach` samples of both lines are exactly 0. */
    bool holdsNothing (int32_t reach) const noexcept;

    struct ToneState
    {
        double low = 0.0;
        double band = 0.0;
    };

    Settings settings;
    double sampleRate = 48000.0;
    double smoothing = 0.0026007787661767034; ///< 1 - exp(-125 / fs), here for 48 kHz

    std::vector<float> lineL;
    std::vector<float> lineR;
    int32_t writeIndex = 0;

    double currentTime = 13440.0; ///< samples; 0.28 fs after reset
    double glide = 0.0;
    double lastInertia = -1.0;    ///< forces the first call to compute the glide

    double mix = 0.0;
    double feedback = 0.35;
    double rotate = 0.25;
    double diffuse = 0.0;
    double tone = 0.0;
    double reverse = 0.0;

    double reversePhase = 0.0;
    double energy = 0.0;

    double engaged = 1.0;       ///< gain of the input into the lines: 0 in the bypass, rising after it
    double engageStep = 1.0 / 240.0; ///< per sample, set by prepare
    bool holdsSignal = false;   ///< the lines may hold something since the last clear

    // From kHighHostRate up the diffusion allpasses and the tone filter step once per pair of
    // samples, a state per lane, so the echoes sound as at half the rate.
    HalfRateLanes lanes;
    std::array<std::array<std::array<double, 2>, kMaxDiffusionSections>, 2> allpass {}; // [channel][section][lane]
    std::array<std::array<ToneState, 2>, 2> toneState {};                             // [channel][lane]
    double energyKeep = 0.995;
    double energyFeed = 0.005;

    // Control values derived from the smoothed tone and rotation, recomputed only when those move
    // (the cached inputs start outside their ranges so the first call computes them).
    double cachedTone = 2.0;
    double toneCoefficient = 0.0;
    double feedbackCap = 0.992; ///< the largest feedback gain the tone stage's peak leaves the loop
    double cachedRotate = -1.0;
    double rotateCos = 1.0;
    double rotateSin = 0.0;
    SilenceGate silence;
    // The lines are seconds long, far longer than most delay times: a rest needs only what the
    // reads can reach to be 0. Running on, the unit would write zeros over the samples its head
    // passes while resting; waking, it writes them.
    int32_t restReach = kLineSize; ///< samples behind the head found 0 when the rest began
    int32_t restSamples = 0;       ///< samples rested since, up to kLineSize
};

} // namespace tinar
