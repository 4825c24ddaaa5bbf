/*
 * Runs a stereo reverb in which each input sample, scaled by an engage ramp, feeds an
 * early-reflection ring read by several fixed taps and a pre-delay ring whose output is
 * cross-mixed, allpassed and injected into two banks of feedback delay lines (bank A from the
 * left, bank B from the right). Each bank is mixed through a normalized Hadamard transform with
 * high and low-mid damping in the loop. Parameters are smoothed every sample, and coefficients are
 * rebuilt when stale or when the smoothed values have moved. Length changes crossfade and decay
 * changes glide only once their targets differ from those seen at reset. A silence gate skips the
 * work for zero input over a fully zero state, and a bypass clears everything once the mix and the
 * wet energy have settled. prepare() must size the buffers before process() can run the network.
 */
#include "engine/SpaceReverb.h"

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include <algorithm>
#include <cmath>

namespace tinar
{
namespace
{
// Rate passed to onePoleCoefficient for every parameter smoother and for the loop-coefficient
// glides.
constexpr double kSmoothingRate = 83.3333; // 12 ms
// Line lengths and the size scale are written for this rate and scaled by the voiced rate over it.
constexpr double kReferenceRate = 48000.0;

// Ring indices wrap by AND with these masks, which needs kPreDelaySize and kEarlySize to be powers
// of two.
constexpr uint32_t kPreDelayMask = SpaceReverb::kPreDelaySize - 1;
constexpr uint32_t kEarlyMask = SpaceReverb::kEarlySize - 1;

// Normal quality uses 8 lines and 4 early taps, HQ uses kMaxLines and kMaxEarlyTaps;
// fastHadamardTransform needs a power-of-two line count.
constexpr int kLinesNormal = 8;
constexpr int kEarlyTapsNormal = 4;
// While the coefficients are current, parametersMoved() is polled once per this many active
// samples.
constexpr uint32_t kCheckPeriod = 32;
constexpr uint32_t kRestCheckPeriod = 4096; // samples of silent input between looks at the held sound

constexpr double kMinDecay = 0.35;
constexpr double kMaxDecay = 12.0;
constexpr double kMaxPreDelayMs = 150.0;

// Every delay is clamped in units of delaySteps and then multiplied back, so the result keeps
// within these bounds and stays a multiple of delaySteps.
constexpr int32_t kMinLineLength = 64;
constexpr int32_t kLineHeadroom = 16; // the longest line stays this far inside its buffer
constexpr int32_t kMinEarlyDelay = 4;
constexpr int32_t kMaxEarlyDelay = 16376;
constexpr int32_t kMinPreDelay = 1; // the ring is written before it is read
constexpr int32_t kMaxPreDelay = 32760;

// Upper bound on every line's loop gain, whatever decay and length give.
constexpr double kMaxLoopGain = 0.9993;

// A moved length reaches its new position through a crossfade this long.
constexpr double kLengthFadeSeconds = 0.040;

// energy follows the wet magnitude with unity gain at steady state (kEnergyFeed = 1 -
// kEnergyKeep); below kBypassEnergy, with the mix settled, the stage bypasses.
constexpr double kBypassEnergy = 1.0e-8;
constexpr double kEnergyKeep = 0.996;
constexpr double kEnergyFeed = 0.004;

// Line lengths in samples at kReferenceRate before the size scale; only the first linesFor(hq)
// entries are used.
constexpr double kLateLengthsA[SpaceReverb::kMaxLines] = { 1103, 1307, 1511, 1733, 1979, 2237, 2503, 2789,
                                                           3083, 3391, 3709, 4051, 4409, 4787, 5179, 5591 };
constexpr double kLateLengthsB[SpaceReverb::kMaxLines] = { 1187, 1409, 1621, 1847, 2099, 2371, 2647, 2939,
                                                           3229, 3541, 3877, 4229, 4591, 4973, 5381, 5807 };
// Signs with which the allpassed input enters each line, and below, with which each line reaches
// the left (bank A) or right (bank B) output.
constexpr double kInjectSignsA[SpaceReverb::kMaxLines] = { +1, +1, -1, +1, -1, +1, +1, -1,
                                                           +1, -1, -1, +1, -1, -1, +1, +1 };
constexpr double kInjectSignsB[SpaceReverb::kMaxLines] = { -1, +1, +1, -1, +1, -1, +1, +1,
                                                           -1, +1, -1, -1, +1, +1, -1, +1 };
constexpr double kOutputSignsLeft[SpaceReverb::kMaxLines] = { +1, +1, +1, -1, +1, -1, +1, +1,
                                                              -1, +1, -1, -1, +1, -1, -1, +1 };
constexpr double kOutputSignsRight[SpaceReverb::kMaxLines] = { -1, +1, -1, +1, +1, +1, -1, -1,
                                                               +1, -1, -1, +1, -1, +1, +1, -1 };

// Early tap delays in ms before the size scale; the cross taps read the opposite channel at
// kEarlyCrossGain.
constexpr double kEarlyDirectMs[SpaceReverb::kMaxEarlyTaps] = { 4.3, 8.9, 13.7, 18.1, 23.3, 29.1,
                                                                35.9, 41.2, 47.7, 54.3, 61.1, 68.7 };
constexpr double kEarlyCrossMs[SpaceReverb::kMaxEarlyTaps] = { 7.1, 11.3, 16.7, 21.9, 27.7, 33.1,
                                                               39.7, 45.3, 51.9, 58.1, 64.9, 73.1 };
constexpr double kEarlyGainsLeft[SpaceReverb::kMaxEarlyTaps] = { 0.52, 0.44, 0.38, 0.32, 0.27, 0.23,
                                                                 0.19, 0.16, 0.13, 0.11, 0.09, 0.07 };
constexpr double kEarlyGainsRight[SpaceReverb::kMaxEarlyTaps] = { 0.44, 0.52, 0.32, 0.38, 0.23, 0.27,
                                                                  0.16, 0.19, 0.11, 0.13, 0.07, 0.09 };
constexpr double kEarlyCrossGain = 0.35;

// Each bank's input is 0.84 of its own pre-delayed channel plus 0.24 of the other, then a
// first-order allpass with coefficient 0.45.
constexpr double kInputDirect = 0.84;
constexpr double kInputCross = 0.24;
constexpr double kInputAllpass = 0.45;
constexpr double kLateOutputGain = 1.85;

// Both are called with lastHq, so the line and tap counts switch together with updateParams().
int linesFor (bool hq) noexcept { return hq ? SpaceReverb::kMaxLines : kLinesNormal; }
int earlyTapsFor (bool hq) noexcept { return hq ? SpaceReverb::kMaxEarlyTaps : kEarlyTapsNormal; }

void zeroFill (std::vector<float>& v) noexcept { std::fill (v.begin(), v.end(), 0.0f); }

// A one-pole stalls short of its target once k * distance rounds away (150 ms would settle at
// 149.99999999999 and truncate to 7199 samples); snapping the last 1e-9 lets it arrive exactly.
constexpr double kSnapDistance = 1.0e-9;

// The glide code compares smoothed values to their targets with ==, so it needs this snap to reach
// the target exactly.
void smoothTowards (double& smoothed, double target, double k) noexcept
{
    const double distance = target - smoothed;
    smoothed = std::abs (distance) < kSnapDistance ? target : flushTiny (smoothed + k * distance);
}

// Truncates toward zero before clamping, e.g. 7199.9999 becomes 7199.
int32_t clampedDelay (double samples, int32_t lo, int32_t hi) noexcept
{
    return std::clamp (static_cast<int32_t> (samples), lo, hi);
}

/** A read of a tap that may be crossfading from the position it had: fading's weight falls as the new one rises. */
double fadedRead (const std::vector<float>& buffer, uint32_t index, uint32_t fadingIndex, const SpaceReverb::TapFade& fade) noexcept
{
    // With no fade running only the current index is read, so the fading index may be out of date.
    const double now = buffer[index];
    if (! fade.active())
        return now;
    const double before = buffer[fadingIndex];
    // E.g. before 1.0, now 0.0 and newWeight 0.25 give 0.75.
    return before + fade.newWeight * (now - before);
}

// Per-line loop filter: a one-pole lowpass whose state is kept per lane, blended with the input by
// hiDamp, then the band between the 580 Hz and 170 Hz one-poles is subtracted by lowMidAmount, and
// the result is scaled by the loop gain.
double lineFeedback (SpaceReverb::Line& line, double in, double hiDamp, double c580, double c170,
                     double lowMidAmount, uint32_t lane) noexcept
{
    double& damping = line.dampingState[lane];
    damping = flushTiny (damping + line.dampingCoefficient * (in - damping));
    const double damped = in + hiDamp * (damping - in);
    line.lowMidFast = flushTiny (line.lowMidFast + c580 * (damped - line.lowMidFast));
    line.lowMidSlow = flushTiny (line.lowMidSlow + c170 * (line.lowMidFast - line.lowMidSlow));
    return line.loopGain * (damped - lowMidAmount * (line.lowMidFast - line.lowMidSlow));
}
} // namespace

// Butterflies in place over n values (n a power of two), scaled by 1/sqrt(n) so the mix keeps
// energy, e.g. n = 2 maps (a, b) to ((a+b)/√2, (a−b)/√2); loop decay is then set by loopGain and
// damping alone.
void fastHadamardTransform (double* values, int n) noexcept
{
    for (int d = 1; d < n; d *= 2)
    {
        for (int s = 0; s < n; s += 2 * d)
        {
            for (int j = 0; j < d; ++j)
            {
                const double a = values[s + j];
                const double b = values[s + j + d];
                values[s + j] = a + b;
                values[s + j + d] = a - b;
            }
        }
    }

    const double scale = 1.0 / std::sqrt (static_cast<double> (n));
    for (int i = 0; i < n; ++i)
        values[i] *= scale;
}

// Allocates every buffer, so it is not for the audio thread; clearMemory() and reset() only zero
// what is sized here.
void SpaceReverb::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    smoothing = onePoleCoefficient (kSmoothingRate, sampleRate);
    engageStep = 1.0 / (kStageEngageSeconds * sampleRate);
    const bool highRate = isHighHostRate (sampleRate);
    lanes.prepare (sampleRate);
    // The lines hold the longest line of the largest size at every rate.
    const double longest = kLateLengthsB[kMaxLines - 1] * (0.45 + 1.25) * sampleRate / kReferenceRate;
    int32_t lineSize = kLineSize;
    while (lineSize - kLineHeadroom < longest)
        lineSize *= 2;
    lineMask = static_cast<uint32_t> (lineSize - 1);
    // At high rates lengths are found in half-rate samples and doubled, so every line, tap and
    // pre-delay length is even.
    delaySteps = highRate ? 2 : 1;
    // Below kHighHostRate the lines keep the reach they always had, so nothing there changes.
    maxLineLength = highRate ? lineSize - kLineHeadroom : kLineSize - kLineHeadroom;
    // The energy follower keeps its time constant at high rates by taking the root of its pole,
    // with the feed set for unity gain.
    energyKeep = poleAtRate (kEnergyKeep, highRate);
    energyFeed = highRate ? 1.0 - energyKeep : kEnergyFeed;
    // 40 ms is 1920 samples at 48 kHz, so fadeStep = 1/1920; at least one sample avoids dividing
    // by zero.
    fadeSamples = std::max (1, static_cast<int32_t> (std::lround (kLengthFadeSeconds * sampleRate)));
    fadeStep = 1.0 / fadeSamples;

    for (auto* bank : { &bankA, &bankB })
        for (auto& line : *bank)
            line.buffer.assign (static_cast<size_t> (lineSize), 0.0f);

    preDelayLeft.assign (kPreDelaySize, 0.0f);
    preDelayRight.assign (kPreDelaySize, 0.0f);
    earlyLeft.assign (kEarlySize, 0.0f);
    earlyRight.assign (kEarlySize, 0.0f);

    reset();
}

// Zeros everything that holds sound but keeps smoothed parameters, lengths, fades and the gate, so
// the bypass can call it without losing its settings.
void SpaceReverb::clearMemory() noexcept
{
    // Buffers are sized only in prepare, so this is safe on the audio thread.
    for (auto* bank : { &bankA, &bankB })
    {
        for (auto& line : *bank)
        {
            zeroFill (line.buffer);
            line.writeIndex = 0;
            line.dampingState[0] = line.dampingState[1] = 0.0;
            line.lowMidFast = 0.0;
            line.lowMidSlow = 0.0;
        }
    }

    zeroFill (preDelayLeft);
    zeroFill (preDelayRight);
    zeroFill (earlyLeft);
    zeroFill (earlyRight);
    preDelayIndex = 0;
    earlyIndex = 0;

    allpassLeft[0] = allpassLeft[1] = 0.0;
    allpassRight[0] = allpassRight[1] = 0.0;
    energy = 0.0;
}

void SpaceReverb::reset() noexcept
{
    clearMemory();
    lanes.lane = 0;
    // Starts fully engaged; the ramp only restarts after the bypass sets engaged to 0.
    engaged = 1.0;
    holdsSignal = false;

    // The smoothers start from fixed values, not from the settings, and glide from there on the
    // first samples.
    mixSmoothed = 0.0;
    sizeSmoothed = 0.5;
    decaySmoothed = 2.6;
    preDelaySmoothed = 16.0;
    balanceSmoothed = 0.38;
    loMidSmoothed = 0.35;
    hiDampSmoothed = 0.35;
    widthSmoothed = 0.85;

    // Forces updateParams() on the next active sample, and startingFromReset records the targets
    // that later decide whether fades and glides apply.
    coefficientsStale = true;
    startingFromReset = true;
    fadeLengths = false;
    glideLoop = false;
    loopGliding = false;
    lateFade = {};
    earlyFade = {};
    preDelayFade = {};
    lateLengthsPending = false;
    earlyTapsInUse = 0;
    preDelayLength = 0;
    // The stage rests from here until a non-zero input arrives.
    silence.settle();
}

// Advances every write head as far as the skipped samples would have, so the fractional and
// crossfaded reads line up as if the stage had run.
void SpaceReverb::moveHeadsOn (uint32_t samples) noexcept
{
    for (auto* bank : { &bankA, &bankB })
        for (auto& line : *bank)
            line.writeIndex = (line.writeIndex + samples) & lineMask;
    preDelayIndex = (preDelayIndex + samples) & kPreDelayMask;
    earlyIndex = (earlyIndex + samples) & kEarlyMask;
    lanes.skip (samples);
}

// Scalar states are tested first and the buffer scans last; every line of both banks is scanned,
// including those beyond the current line count.
bool SpaceReverb::holdsNothing() const noexcept
{
    if (energy != 0.0 || allpassLeft[0] != 0.0 || allpassLeft[1] != 0.0 || allpassRight[0] != 0.0 || allpassRight[1] != 0.0)
        return false;
    for (const auto* bank : { &bankA, &bankB })
        for (const auto& line : *bank)
            if (line.dampingState[0] != 0.0 || line.dampingState[1] != 0.0 || line.lowMidFast != 0.0 || line.lowMidSlow != 0.0)
                return false;
    if (! holdsOnlyZeros (preDelayLeft) || ! holdsOnlyZeros (preDelayRight) || ! holdsOnlyZeros (earlyLeft)
        || ! holdsOnlyZeros (earlyRight))
        return false;
    for (const auto* bank : { &bankA, &bankB })
        for (const auto& line : *bank)
            if (! holdsOnlyZeros (line.buffer))
                return false;
    return true;
}

void SpaceReverb::updateParams (bool hq) noexcept
{
    // New lines (a new rate, a reset, a change of quality) take their lengths and gains at once.
    const bool newLines = coefficientsStale || hq != lastHq;
    // Lengths jump for new lines, and also until a size or pre-delay target has moved since reset;
    // afterwards they crossfade.
    const bool jump = newLines || ! fadeLengths;
    const bool glide = glideLoop && ! newLines;
    // Snapshots used by parametersMoved() to decide the next rebuild.
    lastSize = sizeSmoothed;
    lastDecay = decaySmoothed;
    lastHiDamp = hiDampSmoothed;
    lastLoMid = loMidSmoothed;
    coefficientsStale = false;
    lastHq = hq;

    const double decay = std::clamp (decaySmoothed, kMinDecay, kMaxDecay);
    // Lengths in whole samples of the rate the reverb is voiced at, so that each is where it is there.
    const double scale = (0.45 + 1.25 * sizeSmoothed) * voicedRate (sampleRate) / kReferenceRate;

    // These use the full rate because the low-mid filters step every sample with shared state.
    coefficient580 = 1.0 - std::exp (-kTwoPi * 580.0 / sampleRate);
    coefficient170 = 1.0 - std::exp (-kTwoPi * 170.0 / sampleRate);
    lowMidAmountTarget = 0.42 * loMidSmoothed;
    if (! glide)
        lowMidAmount = lowMidAmountTarget;
    loopGliding = glide;

    // The damping steps once per pair of samples from kHighHostRate up: its corners are those of half the rate.
    const double h = hiDampSmoothed;
    const double dampingRate = voicedRate (sampleRate);
    // Corners fall from 12500/12000 Hz at hiDamp 0 to 2600/2496 Hz at hiDamp 1; bank B sits
    // slightly lower.
    const double dampingA = 1.0 - std::exp (-kTwoPi * (12500.0 - 9900.0 * h) / dampingRate);
    const double dampingB = 1.0 - std::exp (-kTwoPi * (12000.0 - 9504.0 * h) / dampingRate);
    const double decaySamples = decay * sampleRate;

    auto configure = [&] (Line& line, double tableLength, double damping) {
        // Clamping to maxLineLength / delaySteps before multiplying keeps the doubled length
        // inside the buffer's headroom.
        line.nextLength = delaySteps * clampedDelay (tableLength * scale, kMinLineLength, maxLineLength / delaySteps);
        if (jump)
            line.length = line.fadingLength = line.nextLength;
        // Any line whose length changes leaves the swap to followLateLengths(), which crossfades
        // it.
        lateLengthsPending = lateLengthsPending || line.nextLength != line.length;
        // Gain for 60 dB of decay over decaySamples, e.g. 1075 samples at 2.8 s and 48 kHz give
        // exp(−6.908 × 1075 / 134400) ≈ 0.946.
        line.loopGainTarget = std::min (std::exp (-kLn1000 * line.nextLength / decaySamples), kMaxLoopGain);
        if (! glide)
            line.loopGain = line.loopGainTarget;
        line.dampingCoefficient = damping;
    };

    // A jump sets all lengths at once, so any running late fade is dropped.
    if (jump)
    {
        lateFade = {};
        lateLengthsPending = false;
    }
    const int lines = linesFor (hq);
    for (int k = 0; k < lines; ++k)
    {
        configure (bankA[(size_t) k], kLateLengthsA[k], dampingA);
        configure (bankB[(size_t) k], kLateLengthsB[k], dampingB);
    }
}

// Once per sample while loopGliding, steps lowMidAmount and each active line's loop gain toward
// its target, and stops only when all are exactly there.
void SpaceReverb::glideLoopCoefficients (int lines) noexcept
{
    if (! loopGliding)
        return;
    smoothTowards (lowMidAmount, lowMidAmountTarget, smoothing);
    bool arrived = lowMidAmount == lowMidAmountTarget;
    for (auto* bank : { &bankA, &bankB })
    {
        for (int k = 0; k < lines; ++k)
        {
            Line& line = (*bank)[(size_t) k];
            smoothTowards (line.loopGain, line.loopGainTarget, smoothing);
            arrived = arrived && line.loopGain == line.loopGainTarget;
        }
    }
    loopGliding = ! arrived;
}

// Pre-delay, width and balance are left out because they are read directly each sample rather than
// through updateParams().
bool SpaceReverb::parametersMoved() const noexcept
{
    return std::abs (sizeSmoothed - lastSize) > 1.0e-4
        || std::abs (decaySmoothed - lastDecay) > 1.0e-3
        || std::abs (hiDampSmoothed - lastHiDamp) > 1.0e-4
        || std::abs (loMidSmoothed - lastLoMid) > 1.0e-4;
}

// While a fade runs the taps stay put and only the fade advances; new positions are taken only
// between fades.
void SpaceReverb::followEarlyTaps (int taps) noexcept
{
    if (earlyFade.active())
    {
        earlyFade.advance (fadeStep);
        return;
    }

    // E.g. size 0.42 gives s ≈ 0.933, so tap 0 lands at 4.3 × 0.933 × 48 ≈ 192 samples at a voiced
    // rate of 48 kHz.
    const double s = 0.45 + 1.15 * sizeSmoothed;
    const double msToSamples = 0.001 * voicedRate (sampleRate);
    // A changed tap count (quality switch) or unlatched fades make the taps jump: their fading
    // positions equal the new ones.
    const bool jump = ! fadeLengths || taps != earlyTapsInUse;
    bool moved = false;
    for (int j = 0; j < taps; ++j)
    {
        const auto d = (uint32_t) (delaySteps * clampedDelay (s * kEarlyDirectMs[j] * msToSamples, kMinEarlyDelay, kMaxEarlyDelay / delaySteps));
        const auto c = (uint32_t) (delaySteps * clampedDelay (s * kEarlyCrossMs[j] * msToSamples, kMinEarlyDelay, kMaxEarlyDelay / delaySteps));
        moved = moved || d != earlyDirect[j] || c != earlyCross[j];
        earlyDirectFading[j] = jump ? d : earlyDirect[j];
        earlyCrossFading[j] = jump ? c : earlyCross[j];
        earlyDirect[j] = d;
        earlyCross[j] = c;
    }
    earlyTapsInUse = taps;
    // The first fade step is taken on the same sample, so the new position already has some
    // weight.
    if (moved && ! jump)
    {
        earlyFade.start (fadeSamples);
        earlyFade.advance (fadeStep);
    }
}

Output SpaceReverb::earlyReflections (double inL, double inR) noexcept
{
    const uint32_t w = earlyIndex;
    // Written before the taps read; kMinEarlyDelay keeps every read on an older sample.
    earlyLeft[w] = static_cast<float> (inL);
    earlyRight[w] = static_cast<float> (inR);

    // Left sums direct left taps and scaled cross reads of the right, and right the mirror image.
    const int taps = earlyTapsFor (lastHq);
    followEarlyTaps (taps);

    Output er;
    for (int j = 0; j < taps; ++j)
    {
        const uint32_t direct = (w - earlyDirect[j]) & kEarlyMask;
        const uint32_t cross = (w - earlyCross[j]) & kEarlyMask;
        const uint32_t directFading = (w - earlyDirectFading[j]) & kEarlyMask;
        const uint32_t crossFading = (w - earlyCrossFading[j]) & kEarlyMask;
        er.left += kEarlyGainsLeft[j] * fadedRead (earlyLeft, direct, directFading, earlyFade)
                   + kEarlyCrossGain * kEarlyGainsRight[j] * fadedRead (earlyRight, cross, crossFading, earlyFade);
        er.right += kEarlyGainsRight[j] * fadedRead (earlyRight, direct, directFading, earlyFade)
                    + kEarlyCrossGain * kEarlyGainsLeft[j] * fadedRead (earlyLeft, cross, crossFading, earlyFade);
    }

    earlyIndex = (w + 1) & kEarlyMask;
    return er;
}

void SpaceReverb::followPreDelay() noexcept
{
    if (preDelayFade.active())
    {
        preDelayFade.advance (fadeStep);
        return;
    }

    // E.g. 16 ms at a voiced rate of 48 kHz is 768 samples.
    const auto n = (uint32_t) (delaySteps * clampedDelay (preDelaySmoothed * 0.001 * voicedRate (sampleRate), kMinPreDelay, kMaxPreDelay / delaySteps));
    // preDelayLength is 0 only after reset, since the clamp keeps it at least 1, so the first
    // length is taken without a fade.
    const bool jump = ! fadeLengths || preDelayLength == 0;
    preDelayFadingLength = jump ? n : preDelayLength;
    if (n != preDelayLength && ! jump)
    {
        preDelayFade.start (fadeSamples);
        preDelayFade.advance (fadeStep);
    }
    preDelayLength = n;
}

Output SpaceReverb::preDelay (double inL, double inR) noexcept
{
    const uint32_t p = preDelayIndex;
    preDelayLeft[p] = static_cast<float> (inL);
    preDelayRight[p] = static_cast<float> (inR);

    followPreDelay();
    const uint32_t r = (p - preDelayLength) & kPreDelayMask;
    const uint32_t rFading = (p - preDelayFadingLength) & kPreDelayMask;
    preDelayIndex = (p + 1) & kPreDelayMask;
    if (! preDelayFade.active())
        return { preDelayLeft[r], preDelayRight[r] };
    return { fadedRead (preDelayLeft, r, rFading, preDelayFade), fadedRead (preDelayRight, r, rFading, preDelayFade) };
}

// Moves pending lengths from updateParams() into place through a crossfade; changes made during a
// fade wait, still pending, until it ends.
void SpaceReverb::followLateLengths (int lines) noexcept
{
    const auto forEachLine = [&] (auto&& f) {
        for (auto* bank : { &bankA, &bankB })
            for (int k = 0; k < lines; ++k)
                f ((*bank)[(size_t) k]);
    };

    if (lateFade.active())
    {
        lateFade.advance (fadeStep);
        // At the end of the fade fadingLength catches up, so the next fade starts from where the
        // lines now read.
        if (! lateFade.active())
            forEachLine ([] (Line& line) { line.fadingLength = line.length; });
        return;
    }
    if (! lateLengthsPending)
        return;

    forEachLine ([] (Line& line) {
        line.fadingLength = line.length;
        line.length = line.nextLength;
    });
    lateLengthsPending = false;
    lateFade.start (fadeSamples);
    lateFade.advance (fadeStep);
}

// All lines are read before any is written, so each sample's feedback uses only the previous
// contents.
Output SpaceReverb::lateNetwork (double yL, double yR, int lines, uint32_t lane) noexcept
{
    double fA[kMaxLines];
    double fB[kMaxLines];
    Output late;

    for (int k = 0; k < lines; ++k)
    {
        Line& lineA = bankA[(size_t) k];
        Line& lineB = bankB[(size_t) k];
        // The unsigned subtraction wraps, and the mask brings it back inside the buffer.
        const double a = fadedRead (lineA.buffer, (lineA.writeIndex - (uint32_t) lineA.length) & lineMask,
                                    (lineA.writeIndex - (uint32_t) lineA.fadingLength) & lineMask, lateFade);
        const double b = fadedRead (lineB.buffer, (lineB.writeIndex - (uint32_t) lineB.length) & lineMask,
                                    (lineB.writeIndex - (uint32_t) lineB.fadingLength) & lineMask, lateFade);
        late.left += kOutputSignsLeft[k] * a;
        late.right += kOutputSignsRight[k] * b;
        fA[k] = lineFeedback (lineA, a, hiDampSmoothed, coefficient580, coefficient170, lowMidAmount, lane);
        fB[k] = lineFeedback (lineB, b, hiDampSmoothed, coefficient580, coefficient170, lowMidAmount, lane);
    }

    fastHadamardTransform (fA, lines);
    fastHadamardTransform (fB, lines);

    // E.g. 8 lines give inject ≈ 0.354, and the output scale below becomes 1.85 × 0.354 ≈ 0.654.
    const double inject = 1.0 / std::sqrt (static_cast<double> (lines));
    for (int k = 0; k < lines; ++k)
    {
        Line& lineA = bankA[(size_t) k];
        Line& lineB = bankB[(size_t) k];
        // Banks never cross-couple: bank A is fed only from the left input and bank B only from
        // the right.
        lineA.buffer[lineA.writeIndex] = static_cast<float> (flushTiny (fA[k] + kInjectSignsA[k] * yL * inject));
        lineB.buffer[lineB.writeIndex] = static_cast<float> (flushTiny (fB[k] + kInjectSignsB[k] * yR * inject));
        lineA.writeIndex = (lineA.writeIndex + 1) & lineMask;
        lineB.writeIndex = (lineB.writeIndex + 1) & lineMask;
    }

    const double outputScale = kLateOutputGain * inject;
    late.left *= outputScale;
    late.right *= outputScale;
    return late;
}

Output SpaceReverb::process (const Inputs& in) noexcept
{
    const double inL = in.left;
    const double inR = in.right;
    const bool hq = settings.hq;
    // The dry signal always passes at full level; mix scales only the wet sum added to it.
    const double mixTarget = std::clamp (in.mix, 0.0, 1.0);
    smoothTowards (mixSmoothed, mixTarget, smoothing);
    smoothTowards (sizeSmoothed, std::clamp (settings.size, 0.0, 1.0), smoothing);
    smoothTowards (decaySmoothed, std::clamp (settings.decay, kMinDecay, kMaxDecay), smoothing);
    smoothTowards (preDelaySmoothed, std::clamp (settings.preDelayMs, 0.0, kMaxPreDelayMs), smoothing);
    smoothTowards (balanceSmoothed, std::clamp (settings.erBalance, 0.0, 1.0), smoothing);
    smoothTowards (loMidSmoothed, std::clamp (settings.loMidDamp, 0.0, 1.0), smoothing);
    smoothTowards (hiDampSmoothed, std::clamp (settings.hiDamp, 0.0, 1.0), smoothing);
    smoothTowards (widthSmoothed, std::clamp (settings.width, 0.0, 1.0), smoothing);

    // The raw targets seen on the first sample after reset; fades and glides latch on for good
    // once a target differs from them.
    if (startingFromReset)
    {
        startingFromReset = false;
        sizeTargetAtReset = settings.size;
        preDelayTargetAtReset = settings.preDelayMs;
        decayTargetAtReset = settings.decay;
        loMidTargetAtReset = settings.loMidDamp;
    }
    fadeLengths = fadeLengths || settings.size != sizeTargetAtReset || settings.preDelayMs != preDelayTargetAtReset;
    glideLoop = glideLoop || settings.decay != decayTargetAtReset || settings.loMidDamp != loMidTargetAtReset;

    // Bypass needs the mix and its target below kSettledAmount and the wet energy below
    // kBypassEnergy.
    if (mixSmoothed < kSettledAmount && mixTarget < kSettledAmount && energy < kBypassEnergy)
    {
        // What the lines still hold would come back, cut, from where they stopped.
        if (holdsSignal)
            clearMemory();
        holdsSignal = false;
        // Setting engaged to 0 makes the next activation ramp the input in over
        // kStageEngageSeconds.
        engaged = 0.0;
        mixSmoothed = 0.0;
        return { inL, inR };
    }

    // Without prepared lines there is nothing to read; pass through rather than index empty buffers.
    if (! isPrepared())
        return { inL, inR };
    holdsSignal = true;
    engaged = std::min (engaged + engageStep, 1.0);

    // A stale or re-qualified network is rebuilt at once; otherwise the smoothed values are polled
    // every kCheckPeriod samples.
    if (coefficientsStale || hq != lastHq)
    {
        updateParams (hq);
    }
    else
    {
        const bool checkNow = sampleCounter % kCheckPeriod == 0;
        ++sampleCounter;
        if (checkNow && parametersMoved())
            updateParams (hq);
    }
    glideLoopCoefficients (linesFor (lastHq));

    // Silence into a reverb that holds nothing comes out as silence.
    if (silence.rests (inL == 0.0 && inR == 0.0, kRestCheckPeriod, [this] { return holdsNothing(); }))
    {
        // Where size or pre-delay move lengths by fades, the taps go on moving as they would
        // over silent lines: they do not read what the lines hold.
        if (fadeLengths || lateLengthsPending || lateFade.active() || earlyFade.active() || preDelayFade.active())
        {
            followEarlyTaps (earlyTapsFor (lastHq));
            followPreDelay();
            followLateLengths (linesFor (lastHq));
        }
        // Adding 0.0 turns a −0.0 input into +0.0.
        return { inL + 0.0, inR + 0.0 };
    }
    // The heads catch up before any write, so the buffers stay where running would have left them.
    if (const uint32_t skipped = silence.takeSkipped())
        moveHeadsOn (skipped);

    const double heard = engageGain (engaged);
    const double heardL = heard * inL, heardR = heard * inR;
    const Output er = earlyReflections (heardL, heardR);
    const Output x = preDelay (heardL, heardR);

    const double mL = kInputDirect * x.left + kInputCross * x.right;
    const double mR = kInputDirect * x.right + kInputCross * x.left;
    // The lane selects which allpass and damping state steps this sample.
    const uint32_t lane = lanes.next();
    const double yL = firstOrderAllpass (allpassLeft[lane], mL, kInputAllpass);
    const double yR = firstOrderAllpass (allpassRight[lane], mR, kInputAllpass);

    const int lines = linesFor (lastHq);
    followLateLengths (lines);
    const Output late = lateNetwork (yL, yR, lines, lane);

    const double mid = 0.5 * (late.left + late.right);
    // Side gain runs from 0.125 at width 0 to 0.6 at width 1, e.g. 0.529 at width 0.85.
    const double side = (late.left - late.right) * (0.125 + 0.475 * widthSmoothed);
    // Balance moves the early gain from 0.55 to 1.2 and the late gain from 1.15 to 0.6.
    const double erGain = 0.55 + 0.65 * balanceSmoothed;
    const double lateGain = 1.15 - 0.55 * balanceSmoothed;
    const double wetL = erGain * er.left + lateGain * (mid + side);
    const double wetR = erGain * er.right + lateGain * (mid - side);

    energy = flushTiny (energyKeep * energy + energyFeed * (std::abs (wetL) + std::abs (wetR)));

    return { inL + mixSmoothed * wetL, inR + mixSmoothed * wetR };
}

} // namespace tinar
