// ModalVoice::computeModes: from a profile, the model parameters and the note to the slot data.
#include "engine/DspMath.h"
#include "engine/FastMath.h"
#include "engine/ModalVoice.h"
#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace tinar
{
namespace
{


// Change thresholds: smaller moves keep the stored values.
constexpr double kRatioTolerance = 1.0e-6;
constexpr double kParamTolerance = 1.0e-5;
constexpr double kFineTuneTolerance = 1.0e-4;

constexpr double kMaxPitchSemis = 48.0;
constexpr double kMinAudibleHz = 18.0;
// A mode rings up to 1.22 times the decay parameter (low notes longest), so its own limit lies
// above the parameter's range.
constexpr double kMinModeDecaySec = 0.15;
constexpr double kMaxModeDecaySec = 35.0;

// The triple search looks at the lowest 12 slots and keeps near-sums within 5.5 %.
constexpr int kTripleSlots = 12;
constexpr double kTripleMismatch = 0.055;
constexpr double kTripleStrengthSpan = 0.11; // mismatch at which a triple would reach zero strength
// Moves of the ratio parameters this small keep the held triples.
constexpr double kTripleCacheStretch = 0.015;
constexpr double kTripleCacheDetune = 0.02;
constexpr double kTripleCacheSplit = 0.04;

// Silent slots get a heavy damping so that a glide from them never rings.
constexpr double kSilentDampingTerm = 200.0;
// Below this -a2 a silenced slot has no pole left to fade.
constexpr double kSilencedPole = 1.0e-12;
// A ringing slot whose ratio a new profile or dispersion moves by more than this factor either way
// fades out where it sounds (ModalBank::leapGain) instead of gliding there: a loud low mode swept
// to a high one would ring out loud where the new sound is quiet.
constexpr double kLeapRatio = 2.0;
constexpr double kLeapFadeStart = 1.0 - 1.0e-3; // the fade's first step: it starts gently
// A ringing slot whose new target lies further than this from where it sounds, either way, keeps
// its loudness on the way there (ModalBank::farGlide): keeping only its action, as a bend or a
// vibrato does, a loud low mode stepped two octaves up would ring twice as loud.
constexpr double kActionSpan = 1.0594630943592953; // a semitone
// A move of the pitch beyond this from where the last one left the slots' levels settles them for
// the new pitch, and so does every further move of the glide it starts (ModalBank::levelCredit).
constexpr double kLevelSpanSemis = 1.0 + 1.0e-9; // beyond a semitone
constexpr double kLeastLevelShare = 1.0e-6; // below this a slot is silent
// A move of 3D Orbit up to this is taken at once; a larger step glides (ModalVoice::orbitDepth).
constexpr double kOrbitSmallMove = 0.02;
constexpr double kMaxPrewarpAngle = 1.48;

constexpr double kHfCornerHz = 3200.0;
constexpr double kAirCornerHz = 8500.0;

/** Marks the ringing slots that a change of targets moves beyond kActionSpan from where they sound. */
void markFarGlides (ModalBank& bank) noexcept
{
    constexpr double kSpanSq = kActionSpan * kActionSpan;
    for (int k = 0; k < kModeSlots; ++k)
    {
        const double here = ModalBank::poleSineSq (bank.a1[k], bank.a2[k]);
        const double to = ModalBank::poleSineSq (bank.a1Target[k], bank.a2Target[k]);
        // A slot that fades out at its pitch keeps nothing; one without a pitch holds nothing.
        if (here <= 0.0 || to <= 0.0 || bank.leapGain[k] < 1.0 || (to <= here * kSpanSq && to * kSpanSq >= here))
            continue;
        bank.farGlide[k] = 1.0;
        bank.anyFarGlide = true;
    }
}

bool moved (double a, double b, double tolerance) noexcept
{
    return std::abs (a - b) > tolerance;
}

struct Changes
{
    bool ratios = true;
    bool freq = true;
    bool coef = true;
    bool pan = true;
    bool gain = true;
    bool weights = true;
};

Changes detectChanges (const ModalVoice& v, const ModelParams& p, bool fresh) noexcept
{
    Changes ch;
    if (fresh || ! v.modesValid)
        return ch;

    const ModelParams& c = v.cachedParams;
    const bool profileChanged = p.profile != c.profile;
    ch.ratios = profileChanged || moved (p.ratioStretch, c.ratioStretch, kRatioTolerance)
                || moved (p.detune2, c.detune2, kRatioTolerance) || moved (p.detune3, c.detune3, kRatioTolerance)
                || moved (p.doubletSplit, c.doubletSplit, kRatioTolerance);
    // A retrigger recomputes noteFreq (a new tuning, a new humanize draw): the ringing modes follow it.
    ch.freq = ch.ratios || v.noteFreq != v.modesNoteFreq || moved (p.pitchOffsetSemis, c.pitchOffsetSemis, kParamTolerance)
              || moved (p.transposeSemis, c.transposeSemis, kParamTolerance)
              || moved (p.fineTuneCents, c.fineTuneCents, kFineTuneTolerance);
    ch.coef = ch.freq || moved (p.decaySec, c.decaySec, kParamTolerance) || moved (p.hfDamping, c.hfDamping, kParamTolerance);
    ch.pan = profileChanged || moved (p.stereoSpread, c.stereoSpread, kParamTolerance);

    bool barsChanged = false;
    if (p.additiveMix > kSettledAmount)
        for (int k = 0; k < kAdditiveBars; ++k)
            barsChanged = barsChanged || p.additiveBars[k] != c.additiveBars[k];

    ch.gain = ch.freq || ch.pan || barsChanged || moved (p.brightness, c.brightness, kParamTolerance)
              || moved (p.additiveMix, c.additiveMix, kParamTolerance)
              || moved (p.spectralComb, c.spectralComb, kParamTolerance)
              || moved (p.combPhase, c.combPhase, kParamTolerance) || moved (p.resDensity, c.resDensity, kParamTolerance);
    return ch;
}

// Strike weights change only while the mallet is in play, so a moving surface is not re-weighted
// under a ringing voice. Inputs are compared with the values last applied rather than with the
// previous run, so a change made while the mallet is idle waits for the next strike instead of
// being lost, and a new strike's position and phase offsets always reach the weights.
bool weightsNeedUpdate (ModalVoice& v, const ModelParams& p, bool fresh, bool ratiosChanged) noexcept
{
    if (fresh || ! v.modesValid)
        return true;
    if (ratiosChanged)
        v.weightsRatiosPending = true;
    if (v.mallet.isIdle())
        return false;
    return v.weightsRatiosPending || moved (p.strikePos, v.weightsStrikePos, kParamTolerance)
           || moved (p.brightness, v.weightsBrightness, kParamTolerance) || v.strikePosOffset != v.weightsPosOffset
           || v.strikePhaseOffset != v.weightsPhaseOffset;
}

double pitchFactorOf (const ModelParams& p) noexcept
{
    const double semis = p.transposeSemis + p.pitchOffsetSemis + 0.01 * p.fineTuneCents;
    if (std::abs (semis) <= kSettledAmount)
        return 1.0;
    return std::exp2 (std::clamp (semis, -kMaxPitchSemis, kMaxPitchSemis) / 12.0);
}

void computeRatios (ModalVoice& v, const ModelParams& p, const InstrumentProfile& profile) noexcept
{
    const bool stretched = std::abs (p.ratioStretch) > kRatioTolerance;
    const double stretchPower = 1.0 + 0.35 * p.ratioStretch;
    const double splitCents = (p.doubletSplit - 0.5) * 6.0;
    const double detune2 = std::abs (p.detune2) > kRatioTolerance ? std::exp2 (p.detune2 / 12.0) : 1.0;
    const double detune3 = std::abs (p.detune3) > kRatioTolerance ? std::exp2 (p.detune3 / 12.0) : 1.0;

    for (int k = 0; k < kModeSlots; ++k)
    {
        double r = profile.ratio[k];
        // Slot 0 is the note itself: stretch never bends it.
        if (k >= 1 && stretched)
            r = std::pow (r, stretchPower);
        const double e = profile.sign[k] * splitCents;
        if (profile.sign[k] != 0 && std::abs (e) > kRatioTolerance)
            r *= std::exp2 (e / 1200.0);
        if (k == 1 || k == 2)
            r *= detune2;
        else if (k >= 3 && k <= 5)
            r *= detune3;
        v.bank.baseRatio[k] = r;
        v.bank.modePanned[k] = profile.group[k] != 0;
    }
}

void addTriple (ModalVoice& v, const CouplingTriple& t) noexcept
{
    if (v.bank.couplingTripleCount < kMaxCouplingTriples)
    {
        v.bank.couplingTriples[v.bank.couplingTripleCount++] = t;
        return;
    }
    int weakest = 0;
    for (int n = 1; n < kMaxCouplingTriples; ++n)
        if (v.bank.couplingTriples[n].strength < v.bank.couplingTriples[weakest].strength)
            weakest = n;
    if (t.strength > v.bank.couplingTriples[weakest].strength)
        v.bank.couplingTriples[weakest] = t;
}

void findCouplingTriples (ModalVoice& v, const ModelParams& p, int32_t profileIndex, bool mayKeep) noexcept
{
    if (mayKeep && v.tripleCacheProfile == profileIndex
        && std::abs (p.ratioStretch - v.tripleCacheStretch) <= kTripleCacheStretch
        && std::abs (p.detune2 - v.tripleCacheDetune2) <= kTripleCacheDetune
        && std::abs (p.detune3 - v.tripleCacheDetune3) <= kTripleCacheDetune
        && std::abs (p.doubletSplit - v.tripleCacheSplit) <= kTripleCacheSplit)
        return;

    v.tripleCacheProfile = profileIndex;
    v.tripleCacheStretch = p.ratioStretch;
    v.tripleCacheDetune2 = p.detune2;
    v.tripleCacheDetune3 = p.detune3;
    v.tripleCacheSplit = p.doubletSplit;
    v.bank.couplingTripleCount = 0;

    const double* r = v.bank.baseRatio;
    for (int i = 0; i < kTripleSlots; ++i)
        for (int j = i; j < kTripleSlots - 1; ++j)
            for (int k = j + 1; k < kTripleSlots; ++k)
            {
                const double d = std::abs (r[k] - (r[i] + r[j])) / std::max (r[k], 1.0e-6);
                if (d >= kTripleMismatch)
                    continue;
                const double strength = (1.0 - d / kTripleStrengthSpan) / (1.0 + 0.14 * k);
                addTriple (v, { static_cast<uint8_t> (i), static_cast<uint8_t> (j), static_cast<uint8_t> (k), strength });
            }
}

void computePan (ModalVoice& v, const ModelParams& p, const InstrumentProfile& profile) noexcept
{
    for (int k = 0; k < kModeSlots; ++k)
    {
        double g = 0.0;
        if (profile.sign[k] != 0)
            g = profile.sign[k] * p.stereoSpread * 0.72;
        else if (k > 0)
            g = (k % 2 == 0 ? 0.38 : -0.38) * p.stereoSpread;
        v.bank.panLeft[k] = std::cos ((1.0 - g) * kQuarterPi);
        v.bank.panRight[k] = std::cos ((1.0 + g) * kQuarterPi);
    }
}

/** Working values of one run of the per-slot loop. */
struct SlotContext
{
    const InstrumentProfile* profile = nullptr;
    const ModelParams* params = nullptr;
    int32_t profileIndex = 0;
    double ceiling = 0.0;
    double nlCeiling = 0.0;
    double decayTime = 1.0;
    double hf = 0.0;
    double pos = 0.0;
    double phase = 0.0;
    double brightness = 0.0; // E
    double lift = 0.0;       // A: rises over the upper register
    double reg = 0.0;        // w
    bool pan01 = false;
    double mix = 0.0;
    double comb = 0.0;
    double dens = 0.0;
    double densNorm = 1.0;
    double formantHz = 950.0;
    double lowBoost = 1.0;
};

double formantCentreHz (int32_t profileIndex) noexcept
{
    switch (profileIndex)
    {
        case 0:
        case 1: return 3100.0;
        case 8: return 1650.0;
        case 10: return 1950.0;
        case 11: return 3800.0;
        case 12: return 1250.0;
        case 13: return 680.0;
        case 14: return 5200.0;
        case 15: return 2400.0;
        default: return 950.0;
    }
}

SlotContext makeSlotContext (const ModalVoice& v, const ModelParams& p, int32_t profileIndex) noexcept
{
    SlotContext c;
    c.profile = &instrumentProfile (profileIndex);
    c.params = &p;
    c.profileIndex = profileIndex;
    const double w = v.registerFactor;
    c.reg = w;
    // Below 88.2 kHz the bank's output is decimated to the host rate and this bound keeps it from
    // folding back; from there up the same bound, on half the internal rate, silences only slots
    // far above hearing, so a note sounds with the same slots as at half the host rate.
    c.ceiling = 0.47 * (0.5 * v.internalRate);
    c.nlCeiling = std::min (0.16 * v.internalRate, 13000.0);
    c.decayTime = std::clamp ((1.22 - 0.44 * w) * p.decaySec, kMinModeDecaySec, kMaxModeDecaySec);
    c.hf = std::clamp ((1.18 - 0.32 * w) * p.hfDamping, 0.02, 1.0);
    c.pos = std::clamp (v.strikePosOffset + p.strikePos, 0.02, 0.98);
    c.phase = v.strikePhaseOffset + 0.52;
    c.brightness = std::clamp ((0.9 + 0.2 * w) * p.brightness, 0.05, 1.0);
    c.pan01 = profileIndex == 0 || profileIndex == 1;
    c.lift = std::clamp ((w - 0.35) / 0.65, 0.0, 1.0);
    c.mix = std::clamp (p.additiveMix, 0.0, 1.0);
    c.comb = std::clamp (p.spectralComb, 0.0, 1.0);
    c.dens = std::clamp (p.resDensity, 0.0, 1.0);
    c.densNorm = 1.0 / std::sqrt (0.82 + 0.32 * c.dens);
    c.formantHz = formantCentreHz (profileIndex);
    c.lowBoost = c.pan01 ? 1.0 + 1.25 * c.lift : 1.0;
    return c;
}

void silenceSlot (ModalVoice& v, int k, const Changes& ch, bool fresh) noexcept
{
    if (ch.coef)
    {
        v.bank.modeActive[k] = false;
        v.bank.modeNonlinear[k] = false;
        v.bank.nonlinearMask[k] = 0.0;
        v.bank.omegaWarpedSq[k] = 0.0;
        v.bank.dampingTerm[k] = kSilentDampingTerm;
        v.bank.coefNorm[k] = 1.0 + 0.5 * kSilentDampingTerm * v.internalDt;
        v.bank.coefNormInv[k] = 1.0 / v.bank.coefNorm[k];
        v.bank.a1Target[k] = v.bank.a2Target[k] = 0.0;
        v.bank.inputGain[k] = v.bank.inputGainQuarter[k] = 0.0;
        v.bank.dampingOmega[k] = v.bank.poleLimit[k] = v.bank.a1Headroom[k] = v.bank.hfWeight[k] = 0.0;
        if (fresh)
        {
            v.bank.a1[k] = v.bank.a2[k] = 0.0;
            v.bank.leapGain[k] = 1.0;
        }
        else if (-v.bank.a2[k] > kSilencedPole)
        {
            // A slot that rings fades out where it sounds: a glide to a1 = a2 = 0 would sweep it up to
            // a quarter of the internal rate.
            const double radius = std::sqrt (-v.bank.a2[k]);
            const double cosine = std::clamp (v.bank.a1[k] / (2.0 * radius), -1.0, 1.0);
            const double faded = std::min (radius, std::exp (-0.5 * kSilentDampingTerm * v.internalDt));
            v.bank.a1Target[k] = 2.0 * faded * cosine;
            v.bank.a2Target[k] = -faded * faded;
            v.bank.poleLimit[k] = 2.0 * faded;
            v.bank.a1Headroom[k] = std::max (v.bank.poleLimit[k] - v.bank.a1Target[k], 0.0);
        }
    }
    if (ch.weights)
        v.bank.strikeWeight[k] = 0.0;
    if (ch.gain)
    {
        v.bank.gainCentreTarget[k] = v.bank.gainLeftTarget[k] = v.bank.gainRightTarget[k] = 0.0;
        v.bank.shellSendWeightA[k] = v.bank.shellSendWeightB[k] = 0.0;
        if (fresh)
            v.bank.gainCentre[k] = v.bank.gainLeft[k] = v.bank.gainRight[k] = 0.0;
    }
}

/** The damping term (twice the decay rate, 1/s) of slot k at f Hz. */
double slotDamping (double f, int k, const SlotContext& c) noexcept
{
    const double baseDecay = (0.6 + 0.4 * c.profile->decayFactor[k]) * kLn1000 / c.decayTime;
    const double q = (f / kHfCornerHz) * (f / kHfCornerHz);
    const double air = fastPowOneAndSevenEighths (f / kAirCornerHz);
    const double om = kTwoPi * f;
    return std::max (2.0e-4 * om, 2.0 * (baseDecay + baseDecay * (0.36 * c.hf + 0.22) * q / (1.0 + q)
                                         + air * (9.5 * c.hf * c.hf + 1.1)));
}

/**
 * Settles slot k's level for a far move of the pitch by the factor shift. It keeps no more than
 * the new pitch would have left of it, its faster decay since the strike taken off, and no more
 * than the output carried of it where it was: the body passes a low mode at a fraction of a
 * higher one (OutputAudibility), so a loud low mode carried up would come out louder than it was
 * heard. A move down gives back what moves up took. The slot glides there keeping its energy, and
 * a climb goes at a bounded pace (ModalBank::farRise).
 */
void settlePitchLevel (ModalVoice& v, int k, const SlotContext& c, double shift, double ageSec) noexcept
{
    ModalBank& bank = v.bank;
    const double to = bank.modeFreq[k];
    const double from = to / shift;
    const double decay = std::exp (-0.5 * (bank.dampingTerm[k] - slotDamping (from, k, c)) * ageSec);
    const OutputAudibility* heard = v.outputAudibility;
    const bool panned = bank.modePanned[k];
    const double audible = heard != nullptr ? heard->gainAt (from, panned) / heard->gainAt (to, panned) : 1.0;
    const double credit = bank.levelCredit[k];
    const double share = std::clamp (decay * audible, kLeastLevelShare, 1.0 / credit);
    bank.levelCredit[k] = std::max (credit * share, kLeastLevelShare);
    bank.levelPending[k] += std::log (share);
    bank.anyLevelPending = true;
    bank.farGlide[k] = 1.0;
    bank.anyFarGlide = true;
    if (shift > 1.0)
    {
        bank.farRise[k] = 1.0;
        bank.anyFarRise = true;
    }
}

void computeSlotCoefficients (ModalVoice& v, int k, const SlotContext& c, bool fresh) noexcept
{
    const double f = v.bank.modeFreq[k];
    const double om = kTwoPi * f;
    const double dt = v.internalDt;
    v.bank.modeActive[k] = true;
    v.bank.modeNonlinear[k] = k < kMainModeSlots && f <= c.nlCeiling;
    v.bank.nonlinearMask[k] = v.bank.modeNonlinear[k] ? 1.0 : 0.0;

    // Bilinear prewarp keeps the slot exactly on its frequency at the internal rate.
    const double warped = std::tan (std::min (0.5 * om * dt, kMaxPrewarpAngle)) * 2.0 / dt;
    const double w2 = warped * warped;
    v.bank.omegaWarpedSq[k] = w2;

    const double q = (f / kHfCornerHz) * (f / kHfCornerHz);
    v.bank.hfWeight[k] = 1.0 / (1.0 + q);
    const double damping = slotDamping (f, k, c);
    v.bank.dampingTerm[k] = damping;

    const double cdt = 0.5 * damping * dt;
    const double wdt = 0.25 * w2 * dt * dt;
    v.bank.coefNorm[k] = 1.0 + cdt + wdt;
    const double r = 1.0 / v.bank.coefNorm[k];
    v.bank.coefNormInv[k] = r;
    v.bank.a1Target[k] = (2.0 - 2.0 * wdt) * r;
    v.bank.a2Target[k] = -(1.0 - cdt + wdt) * r;
    v.bank.inputGain[k] = r * dt * dt;
    v.bank.inputGainQuarter[k] = 0.25 * r * dt * dt;
    v.bank.dampingOmega[k] = om * damping;
    v.bank.poleLimit[k] = 2.0 * std::sqrt (std::max (-v.bank.a2Target[k], 0.0));
    v.bank.a1Headroom[k] = std::max (v.bank.poleLimit[k] - v.bank.a1Target[k], 0.0);
    if (fresh)
    {
        v.bank.a1[k] = v.bank.a1Target[k];
        v.bank.a2[k] = v.bank.a2Target[k];
        v.bank.leapGain[k] = 1.0;
    }
}

/** How strongly the mallet reaches slot k of a profile, before the position shape. */
double slotStrikeGain (const SlotContext& c, int k, double ratio) noexcept
{
    const double e = c.brightness;
    const double a = c.lift;
    switch (c.profileIndex)
    {
        case 0:
        case 1:
            if (k <= 2) return 1.0 + 0.22 * a;
            if (k == 3) return 0.55 + 0.25 * (1.0 - c.reg);
            if (k <= 11) return 0.14 + 0.22 * e + 0.16 * a * e;
            if (k <= 15) return 0.14 + 0.22 * e;
            return 0.35;
        case 2:
            if (k == 0) return 1.05;
            if (k <= 2) return 0.76;
            if (k <= 4) return 0.92;
            if (k <= 15) return 0.72 + 0.68 * e;
            if (k == 16) return 0.85;
            return 0.55 * e;
        case 3:
            if (k == 0) return 1.1;
            if (k <= 4) return 0.68;
            if (k <= 15) return 1.65 + 0.85 * e;
            return 0.68;
        case 8:
            if (k <= 16) return 1.25 + 0.55 * e;
            return 0.65 * e;
        case 10:
            if (k == 0) return 0.86;
            if (k <= 6) return 0.92 + 0.25 * e;
            if (k <= 15) return 0.82 + 0.45 * e;
            return 0.5 * e;
        case 11:
            if (k <= 2) return 1.1 + 0.15 * a;
            if (k <= 15) return 0.35 + 0.75 * e;
            return 0.45;
        case 12:
            if (k == 0) return 1.35;
            if (k <= 11) return 0.85 + 0.45 * e;
            return 0.5;
        case 13:
            if (k == 0 || k == 16) return 1.45;
            if (k <= 6) return 1.15 + 0.2 * e;
            return 0.45 * e;
        case 14:
            if (k <= 15) return 1.35 + 0.7 * e;
            return 0.6 * e;
        case 15:
            return 0.9 + 0.45 * e;
        default: // 4, 5, 6, 7, 9: higher modes are reached less, brightness flattens that
            return std::pow (1.0 / std::max (ratio, 1.0), 0.7 - 0.45 * e);
    }
}

/** Shape of the strike position and phase over the slots. */
double positionShape (int k, int sign, double pos, double phase) noexcept
{
    if (k == 0)
        return std::cos (pos * 1.12);
    const double u = std::sin (pos * (0.55 * k + 1.8) + 0.35);
    if (sign == 0)
    {
        const double c = std::cos (pos * 1.45 * k + 0.4 * phase);
        return 0.171 + 0.279 * u + 0.209 * c + 0.341 * u * c;
    }
    const double band = k < 4 ? 1.0 : (k < 8 ? 2.0 : 3.0);
    const double c = sign < 0 ? std::cos (phase * band) : std::sin (phase * band);
    return 0.209 + 0.341 * u + 0.171 * c + 0.279 * u * c;
}

void computeSlotStrikeWeight (ModalVoice& v, int k, const SlotContext& c) noexcept
{
    v.bank.strikeWeight[k] = slotStrikeGain (c, k, v.bank.baseRatio[k]) * positionShape (k, c.profile->sign[k], c.pos, c.phase);
}

double densityFactor (int k, double dens) noexcept
{
    if (k < 6)
        return 1.0;
    if (k < kMainModeSlots)
        return std::clamp (2.857142857142857 * (dens - 0.065 * (k - 6)) + 0.6285714285714286, 0.0, 1.0);
    return (0.85 + 1.35 * dens) * std::clamp ((dens - (0.22 + 0.08125 * (k - 16))) / 0.28, 0.0, 1.0);
}

void computeSlotGains (ModalVoice& v, int k, const SlotContext& c, bool fresh) noexcept
{
    const ModelParams& p = *c.params;
    const double e = c.brightness;
    const double l = std::log (std::max (v.bank.modeFreq[k], 100.0) / c.formantHz);
    const double formant = c.pan01 ? 1.0 + 1.15 * e * std::exp (-0.35 * l * l)
                                   : 1.55 + 0.85 * e * std::exp (-0.42 * l * l);
    const bool boosted = c.pan01 && c.lift > 0.0 && (k == 1 || k == 2 || k == 4 || k == 5);
    const double panBoost = boosted ? 1.0 + 0.42 * c.lift : 1.0;

    double g = c.profile->gain[k];
    if (c.mix > kSettledAmount && k < kAdditiveBars)
        g += c.mix * (1.15 * std::clamp (static_cast<double> (p.additiveBars[k]), 0.0, 2.0) - g);

    double combGain = 1.0;
    if (c.comb > kSettledAmount)
    {
        const double cs = std::cos (1.319468914507713 * k + kTwoPi * p.combPhase);
        combGain = 1.0 - c.comb + c.comb * cs * cs;
    }

    const double total = densityFactor (k, c.dens) * (0.65 + 0.45 * e) * panBoost * formant * g * combGain * c.densNorm;
    if (v.bank.modePanned[k])
    {
        v.bank.gainLeftTarget[k] = total * v.bank.panLeft[k];
        v.bank.gainRightTarget[k] = total * v.bank.panRight[k];
        v.bank.gainCentreTarget[k] = 0.0;
    }
    else
    {
        v.bank.gainCentreTarget[k] = total * 0.5 * (v.bank.panLeft[k] + v.bank.panRight[k]);
        v.bank.gainLeftTarget[k] = v.bank.gainRightTarget[k] = 0.0;
    }
    if (fresh)
    {
        v.bank.gainCentre[k] = v.bank.gainCentreTarget[k];
        v.bank.gainLeft[k] = v.bank.gainLeftTarget[k];
        v.bank.gainRight[k] = v.bank.gainRightTarget[k];
    }
    v.bank.shellSendWeightA[k] = k < 8 ? c.lowBoost * 0.8 / (1.0 + 0.18 * k) : 0.0;
    v.bank.shellSendWeightB[k] = (k >= 8 && k < kMainModeSlots) ? 0.55 : 0.0;
}

void collectActiveTriples (ModalVoice& v) noexcept
{
    v.bank.activeTripleCount = 0;
    for (int n = 0; n < v.bank.couplingTripleCount; ++n)
    {
        const CouplingTriple& t = v.bank.couplingTriples[n];
        if (v.bank.modeNonlinear[t.first] && v.bank.modeNonlinear[t.second] && v.bank.modeNonlinear[t.sum])
            v.bank.activeTriples[v.bank.activeTripleCount++] = t;
    }
    v.bank.packTripleSlots();
}

void computeNonlinearGains (ModalVoice& v, const ModelParams& p, int32_t profileIndex) noexcept
{
    const double n = p.nonlinearDrive;
    const double w = v.registerFactor;
    const double drive = n * n + 0.5625 * n * n * w + 0.0675 * w + 0.12;
    v.bank.tripleCouplingGain = 0.22 * drive * p.bloomQuad;
    v.bank.tensionGain = 0.055 * drive * p.pitchGlide;
    v.bank.curvatureGain = 0.25 + 0.65 * p.curvature;
    v.bank.quarticGain = 0.012 + 0.01 * drive;
    v.crashAmount = p.crashShimmer;
    v.bank.bloomDriveGain = (0.36 + 0.2025 * w + 0.68 * n + 0.3825 * n * w) * p.bloomQuad;
    v.bank.bloomProfile = profileIndex == 0;
    v.bank.scaleTripleStrengths();
}

} // namespace

void ModalVoice::computeModes (const ModelParams& params, bool fresh) noexcept
{
    const int32_t p = std::clamp (params.profile, 0, kNumInstrumentProfiles - 1);
    const InstrumentProfile& profile = instrumentProfile (p);
    const bool wasValid = modesValid;

    Changes ch = detectChanges (*this, params, fresh);
    ch.weights = weightsNeedUpdate (*this, params, fresh, ch.ratios);

    const double pitchFactor = pitchFactorOf (params);
    bank.pitchOmega = noteOmega * pitchFactor;
    bank.nonlinearOmega = bank.pitchOmega;
    // A move of the sound's pitch far from where the levels were last settled settles them anew,
    // as does every further move of the glide it starts. Bends and modulation ride on the note as
    // they always did.
    const double semis = soundPitchSemis (params);
    const bool levelling = ! fresh && wasValid && ch.coef && semis != soundPitchSemis (cachedParams)
                           && (bank.pitchLevelling || std::abs (semis - bank.levelSemis) > kLevelSpanSemis);
    const double levelShift = std::exp2 ((semis - bank.levelSemis) / 12.0);
    const double ageSec = ageSamples / hostRate;

    double oldRatio[kModeSlots];
    std::copy (bank.baseRatio, bank.baseRatio + kModeSlots, oldRatio);
    if (ch.ratios)
    {
        computeRatios (*this, params, profile);
        findCouplingTriples (*this, params, p, ! fresh && wasValid);
    }
    if (ch.pan)
        computePan (*this, params, profile);

    decayRate = kLn1000 / clampToParameterRange (ParamIndex::decaySec, params.decaySec);
    bank.registerScale = std::clamp (noteFreq * 0.003822250082178377, 0.55, 4.2);
    bank.invRegisterScale = 1.0 / bank.registerScale;
    bank.outputNorm = 1.0 / (2.0 * internalDt * std::max (noteOmega, 60.0));
    contactSendGain = 1.0 + 1.45 * registerFactor;

    if (ch.coef || ch.gain || ch.weights)
    {
        const SlotContext ctx = makeSlotContext (*this, params, p);
        int32_t countNew = 0;
        int32_t mainCountNew = 0;
        for (int k = 0; k < kModeSlots; ++k)
        {
            if (ch.freq)
                bank.modeFreq[k] = bank.baseRatio[k] * noteFreq * pitchFactor;
            const double f = bank.modeFreq[k];
            if (! (f >= kMinAudibleHz && f < ctx.ceiling))
            {
                silenceSlot (*this, k, ch, fresh);
                continue;
            }
            countNew = k + 1;
            if (k < kMainModeSlots)
                mainCountNew = k + 1;
            if (ch.ratios && ! fresh && wasValid && bank.leapGain[k] == 1.0
                && (bank.baseRatio[k] > kLeapRatio * oldRatio[k] || oldRatio[k] > kLeapRatio * bank.baseRatio[k]))
            {
                // It takes its new pitch at once when silent: no climb is left to bound.
                bank.leapGain[k] = kLeapFadeStart;
                bank.farRise[k] = 0.0;
            }
            if (ch.coef)
                computeSlotCoefficients (*this, k, ctx, fresh);
            if (levelling && bank.leapGain[k] == 1.0)
                settlePitchLevel (*this, k, ctx, levelShift, ageSec);
            if (ch.weights)
                computeSlotStrikeWeight (*this, k, ctx);
            if (ch.gain)
                computeSlotGains (*this, k, ctx, fresh);
        }
        if (ch.coef && ! fresh && wasValid)
            markFarGlides (bank);
        if (levelling)
        {
            bank.levelSemis = semis;
            bank.pitchLevelling = true;
        }
        if (bank.anyFarRise)
            bank.followFarRise();
        if (ch.freq)
        {
            bank.modeCount = countNew;
            bank.mainModeCount = mainCountNew;
            modesNoteFreq = noteFreq;
        }
    }
    if (ch.freq)
        collectActiveTriples (*this);
    if (ch.weights)
    {
        weightsStrikePos = params.strikePos;
        weightsBrightness = params.brightness;
        weightsPosOffset = strikePosOffset;
        weightsPhaseOffset = strikePhaseOffset;
        weightsRatiosPending = false;
    }

    computeNonlinearGains (*this, params, p);
    malletHardness = params.malletHardness;
    chaosAmount = std::clamp (params.modalChaos, 0.0, 1.0);
    // A modulator's small moves are taken at once, as they always were; a step glides, and so
    // does whatever comes while it glides.
    const bool orbitSettled = orbitDepth == orbitAmount;
    orbitAmount = std::clamp (params.modalOrbit, 0.0, 1.0);
    if (fresh || (orbitSettled && std::abs (orbitAmount - orbitDepth) <= kOrbitSmallMove))
        orbitDepth = orbitAmount;
    // The walks' smoothing steps, as at half the rate from kHighHostRate up.
    const bool highRate = bankPasses == 1;
    chaosStep = stepAtRate (0.0009 + 0.0036 * chaosAmount, highRate);
    const double orbitStep = 0.00036 * (1.0 + 2.8 * orbitAmount);
    orbitSteps[0] = stepAtRate (orbitStep, highRate);
    orbitSteps[1] = stepAtRate (1.45 * orbitStep, highRate);
    orbitSteps[2] = stepAtRate (2.1 * orbitStep, highRate);
    freezeAmount = std::clamp (params.modalFreeze, 0.0, 1.0);
    const double previousFmDepthTarget = fmDepthTarget;
    fmDepthTarget = std::clamp (params.modalFmDepth, 0.0, 1.0);
    if (fresh)
        fmDepth = fmDepthTarget;

    if (fresh)
    {
        bank.rampActive = false;
        bank.settleLevelPitch (semis);
    }
    else if (ch.coef || ch.gain || moved (fmDepthTarget, previousFmDepthTarget, kParamTolerance))
    {
        bank.rampActive = true;
        bank.updateGlidePoleLimits();
    }

    fmPhaseInc = kTwoPi * pitchFactor * noteFreq * std::clamp (params.modalFmRatio, 0.5, 8.0) / hostRate;
    releaseMul = params.releaseSec > 0.01
                     ? std::exp (-kLn1000 / (hostRate * std::clamp (params.releaseSec, 0.02, 10.0)))
                     : 1.0;
    stringMixTarget = std::clamp (params.stringMix, 0.0, 1.0);
    if (fresh)
        stringMix = stringMixTarget;
    stringShellCouple = std::clamp (params.stringShellCouple, 0.0, 1.0);

    if (stringMixTarget > kSettledAmount || string.active)
    {
        string.tune (noteFreq * pitchFactor, params.doubletSplit, fresh, params.decaySec, params.hfDamping,
                     params.stringDamp, params.stringStiff, params.stringJawari);
        // The string goes to the output by the sides. Carried up, it is heard at no more than it
        // was: a bowed one sounds on at whatever the bow holds it to, so its level in the loop
        // cannot be set, only how much of it is heard.
        if (levelling && outputAudibility != nullptr)
        {
            const double to = noteFreq * pitchFactor;
            const double heard = outputAudibility->gainAt (to / levelShift, true) / outputAudibility->gainAt (to, true);
            shareStringLevel (std::max (heard, kLeastLevelShare));
        }
    }

    cachedParams = params;
    modesValid = true;
}

} // namespace tinar
