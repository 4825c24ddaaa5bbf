#include "engine/DelayUnit.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tinar
{
namespace
{
constexpr double kSmoothingRate = 125.0; // 8 ms

constexpr double kGlideMinSeconds = 0.008;
constexpr double kGlideRangeSeconds = 0.942;

constexpr double kReverseMinSpan = 256.0;
constexpr double kReverseMaxSpan = 130816.0;
constexpr double kReverseReadOffset = 16.0;
constexpr int32_t kReadMargin = 4; // samples past a read's position that its interpolation touches, and the fraction

constexpr double kDiffusionMaxGain = 0.52;
constexpr double kToneDeadband = 0.02;
constexpr double kToneDamping = 0.92;
constexpr double kToneMaxCoefficient = 0.65;

constexpr double kMaxFeedback = 1.12;
// The loop's gain at its peak frequency (feedback times the tone stage's peak) never passes this,
// the gain of the top of the feedback range.
constexpr double kMaxLoopGain = 0.992;
constexpr double kWriteDrive = 0.88;
constexpr double kWriteGain = 1.08;
constexpr double kWetGain = 0.85;
constexpr double kEnergySettled = 1.0e-8;
constexpr double kEnergyKeep = 0.995;
constexpr double kEnergyFeed = 0.005;
constexpr uint32_t kRestCheckPeriod = 4096; // samples of silent input between looks at the lines

/** Loop gain before the soft clip: linear up to feedback 1, then a gentler rise capped below 1. */
double feedbackGain (double fb)
{
    if (fb <= 1.0)
        return 0.945 * fb;
    return std::min (0.945 + 0.39 * (fb - 1.0), kMaxLoopGain);
}

/** Tilt filter coefficient: a low corner for the bright side, a high one for the dark side. */
double toneFilterCoefficient (double t, double fs)
{
    const double fc = t >= 0.0 ? 420.0 + 2800.0 * t : 13600.0 + 12000.0 * t;
    return std::min (2.0 * std::sin (kPi * std::min (fc, 0.42 * fs) / fs), kToneMaxCoefficient);
}

/** |p(e^-jw)|^2 of p0 + p1 z^-1 + p2 z^-2 as s0 + s1 cos w + s2 cos^2 w. */
std::array<double, 3> squaredMagnitude (double p0, double p1, double p2)
{
    return { p0 * p0 + p1 * p1 + p2 * p2 - 2.0 * p0 * p2, 2.0 * (p0 * p1 + p1 * p2), 4.0 * p0 * p2 };
}

/**
 * Largest gain over frequency of the tone stage (filter and tilt mix) for tone t and filter
 * coefficient f. Its damping lets the filter peak above 1; inside the loop that peak would lift
 * the loop gain past 1 long before full feedback, so the feedback is held down where the two
 * together would pass kMaxLoopGain.
 * The filter is hp = x - z^-1 low - q z^-1 band, band = f hp / u, low = f band / u with u = 1 - z^-1,
 * so every output is a second-order ratio over D = 1 + (qf + f^2 - 2) z^-1 + (1 - qf) z^-2.
 */
double tonePeakGain (double t, double f)
{
    if (std::abs (t) <= kToneDeadband)
        return 1.0;
    const double d0 = 1.0;
    const double d1 = kToneDamping * f + f * f - 2.0;
    const double d2 = 1.0 - kToneDamping * f;
    double n0, n1, n2;
    if (t > 0.0) // (1 - t) + t (hp + 0.35 band)
    {
        n0 = 1.0 + 0.35 * f * t;
        n1 = (1.0 - t) * d1 - t * (2.0 + 0.35 * f);
        n2 = (1.0 - t) * d2 + t;
    }
    else // (1 - |t|) + |t| low
    {
        const double a = -t;
        n0 = (1.0 - a) * d0 + a * f * f;
        n1 = (1.0 - a) * d1;
        n2 = (1.0 - a) * d2;
    }
    // |H|^2 = N(c) / M(c), both quadratic in c = cos w: its extremes are at c = -1, 1 and the
    // roots of N'M - NM', whose cubic terms cancel.
    const auto a = squaredMagnitude (n0, n1, n2);
    const auto b = squaredMagnitude (d0, d1, d2);
    const auto gainAt = [&] (double c) { return (a[0] + c * (a[1] + c * a[2])) / (b[0] + c * (b[1] + c * b[2])); };
    double peak = std::max (gainAt (-1.0), gainAt (1.0));
    const double k2 = a[2] * b[1] - a[1] * b[2];
    const double k1 = 2.0 * (a[2] * b[0] - a[0] * b[2]);
    const double k0 = a[1] * b[0] - a[0] * b[1];
    const auto consider = [&] (double c) {
        if (c > -1.0 && c < 1.0)
            peak = std::max (peak, gainAt (c));
    };
    if (std::abs (k2) > 1.0e-300)
    {
        const double disc = k1 * k1 - 4.0 * k2 * k0;
        if (disc >= 0.0)
        {
            const double r = std::sqrt (disc);
            consider ((-k1 + r) / (2.0 * k2));
            consider ((-k1 - r) / (2.0 * k2));
        }
    }
    else if (std::abs (k1) > 1.0e-300)
    {
        consider (-k0 / k1);
    }
    return std::sqrt (peak);
}

double readLine (const std::vector<float>& line, double position, bool cubic)
{
    return cubic ? DelayUnit::readCubic (line, position) : DelayUnit::readLinear (line, position);
}
} // namespace

void DelayUnit::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    lanes.prepare (sampleRate);
    energyKeep = poleAtRate (kEnergyKeep, isHighHostRate (sampleRate));
    energyFeed = isHighHostRate (sampleRate) ? 1.0 - energyKeep : kEnergyFeed;
    lineL.assign (kLineSize, 0.0f);
    lineR.assign (kLineSize, 0.0f);
    smoothing = onePoleCoefficient (kSmoothingRate, sampleRate);
    engageStep = 1.0 / (kStageEngageSeconds * sampleRate);
    // The glide depends on the rate: recompute it at the next call.
    lastInertia = -1.0;
    reset();
}

void DelayUnit::clearMemory() noexcept
{
    // The lines are sized only in prepare; an unprepared unit passes its inputs through.
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    allpass = {};
    toneState = {};
    energy = 0.0;
    restReach = kLineSize;
}

void DelayUnit::reset()
{
    clearMemory();
    engaged = 1.0;
    holdsSignal = false;
    writeIndex = 0;
    currentTime = sampleRate * 28.0 / 100.0; // 0.28 fs, kept integral where fs allows
    mix = 0.0;
    feedback = 0.35;
    rotate = 0.25;
    diffuse = 0.0;
    tone = 0.0;
    reverse = 0.0;
    reversePhase = 0.0;
    lanes.lane = 0;
    cachedTone = 2.0;
    cachedRotate = -1.0;
    restSamples = 0;
    silence.settle();
}

int32_t DelayUnit::readReach() const noexcept
{
    // A cubic read spans one sample before and two after its position; the reverse windows read
    // up to twice their span behind their base.
    double farthest = currentTime;
    if (reverse > kSettledAmount)
        farthest = std::max (farthest, kReverseReadOffset + 2.0 * std::clamp (currentTime, kReverseMinSpan, kReverseMaxSpan));
    return std::min (static_cast<int32_t> (farthest) + kReadMargin, static_cast<int32_t> (kLineSize));
}

bool DelayUnit::holdsNothing (int32_t reach) const noexcept
{
    if (energy != 0.0)
        return false;
    for (const auto& channel : allpass)
        for (const auto& section : channel)
            if (section[0] != 0.0 || section[1] != 0.0)
                return false;
    for (const auto& channel : toneState)
        for (const ToneState& st : channel)
            if (st.low != 0.0 || st.band != 0.0)
                return false;
    // The reach behind the head, in at most two runs where it wraps past the start.
    const auto behind = [this, reach] (const std::vector<float>& line) {
        const int32_t start = writeIndex - reach;
        if (start >= 0)
            return holdsOnlyZeros (line.data() + start, static_cast<size_t> (reach));
        return holdsOnlyZeros (line.data(), static_cast<size_t> (writeIndex))
               && holdsOnlyZeros (line.data() + kLineSize + start, static_cast<size_t> (-start));
    };
    return behind (lineL) && behind (lineR);
}

double DelayUnit::advanceReversePhase() noexcept
{
    const double span = std::clamp (currentTime, kReverseMinSpan, kReverseMaxSpan);
    reversePhase += 1.0 / span;
    if (reversePhase >= 1.0)
        reversePhase -= 1.0;
    return span;
}

double DelayUnit::readCubic (const std::vector<float>& line, double position)
{
    const double k = std::floor (position);
    const int i0 = static_cast<int> (k) & kLineMask;
    return catmullRom (line[static_cast<size_t> ((i0 - 1) & kLineMask)],
                       line[static_cast<size_t> (i0)],
                       line[static_cast<size_t> ((i0 + 1) & kLineMask)],
                       line[static_cast<size_t> ((i0 + 2) & kLineMask)],
                       position - k);
}

double DelayUnit::readLinear (const std::vector<float>& line, double position)
{
    const double k = std::floor (position);
    const int i0 = static_cast<int> (k) & kLineMask;
    const double y0 = line[static_cast<size_t> (i0)];
    const double y1 = line[static_cast<size_t> ((i0 + 1) & kLineMask)];
    return y0 + (position - k) * (y1 - y0);
}

Output DelayUnit::process (const Inputs& in)
{
    const double inL = in.left;
    const double inR = in.right;
    const bool hq = settings.hq;
    if (lineL.size() != static_cast<size_t> (kLineSize) || lineR.size() != static_cast<size_t> (kLineSize))
        return { inL, inR };

    const double targetTime = std::clamp (settings.timeMs * sampleRate / 1000.0, kMinDelaySamples, kMaxDelaySamples);

    const double targetMix = std::clamp (in.mix, 0.0, 1.0);
    mix += smoothing * (targetMix - mix);
    feedback += smoothing * (std::clamp (settings.feedback, 0.0, kMaxFeedback) - feedback);
    rotate += smoothing * (std::clamp (settings.rotate, 0.0, 1.0) - rotate);
    diffuse += smoothing * (std::clamp (settings.diffuse, 0.0, 1.0) - diffuse);
    tone += smoothing * (std::clamp (settings.tone, -1.0, 1.0) - tone);
    reverse += smoothing * (std::clamp (settings.reverse, 0.0, 1.0) - reverse);

    if (std::abs (settings.inertia - lastInertia) > 1.0e-4)
    {
        lastInertia = settings.inertia;
        const double i = std::clamp (settings.inertia, 0.0, 1.0);
        glide = 1.0 - std::exp (-1.0 / ((kGlideMinSeconds + kGlideRangeSeconds * i * i) * sampleRate));
    }
    currentTime += glide * (targetTime - currentTime);

    if (mix < kSettledAmount && targetMix < kSettledAmount && energy < kEnergySettled)
    {
        // Echoes not yet read would come back, cut, from where the lines stopped.
        if (holdsSignal)
            clearMemory();
        holdsSignal = false;
        engaged = 0.0;
        mix = 0.0;
        return { inL, inR };
    }
    holdsSignal = true;
    engaged = std::min (engaged + engageStep, 1.0);

    // Silence into empty lines comes out as silence; only the reverse windows move on. A longer
    // time or the reverse windows may reach past what was found empty: then the unit wakes.
    if (silence.resting && readReach() > restReach + restSamples)
        silence.wake();
    const auto empty = [this] {
        restReach = readReach();
        restSamples = 0;
        return holdsNothing (restReach);
    };
    if (silence.rests (inL == 0.0 && inR == 0.0, kRestCheckPeriod, empty))
    {
        restSamples = std::min (restSamples + 1, static_cast<int32_t> (kLineSize));
        if (reverse > kSettledAmount)
            advanceReversePhase();
        return { inL + 0.0, inR + 0.0 };
    }
    if (const uint32_t skipped = silence.takeSkipped())
    {
        // The zeros running on would have written over the samples the head passed.
        for (int32_t i = 0; i < restSamples; ++i)
        {
            const auto at = static_cast<size_t> ((writeIndex + i) & kLineMask);
            lineL[at] = lineR[at] = 0.0f;
        }
        restSamples = 0;
        writeIndex = static_cast<int32_t> ((static_cast<uint32_t> (writeIndex) + skipped) & kLineMask);
        lanes.skip (skipped);
    }

    const double readPosition = static_cast<double> (writeIndex) - currentTime;
    double xL = readLine (lineL, readPosition, hq);
    double xR = readLine (lineR, readPosition, hq);

    if (reverse > kSettledAmount)
    {
        const double span = advanceReversePhase();
        const double phase2 = reversePhase >= 0.5 ? reversePhase - 0.5 : reversePhase + 0.5;
        // The two windows are half a period apart, so they sum to 1.
        const double c = std::cos (kTwoPi * reversePhase);
        const double w1 = 0.5 - 0.5 * c;
        const double w2 = 0.5 + 0.5 * c;
        const double base = static_cast<double> (writeIndex) - kReverseReadOffset;
        const double p1 = base - 2.0 * span * reversePhase;
        const double p2 = base - 2.0 * span * phase2;
        const double revL = w1 * readLine (lineL, p1, hq) + w2 * readLine (lineL, p2, hq);
        const double revR = w1 * readLine (lineR, p1, hq) + w2 * readLine (lineR, p2, hq);
        xL += reverse * (revL - xL);
        xR += reverse * (revR - xR);
    }

    const uint32_t lane = lanes.next();
    if (diffuse > kSettledAmount)
    {
        const double g = kDiffusionMaxGain * diffuse;
        const int sections = hq ? kMaxDiffusionSections : 1;
        double* x[2] = { &xL, &xR };
        for (size_t ch = 0; ch < 2; ++ch)
        {
            double v = *x[ch];
            for (size_t s = 0; s < static_cast<size_t> (sections); ++s)
                v = firstOrderAllpass (allpass[ch][s][lane], v, g);
            *x[ch] = v;
        }
    }

    if (tone != cachedTone)
    {
        cachedTone = tone;
        // The filter steps once per pair of samples from kHighHostRate up: its corner and cap
        // are those of half the rate.
        toneCoefficient = toneFilterCoefficient (tone, voicedRate (sampleRate));
        feedbackCap = kMaxLoopGain / std::max (tonePeakGain (tone, toneCoefficient), 1.0);
    }
    {
        const double f = toneCoefficient;
        double* x[2] = { &xL, &xR };
        for (size_t ch = 0; ch < 2; ++ch)
        {
            ToneState& st = toneState[ch][lane];
            const double v = *x[ch];
            const double hp = v - st.low - kToneDamping * st.band;
            st.band += f * hp;
            st.low += f * st.band;
            if (tone > kToneDeadband)
                *x[ch] = v + tone * (hp + 0.35 * st.band - v);
            else if (tone < -kToneDeadband)
                *x[ch] = v - tone * (st.low - v);
            st.band = flushTiny (st.band);
            st.low = flushTiny (st.low);
        }
    }

    if (rotate != cachedRotate)
    {
        cachedRotate = rotate;
        const double a = rotate * kPi * 0.5;
        rotateCos = std::cos (a);
        rotateSin = std::sin (a);
    }
    const double w = std::min (feedbackGain (feedback), feedbackCap);
    const size_t write = static_cast<size_t> (writeIndex);
    const double heard = engageGain (engaged);
    const double heardL = heard * inL, heardR = heard * inR;
    // Flushed as the other states are: the floats would otherwise carry a dying echo 20 decades
    // further down, to 1e-38, and keep the lines from ever holding only zeros for that long.
    lineL[write] = static_cast<float> (flushTiny (kWriteGain * softClip3 (kWriteDrive * (heardL + w * (xL * rotateCos - xR * rotateSin)))));
    lineR[write] = static_cast<float> (flushTiny (kWriteGain * softClip3 (kWriteDrive * (heardR + w * (xL * rotateSin + xR * rotateCos)))));

    energy = flushTiny (energyKeep * energy + energyFeed * (std::abs (xL) + std::abs (xR)));
    writeIndex = (writeIndex + 1) & kLineMask;

    return { inL + kWetGain * mix * xL, inR + kWetGain * mix * xR };
}

} // namespace tinar
