// One voice of the engine: a struck surface of 24 damped resonator slots, its mallet and string.
#pragma once

#include "engine/DspMath.h"
#include "engine/InstrumentProfile.h"
#include "engine/MalletExciter.h"
#include "engine/SoundParams.h"
#include "engine/VoiceString.h"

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
 * One voice. The per-slot data is a structure of arrays over the 24 slots so that the linear
 * resonator loop runs over plain coefficient arrays without per-slot branches.
 *
 * computeModes turns a profile, the model parameters and the voice's note into the slot
 * frequencies, resonator coefficients, strike weights, output gains and the nonlinear tables.
 * It reads noteFreq, noteOmega, the three rates, registerFactor and the strike offsets, which
 * the voice's start sets before calling it.
 */
struct ModalVoice
{
    /** A unit rotor (cos, sin), advanced by complex multiplication. */
    struct Rotor
    {
        double c = 1.0;
        double s = 0.0;
    };

    /**
     * Sets the rates (hostRate raised to at least 8000, the internal rate twice that), seeds the
     * voice's and the mallet's random states (0 picks a fixed seed), sizes the string's buffers
     * and resets. The only call that allocates.
     */
    void prepare (double hostRate, uint32_t seed);

    /** Returns the voice to silence and idle. Keeps the parameter caches and the chaos and orbit walks. */
    void reset() noexcept;

    /**
     * Starts a note. The same note (on the same channel when matchChannel is set) on a voice that
     * is active and not finishing is a retrigger: the modes keep ringing under a new strike.
     * Otherwise the start is fresh; if the voice was active it is being stolen and its last
     * output fades out through the steal tail.
     * velocity is 0..1 after the engine's curve; freqHz is the tuned frequency, or <= 1 for
     * 12-TET at 440 Hz.
     */
    void start (int32_t newNote, double velocity, const ModelParams& params, uint64_t newSerial, double freqHz,
                int32_t newChannel, bool matchChannel) noexcept;

    /**
     * Starts a quiet companion of a played note without a strike: already released, with the
     * mallet idle and the modes at rest, so that it sounds only through the sympathetic drive
     * and dies away. freqHz as in start, without humanize jitter. Channel 1, no expression.
     */
    void startSympathetic (int32_t newNote, const ModelParams& params, uint64_t newSerial, double freqHz) noexcept;

    /**
     * Renders one host sample: two internal samples of the bank, decimated, through the
     * envelopes, modal FM, steal tail, string and crash noise. Writes all five outputs (all 0 when
     * idle) and stringOutLeft/stringOutRight. params is the engine's current modulated model.
     */
    void renderSample (double extDrive, double sympDrive, const ModelParams& params, double& centre, double& left,
                       double& right, double& shellSendA, double& shellSendB) noexcept;

    /** The modal FM stage on the voice's three outputs, once per host sample while fmDepth is up. */
    void applyModalFm (double& centre, double& left, double& right) noexcept;

    // Steps of renderSample, in their order.
    void advanceRelease() noexcept; // release and bow fades; sets finishing when the release runs out
    void advanceGlides() noexcept;  // coefficients, gains and FM depth toward their targets
    void advanceChaos() noexcept;   // the two random walks behind the odd/even coefficient offsets
    void advanceOrbit() noexcept;   // the three random walks behind the group gains
    void advanceWobble() noexcept;  // the three rotors that sway the group gains
    void measureLevels() noexcept;  // every 8th sample: repairs runaway slots, updates the levels
    void addCrash (double& left, double& right) noexcept;
    void pluckString (const ModelParams& params) noexcept; // start's pluck when the string is mixed in

    /** Sets all 24 entries of a per-slot array to value. */
    static void fillModeArray24 (double (&array)[kModeSlots], double value) noexcept;

    /**
     * Recomputes the groups of slot data whose parameters moved since the last run (every group
     * when fresh or on the first run). Runs on the audio thread; allocates nothing.
     */
    void computeModes (const ModelParams& params, bool fresh) noexcept;

    /**
     * Advances the 24 slots by one internal sample: the mallet contact, the external, sympathetic,
     * swell and freeze forces, and the slots as linear resonators or with the nonlinear model.
     * firstHalf is true on the first of the two internal samples of a host sample (the bloom
     * forces and the orbit-folded gains are formed then and reused on the second). Writes all
     * five outputs.
     */
    void renderModalBank (double extDrive, double sympDrive, double bowAmount, bool firstHalf, double& centre,
                          double& left, double& right, double& shellSendA, double& shellSendB) noexcept;

    /** The floor of the nonlinear energy, in units of nonlinearOmega^2. */
    static constexpr double kCouplingEnergyFloor = 0.6;

    /** The nonlinear energy of the 24 displacements y, never below 0.6 nonlinearOmega^2. */
    double modeCouplingEnergy (const double* y) const noexcept;

    //==============================================================================
    // Rates
    double hostRate = 48000.0;
    double internalRate = 96000.0;
    double internalDt = 1.0 / 96000.0;

    // Identity and flags
    bool active = false;
    bool keyHeld = false;
    bool releasing = false;
    bool finishing = false;
    int32_t note = -1;
    int32_t channel = 1;
    uint64_t serial = 0;
    int32_t ageSamples = 0; // saturates at its largest value

    // Note values
    double noteFreq = 261.63;
    double noteOmega = kTwoPi * 261.63;
    // noteOmega times the pitch factor (transpose, bend, fine tune): the fundamental the slots sound
    // at, which the nonlinear model's energy is measured against.
    double nonlinearOmega = kTwoPi * 261.63;
    double registerFactor = 0.4;
    double modalMass = 0.018;
    double displacementScale = 0.0008;
    double velocityAmp = 0.0;
    double velocityAmp24 = 0.0;
    double hitGain = 1.0;

    // Envelopes
    double attackEnv = 1.0;
    double attackInc = 0.0;
    double releaseEnv = 1.0;
    double releaseMul = 1.0;
    double endFade = 0.0;
    double bowFade = 1.0;
    double retriggerDamp = 0.0;

    // MPE expression, written and read by the engine
    double mpeBendTarget = 0.0;
    double mpeBend = 0.0;
    double mpePressureTarget = 0.0;
    double mpePressure = 0.0;
    double mpeSlideTarget = 0.0;
    double mpeSlide = 0.0;
    bool mpeActive = false;

    // Mode state
    double modeY[kModeSlots] {};
    double modeYPrev[kModeSlots] {};
    double strikeVariation[kModeSlots] {};
    double bloomForce[kMainModeSlots] {};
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

    // Level
    double levelScore = 0.0;
    double highBandLevel = 0.0;
    int32_t energyCounter = 0;

    // Strike extras
    double strikePosOffset = 0.0;
    double strikePhaseOffset = 0.0;
    double glideExcite = 0.0;
    double glideDecay = 0.999;
    double swellProgress = 1.0;
    double swellInc = 0.0;
    double swellAmount = 0.0;

    // Chaos
    double chaosTarget1 = 0.0;
    double chaosTarget2 = 0.0;
    double chaosSmooth1 = 0.0;
    double chaosSmooth2 = 0.0;
    int32_t chaosTimer1 = 0;
    int32_t chaosTimer2 = 0;
    double chaosOffsetOdd = 0.0;
    double chaosOffsetEven = 0.0;

    // Orbit and wobble
    double orbitTarget1 = 0.0;
    double orbitTarget2 = 0.0;
    double orbitTarget3 = 0.0;
    double orbitSmooth1 = 0.0;
    double orbitSmooth2 = 0.0;
    double orbitSmooth3 = 0.0;
    int32_t orbitTimer1 = 0;
    int32_t orbitTimer2 = 0;
    int32_t orbitTimer3 = 0;
    double orbitLeft[3] {};
    double orbitRight[3] {};
    double wobbleDepth = 0.0;
    Rotor wobbleRotor1, wobbleRotor2, wobbleRotor3;
    Rotor wobbleStep1, wobbleStep2, wobbleStep3;
    int32_t wobbleCounter = 0;

    // Output stage (centre, left, right)
    double decimA[3] {};
    double decimB[3] {};
    double fmPhase = 0.0;
    double fmCentre = 0.0;
    double fmLeft = 0.0;
    double fmRight = 0.0;
    double stealTail[3] {};
    double lastOut[3] {};

    // Crash
    double crashEnv = 0.0;
    double crashNoise1 = 0.0;
    double crashNoise2 = 0.0;
    double crashNoise3 = 0.0;

    // String coupling
    double stringExcite = 0.0;
    double stringMix = 0.0;
    double stringMixTarget = 0.0;
    double stringShellCouple = 0.55;
    double stringOutLeft = 0.0;
    double stringOutRight = 0.0;

    // Random
    uint32_t rng = 0xcafebabe;

    //==============================================================================
    // Mode slots, one entry per slot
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
    double inputGain[kModeSlots] {};
    double inputGainQuarter[kModeSlots] {};
    double dampingOmega[kModeSlots] {};     // angular frequency times dampingTerm
    double poleLimit[kModeSlots] {};        // twice the pole radius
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

    // Working arrays of one bank pass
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

    int32_t mainModeCount = kMainModeSlots; // one past the highest audible slot among 0..15
    int32_t modeCount = kModeSlots;         // one past the highest audible slot among 0..23

    //==============================================================================
    // Values derived from the parameters for the whole voice
    double decayRate = 2.5;
    double registerScale = 1.0;
    double invRegisterScale = 1.0;
    double outputNorm = 1.0;
    double contactSendGain = 1.0;
    double malletHardness = 0.0;
    double chaosAmount = 0.0;
    double orbitAmount = 0.0;
    double freezeAmount = 0.0;
    double fmDepthTarget = 0.0;
    double fmDepth = 0.0;
    double fmPhaseInc = 0.0;
    double tripleCouplingGain = 0.0;
    double tensionGain = 0.0;
    double curvatureGain = 0.0;
    double quarticGain = 0.0;
    double crashAmount = 0.0;
    double bloomDriveGain = 0.0;
    bool bloomProfile = false;
    /** Current coefficients, gains and FM depth are gliding toward their targets. */
    bool rampActive = false;

    // Change detection: the parameters of the last run. They outlive notes.
    ModelParams cachedParams;
    bool modesValid = false;

    // The coupling-triple search's own cache (16 matches no profile).
    int32_t tripleCacheProfile = kNumInstrumentProfiles;
    double tripleCacheStretch = -99.0;
    double tripleCacheDetune2 = -99.0;
    double tripleCacheDetune3 = -99.0;
    double tripleCacheSplit = -99.0;

    // Inputs of the strike weights as last applied. A change that arrives while the mallet is
    // idle stays pending against these until the next strike picks it up.
    double weightsStrikePos = 0.0;
    double weightsBrightness = 0.0;
    double weightsPosOffset = 0.0;
    double weightsPhaseOffset = 0.0;
    bool weightsRatiosPending = false;

    MalletExciter mallet;
    VoiceString string;
};

} // namespace tinar
