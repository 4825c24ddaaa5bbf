// A plain, slot-by-slot transcription of the modal bank, kept as the reference that the engine's
// laid-out loops are checked against. Slow on purpose: per-slot branches, no shared helpers.
#pragma once

#include "engine/DspMath.h"
#include "engine/ModalVoice.h"

#include <algorithm>
#include <cmath>

namespace tinar::test
{

// Sums squared displacements of the slots flagged nonlinear into three weighted groups, plus a
// quartic sum and the signed triple products, and returns that energy scaled by nonlinearOmega
// squared. Slots not flagged in modeNonlinear add nothing. With every displacement zero, the
// result is 4 * om2.
inline double referenceCouplingEnergy (const ModalVoice& v, const double* y, int count)
{
    double q4 = 0.0, l = 0.0, h = 0.0, i = 0.0, p3 = 0.0;
    for (int k = 0; k < count; ++k)
    {
        if (! v.bank.modeNonlinear[k])
            continue;
        const double q = y[k] * y[k];
        q4 += q * q;
        // Group boundaries: slot 2 adds its full square to l, slot 5 adds 0.75 of it to h, and
        // slot 9 adds 0.5 of it to i. These groups are not the output groups of referenceGroup.
        if (k < 3)
            l += q;
        else if (k <= 6)
            h += 0.75 * q;
        else
            i += 0.5 * q;
    }
    // Each triple adds the product of its three displacements times strength, curvatureGain and
    // tripleCouplingGain. That product can be negative, so the result can fall below 4 * om2.
    if (v.bank.tripleCouplingGain > 0.0)
        for (int n = 0; n < v.bank.activeTripleCount; ++n)
        {
            const CouplingTriple& t = v.bank.activeTriples[n];
            p3 += v.bank.tripleCouplingGain * v.bank.curvatureGain * t.strength * y[t.first] * y[t.second] * y[t.sum];
        }
    const double om2 = v.bank.nonlinearOmega * v.bank.nonlinearOmega;
    return om2 * (4.0 + 0.25 * v.bank.tensionGain * (l * l + 0.8 * h * h + 0.4 * h * l + 0.6 * i * i) + 0.25 * v.bank.quarticGain * q4 + p3);
}

inline double referenceEnergy (const ModalVoice& v, const double* y)
{
    // Energy over the first 16 slots, floored at 0.6 * om2. Callers take sqrt(2 * E), and the
    // floor keeps that square root real even when the triple term drives the sum negative.
    return std::max (referenceCouplingEnergy (v, y, 16), 0.6 * v.bank.nonlinearOmega * v.bank.nonlinearOmega);
}

inline int referenceGroup (int k)
{
    // Slots 0 to 3 fall in group 0, slots 4 to 9 in group 1, and slot 10 upward in group 2. The
    // group picks the orbitLeft and orbitRight gain.
    return k < 4 ? 0 : (k < 10 ? 1 : 2);
}

inline double referenceShaper (double x)
{
    // The input is clamped to ±3, then passed through an odd rational curve. Its slope is 1 at the
    // origin, and it reaches exactly ±1 at ±3: 3 * 36 / 108 = 1. So each bloom force term is
    // bounded by its scale factor.
    const double c = std::clamp (x, -3.0, 3.0);
    return c * (c * c + 27.0) / (9.0 * c * c + 27.0);
}

inline double referenceUnipolar (uint32_t& s)
{
    // Advances the state, which is passed by reference, and scales the generator's output by
    // 2^-32. A 32-bit unsigned draw therefore lands in [0, 1).
    return xorshift32 (s) / 4294967296.0;
}

// One internal sample of the bank. It writes centre, left, right and the two shell sends through
// references, and mutates the voice's bank, mallet, swell and retrigger state. firstHalf only
// decides whether the bloom forces are recomputed.
inline void referenceRenderModalBank (ModalVoice& v, double extDrive, double sympDrive, double bowAmount, bool firstHalf,
                                      double& centre, double& left, double& right, double& shellSendA,
                                      double& shellSendB)
{
    double yc = 0.0, yf = 0.0, cc = 0.0;
    // The mallet coupling sums are skipped when the mallet is idle and bowAmount is at most 1e-5,
    // which leaves yc, yf and cc at zero. yf is each slot's undriven next value from its a1/a2
    // recurrence.
    if (! (v.mallet.isIdle() && bowAmount <= 1e-5))
        for (int k = 0; k < 24; ++k)
        {
            const double w = v.bank.strikeWeight[k];
            yc += w * v.bank.modeY[k];
            yf += w * (v.bank.a1[k] * v.bank.modeY[k] + v.bank.a2[k] * v.bank.modeYPrev[k]);
            cc += w * w * (v.internalDt * v.internalDt / v.modalMass) * v.bank.coefNormInv[k];
        }
    double noise = 0.0;
    const double F = v.mallet.process (v.displacementScale * yf, v.displacementScale * yc, cc, bowAmount, noise);
    v.stringExcite += v.velocityAmp * (F * 0.0055 * (1.0 + v.malletHardness) + 0.65 * noise);
    const double om = v.noteOmega;
    // External drive and noise scale with noteOmega. The sympathetic term caps 5.5 * decayRate at
    // 22, so any decayRate of 4 or more saturates, and it caps the omega it uses at the constant
    // shown.
    double u = om * (420.0 * extDrive + 160.0 * noise) + std::min (5.5 * v.decayRate, 22.0) * std::min (om, 3644.24747816416) * sympDrive;
    if (v.swellProgress < 1.0 && v.swellAmount > 1e-5)
    {
        // Progress is read before the increment, so the first call uses p = 0. The force follows p
        // cubed: p = 0.5 gives 0.125 of full, times a uniform draw in [-260, 260).
        const double p = v.swellProgress;
        v.swellProgress += v.swellInc;
        const double r = referenceUnipolar (v.rng);
        u += om * v.swellAmount * (520.0 * r - 260.0) * p * p * p;
        // At the end the amount is zeroed and progress pinned to exactly 1, so the branch stops
        // running.
        if (v.swellProgress >= 1.0)
        {
            v.swellAmount = 0.0;
            v.swellProgress = 1.0;
        }
    }
    if (v.freezeAmount > 0.05 && v.levelScore > 1e-7)
    {
        // Level 0.0 gives e = 1 after clamping, 0.02 gives e = 0.2, and 0.025 or more gives e ≤ 0
        // and no noise. The injected noise therefore grows as the voice gets quieter.
        const double e = std::clamp ((0.025 - v.levelScore) * 40.0, -0.4, 1.0);
        if (e > 0.0)
            u += om * v.freezeAmount * e * (84.0 * referenceUnipolar (v.rng) - 42.0);
    }
    // Per-slot drive: the external terms plus the mallet force, converted through
    // displacementScale and modalMass.
    const double w = u + F / (v.displacementScale * v.modalMass);
    if (v.retriggerDamp > 1e-4)
    {
        for (int k = 0; k < 24; ++k)
        {
            // Slots 0 to 3 lose 0.00045 * retriggerDamp per call and the others three times as
            // much. Both current and previous values are scaled, so each oscillator shrinks
            // without a jump in its step.
            const double m = k <= 3 ? 1.0 - 0.00045 * v.retriggerDamp : 1.0 - 0.00135 * v.retriggerDamp;
            v.bank.modeY[k] *= m;
            v.bank.modeYPrev[k] *= m;
        }
        // retriggerDamp decays geometrically and snaps to zero below 1e-4, which turns the branch
        // off.
        v.retriggerDamp *= 0.9965;
        if (v.retriggerDamp < 1e-4)
            v.retriggerDamp = 0.0;
    }

    const double thr = v.bank.bloomProfile ? 0.00055 : 0.0018;
    // settled requires active damping, an idle mallet, freeze below 0.05, a finished swell and no
    // glide excitation.
    const bool settled = v.bank.dampingTerm[0] > 1e-9 && v.mallet.isIdle() && v.freezeAmount < 0.05 && v.swellProgress >= 1.0
                         && v.bank.glideExcite < 1e-5;
    bool linear = false;
    // Hysteresis. The bank stays linear while settled with peakEnergy ≤ 4 * thr. Leaving restarts
    // the blend at 0.02 and reseeds tensionState from the current energy, so the nonlinear path
    // does not start from a stale value.
    if (v.bank.linearMode)
    {
        if (settled && v.bank.peakEnergy <= 4.0 * thr)
            linear = true;
        else
        {
            v.bank.linearMode = false;
            v.bank.nonlinearBlend = 0.02;
            v.bank.tensionState = std::sqrt (2.0 * referenceEnergy (v, v.bank.modeY));
        }
    }
    else if (settled)
    {
        // Between thr and 2.5 * thr the blend is held. Above 2.5 * thr it rises by 0.004 per call.
        if (v.bank.peakEnergy > 2.5 * thr)
            v.bank.nonlinearBlend = std::min (v.bank.nonlinearBlend + 0.004, 1.0);
        if (v.bank.peakEnergy < thr)
        {
            // Falling from 1.0 at 0.00065 per call takes 1539 calls to reach 0. std::max returns
            // exactly 0.0, which makes the equality test reliable.
            v.bank.nonlinearBlend = std::max (v.bank.nonlinearBlend - 0.00065, 0.0);
            if (v.bank.nonlinearBlend == 0.0)
            {
                v.bank.linearMode = true;
                linear = true;
            }
        }
    }
    else
        v.bank.nonlinearBlend = std::min (v.bank.nonlinearBlend + 0.004, 1.0);

    const bool chaos = v.chaosAmount > 1e-4;
    const bool orbit = v.orbitAmount > 1e-4 || v.wobbleDepth > 1e-4;
    // Shell send tilt. Bloom profiles use 1; otherwise hardness 0 gives 0.62, 0.5 gives 0.98, and
    // 1 gives 1.34 clamped to 1.25.
    const double t = v.bank.bloomProfile ? 1.0 : std::clamp (0.62 + 0.72 * v.malletHardness, 0.62, 1.25);
    const int n = v.bank.rampActive ? 24 : v.bank.modeCount;
    double c = 0.0, sa = 0.0, sb = 0.0, lg[3] = {}, rg[3] = {};

    // Even slots use the even offset and odd slots the odd one. Weight grows by 0.04 per slot.
    // Example: slot 5 with an offset of 0.21 and hfWeight 1 gives 0.65 * 0.21 = 0.1365, and the
    // result is clamped to [-0.38, 0.42].
    auto chaosTerm = [&] (int k) {
        const double off = (k % 2 == 0) ? v.chaosOffsetEven : v.chaosOffsetOdd;
        return std::clamp ((0.45 + 0.04 * k) * off * v.bank.hfWeight[k], -0.38, 0.42);
    };
    // While the coefficients glide the bent a1 is held inside the range the a2 in use allows.
    auto poleLimitInUse = [&v] (int k) {
        return v.bank.rampActive ? 2.0 * std::sqrt (std::max (-v.bank.a2[k], 0.0)) : v.bank.poleLimit[k];
    };

    // Linear path: a plain two-pole recurrence per slot. There is no coupling force, no mallet
    // force in the sends and no tensionState update. Chaos bends a1 only for slots below 16.
    if (linear)
    {
        for (int k = 0; k < n; ++k)
        {
            double a1e = v.bank.a1[k];
            if (chaos && k < 16)
            {
                // The 0.9999995 factor keeps the bent a1 strictly inside the pole limit rather
                // than on it.
                const double Z = 0.9999995 * poleLimitInUse (k);
                a1e = std::clamp (v.bank.a1[k] - chaosTerm (k) * v.bank.a1Headroom[k], -Z, Z);
            }
            // When |w| is at most 1e-12 the drive term is exactly zero, so a silent bank stays
            // bit-exact zero.
            const double f = std::abs (w) > 1e-12 ? v.bank.strikeVariation[k] * v.bank.inputGain[k] * w * v.bank.strikeWeight[k] : 0.0;
            const double y1 = f + v.bank.a2[k] * v.bank.modeYPrev[k] + a1e * v.bank.modeY[k];
            // Velocity is taken as the new value minus the value two calls back, scaled by
            // outputNorm.
            const double vel = v.bank.outputNorm * (y1 - v.bank.modeYPrev[k]);
            v.bank.modeYPrev[k] = v.bank.modeY[k];
            v.bank.modeY[k] = y1;
            c += vel * v.bank.gainCentre[k];
            sa += vel * v.bank.shellSendWeightA[k];
            sb += vel * v.bank.shellSendWeightB[k];
            lg[referenceGroup (k)] += vel * v.bank.gainLeft[k];
            rg[referenceGroup (k)] += vel * v.bank.gainRight[k];
        }
        v.bank.tensionMeter *= 0.992;
        // On this path the orbit gains are applied when chaos or orbit is active. The nonlinear
        // path below applies them for orbit only.
        const bool grouped = chaos || orbit;
        centre = c * 0.45;
        left = right = 0.0;
        for (int g = 0; g < 3; ++g)
        {
            left += lg[g] * (grouped ? v.orbitLeft[g] : 1.0);
            right += rg[g] * (grouped ? v.orbitRight[g] : 1.0);
        }
        left *= 0.45;
        right *= 0.45;
        shellSendA = 0.22 * t * sa;
        shellSendB = 1.15 * t * v.hitGain * v.velocityAmp24 * sb;
        return;
    }

    // Slots below G go through the coupled solve; 16 take part while the coefficients ramp.
    const int G = v.bank.rampActive ? 16 : v.bank.mainModeCount;
    double force[24] = {};
    double q4 = 0.0, L = 0.0, H = 0.0, I = 0.0, p3 = 0.0;
    for (int k = 0; k < G; ++k)
    {
        if (! v.bank.modeNonlinear[k])
            continue;
        const double q = v.bank.modeY[k] * v.bank.modeY[k];
        q4 += q * q;
        if (k < 3)
            L += q;
        else if (k <= 6)
            H += 0.75 * q;
        else
            I += 0.5 * q;
    }
    // Each triple adds the partial derivatives of its product to the forces of its three slots,
    // before the common scale K is applied.
    if (v.bank.tripleCouplingGain > 0.0)
        for (int m = 0; m < v.bank.activeTripleCount; ++m)
        {
            const CouplingTriple& tr = v.bank.activeTriples[m];
            const double S = v.bank.tripleCouplingGain * v.bank.curvatureGain * tr.strength;
            const double ya = v.bank.modeY[tr.first], yb = v.bank.modeY[tr.second], ycc = v.bank.modeY[tr.sum];
            force[tr.first] += S * yb * ycc;
            force[tr.second] += S * ya * ycc;
            force[tr.sum] += S * ya * yb;
            p3 += S * ya * yb * ycc;
        }
    const double om2 = v.bank.nonlinearOmega * v.bank.nonlinearOmega;
    // Same energy as referenceCouplingEnergy, but taken over the G coupled slots.
    const double E = om2 * (4.0 + 0.25 * v.bank.tensionGain * (L * L + 0.8 * H * H + 0.4 * H * L + 0.6 * I * I) + 0.25 * v.bank.quarticGain * q4 + p3);
    // At rest E = 4 * om2, so K = om2 / sqrt(8 * om2), which is nonlinearOmega / 2.83. The 0.6 *
    // om2 floor keeps the root positive.
    const double K = om2 / std::sqrt (2.0 * std::max (E, 0.6 * om2));
    double Sp = 0.0, Sf = 0.0;
    for (int k = 0; k < G; ++k)
    {
        if (! v.bank.modeNonlinear[k])
            continue;
        const double V = v.bank.modeY[k];
        // Wk is half the derivative of L² + 0.8H² + 0.4HL + 0.6I² with respect to the slot's own
        // weighted square. For a slot below 3 that is 0.5 * (2L + 0.4H) = L + 0.2H.
        const double Wk = k < 3 ? 0.2 * H + L : (k <= 6 ? 0.6 * H + 0.15 * L : 0.3 * I);
        force[k] = K * (v.bank.quarticGain * V * V * V + v.bank.tensionGain * V * Wk + force[k]);
        // Sp projects the forces onto the previous displacements, and Sf is their squared norm. Sp
        // feeds the predictor and Sf feeds tensionMeter.
        Sp += v.bank.modeYPrev[k] * force[k];
        Sf += force[k] * force[k];
    }
    // A one-pole smoother with 0.992 / 0.008 weights. Each new sample is capped at 1 and divided
    // by max(1, om2) squared.
    v.bank.tensionMeter = 0.992 * v.bank.tensionMeter
                     + 0.008 * std::min (1.0, 1.6 * Sf * std::abs (v.bank.tensionState) / std::pow (std::max (1.0, om2), 2.0));

    // Bloom only runs for bloom profiles with active damping. It is recomputed only on the first
    // half, so the second call reuses the same bloomForce. In every other case the 16 forces are
    // cleared.
    if (v.bank.bloomDriveGain > 1e-4 && v.bank.dampingTerm[0] > 1e-9 && v.bank.bloomProfile)
    {
        if (firstHalf)
        {
            const double R = v.bank.registerScale;
            const double g = v.bank.bloomDriveGain * (1.0 + 0.45 * v.registerFactor) * v.bank.invRegisterScale;
            const double* y = v.bank.modeY;
            // Scaled displacements of slots 0, 1, 4, 7, 3 and 10, with fixed multipliers. The
            // bloom products below are built from them.
            const double P = R * y[0], Q = 2 * R * y[1], Rr = 4 * R * y[4], S6 = 6 * R * y[7], D9 = 9.3 * R * y[3], X = 8 * R * y[10];
            const double* dO = v.bank.dampingOmega;
            double* b = v.bank.bloomForce;
            b[0] = 0.0;
            b[1] = 0.108 * g * referenceShaper (3.1 * P * P) * dO[1];
            // Slots 2, 5, 8 and 11 take 0.34 of the force of the slot before them, driven by the
            // same product.
            b[2] = 0.34 * 0.108 * g * referenceShaper (3.1 * P * P) * dO[2];
            b[3] = 0.0624 * g * referenceShaper (3.1 * P * Q) * dO[3];
            b[4] = 0.0792 * g * referenceShaper (3.1 * Q * Q) * dO[4];
            b[5] = 0.34 * 0.0792 * g * referenceShaper (3.1 * Q * Q) * dO[5];
            b[6] = 0.1296 * g * referenceShaper (3.1 * P * Rr) * dO[6];
            b[7] = 0.162 * g * referenceShaper (3.1 * Q * Rr) * dO[7];
            b[8] = 0.34 * 0.162 * g * referenceShaper (3.1 * Q * Rr) * dO[8];
            b[9] = 0.15428571428571428 * g * referenceShaper (Rr * D9 + 3.1 * P * S6) * dO[9];
            b[10] = 0.522 * g * referenceShaper (4.65 * Q * S6 + 3.1 * Rr * Rr) * dO[10];
            b[11] = 0.34 * 0.522 * g * referenceShaper (4.65 * Q * S6 + 3.1 * Rr * Rr) * dO[11];
            b[12] = 0.1692 * g * referenceShaper (3.1 * Q * X) * dO[12];
            b[13] = 0.129 * g * referenceShaper (3.1 * Rr * X) * dO[13];
            b[14] = 0.07457142857142857 * g * referenceShaper (3.1 * X * S6) * dO[14];
            b[15] = 0.05175 * g * referenceShaper (3.1 * X * X) * dO[15];
        }
    }
    else
        for (int k = 0; k < 16; ++k)
            v.bank.bloomForce[k] = 0.0;

    // gl keeps the value before this call's decay. The decayed value snaps to zero below 1e-5.
    const double gl = v.bank.glideExcite;
    v.bank.glideExcite *= v.bank.glideDecay;
    if (v.bank.glideExcite < 1e-5)
        v.bank.glideExcite = 0.0;

    const double P = v.bank.nonlinearBlend;
    double predict[24] = {}, step[24] = {}, A0 = 0.0, A1 = 0.0;
    for (int k = 0; k < G; ++k)
    {
        const double U = P * force[k];
        const double Wt = U * v.bank.inputGainQuarter[k];
        const double X = w * v.bank.strikeWeight[k] * v.bank.strikeVariation[k] + P * v.bank.bloomForce[k];
        double a1e = v.bank.a1[k];
        if (chaos || gl > 1e-5)
        {
            double y = chaos ? chaosTerm (k) : 0.0;
            // Slots 0 and 1 take no glide bend. Slots 2 to 5 take 1.7 * gl and the rest 0.9 * gl,
            // added to the chaos term.
            if (k >= 2 && gl > 1e-5)
                y += k <= 5 ? gl * 1.7 : gl * 0.9;
            const double Z = 0.9999995 * poleLimitInUse (k);
            a1e = std::clamp (v.bank.a1[k] - y * v.bank.a1Headroom[k], -Z, Z);
        }
        // predict holds the recurrence plus the blended forces. step is each slot's response to
        // the shared correction computed next.
        predict[k] = a1e * v.bank.modeY[k] + v.bank.a2[k] * v.bank.modeYPrev[k] + Wt * P * Sp + v.bank.inputGain[k] * (X - v.bank.tensionState * U);
        step[k] = Wt;
        A0 += U * predict[k];
        A1 += U * Wt;
    }
    // Solves c = Σ U_k (predict_k − c * step_k) for c, giving c = A0 / (1 + A1).
    const double cc2 = A0 / (A1 + 1.0);
    double Dr = 0.0;
    for (int k = 0; k < G; ++k)
    {
        const double y1 = predict[k] - cc2 * step[k];
        // d is taken before the shift of modeYPrev. It serves as both the output velocity and the
        // work term.
        const double d = y1 - v.bank.modeYPrev[k];
        v.bank.modeYPrev[k] = v.bank.modeY[k];
        v.bank.modeY[k] = y1;
        Dr += d * P * force[k];
        const double vel = v.bank.outputNorm * d;
        c += vel * v.bank.gainCentre[k];
        lg[referenceGroup (k)] += vel * v.bank.gainLeft[k];
        rg[referenceGroup (k)] += vel * v.bank.gainRight[k];
        sa += vel * v.bank.shellSendWeightA[k];
        sb += vel * v.bank.shellSendWeightB[k];
    }
    // Slots from 16 up stay on the plain recurrence. They always fall in output group 2, which
    // matches referenceGroup for k ≥ 10.
    for (int k = 16; k < n; ++k)
    {
        const double y1 = w * v.bank.strikeWeight[k] * v.bank.strikeVariation[k] * v.bank.inputGain[k] + v.bank.a2[k] * v.bank.modeYPrev[k] + v.bank.a1[k] * v.bank.modeY[k];
        const double vel = v.bank.outputNorm * (y1 - v.bank.modeYPrev[k]);
        v.bank.modeYPrev[k] = v.bank.modeY[k];
        v.bank.modeY[k] = y1;
        c += vel * v.bank.gainCentre[k];
        lg[2] += vel * v.bank.gainLeft[k];
        rg[2] += vel * v.bank.gainRight[k];
        sa += vel * v.bank.shellSendWeightA[k];
        sb += vel * v.bank.shellSendWeightB[k];
    }
    // Half the work done by the blended force is added to tensionState.
    v.bank.tensionState += 0.5 * Dr;
    if (v.bank.dampingTerm[0] > 1e-9)
    {
        v.bank.bankCounter += 1;
        if (v.bank.bankCounter % 8 == 0)
            v.bank.tensionState += 0.115 * (std::sqrt (2.0 * referenceEnergy (v, v.bank.modeY)) - v.bank.tensionState);
    }
    centre = c * 0.45;
    left = right = 0.0;
    for (int g = 0; g < 3; ++g)
    {
        left += lg[g] * (orbit ? v.orbitLeft[g] : 1.0);
        right += rg[g] * (orbit ? v.orbitRight[g] : 1.0);
    }
    left *= 0.45;
    right *= 0.45;
    // Unlike the linear path, both sends here include the mallet force F.
    shellSendA = t * (0.022 * F + 0.22 * sa);
    shellSendB = t * v.hitGain * v.velocityAmp24 * (0.075 * F * v.contactSendGain + 1.15 * sb);
}

} // namespace tinar::test
