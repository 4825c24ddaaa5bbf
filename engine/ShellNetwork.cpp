/*
 * Builds a bank of two-pole resonators and drives it with two excitations: a diffused copy of one
 * input excites the lower modes, and a shaped copy of a second input plus gated noise excites the
 * upper modes. configure designs every mode from shell size, decay, damping and density, picks
 * which modes sound, and turns each design into recursion coefficients and output taps. It uses
 * sampleRate, inverseSampleRate and highRate, which only prepare sets, so configure must run again
 * after prepare. process runs once per sample and returns a stereo pair. It leaves a separate
 * feedback value taken from the lower modes, and it skips the resonators while the shell rests
 * under zero excitation.
 */
#include "engine/ShellNetwork.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tinar
{

namespace
{
    // Golden angle: spreads pan, sign and detune evenly over the 96 modes.
    constexpr double kModeAngle = 2.3999632297;

    constexpr double kLowestFrequency = 40.0;
    constexpr double kHighestFrequencyOfRate = 0.44;
    constexpr double kMaxHalfAngle = 1.48;
    constexpr double kMinBandwidthPerRadian = 0.001;
    constexpr double kTwoLnThousand = 13.81551055796; // amplitude falls 60 dB in D seconds

    constexpr double kAllpass = 0.52;
    constexpr double kDriveEnvelopeKeep = 0.988;
    constexpr double kNoiseSpan = 897.6;
    constexpr double kNoiseOffset = 448.8;
    constexpr double kLevelKeep = 0.985;
    constexpr double kOutputGain = 0.24;

    /** Clamp that treats NaN as the lower bound, so a bad amount cannot poison the states. */
    inline double clampAmount (double v, double lo, double hi) noexcept
    {
        // A NaN fails v >= lo, so clampAmount (NaN, 0, 1) returns 0.
        return v >= lo ? std::min (v, hi) : lo;
    }

    inline double angleOf (int mode) noexcept { return mode * kModeAngle; }
    inline double panOf (int mode) noexcept { return 0.7 + 0.3 * std::cos (angleOf (mode)); }
    inline double signOf (int mode) noexcept { return (mode & 1) == 0 ? 1.0 : -1.0; }

    inline double finiteOrZero (double x) noexcept { return std::isnan (x) ? 0.0 : x; }

    /**
        A resonator comes to rest only when its new and previous outputs are both tiny. Flushing
        the output alone zeroes it at every zero crossing of a quiet mode, and each such cut kicks
        the mode back up: the bank would then never fall silent.
    */
    inline double settle (double y, double previous) noexcept
    {
        return std::abs (y) < kTinyState && std::abs (previous) < kTinyState ? 0.0 : y;
    }

    ShellNetwork::ModeDesign designLower (int i, double u, double decaySec, int lowerCount) noexcept
    {
        const double x = i / 31.0;
        // A sparser set gets more gain per mode: with lowerCount 8, gA is sqrt (4) = 2.
        const double gA = std::sqrt (32.0 / lowerCount);
        ShellNetwork::ModeDesign d;
        // At x = 0 the sine term is 0, so mode 0 sits at 105 u Hz; the top mode (x = 1) lies near
        // 9.15 * 105 = 960.75 u Hz, spread by up to 8% by the sine.
        d.frequency = u * std::pow (9.15, x) * (105.0 + 8.4 * std::sin (angleOf (i)));
        d.decaySeconds = clampAmount ((0.38 - 0.12 * x) * decaySec, 0.25, 4.5);
        d.gain = (0.85 - 0.17 * x) * gA;
        return d;
    }

    ShellNetwork::ModeDesign designUpper (int i, double u, double hfDamping, int upperCount) noexcept
    {
        const int j = i - ShellNetwork::kLowerModes;
        const double y = j / 63.0;
        const double o = std::pow (y, 0.7);
        const double gB = std::sqrt (64.0 / upperCount);
        const bool odd = (j & 1) != 0;
        ShellNetwork::ModeDesign d;
        // Shell size only shifts the base here: j = 0 with u = 1 gives 2420 Hz plus the sine
        // spread, rising by up to 6.25 times at the top mode.
        d.frequency = std::pow (6.25, y) * ((1980.0 + 440.0 * u) + (158.4 + 35.2 * u) * std::sin (angleOf (i)));
        // Odd and even modes follow separate decay lines, and hfDamping shortens both. For j = 0
        // with hfDamping 0 the even branch gives 0.207 s.
        const double decay = odd ? 0.529 - 0.276 * o - (0.1932 - 0.1008 * o) * hfDamping
                                 : 0.207 - 0.138 * o - (0.0756 - 0.0504 * o) * hfDamping;
        d.decaySeconds = clampAmount (decay, 0.048, 0.75);
        d.gain = (odd ? 0.52 - 0.002311111111 * j : 0.96 - 0.004266666667 * j) * gB;
        return d;
    }
} // namespace

double ShellNetwork::sizeScale (double shellSize) noexcept
{
    // Shell size 0.36 gives a scale of 1; size 1 gives 0.55^0.64, about 0.68; size 0 gives about
    // 1.24.
    return std::pow (0.55, clampAmount (shellSize, 0.0, 1.0) - 0.36);
}

int ShellNetwork::lowerModeCount (double resDensity) noexcept
{
    const double density = clampAmount (resDensity, 0.0, 1.0);
    // The 0.5 rounds to nearest: density 0.5 gives int (20.5) = 20 lower modes, and density 0
    // gives the minimum of 8.
    return std::clamp (static_cast<int> (24.0 * density + 8.5), 8, kLowerModes);
}

int ShellNetwork::upperModeCount (double resDensity) noexcept
{
    const double density = clampAmount (resDensity, 0.0, 1.0);
    return std::clamp (static_cast<int> (48.0 * density + 16.5), 16, kUpperModes);
}

bool ShellNetwork::isSelected (int mode, int lowerCount, int upperCount) noexcept
{
    // 17 is odd, so 17 k mod N visits every slot once: exactly `count` modes pass.
    if (mode < kLowerModes)
        return (17 * mode) % kLowerModes < lowerCount;
    return (17 * (mode - kLowerModes)) % kUpperModes < upperCount;
}

int ShellNetwork::diffuserLengthFor (double shellSize, double rate) noexcept
{
    const double size = clampAmount (shellSize, 0.0, 1.0);
    // Size 0.5 at 48 kHz gives (0.0012 + 0.002) * 48000 = 153.6, truncated to 153.
    const double samples = (0.0012 + 0.004 * size) * rate;
    // The negated test also sends a NaN length to the maximum.
    if (! (samples < kMaxDiffuserLength))
        return kMaxDiffuserLength;
    return std::max (static_cast<int> (samples), kMinDiffuserLength);
}

ShellNetwork::ModeDesign ShellNetwork::designMode (int mode, double u, double decaySec, double hfDamping, double resDensity) noexcept
{
    if (mode < kLowerModes)
        return designLower (mode, u, decaySec, lowerModeCount (resDensity));
    return designUpper (mode, u, hfDamping, upperModeCount (resDensity));
}

namespace
{
    /** |1 - z^-2| / |1 - a1 z^-1 - a2 z^-2| at z = e^(j theta): the resonator's gain there for b = 1. */
    double peakGain (double a1, double a2, double theta) noexcept
    {
        const double c1 = std::cos (theta), s1 = std::sin (theta);
        const double c2 = std::cos (2.0 * theta), s2 = std::sin (2.0 * theta);
        const double numRe = 1.0 - c2, numIm = s2;
        const double denRe = 1.0 - a1 * c1 - a2 * c2, denIm = a1 * s1 + a2 * s2;
        return std::sqrt ((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm));
    }
} // namespace

ShellNetwork::ModeCoefficients ShellNetwork::atTwiceTheRate (const ModeCoefficients& c) noexcept
{
    const double radiusSq = -c.a2;
    // The mode is returned unchanged unless its poles form a complex pair with a positive squared
    // radius; a NaN fails both tests.
    if (! (radiusSq > 0.0) || c.a1 * c.a1 + 4.0 * c.a2 >= 0.0)
        return c;
    const double radius = std::sqrt (radiusSq);
    const double theta = std::acos (std::clamp (c.a1 / (2.0 * radius), -1.0, 1.0));
    ModeCoefficients d = c;
    // Coefficients designed at half the rate map to poles with the square root of the radius at
    // half the angle, so two steps at full rate decay and turn as one did. Radius 0.9 becomes
    // about 0.9487, and squaring that gives back 0.9.
    d.a1 = 2.0 * std::sqrt (radius) * std::cos (0.5 * theta);
    d.a2 = -radius;
    // b is rescaled so the peak gain at resonance matches the half-rate design.
    d.b = c.b * peakGain (c.a1, c.a2, theta) / peakGain (d.a1, d.a2, 0.5 * theta);
    return d;
}

ShellNetwork::ModeCoefficients ShellNetwork::resonatorFor (int mode, const ModeDesign& design, double T) noexcept
{
    const double w = kTwoPi * design.frequency;
    // Bilinear transform with prewarping. The half angle is capped at 1.48 rad, below pi/2, so the
    // tangent stays finite for modes near Nyquist.
    const double K = std::tan (std::min (w * T * 0.5, kMaxHalfAngle)) * 2.0 / T;
    // Bandwidth B makes the amplitude envelope exp (-B t / 2) fall 60 dB in decaySeconds; a 0.5 s
    // decay gives B of about 27.6 rad/s. The floor of 0.001 w bounds the Q of long decays.
    const double B = std::max (kMinBandwidthPerRadian * w, kTwoLnThousand / design.decaySeconds);
    const double X = K * K * T * T;
    const double Y = 1.0 + B * T * 0.5 + X * 0.25;

    const double theta = angleOf (mode);
    const double g = design.gain;
    const double tapScale = g / (2.0 * T * w);

    ModeCoefficients c;
    // The analog denominator s^2 + B s + K^2 after substitution, normalized by Y. The bandpass
    // zeros (1 - z^-2) are not in the recursion: process applies them as y - y2.
    c.a1 = (2.0 - X * 0.5) / Y;
    c.a2 = -(1.0 - B * T * 0.5 + X * 0.25) / Y;
    // signOf alternates +1 and -1 from mode to mode, and panOf spans 0.4 to 1.0 along the
    // golden-angle sequence.
    c.b = signOf (mode) * panOf (mode) * g * T * T * w / Y;
    c.leftTap = tapScale * std::cos (0.75 * theta);
    c.rightTap = tapScale * std::sin (0.75 * theta);
    if (mode < kLowerModes)
        c.feedbackTap = signOf (mode) * panOf (mode) * tapScale;
    return c;
}

void ShellNetwork::setMode (int mode, const ModeCoefficients& c) noexcept
{
    a1[mode] = c.a1;
    a2[mode] = c.a2;
    b[mode] = c.b;
    leftTap[mode] = c.leftTap;
    rightTap[mode] = c.rightTap;
    if (mode < kLowerModes)
        feedbackTap[mode] = c.feedbackTap;
}

void ShellNetwork::configure (double shellSize, double decaySec, double hfDamping, double resDensity) noexcept
{
    const double u = sizeScale (shellSize);
    const int lowerCount = lowerModeCount (resDensity);
    const int upperCount = upperModeCount (resDensity);
    const double highest = kHighestFrequencyOfRate * voicedRate (sampleRate);
    const double designStep = highRate ? 2.0 * inverseSampleRate : inverseSampleRate;

    // From kHighHostRate up, whole samples of half the rate (the ring's length still the limit).
    diffuserLength = highRate ? std::min (2 * diffuserLengthFor (shellSize, voicedRate (sampleRate)), static_cast<int> (kMaxDiffuserLength))
                              : diffuserLengthFor (shellSize, sampleRate);

    for (int i = 0; i < kModes; ++i)
    {
        // Every mode is designed and written, even inactive ones, so a mode that a new configure
        // drops keeps no old coefficients.
        const ModeDesign d = designMode (i, u, decaySec, hfDamping, resDensity);
        const bool active = isSelected (i, lowerCount, upperCount)
                            && d.frequency >= kLowestFrequency && d.frequency < highest;
        ModeCoefficients c {};
        // From kHighHostRate up, the design runs at twice the sample period and atTwiceTheRate
        // then moves it to the host rate.
        if (active)
            c = highRate ? atTwiceTheRate (resonatorFor (i, d, designStep)) : resonatorFor (i, d, designStep);
        setMode (i, c);
    }
}

void ShellNetwork::prepare (double newSampleRate) noexcept
{
    sampleRate = usableSampleRate (newSampleRate);
    inverseSampleRate = 1.0 / sampleRate;
    highRate = isHighHostRate (sampleRate);
    lanes.prepare (sampleRate);
    // poleAtRate adjusts the per-sample keep factors for the high host rate, so the envelopes keep
    // their time constants.
    driveEnvelopeKeep = poleAtRate (kDriveEnvelopeKeep, highRate);
    levelKeep = poleAtRate (kLevelKeep, highRate);
    noiseScale = highRate ? 2.0 : 1.0;
    reset();
}

void ShellNetwork::reset() noexcept
{
    std::fill (std::begin (y1), std::end (y1), 0.0);
    std::fill (std::begin (y2), std::end (y2), 0.0);
    std::fill (std::begin (ring), std::end (ring), 0.0);
    writeIndex = 0;
    allpass1[0] = allpass1[1] = 0.0;
    allpass2[0] = allpass2[1] = 0.0;
    lanes.lane = 0;
    driveEnvelope = 0.0;
    outputLevel = 0.0;
    // Starting at 2 lets the first call after reset skip the resonators when there is no
    // excitation, since every state is zero.
    restingPasses = 2;
}

TINAR_HOT_CLONES Output ShellNetwork::process (double diffuserIn, double driveIn) noexcept
{
    // Diffuser: soft-clipped input into the ring, read back diffuserLength calls later.
    const double w = 2.85 * softClip3 (0.35 * finiteOrZero (diffuserIn));
    ring[writeIndex] = w;
    // The read is taken before writeIndex advances, diffuserLength slots behind the value just
    // written. The mask wraps the index and relies on kRingSize being a power of two.
    const double r = ring[(writeIndex - diffuserLength) & (kRingSize - 1)];
    // Each lane has its own allpass memories, so the two lanes of the high host rate run as
    // separate half-rate diffusers.
    const uint32_t lane = lanes.next();
    const double p = firstOrderAllpass (allpass1[lane], r, kAllpass);
    const double q = firstOrderAllpass (allpass2[lane], p, kAllpass);
    writeIndex = (writeIndex + 1) & (kRingSize - 1);
    // eA is the dry write plus the diffused read, and it excites the lower modes.
    const double eA = 15.6 * w + 14.4 * q;

    // Drive: shaped input plus noise that only sounds while the drive envelope is open.
    const double d = 7.2 * softClip3 (0.14 * finiteOrZero (driveIn));
    // From kHighHostRate up the noise is drawn on every other sample, 0 between: the very noise
    // of half the rate, its density per hertz kept by noiseScale.
    const double n = lane == 0 ? (randomUnipolar (noiseState) * kNoiseSpan - kNoiseOffset) * noiseScale : 0.0;
    // A one-pole follower of |d|; it opens the noise gate only while the drive input moves.
    driveEnvelope = flushTiny (driveEnvelopeKeep * driveEnvelope + (1.0 - driveEnvelopeKeep) * std::abs (d));
    // The d |d| term adds an odd, level-dependent push to the upper modes' excitation.
    const double eB = 80.24 * d + 22.4672 * d * std::abs (d) + driveEnvelope * n;

    // A shell at rest under zero drive stays exactly at rest: the resonators are skipped.
    if (eA == 0.0 && eB == 0.0 && restingPasses >= 2)
    {
        // While resting, the level meter keeps decaying and the feedback output is forced to 0.
        outputLevel = flushTiny (levelKeep * outputLevel);
        feedback = 0.0;
        return {};
    }

    double sumLeft = 0.0;
    double sumRight = 0.0;
    double sumFeedback = 0.0;
    double motion = 0.0;

#pragma omp simd reduction(+ : sumLeft, sumRight, sumFeedback, motion)
    for (int i = 0; i < kLowerModes; ++i)
    {
        // The previous output y1 goes to settle, so a mode is zeroed only when two outputs in a
        // row are tiny.
        const double y = settle (a1[i] * y1[i] + a2[i] * y2[i] + b[i] * eA, y1[i]);
        // The zero pair (1 - z^-2) of each resonator, applied on its output.
        const double delta = y - y2[i];
        y2[i] = y1[i];
        y1[i] = y;
        sumLeft += delta * leftTap[i];
        sumRight += delta * rightTap[i];
        sumFeedback += delta * feedbackTap[i];
        motion += std::abs (y);
    }

#pragma omp simd reduction(+ : sumLeft, sumRight, motion)
    // The upper modes use eB and add nothing to the feedback sum.
    for (int i = kLowerModes; i < kModes; ++i)
    {
        const double y = settle (a1[i] * y1[i] + a2[i] * y2[i] + b[i] * eB, y1[i]);
        const double delta = y - y2[i];
        y2[i] = y1[i];
        y1[i] = y;
        sumLeft += delta * leftTap[i];
        sumRight += delta * rightTap[i];
        motion += std::abs (y);
    }
    // Two passes without motion leave both state rows at zero.
    restingPasses = motion == 0.0 ? std::min (restingPasses + 1, 2) : 0;

    // For example, sums of 0.5 and -0.3 give 0.65 * 0.8 = 0.52; the meter input never exceeds 1.
    const double loudness = std::min (0.65 * (std::abs (sumLeft) + std::abs (sumRight)), 1.0);
    outputLevel = flushTiny (levelKeep * outputLevel + (1.0 - levelKeep) * loudness);

    // The feedback value is read by the caller between calls; it is scaled to 0.16 of the sum and
    // shaped by softClip3 before kFeedbackLimit.
    feedback = kFeedbackLimit * softClip3 (0.16 * sumFeedback);
    return { kOutputGain * sumLeft, kOutputGain * sumRight };
}

} // namespace tinar
