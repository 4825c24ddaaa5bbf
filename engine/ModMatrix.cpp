/*
 * Turns the two LFOs, the random modulator and the mod wheel into one offset per destination for
 * each control block, and applies those offsets to the model. compute advances every LFO phase
 * each block, evaluates and smooths only the routed modulators, and passes each scaled amount
 * through addToTarget into a cleared ModOffsets. applyEngineWideModulation then builds the
 * rendered model from the plain one, those offsets and the pitch bend. applyModulationTarget
 * applies one per-voice expression amount with its own fixed scales. The random modulator, the
 * sample-and-hold draws and the chaos draws share one generator, and restartOneShotLfos is meant
 * to be called at note-on.
 */
#include "engine/ModMatrix.h"

#include "engine/DspMath.h"
#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
/** addToTarget's scale per ModTarget. */
constexpr double kTargetScale[kNumModTargets] = {
    0.0,  // none
    0.6,  // dispersion
    0.78, // brightness
    12.0, // pitch, semitones
    0.92, // modal FM
    0.92, // spectral comb
    0.8,  // decay
    0.9,  // mode detune
    0.95, // 3D orbit
    0.92, // wavefold
    12.0, // grain pitch, semitones
    0.92, // additive mix
    0.92, // sat drive
    0.92, // delay mix
    0.92, // space mix
    0.92, // grain inject
    0.92, // string mix
    0.92, // jawari buzz
    0.92  // taraf mix
};

// addToTarget and applyModulationTarget drop amounts smaller than this.
constexpr double kIgnoredAmount = 1.0e-5;
constexpr double kMinRateHz = 0.05;
constexpr double kMaxRateHz = 24.0;
constexpr double kRandomJumpBelow = 0.04; // smoothing below this jumps straight to each new value
// Keeps p * kCurvePoints below kCurvePoints, so k never indexes past the last point, even at a
// latched one-shot phase of 1.
constexpr double kLastCurvePhase = 0.999999;

/** The drawn 16-point curve at phase p: bipolar and wrapping when free-running, 0..1 and ending on the last point in one-shot mode. */
double drawnCurveValue (const float (&curve)[kCurvePoints], double p, bool oneShot) noexcept
{
    // For example, p = 0.5 gives q = 8 and the value curve[8]. Near p = 1 a free-running curve
    // interpolates from the last point toward curve[0]; a one-shot curve holds the last point.
    const double q = std::clamp (p, 0.0, kLastCurvePhase) * kCurvePoints;
    const int k = static_cast<int> (q);
    const int next = oneShot ? std::min (k + 1, kCurvePoints - 1) : (k + 1) % kCurvePoints;
    const double value = curve[k] + (q - k) * (static_cast<double> (curve[next]) - curve[k]);
    return oneShot ? value : 2.0 * value - 1.0;
}

/** The LFO's output glides toward the block's value; its new output is the LFO's result. */
double smoothLfoOutput (ModMatrix::Lfo& l, double value, double dt) noexcept
{
    // With 32-sample blocks at 48 kHz, dt ≈ 0.000667, so 250 * dt ≈ 0.167 and the output covers
    // about a sixth of the gap per block. The clamp bounds the step between 0.02 and 0.35 for very
    // short or very long blocks.
    l.output += (value - l.output) * std::clamp (250.0 * dt, 0.02, 0.35);
    return l.output;
}

ModTarget asTarget (int t) noexcept { return static_cast<ModTarget> (t); }
} // namespace

bool isEngineLevelModTarget (int target) noexcept
{
    // These targets are neither read by applyEngineWideModulation nor handled by
    // applyModulationTarget.
    switch (asTarget (target))
    {
        case ModTarget::wavefold:
        case ModTarget::grainPitch:
        case ModTarget::satDrive:
        case ModTarget::delayMix:
        case ModTarget::spaceMix:
        case ModTarget::grainInject:
        case ModTarget::tarafMix:
            return true;
        default:
            return false;
    }
}

void applyEngineWideModulation (ModelParams& out, const ModelParams& plain, const ModOffsets& o, double b,
                                double bendRange) noexcept
{
    using T = ModTarget;
    namespace P = ParamIndex;
    const auto at = [&o] (T t) { return o[static_cast<int> (t)]; };
    // The bend range is clamped before use, so an out-of-range value cannot stretch the bend.
    const double range = clampToParameterRange (P::pitchBendRange, bendRange);

    // Copying the plain model first lets every field that no target touches pass through
    // unchanged.
    out = plain;
    // The bend also stretches and brightens the model. With b = 1 and a range of 2, pitch rises 2
    // semitones, brightness 0.09 and ratioStretch 0.035; downward bends brighten by only 0.06 per
    // unit.
    out.ratioStretch = clampToParameterRange (P::ratioStretch, plain.ratioStretch + at (T::dispersion) + 0.035 * b);
    out.brightness = clampToParameterRange (P::brightness, plain.brightness + at (T::brightness) + (b > 0.0 ? 0.09 : 0.06) * b);
    out.pitchOffsetSemis = std::clamp (plain.pitchOffsetSemis + at (T::pitch) + range * b, -48.0, 48.0);
    out.modalFmDepth = clampToParameterRange (P::modalFmDepth, plain.modalFmDepth + at (T::modalFm));
    // The comb amount can only rise, whatever the offset's sign, while the signed offset moves
    // combPhase. For example, plain 0.2 with an offset of -0.5 gives an amount of 0.5 and a phase
    // shift of -0.5.
    out.spectralComb = clampToParameterRange (P::spectralComb,
                                              std::max (plain.spectralComb, std::min (std::abs (at (T::spectralComb)), 0.75)));
    out.combPhase = plain.combPhase + at (T::spectralComb);
    // Decay scales exponentially, so an offset of 0.5 doubles decaySec and -0.5 halves it.
    out.decaySec = clampToParameterRange (P::decaySec, plain.decaySec * std::exp2 (2.0 * at (T::decay)));
    // The two detunes move in opposite directions by the same offset.
    out.detune2 = clampToParameterRange (P::detune2, plain.detune2 + at (T::modeDetune));
    out.detune3 = clampToParameterRange (P::detune3, plain.detune3 - at (T::modeDetune));
    out.modalOrbit = clampToParameterRange (P::modalOrbit, plain.modalOrbit + at (T::orbit3d));
    out.additiveMix = clampToParameterRange (P::additiveMix, plain.additiveMix + at (T::additiveMix));
    out.stringMix = clampToParameterRange (P::stringMix, plain.stringMix + at (T::stringMix));
    out.stringJawari = clampToParameterRange (P::stringJawari, plain.stringJawari + at (T::jawariBuzz));
}

void applyModulationTarget (ModelParams& m, int target, double a) noexcept
{
    // The scales below apply to the raw amount and differ in places from kTargetScale.
    if (std::abs (a) < kIgnoredAmount)
        return;
    namespace P = ParamIndex;

    switch (asTarget (target))
    {
        case ModTarget::dispersion: m.ratioStretch = clampToParameterRange (P::ratioStretch, m.ratioStretch + 0.6 * a); break;
        case ModTarget::brightness: m.brightness = clampToParameterRange (P::brightness, m.brightness + 0.82 * a); break;
        case ModTarget::pitch: m.pitchOffsetSemis = std::clamp (m.pitchOffsetSemis + 12.0 * a, -48.0, 48.0); break;
        case ModTarget::modalFm: m.modalFmDepth = clampToParameterRange (P::modalFmDepth, m.modalFmDepth + 0.92 * a); break;
        case ModTarget::spectralComb:
            // For a = 0.4 and a current amount of 0.1, the result is max(0.34, 0.1) + 0.14 = 0.48.
            m.spectralComb = clampToParameterRange (P::spectralComb,
                                                    std::max (std::min (0.85 * std::abs (a), 0.82), m.spectralComb) + 0.35 * std::abs (a));
            m.combPhase += 1.05 * a;
            break;
        case ModTarget::decay: m.decaySec = clampToParameterRange (P::decaySec, m.decaySec * std::exp2 (2.0 * a)); break;
        case ModTarget::modeDetune:
            m.detune2 = clampToParameterRange (P::detune2, m.detune2 + 0.85 * a);
            m.detune3 = clampToParameterRange (P::detune3, m.detune3 - 0.85 * a);
            break;
        case ModTarget::orbit3d: m.modalOrbit = clampToParameterRange (P::modalOrbit, m.modalOrbit + 0.95 * a); break;
        case ModTarget::additiveMix: m.additiveMix = clampToParameterRange (P::additiveMix, m.additiveMix + 0.92 * a); break;
        case ModTarget::stringMix: m.stringMix = clampToParameterRange (P::stringMix, m.stringMix + 0.92 * a); break;
        case ModTarget::jawariBuzz: m.stringJawari = clampToParameterRange (P::stringJawari, m.stringJawari + 0.92 * a); break;
        default: break; // none and the engine-level targets do not act per voice
    }
}

void ModMatrix::prepare (double rate) noexcept
{
    sampleRate = usableSampleRate (rate);
    inverseSampleRate = 1.0 / sampleRate;
    reset();
}

void ModMatrix::reset() noexcept
{
    for (Lfo& l : lfo)
        l = Lfo {};
    randomPhase = 0.0;
    // The generator is not reseeded, so each reset starts the random modulator from a different
    // value.
    randomTarget = drawBipolar();
    randomOutput = randomTarget;
}

double ModMatrix::drawBipolar() noexcept
{
    return randomBipolar (rng);
}

void ModMatrix::compute (int blockLength, const LfoParams& lfo1, const LfoParams& lfo2, const RandomModParams& random,
                         const ModWheelRouting& wheel, double smoothedModWheel, ModOffsets& out) noexcept
{
    out.clear();
    // dt is the block's length in seconds.
    const double dt = blockLength * inverseSampleRate;

    const bool lfo1Routed = lfo1.isActive();
    const bool lfo2Routed = lfo2.isActive();
    const bool randomRouted = random.target != 0 && std::abs (random.depth) > kSettledAmount;
    const bool wheelRouted = wheel.target != 0 && std::abs (wheel.depth) > kSettledAmount && smoothedModWheel > kSettledAmount;

    // With nothing routed, both LFO phases still advance so they stay in time. The random
    // modulator and all smoothed outputs hold their values, and out stays cleared and inactive.
    if (! (lfo1Routed || lfo2Routed || randomRouted || wheelRouted))
    {
        advanceLfoPhase (0, lfo1, dt);
        advanceLfoPhase (1, lfo2, dt);
        return;
    }

    const LfoParams* lfoParams[2] = { &lfo1, &lfo2 };
    const bool lfoRouted[2] = { lfo1Routed, lfo2Routed };
    double y[2] = { 0.0, 0.0 };
    for (int i = 0; i < 2; ++i)
    {
        if (lfoRouted[i])
            y[i] = evaluateLfo (i, *lfoParams[i], dt);
        else
            advanceLfoPhase (i, *lfoParams[i], dt);
    }

    // active is set even if every contribution later falls below kIgnoredAmount.
    out.active = true;
    for (int i = 0; i < 2; ++i)
    {
        if (! lfoRouted[i])
            continue;
        // Both destinations of an LFO share one value, each with its own depth.
        addToTarget (lfoParams[i]->targetA, y[i] * lfoParams[i]->depthA, out);
        addToTarget (lfoParams[i]->targetB, y[i] * lfoParams[i]->depthB, out);
    }

    if (randomRouted)
    {
        // At 1.5 Hz with dt ≈ 0.000667, the phase gains 0.001 per block, so a new target is drawn
        // about every 1000 blocks.
        randomPhase += std::clamp (random.rate, kMinRateHz, kMaxRateHz) * dt;
        if (randomPhase >= 1.0)
        {
            // Even if a long block passes several cycles, only one new target is drawn.
            randomPhase -= std::floor (randomPhase);
            randomTarget = drawBipolar();
        }
        const double s = std::clamp (random.smooth, 0.0, 1.0);
        // The glide rate is 67.5 - 60 * s per second: s = 1 gives 7.5, the slowest glide, and s =
        // 0.5 gives 37.5.
        if (s >= kRandomJumpBelow)
            randomOutput += (randomTarget - randomOutput) * (1.0 - std::exp (-(67.5 - 60.0 * s) * dt));
        else
            randomOutput = randomTarget;
        addToTarget (random.target, randomOutput * random.depth, out);
    }

    if (wheelRouted)
        addToTarget (wheel.target, smoothedModWheel * wheel.depth, out);
}

bool ModMatrix::advanceLfoPhase (int index, const LfoParams& params, double dt) noexcept
{
    Lfo& l = lfo[index];
    const double increment = std::clamp (params.rate, kMinRateHz, kMaxRateHz) * dt;

    if (! params.oneShot)
    {
        // Switching to free-running drops the one-shot latch, so a later return to one-shot starts
        // unlatched.
        l.oneShotLatched = false;
        l.phase += increment;
        if (l.phase < 1.0)
            return false;
        // The fractional phase is kept, and a block longer than a cycle still reports a single
        // wrap.
        l.phase -= std::floor (l.phase);
        return true;
    }

    // A latched one-shot stays at phase 1 until restartOneShotLfos. Because this path always
    // returns false, one-shot sample-and-hold and chaos never draw on a wrap.
    if (! l.oneShotLatched)
    {
        l.phase += increment;
        if (l.phase >= 1.0)
        {
            l.phase = 1.0;
            l.oneShotLatched = true;
        }
    }
    return false;
}

double ModMatrix::evaluateLfo (int index, const LfoParams& params, double dt) noexcept
{
    // The shape is read at the phase after this block's advance.
    const bool wrapped = advanceLfoPhase (index, params, dt);
    Lfo& l = lfo[index];
    const double p = l.phase;
    const bool oneShot = params.oneShot;
    const double increment = std::clamp (params.rate, kMinRateHz, kMaxRateHz) * dt;

    double value = 0.0;
    bool bipolarShape = true;
    switch (static_cast<LfoShape> (params.shape))
    {
        case LfoShape::sine: value = std::sin (kTwoPi * p); break;
        case LfoShape::triangle:
            // The triangle gives 0 at p = 0, 1 at 0.25, -1 at 0.75 and returns to 0 at p = 1.
            value = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
            break;
        case LfoShape::saw:
            // A one-shot saw already falls from 1 to 0, so it skips the later remap.
            value = oneShot ? 1.0 - p : 1.0 - 2.0 * p;
            bipolarShape = false;
            break;
        case LfoShape::sampleAndHold:
            // In one-shot mode the first block after a restart takes a fresh value.
            if (wrapped || (oneShot && p < 1.5 * increment))
                l.sampleHold = drawBipolar();
            value = l.sampleHold;
            break;
        case LfoShape::chaos:
            if (wrapped)
                l.chaosTarget = drawBipolar();
            // At 1 Hz with dt ≈ 0.000667, the chaos value covers about 0.43% of the gap to its
            // target per block.
            l.chaosValue += (l.chaosTarget - l.chaosValue) * std::clamp (6.5 * increment, 1.0e-4, 0.15);
            value = l.chaosValue;
            break;
        case LfoShape::draw:
            value = drawnCurveValue (params.curve, p, oneShot);
            bipolarShape = false;
            break;
        default:
            // An unknown shape (an old state, stray automation) contributes nothing.
            return smoothLfoOutput (l, 0.0, dt);
    }

    // One-shot mode maps the bipolar shapes to 0..1, so a sine at p = 0.25 gives 1 and at its end
    // gives 0.5.
    if (oneShot && bipolarShape)
        value = 0.5 * value + 0.5;
    return smoothLfoOutput (l, value, dt);
}

void ModMatrix::restartOneShotLfos (const LfoParams& lfo1, const LfoParams& lfo2) noexcept
{
    // Free-running LFOs keep their phase across notes.
    const LfoParams* params[2] = { &lfo1, &lfo2 };
    for (int i = 0; i < 2; ++i)
    {
        if (! params[i]->oneShot)
            continue;
        lfo[i].phase = 0.0;
        lfo[i].oneShotLatched = false;
    }
}

void ModMatrix::addToTarget (int target, double amount, ModOffsets& out) const noexcept
{
    // This test also keeps the kTargetScale index in range; target 0 ("none") contributes nothing.
    if (std::abs (amount) < kIgnoredAmount || target < 1 || target >= kNumModTargets)
        return;
    out.offset[target] += amount * kTargetScale[target];
}

} // namespace tinar
