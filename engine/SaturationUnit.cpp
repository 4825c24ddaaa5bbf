#include "engine/SaturationUnit.h"

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include <algorithm>
#include <cmath>

namespace tinar
{
namespace
{
constexpr double kSmoothingRate = 166.6667; // 6 ms

constexpr double kIntegratorHz = 48.0;
constexpr double kTiltHz = 2400.0;
constexpr double kAttackRate = 500.0;
constexpr double kReleaseRate = 18.1818;
constexpr double kDcBlockHz = 7.5;

constexpr double kTiltDepth = 0.65;
constexpr double kPostTiltDepth = 0.72;
constexpr double kDecimationCoefficient = 0.76;
constexpr double kOutputLimit = 1.5;
constexpr double kLn2 = 0.69314718055994530942;
constexpr uint32_t kRestCheckPeriod = 4096; // samples of silent input between looks at the states

/** Coefficients of processStage at the rate it actually runs at (fs, or 2 fs for hq). */
SaturationUnit::Coefficients computeCoefficients (double rate)
{
    SaturationUnit::Coefficients c;
    c.p48 = std::exp (-kTwoPi * kIntegratorHz / rate);
    c.comp = 1.0 / std::max (1.0 - c.p48, 1.0e-4);
    c.p2400 = std::exp (-kTwoPi * kTiltHz / rate);
    c.attack = onePoleCoefficient (kAttackRate, rate);
    c.release = onePoleCoefficient (kReleaseRate, rate);
    c.dc = std::exp (-kTwoPi * kDcBlockHz / rate);
    return c;
}

/** log cosh m without overflow: |m| + log1p(exp(-2|m|)) - ln 2. */
double logCosh (double m)
{
    const double a = std::abs (m);
    return a + std::log1p (std::exp (-2.0 * a)) - kLn2;
}

/** The slope of log cosh between two points: tanh averaged over the step from mPrev to m. */
double averagedTanh (double m, double f, double mPrev, double fPrev)
{
    const double dm = m - mPrev;
    return std::abs (dm) >= 1.0e-5 ? (f - fPrev) / dm : std::tanh (0.5 * (m + mPrev));
}

/** The input memories of the oversampled paths, as processing x would leave them. */
void followInput (SaturationUnit::ChannelState& ch, double x)
{
    ch.previousMidpoint = 0.5 * (x + ch.previousInput);
    ch.previousInput = x;
}

/** A one-pole step that lands on 0 where flush-to-zero would hold it a hair above (near 1e-308). */
double settleTowards (double state, double target)
{
    const double next = state + kDecimationCoefficient * (target - state);
    return next == state && target == 0.0 ? 0.0 : next;
}

void decimate (SaturationUnit::ChannelState& ch, double y)
{
    ch.decimate1 = settleTowards (ch.decimate1, y);
    ch.decimate2 = settleTowards (ch.decimate2, ch.decimate1);
}
} // namespace

void SaturationUnit::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    highRate = isHighHostRate (sampleRate);
    smoothing = onePoleCoefficient (kSmoothingRate, sampleRate);
    baseRate = computeCoefficients (sampleRate);
    doubleRate = computeCoefficients (2.0 * sampleRate);
    halfRate = computeCoefficients (0.5 * sampleRate);
    lanes.prepare (sampleRate);
    engageStep = 1.0 / (kStageEngageSeconds * sampleRate);
    logCoshOfZero = logCosh (0.0);
    reset();
}

void SaturationUnit::reset()
{
    drive = 0.0;
    flux = 0.5;
    tone = 0.0;
    mix = 1.0;
    clearChannels();
    engaged = 0.0;
    startingFromReset = true;
    followDriveMoves = false;
}

void SaturationUnit::clearChannels() noexcept
{
    channels = {};
    lanes.lane = 0;
    channelsHoldState = false;
    silence.settle();
}

int SaturationUnit::channelsInUse() const noexcept
{
    // Lanes 2 and 3 are the second lane's channels, used from kHighHostRate up without hq.
    return highRate && ! settings.hq ? 4 : 2;
}

bool SaturationUnit::holdsNothing() const noexcept
{
    // The flux path's last antiderivative is not part of the rest: a zero input leaves it at log cosh 0,
    // whatever it was, before it is next used.
    for (int i = 0; i < channelsInUse(); ++i)
    {
        const ChannelState& ch = channels[static_cast<size_t> (i)];
        if (ch.preLow != 0.0 || ch.envelope != 0.0 || ch.integrator != 0.0 || ch.previousM != 0.0 || ch.previousG != 0.0
            || ch.postLow != 0.0 || ch.previousZ != 0.0 || ch.dcOut != 0.0 || ch.decimate1 != 0.0 || ch.decimate2 != 0.0
            || ch.previousInput != 0.0 || ch.previousMidpoint != 0.0 || ch.previousIntegrator != 0.0
            || ch.olderIntegrator != 0.0)
            return false;
    }
    return true;
}

double SaturationUnit::processStage (int channelIndex, double x, const Coefficients& c,
                                     double driveGain, double biasGain, double tilt)
{
    ChannelState& ch = channels[static_cast<size_t> (channelIndex)];

    ch.preLow = (1.0 - c.p2400) * x + c.p2400 * ch.preLow;
    const double l = x + tilt * ((x - ch.preLow) - 0.5 * ch.preLow);

    const double level = std::abs (l);
    ch.envelope += (level > ch.envelope ? c.attack : c.release) * (level - ch.envelope);
    const double bias = 0.08 + 0.28 * std::min (2.0 * ch.envelope, 1.0);

    const double staticPath = (std::tanh (std::clamp (l * biasGain + bias, -8.0, 8.0)) - std::tanh (bias))
                              / std::max (0.52 * biasGain, 1.0);

    // The flux path: integrate, saturate through the first antiderivative of tanh, differentiate.
    ch.integrator = (1.0 - c.p48) * l + c.p48 * ch.integrator;
    if (followDriveMoves && driveGain != ch.previousDriveGain)
    {
        // The path differentiates what it saturated: restate its memory at the new gain, so that
        // a moving drive changes the curve, not the signal, and makes no step at each new target.
        const double m1 = ch.previousIntegrator * driveGain;
        const double m2 = ch.olderIntegrator * driveGain;
        const double f1 = logCosh (m1);
        ch.previousG = averagedTanh (m1, f1, m2, logCosh (m2));
        ch.previousM = m1;
        ch.previousF = f1;
    }
    const double m = ch.integrator * driveGain;
    const double f = logCosh (m);
    const double g = averagedTanh (m, f, ch.previousM, ch.previousF);
    const double fluxPath = (g - ch.previousG) * c.comp / std::max (0.72 * driveGain, 1.0);
    ch.previousM = m;
    ch.previousF = f;
    ch.previousG = g;
    ch.olderIntegrator = ch.previousIntegrator;
    ch.previousIntegrator = ch.integrator;
    ch.previousDriveGain = driveGain;

    const double y = staticPath + flux * (fluxPath - staticPath);

    ch.postLow = (1.0 - c.p2400) * y + c.p2400 * ch.postLow;
    const double z = y - kPostTiltDepth * tilt * ((y - ch.postLow) - 0.5 * ch.postLow);

    const double out = z - ch.previousZ + c.dc * ch.dcOut;
    ch.previousZ = z;

    ch.envelope = flushTiny (ch.envelope);
    ch.preLow = flushTiny (ch.preLow);
    ch.postLow = flushTiny (ch.postLow);
    ch.integrator = flushTiny (ch.integrator);
    ch.dcOut = flushTiny (out);
    return ch.dcOut;
}

Output SaturationUnit::process (const Inputs& in)
{
    const double inL = in.left;
    const double inR = in.right;
    const bool hq = settings.hq;
    const double targetDrive = std::clamp (in.drive, 0.0, 1.0);
    const double targetFlux = std::clamp (settings.flux, 0.0, 1.0);
    const double targetTone = std::clamp (settings.tone, -1.0, 1.0);
    const double targetMix = std::clamp (settings.mix, 0.0, 1.0);

    drive += smoothing * (targetDrive - drive);
    flux += smoothing * (targetFlux - flux);
    tone += smoothing * (targetTone - tone);
    mix += smoothing * (targetMix - mix);

    const bool driveSettled = drive < kSettledAmount && targetDrive < kSettledAmount;
    const bool mixSettled = ! driveSettled && mix < kSettledAmount && targetMix < kSettledAmount;
    if (driveSettled)
        drive = 0.0;
    if (mixSettled)
        mix = 0.0;

    // A sound starts with the stage on or off at once, as it always has; later the stage fades
    // between its output and the dry input where it leaves or enters its bypass. A mix settled
    // at 0 has already faded the output to the input.
    const bool bypass = driveSettled || mixSettled;
    if (startingFromReset)
    {
        engaged = bypass ? 0.0 : 1.0;
        startingFromReset = false;
        targetDriveAtReset = targetDrive;
    }
    followDriveMoves = followDriveMoves || targetDrive != targetDriveAtReset;
    if (bypass && (mixSettled || engaged <= 0.0))
    {
        // The stage starts again from cleared states, whatever it held when it went quiet, but
        // with the input it would have heard, so that the oversampled paths take up no step.
        if (channelsHoldState)
            clearChannels();
        engaged = 0.0;
        followInput (channels[0], inL);
        followInput (channels[1], inR);
        return { inL, inR };
    }
    engaged = bypass ? std::max (engaged - engageStep, 0.0) : std::min (engaged + engageStep, 1.0);
    channelsHoldState = true;

    // A silent input into settled states comes out as silence whatever the drive, flux and tone.
    if (silence.rests (inL == 0.0 && inR == 0.0, kRestCheckPeriod, [this] { return holdsNothing(); }))
    {
        const int used = channelsInUse();
        for (int i = 0; i < used; ++i)
            channels[static_cast<size_t> (i)].previousF = logCoshOfZero;
        if (used == 4)
            lanes.next();
        return { inL + 0.0, inR + 0.0 };
    }

    const double driveGain = 1.0 + 9.5 * drive * drive;
    const double biasGain = 1.0 + 4.8 * drive;
    const double tilt = kTiltDepth * tone;

    double yL = 0.0;
    double yR = 0.0;
    if (hq && highRate)
    {
        ChannelState& left = channels[0];
        ChannelState& right = channels[1];
        const double midLeft = 0.5 * (inL + left.previousInput);
        const double midRight = 0.5 * (inR + right.previousInput);
        decimate (left, processStage (0, 0.5 * (midLeft + left.previousMidpoint), baseRate, driveGain, biasGain, tilt));
        decimate (right, processStage (1, 0.5 * (midRight + right.previousMidpoint), baseRate, driveGain, biasGain, tilt));
        left.previousMidpoint = midLeft;
        right.previousMidpoint = midRight;
        yL = left.decimate2;
        yR = right.decimate2;
    }
    else if (hq)
    {
        ChannelState& left = channels[0];
        ChannelState& right = channels[1];
        decimate (left, processStage (0, 0.5 * (inL + left.previousInput), doubleRate, driveGain, biasGain, tilt));
        decimate (right, processStage (1, 0.5 * (inR + right.previousInput), doubleRate, driveGain, biasGain, tilt));
        decimate (left, processStage (0, inL, doubleRate, driveGain, biasGain, tilt));
        decimate (right, processStage (1, inR, doubleRate, driveGain, biasGain, tilt));
        yL = left.decimate2;
        yR = right.decimate2;
    }
    else if (highRate)
    {
        const int lane = 2 * static_cast<int> (lanes.next());
        yL = processStage (lane, inL, halfRate, driveGain, biasGain, tilt);
        yR = processStage (lane + 1, inR, halfRate, driveGain, biasGain, tilt);
    }
    else
    {
        yL = processStage (0, inL, baseRate, driveGain, biasGain, tilt);
        yR = processStage (1, inR, baseRate, driveGain, biasGain, tilt);
    }

    channels[0].previousInput = inL;
    channels[1].previousInput = inR;

    const double g = 1.0 / (1.0 + 0.35 * drive);
    const double wetL = std::clamp (g * yL, -kOutputLimit, kOutputLimit);
    const double wetR = std::clamp (g * yR, -kOutputLimit, kOutputLimit);
    const double outL = inL + mix * (wetL - inL);
    const double outR = inR + mix * (wetR - inR);
    if (engaged < 1.0)
    {
        const double e = engageGain (engaged);
        return { inL + e * (outL - inL), inR + e * (outR - inR) };
    }
    return { outL, outR };
}

} // namespace tinar
