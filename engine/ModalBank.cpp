// ModalVoice::renderModalBank and modeCouplingEnergy: one internal sample of the 24 mode slots.
#include "engine/DspMath.h"
#include "engine/ModalVoice.h"

#include <algorithm>
#include <cmath>

namespace tinar
{
namespace
{

constexpr double kIdleBow = 1.0e-5;
constexpr double kLiveDrive = 1.0e-12;
constexpr double kLiveAmount = 1.0e-4;  // chaos, orbit, wobble, bloom and retrigger damping
constexpr double kLiveSwell = 1.0e-5;
constexpr double kLiveGlide = 1.0e-5;
constexpr double kFreezeOn = 0.05;
constexpr double kFreezeLevel = 1.0e-7;
constexpr double kDampedSlot = 1.0e-9;

// Contact speed limit of the sympathetic drive: above about 580 Hz it stops rising with pitch.
constexpr double kSympOmegaLimit = 3644.24747816416;

// Mode selection: energies relative to the threshold of the profile.
constexpr double kBloomThreshold = 0.00055;
constexpr double kPlainThreshold = 0.0018;
constexpr double kLeaveLinear = 4.0;
constexpr double kRaiseBlend = 2.5;
constexpr double kBlendRise = 0.004;
constexpr double kBlendFall = 0.00065;
constexpr double kBlendRestart = 0.02;

// Chaos and glide bend a1 inside the stable range of the slot.
constexpr double kPoleMargin = 0.9999995;
constexpr int kChaosSlots = kMainModeSlots;

constexpr double kOutputScale = 0.45;
constexpr int kResyncInterval = 8;
constexpr double kResyncAmount = 0.115;

// Left/right groups whose gains the orbit and wobble move: slots 0-3, 4-9, 10-23.
constexpr int kGroupEnd0 = 4;
constexpr int kGroupEnd1 = 10;

// Energy bands of the tension model over the main slots: low (0-2), middle (3-6), high (7-15).
constexpr double kBandLow[kMainModeSlots] = { 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
constexpr double kBandMid[kMainModeSlots] = { 0, 0, 0, 0.75, 0.75, 0.75, 0.75, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
constexpr double kBandHigh[kMainModeSlots] = { 0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 };

// How much of each band's energy tenses a slot of each band.
constexpr double kTenseLow[kMainModeSlots] = { 1, 1, 1, 0.15, 0.15, 0.15, 0.15, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
constexpr double kTenseMid[kMainModeSlots] = { 0.2, 0.2, 0.2, 0.6, 0.6, 0.6, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
constexpr double kTenseHigh[kMainModeSlots] = { 0, 0, 0, 0, 0, 0, 0, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3 };

// The glide lowers the pitch of the slots above the lowest two, the middle ones most.
constexpr double kGlideBend[kMainModeSlots] = { 0, 0, 1.7, 1.7, 1.7, 1.7, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9 };

double unipolar (uint32_t& state) noexcept
{
    return xorshift32 (state) * (1.0 / 4294967296.0);
}

/** Sums of one bank pass; left and right per orbit group. */
struct BankSums
{
    double centre = 0.0;
    double left[3] {};
    double right[3] {};
    double sendA = 0.0;
    double sendB = 0.0;
};

/** The group ranges [begin, end) of the slots below n. */
struct GroupRange
{
    int begin;
    int end;
};

void groupRanges (int n, GroupRange (&ranges)[3]) noexcept
{
    ranges[0] = { 0, std::min (n, kGroupEnd0) };
    ranges[1] = { std::min (n, kGroupEnd0), std::min (n, kGroupEnd1) };
    ranges[2] = { std::min (n, kGroupEnd1), n };
}

/**
 * Plain resonator recursion over slots [begin, end): y1 = drive force + a2 yPrev + a1 y, output
 * the scaled velocity. No per-slot branches, so it vectorises across slots.
 */
void advanceLinearSlots (ModalVoice& v, const double* a1Use, const double* force, int begin, int end, int group,
                         BankSums& sums) noexcept
{
    double* y = v.modeY;
    double* yPrev = v.modeYPrev;
    const double norm = v.outputNorm;
    double centre = 0.0, left = 0.0, right = 0.0, sendA = 0.0, sendB = 0.0;
    for (int k = begin; k < end; ++k)
    {
        const double y1 = force[k] + v.a2[k] * yPrev[k] + a1Use[k] * y[k];
        const double out = norm * (y1 - yPrev[k]);
        yPrev[k] = y[k];
        y[k] = y1;
        centre += out * v.gainCentre[k];
        left += out * v.gainLeft[k];
        right += out * v.gainRight[k];
        sendA += out * v.shellSendWeightA[k];
        sendB += out * v.shellSendWeightB[k];
    }
    sums.centre += centre;
    sums.left[group] += left;
    sums.right[group] += right;
    sums.sendA += sendA;
    sums.sendB += sendB;
}

/** a1 bent by the chaos offsets (slots below 16) and the glide, clamped inside the pole limit. */
void bendA1 (const ModalVoice& v, int count, double glide, double* out) noexcept
{
    const bool chaos = v.chaosAmount > kLiveAmount;
    const double offsets[2] = { chaos ? v.chaosOffsetEven : 0.0, chaos ? v.chaosOffsetOdd : 0.0 };
    for (int k = 0; k < count; ++k)
    {
        const double chaosBend = std::clamp ((0.45 + 0.04 * k) * offsets[k & 1] * v.hfWeight[k], -0.38, 0.42);
        const double bend = chaosBend + glide * kGlideBend[k];
        const double limit = kPoleMargin * v.poleLimit[k];
        out[k] = std::clamp (v.a1[k] - bend * v.a1Headroom[k], -limit, limit);
    }
}

/** Writes the centre, left and right outputs from the sums, with or without the orbit gains. */
void mixOutputs (const ModalVoice& v, const BankSums& sums, bool grouped, double& centre, double& left,
                 double& right) noexcept
{
    centre = kOutputScale * sums.centre;
    if (grouped)
    {
        left = kOutputScale * (sums.left[0] * v.orbitLeft[0] + sums.left[1] * v.orbitLeft[1] + sums.left[2] * v.orbitLeft[2]);
        right = kOutputScale
                * (sums.right[0] * v.orbitRight[0] + sums.right[1] * v.orbitRight[1] + sums.right[2] * v.orbitRight[2]);
        return;
    }
    left = kOutputScale * (sums.left[0] + sums.left[1] + sums.left[2]);
    right = kOutputScale * (sums.right[0] + sums.right[1] + sums.right[2]);
}

/** Shell-send tilt: harder mallets send more, the bloom profile stays neutral. */
double shellTilt (const ModalVoice& v) noexcept
{
    return v.bloomProfile ? 1.0 : std::clamp (0.62 + 0.72 * v.malletHardness, 0.62, 1.25);
}

/** Band energies of the main slots and the triple coupling of displacements y. */
struct CouplingTerms
{
    double quartic = 0.0; // sum of q^2
    double low = 0.0;     // L
    double mid = 0.0;     // H
    double high = 0.0;    // I
    double triple = 0.0;  // P3
};

CouplingTerms couplingTerms (const ModalVoice& v, const double* y, int count, double* tripleForce) noexcept
{
    CouplingTerms t;
    for (int k = 0; k < count; ++k)
    {
        const double q = v.modeNonlinear[k] ? y[k] * y[k] : 0.0;
        t.quartic += q * q;
        t.low += kBandLow[k] * q;
        t.mid += kBandMid[k] * q;
        t.high += kBandHigh[k] * q;
    }
    if (v.tripleCouplingGain > 0.0)
    {
        const double gain = v.tripleCouplingGain * v.curvatureGain;
        for (int n = 0; n < v.activeTripleCount; ++n)
        {
            const CouplingTriple& tr = v.activeTriples[n];
            const double s = gain * tr.strength;
            const double ya = y[tr.first], yb = y[tr.second], yc = y[tr.sum];
            if (tripleForce != nullptr)
            {
                tripleForce[tr.first] += s * yb * yc;
                tripleForce[tr.second] += s * ya * yc;
                tripleForce[tr.sum] += s * ya * yb;
            }
            t.triple += s * ya * yb * yc;
        }
    }
    return t;
}

double couplingEnergyOf (const ModalVoice& v, const CouplingTerms& t) noexcept
{
    const double om2 = v.noteOmega * v.noteOmega;
    const double l = t.low, h = t.mid, i = t.high;
    return om2 * (4.0 + 0.25 * v.tensionGain * (l * l + 0.8 * h * h + 0.4 * h * l + 0.6 * i * i)
                  + 0.25 * v.quarticGain * t.quartic + t.triple);
}

/** The 1:2:2:4 drive of the bloom profile, evaluated once per host sample. */
void computeBloomForces (ModalVoice& v) noexcept
{
    const double r = v.registerScale;
    const double g = v.bloomDriveGain * (1.0 + 0.45 * v.registerFactor) * v.invRegisterScale;
    const double* y = v.modeY;
    const double* dO = v.dampingOmega;
    const double p = r * y[0];
    const double q = 2.0 * r * y[1];
    const double rr = 4.0 * r * y[4];
    const double s6 = 6.0 * r * y[7];
    const double d9 = 9.3 * r * y[3];
    const double x = 8.0 * r * y[10];

    const double pp = softClip3 (3.1 * p * p);
    const double qq = softClip3 (3.1 * q * q);
    const double qr = softClip3 (3.1 * q * rr);
    const double upper = softClip3 (4.65 * q * s6 + 3.1 * rr * rr);
    double* b = v.bloomForce;
    b[0] = 0.0;
    b[1] = 0.108 * g * pp * dO[1];
    b[2] = 0.34 * 0.108 * g * pp * dO[2];
    b[3] = 0.0624 * g * softClip3 (3.1 * p * q) * dO[3];
    b[4] = 0.0792 * g * qq * dO[4];
    b[5] = 0.34 * 0.0792 * g * qq * dO[5];
    b[6] = 0.1296 * g * softClip3 (3.1 * p * rr) * dO[6];
    b[7] = 0.162 * g * qr * dO[7];
    b[8] = 0.34 * 0.162 * g * qr * dO[8];
    b[9] = 0.15428571428571428 * g * softClip3 (rr * d9 + 3.1 * p * s6) * dO[9];
    b[10] = 0.522 * g * upper * dO[10];
    b[11] = 0.34 * 0.522 * g * upper * dO[11];
    b[12] = 0.1692 * g * softClip3 (3.1 * q * x) * dO[12];
    b[13] = 0.129 * g * softClip3 (3.1 * rr * x) * dO[13];
    b[14] = 0.07457142857142857 * g * softClip3 (3.1 * x * s6) * dO[14];
    b[15] = 0.05175 * g * softClip3 (3.1 * x * x) * dO[15];
}

} // namespace

double ModalVoice::modeCouplingEnergy (const double* y) const noexcept
{
    const CouplingTerms t = couplingTerms (*this, y, kMainModeSlots, nullptr);
    return std::max (couplingEnergyOf (*this, t), 0.6 * noteOmega * noteOmega);
}

void ModalVoice::renderModalBank (double extDrive, double sympDrive, double bowAmount, bool firstHalf, double& centre,
                                  double& left, double& right, double& shellSendA, double& shellSendB) noexcept
{
    // Contact sums: what the surface under the mallet does now, next and per unit force.
    double yc = 0.0, yf = 0.0, compliance = 0.0;
    if (! (mallet.isIdle() && bowAmount <= kIdleBow))
    {
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double w = strikeWeight[k];
            yc += w * modeY[k];
            yf += w * (a1[k] * modeY[k] + a2[k] * modeYPrev[k]);
            compliance += w * w * coefNormInv[k];
        }
        compliance *= internalDt * internalDt / modalMass;
    }

    double noise = 0.0;
    const double contact = mallet.process (displacementScale * yf, displacementScale * yc, compliance, bowAmount, noise);
    stringExcite += velocityAmp * (contact * 0.0055 * (1.0 + malletHardness) + 0.65 * noise);

    const double om = noteOmega;
    double drive = om * (420.0 * extDrive + 160.0 * noise)
                   + std::min (5.5 * decayRate, 22.0) * std::min (om, kSympOmegaLimit) * sympDrive;

    if (swellProgress < 1.0 && swellAmount > kLiveSwell)
    {
        const double p = swellProgress;
        swellProgress += swellInc;
        drive += om * swellAmount * (520.0 * unipolar (rng) - 260.0) * p * p * p;
        if (swellProgress >= 1.0)
        {
            swellAmount = 0.0;
            swellProgress = 1.0;
        }
    }

    // Freeze feeds noise while the level is below its hold point and lets it sink above.
    if (freezeAmount > kFreezeOn && levelScore > kFreezeLevel)
    {
        const double e = std::clamp ((0.025 - levelScore) * 40.0, -0.4, 1.0);
        if (e > 0.0)
            drive += om * freezeAmount * e * (84.0 * unipolar (rng) - 42.0);
    }

    const double w = drive + contact / (displacementScale * modalMass);

    if (retriggerDamp > kLiveAmount)
    {
        const double low = 1.0 - 0.00045 * retriggerDamp;
        const double high = 1.0 - 0.00135 * retriggerDamp;
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double m = k < 4 ? low : high;
            modeY[k] *= m;
            modeYPrev[k] *= m;
        }
        retriggerDamp *= 0.9965;
        if (retriggerDamp < kLiveAmount)
            retriggerDamp = 0.0;
    }

    // Mode selection with hysteresis: a quiet settled voice fades the nonlinear model out.
    const double thr = bloomProfile ? kBloomThreshold : kPlainThreshold;
    const bool settled = dampingTerm[0] > kDampedSlot && mallet.isIdle() && freezeAmount < kFreezeOn
                         && swellProgress >= 1.0 && glideExcite < kLiveGlide;
    bool runLinear = false;
    if (linearMode)
    {
        if (settled && peakEnergy <= kLeaveLinear * thr)
        {
            runLinear = true;
        }
        else
        {
            linearMode = false;
            nonlinearBlend = kBlendRestart;
            tensionState = std::sqrt (2.0 * modeCouplingEnergy (modeY));
        }
    }
    else if (settled)
    {
        if (peakEnergy > kRaiseBlend * thr)
            nonlinearBlend = std::min (nonlinearBlend + kBlendRise, 1.0);
        if (peakEnergy < thr)
        {
            nonlinearBlend = std::max (nonlinearBlend - kBlendFall, 0.0);
            if (nonlinearBlend <= 0.0)
                runLinear = linearMode = true;
        }
    }
    else
    {
        nonlinearBlend = std::min (nonlinearBlend + kBlendRise, 1.0);
    }

    const int n = rampActive ? kModeSlots : modeCount;
    const bool chaos = chaosAmount > kLiveAmount;
    const bool orbitOrWobble = orbitAmount > kLiveAmount || wobbleDepth > kLiveAmount;
    const double tilt = shellTilt (*this);
    GroupRange ranges[3];
    BankSums sums;

    if (runLinear)
    {
        const double fw = std::abs (w) > kLiveDrive ? w : 0.0;
        for (int k = 0; k < n; ++k)
            slotForce[k] = strikeVariation[k] * inputGain[k] * fw * strikeWeight[k];

        const double* a1Use = a1;
        if (chaos)
        {
            const int bent = std::min (n, kChaosSlots);
            bendA1 (*this, bent, 0.0, slotStep);
            std::copy (a1 + bent, a1 + n, slotStep + bent);
            a1Use = slotStep;
        }

        groupRanges (n, ranges);
        for (int g = 0; g < 3; ++g)
            advanceLinearSlots (*this, a1Use, slotForce, ranges[g].begin, ranges[g].end, g, sums);

        tensionMeter *= 0.992;
        mixOutputs (*this, sums, chaos || orbitOrWobble, centre, left, right);
        shellSendA = 0.22 * tilt * sums.sendA;
        shellSendB = 1.15 * tilt * hitGain * velocityAmp24 * sums.sendB;
        return;
    }

    // Nonlinear path over the main slots.
    const int mainCount = rampActive ? kMainModeSlots : mainModeCount;
    std::fill (slotForce, slotForce + kModeSlots, 0.0);
    const CouplingTerms terms = couplingTerms (*this, modeY, mainCount, slotForce);
    const double om2 = om * om;
    const double scale = om2 / std::sqrt (2.0 * std::max (couplingEnergyOf (*this, terms), 0.6 * om2));

    double sp = 0.0, sf = 0.0;
    for (int k = 0; k < mainCount; ++k)
    {
        const double on = modeNonlinear[k] ? 1.0 : 0.0;
        const double y = modeY[k];
        const double tense = kTenseLow[k] * terms.low + kTenseMid[k] * terms.mid + kTenseHigh[k] * terms.high;
        slotForce[k] = on * scale * (quarticGain * y * y * y + tensionGain * y * tense + slotForce[k]);
        sp += modeYPrev[k] * slotForce[k];
        sf += slotForce[k] * slotForce[k];
    }
    tensionMeter = 0.992 * tensionMeter
                   + 0.008 * std::min (1.0, 1.6 * sf * std::abs (tensionState) / (std::max (1.0, om2) * std::max (1.0, om2)));

    if (bloomDriveGain > kLiveAmount && dampingTerm[0] > kDampedSlot && bloomProfile)
    {
        if (firstHalf)
            computeBloomForces (*this);
    }
    else
    {
        std::fill (bloomForce, bloomForce + kMainModeSlots, 0.0);
    }

    const double glide = glideExcite;
    glideExcite *= glideDecay;
    if (glideExcite < kLiveGlide)
        glideExcite = 0.0;

    const double* a1Use = a1;
    const bool gliding = glide > kLiveGlide;
    if (chaos || gliding)
    {
        bendA1 (*this, mainCount, gliding ? glide : 0.0, slotStep);
        a1Use = slotStep;
    }

    // Predict each slot with the tension held, then solve the rank-one correction exactly.
    const double blend = nonlinearBlend;
    double a0 = 0.0, aa = 0.0;
    for (int k = 0; k < mainCount; ++k)
    {
        const double u = blend * slotForce[k];
        const double wt = u * inputGainQuarter[k];
        const double x = w * strikeWeight[k] * strikeVariation[k] + blend * bloomForce[k];
        slotPredict[k] = a1Use[k] * modeY[k] + a2[k] * modeYPrev[k] + wt * blend * sp + inputGain[k] * (x - tensionState * u);
        slotStep[k] = wt;
        a0 += u * slotPredict[k];
        aa += u * wt;
    }

    const double correction = a0 / (aa + 1.0);
    double dr = 0.0;
    groupRanges (mainCount, ranges);
    for (int g = 0; g < 3; ++g)
    {
        double c = 0.0, l = 0.0, r = 0.0, sa = 0.0, sb = 0.0;
        for (int k = ranges[g].begin; k < ranges[g].end; ++k)
        {
            const double y1 = slotPredict[k] - correction * slotStep[k];
            const double d = y1 - modeYPrev[k];
            modeYPrev[k] = modeY[k];
            modeY[k] = y1;
            dr += d * blend * slotForce[k];
            const double out = outputNorm * d;
            c += out * gainCentre[k];
            l += out * gainLeft[k];
            r += out * gainRight[k];
            sa += out * shellSendWeightA[k];
            sb += out * shellSendWeightB[k];
        }
        sums.centre += c;
        sums.left[g] += l;
        sums.right[g] += r;
        sums.sendA += sa;
        sums.sendB += sb;
    }

    // Upper slots: plain resonators without chaos or glide.
    if (n > kMainModeSlots)
    {
        for (int k = kMainModeSlots; k < n; ++k)
            slotForce[k] = w * strikeWeight[k] * strikeVariation[k] * inputGain[k];
        advanceLinearSlots (*this, a1, slotForce, kMainModeSlots, n, 2, sums);
    }

    tensionState += 0.5 * dr;
    if (dampingTerm[0] > kDampedSlot)
    {
        // Counted modulo the interval so that a note held for hours cannot overflow it.
        bankCounter = (bankCounter + 1) % kResyncInterval;
        if (bankCounter == 0)
            tensionState += kResyncAmount * (std::sqrt (2.0 * modeCouplingEnergy (modeY)) - tensionState);
    }

    mixOutputs (*this, sums, orbitOrWobble, centre, left, right);
    shellSendA = tilt * (0.022 * contact + 0.22 * sums.sendA);
    shellSendB = tilt * hitGain * velocityAmp24 * (0.075 * contact * contactSendGain + 1.15 * sums.sendB);
}

} // namespace tinar
