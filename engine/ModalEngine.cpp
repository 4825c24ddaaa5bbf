#include "engine/ModalEngine.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
constexpr double kMinSampleRate = 8000.0;
constexpr int kFastControlBlock = 32;
constexpr int kSlowControlBlock = 64;
constexpr double kFastControlCoefficient = 0.082;
constexpr double kSlowControlCoefficient = 0.16;
constexpr double kActiveThreshold = 1.0e-4;
constexpr double kSnapThreshold = 1.0e-5;
constexpr uint32_t kVisualInterval = 256;

constexpr double kOutputGainOffsetDb = -9.5;
constexpr double kLimiterCeiling = 0.85;
constexpr double kClipLevel = 0.98;
constexpr double kDcBlockerPole = 0.9985;
constexpr double kLimiterAttackRate = 2000.0;
constexpr double kLimiterReleaseRate = 11.111111;
constexpr double kSmoothingRate = 166.666667; // a 6 ms one-pole
constexpr double kQuarterPi = 0.78539816339;

constexpr double kExtDriveThreshold = 1.0e-5;
constexpr int kExternalInputNote = 60;
constexpr double kExternalInputVelocity = 0.02;

double outputGainFromDb (double db) noexcept
{
    return std::pow (10.0, (db + kOutputGainOffsetDb) / 20.0);
}

/** Moves a smoothed value toward its target and snaps both-small pairs to exactly 0. */
void smoothAndSnap (double& value, double target, double c) noexcept
{
    value += c * (target - value);
    if (std::abs (value) < kSnapThreshold && std::abs (target) < kSnapThreshold)
        value = 0.0;
}

double sanitiseInput (float x) noexcept
{
    // One NaN or infinity from the host would otherwise stay in filter and delay states for good.
    return std::isfinite (x) ? static_cast<double> (x) : 0.0;
}
} // namespace

ModalEngine::ModalEngine()
{
    modulatedModel = params.model;
    liveTuning.fill12Tet (440.0);
}

void ModalEngine::prepare (double hostRate)
{
    sampleRate = std::max (hostRate, kMinSampleRate);

    for (double& d : sympatheticDrive)
        d = 0.0;

    modMatrix.setSampleRate (sampleRate);
    modMatrix.resetState();

    resetModulationAndOutputState();
    visualCounter = 0;
    scopePos = 0;
    voiceSerial = 0;
    dirty = true;
}

void ModalEngine::reset() noexcept
{
    for (double& d : sympatheticDrive)
        d = 0.0;
    sustain = false;
    for (bool& d : deferredRelease)
        d = false;
    arpStepDisplay = -1;

    modMatrix.resetState();
    resetModulationAndOutputState();
    graceDelay = 0;
    graceCooldown = 0;
}

void ModalEngine::resetModulationAndOutputState() noexcept
{
    controlCounter = 0;
    modOffsets.clear();
    modulationActive = false;
    pitchBend = pitchBendSmoothed = modWheelSmoothed = 0.0;
    channelPressure = pressureSmoothed = slideSmoothed = 0.0;
    expressionActive = false;
    for (int ch = 0; ch < kNumVoices; ++ch)
        channelBendSemis[ch] = channelSlide[ch] = 0.0;

    grainReturn = 0.0;
    for (int c = 0; c < 2; ++c)
        dcInPrev[c] = dcOutPrev[c] = 0.0;
    limiterEnvelope = 0.0;
    limiterAttack = 1.0 - std::exp (-kLimiterAttackRate / sampleRate);
    limiterRelease = 1.0 - std::exp (-kLimiterReleaseRate / sampleRate);
    outputGainTarget = outputGainSmoothed = outputGainFromDb (params.outputGainDb);
    dryWetSmoothed = params.dryWet;
    shellMixSmoothed = params.shellMix;
    wavefoldSmoothed = params.wavefold;
    smoothingCoefficient = onePoleCoefficient (kSmoothingRate, sampleRate);
    for (double& s : foldState)
        s = 0.0;
    grainBusy = false;
    buildPitchClassPanTable (params.model.stereoSpread);
    shellReturn = 0.0;
}

void ModalEngine::setParams (const SoundParams& snapshot) noexcept
{
    if (snapshot == params)
        return;
    params = snapshot;
    dirty = true;
}

void ModalEngine::buildPitchClassPanTable (double stereoSpread) noexcept
{
    for (int k = 0; k < kPitchClasses; ++k)
    {
        const int m = (7 * k) % kPitchClasses;
        const double a = std::sin (m * kPi / 6.0) * stereoSpread * 0.36;
        panTable.left[k] = std::cos ((1.0 - a) * kQuarterPi);
        panTable.right[k] = std::cos ((1.0 + a) * kQuarterPi);
    }
}

void ModalEngine::applyPendingParams() noexcept
{
    if (! dirty)
        return;
    dirty = false;
    const int sounding = 0;

    modulatedModel = params.model;
    outputGainTarget = outputGainFromDb (params.outputGainDb);
    if (sounding == 0)
    {
        dryWetSmoothed = params.dryWet;
        shellMixSmoothed = params.shellMix;
        outputGainSmoothed = outputGainTarget;
        wavefoldSmoothed = params.wavefold;
    }
    buildPitchClassPanTable (params.model.stereoSpread);
}

int ModalEngine::controlBlockLength() const noexcept
{
    const auto beyond = [] (double v) { return std::abs (v) > kActiveThreshold; };
    const bool wheelRouted = params.mwTarget != 0 && beyond (params.mwDepth)
                             && (params.modWheel > kActiveThreshold || modWheelSmoothed > kActiveThreshold);
    const bool randomRouted = params.rndModTarget != 0 && beyond (params.rndModDepth);
    const bool fast = modulationActive || expressionActive || beyond (pitchBend) || pressureSmoothed > kActiveThreshold
                      || slideSmoothed > kActiveThreshold || channelPressure > kActiveThreshold || wheelRouted
                      || params.lfo1.isActive() || params.lfo2.isActive() || randomRouted;
    return fast ? kFastControlBlock : kSlowControlBlock;
}

void ModalEngine::runControlBlock (int blockLength) noexcept
{
    const double c = blockLength == kFastControlBlock ? kFastControlCoefficient : kSlowControlCoefficient;

    smoothAndSnap (pitchBendSmoothed, pitchBend, c);
    smoothAndSnap (modWheelSmoothed, std::clamp (params.modWheel, 0.0, 1.0), c);

    double pressure = 0.0;
    double slide = 0.0;
    smoothAndSnap (pressureSmoothed, pressure, c);
    smoothAndSnap (slideSmoothed, slide, c);

    modOffsets.clear();
    modMatrix.compute (blockLength, params.lfo1, params.lfo2,
                       { params.rndModRate, params.rndModSmooth, params.rndModTarget, params.rndModDepth },
                       { params.mwTarget, params.mwDepth }, modWheelSmoothed, modOffsets);
    const auto addExpression = [this] (int target, double smoothed, double depth) {
        if (isEngineLevelModTarget (target) && smoothed > kActiveThreshold && std::abs (depth) > kActiveThreshold)
        {
            modMatrix.addToTarget (target, smoothed * depth, modOffsets);
            modOffsets.active = true;
        }
    };
    addExpression (params.atTarget, pressureSmoothed, params.atDepth);
    addExpression (params.slideTarget, slideSmoothed, params.slideDepth);

    const ModelParams before = modulatedModel;
    if (modOffsets.active || std::abs (pitchBendSmoothed) > kActiveThreshold)
    {
        modulationActive = true;
        applyEngineWideModulation (modulatedModel, params.model, modOffsets, pitchBendSmoothed, params.pitchBendRange);
    }
    else if (modulationActive)
    {
        modulationActive = false;
        modOffsets.clear();
        modulatedModel = params.model;
    }
    const bool modelChanged = ! (modulatedModel == before);
    (void) modelChanged;
}

double ModalEngine::externalExcitation (double inLeft, double inRight) const noexcept
{
    const double drive = params.extAudioDrive;
    if (drive <= kExtDriveThreshold)
        return 0.0;
    const double x = (inLeft + inRight) * (0.2 + 1.8 * drive);
    if (x >= 1.0)
        return 0.055 * drive;
    if (x <= -1.0)
        return -0.055 * drive;
    return drive * 0.0825 * (x - x * x * x / 3.0);
}

void ModalEngine::applyWavefold (double& centre, double& left, double& right, double& stringLeft, double& stringRight) noexcept
{
    const double target = std::clamp (params.wavefold + modOffsets[static_cast<int> (ModTarget::wavefold)], 0.0, 1.0);
    wavefoldSmoothed += smoothingCoefficient * (target - wavefoldSmoothed);
    const double w = wavefoldSmoothed;
    if (w <= kActiveThreshold)
    {
        foldState[0] = centre;
        foldState[1] = left;
        foldState[2] = right;
        return;
    }

    const double k = 1.0 + 4.4 * w * w;
    const double n = 0.68 / (1.0 + 0.25 * w);
    const auto fold = [w, k, n] (double s) { return s * (1.0 - w) + w * n * std::sin (k * std::tanh (0.92 * s)); };

    double* sums[3] = { &centre, &left, &right };
    for (int i = 0; i < 3; ++i)
    {
        foldState[i] += 0.72 * (fold (*sums[i]) - foldState[i]);
        *sums[i] = foldState[i];
    }
    if (std::abs (stringLeft) + std::abs (stringRight) > 1.0e-9)
    {
        stringLeft = fold (stringLeft);
        stringRight = fold (stringRight);
    }
}

void ModalEngine::processOutputStage (double& left, double& right, double dryLeft, double dryRight) noexcept
{
    double* channel[2] = { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        const double x = *channel[c];
        const double y = x - dcInPrev[c] + kDcBlockerPole * dcOutPrev[c];
        dcInPrev[c] = x;
        dcOutPrev[c] = flushTiny (y);
        *channel[c] = y;
    }

    outputGainSmoothed += smoothingCoefficient * (outputGainTarget - outputGainSmoothed);
    dryWetSmoothed += smoothingCoefficient * (params.dryWet - dryWetSmoothed);
    left *= outputGainSmoothed;
    right *= outputGainSmoothed;

    const double p = std::max (std::abs (left), std::abs (right));
    limiterEnvelope += (p - limiterEnvelope) * (p > limiterEnvelope ? limiterAttack : limiterRelease);
    limiterEnvelope = flushTiny (limiterEnvelope);
    const double g = limiterEnvelope > kLimiterCeiling ? kLimiterCeiling / limiterEnvelope : 1.0;

    left = std::clamp (g * left, -kClipLevel, kClipLevel);
    right = std::clamp (g * right, -kClipLevel, kClipLevel);

    left = dryLeft * (1.0 - dryWetSmoothed) + dryWetSmoothed * left;
    right = dryRight * (1.0 - dryWetSmoothed) + dryWetSmoothed * right;
}

void ModalEngine::renderSample (float inLeftF, float inRightF, float& outLeft, float& outRight) noexcept
{
    const double inLeft = sanitiseInput (inLeftF);
    const double inRight = sanitiseInput (inRightF);

    applyPendingParams();

    if (graceCooldown > 0)
        --graceCooldown;
    if (graceDelay > 0)
        --graceDelay;

    const int blockLength = controlBlockLength();
    const uint32_t counter = controlCounter++;
    if (counter % static_cast<uint32_t> (blockLength) == 0)
        runControlBlock (blockLength);

    const double e = externalExcitation (inLeft, inRight);
    (void) e;

    for (double& d : sympatheticDrive)
        d = 0.0;

    double centre = 0.0, left = 0.0, right = 0.0, stringLeft = 0.0, stringRight = 0.0;
    double shellLeft = 0.0, shellRight = 0.0;

    applyWavefold (centre, left, right, stringLeft, stringRight);

    shellMixSmoothed += smoothingCoefficient * (params.shellMix - shellMixSmoothed);
    double wetLeft = left + stringLeft + shellMixSmoothed * shellLeft;
    double wetRight = right + stringRight + shellMixSmoothed * shellRight;

    processOutputStage (wetLeft, wetRight, inLeft, inRight);

    outLeft = static_cast<float> (wetLeft);
    outRight = static_cast<float> (wetRight);

    scopeRing[scopePos] = 0.5f * (outLeft + outRight);
    scopePos = (scopePos + 1) % kScopeLength;
    scopePeak = std::max (scopePeak, std::max (std::abs (outLeft), std::abs (outRight)));

    if (++visualCounter >= kVisualInterval)
    {
        visualCounter = 0;
        publishVisualState();
    }
}

void ModalEngine::publishVisualState() noexcept
{
    scopePeak = 0.0f;
}

} // namespace tinar
