// One voice of the engine: a struck surface of 24 damped resonator slots, its mallet and string.
#pragma once

#include "engine/DspMath.h"
#include "engine/InstrumentProfile.h"
#include "engine/MalletExciter.h"
#include "engine/ModalBank.h"
#include "engine/OutputAudibility.h"
#include "engine/SoundParams.h"
#include "engine/VoiceString.h"

#include <cstdint>

namespace tinar
{

/** Most voices renderBankPasses takes at once. */
constexpr int kMaxLanedVoices = 16;

/**
 * One voice: its envelopes, walks, output stage, mallet and string around its bank of slots.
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
     * A smoothed random walk: a bipolar target drawn anew whenever the timer runs out. The timer
     * counts host samples, from kHighHostRate up the samples of half the rate (onVoicedSample).
     */
    struct RandomWalk
    {
        int32_t timer = 0;
        double target = 0.0;
        double smooth = 0.0;
    };

    /**
     * Sets the rates (hostRate raised to at least 8000; the internal rate twice that, or the host
     * rate itself from 88.2 kHz up, where a second pass would only add partials nobody hears),
     * seeds the voice's and the mallet's random states (0 picks a fixed seed), sizes the string's buffers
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
     * Renders one host sample: the internal samples of the bank (bankPasses), decimated, through the
     * envelopes, modal FM, steal tail, string and crash noise. Writes all five outputs (all 0 when
     * idle) and stringOutLeft/stringOutRight. params is the engine's current modulated model.
     */
    void renderSample (double extDrive, double sympDrive, const ModelParams& params, double& centre, double& left,
                       double& right, double& shellSendA, double& shellSendB) noexcept;

    /**
     * renderSample in three steps, so that the banks of several voices run side by side in the
     * middle one: beginSample (false, with the outputs all 0, when the voice is silent for this
     * sample), then renderBankPasses over every voice that began, then finishSample.
     */
    bool beginSample (double extDrive, double sympDrive, const ModelParams& params) noexcept;
    static void renderBankPasses (ModalVoice* const* voices, int count) noexcept;
    void finishSample (const ModelParams& params, double& centre, double& left, double& right, double& shellSendA,
                       double& shellSendB) noexcept;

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

    /** The sound's own pitch in semitones: its transpose and fine tune, without bends and modulation. */
    static double soundPitchSemis (const ModelParams& params) noexcept
    {
        return params.transposeSemis + 0.01 * params.fineTuneCents;
    }

    /** Lets the whole string be heard again, as before any far move of the pitch. */
    void restoreStringLevel() noexcept;
    /** Takes share (at most 1 / what is off) off the string's level, or gives it back, for a far move of the pitch. */
    void shareStringLevel (double share) noexcept;
    /** Sets where the string's level glides: its share, and no more of the loop than when a share was first taken. */
    void holdStringLevel() noexcept;

    /** Ends every slot's fade from a far move and every far glide's pending correction. */
    void settleSlotMoves() noexcept;

    /**
     * Recomputes the groups of slot data whose parameters moved since the last run (every group
     * when fresh or on the first run). Runs on the audio thread; allocates nothing.
     */
    void computeModes (const ModelParams& params, bool fresh) noexcept;

    /**
     * Advances the bank by one internal sample: forms the mallet contact and the external,
     * sympathetic, swell and freeze forces, and hands them to the bank.
     * firstHalf is true on the first internal sample of a host sample (the bloom forces and the
     * orbit-folded gains are formed then and reused on the second, if any). Writes all
     * five outputs.
     */
    void renderModalBank (double extDrive, double sympDrive, double bowAmount, bool firstHalf, double& centre,
                          double& left, double& right, double& shellSendA, double& shellSendB) noexcept;

    //==============================================================================
    // Rates
    double hostRate = 48000.0;
    double internalRate = 96000.0;
    double internalDt = 1.0 / 96000.0;
    int32_t bankPasses = 2;      // internal samples per host sample
    double passWeight = 0.5;     // 1 / bankPasses: averages what the passes add up
    bool glideParity = false;    // with one pass: the glides stepped on this host sample

    /**
     * True on every host sample below kHighHostRate; from there up on every other one, counted
     * from the voice's start. These are the samples of half the rate: what the voice tests or
     * draws once per sample there happens on them.
     */
    bool onVoicedSample() const noexcept { return bankPasses == 2 || (ageSamples & 1) != 0; }

    // What the voice does once per host sample, as at half the rate from kHighHostRate up: the
    // roots of the fades' factors, the smoothers' steps voiced there, the crash noise drawn as there.
    double bowFadeMul = 0.9985;
    double stealTailMul = 0.965;
    double stringMixStep = 0.008;
    double stringLevelStep = 0.025;
    double fmSmoothing = 0.68;
    double crashAttack = 0.025;
    double crashRelease = 0.004;
    double crashNoiseSteps[2] { 0.22, 0.55 };
    double crashNoiseScale = 1.0;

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

    // Level
    double levelScore = 0.0;
    double highBandLevel = 0.0;
    int32_t energyCounter = 0;

    // Strike extras
    double strikePosOffset = 0.0;
    double strikePhaseOffset = 0.0;
    double swellProgress = 1.0;
    double swellInc = 0.0;
    double swellAmount = 0.0;

    // Chaos: two walks behind the odd and even offsets
    RandomWalk chaosWalk[2];
    double chaosOffsetOdd = 0.0;
    double chaosOffsetEven = 0.0;

    // Orbit and wobble: three walks and three rotors behind the group gains
    RandomWalk orbitWalk[3];
    double orbitLeft[3] {};
    double orbitRight[3] {};
    double wobbleDepth = 0.0;
    Rotor wobbleRotor[3];
    Rotor wobbleStep[3]; // what each rotor turns by per host sample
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
    // The string's outputs and the two shell sends fade through the steal tail as well: their
    // tails, and what they were on the last sample without them.
    double stealTailString[2] {};
    double stealTailSend[2] {};
    double lastString[2] {};
    double lastSend[2] {};

    // Crash
    double crashEnv = 0.0;
    double crashNoise[3] {}; // the three filter stages the noise passes

    // String coupling
    double stringExcite = 0.0;
    double stringMix = 0.0;
    double stringMixTarget = 0.0;
    double stringShellCouple = 0.55;
    double stringOutLeft = 0.0;
    double stringOutRight = 0.0;
    // How much of the string the output hears (1: all) and where that glides to. Far moves of the
    // pitch up take a share off (stringShare), which a move back down gives back and a new strike
    // restores, so that the string comes out no louder than it was heard; while a share is off,
    // the loop's energy when it was first taken (0: none) caps what a bow may add to it since.
    double stringLevel = 1.0;
    double stringLevelTarget = 1.0;
    double stringShare = 1.0;
    double stringHeldEnergy = 0.0;

    // Random
    uint32_t rng = 0xcafebabe;

    //==============================================================================
    // Values derived from the parameters for the whole voice
    double decayRate = 2.5;
    double contactSendGain = 1.0;
    double malletHardness = 0.0;
    double chaosAmount = 0.0;
    double orbitAmount = 0.0;
    double orbitDepth = 0.0;     // orbitAmount as the gains follow it, gliding so that a step of it does not click
    double orbitDepthStep = 0.0; // its glide's step per host sample
    double chaosStep = 0.0; // the chaos walks' smoothing step, set with chaosAmount
    double orbitSteps[3] {}; // the orbit walks' smoothing steps, set with orbitAmount
    double walkRate = 48000.0; // what the walks' timers count: voicedRate (hostRate)
    double freezeAmount = 0.0;
    double fmDepthTarget = 0.0;
    double fmDepth = 0.0;
    double fmPhaseInc = 0.0;
    double crashAmount = 0.0;

    // Change detection: the parameters of the last run. They outlive notes.
    ModelParams cachedParams;
    bool modesValid = false;
    double modesNoteFreq = 0.0; // the noteFreq the slot frequencies were last computed from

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

    ModalBank bank;
    MalletExciter mallet;
    VoiceString string;

    // How much the output carries of a mode by its frequency (the engine's; none for a voice on its own).
    const OutputAudibility* outputAudibility = nullptr;

    // What one host sample's steps hand each other.
    double sampleExtDrive = 0.0;
    double sampleSympDrive = 0.0;
    double sampleBow = 0.0;
    double sampleSendA = 0.0;
    double sampleSendB = 0.0;
    double passContact = 0.0;
};

} // namespace tinar
