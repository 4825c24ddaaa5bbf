/*
 * Renders the instrument one stereo sample at a time. setParams only stores a snapshot and marks
 * it dirty, and renderSample applies it at the start of the next sample. Every 32 or 64 samples
 * (twice that at high host rates) a control block smooths bend, wheel, pressure and slide and
 * rebuilds the modulation offsets. Each sample then sums the active modal voices, panned by pitch
 * class, and passes the result through the shell, wavefold, grain, taraf, coupling, body,
 * saturation, delay, reverb and output stage. prepare must run first, because every rate-derived
 * coefficient comes from the sample rate it sets. Every kVisualInterval samples a display snapshot
 * is published.
 */
#include "engine/ModalEngine.h"

#include "engine/DspMath.h"
#include "engine/FastMath.h"
#include "tuning/MidiTuningSysEx.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
// Samples between control-rate updates. controlBlockLength picks the shorter one whenever
// modulation, expression or a routed source is live, and both lengths are scaled by
// controlBlockScale.
constexpr int kFastControlBlock = 32;
constexpr int kSlowControlBlock = 64;
// Per-block smoothing steps that cover about the same share per unit time: two fast blocks leave
// (1 - 0.082)^2 ≈ 0.843 of the gap, close to the 0.84 that one slow block leaves.
constexpr double kFastControlCoefficient = 0.082;
constexpr double kSlowControlCoefficient = 0.16;
// smoothAndSnap forces a value to exactly 0 once it and its target are both below this.
constexpr double kSnapThreshold = 1.0e-5;
// Samples between display snapshots from publishVisualState.
constexpr uint32_t kVisualInterval = 256;

// Targets read directly in the per-sample path, used as indices into modOffsets.
constexpr int kWavefoldTarget = static_cast<int> (ModTarget::wavefold);
constexpr int kGrainPitchTarget = static_cast<int> (ModTarget::grainPitch);
constexpr int kSatDriveTarget = static_cast<int> (ModTarget::satDrive);
constexpr int kDelayMixTarget = static_cast<int> (ModTarget::delayMix);
constexpr int kSpaceMixTarget = static_cast<int> (ModTarget::spaceMix);
constexpr int kGrainInjectTarget = static_cast<int> (ModTarget::grainInject);
constexpr int kTarafMixTarget = static_cast<int> (ModTarget::tarafMix);

constexpr double kOutputGainOffsetDb = -9.5;
// The limiter pulls its envelope down to this level, and the hard clip at kClipLevel catches
// whatever gets through during the limiter's attack.
constexpr double kLimiterCeiling = 0.85;
constexpr double kClipLevel = 0.98;
constexpr double kDcBlockerPole = 0.9985;
constexpr double kFoldSmoothing = 0.72;
// Rates in 1/s, converted to one-pole steps 1 - exp(-rate / sampleRate). At 48 kHz the attack step
// is about 0.041 and the release step about 0.00023.
constexpr double kLimiterAttackRate = 2000.0;
constexpr double kLimiterReleaseRate = 11.111111;
constexpr double kSmoothingRate = 166.666667; // a 6 ms one-pole
// The pitch-class pans glide with the other smoothed values over kSmoothingRate, to within this.
constexpr double kPanSettled = 1.0e-7;

// Summed absolute grain output below which the grain stage, with feedback and freeze off, counts
// as finished and stops running.
constexpr double kGrainSilence = 1.0e-6;
// Minimum decay change in seconds before applyPendingParams retunes the taraf.
constexpr double kTarafRetuneDecayStep = 0.15;

// Voice i is seeded with base + i * step, modulo 2^32. Because the step is odd, different indices
// get different seeds.
constexpr uint32_t kVoiceSeedBase = 0x9E3779B9u;
constexpr uint32_t kVoiceSeedStep = 0x9E3779B1u;

// When external input drives the engine while nothing sounds, voice 0 is started released on this
// note at this low velocity, so the input has a resonator to excite.
constexpr double kExtDriveThreshold = 1.0e-5;
constexpr int kExternalInputNote = 60;
constexpr double kExternalInputVelocity = 0.02;

static_assert (kTarafStringCount == TarafBank::kNumStrings, "the display shows every taraf string");

// Example: db = 3.5 gives 10^((3.5 - 9.5) / 20) = 10^(-0.3), about 0.501.
double outputGainFromDb (double db) noexcept
{
    return std::pow (10.0, (db + kOutputGainOffsetDb) / 20.0);
}

/** Moves a smoothed value toward its target and snaps both-small pairs to exactly 0. */
void smoothAndSnap (double& value, double target, double c) noexcept
{
    // Snapping only when the target is also tiny means a value that merely passes near zero on its
    // way to another target keeps moving. For example, a value of 3e-6 heading to 0.5 is not
    // snapped.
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

// modulatedModel starts as the plain model, so voices started before any control block use it. The
// default tuning is a 12-TET table at 440 Hz.
ModalEngine::ModalEngine()
{
    modulatedModel = params.model;
    liveTuning.fill12Tet (440.0);
    tuning.publish (liveTuning); // so that the first acquire takes it
}

// The rate-derived fields are set first because every prepare call below, and
// resetModulationAndOutputState, read sampleRate. At high host rates control blocks double in
// length, and the fold smoothing step and the DC pole are converted with stepAtRate and
// poleAtRate.
void ModalEngine::prepare (double hostRate)
{
    sampleRate = usableSampleRate (hostRate);
    const bool highRate = isHighHostRate (sampleRate);
    highHostRate = highRate;
    controlBlockScale = highRate ? 2 : 1;
    foldSmoothing = stepAtRate (kFoldSmoothing, highRate);
    dcBlockerPole = poleAtRate (kDcBlockerPole, highRate);

    for (int i = 0; i < kNumVoices; ++i)
    {
        voices[i].prepare (sampleRate, kVoiceSeedBase + static_cast<uint32_t> (i) * kVoiceSeedStep);
        // Every voice points at the engine's single audibility object, which is refreshed whenever
        // the body is configured.
        voices[i].outputAudibility = &audibility;
        sympatheticDrive[i] = 0.0;
        graceSerial[i] = 0; // serials count from 0 again
    }

    shell.prepare (sampleRate);
    // Fixed shell settings stand until the first applyPendingParams, which the dirty flag set
    // below forces on the first rendered sample.
    shell.configure (0.45, 2.5, 0.35, 0.65);

    // The retune leaves tarafRoot and tarafDecay alone, so the first application retunes again.
    taraf.prepare (sampleRate);
    taraf.retune (liveTuning, params.tuningRoot, params.model.decaySec);

    coupling.prepare (sampleRate);
    body.prepare (sampleRate);
    // Audibility is derived from the body and the DC pole, so it is updated only after both exist.
    audibility.update (body, dcBlockerPole);
    grain.prepare (sampleRate);
    saturation.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);

    handNoise.prepare (sampleRate);
    modMatrix.prepare (sampleRate);

    // Called here, after sampleRate is set, because it derives the limiter and smoothing
    // coefficients from it.
    resetModulationAndOutputState();
    visualCounter = 0;
    scopePos = 0;
    voiceSerial = 0;
    // Pushes the current params into every stage on the first rendered sample.
    dirty = true;
}

// Clears audio and performer state but keeps sampleRate and all prepared sizes. Voice serials, the
// scope position and the dirty flag are left as they are.
void ModalEngine::reset() noexcept
{
    for (int i = 0; i < kNumVoices; ++i)
    {
        voices[i].reset();
        sympatheticDrive[i] = 0.0;
    }

    shell.reset();
    taraf.reset();
    coupling.reset();
    sustain = false;
    // Deferred releases are cleared together with sustain, so none fire after the reset.
    for (bool& d : deferredRelease)
        d = false;
    arpStepDisplay = -1;
    body.reset();
    grain.reset();
    saturation.reset();
    delay.reset();
    reverb.reset();
    handNoise.reset();

    modMatrix.reset();
    resetModulationAndOutputState();
    graceDelay = 0;
    graceCooldown = 0;
}

// Returns every smoother, the DC blocker and the limiter to rest, and re-derives the rate-based
// coefficients; both prepare and reset call it. Output gain, dry/wet, shell mix and wavefold jump
// straight to their parameter values, and the pans jump to the table, with no glide.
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
    // One shared per-sample step, used for the output gain, dry/wet, shell mix, wavefold and pan
    // glides.
    smoothingCoefficient = onePoleCoefficient (kSmoothingRate, sampleRate);
    for (double& s : foldState)
        s = 0.0;
    grainBusy = false;
    buildPitchClassPanTable (params.model.stereoSpread);
    panGains = panTable;
    panGliding = false;
    shellReturn = 0.0;
}

// An equal snapshot is ignored, so resending unchanged values does not trigger the full
// reconfiguration and mode recomputation in applyPendingParams.
void ModalEngine::setParams (const SoundParams& snapshot) noexcept
{
    if (snapshot == params)
        return;
    params = snapshot;
    dirty = true;
}

// m = 7k mod 12 is pitch class k's place on the circle of fifths, so classes a fifth apart sit at
// neighbouring angles m * 30°. A positive a favours the left channel. Example at full spread: k =
// 1 gives m = 7, sin(210°) = -0.5 and a = -0.18, so the right gain takes the smaller angle and
// class 1 leans right.
void ModalEngine::buildPitchClassPanTable (double stereoSpread) noexcept
{
    for (int k = 0; k < kPitchClasses; ++k)
    {
        const int m = (7 * k) % kPitchClasses;
        const double a = std::sin (m * kPi / 6.0) * stereoSpread * 0.36;
        panTable.left[k] = std::cos ((1.0 - a) * kPanQuarterPi);
        panTable.right[k] = std::cos ((1.0 + a) * kPanQuarterPi);
    }
}

// Called once per sample while panGliding is set, each call moving every pan pair one smoothing
// step. Once the largest remaining gap drops below kPanSettled, it copies the table exactly and
// clears panGliding, so renderSample stops calling it.
void ModalEngine::glidePitchClassPans() noexcept
{
    const double c = smoothingCoefficient;
    double d = 0.0;
    for (int k = 0; k < kPitchClasses; ++k)
    {
        panGains.left[k] += c * (panTable.left[k] - panGains.left[k]);
        panGains.right[k] += c * (panTable.right[k] - panGains.right[k]);
        d = std::max (d, std::max (std::abs (panTable.left[k] - panGains.left[k]), std::abs (panTable.right[k] - panGains.right[k])));
    }
    if (d < kPanSettled)
    {
        panGains = panTable;
        panGliding = false;
    }
}

// Runs once per change, at the start of a sample. With no voice sounding, the smoothed values jump
// to their targets because no step can be heard; while voices sound, they glide instead.
void ModalEngine::applyPendingParams() noexcept
{
    if (! dirty)
        return;
    dirty = false;
    // Counted first, because the jump-or-glide choices below and body.configure's last argument
    // depend on it.
    const bool noVoiceSounding = countSoundingVoices() == 0;

    // The new plain parameters carry the last control block's modulation and bend, so that a
    // parameter change never drops them until the next control block.
    if (modulationActive)
        applyEngineWideModulation (modulatedModel, params.model, modOffsets, pitchBendSmoothed, params.pitchBendRange);
    else
        modulatedModel = params.model;
    outputGainTarget = outputGainFromDb (params.outputGainDb);
    if (noVoiceSounding)
    {
        dryWetSmoothed = params.dryWet;
        shellMixSmoothed = params.shellMix;
        outputGainSmoothed = outputGainTarget;
        wavefoldSmoothed = params.wavefold;
    }
    // While a voice sounds the pitch-class pans glide to the new width's: a step would step
    // every sounding note's two sides at once, a click.
    buildPitchClassPanTable (params.model.stereoSpread);
    if (noVoiceSounding)
        panGains = panTable;
    // Found by exact comparison. It is false right after the copy above, and true whenever a
    // changed width leaves any pan different from the table.
    panGliding = false;
    for (int k = 0; k < kPitchClasses; ++k)
        panGliding = panGliding || panGains.left[k] != panTable.left[k] || panGains.right[k] != panTable.right[k];

    // Active voices take the new model at once. Voices with live MPE expression fold their own
    // bend, pressure and slide in through computeOwnModes.
    for (ModalVoice& v : voices)
    {
        if (! v.active)
            continue;
        if (v.mpeActive)
            computeOwnModes (v);
        else
            v.computeModes (modelForVoice (v, modulatedModel), false);
    }

    shell.configure (params.shellSize, params.model.decaySec, params.model.hfDamping, params.model.resDensity);

    // acquire is called on every change, so a tuning table published since the last change is
    // picked up here. The taraf retunes on a new table, a new root, or a decay move above
    // kTarafRetuneDecayStep: decay 2.0 to 2.1 keeps the old strings, while 2.0 to 2.2 retunes
    // them.
    const bool newTuning = tuning.acquire (liveTuning);
    if (newTuning || params.tuningRoot != tarafRoot || std::abs (params.model.decaySec - tarafDecay) > kTarafRetuneDecayStep)
    {
        tarafRoot = params.tuningRoot;
        tarafDecay = params.model.decaySec;
        taraf.retune (liveTuning, tarafRoot, tarafDecay);
    }

    body.configure (params.cavityFreq, params.bodyAir, params.radiationSheen,
                    BodyResonator::wobbleHzForProfile (params.model.profile), params.model.stereoSpread,
                    std::clamp (params.subBody, 0.0, 1.0), noVoiceSounding);

    // Refreshed after body.configure because it is derived from the body.
    audibility.update (body, dcBlockerPole);
    const SoundParams& p = params;
    grain.configure ({ .feedback = p.grainFeedback, .sizeMs = p.grainSizeMs, .density = p.grainDensity,
                       .reverse = p.grainReverse, .spray = p.grainSpray, .hq = p.fxHqMode, .freeze = p.grainFreeze,
                       .jitter = p.grainJitter, .shape = p.grainShape });
    saturation.configure ({ .flux = p.satFlux, .tone = p.satTone, .mix = p.satMix, .hq = p.fxHqMode });
    delay.configure ({ .timeMs = p.delayTimeMs, .inertia = p.delayInertia, .feedback = p.delayFeedback,
                       .rotate = p.delayRotate, .diffuse = p.delayDiffuse, .tone = p.delayTone,
                       .reverse = p.delayReverse, .hq = p.fxHqMode });
    reverb.configure ({ .size = p.spaceSize, .decay = p.spaceDecay, .preDelayMs = p.spacePreDelayMs,
                        .erBalance = p.spaceErBalance, .loMidDamp = p.spaceLoMidDamp, .hiDamp = p.spaceHiDamp,
                        .width = p.spaceWidth, .hq = p.fxHqMode });
    handNoise.configure ({ .handNoise = p.humanNoise, .fingerSlide = p.humanFingerSlide,
                           .microTouch = p.humanMicroTouch, .roomNoise = p.humanHallTone });
}

int ModalEngine::countSoundingVoices() const noexcept
{
    int n = 0;
    for (const ModalVoice& v : voices)
        n += v.active ? 1 : 0;
    return n;
}

// Chooses the fast block while anything needing quick control updates is live: modulation or
// expression, a bend, pressure or slide above kSettledAmount, a routed mod wheel that is set or
// still decaying, either LFO, or a routed random source.
int ModalEngine::controlBlockLength() const noexcept
{
    const auto beyond = [] (double v) { return std::abs (v) > kSettledAmount; };
    const bool wheelRouted = params.mwTarget != 0 && beyond (params.mwDepth)
                             && (params.modWheel > kSettledAmount || modWheelSmoothed > kSettledAmount);
    const bool randomRouted = params.rndModTarget != 0 && beyond (params.rndModDepth);
    const bool fast = modulationActive || expressionActive || beyond (pitchBend) || pressureSmoothed > kSettledAmount
                      || slideSmoothed > kSettledAmount || channelPressure > kSettledAmount || wheelRouted
                      || params.lfo1.isActive() || params.lfo2.isActive() || randomRouted;
    return (fast ? kFastControlBlock : kSlowControlBlock) * controlBlockScale;
}

void ModalEngine::runControlBlock (int blockLength) noexcept
{
    // The coefficient is chosen by comparing against the fast length, which holds because
    // renderSample passes controlBlockLength's result unchanged.
    const double c = blockLength == kFastControlBlock * controlBlockScale ? kFastControlCoefficient : kSlowControlCoefficient;

    smoothAndSnap (pitchBendSmoothed, pitchBend, c);
    smoothAndSnap (modWheelSmoothed, std::clamp (params.modWheel, 0.0, 1.0), c);

    double pressure = 0.0;
    double slide = 0.0;
    bool keyDown = false;
    for (const ModalVoice& v : voices)
    {
        if (! v.active)
            continue;
        // A voice with a live pressure target contributes that target, otherwise its smoothed
        // pressure. The highest value over all voices wins.
        pressure = std::max (pressure, v.mpePressureTarget > kSettledAmount ? v.mpePressureTarget : v.mpePressure);
        slide = std::max (slide, v.mpeSlide);
        keyDown = keyDown || v.keyHeld || params.arp.enabled;
    }
    // Without MPE, channel pressure counts only while a key is held or the arpeggiator is on, so
    // it has no effect once every key is up.
    if (! params.mpeEnabled && keyDown)
        pressure = std::max (pressure, channelPressure);
    smoothAndSnap (pressureSmoothed, pressure, c);
    smoothAndSnap (slideSmoothed, slide, c);

    // Offsets are rebuilt from scratch each block. The matrix writes the LFO, random and wheel
    // sources, then aftertouch and slide are added only on engine-level targets; computeOwnModes
    // applies them per voice.
    modOffsets.clear();
    modMatrix.compute (blockLength, params.lfo1, params.lfo2,
                       { params.rndModRate, params.rndModSmooth, params.rndModTarget, params.rndModDepth },
                       { params.mwTarget, params.mwDepth }, modWheelSmoothed, modOffsets);
    const auto addExpression = [this] (int target, double smoothed, double depth) {
        if (isEngineLevelModTarget (target) && smoothed > kSettledAmount && std::abs (depth) > kSettledAmount)
        {
            modMatrix.addToTarget (target, smoothed * depth, modOffsets);
            modOffsets.active = true;
        }
    };
    addExpression (params.atTarget, pressureSmoothed, params.atDepth);
    addExpression (params.slideTarget, slideSmoothed, params.slideDepth);

    // Keeping the previous model lets the block detect whether the effective model moved, so
    // voices recompute their modes only when it did.
    const ModelParams before = modulatedModel;
    if (modOffsets.active || std::abs (pitchBendSmoothed) > kSettledAmount)
    {
        modulationActive = true;
        applyEngineWideModulation (modulatedModel, params.model, modOffsets, pitchBendSmoothed, params.pitchBendRange);
    }
    else if (modulationActive)
    {
        // When modulation ends, the model falls back to the plain params on this block only; later
        // quiet blocks skip both branches.
        modulationActive = false;
        modOffsets.clear();
        modulatedModel = params.model;
    }
    const bool modelChanged = ! (modulatedModel == before);

    // Voice expression smooths at 1.15 times the block coefficient. A changed model reaches every
    // active voice through this call.
    if (modelChanged || expressionActive)
        updateVoiceExpression (1.15 * c, modelChanged);
}

// Smooths each active voice's MPE bend, pressure and slide toward their targets and recomputes its
// modes while any of them moves. It recomputes once more on the block where they settle
// (wasActive), so the final values reach the modes. expressionActive stays true while any voice
// still has a nonzero target or value, which keeps control blocks fast.
void ModalEngine::updateVoiceExpression (double c, bool modelChanged) noexcept
{
    const auto beyond = [] (double v) { return std::abs (v) > kSettledAmount; };
    bool anyExpression = false;

    for (ModalVoice& v : voices)
    {
        if (! v.active)
            continue;

        const bool inMotion = v.mpeActive || beyond (v.mpeBendTarget) || beyond (v.mpeBend) || v.mpePressureTarget > kSettledAmount
                              || v.mpePressure > kSettledAmount || v.mpeSlideTarget > kSettledAmount
                              || v.mpeSlide > kSettledAmount;
        // Voices without expression skip the smoothers and only follow a changed shared model.
        if (! inMotion)
        {
            if (modelChanged)
                v.computeModes (modelForVoice (v, modulatedModel), false);
            continue;
        }

        smoothAndSnap (v.mpeBend, v.mpeBendTarget, c);
        smoothAndSnap (v.mpePressure, v.mpePressureTarget, c);
        smoothAndSnap (v.mpeSlide, v.mpeSlideTarget, c);
        const bool moving = beyond (v.mpeBend) || v.mpePressure > kSettledAmount || v.mpeSlide > kSettledAmount;
        const bool wasActive = v.mpeActive;
        v.mpeActive = moving;

        if (moving || wasActive || modelChanged)
            computeOwnModes (v);

        anyExpression = anyExpression || moving || beyond (v.mpeBendTarget) || beyond (v.mpeBend)
                        || v.mpePressureTarget > kSettledAmount || v.mpePressure > kSettledAmount
                        || v.mpeSlideTarget > kSettledAmount || v.mpeSlide > kSettledAmount;
    }
    expressionActive = anyExpression;
}

// Builds one voice's model from the modulated one. The bend shifts pitch within ±48 semitones and,
// scaled by bend/12 clamped to ±1, nudges brightness and ratio stretch; a +6 semitone bend gives k
// = 0.5, brightness +0.035 and stretch +0.0125. Pressure and slide are then applied to their
// routed targets.
void ModalEngine::computeOwnModes (ModalVoice& v) noexcept
{
    ModelParams own = modulatedModel;
    if (std::abs (v.mpeBend) > kSettledAmount)
    {
        own.pitchOffsetSemis = std::clamp (own.pitchOffsetSemis + v.mpeBend, -48.0, 48.0);
        const double k = std::clamp (v.mpeBend / 12.0, -1.0, 1.0);
        own.brightness = std::clamp (own.brightness + 0.07 * k, 0.0, 1.0);
        own.ratioStretch = std::clamp (own.ratioStretch + 0.025 * k, -0.5, 1.0);
    }
    applyModulationTarget (own, params.atTarget, v.mpePressure * params.atDepth);
    applyModulationTarget (own, params.slideTarget, v.mpeSlide * params.slideDepth);
    v.computeModes (own, false);
}

// Sums the two input channels, scales the sum by 0.2 + 1.8 * drive and shapes it with x - x^3/3.
// Past |x| = 1 the output holds at ±0.055 * drive, which equals 0.0825 * drive * 2/3, so the curve
// has no jump. Example: drive 0.5 with an input sum of 0.5 gives x = 0.55 and an output of about
// 0.0204.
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

// Blends each sum between dry and a sine of a saturated copy. w sets the blend, k raises the
// number of folds as w grows, and n trims the folded level. At w = 1, k = 5.4 and n = 0.544, so
// the output is 0.544 * sin(5.4 * tanh(0.92 s)). The three main sums then pass through a one-pole
// at foldSmoothing; the string outputs are folded without smoothing.
void ModalEngine::applyWavefold (double& centre, double& left, double& right, double& stringLeft, double& stringRight) noexcept
{
    const double target = std::clamp (params.wavefold + modOffsets[kWavefoldTarget], 0.0, 1.0);
    wavefoldSmoothed += smoothingCoefficient * (target - wavefoldSmoothed);
    const double w = wavefoldSmoothed;
    // When bypassed, the smoother states track the dry sums, so turning the fold back on starts
    // from the current signal rather than from a stale value.
    if (w <= kSettledAmount)
    {
        foldState[0] = centre;
        foldState[1] = left;
        foldState[2] = right;
        return;
    }

    const double k = 1.0 + 4.4 * w * w;
    const double n = 0.68 / (1.0 + 0.25 * w);
    const auto fold = [w, k, n] (double s) { return s * (1.0 - w) + w * n * fastSin (k * fastTanh (0.92 * s)); };

    double* sums[3] = { &centre, &left, &right };
    // Zeros fold to zeros: a silent sum into a settled fold stays exactly 0 without the shaping.
    const bool silent = centre == 0.0 && left == 0.0 && right == 0.0 && foldState[0] == 0.0 && foldState[1] == 0.0
                        && foldState[2] == 0.0;
    for (int i = 0; i < 3; ++i)
    {
        if (! silent)
        {
            const double target = fold (*sums[i]);
            const double next = foldState[i] + foldSmoothing * (target - foldState[i]);
            // Under flush-to-zero the smoother sticks a hair above 0 (near 1e-308, far below any
            // float sample) once its step flushes away; there it is 0.
            foldState[i] = next == foldState[i] && target == 0.0 ? 0.0 : next;
        }
        *sums[i] = foldState[i];
    }
    // fold(0) is 0, so near-silent string outputs skip the math with no change in result.
    if (std::abs (stringLeft) + std::abs (stringRight) > 1.0e-9)
    {
        stringLeft = fold (stringLeft);
        stringRight = fold (stringRight);
    }
}

// Runs the DC blocker, smoothed output gain, peak limiter and hard clip in that order, then blends
// dry and wet. Because the blend comes last, the dry host input bypasses gain and limiting. With
// the envelope at 1.7, the limiter gain is 0.85 / 1.7 = 0.5.
void ModalEngine::processOutputStage (double& left, double& right, double dryLeft, double dryRight) noexcept
{
    double* channel[2] = { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        const double x = *channel[c];
        const double y = x - dcInPrev[c] + dcBlockerPole * dcOutPrev[c];
        dcInPrev[c] = x;
        // Only the stored state is flushed; the output sample keeps its exact value.
        dcOutPrev[c] = flushTiny (y);
        *channel[c] = y;
    }

    outputGainSmoothed += smoothingCoefficient * (outputGainTarget - outputGainSmoothed);
    dryWetSmoothed += smoothingCoefficient * (params.dryWet - dryWetSmoothed);
    left *= outputGainSmoothed;
    right *= outputGainSmoothed;

    const double p = std::max (std::abs (left), std::abs (right));
    // The attack step is used while the peak rises and the release step while it falls.
    limiterEnvelope += (p - limiterEnvelope) * (p > limiterEnvelope ? limiterAttack : limiterRelease);
    limiterEnvelope = flushTiny (limiterEnvelope);
    const double g = limiterEnvelope > kLimiterCeiling ? kLimiterCeiling / limiterEnvelope : 1.0;

    left = std::clamp (g * left, -kClipLevel, kClipLevel);
    right = std::clamp (g * right, -kClipLevel, kClipLevel);

    left = dryLeft * (1.0 - dryWetSmoothed) + dryWetSmoothed * left;
    right = dryRight * (1.0 - dryWetSmoothed) + dryWetSmoothed * right;
}

static_assert (kNumVoices <= kMaxLanedVoices, "every voice's bank runs in one call");

// Pending parameters come first, so this sample's control block sees them. The grace timers
// follow, then the control block on multiples of the current length.
void ModalEngine::renderSample (float inLeftF, float inRightF, float& outLeft, float& outRight) noexcept
{
    const double inLeft = sanitiseInput (inLeftF);
    const double inRight = sanitiseInput (inRightF);
    const SoundParams& p = params;

    applyPendingParams();

    if (graceCooldown > 0)
        --graceCooldown;
    // The grace note starts on the sample its delay reaches zero, and only if hand noise is up;
    // otherwise the spent delay starts nothing.
    if (graceDelay > 0 && --graceDelay == 0 && p.humanNoise > kSettledAmount)
        startPendingGraceNote();

    const int blockLength = controlBlockLength();
    const uint32_t counter = controlCounter++;
    // The length can change between samples, so the modulo uses the current one. At counter 96,
    // for example, a switch from 64 to 32 runs a block, since 96 % 32 == 0.
    if (counter % static_cast<uint32_t> (blockLength) == 0)
        runControlBlock (blockLength);

    // External input
    const double e = externalExcitation (inLeft, inRight);
    // Only voice 0 is used, and only when nothing sounds, so external input never takes over a
    // playing voice.
    if (std::abs (e) > kSettledAmount && countSoundingVoices() == 0)
        startReleasedVoice (voices[0], kExternalInputNote, kExternalInputVelocity, p.model);

    const double sympathy = p.sympathy;
    if (sympathy > kSettledAmount)
        computeSympatheticCoupling (sympathy);
    else
        for (double& d : sympatheticDrive)
            d = 0.0;

    // Voices, in index order, panned by pitch class.
    if (panGliding)
        glidePitchClassPans();
    double centre = 0.0, left = 0.0, right = 0.0;
    double stringLeft = 0.0, stringRight = 0.0;
    double sendA = 0.0, sendB = 0.0;
    bool anyVoiceSounding = false;
    // The banks of all sounding voices run side by side, between each voice's start and end of the sample.
    int soundingIndex[kNumVoices];
    bool begun[kNumVoices];
    int soundingCount = 0;
    ModalVoice* started[kNumVoices];
    int startedCount = 0;
    for (int i = 0; i < kNumVoices; ++i)
    {
        ModalVoice& v = voices[i];
        if (! v.active)
            continue;
        // Each voice hears its own sympathetic drive plus the shell return from the previous
        // sample, scaled by sympathy.
        const bool b = v.beginSample (e, sympatheticDrive[i] + sympathy * shellReturn, modulatedModel);
        begun[soundingCount] = b;
        soundingIndex[soundingCount++] = i;
        if (b)
            started[startedCount++] = &v;
    }
    // Without lanes, each started voice's bank runs on its own; with lanes, all started banks run
    // in one call.
    if (! voicesInLanes)
        for (int i = 0; i < startedCount; ++i)
            ModalVoice::renderBankPasses (started + i, 1);
    else if (startedCount > 0) // with nothing sounding, not even the lanes are formed
        ModalVoice::renderBankPasses (started, startedCount);
    anyVoiceSounding = soundingCount > 0;
    for (int k = 0; k < soundingCount; ++k)
    {
        ModalVoice& v = voices[soundingIndex[k]];
        double voiceCentre = 0.0, voiceLeft = 0.0, voiceRight = 0.0, voiceSendA = 0.0, voiceSendB = 0.0;
        // A voice whose beginSample returned false adds nothing to the five sums, but its
        // stringOut values are still panned and summed below.
        if (begun[k])
            v.finishSample (modulatedModel, voiceCentre, voiceLeft, voiceRight, voiceSendA, voiceSendB);
        // The double modulo keeps negative notes in range: note -1 maps to kPitchClasses - 1.
        const int pitchClass = ((v.note % kPitchClasses) + kPitchClasses) % kPitchClasses;
        const double gainLeft = panGains.left[pitchClass];
        const double gainRight = panGains.right[pitchClass];
        centre += voiceCentre;
        left += gainLeft * voiceLeft;
        right += gainRight * voiceRight;
        stringLeft += gainLeft * v.stringOutLeft;
        stringRight += gainRight * v.stringOutRight;
        sendA += voiceSendA;
        sendB += voiceSendB;
    }

    const bool handNoiseOn = p.humanNoise > kSettledAmount || p.humanHallTone > kSettledAmount;
    Output hand;
    if (handNoiseOn)
        hand = handNoise.process();

    // The shell is driven by the external excitation, the two voice sends weighted by sympathy and
    // brightness, and the grain loop return from the previous sample.
    const auto shellOut = shell.process (0.75 * e + (0.95 * sympathy + 0.45) * sendA + grainReturn,
                                         0.45 * e + (0.75 * p.model.brightness + 0.65) * sendB + 0.5 * grainReturn);
    // The voices hear the shell one sample late. From kHighHostRate up they hear it as at half
    // the rate: the return of the second sample of each pair, held over the next pair, so that
    // the loop between them keeps its delay in time.
    if (! highHostRate || (counter & 1) != 0)
        shellReturn = shell.feedback;
    const double shellLeft = shellOut.left;
    const double shellRight = shellOut.right;

    applyWavefold (centre, left, right, stringLeft, stringRight);

    // Grain cloud: runs while its loop is on or still sounding, else keeps recording the recent sound.
    const double grainInLeft = shellLeft + 0.5 * (stringLeft + left);
    const double grainInRight = shellRight + 0.5 * (stringRight + right);
    double grainLeft = 0.0;
    double grainRight = 0.0;
    grainReturn = 0.0;
    if (p.grainFeedback > kSettledAmount || p.grainFreeze || grainBusy)
    {
        const auto g = grain.process ({ .left = grainInLeft,
                                        .right = grainInRight,
                                        .pitchSemis = std::clamp (p.grainPitch + modOffsets[kGrainPitchTarget], -12.0, 12.0),
                                        .inject = std::clamp (p.grainInject + modOffsets[kGrainInjectTarget], 0.0, 1.0) });
        grainLeft = g.left;
        grainRight = g.right;
        grainReturn = grain.feedbackTap();
        // Stays busy until feedback and freeze are off and the output falls to kGrainSilence, so a
        // tail finishes before the stage stops running.
        grainBusy = ! (p.grainFeedback <= kSettledAmount && ! p.grainFreeze
                       && std::abs (grainLeft) + std::abs (grainRight) <= kGrainSilence);
    }
    else if (anyVoiceSounding || shell.outputLevel > kSettledAmount)
    {
        grain.recordIdle (grainInLeft, grainInRight);
    }

    const auto tarafOut = taraf.process ({ .excite = centre + 0.5 * (stringLeft + stringRight + left + right) + 0.35 * (shellLeft + shellRight),
                                           .mix = std::clamp (p.tarafMix + modOffsets[kTarafMixTarget], 0.0, 1.0),
                                           .jawari = modulatedModel.stringJawari });

    const auto coupled = coupling.process (stringLeft + tarafOut.left, stringRight + tarafOut.right);

    shellMixSmoothed += smoothingCoefficient * (p.shellMix - shellMixSmoothed);
    const auto bodyOut = body.process ({ .drive = centre,
                                         .left = left + grainLeft + coupled.left,
                                         .right = right + grainRight + coupled.right,
                                         .shellLeft = shellMixSmoothed * shellLeft,
                                         .shellRight = shellMixSmoothed * shellRight });
    double wetLeft = bodyOut.left;
    double wetRight = bodyOut.right;

    const auto saturated = saturation.process (
        { .left = wetLeft, .right = wetRight, .drive = std::clamp (p.satDrive + modOffsets[kSatDriveTarget], 0.0, 1.0) });
    const auto delayed = delay.process (
        { .left = saturated.left, .right = saturated.right, .mix = std::clamp (p.delayMix + modOffsets[kDelayMixTarget], 0.0, 1.0) });
    const auto spaced = reverb.process (
        { .left = delayed.left, .right = delayed.right, .mix = std::clamp (p.spaceMix + modOffsets[kSpaceMixTarget], 0.0, 1.0) });
    wetLeft = spaced.left;
    wetRight = spaced.right;

    // The sanitised host input serves as the dry side of the dry/wet blend.
    processOutputStage (wetLeft, wetRight, inLeft, inRight);

    // Hand noise is added after the limiter and dry/wet, so it is never limited or blended out; it
    // is only clipped to kClipLevel.
    if (handNoiseOn)
    {
        wetLeft = std::clamp (wetLeft + hand.left, -kClipLevel, kClipLevel);
        wetRight = std::clamp (wetRight + hand.right, -kClipLevel, kClipLevel);
    }

    outLeft = static_cast<float> (wetLeft);
    outRight = static_cast<float> (wetRight);

    // The scope stores the mono mid signal, and the peak accumulates until the next publish resets
    // it.
    scopeRing[scopePos] = 0.5f * (outLeft + outRight);
    scopePos = (scopePos + 1) % kScopeLength;
    scopePeak = std::max (scopePeak, std::max (std::abs (outLeft), std::abs (outRight)));

    if (++visualCounter >= kVisualInterval)
    {
        visualCounter = 0;
        publishVisualState();
    }
}

// Fills the write slot with a fresh snapshot and publishes it. Mode levels are the per-slot
// maximum over active voices of the square root of slotLevel, with negatives clamped to 0. The
// scope is copied oldest first, starting at scopePos, the next slot to be overwritten.
void ModalEngine::publishVisualState() noexcept
{
    EngineVisualState& out = visualState.writeSlot();
    out = EngineVisualState {};

    int sounding = 0;
    double voiceLevel = 0.0;
    double crashLevel = 0.0;
    for (const ModalVoice& v : voices)
    {
        if (! v.active)
            continue;
        ++sounding;
        voiceLevel = std::max (voiceLevel, v.bank.tensionMeter);
        crashLevel = std::max (crashLevel, v.crashEnv);
        for (int k = 0; k < kVisualModeSlots; ++k)
            out.modeLevels[k] = std::max (out.modeLevels[k], static_cast<float> (std::sqrt (std::max (v.bank.slotLevel[k], 0.0))));
    }

    for (int i = 0; i < kScopeLength; ++i)
        out.scope[i] = scopeRing[(scopePos + i) % kScopeLength];

    out.voiceLevel = static_cast<float> (voiceLevel);
    out.shellLevel = static_cast<float> (shell.outputLevel);
    out.bodyLevel = static_cast<float> (body.level);
    out.crashLevel = static_cast<float> (crashLevel);
    out.outputPeak = scopePeak;
    out.activeVoices = sounding;
    for (int i = 0; i < 2; ++i)
    {
        out.lfoPhase[i] = static_cast<float> (modMatrix.lfo[i].phase);
        out.lfoValue[i] = static_cast<float> (modMatrix.lfo[i].output);
    }
    out.arpStep = arpStepDisplay;
    const auto& strings = taraf.configuredFrequencies();
    for (int i = 0; i < kTarafStringCount; ++i)
        out.tarafFrequencies[i] = static_cast<float> (strings[static_cast<size_t> (i)]);

    // Reset here so each snapshot reports the peak over its own interval.
    scopePeak = 0.0f;
    visualState.publish();
}

// Takes any newly published table first, so the SysEx edits apply on top of it. The taraf then
// retunes if either step changed the table; tarafRoot and tarafDecay are not updated.
void ModalEngine::applyTuningMessage (const uint8_t* data, int size) noexcept
{
    const bool newTable = tuning.acquire (liveTuning);
    if (parseMidiTuningSysEx (liveTuning, data, size) || newTable)
        taraf.retune (liveTuning, params.tuningRoot, params.model.decaySec);
}

} // namespace tinar
