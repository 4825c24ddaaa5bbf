#include "engine/ModMatrix.h"

#include "engine/DspMath.h"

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

constexpr double kIgnoredAmount = 1.0e-5;

ModTarget asTarget (int t) noexcept { return static_cast<ModTarget> (t); }
} // namespace

bool isEngineLevelModTarget (int target) noexcept
{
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
    const auto at = [&o] (T t) { return o[static_cast<int> (t)]; };
    const double range = std::clamp (bendRange, 1.0, 24.0);

    out = plain;
    out.ratioStretch = std::clamp (plain.ratioStretch + at (T::dispersion) + 0.035 * b, -0.5, 1.0);
    out.brightness = std::clamp (plain.brightness + at (T::brightness) + (b > 0.0 ? 0.09 : 0.06) * b, 0.0, 1.0);
    out.pitchOffsetSemis = std::clamp (plain.pitchOffsetSemis + at (T::pitch) + range * b, -48.0, 48.0);
    out.modalFmDepth = std::clamp (plain.modalFmDepth + at (T::modalFm), 0.0, 1.0);
    out.spectralComb = std::clamp (std::max (plain.spectralComb, std::min (std::abs (at (T::spectralComb)), 0.75)), 0.0, 1.0);
    out.combPhase = plain.combPhase + at (T::spectralComb);
    out.decaySec = std::clamp (plain.decaySec * std::exp2 (2.0 * at (T::decay)), 0.15, 30.0);
    out.detune2 = std::clamp (plain.detune2 + at (T::modeDetune), -1.0, 1.0);
    out.detune3 = std::clamp (plain.detune3 - at (T::modeDetune), -1.0, 1.0);
    out.modalOrbit = std::clamp (plain.modalOrbit + at (T::orbit3d), 0.0, 1.0);
    out.additiveMix = std::clamp (plain.additiveMix + at (T::additiveMix), 0.0, 1.0);
    out.stringMix = std::clamp (plain.stringMix + at (T::stringMix), 0.0, 1.0);
    out.stringJawari = std::clamp (plain.stringJawari + at (T::jawariBuzz), 0.0, 1.0);
}

void applyModulationTarget (ModelParams& m, int target, double a) noexcept
{
    if (std::abs (a) < kIgnoredAmount)
        return;

    switch (asTarget (target))
    {
        case ModTarget::dispersion: m.ratioStretch = std::clamp (m.ratioStretch + 0.6 * a, -0.5, 1.0); break;
        case ModTarget::brightness: m.brightness = std::clamp (m.brightness + 0.82 * a, 0.0, 1.0); break;
        case ModTarget::pitch: m.pitchOffsetSemis = std::clamp (m.pitchOffsetSemis + 12.0 * a, -48.0, 48.0); break;
        case ModTarget::modalFm: m.modalFmDepth = std::clamp (m.modalFmDepth + 0.92 * a, 0.0, 1.0); break;
        case ModTarget::spectralComb:
            m.spectralComb = std::clamp (std::max (std::min (0.85 * std::abs (a), 0.82), m.spectralComb) + 0.35 * std::abs (a), 0.0, 1.0);
            m.combPhase += 1.05 * a;
            break;
        case ModTarget::decay: m.decaySec = std::clamp (m.decaySec * std::exp2 (2.0 * a), 0.15, 30.0); break;
        case ModTarget::modeDetune:
            m.detune2 = std::clamp (m.detune2 + 0.85 * a, -1.0, 1.0);
            m.detune3 = std::clamp (m.detune3 - 0.85 * a, -1.0, 1.0);
            break;
        case ModTarget::orbit3d: m.modalOrbit = std::clamp (m.modalOrbit + 0.95 * a, 0.0, 1.0); break;
        case ModTarget::additiveMix: m.additiveMix = std::clamp (m.additiveMix + 0.92 * a, 0.0, 1.0); break;
        case ModTarget::stringMix: m.stringMix = std::clamp (m.stringMix + 0.92 * a, 0.0, 1.0); break;
        case ModTarget::jawariBuzz: m.stringJawari = std::clamp (m.stringJawari + 0.92 * a, 0.0, 1.0); break;
        default: break; // none and the engine-level targets do not act per voice
    }
}

void ModMatrix::setSampleRate (double rate) noexcept
{
    sampleRate = std::max (rate, 8000.0);
    inverseSampleRate = 1.0 / sampleRate;
}

void ModMatrix::resetState() noexcept
{
    for (Lfo& l : lfo)
        l = Lfo {};
    randomPhase = 0.0;
    randomTarget = drawBipolar();
    randomOutput = randomTarget;
}

double ModMatrix::drawBipolar() noexcept
{
    return static_cast<double> (xorshift32 (rng)) * (1.0 / 2147483648.0) - 1.0;
}

void ModMatrix::compute (int, const LfoParams&, const LfoParams&, const RandomModParams&, const ModWheelRouting&, double,
                         ModOffsets& out) noexcept
{
    out.clear();
}

void ModMatrix::addToTarget (int target, double amount, ModOffsets& out) const noexcept
{
    if (std::abs (amount) < kIgnoredAmount || target < 1 || target >= kNumModTargets)
        return;
    out.offset[target] += amount * kTargetScale[target];
}

} // namespace tinar
