// Stereo saturator with a tone tilt, optionally run at twice the sample rate.
#pragma once

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include <array>

namespace tinar
{

/**
 * Each channel crossfades ("flux") between a biased, level-dependent tanh and a path that
 * saturates an integrated copy of the signal with antiderivative anti-aliasing (log cosh)
 * and differentiates it again. A pre/post tilt pair shapes the tone and a DC blocker removes
 * the bias offset. With hq the stage runs at twice the rate: the midpoint of the previous and
 * current input is processed first and both sub-samples pass a two-pole decimation smoother.
 * From kHighHostRate up the host rate is already the rate hq runs at below it: hq then runs the
 * stage once per sample on the input smoothed as the midpoints smooth it, through the same
 * decimation smoother, so the sound is that of hq at half the rate. Without hq two stages of half
 * the rate take turns, one per sample (HalfRateLanes), as the stage sounds at half the rate.
 *
 * The engine calls prepare from its own prepare, reset from its reset, configure when it applies
 * a new sound, and process once per output sample. No heap memory.
 */
struct SaturationUnit
{
    /** Rate-dependent coefficients of processStage. */
    struct Coefficients
    {
        double p48 = 0.993;      ///< pole of the flux path's integrator (48 Hz)
        double comp = 142.85;    ///< 1 / (1 - p48): restores the integrator's high-frequency gain
        double p2400 = 0.73;     ///< pole of the tilt low-passes (2.4 kHz)
        double attack = 0.01;    ///< envelope attack (2 ms)
        double release = 0.00037;///< envelope release (55 ms)
        double dc = 0.999;       ///< DC blocker pole (7.5 Hz)
    };

    /** The sound's settings: flux and mix are clamped to 0..1, tone to -1..1; all are smoothed. */
    struct Settings
    {
        double flux = 0.5;
        double tone = 0.0;
        double mix = 1.0;
        bool hq = false;
    };

    /** One sample in: the stereo pair and the (modulated) drive, clamped to 0..1 and smoothed. */
    struct Inputs
    {
        double left = 0.0;
        double right = 0.0;
        double drive = 0.0;
    };

    /** Computes the coefficients of both rates for usableSampleRate (sampleRate), then resets. */
    void prepare (double sampleRate);

    /** Smoothed amounts to their reset values, every channel state to 0; the settings stay. */
    void reset();

    /** Takes the settings that the following samples move toward. */
    void configure (const Settings& newSettings) noexcept { settings = newSettings; }

    /**
     * One stereo sample. Passes the inputs through unchanged while drive or mix has settled at 0;
     * leaving and entering that bypass crossfade with the dry input over kStageEngageSeconds
     * (even at a drive of 0 the output is not the input), and the channel states are cleared
     * once bypassed. Skips the work while a silent input meets settled states (SilenceGate).
     */
    Output process (const Inputs& in);

    /** Every channel state to 0 and the lanes to the first. */
    void clearChannels() noexcept;

    /** Whether the stage rests on silence and skips its work (SilenceGate). */
    bool isResting() const noexcept { return silence.resting; }

    /** One sample of one channel (0 left, 1 right) through tilt, both paths, tilt and DC blocker. */
    double processStage (int channelIndex, double x, const Coefficients& c,
                         double driveGain, double biasGain, double tilt);

    struct ChannelState
    {
        double preLow = 0.0;      ///< pre-tilt low-pass
        double envelope = 0.0;
        double integrator = 0.0;  ///< flux path low-pass at p48
        double previousM = 0.0;
        double previousF = 0.0;
        double previousG = 0.0;
        double previousIntegrator = 0.0; ///< the integrator behind previousM
        double olderIntegrator = 0.0;    ///< and the one before it
        double previousDriveGain = 0.0;  ///< the gain previousM was taken at
        double postLow = 0.0;     ///< post-tilt low-pass
        double previousZ = 0.0;   ///< DC blocker input memory
        double dcOut = 0.0;       ///< DC blocker output memory
        double decimate1 = 0.0;   ///< hq decimation one-poles
        double decimate2 = 0.0;
        double previousInput = 0.0;
        double previousMidpoint = 0.0; ///< from kHighHostRate up: the last midpoint of two inputs
    };

    Settings settings;
    double sampleRate = 48000.0;
    bool highRate = false;
    double smoothing = 0.0034662017216682273; ///< 1 - exp(-166.6667 / fs), here for 48 kHz

    double drive = 0.0;
    double flux = 0.5;
    double tone = 0.0;
    double mix = 1.0;

    double engaged = 0.0;        ///< weight of the stage's output against the dry input: 0 in bypass, 1 when on
    double engageStep = 1.0 / 240.0; ///< per sample, set by prepare
    bool startingFromReset = true;   ///< the first sample after reset takes the bypass state at once
    bool channelsHoldState = false;  ///< the channels have run since they were last cleared
    // After a reset the drive glides from 0 to the sound's own as it always has; from its first new
    // target on, the flux path follows the drive's moves (processStage).
    bool followDriveMoves = false;
    double targetDriveAtReset = 0.0;

    Coefficients baseRate;   ///< at fs
    Coefficients doubleRate; ///< at 2 fs, for hq
    Coefficients halfRate;   ///< at fs / 2, for the lanes without hq from kHighHostRate up
    HalfRateLanes lanes;

    /** Left and right, then (from kHighHostRate up, without hq) the second lane's left and right. */
    std::array<ChannelState, 4> channels {};
    double logCoshOfZero = 0.0; ///< what the flux path keeps as its last antiderivative while the input is 0
    SilenceGate silence;

    int channelsInUse() const noexcept;
    bool holdsNothing() const noexcept;
};

} // namespace tinar
