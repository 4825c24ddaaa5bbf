/*
 * Runs a granular loop over a stereo ring. Each sample records the input plus high-passed,
 * level-squashed feedback, then up to 16 grains read windowed, pitched, panned slices back out.
 * Their sum passes through a per-lane low-pass and an allpass whose state becomes the next
 * sample's feedback. An optional band-passed inject path pushes extra energy into that state and
 * out through the tap. Each grain restarts when its phase wraps, drawing length, pitch, direction,
 * pan and start lag from the shared random state. prepare must run first, since it sizes the rings
 * and sets the scale that reset and restarts use.
 */
#include "engine/GrainCloud.h"

#include "engine/DspMath.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr double kAmountSmoothing = 0.0025;
constexpr double kFrozenMinAmount = 0.65;
constexpr double kIdleFeedbackDecay = 0.995;
constexpr double kRecordGain = 0.85;
constexpr double kFeedbackGain = 0.34;
constexpr double kFeedbackEnvSquash = 3.8;
constexpr double kEnvDecay = 0.9975;
constexpr double kAllpassCoeff = 0.48;
constexpr uint32_t kRestCheckPeriod = 4096; // samples of silent input between looks at the held sound

// Grain starts must keep their whole read path this far behind the write head, so
// neither interpolation points nor freshly written samples are ever crossed. These lengths are
// in samples below kHighHostRate and twice as many from there up.
constexpr double kSafeSpan = 130816.0;
constexpr double kMinLagRange = 64.0;
constexpr double kForwardLengthBudget = 58521.6;
constexpr double kMaxBaseLag = 84531.2;
constexpr double kMinPhaseLength = 512.0;

constexpr double kInjectDrive = 0.72;
constexpr double kInjectEnvSquash = 4.5;
constexpr double kInjectToFeedback = 0.14;
constexpr double kInjectTap = 0.34;

double clamp01 (double x) noexcept { return std::clamp (x, 0.0, 1.0); }

// One-pole coefficient 2 pi hz / fs, clamped to [lo, hi]; e.g. 120 Hz at 48 kHz gives about
// 0.0157, inside 0.002 to 0.08.
double onePoleClamped (double hz, double fs, double lo, double hi) noexcept
{
    return std::clamp (kTwoPi * hz / fs, lo, hi);
}
} // namespace

void GrainCloud::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    const bool highRate = isHighHostRate (sampleRate);
    const double voiced = voicedRate (sampleRate);
    // Set before the reset at the end, whose initial grain steps use kMinPhaseLength *
    // sampleScale.
    sampleScale = highRate ? 2.0 : 1.0;
    lanes.prepare (sampleRate);
    amountSmoothing = stepAtRate (kAmountSmoothing, highRate);
    idleFeedbackDecay = poleAtRate (kIdleFeedbackDecay, highRate);
    envDecay = poleAtRate (kEnvDecay, highRate);
    lowFbCoeff = stepAtRate (onePoleClamped (120.0, voiced, 0.002, 0.08), highRate);
    // The output low-pass steps once per pair of samples from kHighHostRate up: its cap is that of half the rate.
    smoothCoeff = onePoleClamped (4800.0, voiced, 0.15, 0.65);
    injectLowCoeff = stepAtRate (onePoleClamped (160.0, voiced, 0.002, 0.09), highRate);
    injectHighCoeff = stepAtRate (onePoleClamped (3600.0, voiced, 0.12, 0.55), highRate);

    const int32_t ringSize = highRate ? 2 * kRingSize : kRingSize;
    ringMask = ringSize - 1;
    ringL.assign (static_cast<size_t> (ringSize), 0.0f);
    ringR.assign (static_cast<size_t> (ringSize), 0.0f);

    for (int i = 0; i < kWindowSize; ++i)
    {
        // x runs from 0 to 1 inclusive, so the Hann window starts and ends at 0 and the tail falls
        // from 1 to 0.
        const double x = static_cast<double> (i) / (kWindowSize - 1);
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 * (1.0 - std::cos (kTwoPi * x)));
        tail[static_cast<size_t> (i)] = static_cast<float> (std::pow (std::max (1.0 - x, 0.0), 1.8));
    }
    reset();
}

void GrainCloud::reset() noexcept
{
    // Never resized here: reset runs on the audio thread. Unprepared rings stay empty and the
    // stage stays silent until prepare.
    std::fill (ringL.begin(), ringL.end(), 0.0f);
    std::fill (ringR.begin(), ringR.end(), 0.0f);
    writeIndex = 0;

    // Staggers the grains so they restart at different times: phases are spread by 1/16, lengths
    // are 3600 + 900 g samples, directions alternate and pans run from 0.15 to 0.85.
    for (int g = 0; g < kMaxGrains; ++g)
    {
        Grain& grain = grains[static_cast<size_t> (g)];
        grain.phase = g / static_cast<double> (kMaxGrains);
        grain.start = 0;
        grain.length = 3600.0 + 900.0 * g;
        grain.step = 1.0 / std::max (grain.length, kMinPhaseLength * sampleScale);
        grain.rate = 1.0;
        grain.direction = (g % 2 == 0) ? -1.0 : 1.0;
        grain.pan = 0.15 + 0.7 * g / 15.0;
        grain.active = 1.0;
    }

    for (int lane = 0; lane < 2; ++lane)
        fbL[lane] = fbR[lane] = outLpL[lane] = outLpR[lane] = 0.0;
    lanes.lane = 0;
    lowL = lowR = injLow = injBand = env = smoothed = 0.0;
    silence.settle();
}

// True only when every recursive state and both rings are exactly zero; the silence gate calls it
// to decide whether the cloud may rest.
bool GrainCloud::holdsNothing() const noexcept
{
    for (int lane = 0; lane < 2; ++lane)
        if (fbL[lane] != 0.0 || fbR[lane] != 0.0 || outLpL[lane] != 0.0 || outLpR[lane] != 0.0)
            return false;
    return lowL == 0.0 && lowR == 0.0 && injLow == 0.0 && injBand == 0.0 && env == 0.0 && holdsOnlyZeros (ringL)
           && holdsOnlyZeros (ringR);
}

// Inline, both: a resting cloud does little else for each grain and sample.
inline double GrainCloud::phaseStep (Grain& grain, int slot, const GrainControls& c) noexcept
{
    const double inc = grain.step;
    // phase < inc holds once per cycle, just after advancePhase wraps it: with step 1/3600, phase
    // 0.9999 wraps to about 0.00018, below 0.00028, so the grain restarts.
    if (grain.phase < inc)
        restartGrain (grain, slot, c);
    return inc;
}

inline void GrainCloud::advancePhase (Grain& grain, double inc) noexcept
{
    grain.phase += inc;
    if (grain.phase >= 1.0)
        grain.phase -= 1.0;
}

int GrainCloud::activeGrainCount (double density, bool hq) noexcept
{
    const int slots = hq ? kMaxGrains : kLowQualityGrains;
    // Adding 2.5 and then truncating rounds the count: density 0.65 with 16 slots gives 0.65 * 14
    // + 2.5 = 11.6, so 11 grains, and density 1 gives 16.
    const int count = static_cast<int> (clamp01 (density) * (slots - 2) + 2.5);
    return std::clamp (count, 2, slots);
}

void GrainCloud::recordIdle (double inL, double inR) noexcept
{
    if (! isPrepared())
        return;
    if (inL != 0.0 || inR != 0.0)
        silence.wake();
    ringL[static_cast<size_t> (writeIndex)] = static_cast<float> (softClip3 (kRecordGain * inL));
    ringR[static_cast<size_t> (writeIndex)] = static_cast<float> (softClip3 (kRecordGain * inR));
    writeIndex = (writeIndex + 1) & ringMask;
}

void GrainCloud::restartGrain (Grain& grain, int slot, const GrainControls& c) noexcept
{
    const double fs = sampleRate;
    const double spray = c.spray;
    const double n = sampleScale;
    const double safeSpan = kSafeSpan * n;
    const double minLagRange = kMinLagRange * n;

    // Spray spreads the length factor from 1 - 0.52 s to 1 + 0.53 s, e.g. 0.48 to 1.53 at full
    // spray, before clamping to 14 to 420 ms.
    grain.length = std::clamp (c.grainLength * (1.0 - 0.52 * spray + 1.05 * spray * randomUnipolar (randomState)),
                               0.014 * fs, 0.42 * fs);
    grain.direction = randomUnipolar (randomState) < c.reverse ? -1.0 : 1.0;

    const double u3 = randomUnipolar (randomState);
    // 16% up an octave, 12% down an octave, 12% up a fifth, otherwise unison.
    const double interval = u3 < 0.16 ? 12.0 : u3 < 0.28 ? -12.0 : u3 < 0.4 ? 7.0 : 0.0;
    // Centred detune within ±(0.02 + 0.09 spray) semitones; jitter adds up to ±12 jitter semitones
    // more.
    double detune = randomUnipolar (randomState) * (0.04 + 0.18 * spray) - (0.02 + 0.09 * spray);
    if (c.jitter > kSettledAmount)
        detune += 24.0 * c.jitter * (randomUnipolar (randomState) - 0.5);
    // The ±24 semitone clamp keeps rate within 0.25 to 4; pitch 0 with the +12 interval gives rate
    // 2.
    grain.rate = std::exp2 (std::clamp (detune + interval + c.pitch, -24.0, 24.0) / 12.0);

    const bool backward = grain.direction < 0.0;
    double offset = 0.025 * fs;
    if (! backward)
    {
        // Forward grains cap length * rate at kForwardLengthBudget (rate floored at 0.25) and keep
        // at least 256 samples. They start far enough back that the read cannot overtake the write
        // head: at 48 kHz, length 7920 and rate 1 give an offset of 7920 + 64 + 960 = 8944.
        grain.length = std::min (grain.length, std::max (kForwardLengthBudget * n / std::max (grain.rate, 0.25), 256.0 * n));
        offset = grain.length * grain.rate + 64.0 * n + 0.02 * fs;
    }
    const double base = std::min (offset, kMaxBaseLag * n);

    // A backward read recedes from the write head at (1 + rate) samples per sample, so it
    // must start close enough that the whole grain ends before reaching the newest samples.
    if (backward)
        grain.length = std::min (grain.length, (safeSpan - base - minLagRange) / (1.0 + grain.rate));

    // How far the read falls behind the write head over the grain's life (the phase takes
    // max(length, 512) samples to run out).
    const double written = std::max (grain.length, kMinPhaseLength * n);
    const double travelled = grain.length * grain.rate;
    // Forward at rate 1 the lag stays put (drift 0); backward it grows by the elapsed time and the
    // distance read together.
    const double drift = backward ? written + travelled : std::max (written - travelled, 0.0);

    // Spray and amount widen how far back a grain may start: at 48 kHz with spray 0 and amount
    // near 0 the window is about base to base + 3840. The next line keeps lag plus drift inside
    // the safe span.
    double top = std::clamp (base + fs * (0.08 + 0.82 * spray + 0.25 * c.amount), base + 64.0 * n, safeSpan);
    top = std::max (std::min (top, safeSpan - drift), base + 64.0 * n);
    const double range = std::max (top - base, minLagRange);
    const auto lag = static_cast<int32_t> (base + range * randomUnipolar (randomState));
    grain.start = (writeIndex - lag) & ringMask;

    grain.pan = 0.5 + randomUnipolar (randomState) * (0.15 + 0.72 * spray) - (0.075 + 0.36 * spray);
    // Slots at or beyond activeCount run on silently, so a density change reaches each slot at its
    // next restart.
    grain.active = slot < c.activeCount ? 1.0 : 0.0;
    grain.step = 1.0 / std::max (grain.length, kMinPhaseLength * n);
}

double GrainCloud::windowAt (double phase, double shape) const noexcept
{
    const float p = static_cast<float> (phase) * static_cast<float> (kWindowSize - 1);
    // Clamping i to kWindowSize - 2 keeps at + 1 in range; phase 1 gives i 1022 and f 1, which is
    // the last entry.
    const int i = std::clamp (static_cast<int> (p), 0, kWindowSize - 2);
    const float f = p - static_cast<float> (i);
    const auto at = static_cast<size_t> (i);
    double w = window[at] * (1.0f - f) + window[at + 1] * f;
    if (shape > kSettledAmount)
        w = (1.0 - shape) * w + shape * (tail[at] * (1.0f - f) + tail[at + 1] * f);
    return w;
}

double GrainCloud::readRing (const std::vector<float>& ring, double position, bool hq) const noexcept
{
    // floor, not truncation: backward reads reach negative positions before wrapping.
    const double k = std::floor (position);
    const double t = position - k;
    const int i0 = static_cast<int> (k) & ringMask;
    const int i1 = (i0 + 1) & ringMask;
    const float* data = ring.data();
    // Low quality interpolates linearly; hq uses a four-point Catmull-Rom across the neighbours.
    if (! hq)
        return data[i0] + t * (data[i1] - data[i0]);
    const int im1 = (i0 - 1) & ringMask;
    const int i2 = (i0 + 2) & ringMask;
    return catmullRom (data[im1], data[i0], data[i1], data[i2], t);
}

Output GrainCloud::process (const Inputs& in) noexcept
{
    const double inL = in.left;
    const double inR = in.right;
    const bool hq = settings.hq;
    const bool freeze = settings.freeze;
    tap = 0.0;
    if (! isPrepared())
        return {};

    const double fs = sampleRate;
    const double target = clamp01 (settings.feedback);
    smoothed += amountSmoothing * (target - smoothed);

    // Fully idle: nothing is recorded or output and the feedback decays, while smoothed snaps to 0
    // so a later rise starts from silence.
    if (smoothed < kSettledAmount && target < kSettledAmount && ! freeze)
    {
        for (int k = 0; k < 2; ++k)
        {
            fbL[k] *= idleFeedbackDecay;
            fbR[k] *= idleFeedbackDecay;
        }
        smoothed = 0.0;
        return {};
    }
    // This sample's lane, and the last sample's, whose allpass state is the newest feedback.
    const uint32_t lane = lanes.next();
    const uint32_t last = lane ^ lanes.mask;
    double& stateL = fbL[lane];
    double& stateR = fbR[lane];

    // Freeze holds the amount at 0.65 or more, so the held ring stays audible with feedback at 0.
    const double amount = freeze ? std::max (smoothed, kFrozenMinAmount) : smoothed;

    GrainControls c {};
    c.pitch = std::clamp (in.pitchSemis, -12.0, 12.0);
    c.grainLength = std::clamp (settings.sizeMs / 1000.0 * fs, 0.015 * fs, 0.38 * fs);
    c.reverse = clamp01 (settings.reverse);
    c.spray = clamp01 (settings.spray);
    c.jitter = clamp01 (settings.jitter);
    c.amount = amount;
    const double inject = clamp01 (in.inject);
    const double shape = clamp01 (settings.shape);

    const double newestL = fbL[last];
    const double newestR = fbR[last];
    // Follows the peak of the newest feedback and squashes the feedback gain with it; e.g. env 0.5
    // divides the gain by 1 + 3.8 * 0.5 = 2.9.
    env = envDecay * env + (1.0 - envDecay) * std::max (std::abs (newestL), std::abs (newestR));
    const double fbGain = kFeedbackGain * amount / (1.0 + kFeedbackEnvSquash * env);
    // Recording newest minus this low-passed copy keeps only the feedback above about 120 Hz in
    // the loop.
    lowL += lowFbCoeff * (newestL - lowL);
    lowR += lowFbCoeff * (newestR - lowR);

    const int slots = hq ? kMaxGrains : kLowQualityGrains;
    c.activeCount = activeGrainCount (settings.density, hq);

    // Grains reading empty rings play silence; they still keep their schedule and random draws,
    // and the write head its place, so they start where they would have.
    if (silence.rests (inL == 0.0 && inR == 0.0, kRestCheckPeriod, [this] { return holdsNothing(); }))
    {
        if (! freeze)
            writeIndex = (writeIndex + 1) & ringMask;
        for (int g = 0; g < slots; ++g)
        {
            Grain& grain = grains[static_cast<size_t> (g)];
            advancePhase (grain, phaseStep (grain, g, c));
        }
        return {};
    }

    // While frozen, the ring and write head stay put, so grains keep reading the held sound.
    if (! freeze)
    {
        const auto w = static_cast<size_t> (writeIndex);
        ringL[w] = static_cast<float> (softClip3 (kRecordGain * inL + kRecordGain * (newestL - lowL) * fbGain));
        ringR[w] = static_cast<float> (softClip3 (kRecordGain * inR + kRecordGain * (newestR - lowR) * fbGain));
        writeIndex = (writeIndex + 1) & ringMask;
    }

    double sumL = 0.0;
    double sumR = 0.0;
    for (int g = 0; g < slots; ++g)
    {
        Grain& grain = grains[static_cast<size_t> (g)];
        const double inc = phaseStep (grain, g, c);

        if (grain.active > 0.01)
        {
            const double w = windowAt (grain.phase, shape) * grain.active;
            // Over the grain's life the read moves length * rate samples from start, in the
            // grain's direction.
            const double r = grain.start + grain.phase * grain.length * grain.rate * grain.direction;
            const double a = readRing (ringL, r, hq);
            const double b = readRing (ringR, r, hq);
            const double q = grain.pan;
            // Pan cross-mixes the channels: q 0.5 sums both equally, 0 keeps them as they are, and
            // 1 swaps them.
            sumL += w * (a * (1.0 - q) + b * q);
            sumR += w * (a * q + b * (1.0 - q));
        }

        advancePhase (grain, inc);
    }

    // 1.05 / sqrt(count) evens out the level of uncorrelated grains; 4 grains give 0.525.
    const double norm = 1.05 / std::sqrt (static_cast<double> (c.activeCount));
    double& lpL = outLpL[lane];
    double& lpR = outLpR[lane];
    lpL += smoothCoeff * (sumL * norm - lpL);
    lpR += smoothCoeff * (sumR * norm - lpR);

    // First-order allpass: the lane's feedback state is its memory, and the updated state is the
    // next sample's newest feedback.
    const double yL = stateL - kAllpassCoeff * lpL;
    const double yR = stateR - kAllpassCoeff * lpR;
    stateL = softClip3 (lpL + kAllpassCoeff * yL);
    stateR = softClip3 (lpR + kAllpassCoeff * yR);

    const double gain = (0.6 + 0.65 * inject) * amount;
    const Output out { yL * gain, yR * gain };

    if (inject > kSettledAmount)
    {
        // The output's mid, high-passed by the 160 Hz low-pass and then smoothed near 3600 Hz,
        // drives the inject.
        const double m = 0.5 * (yL + yR);
        injLow += injectLowCoeff * (m - injLow);
        injBand += injectHighCoeff * ((m - injLow) - injBand);
        const double v = softClip3 (kInjectDrive * injBand) * inject * amount / (1.0 + kInjectEnvSquash * env);
        // Added to the left state and subtracted from the right, pushing the loop apart between
        // channels.
        stateL = softClip3 (stateL + kInjectToFeedback * v);
        stateR = softClip3 (stateR - kInjectToFeedback * v);
        tap = kInjectTap * v;
    }

    env = flushTiny (env);
    stateL = flushTiny (stateL);
    stateR = flushTiny (stateR);
    lpL = flushTiny (lpL);
    lpR = flushTiny (lpR);
    lowL = flushTiny (lowL);
    lowR = flushTiny (lowR);
    injLow = flushTiny (injLow);
    injBand = flushTiny (injBand);
    return out;
}

} // namespace tinar
