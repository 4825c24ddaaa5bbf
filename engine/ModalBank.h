// The 24 damped resonator slots of one voice: their data, their state and one internal sample of them.
#pragma once

#include "engine/DspMath.h"
#include "engine/InstrumentProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tinar
{

/** Most coupling triples a voice holds. */
constexpr int kMaxCouplingTriples = 20;

/** Three slots whose ratios nearly add up: ratio(sum) ~ ratio(first) + ratio(second), first <= second < sum <= 11. */
struct CouplingTriple
{
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t sum = 0;
    double strength = 0.0;
};

/**
 * The slots of one voice as a structure of arrays over the 24 slots, so that the linear
 * resonator loop runs over plain coefficient arrays without per-slot branches, and the state of
 * the nonlinear model that couples them. The voice's computeModes fills the slot data; the voice
 * forms the mallet contact and the drives and runs one internal sample of the slots with them
 * (ModalVoice::renderModalBank, or renderBankPasses for several voices side by side).
 */
struct ModalBank
{
    /** What the voice hands one pass of the bank. */
    struct Drive
    {
        double force = 0.0;     // drive plus contact, per unit strike weight
        bool quiet = true;      // mallet idle, no freeze feed, no swell running
        bool firstHalf = true;  // first internal sample of a host sample
        bool bloomDue = true;   // first of a pair of internal samples: the bloom forces are formed, else reused
        bool chaos = false;     // chaos bends a1 by the offsets below
        double chaosOdd = 0.0;
        double chaosEven = 0.0;
        bool grouped = false;   // orbit or wobble move the group gains below
        const double* orbitLeft = nullptr;  // the three groups' gains
        const double* orbitRight = nullptr;
        double registerFactor = 0.0;
    };

    /** Band energies of the main slots and the triple coupling of one set of displacements. */
    struct CouplingTerms
    {
        double quartic = 0.0; // sum of q^2
        double low = 0.0;     // L
        double mid = 0.0;     // H
        double high = 0.0;    // I
        double triple = 0.0;  // P3
    };

    /** Sums of one pass over the slots' outputs, and which path ran. */
    struct Sums
    {
        double centre = 0.0;
        double left = 0.0;
        double right = 0.0;
        double sendA = 0.0;
        double sendB = 0.0;
        bool linear = false;
    };

    /** Scales every slot's state: low for slots 0-3, high for the others. Inline, so that it is built into the voice's AVX2 body. */
    void dampSlots (double low, double high) noexcept
    {
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double m = k < 4 ? low : high;
            modeY[k] *= m;
            modeYPrev[k] *= m;
        }
    }

    /** The squared sine of the pole angle of (a1, a2), or 0 where the poles are real. */
    static double poleSineSq (double a1, double a2) noexcept
    {
        const double sinSq = -4.0 * a2 - a1 * a1;
        return sinSq > 0.0 ? sinSq / (-4.0 * a2) : 0.0;
    }

    /** Takes semis as the pitch the slots' levels are settled for, with nothing taken off them. */
    void settleLevelPitch (double semis) noexcept
    {
        levelSemis = semis;
        std::fill (levelCredit, levelCredit + kModeSlots, 1.0);
    }

    /**
     * Measures the nonlinear model against the pitch the first climbing slot (the fundamental,
     * where it climbs) has reached: against the one asked for, its forces would be as much too
     * strong as the slots still sound low.
     */
    void followFarRise() noexcept
    {
        double share = 1.0;
        for (int k = 0; k < kModeSlots; ++k)
            if (farRise[k] != 0.0)
            {
                const double to = poleSineSq (a1Target[k], a2Target[k]);
                share = to > 0.0 ? std::min (std::sqrt (poleSineSq (a1[k], a2[k]) / to), 1.0) : 1.0;
                break;
            }
        nonlinearOmega = pitchOmega * share;
    }

    /** Forms glidePoleLimit from a2; whenever a2 glides, once per host sample. Inline, for the voice's AVX2 body. */
    void updateGlidePoleLimits() noexcept
    {
        // The chaos and glide bends keep a1 inside the gliding pair's own stable range.
        for (int k = 0; k < kMainModeSlots; ++k)
            glidePoleLimit[k] = 2.0 * std::sqrt (std::max (-a2[k], 0.0));
    }

    /** True when both banks hold the same active triples (slots and order; strengths may differ). */
    static bool sameTriples (const ModalBank& a, const ModalBank& b) noexcept
    {
        uint64_t differ = 0;
        for (int i = 0; i < kTripleSlotWords; ++i)
            differ |= a.tripleSlots[i] ^ b.tripleSlots[i];
        return differ == 0;
    }

    /** Packs the active triples' slots into tripleSlots; after every change of activeTriples. */
    void packTripleSlots() noexcept;

    /** Forms activeTripleStrength; after every change of the active triples or of the gains they take. */
    void scaleTripleStrengths() noexcept
    {
        const double gain = tripleCouplingGain * curvatureGain;
        for (int n = 0; n < activeTripleCount; ++n)
            activeTripleStrength[n] = gain * activeTriples[n].strength;
    }

    /** The floor of the nonlinear energy, in units of nonlinearOmega^2. */
    static constexpr double kCouplingEnergyFloor = 0.6;

    /** The nonlinear energy of the 24 displacements y, never below 0.6 nonlinearOmega^2. */
    double couplingEnergy (const double* y) const noexcept;

    //==============================================================================
    // Slot state
    double modeY[kModeSlots] {};
    double modeYPrev[kModeSlots] {};
    double strikeVariation[kModeSlots] {};
    double bloomForce[kMainModeSlots] {};
    // With one internal sample per host sample: the bloom forces were formed on the last one and
    // are held for the next, so that they change per pair of internal samples at every host rate.
    bool bloomHeld = false;
    double slotLevel[kModeSlots] {};

    // Nonlinear state
    double tensionState = 0.0;
    double nonlinearBlend = 1.0;
    bool linearMode = false;
    /** Set while the slots sit in the false well of the three-mode coupling: its forces are off. */
    bool couplingCollapsed = false;
    double peakEnergy = 0.0;
    double tensionMeter = 0.0;
    int32_t bankCounter = 0;
    double glideExcite = 0.0;
    double glideDecay = 0.999;
    /** Current coefficients, gains and FM depth are gliding toward their targets. */
    bool rampActive = false;

    // noteOmega times the pitch factor (transpose, bend, fine tune): the fundamental the slots sound
    // at, which the nonlinear model's energy is measured against. While a far climb runs it is
    // where the climb has come (followFarRise), on the way to pitchOmega, the fundamental asked for.
    double nonlinearOmega = kTwoPi * 261.63;
    double pitchOmega = kTwoPi * 261.63;

    //==============================================================================
    // Slot data, one entry per slot
    double baseRatio[kModeSlots] {};        // profile ratio after stretch, doublet split and detune
    double modeFreq[kModeSlots] {};         // Hz
    bool modeActive[kModeSlots] {};         // 18 Hz or more and below the ceiling
    bool modeNonlinear[kModeSlots] {};      // takes part in the nonlinear energy and the triples
    double nonlinearMask[kModeSlots] {};    // modeNonlinear as 1 or 0, for the vectorised loops
    bool modePanned[kModeSlots] {};         // profile group non-zero
    double panLeft[kModeSlots] {};
    double panRight[kModeSlots] {};
    double omegaWarpedSq[kModeSlots] {};    // squared prewarped angular frequency
    double dampingTerm[kModeSlots] {};      // twice the decay rate, 1/s
    double coefNorm[kModeSlots] {};
    double coefNormInv[kModeSlots] {};
    double a1Target[kModeSlots] {};
    double a2Target[kModeSlots] {};
    double a1[kModeSlots] {};               // current coefficients, glided toward the targets
    double a2[kModeSlots] {};
    // 1, or what is left of a mode that a new profile or dispersion moved far: it fades at its old
    // pitch, its coefficients held, and the slot takes its new ones at once when it is silent.
    double leapGain[kModeSlots] {};
    // 1 while the slot glides toward a target that one change moved far, else 0, and whether any
    // slot does; and what such a glide still has to take off or give the slot's state (1: nothing).
    // See the voice's glide.
    double farGlide[kModeSlots] {};
    bool anyFarGlide = false;
    double levelDebt[kModeSlots] {};
    // 1 while the slot's far glide climbs at a bounded pace (see the voice's glide), and whether any does.
    double farRise[kModeSlots] {};
    bool anyFarRise = false;
    // What far moves of the sound's pitch have taken off each slot's level since the strike (1:
    // nothing), which a move back down gives back; the pitch in semitones (transpose and fine
    // tune) they last settled the levels for; and whether the glide under way carries such a move,
    // so that each further one settles too.
    double levelCredit[kModeSlots] {};
    double levelSemis = 0.0;
    bool pitchLevelling = false;
    // The log of what such a move still has to take off (or give) the slot, which passes into its
    // level debt a little each step (0: nothing), and whether any slot has some.
    double levelPending[kModeSlots] {};
    bool anyLevelPending = false;
    double inputGain[kModeSlots] {};
    double inputGainQuarter[kModeSlots] {};
    double dampingOmega[kModeSlots] {};     // angular frequency times dampingTerm
    double poleLimit[kModeSlots] {};        // twice the pole radius
    double glidePoleLimit[kMainModeSlots] {}; // the same of the gliding a2, while rampActive: once per host sample
    double a1Headroom[kModeSlots] {};       // max(poleLimit - a1Target, 0)
    double hfWeight[kModeSlots] {};
    double strikeWeight[kModeSlots] {};
    double gainCentreTarget[kModeSlots] {};
    double gainLeftTarget[kModeSlots] {};
    double gainRightTarget[kModeSlots] {};
    double gainCentre[kModeSlots] {};
    double gainLeft[kModeSlots] {};
    double gainRight[kModeSlots] {};
    double shellSendWeightA[kModeSlots] {};
    double shellSendWeightB[kModeSlots] {};

    // Working arrays of one pass
    double slotForce[kModeSlots] {};
    double slotPredict[kModeSlots] {};
    double slotStep[kModeSlots] {};
    double slotOut[kModeSlots] {}; // each slot's output of the pass, before the gains
    double slotA1[kModeSlots] {};  // a1 bent by chaos and glide for this pass
    // The stereo gains times their group's orbit gain, formed on the first pass of a host sample
    double groupedGainLeft[kModeSlots] {};
    double groupedGainRight[kModeSlots] {};

    CouplingTriple couplingTriples[kMaxCouplingTriples] {};
    int32_t couplingTripleCount = 0;
    CouplingTriple activeTriples[kMaxCouplingTriples] {};   // the held triples whose slots are all nonlinear
    int32_t activeTripleCount = 0;
    double activeTripleStrength[kMaxCouplingTriples] {};     // their strengths times the coupling and curvature gains
    int32_t mainModeCount = kMainModeSlots; // one past the highest audible slot among 0..15
    int32_t modeCount = kModeSlots;         // one past the highest audible slot among 0..23

    //==============================================================================
    // Gains of the nonlinear model and the output, derived from the parameters and the note
    double outputNorm = 1.0;
    double registerScale = 1.0;
    double invRegisterScale = 1.0;
    double tripleCouplingGain = 0.0;
    double tensionGain = 0.0;
    double curvatureGain = 0.0;
    double quarticGain = 0.0;
    double bloomDriveGain = 0.0;
    bool bloomProfile = false;

    //==============================================================================
    // The active triples' slots as bytes, three a triple and 0 past the count (a triple's sum slot is
    // never 0), so that two lists compare as a few words.
    static constexpr int kTripleSlotWords = (3 * kMaxCouplingTriples + 7) / 8;
    uint64_t tripleSlots[kTripleSlotWords] {};


    /**
     * Where one internal sample stands between its start and its end, so that the triples of
     * several voices can run side by side in between.
     */
    struct Pass
    {
        Drive drive;
        Sums sums;             // the linear path's, which ends at the start
        CouplingTerms terms;   // of the nonlinear path
        bool settled = false;
        bool linear = false;
        bool triples = false;  // the triple coupling is still to run
    };
    Pass pass;
};

} // namespace tinar
