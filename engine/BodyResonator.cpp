/*
 * Colours the output with an instrument body: cavity and air bands on a drive signal, split stereo
 * lows, a presence peak, a high tilt, a tamer near 3.2 kHz, early reflections from two delay
 * rings, width, bass centring and an optional slow wobble. prepare sizes the rings for the rate,
 * then calls reset and configure. configure turns body settings into targets that process glides
 * toward on every sample, or jumps to them when no voice sounds. process sleeps once the input and
 * every state have stayed silent for a whole ring, and waits for nonzero input. linearGainAt
 * computes the targets' frequency response without running audio.
 */
#include "engine/BodyResonator.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
// 1 - exp(-125 / fs) per sample gives a time constant of 8 ms.
constexpr double kGlideRate = 125.0; // per second: an 8 ms glide

// Start-up body
constexpr double kStartCavityHz = 245.0;
constexpr double kStartAir = 0.35;
constexpr double kStartSheen = 0.55;
constexpr double kStartSpread = 0.65;

// Cavity and air resonances
constexpr double kMinCavityHz = 65.0;
constexpr double kMaxCavityHz = 420.0;
// Cavities below 140 Hz use the lower Q of 2.
constexpr double kCavityQSwitchHz = 140.0;
constexpr double kLowCavityQ = 2.0;
constexpr double kCavityQ = 2.4;
// The air band sits at 1.4 times the cavity, clamped to 110..620 Hz. A 245 Hz cavity puts it at
// 343 Hz.
constexpr double kAirRatio = 1.4;
constexpr double kMinAirHz = 110.0;
constexpr double kMaxAirHz = 620.0;
constexpr double kAirQ = 2.2;
constexpr double kCavityMix = 0.3575;
constexpr double kAirMix = 0.1625;

// Presence peak, lifted by the sheen
constexpr double kPresenceHz = 3400.0;
constexpr double kPresenceQ = 0.55;
constexpr double kPresenceGainPerSheen = 0.2375; // exponent of 10 for A

// Low splits, moved down by the low body
constexpr double kStereoSplitHz = 520.0;
// At low body 1 the stereo split falls from 520 Hz to 65 Hz, and the drive split from 290 Hz to 32
// Hz.
constexpr double kStereoSplitLowBodyHz = 455.0;
constexpr double kDriveSplitHz = 290.0;
constexpr double kDriveSplitLowBodyHz = 258.0;

// One-poles
constexpr double kTiltHz = 16500.0;
constexpr double kHighShelfHz = 7200.0;
constexpr double kReflectionHz = 12500.0;
constexpr double kBassHz = 95.0;

// Harshness tamer
constexpr double kTamerHz = 3200.0;
constexpr double kTamerQ = 0.85;
constexpr double kTamerAttackRate = 333.3333;  // 3 ms
constexpr double kTamerReleaseRate = 11.7647;  // 85 ms
constexpr double kTamerThreshold = 0.22;
constexpr double kTamerKnee = 0.14;
constexpr double kTamerMaxCut = 0.62;

// Reflections (tap times in seconds)
constexpr double kLeftTapSeconds[BodyResonator::kTapsPerSide] { 0.0023, 0.0049, 0.0083, 0.0121, 0.0167, 0.0223 };
constexpr double kRightTapSeconds[BodyResonator::kTapsPerSide] { 0.0031, 0.0061, 0.0097, 0.0143, 0.0191, 0.0257 };
constexpr double kTapGains[BodyResonator::kTapsPerSide] { 0.42, 0.36, 0.31, 0.25, 0.2, 0.16 };
// Every tap is at least 4 samples, so it always reads a sample written before the current one.
constexpr int32_t kMinTap = 4;
constexpr int32_t kRingMargin = 8; // the longest tap stays this far inside its ring
constexpr double kShortTapSeconds = 0.00042;
// At 48 kHz the short tap is 0.42 ms, which is 20 samples, under the 64-sample cap.
constexpr int32_t kMaxShortTap = 64;
constexpr double kReflectionAllpass = 0.4;
constexpr double kShortAllpass = 0.62;

constexpr double kBassCentring = 0.16;
constexpr double kWobbleDepth = 0.14;
constexpr double kMinWobbleHz = 0.01;
// Below this gap the depth snaps to its target, so it can reach exactly 0 and the wobble work
// stops.
constexpr double kWobbleDepthSettled = 1.0e-9;

// g = 1 - exp(-2 pi f / fs). At 95 Hz and 48 kHz, g is about 0.0124.
double onePoleAt (double hz, double fs) noexcept
{
    return 1.0 - std::exp (-kTwoPi * hz / fs);
}

// A band-pass with unity gain at hz. It is normalised so the leading denominator term is 1,
// matching the 1 + a1 z + a2 z^2 form that linearGainAt evaluates.
BodyResonator::BiquadCoefficients bandPass (double hz, double q, double fs) noexcept
{
    const double w = kTwoPi * hz / fs;
    const double alpha = std::sin (w) * 0.5 / q;
    const double norm = 1.0 / (1.0 + alpha);
    BodyResonator::BiquadCoefficients c;
    c.b0 = alpha * norm;
    c.b1 = 0.0;
    c.b2 = -c.b0;
    c.a1 = -2.0 * std::cos (w) * norm;
    c.a2 = (1.0 - alpha) * norm;
    return c;
}

BodyResonator::BiquadCoefficients presencePeak (double sheen, double fs) noexcept
{
    // A peaking filter at 3.4 kHz with peak gain A^2. At sheen 0 A is 1 and the filter is flat; at
    // sheen 1 A is about 1.73, a peak of about 3 times.
    const double a = std::pow (10.0, kPresenceGainPerSheen * sheen);
    const double w = kTwoPi * kPresenceHz / fs;
    const double alpha = std::sin (w) * 0.5 / kPresenceQ;
    const double norm = 1.0 / (1.0 + alpha / a);
    BodyResonator::BiquadCoefficients c;
    c.b0 = (1.0 + alpha * a) * norm;
    c.b1 = -2.0 * std::cos (w) * norm;
    c.b2 = (1.0 - alpha * a) * norm;
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / a) * norm;
    return c;
}

int32_t tapLength (double seconds, double fs, int32_t maxTap) noexcept
{
    // Truncated to whole samples, then clamped to 4..maxTap.
    return std::clamp (static_cast<int32_t> (fs * seconds), kMinTap, maxTap);
}

void glideTo (double& current, double target, double k) noexcept
{
    // Each call closes fraction k of the gap to the target.
    current += k * (target - current);
}

void glideTo (BodyResonator::BiquadCoefficients& current, const BodyResonator::BiquadCoefficients& target, double k) noexcept
{
    // Coefficients glide term by term, so a filter on its way is a blend of the old and new
    // coefficient sets.
    glideTo (current.b0, target.b0, k);
    glideTo (current.b1, target.b1, k);
    glideTo (current.b2, target.b2, k);
    glideTo (current.a1, target.a1, k);
    glideTo (current.a2, target.a2, k);
}

double onePole (double& state, double x, double g) noexcept
{
    // Moves the state fraction g of the way to x and returns the new state.
    state = flushTiny (state + g * (x - state));
    return state;
}

} // namespace

void BodyResonator::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    lanes.prepare (sampleRate);
    // The rings hold the latest reflection at every rate.
    const double latest = std::max (kLeftTapSeconds[kTapsPerSide - 1], kRightTapSeconds[kTapsPerSide - 1]) * sampleRate;
    int32_t ringSize = kRingSize;
    while (ringSize - kRingMargin < latest)
        ringSize *= 2;
    ringA.assign (static_cast<size_t> (ringSize), 0.0);
    ringB.assign (static_cast<size_t> (ringSize), 0.0);
    ringMask = ringSize - 1;
    // Below kHighHostRate the taps keep the reach they always had, so nothing there changes.
    maxTap = isHighHostRate (sampleRate) ? ringSize - kRingMargin : kRingSize - kRingMargin;
    // configure then loads the start-up body. On the first call it applies at once, because
    // initialised is still false.
    reset();
    configure (kStartCavityHz, kStartAir, kStartSheen, 0.0, kStartSpread, 0.0, false);
}

void BodyResonator::configure (double cavityFreq, double bodyAir, double radiationSheen, double wobbleHz,
                               double stereoSpread, double subBody, bool noVoiceSounding) noexcept
{
    const double fs = sampleRate;
    // Every scalar target is clamped to 0..1.
    targetAir = std::clamp (bodyAir, 0.0, 1.0);
    targetSheen = std::clamp (radiationSheen, 0.0, 1.0);
    targetSpread = std::clamp (stereoSpread, 0.0, 1.0);
    targetLowBody = std::clamp (subBody, 0.0, 1.0);

    // Turned off, the wobble keeps its pace while its depth glides out.
    const bool wobbles = wobbleHz > kMinWobbleHz;
    // When the wobble is off, wobbleIncrement keeps its last value, so the phase keeps moving
    // while the depth glides out.
    if (wobbles)
        wobbleIncrement = kTwoPi * wobbleHz / fs;
    wobbleDepthTarget = wobbles ? kWobbleDepth : 0.0;
    glide = 1.0 - std::exp (-kGlideRate / fs);

    const double fc = std::clamp (cavityFreq, kMinCavityHz, kMaxCavityHz);
    targetCavity = bandPass (fc, fc < kCavityQSwitchHz ? kLowCavityQ : kCavityQ, fs);
    targetAirBand = bandPass (std::clamp (kAirRatio * fc, kMinAirHz, kMaxAirHz), kAirQ, fs);
    targetPresence = presencePeak (targetSheen, fs);

    // One-pole low-pass poles for the two splits. At low body 0 and 48 kHz, p1 is about 0.934.
    targetP1 = std::exp (-kTwoPi * (kStereoSplitHz - kStereoSplitLowBodyHz * targetLowBody) / fs);
    targetP2 = std::exp (-kTwoPi * (kDriveSplitHz - kDriveSplitLowBodyHz * targetLowBody) / fs);

    // Before the first call, or when no voice sounds, the values jump to their targets instead of
    // gliding.
    if (! initialised || noVoiceSounding)
    {
        air = targetAir;
        sheen = targetSheen;
        spread = targetSpread;
        lowBody = targetLowBody;
        p1 = targetP1;
        p2 = targetP2;
        cavity = targetCavity;
        airBand = targetAirBand;
        presence = targetPresence;
        wobbleDepth = wobbleDepthTarget;
        initialised = true;
    }

    // The top corners as at half the rate, where their one-poles step once per pair of samples.
    tiltCoefficient = onePoleAt (kTiltHz, voicedRate (fs));
    reflectionCoefficient = onePoleAt (kReflectionHz, voicedRate (fs));
    bassCoefficient = onePoleAt (kBassHz, fs);
    highShelfCoefficient = onePoleAt (kHighShelfHz, voicedRate (fs));
    computeSvfCoefficients (tamerBand, kTamerHz, kTamerQ, fs);
    tamerAttack = 1.0 - std::exp (-kTamerAttackRate / fs);
    tamerRelease = 1.0 - std::exp (-kTamerReleaseRate / fs);

    // Whole samples of the rate the body is voiced at, so that every tap is where it is there.
    const int32_t steps = isHighHostRate (fs) ? 2 : 1;
    const double voiced = voicedRate (fs);
    for (int i = 0; i < kTapsPerSide; ++i)
    {
        leftTaps[i] = steps * tapLength (kLeftTapSeconds[i], voiced, maxTap / steps);
        rightTaps[i] = steps * tapLength (kRightTapSeconds[i], voiced, maxTap / steps);
    }
    shortTap = steps * tapLength (kShortTapSeconds, voiced, kMaxShortTap / steps);
}

void BodyResonator::reset() noexcept
{
    // Clears every state, both rings and the sleep flag, and resets the scalars to their targets.
    // p1, p2 and the three coefficient sets keep their current values.
    lowDrive = lowLeft = lowRight = 0.0;
    cavityState = {};
    airBandState = {};
    presenceState[0] = presenceState[1] = {};
    tamerState[0].reset();
    tamerState[1].reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int lane = 0; lane < 2; ++lane)
            tiltState[ch][lane] = highShelfState[ch][lane] = reflectionState[ch][lane] = allpassState[ch][lane] = 0.0;
        bassState[ch] = 0.0;
    }
    shortAllpassState[0] = shortAllpassState[1] = 0.0;
    lanes.lane = 0;
    std::fill (ringA.begin(), ringA.end(), 0.0);
    std::fill (ringB.begin(), ringB.end(), 0.0);
    writeIndex = 0;
    tamerEnvelope = 0.0;
    wobblePhase = 0.0;
    wobbleDepth = wobbleDepthTarget;
    level = 0.0;
    quietWrites = 0;
    asleep = false;

    air = targetAir;
    sheen = targetSheen;
    spread = targetSpread;
    lowBody = targetLowBody;
}

Output BodyResonator::process (const Inputs& in) noexcept
{
    const double drive = in.drive;
    const double left = in.left;
    const double right = in.right;
    const double shellLeft = in.shellLeft;
    const double shellRight = in.shellRight;

    // 1. Glides
    const double k = glide;
    glideTo (air, targetAir, k);
    glideTo (sheen, targetSheen, k);
    glideTo (spread, targetSpread, k);
    glideTo (lowBody, targetLowBody, k);
    glideTo (p1, targetP1, k);
    glideTo (p2, targetP2, k);
    glideTo (cavity, targetCavity, k);
    glideTo (airBand, targetAirBand, k);
    glideTo (presence, targetPresence, k);

    // Silence means exact zeros on all five inputs.
    const bool silentInput = drive == 0.0 && left == 0.0 && right == 0.0 && shellLeft == 0.0 && shellRight == 0.0;
    // While asleep, the filtering is skipped and silence returned, but the wobble keeps its phase
    // so it resumes in step. Any nonzero input wakes the body and restarts the silence count.
    if (asleep)
    {
        if (silentInput)
        {
            advanceWobble();
            return {};
        }
        asleep = false;
        quietWrites = 0;
    }

    // 2. Drive split: the body's core keeps the drive's highs, the side its lows
    lowDrive = flushTiny ((1.0 - p2) * drive + p2 * lowDrive);
    // hA is the drive above the split. At sheen 0, core is 0.62 hA + 0.28 drive and side is 0.30
    // hA - 0.28 drive.
    const double hA = drive - lowDrive;
    const double core = (0.62 + 0.35 * sheen) * hA + (0.28 - 0.14 * sheen) * drive;
    const double side = 0.92 * hA - core;

    // 3. Stereo split
    lowLeft = flushTiny ((1.0 - p1) * left + p1 * lowLeft);
    lowRight = flushTiny ((1.0 - p1) * right + p1 * lowRight);
    const double hB = left - lowLeft;
    const double hC = right - lowRight;
    // At sheen 1, gH is 1.55 and gD is 0.27, so the highs outweigh the full-band signal.
    const double gH = 0.8 + 0.75 * sheen;
    const double gD = 0.72 - 0.45 * sheen;
    const double gK = 0.75 + 0.45 * sheen;
    const double mB = gD * left + gH * hB;
    const double mC = gD * right + gH * hC;

    // 4. Cavity and air resonances on the drive
    const double cav = cavityState.process (cavity, drive);
    const double air2 = airBandState.process (airBand, drive);
    const double body = (kCavityMix * cav + kAirMix * air2) * air;
    // A smoothed level of 3 |body|, capped at 1. It has to decay to exactly zero before the body
    // can sleep.
    level = flushTiny (0.98 * level + 0.02 * std::min (3.0 * std::abs (body), 1.0));

    // 5. Mix, with the low body bringing back the lows the splits took out
    const double xL = body + shellLeft + mB + core + lowBody * (side + gK * hB + 0.45 * left - mB);
    const double xR = body + shellRight + mC + core + lowBody * (side + gK * hC + 0.45 * right - mC);

    // 6. Presence
    const double pL = presenceState[0].process (presence, xL);
    const double pR = presenceState[1].process (presence, xR);

    // 7. Radiation tilt: dull the very top, then lift the upper band with the sheen
    const uint32_t lane = lanes.next();
    const double lift = 0.12 + 0.16 * sheen;
    const double qL = 0.78 * pL + 0.22 * onePole (tiltState[0][lane], pL, tiltCoefficient);
    const double qR = 0.78 * pR + 0.22 * onePole (tiltState[1][lane], pR, tiltCoefficient);
    // The shell adds lift times (x - lowpass), the content above 7.2 kHz. lift runs from 0.12 at
    // sheen 0 to 0.28 at sheen 1.
    double tL = qL + lift * (qL - onePole (highShelfState[0][lane], qL, highShelfCoefficient));
    double tR = qR + lift * (qR - onePole (highShelfState[1][lane], qR, highShelfCoefficient));

    // 8. Harshness tamer near 3.2 kHz
    const double sL = tamerState[0].processBandPass (tamerBand, tL);
    const double sR = tamerState[1].processBandPass (tamerBand, tR);
    // One envelope follows the louder side, so both sides are cut by the same ratio.
    const double m = std::max (std::abs (sL), std::abs (sR));
    tamerEnvelope = flushTiny (tamerEnvelope + (m > tamerEnvelope ? tamerAttack : tamerRelease) * (m - tamerEnvelope));
    if (tamerEnvelope > kTamerThreshold)
    {
        // Example: an envelope of 0.5 gives 0.28 / 0.64, about 0.44 of the band removed. The cut
        // never exceeds 0.62.
        const double r = std::min ((tamerEnvelope - kTamerThreshold) / (tamerEnvelope + kTamerKnee), kTamerMaxCut);
        tL -= r * sL;
        tR -= r * sR;
    }

    // 9. Early reflections, alternating between the rings with alternating signs
    ringA[static_cast<size_t> (writeIndex)] = tL;
    ringB[static_cast<size_t> (writeIndex)] = tR;
    // Counts consecutive all-zero writes up to ringMask + 1. Past ringMask, every slot of both
    // rings holds zero.
    if (! silentInput || tL != 0.0 || tR != 0.0)
        quietWrites = 0;
    else if (quietWrites <= ringMask)
        ++quietWrites;
    const auto at = [this] (const std::vector<double>& ring, int32_t tap) {
        return ring[static_cast<size_t> ((writeIndex - tap) & ringMask)];
    };
    // Each side alternates between the rings with alternating signs, and right mirrors left with
    // its signs flipped.
    const double eL = kTapGains[0] * at (ringA, leftTaps[0]) - kTapGains[1] * at (ringB, leftTaps[1])
                    + kTapGains[2] * at (ringA, leftTaps[2]) - kTapGains[3] * at (ringB, leftTaps[3])
                    + kTapGains[4] * at (ringA, leftTaps[4]) - kTapGains[5] * at (ringB, leftTaps[5]);
    const double eR = -kTapGains[0] * at (ringB, rightTaps[0]) + kTapGains[1] * at (ringA, rightTaps[1])
                    - kTapGains[2] * at (ringB, rightTaps[2]) + kTapGains[3] * at (ringA, rightTaps[3])
                    - kTapGains[4] * at (ringB, rightTaps[4]) + kTapGains[5] * at (ringA, rightTaps[5]);
    // The short tap reads only the right ring and feeds only the right side's width.
    const double y = at (ringB, shortTap);

    // 10. Soften the reflections
    const double eLs = onePole (reflectionState[0][lane], eL, reflectionCoefficient);
    const double eRs = onePole (reflectionState[1][lane], eR, reflectionCoefficient);
    // Advanced only after all the reads of this sample.
    writeIndex = (writeIndex + 1) & ringMask;

    // 11. Allpasses
    const double fL = firstOrderAllpass (allpassState[0][lane], eLs, kReflectionAllpass);
    const double fR = firstOrderAllpass (allpassState[1][lane], eRs, kReflectionAllpass);
    const double g = firstOrderAllpass (shortAllpassState[lane], y, kShortAllpass);

    // 12. Width
    double oL = tL + 1.25 * spread * fL;
    // At spread 1 the right side keeps only 0.15 of tR and takes 0.85 of the short-delayed allpass
    // copy, plus the reflections.
    double oR = tR - 0.85 * spread * tR + 0.85 * spread * g + 1.25 * spread * fR;

    // 13. Bass centring
    const double delta = kBassCentring * (onePole (bassState[0], oL, bassCoefficient)
                                          - onePole (bassState[1], oR, bassCoefficient));
    oL -= delta;
    oR += delta;

    // Sleep needs a full ring of silence and every state exactly at zero. This sample's output is
    // still returned.
    if (quietWrites > ringMask && statesAtRest())
        asleep = true;

    // 14. Gong wobble, left and right in quadrature
    if (wobbleDepth == 0.0 && wobbleDepthTarget == 0.0)
        return { oL, oR };

    advanceWobble();
    // Gain modulation of up to 14%, with left and right a quarter cycle apart.
    return { oL * (1.0 + wobbleDepth * std::cos (wobblePhase)),
             oR * (1.0 + wobbleDepth * std::sin (wobblePhase)) };
}

// Evaluates the chain from a drive input (drive true) or a left input at the target settings, with
// z one sample of delay. The reflections, tamer, width, bass centring and wobble are left out, and
// so are the lanes and glides.
double BodyResonator::linearGainAt (double hz, bool drive) const noexcept
{
    using Complex = std::complex<double>;
    const Complex z = std::polar (1.0, -kTwoPi * hz / sampleRate); // one sample of delay
    // Both shapes are one-poles: low from its pole, smoothed from its coefficient g.
    const auto low = [z] (double pole) { return (1.0 - pole) / (1.0 - pole * z); };
    const auto smoothed = [z] (double g) { return g / (1.0 - (1.0 - g) * z); };
    const auto biquad = [z] (const BiquadCoefficients& c) {
        return (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    };
    const double s = targetSheen;
    Complex x;
    if (drive)
    {
        const Complex hA = 1.0 - low (targetP2);
        const Complex core = (0.62 + 0.35 * s) * hA + (0.28 - 0.14 * s);
        const Complex side = 0.92 * hA - core;
        const Complex body = (kCavityMix * biquad (targetCavity) + kAirMix * biquad (targetAirBand)) * targetAir;
        x = body + core + targetLowBody * side;
    }
    else
    {
        const Complex hB = 1.0 - low (targetP1);
        const double gH = 0.8 + 0.75 * s;
        const double gD = 0.72 - 0.45 * s;
        const double gK = 0.75 + 0.45 * s;
        const Complex mB = gD + gH * hB;
        x = mB + targetLowBody * (gK * hB + 0.45 - mB);
    }
    x *= biquad (targetPresence);
    const Complex q = x * (0.78 + 0.22 * smoothed (tiltCoefficient));
    const double lift = 0.12 + 0.16 * s;
    return std::abs (q * (1.0 + lift * (1.0 - smoothed (highShelfCoefficient))));
}

void BodyResonator::advanceWobble() noexcept
{
    if (wobbleDepth == 0.0 && wobbleDepthTarget == 0.0)
        return;
    // The depth glides at the same rate as the other values and snaps once it is within 1e-9. The
    // phase wraps after passing 2 pi.
    glideTo (wobbleDepth, wobbleDepthTarget, glide);
    if (std::abs (wobbleDepth - wobbleDepthTarget) < kWobbleDepthSettled)
        wobbleDepth = wobbleDepthTarget;
    wobblePhase += wobbleIncrement;
    if (wobblePhase > kTwoPi)
        wobblePhase -= kTwoPi;
}

bool BodyResonator::statesAtRest() const noexcept
{
    // Every check is for an exact zero, which the flushTiny calls in process make reachable.
    const auto still = [] (const BiquadState& b) { return b.s1 == 0.0 && b.s2 == 0.0; };
    const auto stillSvf = [] (const StateVariableFilter& f) { return f.ic1 == 0.0 && f.ic2 == 0.0; };
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int lane = 0; lane < 2; ++lane)
            if (tiltState[ch][lane] != 0.0 || highShelfState[ch][lane] != 0.0 || reflectionState[ch][lane] != 0.0
                || allpassState[ch][lane] != 0.0)
                return false;
        if (bassState[ch] != 0.0 || ! still (presenceState[ch]) || ! stillSvf (tamerState[ch]))
            return false;
    }
    return lowDrive == 0.0 && lowLeft == 0.0 && lowRight == 0.0 && still (cavityState) && still (airBandState)
           && tamerEnvelope == 0.0 && level == 0.0 && shortAllpassState[0] == 0.0 && shortAllpassState[1] == 0.0;
}

} // namespace tinar
