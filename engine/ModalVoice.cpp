// ModalVoice: preparation, note starts and the per-sample render at the internal rate.
#include "engine/ModalVoice.h"

#include "engine/DspMath.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tinar
{
namespace
{

constexpr uint32_t kDefaultVoiceSeed = 0xcafebabeu;
constexpr uint32_t kDefaultMalletSeed = 0x9e3779b9u;

// Release and end of voice
constexpr double kReleaseRisePerSec = 125.0; // a released-then-retriggered envelope climbs back in 8 ms
constexpr double kEndFadePerSec = 125.0;     // the end fade lasts 8 ms
constexpr double kBowFadeMul = 0.9985;
constexpr double kBowFadeFloor = 1.0e-5;
constexpr double kReleaseFloor = 1.0e-4;
constexpr double kReleaseMulActive = 0.999999;

// Attack
constexpr double kMaxAttackMs = 500.0;
constexpr double kMinAttackMs = 0.25;
constexpr double kSoftAttackMs = 2.0;      // above this the attack starts from silence
constexpr double kAttackStartLevel = 0.04; // short attacks keep a little of the transient
constexpr int32_t kSlowAttackProfile = 8;
constexpr double kSlowAttackMinMs = 4.5;
constexpr int32_t kNarrowWobbleProfile = 9;

// Retrigger damping: strong right after a start, settling to a floor after about 0.15 s.
constexpr double kRetriggerFloor = 0.12;
constexpr double kRetriggerWidthSec = 0.145;

// Glides of the coefficients, gains and FM depth
constexpr double kGlideRate = 0.0055;
constexpr double kGlideSettled = 1.0e-6;
// A slot's fade from a far move (ModalBank::leapGain): g -> g (1 - rate (1 - g)), an S-curve
// without a corner at either end, about 3.5 ms from its start to kLeapSilent.
constexpr double kLeapFadeRate = 0.1;
constexpr double kLeapSilent = 1.0e-4;
// The share of a slot's outstanding level correction (ModalBank::levelDebt) that each glide step
// applies: about 2 ms.
constexpr double kLevelDebtRate = 0.01;
// A far climb of the pitch (ModalBank::farRise) raises a slot's squared pole sine by at most this
// factor a step, 0.2 % of frequency, four octaves in 30 ms: at the plain glide's pace the lowest
// slots would climb most of the way within a millisecond, faster than their level debt is paid,
// and burst.
constexpr double kRisePerStep = 1.002 * 1.002;
constexpr double kTinyPoleSine = 1.0e-300;

// Steal tail
constexpr double kStealTailMul = 0.965;
constexpr double kStealTailFloor = 1.0e-7;

// String mix glide and modal FM smoothing, per host sample
constexpr double kStringMixStep = 0.008;
// The string's level after a far move of the pitch (ModalVoice::stringLevel) glides as fast as the
// string's loop takes its new length, within a millisecond: slower, the string carried up would be
// heard whole until the level caught up, a burst.
constexpr double kStringLevelStep = 0.025;
constexpr double kStringLevelSettled = 1.0e-6;
constexpr double kStringLeastEnergy = 1.0e-12;
constexpr double kOrbitDepthStep = 0.0042; // the orbit depth's glide: about 5 ms
constexpr double kOrbitDepthSettled = 1.0e-9;
constexpr double kFmSmoothing = 0.68;

// Level measurement
// The levels are measured every 16 internal samples (every 8th host sample below 88.2 kHz), so
// that the meters, the stealing score and the switch to the linear path keep their pace in time.
constexpr int32_t kEnergyIntervalInternal = 16;
constexpr double kHighBandHz = 1400.0;
constexpr double kRunawayDisplacement = 8.0;
constexpr double kRunawayMul = 0.985;
constexpr double kMaxDisplacement = 24.0;

// Crash noise
constexpr double kCrashOn = 0.01;
constexpr double kCrashThreshold = 0.012;
constexpr double kCrashAttack = 0.025;
constexpr double kCrashRelease = 0.004;
constexpr double kCrashNoiseLow = 0.22;
constexpr double kCrashNoiseBand = 0.55;

// Wobble rotors: base rates and random spreads in rad/s; renormalised every 64 samples.
constexpr double kWobbleRate[3] = { 7.31614097167991, 12.313786565010552, 19.9390602538037 };
constexpr double kWobbleSpread[3] = { 3.2119643, 5.4060526, 8.7537338 };
constexpr int32_t kWobbleRenormInterval = 64;

// End-of-voice thresholds
constexpr double kFreezeOn = 0.05;
constexpr double kSilentLevel = 1.0e-9;
constexpr double kSilentExtDrive = 1.0e-7;
constexpr double kSilentSympDrive = 1.0e-6;



ModalVoice::Rotor rotorAt (double angle) noexcept
{
    return { std::cos (angle), std::sin (angle) };
}

void rotate (ModalVoice::Rotor& r, const ModalVoice::Rotor& step) noexcept
{
    const double c = r.c * step.c - r.s * step.s;
    const double s = r.c * step.s + r.s * step.c;
    r = { c, s };
}

// Pulls a rotor back onto the unit circle (one Newton step), so rounding never grows or shrinks it.
void renormalise (ModalVoice::Rotor& r) noexcept
{
    const double q = r.c * r.c + r.s * r.s;
    if (q <= 1.0e-12)
    {
        r = { 1.0, 0.0 };
        return;
    }
    const double g = 0.5 * (3.0 - q);
    r.c *= g;
    r.s *= g;
}

void glide (double& value, double target) noexcept
{
    value += kGlideRate * (target - value);
}

/**
    The factor that keeps a slot's action (its energy over its frequency) through a change of its
    coefficients from (a1, a2) to (b1, b2), for the state y, yPrev. A slowly retuned resonator
    keeps its action by itself, so slow glides and bends are unchanged; a fast, deep pitch
    modulation with a component near twice the frequency of a low, lightly damped slot would
    otherwise pump that slot without end. 1 where either pole pair is real or the state is empty.
*/
double actionKeepingScale (double y, double yPrev, double a1, double a2, double b1, double b2) noexcept
{
    // y^2 - a1 y yPrev - a2 yPrev^2 is the state's energy under (a1, a2), up to a constant;
    // (-4 a2 - a1^2) / (-4 a2) is the squared sine of the pole angle, the slot's frequency.
    constexpr double kTiny = 1.0e-100; // squared below, so well above the double range's floor
    const double sinSqOld = -4.0 * a2 - a1 * a1;
    const double sinSqNew = -4.0 * b2 - b1 * b1;
    const double energyOld = y * y - a1 * y * yPrev - a2 * yPrev * yPrev;
    const double energyNew = y * y - b1 * y * yPrev - b2 * yPrev * yPrev;
    // A positive squared sine makes a2 negative as well, so the ratio below is positive.
    const bool usable = (sinSqOld > kTiny) & (sinSqNew > kTiny) & (energyOld > kTiny) & (energyNew > kTiny);
    // scale^4 = (energyOld / energyNew)^2 x (frequencyNew / frequencyOld)^2, written with one
    // division and branch-free, so the glide loop stays vectorised.
    const double num = usable ? energyOld * energyOld * sinSqNew * a2 : 1.0;
    const double den = usable ? energyNew * energyNew * sinSqOld * b2 : 1.0;
    return std::sqrt (std::sqrt (num / den));
}

/**
    One glide step of every slot of the bank: a slot fading from a far move fades, the others glide
    their coefficients and gains and keep their action, and what a far glide owes passes into its
    level debt. Bounded, no slot's a1 glides below its entry in a1Floor (a far climb's pace); the
    plain step, the one nearly every glide takes, is compiled without the bound.
*/
template <bool bounded>
void glideSlots (ModalBank& bank, const double* a1Floor, double* fromA1, double* fromA2) noexcept
{
#pragma omp simd
    for (int k = 0; k < kModeSlots; ++k)
    {
        const double oldA1 = bank.a1[k];
        const double oldA2 = bank.a2[k];
        // A slot fading from a far move holds its pitch until it is silent, then takes its new one at once.
        const double lg = bank.leapGain[k];
        const bool leaping = lg < 1.0;
        const double nextGain = lg * (1.0 - kLeapFadeRate * (1.0 - lg));
        const bool faded = nextGain < kLeapSilent;
        const double stateGain = faded ? 0.0 : nextGain / std::max (lg, kLeapSilent);
        bank.leapGain[k] = (leaping & ! faded) ? nextGain : 1.0;
        bank.modeY[k] *= leaping ? stateGain : 1.0;
        bank.modeYPrev[k] *= leaping ? stateGain : 1.0;
        double glidedA1 = oldA1 + kGlideRate * (bank.a1Target[k] - oldA1);
        if constexpr (bounded)
            glidedA1 = std::max (glidedA1, a1Floor[k]);
        const double glidedA2 = oldA2 + kGlideRate * (bank.a2Target[k] - oldA2);
        bank.a1[k] = leaping ? (faded ? bank.a1Target[k] : oldA1) : glidedA1;
        bank.a2[k] = leaping ? (faded ? bank.a2Target[k] : oldA2) : glidedA2;
        glide (bank.gainCentre[k], bank.gainCentreTarget[k]);
        glide (bank.gainLeft[k], bank.gainLeftTarget[k]);
        glide (bank.gainRight[k], bank.gainRightTarget[k]);
        // On a far glide the state's corrections swing with the oscillation's phase from one step
        // to the next; applied at once they would step the slot's output, a click. They join the
        // slot's level debt instead, which each step pays a little of, so the loudness bends.
        const double action = actionKeepingScale (bank.modeY[k], bank.modeYPrev[k], oldA1, oldA2, bank.a1[k], bank.a2[k]);
        const bool far = bank.farGlide[k] != 0.0;
        const bool restarted = leaping & faded;
        const double debt = restarted ? 1.0 : bank.levelDebt[k] * (far ? action : 1.0);
        const double now = 1.0 + kLevelDebtRate * (debt - 1.0);
        bank.levelDebt[k] = debt / now;
        bank.farGlide[k] = restarted ? 0.0 : bank.farGlide[k];
        fromA1[k] = oldA1;
        fromA2[k] = oldA2;
        const double s = (far ? 1.0 : action) * now;
        bank.modeY[k] *= s;
        bank.modeYPrev[k] *= s;
    }
}

// A random-walk timer: counts samples of `rate` down and draws a new bipolar target when it runs out.
void stepWalk (ModalVoice::RandomWalk& walk, uint32_t& rng, double baseSec, double spreadSec, double divisor,
               double rate) noexcept
{
    if (--walk.timer >= 1)
        return;
    walk.target = randomBipolar (rng);
    const double u = randomUnipolar (rng);
    walk.timer = std::max (static_cast<int32_t> ((baseSec + u * spreadSec) / divisor * rate), int32_t { 1 });
}

} // namespace

void ModalVoice::fillModeArray24 (double (&array)[kModeSlots], double value) noexcept
{
    std::fill (array, array + kModeSlots, value);
}

void ModalVoice::settleSlotMoves() noexcept
{
    fillModeArray24 (bank.leapGain, 1.0);
    fillModeArray24 (bank.levelDebt, 1.0);
    fillModeArray24 (bank.farGlide, 0.0);
    bank.anyFarGlide = false;
    fillModeArray24 (bank.farRise, 0.0);
    bank.anyFarRise = false;
    bank.pitchLevelling = false;
    fillModeArray24 (bank.levelPending, 0.0);
    bank.anyLevelPending = false;
}

void ModalVoice::prepare (double newHostRate, uint32_t seed)
{
    hostRate = usableSampleRate (newHostRate);
    // The bank runs at twice the host rate below kHighHostRate and at the host rate from there
    // up: the internal rate never drops below what 44.1 kHz already uses, and every partial stays audible.
    const bool highRate = isHighHostRate (hostRate);
    bankPasses = highRate ? 1 : 2;
    passWeight = 1.0 / bankPasses;
    internalRate = bankPasses * hostRate;
    internalDt = 1.0 / internalRate;
    bowFadeMul = poleAtRate (kBowFadeMul, highRate);
    stealTailMul = poleAtRate (kStealTailMul, highRate);
    stringMixStep = stepAtRate (kStringMixStep, highRate);
    stringLevelStep = stepAtRate (kStringLevelStep, highRate);
    orbitDepthStep = stepAtRate (kOrbitDepthStep, highRate);
    fmSmoothing = stepAtRate (kFmSmoothing, highRate);
    crashAttack = stepAtRate (kCrashAttack, highRate);
    crashRelease = stepAtRate (kCrashRelease, highRate);
    crashNoiseSteps[0] = stepAtRate (kCrashNoiseLow, highRate);
    crashNoiseSteps[1] = stepAtRate (kCrashNoiseBand, highRate);
    crashNoiseScale = highRate ? 2.0 : 1.0;
    walkRate = voicedRate (hostRate);

    mallet.prepare (internalRate, seed != 0 ? seed : kDefaultMalletSeed);
    string.prepare (hostRate);

    rng = seed != 0 ? seed : kDefaultVoiceSeed;
    reset();
}

void ModalVoice::reset() noexcept
{
    fillModeArray24 (bank.modeY, 0.0);
    fillModeArray24 (bank.modeYPrev, 0.0);
    settleSlotMoves();
    mallet.reset();
    bank.nonlinearOmega = noteOmega;
    bank.tensionState = std::sqrt (8.0) * bank.nonlinearOmega;
    string.reset();
    stringMix = stringMixTarget = stringExcite = 0.0;
    restoreStringLevel();
    stringLevel = 1.0;
    stringShellCouple = 0.55;

    active = releasing = finishing = bank.rampActive = false;
    keyHeld = false;
    bowFade = releaseEnv = releaseMul = attackEnv = 1.0;
    endFade = attackInc = 0.0;
    note = -1;
    channel = 1;
    serial = 0;
    mpeBendTarget = mpeBend = mpePressureTarget = mpePressure = mpeSlideTarget = mpeSlide = 0.0;
    mpeActive = false;

    bank.peakEnergy = levelScore = highBandLevel = bank.tensionMeter = 0.0;
    ageSamples = 0;
    bank.bankCounter = 0;
    energyCounter = 0;
    crashEnv = 0.0;
    std::fill (std::begin (crashNoise), std::end (crashNoise), 0.0);
    fillModeArray24 (bank.slotLevel, 0.0);
    std::fill (std::begin (decimA), std::end (decimA), 0.0);
    std::fill (std::begin (decimB), std::end (decimB), 0.0);
    strikePosOffset = strikePhaseOffset = velocityAmp = velocityAmp24 = 0.0;
    swellProgress = 1.0;
    swellInc = swellAmount = 0.0;
    fmPhase = fmPhaseInc = fmDepth = fmDepthTarget = 0.0;
    fmCentre = fmLeft = fmRight = 0.0;
    std::fill (std::begin (stealTail), std::end (stealTail), 0.0);
    std::fill (std::begin (lastOut), std::end (lastOut), 0.0);
    std::fill (std::begin (stealTailString), std::end (stealTailString), 0.0);
    std::fill (std::begin (stealTailSend), std::end (stealTailSend), 0.0);
    std::fill (std::begin (lastString), std::end (lastString), 0.0);
    std::fill (std::begin (lastSend), std::end (lastSend), 0.0);
    stringOutLeft = stringOutRight = 0.0;

    bank.mainModeCount = kMainModeSlots;
    bank.modeCount = kModeSlots;
    fillModeArray24 (bank.poleLimit, 0.0);
    fillModeArray24 (bank.a1Headroom, 0.0);
    fillModeArray24 (bank.hfWeight, 1.0);
    fillModeArray24 (bank.baseRatio, 1.0);
    fillModeArray24 (bank.panLeft, 1.0);
    fillModeArray24 (bank.panRight, 1.0);
    std::fill (std::begin (orbitLeft), std::end (orbitLeft), 1.0);
    std::fill (std::begin (orbitRight), std::end (orbitRight), 1.0);
    chaosOffsetOdd = chaosOffsetEven = 0.0;
    bank.couplingTripleCount = 0;
    fillModeArray24 (bank.strikeVariation, 1.0);
    bank.glideExcite = 0.0;
    bank.glideDecay = 0.999;
    std::fill (std::begin (wobbleRotor), std::end (wobbleRotor), Rotor {});
    std::fill (std::begin (wobbleStep), std::end (wobbleStep), Rotor {});
    wobbleDepth = 0.0;
    wobbleCounter = 0;
    bank.linearMode = false;
    bank.couplingCollapsed = false;
    bank.nonlinearBlend = 1.0;
    bank.bloomHeld = false;
    glideParity = false;
}

void ModalVoice::start (int32_t newNote, double velocity, const ModelParams& params, uint64_t newSerial,
                        double freqHz, int32_t newChannel, bool matchChannel) noexcept
{
    const bool retrigger = active && newNote == note && (! matchChannel || newChannel == channel) && ! finishing;
    const bool stolen = active && ! retrigger;
    const int32_t profileIndex = std::clamp (params.profile, 0, kNumInstrumentProfiles - 1);
    const InstrumentProfile& profile = instrumentProfile (profileIndex);

    channel = newChannel;
    serial = newSerial;
    note = newNote;
    keyHeld = true;
    releasing = false;
    bowFade = 1.0;
    finishing = false;

    if (retrigger)
    {
        // The new strike is struck where the modes sound now, and the string is heard whole again.
        bank.settleLevelPitch (soundPitchSemis (cachedParams));
        restoreStringLevel();
        const double t = ageSamples / std::max (hostRate, kMinSampleRate);
        ageSamples = 0;
        const double x = t / kRetriggerWidthSec;
        retriggerDamp = std::clamp (kRetriggerFloor + (1.0 - kRetriggerFloor) / (1.0 + x * x), kRetriggerFloor, 1.0);
    }
    else
    {
        releaseEnv = 1.0;
        // lastOut holds the old note without its own tail, so a voice stolen twice in quick
        // succession hands over each output once.
        for (int i = 0; i < 3; ++i)
            stealTail[i] = stolen ? stealTail[i] + lastOut[i] : 0.0;
        for (int i = 0; i < 2; ++i)
        {
            stealTailString[i] = stolen ? stealTailString[i] + lastString[i] : 0.0;
            stealTailSend[i] = stolen ? stealTailSend[i] + lastSend[i] : 0.0;
        }
        fillModeArray24 (bank.modeY, 0.0);
        fillModeArray24 (bank.modeYPrev, 0.0);
        settleSlotMoves();
        bank.bloomHeld = false;
        string.reset();
        stringExcite = 0.0;
        restoreStringLevel();
        stringLevel = 1.0;
        std::fill (std::begin (decimA), std::end (decimA), 0.0);
        std::fill (std::begin (decimB), std::end (decimB), 0.0);
        fmCentre = fmLeft = fmRight = 0.0;
        highBandLevel = crashEnv = 0.0;
        endFade = 1.0;
        active = true;
        retriggerDamp = 0.0;
        ageSamples = 0;
        mpeBendTarget = mpeBend = mpePressureTarget = mpePressure = mpeSlideTarget = mpeSlide = 0.0;
        mpeActive = false;

        double a = std::clamp (params.attackMs, 0.0, kMaxAttackMs);
        if (profileIndex == kSlowAttackProfile)
            a = std::max (a, kSlowAttackMinMs);
        if (a > kMinAttackMs)
        {
            attackEnv = params.attackMs > kSoftAttackMs ? 0.0 : kAttackStartLevel;
            attackInc = 1.0 / (a * 0.001 * hostRate);
        }
        else
        {
            attackEnv = 1.0;
            attackInc = 0.0;
        }
        fmPhase = 0.0;
    }

    registerFactor = std::clamp ((newNote - 55) / 29.0, 0.0, 1.0);
    displacementScale = 0.00105 - 0.00047 * registerFactor;

    const double h = std::clamp (params.humanize, 0.0, 1.0);
    const double jitter = h * (0.0025 * randomUnipolar (rng) - 0.00125); // octaves
    if (freqHz > 1.0)
        noteFreq = std::clamp (freqHz * std::exp2 (jitter), 8.0, 18000.0);
    else
        noteFreq = 440.0 * std::exp2 (jitter + (newNote - 69) / 12.0);
    noteOmega = kTwoPi * noteFreq;
    bank.nonlinearOmega = noteOmega;
    modalMass = std::clamp (29.592 / std::max (noteOmega, 180.0), 0.004, 0.065);

    // The mallet lands on the surface where the ringing modes have moved it.
    double surface = 0.0;
    if (retrigger)
    {
        for (int k = 0; k < kModeSlots; ++k)
            if (bank.modeActive[k])
                surface += bank.strikeWeight[k] * bank.modeY[k];
        surface *= displacementScale;
    }

    velocityAmp = std::clamp (std::pow (std::clamp (velocity, 0.01, 1.0), 0.32 + 0.88 * params.velocitySens), 0.0, 1.2);
    velocityAmp24 = std::pow (velocityAmp, 2.4);

    hitGain = std::clamp (1.0 + h * (0.32 * randomUnipolar (rng) - 0.16), 0.84, 1.22);
    const double splitVariation = h * (0.28 * randomUnipolar (rng) - 0.14);
    for (int k = 0; k < kModeSlots; ++k)
    {
        const double u = randomUnipolar (rng);
        double r = k < 3 ? 1.0 + h * (0.044 * u - 0.022) : 1.0 + h * (0.27 * u - 0.135);
        if (profile.sign[k] != 0)
            r *= 1.0 + splitVariation * profile.sign[k];
        bank.strikeVariation[k] = std::clamp (r, 0.78, 1.32);
    }

    const double g = std::clamp (params.pitchGlide, 0.0, 1.0);
    bank.glideExcite = std::max (bank.glideExcite, g * velocityAmp24 * (0.002925 + 0.002475 * registerFactor));
    bank.glideDecay = std::exp (-62.5 / internalRate);

    wobbleDepth = profileIndex == kNarrowWobbleProfile ? 0.04 + 0.06 * h : 0.06 + 0.09 * h;
    if (! retrigger)
    {
        for (int i = 0; i < 3; ++i)
        {
            wobbleRotor[i] = rotorAt (kTwoPi * randomUnipolar (rng));
            wobbleStep[i] = rotorAt ((kWobbleRate[i] + kWobbleSpread[i] * randomUnipolar (rng)) / hostRate);
        }
        wobbleCounter = 0;
    }

    levelScore = std::max (levelScore, 1.0);
    bank.peakEnergy = std::max (bank.peakEnergy, 1.0);
    bank.linearMode = false;
    bank.couplingCollapsed = false;
    bank.nonlinearBlend = 1.0;

    const double s = std::clamp (params.reverseSwell, 0.0, 1.0);
    const bool swell = s > 0.01;
    const double force = swell ? velocityAmp * (1.0 - 0.85 * s) : velocityAmp;
    mallet.prepareStrike (force, params.malletHardness, params.malletMass, params.malletNoise, params.humanize, surface,
                          strikePosOffset, strikePhaseOffset, params.clapperMetal);
    if (swell)
    {
        swellInc = 1.0 / ((0.06 + 0.52 * s) * internalRate);
        swellProgress = 0.0;
        swellAmount = s * velocityAmp;
    }
    else
    {
        swellProgress = 1.0;
        swellAmount = 0.0;
    }

    computeModes (params, ! retrigger);

    if (! retrigger)
    {
        bank.tensionState = std::sqrt (2.0 * bank.couplingEnergy (bank.modeY));
        // Slots above the new note's count are never measured again: clear their display bars.
        std::fill (bank.slotLevel + bank.modeCount, bank.slotLevel + kModeSlots, 0.0);
    }

    if (stringMix > kSettledAmount)
        pluckString (params);
}

void ModalVoice::pluckString (const ModelParams& params) noexcept
{
    const double semis = params.transposeSemis + params.pitchOffsetSemis + 0.01 * params.fineTuneCents;
    const double factor = std::abs (semis) > kSettledAmount ? std::exp2 (std::clamp (semis, -48.0, 48.0) / 12.0) : 1.0;
    string.tune (factor * noteFreq, params.doubletSplit, true, params.decaySec, params.hfDamping, params.stringDamp,
                 params.stringStiff, params.stringJawari);
    string.start (params.strikePos, velocityAmp);
}

void ModalVoice::applyModalFm (double& centre, double& left, double& right) noexcept
{
    fmPhase += fmPhaseInc;
    // The increment can exceed a full turn at high notes and ratios: wrap by whole turns.
    if (fmPhase >= kTwoPi)
        fmPhase -= kTwoPi * std::floor (fmPhase / kTwoPi);

    const double d = fmDepth;
    const double theta = fmPhase + 1.45 * d * std::tanh (1.45 * bank.modeY[0] + 0.75 * bank.modeY[1]);
    const double s = std::sin (theta);
    const double k = std::cos (theta);
    const double b = 0.78 * d;
    const double m = 1.0 - 0.5 * b;
    const double g = 0.65 * centre;
    const double c = fmSmoothing;
    fmCentre += c * (centre * (1.0 - 0.42 * b) + 0.62 * b * s * centre - fmCentre);
    fmLeft += c * (b * s * (g + left) + m * left - fmLeft);
    fmRight += c * (b * k * (g + right) + m * right - fmRight);
    centre = fmCentre;
    left = fmLeft;
    right = fmRight;
}

TINAR_HOT_CLONES void ModalVoice::renderSample (double extDrive, double sympDrive, const ModelParams& params,
                                                double& centre, double& left, double& right, double& shellSendA,
                                                double& shellSendB) noexcept
{
    if (! beginSample (extDrive, sympDrive, params))
    {
        centre = left = right = shellSendA = shellSendB = 0.0;
        return;
    }
    ModalVoice* self = this;
    renderBankPasses (&self, 1);
    finishSample (params, centre, left, right, shellSendA, shellSendB);
}

TINAR_HOT_CLONES bool ModalVoice::beginSample (double extDrive, double sympDrive, const ModelParams& params) noexcept
{
    if (! active)
    {
        stringOutLeft = stringOutRight = 0.0;
        return false;
    }

    if (ageSamples < std::numeric_limits<int32_t>::max())
        ++ageSamples;

    advanceRelease();
    if (finishing)
    {
        endFade -= kEndFadePerSec / hostRate;
        if (endFade <= 0.0)
        {
            endFade = 0.0;
            active = false;
            stringOutLeft = stringOutRight = 0.0;
            return false;
        }
    }

    if (bank.rampActive)
    {
        // The glides step once per pair of internal samples, so they take the same time at every
        // host rate: on every host sample below 88.2 kHz, on every other one from there up.
        glideParity = bankPasses == 2 || ! glideParity;
        if (glideParity)
            advanceGlides();
    }
    advanceChaos();
    advanceOrbit();
    advanceWobble();

    stringExcite = 0.0;
    sampleExtDrive = extDrive;
    sampleSympDrive = sympDrive;
    sampleBow = bowFade * params.bowDrive;
    sampleSendA = 0.0;
    sampleSendB = 0.0;
    return true;
}

TINAR_HOT_CLONES void ModalVoice::finishSample (const ModelParams& params, double& centre, double& left, double& right,
                                                double& shellSendA, double& shellSendB) noexcept
{
    const double extDrive = sampleExtDrive;
    const double sympDrive = sampleSympDrive;
    const double bow = sampleBow;
    const double sumA = sampleSendA;
    const double sumB = sampleSendB;

    if (attackEnv < 1.0)
        attackEnv = std::min (attackEnv + attackInc, 1.0);
    const double gain = attackEnv * endFade * releaseEnv;
    double out[3] = { gain * decimB[0], gain * decimB[1], gain * decimB[2] };
    double sendA = passWeight * gain * sumA;
    double sendB = passWeight * gain * sumB;

    if (fmDepth > kSettledAmount)
    {
        applyModalFm (out[0], out[1], out[2]);
    }
    else
    {
        fmCentre = out[0];
        fmLeft = out[1];
        fmRight = out[2];
    }

    const bool tailSounding = std::abs (stealTail[0]) + std::abs (stealTail[1]) + std::abs (stealTail[2])
                                  + std::abs (stealTailString[0]) + std::abs (stealTailString[1])
                                  + std::abs (stealTailSend[0]) + std::abs (stealTailSend[1])
                              > kStealTailFloor;
    for (int i = 0; i < 3; ++i)
    {
        lastOut[i] = out[i];
        if (tailSounding)
        {
            out[i] += stealTail[i];
            stealTail[i] *= stealTailMul;
        }
    }

    stringMix += stringMixStep * (stringMixTarget - stringMix);
    if (stringLevel != stringLevelTarget)
    {
        stringLevel += stringLevelStep * (stringLevelTarget - stringLevel);
        if (std::abs (stringLevelTarget - stringLevel) < kStringLevelSettled * stringLevelTarget)
            stringLevel = stringLevelTarget;
    }
    if (stringMix > kSettledAmount || string.active)
    {
        const double shellDrive = fastTanh (0.8 * (decimB[0] + sympDrive));
        double sl = 0.0, sr = 0.0, sf = 0.0;
        string.process (passWeight * stringExcite + 0.45 * extDrive, 0.28 * shellDrive * stringShellCouple, bow,
                        params.stereoSpread, sl, sr, sf);
        const double duck = 1.0 - 0.88 * stringMix;
        for (double& o : out)
            o *= duck;
        const double heard = gain * stringLevel;
        stringOutLeft = heard * 1.35 * stringMix * sl;
        stringOutRight = heard * 1.35 * stringMix * sr;
        sendA += heard * stringMix * sf * stringShellCouple * 0.24;
        sendB += heard * stringMix * sf * stringShellCouple * 0.16;
    }
    else
    {
        stringOutLeft = stringOutRight = 0.0;
    }

    lastString[0] = stringOutLeft;
    lastString[1] = stringOutRight;
    lastSend[0] = sendA;
    lastSend[1] = sendB;
    if (tailSounding)
    {
        stringOutLeft += stealTailString[0];
        stringOutRight += stealTailString[1];
        sendA += stealTailSend[0];
        sendB += stealTailSend[1];
        for (int i = 0; i < 2; ++i)
        {
            stealTailString[i] *= stealTailMul;
            stealTailSend[i] *= stealTailMul;
        }
    }

    if (++energyCounter >= (bankPasses == 1 ? kEnergyIntervalInternal : kEnergyIntervalInternal / 2))
    {
        energyCounter = 0;
        measureLevels();
        if (stringHeldEnergy > 0.0)
            holdStringLevel();
    }

    addCrash (out[1], out[2]);

    centre = out[0];
    left = out[1];
    right = out[2];
    shellSendA = sendA;
    shellSendB = sendB;

    // The test reads the drives on one sample, and a drive that swings passes near 0 on some:
    // from kHighHostRate up it looks only on the samples of half the rate, or a voice kept only
    // by a swinging drive would end twice as soon.
    if (onVoicedSample() && ! keyHeld && mallet.isIdle() && ! string.active && freezeAmount < kFreezeOn && swellProgress >= 1.0
        && levelScore < kSilentLevel && std::abs (extDrive) < kSilentExtDrive && std::abs (sympDrive) < kSilentSympDrive)
        finishing = true;
}

void ModalVoice::restoreStringLevel() noexcept
{
    stringLevelTarget = stringShare = 1.0;
    stringHeldEnergy = 0.0;
}

void ModalVoice::shareStringLevel (double share) noexcept
{
    stringShare = std::min (stringShare * share, 1.0);
    if (stringShare >= 1.0)
    {
        restoreStringLevel();
        return;
    }
    if (stringHeldEnergy <= 0.0)
        stringHeldEnergy = std::max (string.energySlow, kStringLeastEnergy);
    holdStringLevel();
}

void ModalVoice::holdStringLevel() noexcept
{
    const double energy = string.energySlow;
    const double cap = energy > stringHeldEnergy ? std::sqrt (stringHeldEnergy / energy) : 1.0;
    stringLevelTarget = stringShare * cap;
}

void ModalVoice::advanceRelease() noexcept
{
    if (releasing)
    {
        bowFade *= bowFadeMul;
        if (bowFade < kBowFadeFloor)
            bowFade = 0.0;
        if (releaseMul < kReleaseMulActive)
        {
            releaseEnv *= releaseMul;
            if (releaseEnv < kReleaseFloor)
            {
                releaseEnv = 0.0;
                finishing = true;
            }
        }
        return;
    }
    if (releaseEnv < 1.0)
        releaseEnv = std::min (releaseEnv + kReleaseRisePerSec / hostRate, 1.0);
}

TINAR_HOT_CLONES void ModalVoice::advanceGlides() noexcept
{
    double d = std::abs (fmDepthTarget - fmDepth);
#pragma omp simd reduction(max : d)
    for (int k = 0; k < kModeSlots; ++k)
    {
        const double slot = std::abs (bank.a1Target[k] - bank.a1[k]) + std::abs (bank.a2Target[k] - bank.a2[k])
                            + std::abs (bank.gainCentreTarget[k] - bank.gainCentre[k]) + std::abs (bank.gainLeftTarget[k] - bank.gainLeft[k])
                            + std::abs (bank.gainRightTarget[k] - bank.gainRight[k]);
        d = std::max (d, slot);
    }
    // A level a far move of the pitch still has to settle passes into the debt at the pace the debt
    // is paid: the two in turn bend the loudness without a corner where it starts, which a debt
    // taken at once would make, a click.
    if (bank.anyLevelPending)
    {
        double pending = 0.0;
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double step = kLevelDebtRate * bank.levelPending[k];
            bank.levelDebt[k] *= std::exp (step);
            bank.levelPending[k] -= step;
            pending = std::max (pending, std::abs (bank.levelPending[k]));
        }
        bank.anyLevelPending = pending > kGlideSettled;
        if (! bank.anyLevelPending)
            fillModeArray24 (bank.levelPending, 0.0);
        d = std::max (d, pending);
    }

    if (d < kGlideSettled)
    {
        fmDepth = fmDepthTarget;
        std::copy (bank.a1Target, bank.a1Target + kModeSlots, bank.a1);
        std::copy (bank.a2Target, bank.a2Target + kModeSlots, bank.a2);
        std::copy (bank.gainCentreTarget, bank.gainCentreTarget + kModeSlots, bank.gainCentre);
        std::copy (bank.gainLeftTarget, bank.gainLeftTarget + kModeSlots, bank.gainLeft);
        std::copy (bank.gainRightTarget, bank.gainRightTarget + kModeSlots, bank.gainRight);
        settleSlotMoves();
        bank.nonlinearOmega = bank.pitchOmega;
        bank.rampActive = false;
        return;
    }

    glide (fmDepth, fmDepthTarget);
    double fromA1[kModeSlots], fromA2[kModeSlots];
    if (bank.anyFarRise)
    {
        // The lowest a1 each slot may glide to on this step: a far climb's bound, else none.
        double a1Floor[kModeSlots];
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double nextA2 = bank.a2[k] + kGlideRate * (bank.a2Target[k] - bank.a2[k]);
            const double sinSq = std::min (ModalBank::poleSineSq (bank.a1[k], bank.a2[k]) * kRisePerStep,
                                           ModalBank::poleSineSq (bank.a1Target[k], bank.a2Target[k]));
            const bool climbing = bank.farRise[k] != 0.0 && bank.a1Target[k] < bank.a1[k];
            a1Floor[k] = climbing ? std::sqrt (std::max (-4.0 * nextA2 * (1.0 - sinSq), 0.0))
                                  : std::numeric_limits<double>::lowest();
        }
        glideSlots<true> (bank, a1Floor, fromA1, fromA2);
    }
    else
    {
        glideSlots<false> (bank, nullptr, fromA1, fromA2);
    }
    // What keeps a far glide's energy beyond its action: the fourth root of the ratio of its squared
    // frequencies, into the debt as well. Its own pass, so that the plain glides' arithmetic above
    // stays as it was.
    if (bank.anyFarGlide)
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double from = ModalBank::poleSineSq (fromA1[k], fromA2[k]);
            const double to = ModalBank::poleSineSq (bank.a1[k], bank.a2[k]);
            const bool usable = (bank.farGlide[k] != 0.0) & (from > 0.0) & (to > 0.0);
            bank.levelDebt[k] *= usable ? std::sqrt (std::sqrt (from / std::max (to, kTinyPoleSine))) : 1.0;
        }
    if (bank.anyFarRise)
        bank.followFarRise();
    bank.updateGlidePoleLimits();
}

void ModalVoice::advanceChaos() noexcept
{
    const double c = chaosAmount;
    if (c <= kSettledAmount)
        return;
    RandomWalk& odd = chaosWalk[0];
    RandomWalk& even = chaosWalk[1];
    if (onVoicedSample())
    {
        stepWalk (odd, rng, 0.018, 0.075 - 0.04875 * c, 1.0, walkRate);
        stepWalk (even, rng, 0.022, 0.088 - 0.0572 * c, 1.0, walkRate);
    }
    const double k = chaosStep;
    odd.smooth += k * (odd.target - odd.smooth);
    even.smooth += k * (even.target - even.smooth);
    chaosOffsetOdd = 0.22 * c * odd.smooth;
    chaosOffsetEven = 0.28 * c * even.smooth;
}

void ModalVoice::advanceOrbit() noexcept
{
    const double o = orbitAmount;
    if (orbitDepth != o)
    {
        orbitDepth += orbitDepthStep * (o - orbitDepth);
        if (std::abs (orbitDepth - o) < kOrbitDepthSettled)
            orbitDepth = o;
    }
    const double depth = orbitDepth;
    if (o <= kSettledAmount && depth <= kSettledAmount)
    {
        std::fill (std::begin (orbitLeft), std::end (orbitLeft), 1.0);
        std::fill (std::begin (orbitRight), std::end (orbitRight), 1.0);
        return;
    }
    const double m = 1.0 + 2.8 * o;
    RandomWalk* walk = orbitWalk;
    if (onVoicedSample())
    {
        stepWalk (walk[0], rng, 0.16, 0.45, m, walkRate);
        stepWalk (walk[1], rng, 0.11, 0.34, m, walkRate);
        stepWalk (walk[2], rng, 0.07, 0.25, m, walkRate);
    }
    for (int i = 0; i < 3; ++i)
        walk[i].smooth += orbitSteps[i] * (walk[i].target - walk[i].smooth);
    const double mm = depth * walk[0].smooth;
    const double ll = depth * walk[1].smooth;
    const double nn = depth * walk[2].smooth;
    orbitLeft[0] = 1.0 - 0.72 * mm;
    orbitLeft[1] = 1.0 + 0.85 * ll;
    orbitLeft[2] = 1.0 - 0.94 * nn;
    orbitRight[0] = 1.0 + 0.72 * mm;
    orbitRight[1] = 1.0 - 0.85 * ll;
    orbitRight[2] = 1.0 + 0.94 * nn;
}

TINAR_HOT_CLONES void ModalVoice::advanceWobble() noexcept
{
    const double w = wobbleDepth;
    if (w <= kSettledAmount)
        return;
    rotate (wobbleRotor[0], wobbleStep[0]);
    rotate (wobbleRotor[1], wobbleStep[1]);
    rotate (wobbleRotor[2], wobbleStep[2]);
    if (++wobbleCounter >= kWobbleRenormInterval)
    {
        wobbleCounter = 0;
        renormalise (wobbleRotor[0]);
        renormalise (wobbleRotor[1]);
        renormalise (wobbleRotor[2]);
    }
    const Rotor& r1 = wobbleRotor[0];
    const Rotor& r2 = wobbleRotor[1];
    const Rotor& r3 = wobbleRotor[2];
    const double c2 = 0.25 * w * r2.c;
    orbitLeft[0] *= 1.0 + c2;
    orbitRight[0] *= 1.0 - c2;
    const double a = w * (0.55 * r2.s - 0.35 * r3.c);
    orbitLeft[1] *= 1.0 + a;
    orbitRight[1] *= 1.0 - a;
    const double b = w * (0.38 * r1.c + 0.72 * r3.s);
    orbitLeft[2] *= 1.0 + b;
    orbitRight[2] *= 1.0 - b;
}

TINAR_HOT_CLONES void ModalVoice::measureLevels() noexcept
{
    const double v = internalRate / std::max (noteOmega, 60.0);
    const int n = bank.rampActive ? kModeSlots : bank.modeCount;
    // The guards almost never trip: all slots are checked at once, and only then slot by slot.
    // A NaN fails its comparison and so does an infinity, so this is the guards' condition.
    bool runaway = false;
#pragma omp simd reduction(| : runaway)
    for (int k = 0; k < n; ++k)
        runaway |= ! ((std::abs (bank.modeY[k]) <= kRunawayDisplacement)
                      & (std::abs (bank.modeYPrev[k]) <= std::numeric_limits<double>::max()));
    if (runaway)
    {
        for (int k = 0; k < n; ++k)
        {
            if (! std::isfinite (bank.modeY[k]) || ! std::isfinite (bank.modeYPrev[k]))
                bank.modeY[k] = bank.modeYPrev[k] = 0.0;
            if (std::abs (bank.modeY[k]) > kRunawayDisplacement)
            {
                bank.modeY[k] = std::clamp (bank.modeY[k] * kRunawayMul, -kMaxDisplacement, kMaxDisplacement);
                bank.modeYPrev[k] = std::clamp (bank.modeYPrev[k] * kRunawayMul, -kMaxDisplacement, kMaxDisplacement);
            }
        }
    }

    // Each slot's energy side by side; the sums then add them in slot order, as one loop would.
    double energy[kModeSlots];
#pragma omp simd
    for (int k = 0; k < n; ++k)
    {
        const double y = bank.modeY[k];
        const double dy = (y - bank.modeYPrev[k]) * v;
        const double e = y * y + dy * dy;
        energy[k] = e;
        bank.slotLevel[k] = 0.65 * bank.slotLevel[k] + 0.35 * e;
    }
    double total = 0.0;
    double high = 0.0;
    for (int k = 0; k < n; ++k)
    {
        total += energy[k];
        // The energies are never negative, so adding 0 leaves the sum as it is.
        high += bank.modeFreq[k] > kHighBandHz ? energy[k] : 0.0;
    }
    double main = 0.0;
    for (int k = 0; k < std::min (n, kMainModeSlots); ++k)
        main += bank.modeY[k] * bank.modeY[k];

    if (! std::isfinite (bank.tensionState) || std::abs (bank.tensionState) > 12.0 * std::sqrt (8.0) * bank.nonlinearOmega)
        bank.tensionState = std::sqrt (2.0 * bank.couplingEnergy (bank.modeY));

    levelScore = 0.85 * levelScore + 0.15 * total;
    highBandLevel = 0.72 * highBandLevel + 0.28 * high;
    bank.peakEnergy = std::max (main, 0.992 * bank.peakEnergy);
}

void ModalVoice::addCrash (double& left, double& right) noexcept
{
    const double c = crashAmount;
    const double target = (c > kCrashOn && highBandLevel > kCrashThreshold)
                              ? c * std::tanh (3.5 * (highBandLevel - kCrashThreshold))
                              : 0.0;
    crashEnv += (crashEnv < target ? crashAttack : crashRelease) * (target - crashEnv);

    if (crashEnv <= kSettledAmount)
    {
        crashEnv = 0.0;
        return;
    }
    if (c <= kCrashOn)
        return;
    // From kHighHostRate up the noise is drawn on every other sample, 0 between: the very noise
    // of half the rate, so the voice's random draws stay in step with it.
    const double n = onVoicedSample() ? randomBipolar (rng) * crashNoiseScale : 0.0;
    double* stage = crashNoise;
    const double low = crashNoiseSteps[0];
    const double band = crashNoiseSteps[1];
    stage[0] += low * (n - stage[0]);
    stage[1] += band * (n - stage[0] - stage[1]);
    stage[2] += band * (stage[1] - stage[2]);
    const double x = crashEnv * stage[2];
    left += endFade * 0.28 * x;
    right -= endFade * 0.238 * x;
}

} // namespace tinar

//==============================================================================
// Sympathetic companion start
namespace tinar
{
namespace
{
constexpr double kCompanionVelocityAmp = 0.25;
constexpr double kCompanionStartLevel = 1.0;
constexpr double kCompanionWobbleDepth = 0.06;
constexpr double kCompanionWobbleHz1 = 1.45;
constexpr double kCompanionWobbleHz2 = 2.41;
constexpr double kCompanionWobbleHz3 = 3.79;

ModalVoice::Rotor companionWobbleStep (double hz, double hostRate) noexcept
{
    const double angle = kTwoPi * hz / hostRate;
    return { std::cos (angle), std::sin (angle) };
}
} // namespace

void ModalVoice::startSympathetic (int32_t newNote, const ModelParams& params, uint64_t newSerial, double freqHz) noexcept
{
    note = newNote;
    channel = 1;
    serial = newSerial;
    active = true;
    keyHeld = false;
    releasing = true;
    finishing = false;
    endFade = 1.0;
    // A voice whose release ran out holds its release envelope at 0: the companion would hold a
    // voice and couple without ever being heard.
    releaseEnv = 1.0;
    bowFade = 0.0;
    mpeBendTarget = mpeBend = mpePressureTarget = mpePressure = mpeSlideTarget = mpeSlide = 0.0;
    mpeActive = false;

    fillModeArray24 (bank.modeY, 0.0);
    fillModeArray24 (bank.modeYPrev, 0.0);
    settleSlotMoves();
    mallet.reset();
    bank.linearMode = true;
    bank.couplingCollapsed = false;
    bank.nonlinearBlend = 0.0;
    bank.peakEnergy = highBandLevel = crashEnv = bank.glideExcite = 0.0;
    // The voice is silent until the coupling has driven it, which takes a sample or more: a
    // level of 0 would let the end-of-voice rule end it at once. As a fresh start, begin at 1.
    levelScore = kCompanionStartLevel;
    ageSamples = 0;
    fillModeArray24 (bank.strikeVariation, 1.0);

    registerFactor = std::clamp ((newNote - 55) / 29.0, 0.0, 1.0);
    displacementScale = 0.00105 - 0.00047 * registerFactor;
    velocityAmp = kCompanionVelocityAmp;
    velocityAmp24 = std::pow (kCompanionVelocityAmp, 2.4);

    wobbleDepth = kCompanionWobbleDepth;
    wobbleRotor[0] = { 1.0, 0.0 };
    wobbleRotor[1] = { 0.7, 0.714 };
    wobbleRotor[2] = { 0.0, 1.0 };
    wobbleStep[0] = companionWobbleStep (kCompanionWobbleHz1, hostRate);
    wobbleStep[1] = companionWobbleStep (kCompanionWobbleHz2, hostRate);
    wobbleStep[2] = companionWobbleStep (kCompanionWobbleHz3, hostRate);

    noteFreq = freqHz > 1.0 ? std::clamp (freqHz, 8.0, 18000.0) : 440.0 * std::exp2 ((newNote - 69) / 12.0);
    noteOmega = kTwoPi * noteFreq;
    bank.nonlinearOmega = noteOmega;
    modalMass = std::clamp (29.592 / std::max (noteOmega, 180.0), 0.004, 0.065);

    computeModes (params, true);
    bank.tensionState = std::sqrt (2.0 * bank.couplingEnergy (bank.modeY));
}

} // namespace tinar
