// ModalBank: one internal sample of the 24 mode slots, and their nonlinear energy; and the voice's
// pass that drives it, in this file so that the bank's body is built into the voice's AVX2 one.
#include "engine/ModalBank.h"

#include "engine/DspMath.h"
#include "engine/ModalVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tinar
{
namespace
{

// Voice pass: a bow below this leaves an idle mallet out of contact; smaller swells are none.
constexpr double kIdleBow = 1.0e-5;
constexpr double kLiveSwell = 1.0e-5;
constexpr double kFreezeOn = 0.05;
constexpr double kFreezeLevel = 1.0e-7;
// The sympathetic drive rises with pitch up to about 580 Hz and stays there above.
constexpr double kSympOmegaLimit = 3644.24747816416;
constexpr double kOutputScale = 0.45;
// Every internal sample of a host sample is decimated by two one-pole steps.
constexpr double kDecimCoef = 0.86;

constexpr double kLiveDrive = 1.0e-12;
constexpr double kLiveGlide = 1.0e-5;
constexpr double kDampedSlot = 1.0e-9;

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


/** Forms the orbit-folded gains: each slot's stereo gains times its group's orbit gain (slots 0-3, 4-9, 10-23). */
void foldOrbitGains (ModalBank& bank, const ModalBank::Drive& d) noexcept
{
    const double* __restrict gl = bank.gainLeft;
    const double* __restrict gr = bank.gainRight;
    double* __restrict left = bank.groupedGainLeft;
    double* __restrict right = bank.groupedGainRight;
    for (int k = 0; k < kGroupEnd0; ++k)
    {
        left[k] = gl[k] * d.orbitLeft[0];
        right[k] = gr[k] * d.orbitRight[0];
    }
    for (int k = kGroupEnd0; k < kGroupEnd1; ++k)
    {
        left[k] = gl[k] * d.orbitLeft[1];
        right[k] = gr[k] * d.orbitRight[1];
    }
    for (int k = kGroupEnd1; k < kModeSlots; ++k)
    {
        left[k] = gl[k] * d.orbitLeft[2];
        right[k] = gr[k] * d.orbitRight[2];
    }
}

/**
 * Sums the slot outputs out[0..n) through the centre, stereo and shell-send weights; the stereo
 * gains are the voice's own, or the orbit-folded ones when grouped.
 */
ModalBank::Sums sumSlotOutputs (const ModalBank& bank, const double* __restrict out, bool grouped, int n) noexcept
{
    const double* __restrict left = grouped ? bank.groupedGainLeft : bank.gainLeft;
    const double* __restrict right = grouped ? bank.groupedGainRight : bank.gainRight;
    const double* __restrict gc = bank.gainCentre;
    const double* __restrict wa = bank.shellSendWeightA;
    const double* __restrict wb = bank.shellSendWeightB;
    double c = 0.0, l = 0.0, r = 0.0, sa = 0.0, sb = 0.0;
#pragma omp simd reduction(+ : c, l, r, sa, sb)
    for (int k = 0; k < n; ++k)
    {
        c += out[k] * gc[k];
        l += out[k] * left[k];
        r += out[k] * right[k];
        sa += out[k] * wa[k];
        sb += out[k] * wb[k];
    }
    return { c, l, r, sa, sb, false };
}

/**
 * Plain resonator recursion over slots [begin, end): y1 = drive force + a2 yPrev + a1 y; out
 * receives the scaled velocity. No per-slot branches, so it vectorises across slots.
 */
void advanceLinearSlots (ModalBank& bank, const double* __restrict a1Use, const double* __restrict force, int begin,
                         int end, double* __restrict out) noexcept
{
    double* __restrict y = bank.modeY;
    double* __restrict yPrev = bank.modeYPrev;
    const double* __restrict a2 = bank.a2;
    const double norm = bank.outputNorm;
#pragma omp simd
    for (int k = begin; k < end; ++k)
    {
        const double y1 = force[k] + a2[k] * yPrev[k] + a1Use[k] * y[k];
        out[k] = norm * (y1 - yPrev[k]);
        yPrev[k] = y[k];
        y[k] = y1;
    }
}

/**
 * a1 bent by the chaos offsets (slots below 16) and the glide, clamped inside the pole limit.
 * While the coefficients glide, the limit follows the a2 in use. A limit taken from a2Target can
 * lie below the gliding a1 itself: the clamp then jumps the slot's pitch at every coefficient
 * change, which pumps energy into it, or lies above the range a2 allows and lets a pole leave the
 * unit circle.
 */
void bendA1 (const ModalBank& bank, const ModalBank::Drive& d, int count, double glide, double* __restrict out) noexcept
{
    const double even = d.chaos ? d.chaosEven : 0.0;
    const double odd = d.chaos ? d.chaosOdd : 0.0;
    const double* __restrict a1 = bank.a1;
    const double* __restrict headroom = bank.a1Headroom;
    const double* __restrict hf = bank.hfWeight;
    const double* __restrict pole = bank.rampActive ? bank.glidePoleLimit : bank.poleLimit;
#pragma omp simd
    for (int k = 0; k < count; ++k)
    {
        const double offset = (k & 1) != 0 ? odd : even;
        const double chaosBend = std::clamp ((0.45 + 0.04 * k) * offset * hf[k], -0.38, 0.42);
        const double bend = chaosBend + glide * kGlideBend[k];
        const double limit = kPoleMargin * pole[k];
        out[k] = std::clamp (a1[k] - bend * headroom[k], -limit, limit);
    }
}

using CouplingTerms = ModalBank::CouplingTerms;

/**
 * Band energies of displacements y over the main slots; a slot that is not nonlinear (every slot
 * from the main count up) adds nothing.
 */
CouplingTerms bandTerms (const ModalBank& bank, const double* y) noexcept
{
    CouplingTerms t;
    double quartic = 0.0, low = 0.0, mid = 0.0, high = 0.0;
    const double* __restrict nonlinear = bank.nonlinearMask;
#pragma omp simd reduction(+ : quartic, low, mid, high)
    for (int k = 0; k < kMainModeSlots; ++k)
    {
        const double q = nonlinear[k] != 0.0 ? y[k] * y[k] : 0.0;
        quartic += q * q;
        low += kBandLow[k] * q;
        mid += kBandMid[k] * q;
        high += kBandHigh[k] * q;
    }
    t.quartic = quartic;
    t.low = low;
    t.mid = mid;
    t.high = high;
    return t;
}

/** The triple coupling of displacements y: its energy, and its forces added to tripleForce unless null. */
double tripleTerm (const ModalBank& bank, const double* y, double* tripleForce) noexcept
{
    // The indices are copied out first: they are bytes, which any store may alias, so read
    // through the triple they would be loaded again after every force added.
    const CouplingTriple* triples = bank.activeTriples;
    const double* strength = bank.activeTripleStrength;
    const int count = bank.activeTripleCount;
    double triple = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const int a = triples[n].first, b = triples[n].second, c = triples[n].sum;
        const double s = strength[n];
        const double ya = y[a], yb = y[b], yc = y[c];
        if (tripleForce != nullptr)
        {
            tripleForce[a] += s * yb * yc;
            tripleForce[b] += s * ya * yc;
            tripleForce[c] += s * ya * yb;
        }
        triple += s * ya * yb * yc;
    }
    return triple;
}

/** Band energies and triple coupling of displacements y over the main slots. */
CouplingTerms couplingTerms (const ModalBank& bank, const double* y, double* tripleForce) noexcept
{
    CouplingTerms t = bandTerms (bank, y);
    if (bank.tripleCouplingGain > 0.0)
        t.triple = tripleTerm (bank, y, tripleForce);
    return t;
}

double couplingEnergyOf (const ModalBank& bank, const CouplingTerms& t) noexcept
{
    const double om2 = bank.nonlinearOmega * bank.nonlinearOmega;
    const double l = t.low, h = t.mid, i = t.high;
    return om2 * (4.0 + 0.25 * bank.tensionGain * (l * l + 0.8 * h * h + 0.4 * h * l + 0.6 * i * i)
                  + 0.25 * bank.quarticGain * t.quartic + t.triple);
}

/** The 1:2:2:4 drive of the bloom profile, evaluated once per host sample. */
void computeBloomForces (ModalBank& bank, double registerFactor) noexcept
{
    const double r = bank.registerScale;
    const double g = bank.bloomDriveGain * (1.0 + 0.45 * registerFactor) * bank.invRegisterScale;
    const double* y = bank.modeY;
    const double* dO = bank.dampingOmega;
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
    double* b = bank.bloomForce;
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

TINAR_HOT_CLONES double ModalBank::couplingEnergy (const double* y) const noexcept
{
    const CouplingTerms t = couplingTerms (*this, y, nullptr);
    return std::max (couplingEnergyOf (*this, t), kCouplingEnergyFloor * nonlinearOmega * nonlinearOmega);
}

namespace
{
/**
 * The start of one internal sample of the bank, up to the triple coupling of the nonlinear path; the linear path
 * ends here. File-local functions, so that the voice's pass below, built for AVX2, takes them in
 * whole: GCC keeps a member function built for the baseline out of an AVX2 body.
 */
void beginBank (ModalBank& bank, const ModalBank::Drive& d) noexcept
{
    const double w = d.force;
    ModalBank::Pass& pass = bank.pass;
    pass.drive = d;

    // Mode selection with hysteresis: a quiet settled voice fades the nonlinear model out.
    const double thr = bank.bloomProfile ? kBloomThreshold : kPlainThreshold;
    const bool settled = bank.dampingTerm[0] > kDampedSlot && d.quiet && bank.glideExcite < kLiveGlide;
    bool runLinear = false;
    if (bank.linearMode)
    {
        if (settled && bank.peakEnergy <= kLeaveLinear * thr)
        {
            runLinear = true;
        }
        else
        {
            bank.linearMode = false;
            bank.nonlinearBlend = kBlendRestart;
            bank.tensionState = std::sqrt (2.0 * bank.couplingEnergy (bank.modeY));
        }
    }
    else if (settled)
    {
        if (bank.peakEnergy > kRaiseBlend * thr)
            bank.nonlinearBlend = std::min (bank.nonlinearBlend + kBlendRise, 1.0);
        if (bank.peakEnergy < thr)
        {
            bank.nonlinearBlend = std::max (bank.nonlinearBlend - kBlendFall, 0.0);
            if (bank.nonlinearBlend <= 0.0)
                runLinear = bank.linearMode = true;
        }
    }
    else
    {
        bank.nonlinearBlend = std::min (bank.nonlinearBlend + kBlendRise, 1.0);
    }

    const int n = bank.rampActive ? kModeSlots : bank.modeCount;
    const bool chaos = d.chaos;
    const bool orbitOrWobble = d.grouped;
    // The gains and the orbit move once per host sample, so both passes share one fold.
    if (d.firstHalf && (chaos || orbitOrWobble))
        foldOrbitGains (bank, d);
    double* const force = bank.slotForce;
    double* const out = bank.slotOut;

    if (runLinear)
    {
        const double fw = std::abs (w) > kLiveDrive ? w : 0.0;
        const double* __restrict sv = bank.strikeVariation;
        const double* __restrict gain = bank.inputGain;
        const double* __restrict sw = bank.strikeWeight;
#pragma omp simd
        for (int k = 0; k < n; ++k)
            force[k] = sv[k] * gain[k] * fw * sw[k];

        const double* a1Use = bank.a1;
        if (chaos)
        {
            const int bent = std::min (n, kChaosSlots);
            bendA1 (bank, d, bent, 0.0, bank.slotA1);
            std::copy (bank.a1 + bent, bank.a1 + n, bank.slotA1 + bent);
            a1Use = bank.slotA1;
        }

        advanceLinearSlots (bank, a1Use, force, 0, n, out);
        pass.sums = sumSlotOutputs (bank, out, chaos || orbitOrWobble, n);
        pass.sums.linear = true;
        pass.linear = true;
        pass.triples = false;

        bank.tensionMeter *= 0.992;
        return;
    }

    pass.terms = bandTerms (bank, bank.modeY);
    pass.settled = settled;
    pass.linear = false;
    pass.triples = bank.tripleCouplingGain > 0.0;
    // The main slots' forces start from the triples' (the upper slots' are written where they are
    // formed); laned triples write all of them, so only a bank without triples clears them here.
    if (! pass.triples)
        std::fill (bank.slotForce, bank.slotForce + kMainModeSlots, 0.0);
}

/** The end of one internal sample of the bank: the triples unless they ran beside other banks, and the rest of the nonlinear path. */
ModalBank::Sums finishBank (ModalBank& bank) noexcept
{
    ModalBank::Pass& pass = bank.pass;
    if (pass.linear)
        return pass.sums;
    if (pass.triples)
    {
        std::fill (bank.slotForce, bank.slotForce + kMainModeSlots, 0.0);
        pass.terms.triple = tripleTerm (bank, bank.modeY, bank.slotForce);
        pass.triples = false;
    }

    const ModalBank::Drive& d = pass.drive;
    const double w = d.force;
    const double thr = bank.bloomProfile ? kBloomThreshold : kPlainThreshold;
    const bool settled = pass.settled;
    const int n = bank.rampActive ? kModeSlots : bank.modeCount;
    const bool chaos = d.chaos;
    const bool orbitOrWobble = d.grouped;
    double* const force = bank.slotForce;
    double* const out = bank.slotOut;
    const CouplingTerms terms = pass.terms;


    // Nonlinear path over the main slots.
    const int mainCount = bank.rampActive ? kMainModeSlots : bank.mainModeCount;
    const double om2 = bank.nonlinearOmega * bank.nonlinearOmega;
    // The three-mode coupling is cubic: far out it outweighs the stiffness, the energy drops to its
    // floor and the slots can settle in a false well, displaced and held there for ever. Once
    // there, the coupling stays off until the slots have decayed to where the model holds again
    // (or are excited anew).
    const double energy = couplingEnergyOf (bank, terms);
    if (energy <= ModalBank::kCouplingEnergyFloor * om2)
        bank.couplingCollapsed = true;
    else if (bank.couplingCollapsed && (! settled || bank.peakEnergy <= kLeaveLinear * thr))
        bank.couplingCollapsed = false;
    const double scale = bank.couplingCollapsed ? 0.0 : om2 / std::sqrt (2.0 * std::max (energy, ModalBank::kCouplingEnergyFloor * om2));

    if (bank.bloomDriveGain > kSettledAmount && bank.dampingTerm[0] > kDampedSlot && bank.bloomProfile)
    {
        if (d.bloomDue)
            computeBloomForces (bank, d.registerFactor);
    }
    else
    {
        std::fill (bank.bloomForce, bank.bloomForce + kMainModeSlots, 0.0);
    }

    const double glide = bank.glideExcite;
    bank.glideExcite *= bank.glideDecay;
    if (bank.glideExcite < kLiveGlide)
        bank.glideExcite = 0.0;

    const double* a1Use = bank.a1;
    const bool gliding = glide > kLiveGlide;
    if (chaos || gliding)
    {
        bendA1 (bank, d, mainCount, gliding ? glide : 0.0, bank.slotA1);
        a1Use = bank.slotA1;
    }

    // Each slot's prediction with the tension held is base + wt blend sp, where sp sums the forces
    // against the previous displacements; the rank-one correction is then solved exactly. The
    // part that does not need sp is formed in the same pass as the forces, so that a sample waits
    // on two passes over the slots instead of three.
    const double blend = bank.nonlinearBlend;
    double sp = 0.0, sf = 0.0, ab = 0.0, aa = 0.0;
    {
        const double* __restrict nonlinear = bank.nonlinearMask;
        const double* __restrict c1 = a1Use;
        const double* __restrict c2 = bank.a2;
        const double* __restrict y = bank.modeY;
        const double* __restrict yp = bank.modeYPrev;
        const double* __restrict sw = bank.strikeWeight;
        const double* __restrict sv = bank.strikeVariation;
        const double* __restrict bloom = bank.bloomForce;
        const double* __restrict gain = bank.inputGain;
        const double* __restrict quarter = bank.inputGainQuarter;
        double* __restrict base = bank.slotPredict;
        double* __restrict step = bank.slotStep;
        const double quartic = bank.quarticGain, tension = bank.tensionGain, tensionHeld = bank.tensionState;
        const double low = terms.low, mid = terms.mid, high = terms.high;
#pragma omp simd reduction(+ : sp, sf, ab, aa)
        for (int k = 0; k < mainCount; ++k)
        {
            const double yk = y[k];
            const double tense = kTenseLow[k] * low + kTenseMid[k] * mid + kTenseHigh[k] * high;
            const double f = nonlinear[k] * scale * (quartic * yk * yk * yk + tension * yk * tense + force[k]);
            force[k] = f;
            sp += yp[k] * f;
            sf += f * f;

            const double u = blend * f;
            const double wt = u * quarter[k];
            const double x = w * sw[k] * sv[k] + blend * bloom[k];
            const double b = c1[k] * yk + c2[k] * yp[k] + gain[k] * (x - tensionHeld * u);
            base[k] = b;
            step[k] = wt;
            ab += u * b;
            aa += u * wt;
        }
    }
    bank.tensionMeter = 0.992 * bank.tensionMeter
                   + 0.008 * std::min (1.0, 1.6 * sf * std::abs (bank.tensionState) / (std::max (1.0, om2) * std::max (1.0, om2)));

    const double push = blend * sp;
    const double correction = (ab + push * aa) / (aa + 1.0);
    double dr = 0.0;
    {
        double* __restrict y = bank.modeY;
        double* __restrict yp = bank.modeYPrev;
        const double* __restrict base = bank.slotPredict;
        const double* __restrict step = bank.slotStep;
        const double norm = bank.outputNorm;
        const double move = push - correction;
#pragma omp simd reduction(+ : dr)
        for (int k = 0; k < mainCount; ++k)
        {
            const double y1 = base[k] + move * step[k];
            const double d = y1 - yp[k];
            yp[k] = y[k];
            y[k] = y1;
            dr += d * blend * force[k];
            out[k] = norm * d;
        }
    }

    // Upper slots: plain resonators without chaos or glide.
    if (n > kMainModeSlots)
    {
        const double* __restrict sw = bank.strikeWeight;
        const double* __restrict sv = bank.strikeVariation;
        const double* __restrict gain = bank.inputGain;
#pragma omp simd
        for (int k = kMainModeSlots; k < n; ++k)
            force[k] = w * sw[k] * sv[k] * gain[k];
        advanceLinearSlots (bank, bank.a1, force, kMainModeSlots, n, out);
    }
    // Slots between the main count and 16 are silent: their outputs are 0 on this path.
    std::fill (out + std::min (mainCount, n), out + std::min (n, kMainModeSlots), 0.0);

    const ModalBank::Sums sums = sumSlotOutputs (bank, out, orbitOrWobble, n);

    bank.tensionState += 0.5 * dr;
    if (bank.dampingTerm[0] > kDampedSlot)
    {
        // Counted modulo the interval so that a note held for hours cannot overflow it.
        bank.bankCounter = (bank.bankCounter + 1) % kResyncInterval;
        if (bank.bankCounter == 0)
            bank.tensionState += kResyncAmount * (std::sqrt (2.0 * bank.couplingEnergy (bank.modeY)) - bank.tensionState);
    }

    return sums;
}

} // namespace

void ModalBank::packTripleSlots() noexcept
{
    uint8_t bytes[8 * kTripleSlotWords] {};
    for (int n = 0; n < activeTripleCount; ++n)
    {
        bytes[3 * n] = activeTriples[n].first;
        bytes[3 * n + 1] = activeTriples[n].second;
        bytes[3 * n + 2] = activeTriples[n].sum;
    }
    std::memcpy (tripleSlots, bytes, sizeof (bytes));
}

namespace
{
constexpr int kLanes = 4;

/**
 * Up to four banks that hold the same triples, one per lane, and their triples' strengths as
 * kLanes doubles; formed once per host sample, since the triples and their strengths change only
 * with the modes. Lanes past count repeat the first bank. The strengths are gathered only once
 * the lanes first run: often no more than one member is on the nonlinear path, and it runs alone.
 */
struct TripleLanes
{
    ModalBank* bank[kLanes];
    int count = 0;
    bool strengthsGathered = false;
    alignas (32) double strength[kMaxCouplingTriples][kLanes];

    void set (ModalBank* const* banks, int size) noexcept
    {
        count = size;
        strengthsGathered = false;
        for (int j = 0; j < kLanes; ++j)
            bank[j] = banks[j < size ? j : 0];
    }

    void gatherStrengths() noexcept
    {
        if (strengthsGathered)
            return;
        strengthsGathered = true;
        for (int n = 0; n < bank[0]->activeTripleCount; ++n)
            for (int j = 0; j < kLanes; ++j)
                strength[n][j] = bank[j]->activeTripleStrength[n];
    }
};

/**
 * The three-mode coupling of the banks of one TripleLanes: every slot's displacement and force as
 * kLanes doubles, one per bank, so that each step of a triple is one operation for all of them, in
 * the order a bank alone takes. Only the banks whose triples are still to run take the results.
 */
void coupleTripleLanes (TripleLanes& lanes) noexcept
{
    lanes.gatherStrengths();
    alignas (32) double y[kMainModeSlots][kLanes];
    alignas (32) double force[kMainModeSlots][kLanes];
    alignas (32) double triple[kLanes] {};
    ModalBank* const* lane = lanes.bank;

    const CouplingTriple* triples = lane[0]->activeTriples;
    const int tripleCount = lane[0]->activeTripleCount;
    // Cleared here rather than at the declaration, which GCC turns into a call to memset.
    for (int k = 0; k < kMainModeSlots; ++k)
        for (int j = 0; j < kLanes; ++j)
        {
            y[k][j] = lane[j]->modeY[k];
            force[k][j] = 0.0;
        }

    for (int n = 0; n < tripleCount; ++n)
    {
        const int a = triples[n].first, b = triples[n].second, c = triples[n].sum;
        // Two of the three slots can be one (first == second), so the forces may alias.
        double* fa = force[a];
        double* fb = force[b];
        double* fc = force[c];
        const double* __restrict ya = y[a];
        const double* __restrict yb = y[b];
        const double* __restrict yc = y[c];
        const double* __restrict s = lanes.strength[n];
#pragma omp simd
        for (int j = 0; j < kLanes; ++j)
            fa[j] += s[j] * yb[j] * yc[j];
#pragma omp simd
        for (int j = 0; j < kLanes; ++j)
            fb[j] += s[j] * ya[j] * yc[j];
#pragma omp simd
        for (int j = 0; j < kLanes; ++j)
            fc[j] += s[j] * ya[j] * yb[j];
#pragma omp simd
        for (int j = 0; j < kLanes; ++j)
            triple[j] += s[j] * ya[j] * yb[j] * yc[j];
    }

    for (int j = 0; j < lanes.count; ++j)
    {
        ModalBank& bank = *lane[j];
        if (! bank.pass.triples)
            continue;
        for (int k = 0; k < kMainModeSlots; ++k)
            bank.slotForce[k] = force[k][j];
        bank.pass.terms.triple = triple[j];
        bank.pass.triples = false;
    }
}
} // namespace

namespace
{
/**
 * The voice's pass up to the bank's triples: the mallet contact and the drives, and the start of the
 * bank. File-local, as the bank's own steps, so that the AVX2 bodies below take it in whole.
 */
void beginModalBank (ModalVoice& v, double extDrive, double sympDrive, double bowAmount, bool firstHalf) noexcept
{
    // Contact sums: what the surface under the mallet does now, next and per unit force.
    double yc = 0.0, yf = 0.0, compliance = 0.0;
    if (! (v.mallet.isIdle() && bowAmount <= kIdleBow))
    {
        const double* __restrict sw = v.bank.strikeWeight;
        const double* __restrict y = v.bank.modeY;
        const double* __restrict yp = v.bank.modeYPrev;
        const double* __restrict c1 = v.bank.a1;
        const double* __restrict c2 = v.bank.a2;
        const double* __restrict inv = v.bank.coefNormInv;
#pragma omp simd reduction(+ : yc, yf, compliance)
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double w = sw[k];
            yc += w * y[k];
            yf += w * (c1[k] * y[k] + c2[k] * yp[k]);
            compliance += w * w * inv[k];
        }
        compliance *= v.internalDt * v.internalDt / v.modalMass;
    }

    double noise = 0.0;
    const double contact = v.mallet.isQuiet (bowAmount)
                               ? 0.0
                               : v.mallet.process (v.displacementScale * yf, v.displacementScale * yc, compliance, bowAmount, noise);
    v.stringExcite += v.velocityAmp * (contact * 0.0055 * (1.0 + v.malletHardness) + 0.65 * noise);

    const double om = v.noteOmega;
    double drive = om * (420.0 * extDrive + 160.0 * noise)
                   + std::min (5.5 * v.decayRate, 22.0) * std::min (om, kSympOmegaLimit) * sympDrive;

    if (v.swellProgress < 1.0 && v.swellAmount > kLiveSwell)
    {
        const double p = v.swellProgress;
        v.swellProgress += v.swellInc;
        drive += om * v.swellAmount * (520.0 * randomUnipolar (v.rng) - 260.0) * p * p * p;
        if (v.swellProgress >= 1.0)
        {
            v.swellAmount = 0.0;
            v.swellProgress = 1.0;
        }
    }

    // Freeze feeds noise while the level is below its hold point and lets it sink above.
    if (v.freezeAmount > kFreezeOn && v.levelScore > kFreezeLevel)
    {
        const double e = std::clamp ((0.025 - v.levelScore) * 40.0, -0.4, 1.0);
        if (e > 0.0)
            drive += om * v.freezeAmount * e * (84.0 * randomUnipolar (v.rng) - 42.0);
    }

    if (v.retriggerDamp > kSettledAmount)
    {
        v.bank.dampSlots (1.0 - 0.00045 * v.retriggerDamp, 1.0 - 0.00135 * v.retriggerDamp);
        v.retriggerDamp *= 0.9965;
        if (v.retriggerDamp < kSettledAmount)
            v.retriggerDamp = 0.0;
    }

    ModalBank::Drive d;
    d.force = drive + contact / (v.displacementScale * v.modalMass);
    d.quiet = v.mallet.isIdle() && v.freezeAmount < kFreezeOn && v.swellProgress >= 1.0;
    d.firstHalf = firstHalf;
    // The bloom drive is a product of slot displacements, held over a pair of internal samples:
    // at one pass per host sample the pair spans two host samples, so the note blooms alike.
    if (v.bankPasses == 1)
        v.bank.bloomHeld = ! v.bank.bloomHeld;
    d.bloomDue = v.bankPasses == 1 ? v.bank.bloomHeld : firstHalf;
    d.chaos = v.chaosAmount > kSettledAmount;
    d.chaosOdd = v.chaosOffsetOdd;
    d.chaosEven = v.chaosOffsetEven;
    d.grouped = v.orbitAmount > kSettledAmount || v.orbitDepth > kSettledAmount || v.wobbleDepth > kSettledAmount;
    d.orbitLeft = v.orbitLeft;
    d.orbitRight = v.orbitRight;
    d.registerFactor = v.registerFactor;
    v.passContact = contact;
    beginBank (v.bank, d);
}

/** The rest of the voice's pass: the bank's end, and the outputs and shell sends from its sums. */
void finishModalBank (ModalVoice& v, double& centre, double& left, double& right, double& shellSendA, double& shellSendB) noexcept
{
    const double contact = v.passContact;
    const ModalBank::Sums sums = finishBank (v.bank);

    // Shell-send tilt: harder mallets send more, the bloom profile stays neutral.
    const double tilt = v.bank.bloomProfile ? 1.0 : std::clamp (0.62 + 0.72 * v.malletHardness, 0.62, 1.25);
    centre = kOutputScale * sums.centre;
    left = kOutputScale * sums.left;
    right = kOutputScale * sums.right;
    if (sums.linear)
    {
        shellSendA = 0.22 * tilt * sums.sendA;
        shellSendB = 1.15 * tilt * v.hitGain * v.velocityAmp24 * sums.sendB;
    }
    else
    {
        shellSendA = tilt * (0.022 * contact + 0.22 * sums.sendA);
        shellSendB = tilt * v.hitGain * v.velocityAmp24 * (0.075 * contact * v.contactSendGain + 1.15 * sums.sendB);
    }
}
} // namespace

TINAR_HOT_CLONES void ModalVoice::renderModalBank (double extDrive, double sympDrive, double bowAmount, bool firstHalf,
                                                   double& centre, double& left, double& right, double& shellSendA,
                                                   double& shellSendB) noexcept
{
    beginModalBank (*this, extDrive, sympDrive, bowAmount, firstHalf);
    finishModalBank (*this, centre, left, right, shellSendA, shellSendB);
}

namespace
{
/** The passes of renderBankPasses, with their number known to the compiler so that it folds the first-pass tests. */
template <int Passes>
void runBankPasses (ModalVoice* const* voices, int count, TripleLanes* lanes, int laneGroups) noexcept
{
    for (int half = 0; half < Passes; ++half)
    {
        for (int i = 0; i < count; ++i)
        {
            ModalVoice& v = *voices[i];
            beginModalBank (v, v.sampleExtDrive, v.sampleSympDrive, v.sampleBow, half == 0);
        }
        for (int g = 0; g < laneGroups; ++g)
        {
            int running = 0;
            for (int j = 0; j < lanes[g].count; ++j)
                running += lanes[g].bank[j]->pass.triples ? 1 : 0;
            // One bank alone runs its triples at its end, as without lanes.
            if (running > 1)
                coupleTripleLanes (lanes[g]);
        }
        for (int i = 0; i < count; ++i)
        {
            ModalVoice& v = *voices[i];
            double out[3] {};
            double sendA = 0.0;
            double sendB = 0.0;
            finishModalBank (v, out[0], out[1], out[2], sendA, sendB);
            for (int c = 0; c < 3; ++c)
            {
                v.decimA[c] += kDecimCoef * (out[c] - v.decimA[c]);
                v.decimB[c] += kDecimCoef * (v.decimA[c] - v.decimB[c]);
            }
            v.sampleSendA += sendA;
            v.sampleSendB += sendB;
        }
    }
}
} // namespace

TINAR_HOT_CLONES void ModalVoice::renderBankPasses (ModalVoice* const* voices, int count) noexcept
{
    // The banks that may run triples, four at a time among those holding the same triples, in
    // voice order. The triples change only when the modes are recomputed, so the groups hold for
    // every internal sample of the host sample.
    TripleLanes lanes[kMaxLanedVoices / 2];
    int laneGroups = 0;
    {
        ModalBank* candidate[kMaxLanedVoices];
        int candidateCount = 0;
        for (int i = 0; i < count && candidateCount < kMaxLanedVoices; ++i)
            if (voices[i]->bank.tripleCouplingGain > 0.0)
                candidate[candidateCount++] = &voices[i]->bank;
        for (int i = 0; i < candidateCount; ++i)
        {
            if (candidate[i] == nullptr)
                continue;
            ModalBank* group[kLanes] = { candidate[i] };
            int size = 1;
            for (int j = i + 1; j < candidateCount && size < kLanes; ++j)
                if (candidate[j] != nullptr && ModalBank::sameTriples (*candidate[i], *candidate[j]))
                {
                    group[size++] = candidate[j];
                    candidate[j] = nullptr;
                }
            if (size > 1)
                lanes[laneGroups++].set (group, size);
        }
    }

    // The voices of one engine share its rate.
    if (count > 0 && voices[0]->bankPasses == 1)
        runBankPasses<1> (voices, count, lanes, laneGroups);
    else
        runBankPasses<2> (voices, count, lanes, laneGroups);
}

} // namespace tinar
