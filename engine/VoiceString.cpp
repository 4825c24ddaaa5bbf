#include "engine/VoiceString.h"

#include "engine/DspMath.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
    constexpr double kMinFrequency = 20.0;
    constexpr double kMaxFrequencyOfRate = 0.42;
    constexpr double kSplitOctavesPerUnit = 0.0031666666666666666; // 3.8 cents
    constexpr double kMaxSplit = 1.5;
    constexpr double kSplitAudible = 0.04;
    constexpr double kDelayGlide = 0.025;
    // The glide's first step, in samples per sample, beyond which a move of the length is far:
    // the read would rush through the line, replaying the string's last periods as a burst (it
    // runs backwards from a step of 1). A far move is made at a constant speed over one period of
    // the new length instead: the read plays the last period stretched (or pressed) into it, which
    // sounds at the new pitch at once and leaves the loop holding that period whole. A pitch LFO
    // or bend moves the length by far less than this per control block.
    constexpr double kFarMoveSpeed = 0.25;
    // Share of a move's length left below which the compensation takes its new value.
    constexpr double kLagSettled = 1.0e-9;
    constexpr double kBuzzAllpassStep = 0.25;
    constexpr double kEnvelopeKeep = 0.996;
    constexpr double kEnvelopeFeed = 0.004;
    constexpr double kEnergyHoldKeep = 0.992;
    constexpr double kEnergyHoldFeed = 0.008;
    constexpr double kSmoothingAllpass = 1.0 / 3.0;
    constexpr double kSmoothingDelay = 0.5; // the smoothing allpass's delay at low frequencies


    // Rate-dependent corners: 18 Hz buzz high-pass, 1.2 Hz DC blocker, follower times.
    constexpr double kBridgeOmega = 113.09733552923255;
    constexpr double kDcOmega = 7.5398223686155035;
    constexpr double kEnergySlowRate = 166.66666666666666; // 6 ms
    constexpr double kEnergyFastRate = 2000.0;             // 0.5 ms
    constexpr double kLevelAttackRate = 666.6666666666666; // 1.5 ms
    constexpr double kLevelReleaseRate = 55.55555555555556; // 18 ms
    // The spread glides as the engine's smoothed values do, to within kSpreadSettled: a step
    // would step the sides of a ringing string, a click.
    constexpr double kSpreadGlideRate = 166.66666666666666; // 6 ms
    constexpr double kSpreadSettled = 1.0e-7;
    // The stiffness glides as well: its coefficient sets both the partials' stretch and the
    // loop's phase, and a step of either clicks in a ringing string.
    constexpr double kDispersionGlideRate = 166.66666666666666; // 6 ms
    constexpr double kDispersionSettled = 1.0e-7;
    // Below this coefficient a string that starts leaves the pair out of its loop.
    constexpr double kDispersionOff = 1.0e-5;
    constexpr double kPluckBandHz = 4200.0;
    constexpr double kPluckBandOfRate = 0.38;
    constexpr double kPluckBandK = 0.7142857142857143; // Q 1.4

    constexpr double kSilenceSeconds = 0.12;
    constexpr double kSilentEnergy = 1.0e-12;
    constexpr double kSilentExcitation = 1.0e-8;

    // Buzz curve: 0.45 tanh(12 v) + 0.4 v + 1.15 v sin(22 v).
    constexpr double kBuzzTanhGain = 0.45;
    constexpr double kBuzzTanhSlope = 12.0;
    constexpr double kBuzzLinear = 0.4;
    constexpr double kBuzzRipple = 1.15;
    constexpr double kBuzzRippleRate = 22.0;
    constexpr double kLn2Over12 = 0.057762265046662105;
    constexpr double kRippleOverRateSq = 0.0023760330578512395; // 1.15 / 22^2

    inline double square (double x) noexcept { return x * x; }

    // The buzz curve and its integral live here, not in the members, so that the hot clones of
    // the buzz inline them.
    inline double buzzCurve (double v) noexcept
    {
        return kBuzzTanhGain * fastTanh (kBuzzTanhSlope * v) + kBuzzLinear * v
               + kBuzzRipple * v * fastSin (kBuzzRippleRate * v);
    }

    inline double buzzCurveIntegral (double v) noexcept
    {
        // ln cosh written so that it cannot overflow.
        const double av = std::abs (v);
        const double logCosh = av + fastLog1pExpNeg (2.0 * kBuzzTanhSlope * av) / kBuzzTanhSlope - kLn2Over12;
        double sine, cosine;
        fastSinCos (kBuzzRippleRate * v, sine, cosine);
        return kBuzzTanhGain * logCosh + 0.5 * kBuzzLinear * v * v
               + kRippleOverRateSq * (sine - kBuzzRippleRate * v * cosine);
    }

    /** Phase delay in samples of the first-order allpass (a + z^-1) / (1 + a z^-1) at om. */
    double allpassPhaseDelay (double a, double s, double c, double om) noexcept
    {
        return std::atan2 (s * (1.0 - a * a), c * (1.0 + a * a) + 2.0 * a) / om;
    }
} // namespace

//==============================================================================
double VoiceString::softLimit (double x) noexcept
{
    const double c = std::clamp (x, -3.0, 3.0);
    return c * (c * c + 27.0) / (9.0 * c * c + 27.0);
}

double VoiceString::jawariContactPotential (double x, double offset, double width) noexcept
{
    if (x >= -offset)
        return 0.0;
    const double a = x + offset;
    if (a >= -width)
        return a * a * a / (6.0 * width);
    const double b = width + a;
    return -0.5 * b * b + 0.5 * width * b - width * width / 6.0;
}

double VoiceString::jawariContactForce (double x, double offset, double width) noexcept
{
    if (x >= -offset)
        return 0.0;
    const double a = x + offset;
    if (a >= -width)
        return a * a / (2.0 * width);
    return 0.5 * width - (a + width);
}

double VoiceString::buzzShape (double v) noexcept
{
    return buzzCurve (v);
}

double VoiceString::buzzShapeAntiderivative (double v) noexcept
{
    return buzzCurveIntegral (v);
}

//==============================================================================
void VoiceString::prepare (double hostRate)
{
    rate = usableSampleRate (hostRate);
    highRate = isHighHostRate (rate);
    lanes.prepare (rate);
    loopScale = highRate ? 2.0 : 1.0;
    minDelay = kMinDelay * loopScale;
    delayGlide = stepAtRate (kDelayGlide, highRate);
    buzzAllpassStep = stepAtRate (kBuzzAllpassStep, highRate);
    envelopeKeep = poleAtRate (kEnvelopeKeep, highRate);
    envelopeFeed = highRate ? 1.0 - envelopeKeep : kEnvelopeFeed;
    energyHoldKeep = poleAtRate (kEnergyHoldKeep, highRate);
    energyHoldFeed = highRate ? 1.0 - energyHoldKeep : kEnergyHoldFeed;
    noiseScale = highRate ? 2.0 : 1.0;
    const uint32_t pickupSize = highRate ? 2 * kPickupSize : kPickupSize;
    pickupMask = pickupSize - 1;

    buzzRestIntegral = buzzCurveIntegral (0.0);
    guide1.ring.assign (kRingSize, 0.0);
    guide2.ring.assign (kRingSize, 0.0);
    pickupRing.assign (pickupSize, 0.0);

    bridgePole = std::clamp (std::exp (-kBridgeOmega / rate), 0.9, 0.9996);
    dcPole = std::clamp (std::exp (-kDcOmega / rate), 0.98, 0.99995);
    dcPoleLog = std::log (dcPole);
    energySlowCoef = onePoleCoefficient (kEnergySlowRate, rate);
    energyFastCoef = onePoleCoefficient (kEnergyFastRate, rate);
    levelAttack = onePoleCoefficient (kLevelAttackRate, rate);
    levelRelease = onePoleCoefficient (kLevelReleaseRate, rate);
    spreadGlide = onePoleCoefficient (kSpreadGlideRate, rate);
    dispersionGlide = onePoleCoefficient (kDispersionGlideRate, rate);

    const double g = std::tan (kPi * std::min (kPluckBandOfRate * rate, kPluckBandHz) / rate);
    svfK = kPluckBandK;
    svfA1 = 1.0 / (1.0 + g * (g + svfK));
    svfA2 = g * svfA1;
    svfA3 = g * svfA2;

    updateCompensation();
    reset();
}

void VoiceString::reset() noexcept
{
    for (Waveguide* g : { &guide1, &guide2 })
    {
        std::fill (g->ring.begin(), g->ring.end(), 0.0);
        g->writeIndex = 0;
        for (int lane = 0; lane < 2; ++lane)
        {
            g->latticeState[lane] = g->lossState[lane] = 0.0;
            g->smoothIn[lane] = g->smoothState[lane] = 0.0;
            for (int stage = 0; stage < 2; ++stage)
                g->dispersionIn[stage][lane] = g->dispersionOut[stage][lane] = 0.0;
        }
        g->prevOut = g->dcIn = g->dcOut = g->contactForce = 0.0;
    }
    std::fill (pickupRing.begin(), pickupRing.end(), 0.0);
    pickupIndex = 0;

    buzzPrev = envelope = buzzHp = buzzOut = 0.0;
    buzzResidual[0] = buzzResidual[1] = 0.0;
    buzzPrevIntegral = buzzRestIntegral;
    buzzAllpass = kRestAllpass;
    contactLevel = energySlow = energyFast = energyHold = 0.0;
    delayOffset = 0.0;
    prevMix[0] = prevMix[1] = 0.0;
    svfIc1 = svfIc2 = 0.0;
    lanes.lane = 0;
    burstRemaining = 0;
    burstLength = 1;
    delay1 = delayTarget1;
    delay2 = delayTarget2;
    move1 = move2 = {};
    lagSpan = 0.0;
    loopCompensation = compensationTarget;
    dcReferenceDelay = loopDcDelay = delay1;
    loopDcPole = dcPole;
    silentSamples = 0;
    fresh = true;
    active = false;
    dispersionJoined[0] = dispersionJoined[1] = true;
    if (dispersionCoef != dispersionTarget || dispersionOn != (std::abs (dispersionTarget) > kDispersionOff))
    {
        takeDispersion (dispersionTarget);
        updateCompensation();
    }
}

void VoiceString::setFrequency (double freqHz, double split, bool snap) noexcept
{
    applyFrequency (freqHz, split, snap);
    updateCompensation();
}

void VoiceString::configure (double decaySec, double hfDamping, double stringDamp, double stringStiff,
                             double stringJawari) noexcept
{
    applyDamping (decaySec, hfDamping, stringDamp, stringStiff, stringJawari);
    updateCompensation();
}

void VoiceString::tune (double freqHz, double split, bool snap, double decaySec, double hfDamping, double stringDamp,
                        double stringStiff, double stringJawari) noexcept
{
    applyFrequency (freqHz, split, snap);
    applyDamping (decaySec, hfDamping, stringDamp, stringStiff, stringJawari);
    updateCompensation();
}

VoiceString::LengthMove VoiceString::lengthMove (double delay, double target) noexcept
{
    const auto samples = std::max (static_cast<int32_t> (std::lround (target)), int32_t { 1 });
    return { (target - delay) / samples, samples };
}

void VoiceString::advanceDelay (double& delay, double target, LengthMove& move) noexcept
{
    if (move.remaining > 0)
    {
        delay = --move.remaining == 0 ? target : delay + move.step;
        return;
    }
    delay += delayGlide * (target - delay);
}

void VoiceString::applyFrequency (double freqHz, double split, bool snap) noexcept
{
    const double previousTarget1 = delayTarget1;
    const double previousTarget2 = delayTarget2;
    freq = std::clamp (freqHz, kMinFrequency, kMaxFrequencyOfRate * voicedRate (rate));
    const double period = rate / freq;
    const double s = std::clamp (split, 0.0, kMaxSplit);
    delayTarget1 = std::clamp (period, minDelay, kMaxDelay);
    delayTarget2 = std::clamp (period * std::exp2 (kSplitOctavesPerUnit * s), minDelay, kMaxDelay);
    if (snap || delay1 < minDelay)
    {
        dcReferenceDelay = delayTarget1;
        delay1 = delayTarget1;
        delay2 = delayTarget2;
        move1 = move2 = {};
        lagSpan = 0.0;
    }
    else if (delayTarget1 != previousTarget1 || delayTarget2 != previousTarget2)
    {
        const bool far = std::abs (delayTarget1 - delay1) * delayGlide > kFarMoveSpeed;
        move1 = far ? lengthMove (delay1, delayTarget1) : LengthMove {};
        move2 = far ? lengthMove (delay2, delayTarget2) : LengthMove {};
        // A near move takes its compensation at once, a fraction of a sample; one that arrives
        // while the compensation still follows a far one follows on from where that one is.
        if (far || lagSpan != 0.0)
        {
            compensationFrom = loopCompensation;
            lagSpan = delayTarget1 - delay1;
        }
    }
    secondMix = s > kSplitAudible ? std::clamp (0.3 + 0.55 * s, 0.3, 1.0) : 0.0;
}

void VoiceString::applyDamping (double decaySec, double hfDamping, double stringDamp, double stringStiff,
                                double stringJawari) noexcept
{
    const double d = delayTarget1;
    // Stiffness and the jawari's reach follow the loop's length in the samples it is voiced at.
    const double voicedLength = d / loopScale;
    lossCoef = 0.05 + 0.76 * std::clamp (0.28 * hfDamping + 0.78 * stringDamp, 0.02, 0.96);
    dispersionTarget = -std::min (0.46 * std::max ((voicedLength - 9.0) / 14.0, 0.0), 0.46) * std::clamp (stringStiff, 0.0, 1.0);
    if (! active || fresh)
        takeDispersion (dispersionTarget);
    jawari = std::clamp (stringJawari, 0.0, 1.0);
    jawariLength = std::clamp ((voicedLength - 11.0) / 18.0, 0.0, 1.0);

    // Loop gain for a 60 dB decay over T seconds.
    const double t = std::clamp ((1.08 - 0.36 * stringDamp) * decaySec, 0.12, 30.0);
    const double v = std::clamp (std::exp (-kLn1000 * (d / rate) / t), 0.72, 0.99975);

    // Coupling matrix [[F, E], [E, G]], scaled so that its largest eigenvalue is the loop gain.
    const double w = std::clamp (0.0024 * (1.0 - v) + 0.00015, 0.00015, 0.0009);
    const double a = 0.72 * w;
    const double b = 1.0 / std::max ((w + 1.0) * (a + 1.0) - 0.36 * w * a, 1.0);
    const double c = 0.6 * std::sqrt (w * a);
    const double e = -b * c * (1.0 - a) - c * b * (a + 1.0);
    const double f = b * (a + 1.0) * (1.0 - w) + b * c * c;
    const double g = (1.0 - a) * b * (w + 1.0) + b * c * c;
    const double lambda = ((f + g) + std::sqrt (4.0 * e * e + square (f - g))) / 2.0;
    const double h = std::clamp (v / std::max (lambda, 0.5), 0.72, 0.99985);
    loopGain = h;
    couple11 = h * f;
    couple12 = h * e;
    couple22 = h * g;
}

void VoiceString::updateCompensation() noexcept
{
    // The line's read delay is the period less the phase delay of every other loop element at
    // the string frequency: loss filter, lattice allpass at rest, dispersion pair, smoothing
    // allpass and the DC blocker (whose phase lead would otherwise sharpen low strings). The
    // filters that step once per pair of samples from kHighHostRate up delay twice what they
    // delay at half the rate, in samples of this one.
    const double om = std::clamp (kTwoPi * freq / voicedRate (rate), 1.0e-4, 2.75);
    const double s = std::sin (om);
    const double c = std::cos (om);
    const double a = lossCoef;
    const double loss = std::atan2 (a * s, 1.0 - a * c) / om * loopScale;
    const double k = dispersionCoef;
    const double dispersion = dispersionOn ? 2.0 * allpassPhaseDelay (k, s, c, om) * loopScale : 0.0;
    const double lattice = allpassPhaseDelay (kRestAllpass, s, c, om) * loopScale;
    const double smoothing = kSmoothingDelay * loopScale;
    const double p = dcPoleAt (delayTarget1);
    const double omHost = highRate ? std::clamp (kTwoPi * freq / rate, 1.0e-4, 2.75) : om;
    const double sh = highRate ? std::sin (omHost) : s;
    const double ch = highRate ? std::cos (omHost) : c;
    const double dcBlocker = (std::atan2 (p * sh, 1.0 - p * ch) - std::atan2 (sh, 1.0 - ch)) / omHost;
    compensationTarget = loss + lattice + dispersion + smoothing + dcBlocker;
    compensationBase = loss + lattice + smoothing + dcBlocker;
    compensationSin = s;
    compensationCos = c;
    compensationOmega = om;
    followCompensation();
}

void VoiceString::followCompensation() noexcept
{
    // The compensation of a far move's pitch is reached as the delay reaches its new length:
    // taken at once, the read would jump by the change of the DC blocker's phase lead, several
    // samples for a low string moved down by octaves.
    if (lagSpan == 0.0)
    {
        loopCompensation = compensationTarget;
        return;
    }
    const double left = (delayTarget1 - delay1) / lagSpan;
    if (std::abs (left) < kLagSettled)
    {
        lagSpan = 0.0;
        loopCompensation = compensationTarget;
        return;
    }
    loopCompensation = compensationTarget + (compensationFrom - compensationTarget) * left;
}

void VoiceString::takeDispersion (double coefficient) noexcept
{
    dispersionCoef = coefficient;
    dispersionOn = std::abs (coefficient) > kDispersionOff;
}

void VoiceString::glideDispersion() noexcept
{
    dispersionCoef += dispersionGlide * (dispersionTarget - dispersionCoef);
    if (std::abs (dispersionTarget - dispersionCoef) < kDispersionSettled)
        dispersionCoef = dispersionTarget;
    if (! dispersionOn && std::abs (dispersionCoef) > kDispersionOff)
    {
        dispersionOn = true;
        dispersionJoined[0] = dispersionJoined[1] = false;
    }
    if (dispersionCoef == dispersionTarget)
    {
        updateCompensation();
        return;
    }
    // Only the pair's share of the compensation moves, the rest stays as the last tuning left it.
    compensationTarget = compensationBase
                         + 2.0 * allpassPhaseDelay (dispersionCoef, compensationSin, compensationCos, compensationOmega) * loopScale;
    followCompensation();
}

double VoiceString::dcPoleAt (double delay) const noexcept
{
    if (delay == dcReferenceDelay)
        return dcPole;
    return std::exp (dcPoleLog * dcReferenceDelay / delay);
}

void VoiceString::followPitchWithDcBlocker() noexcept
{
    // The blocker against the loop delay leaves the loop a slow mode, far below the string, that
    // it barely damps. With a fixed corner, a delay moved deep and fast near twice that mode's
    // frequency (an LFO on pitch) pumps the mode without end. With the corner at a fixed ratio
    // to the sounding pitch the loop stays a time-scaled copy of itself, which nothing pumps.
    if (delay1 == loopDcDelay)
        return;
    loopDcDelay = delay1;
    loopDcPole = dcPoleAt (delay1);
}

void VoiceString::start (double position, double amplitude) noexcept
{
    if (guide1.ring.size() != kRingSize)
        return;
    if (! active)
        fresh = true;
    active = true;
    pluckPos = std::clamp (position, 0.04, 0.96);
    pluckAmp = std::clamp (amplitude, 0.01, 1.2);
    energyHold = std::max (energyHold, 0.25 * pluckAmp);
    const double burstSeconds = 0.00165 - 0.00115 * std::clamp (pluckAmp, 0.0, 1.0);
    // A whole number of samples of the rate the string is voiced at, which draws its noise.
    const auto voicedSamples = static_cast<int32_t> (loopScale);
    burstLength = std::max (static_cast<int32_t> (std::lround (burstSeconds * voicedRate (rate))), int32_t { 6 }) * voicedSamples;
    burstRemaining = burstLength;
    silentSamples = 0;
}

//==============================================================================
double VoiceString::pluckSample (uint32_t lane) noexcept
{
    if (burstRemaining < 1)
        return 0.0;
    // From kHighHostRate up the noise is drawn on every other sample, 0 between: the very pluck
    // of half the rate, its density per hertz kept by noiseScale.
    double x = 0.0;
    if (lane == 0)
    {
        const double u = randomUnipolar (rng);
        const double ph = kTwoPi * (burstLength - burstRemaining) / burstLength;
        x = (1.0 - std::cos (ph)) * (0.085 * u - 0.0425) * pluckAmp * noiseScale;
    }
    const double hx = x - svfIc2;
    const double bp = svfA1 * svfIc1 + svfA2 * hx;
    const double lp = svfIc2 + svfA2 * svfIc1 + svfA3 * hx;
    svfIc1 = 2.0 * bp - svfIc1;
    svfIc2 = 2.0 * lp - svfIc2;
    --burstRemaining;
    return bp;
}

double VoiceString::pluckPositionComb (double pluck, double exciteIn) noexcept
{
    const double in = pluck + exciteIn;
    pickupRing[pickupIndex] = in;
    const double tapLength = std::round (std::max (delay1 - loopCompensation, kMinReadDelay) * pluckPos);
    const auto tap = static_cast<uint32_t> (std::clamp (tapLength, 1.0, static_cast<double> (pickupMask - 1)));
    const double e = 0.44 * (in - 0.66 * pickupRing[(pickupIndex - tap) & pickupMask]);
    pickupIndex = (pickupIndex + 1) & pickupMask;
    return e;
}

VoiceString::LoopShape VoiceString::shapeLoop() noexcept
{
    LoopShape shape;
    const bool jawariOn = jawari > kSettledAmount;

    // Tension (loudness) and jawari contact both shorten the loop, a little at a time.
    const double bias = jawariOn ? jawariLength * jawari * delay1 * 0.014 * contactLevel : 0.0;
    const double tension = energySlow / (1.0 + 4.5 * energySlow) * 0.52 * jawariLength;
    const double step = -std::min (tension, 0.42) * loopScale - bias - delayOffset;
    delayOffset += std::clamp (step, -0.01, 0.01);

    const double q = std::clamp ((energyFast - energySlow) * 2.2 * jawariLength, -0.2, 0.3) + kRestAllpass;
    buzzAllpass += buzzAllpassStep * (std::clamp (q, -0.024, 0.482) - buzzAllpass);
    const double level = std::max (contactLevel, 1.2e-4);
    const double j = jawariOn ? std::clamp (0.22 * jawari * guide1.contactForce / level, -0.18, 0.28) : 0.0;
    shape.latticeU = std::clamp (buzzAllpass + j, -0.25, 0.62);
    shape.latticeV = std::sqrt (std::max (1.0 - shape.latticeU * shape.latticeU, 1.0e-8));

    shape.contact = jawariOn;
    shape.bridgeOffset = level * std::clamp (0.86 - 0.72 * jawari, 0.12, 0.86);
    shape.bridgeWidth = std::max (shape.bridgeOffset * std::clamp (0.2 - 0.16 * jawari, 0.032, 0.2), 1.2e-5);
    return shape;
}

double VoiceString::loopInput (Waveguide& guide, double readDelay, const LoopShape& shape, uint32_t lane) noexcept
{
    const double* ring = guide.ring.data();

    // Four-point Lagrange read; the position is kept positive so the index stays unsigned.
    const double pos = static_cast<double> (guide.writeIndex) + static_cast<double> (kRingSize) - readDelay;
    const double whole = std::floor (pos);
    const double d = pos - whole;
    const auto n = static_cast<uint32_t> (whole);
    const double ym1 = ring[(n - 1) & kRingMask];
    const double y0 = ring[n & kRingMask];
    const double y1 = ring[(n + 1) & kRingMask];
    const double y2 = ring[(n + 2) & kRingMask];
    double y = -d * (d - 1.0) * (d - 2.0) / 6.0 * ym1 + (d + 1.0) * (d - 1.0) * (d - 2.0) / 2.0 * y0
               - (d + 1.0) * d * (d - 2.0) / 2.0 * y1 + (d + 1.0) * d * (d - 1.0) / 6.0 * y2;

    // Lattice allpass: the jawari's time-varying phase.
    const double s = guide.latticeState[lane];
    guide.latticeState[lane] = flushTiny (shape.latticeV * y - shape.latticeU * s);
    y = shape.latticeU * y + shape.latticeV * s;

    y = (1.0 - lossCoef) * y + lossCoef * guide.lossState[lane];
    guide.lossState[lane] = flushTiny (y);
    return y;
}

void VoiceString::joinDispersion (Waveguide& guide, double readDelay, const LoopShape& shape, uint32_t lane) noexcept
{
    // Near a coefficient of 0 the pair is two unit delays (of a lane's step), and the read has
    // just moved as many samples nearer to make room for them. The filters ahead take the two
    // samples the read skipped and the pair holds them as if it had always run: the loop's
    // output goes on unbroken.
    const double step = loopScale;
    const double third = guide.lossState[lane];
    const double second = loopInput (guide, readDelay + 2.0 * step, shape, lane);
    const double first = loopInput (guide, readDelay + step, shape, lane);
    guide.dispersionIn[0][lane] = first;
    guide.dispersionOut[0][lane] = second;
    guide.dispersionIn[1][lane] = second;
    guide.dispersionOut[1][lane] = third;
}

VoiceString::WaveguideResult VoiceString::processWaveguide (Waveguide& guide, double readDelay,
                                                            const LoopShape& shape, uint32_t lane) noexcept
{
    if (dispersionOn && ! dispersionJoined[lane])
        joinDispersion (guide, readDelay, shape, lane);
    double y = loopInput (guide, readDelay, shape, lane);

    if (dispersionOn)
    {
        const double k = dispersionCoef;
        for (int stage = 0; stage < 2; ++stage)
        {
            const double out = k * y + guide.dispersionIn[stage][lane] - k * guide.dispersionOut[stage][lane];
            guide.dispersionIn[stage][lane] = y;
            guide.dispersionOut[stage][lane] = out;
            y = out;
        }
    }

    const double sm = guide.smoothIn[lane] + (y - guide.smoothState[lane]) * kSmoothingAllpass;
    guide.smoothIn[lane] = y;
    guide.smoothState[lane] = sm;

    double force = 0.0;
    const double o = shape.bridgeOffset;
    if (shape.contact && (y < -o || guide.prevOut < -o))
    {
        const double w = shape.bridgeWidth;
        const double dy = y - guide.prevOut;
        const double f = std::abs (dy) > 1.0e-7
                             ? (jawariContactPotential (y, o, w) - jawariContactPotential (guide.prevOut, o, w)) / dy
                             : jawariContactForce (0.5 * (y + guide.prevOut), o, w);
        force = std::clamp (f, 0.0, 1.05 * std::abs (sm) + 0.01);
    }
    guide.prevOut = y;

    const double out = loopDcPole * guide.dcOut + 0.5 * (1.0 + loopDcPole) * (sm - guide.dcIn);
    guide.dcIn = sm;
    guide.dcOut = out;
    return { out, force };
}

void VoiceString::followLevels (double y1, double y2, double excitation, double bow) noexcept
{
    const double q = 0.5 * (y1 * y1 + y2 * y2);
    energySlow += energySlowCoef * (q - energySlow);
    energyFast += energyFastCoef * (q - energyFast);
    const double n = std::max (-y1, 0.0);
    contactLevel += (n > contactLevel ? levelAttack : levelRelease) * (n - contactLevel);
    energyHold = energyHoldKeep * energyHold + energyHoldFeed * q;

    if (energyHold < kSilentEnergy && std::abs (excitation) < kSilentExcitation && bow < kSettledAmount)
    {
        ++silentSamples;
        if (silentSamples > static_cast<int32_t> (kSilenceSeconds * rate))
            active = false;
        return;
    }
    silentSamples = 0;
}

TINAR_HOT_CLONES double VoiceString::addBuzz (double m, double force1, double force2, uint32_t lane) noexcept
{
    if (! (jawari > kSettledAmount && envelope > 1.0e-7))
    {
        buzzPrev = buzzHp = buzzOut = 0.0;
        buzzResidual[0] = buzzResidual[1] = 0.0;
        buzzPrevIntegral = buzzRestIntegral;
        guide1.contactForce = guide2.contactForce = 0.0;
        return m;
    }

    const double z = std::clamp (m / std::max (envelope, 1.0e-6), -3.5, 3.5);
    const double h = std::clamp (0.5 * (std::sqrt (z * z + 0.03) + z), 0.0, 1.35);
    const double dh = h - buzzPrev;
    const double integral = buzzCurveIntegral (h);
    // Too small a step for the divided difference: the curve itself at the midpoint, which is
    // the limit of that difference, so the two branches join without a step.
    const double shaped = std::abs (dh) > 1.0e-6 ? (integral - buzzPrevIntegral) / dh
                                                 : buzzCurve (0.5 * (h + buzzPrev));
    const double r = (shaped - 0.25 * z) * envelope;
    const double hp = 2.15 * (r - 0.92 * buzzResidual[lane]);
    buzzOut = hp - buzzHp + bridgePole * buzzOut;
    buzzHp = hp;
    buzzPrev = h;
    buzzPrevIntegral = integral;
    buzzResidual[lane] = r;
    guide1.contactForce = force1;
    guide2.contactForce = force2;
    return m + 1.32 * jawari * buzzOut;
}

void VoiceString::process (double exciteIn, double shellDrive, double bow, double spread,
                           double& outL, double& outR, double& feedback) noexcept
{
    if (! active)
    {
        outL = outR = feedback = 0.0;
        return;
    }

    advanceDelay (delay1, delayTarget1, move1);
    advanceDelay (delay2, delayTarget2, move2);
    followPitchWithDcBlocker();
    if (dispersionCoef != dispersionTarget)
        glideDispersion();
    else if (lagSpan != 0.0)
        followCompensation();

    const uint32_t lane = lanes.next();
    const double e = pluckPositionComb (pluckSample (lane), exciteIn);
    const LoopShape shape = shapeLoop();
    const double read1 = std::clamp (delay1 - loopCompensation + delayOffset, kMinReadDelay, kMaxReadDelay);
    const double read2 = std::clamp (delay2 - loopCompensation + delayOffset, kMinReadDelay, kMaxReadDelay);

    const WaveguideResult w1 = processWaveguide (guide1, read1, shape, lane);
    const WaveguideResult w2 = processWaveguide (guide2, read2, shape, lane);
    dispersionJoined[lane] = true;
    const double y1 = w1.out;
    const double y2 = w2.out;

    const double c1 = couple11 * y1 + couple12 * y2;
    const double c2 = couple12 * y1 + couple22 * y2;
    double friction = 0.0;
    if (bow > kSettledAmount)
    {
        const double dv = 0.34 * bow - (0.5 * y1 + 0.175 * y2);
        friction = 0.048 * bow * dv / (0.04 + 4.5 * dv * dv);
    }
    const double x = 0.08 * shellDrive + e + friction;
    guide1.ring[guide1.writeIndex] = kWriteLimit * softLimit (0.45 * (0.98 * x + c1));
    guide2.ring[guide2.writeIndex] = kWriteLimit * softLimit (0.45 * (0.94 * x + c2));
    guide1.writeIndex = (guide1.writeIndex + 1) & kRingMask;
    guide2.writeIndex = (guide2.writeIndex + 1) & kRingMask;

    followLevels (y1, y2, e, bow);

    double m = 0.54 * y1 + 0.46 * y2;
    envelope = envelopeKeep * envelope + envelopeFeed * std::abs (m);
    m = addBuzz (m, w1.force, w2.force, lane);

    const double spreadTarget = std::clamp (spread, 0.0, 1.0);
    if (fresh)
    {
        spreadNow = spreadTarget;
        fresh = false;
    }
    else if (spreadNow != spreadTarget)
    {
        spreadNow += spreadGlide * (spreadTarget - spreadNow);
        if (std::abs (spreadTarget - spreadNow) < kSpreadSettled)
            spreadNow = spreadTarget;
    }
    const double d = spreadNow * secondMix * 0.5 * (y1 - y2);
    outL = 0.58 * (m + d);
    outR = 0.58 * (m - d);
    feedback = softLimit (0.25 * m + 0.95 * (m - prevMix[lane]) + 0.49 * (y2 - c2) + 0.91 * (y1 - c1));
    prevMix[lane] = m;
}

} // namespace tinar
