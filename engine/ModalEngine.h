// The whole sound engine: 16 voices, the modulation state, the tuning hand-over and every
// global stage, producing one stereo output sample per stereo input sample.
#pragma once

#include "engine/BodyResonator.h"
#include "engine/CouplingFilter.h"
#include "engine/DelayUnit.h"
#include "engine/EngineVisualState.h"
#include "engine/GrainCloud.h"
#include "engine/HumanNoiseLayer.h"
#include "engine/ModMatrix.h"
#include "engine/ModalVoice.h"
#include "engine/OutputAudibility.h"
#include "engine/SaturationUnit.h"
#include "engine/ShellNetwork.h"
#include "engine/SoundParams.h"
#include "engine/SpaceReverb.h"
#include "engine/TarafBank.h"
#include "tuning/TripleBuffer.h"
#include "tuning/TuningTable.h"
#include "tuning/TuningTableTripleBuffer.h"

#include <cstdint>

namespace tinar
{

constexpr int kNumVoices = 16;
constexpr int kPitchClasses = 12;
/** Under MPE, channel 1 is the master channel and channels 2..16 carry one note's expression each. */
constexpr int kFirstMpeMemberChannel = 2;

/**
 * One plain object with every part held by value. `prepare` (message thread, before playback)
 * is the only call that allocates; everything else runs on the audio thread and takes no lock,
 * allocates nothing and never waits.
 *
 * Per block the processor calls `setParams`, dispatches events between samples, and calls
 * `renderSample` once per sample.
 */
struct ModalEngine
{
    ModalEngine();

    /** Sizes every buffer for hostRate (raised to at least 8000 Hz, which a NaN or infinite rate counts as) and returns to silence. */
    void prepare (double hostRate);

    /** Silences voices and stages and clears the modulation state; keeps rate, buffers, params and tuning. */
    void reset() noexcept;

    /** Copies the snapshot and marks it for application only when it differs from `params`. */
    void setParams (const SoundParams& snapshot) noexcept;

    /**
     * Applies `params` when `dirty`: smoothing targets, pan table, voice modes, stage configuration,
     * tuning. `modulatedModel` is rebuilt with the last control block's offsets and bend, and each
     * sounding voice with expression in use recomputes from its own copy, so that a parameter
     * change between control blocks never drops modulation, bend or expression.
     */
    void applyPendingParams() noexcept;

    //==============================================================================
    // Note handling, audio thread, between samples

    /**
     * Starts a note: velocity 0..1 (MIDI velocity / 127), channel 1..16 (clamped). Takes a newly
     * published tuning table first; a key the tuning leaves unavailable produces nothing. Reuses
     * the voice already on the note, else a free voice, else steals the quietest (held keys
     * weigh 100 more). May arm a grace note and start up to four sympathetic companions.
     */
    void noteOn (int note, double velocity, int channel) noexcept;

    /** Releases every held voice on the note (on the channel too under MPE); deferred while the pedal is down. */
    void noteOff (int note, int channel) noexcept;

    /** The sustain pedal; lifting it releases every voice whose note-off it held back. */
    void setSustain (bool down) noexcept;

    /** All Notes Off: the pedal lifts, nothing stays deferred, every voice rings out its release. */
    void allNotesOff() noexcept;

    /**
     * A MIDI Tuning Standard message (the whole SysEx, read in place): retunes the live table
     * until the next rebuilt table is taken, and the sympathetic strings with it. A table rebuilt
     * before the message is taken first, or the next note-on would undo the message.
     */
    void applyTuningMessage (const uint8_t* data, int size) noexcept;

    //==============================================================================
    // Expression, audio thread, between samples. Channels are 1..16 (clamped); under MPE the
    // member channels 2..16 move only their own voices and remember the value for the channel's
    // next note, while channel 1 and every channel without MPE act engine-wide.

    /** The engine-wide pitch bend, -1..1 of the bend range (clamped). */
    void setPitchBend (double bend) noexcept;

    /** A pitch wheel, -1..1: a member channel's voices bend by the MPE range, else the engine-wide bend. */
    void setChannelBend (int channel, double bend) noexcept;

    /**
     * Channel pressure 0..1: a member channel's voices; else every held voice, and the pressure
     * the next notes start with.
     */
    void setChannelPressure (int channel, double pressure) noexcept;

    /** Polyphonic pressure 0..1 of every sounding voice on the note (on the channel too under MPE). */
    void setNotePressure (int note, int channel, double pressure) noexcept;

    /** Slide (controller 74) 0..1: a member channel's voices, else every held voice. */
    void setChannelSlide (int channel, double slide) noexcept;

    // The state these calls leave, read back.
    double pitchBendAmount() const noexcept { return pitchBend; }
    double channelPressureAmount() const noexcept { return channelPressure; }
    bool isSustainDown() const noexcept { return sustain; }
    /** True while a voice's bend, pressure or slide is moving or held away from rest. */
    bool isExpressionActive() const noexcept { return expressionActive; }
    /** True while the pedal holds back voice i's note-off. */
    bool isReleaseDeferred (int voiceIndex) const noexcept { return deferredRelease[voiceIndex]; }

    /**
     * A quiet companion on note (28..96, available, not already sounding) started released on
     * the first free voice, so that it sounds only through the sympathetic drive. Never steals.
     */
    void startSympatheticVoice (int note) noexcept;

    /** Fills `sympatheticDrive` from the sounding voices' two lowest slots, by the interval between their notes. */
    void computeSympatheticCoupling (double sympathy) noexcept;

    /** Brings `couplingWeights` up to date for the sounding voices' notes (in voice order) and the amount. */
    void updateCouplingWeights (const int32_t* notes, int count, double sympathy) noexcept;

    /** Renders one output sample from one input sample. */
    void renderSample (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    /** Fills `panTable` with one left/right gain pair per pitch class, placed around the circle of fifths. */
    void buildPitchClassPanTable (double stereoSpread) noexcept;

    /** Moves `panGains` one sample toward `panTable`, and lands on it once they are within kPanSettled. */
    void glidePitchClassPans() noexcept;

    /**
     * 32 while any modulation source or expression is moving, else 64; twice that from
     * kHighHostRate up, so that the control blocks and their smoothing keep their times.
     */
    int controlBlockLength() const noexcept;

    /**
     * The output stage on the wet pair: DC blocker, output gain, limiter, clip to +-0.98 and the
     * dry/wet mix against the host input (dryLeft, dryRight).
     */
    void processOutputStage (double& left, double& right, double dryLeft, double dryRight) noexcept;

    /** Writer half of the display triple buffer; renderSample calls it every 256 samples. */
    void publishVisualState() noexcept;

    //==============================================================================
    // Parameters and modulation
    double sampleRate = 48000.0;
    SoundParams params;
    bool dirty = true;
    /**
     * Off, each voice's bank runs alone instead of side by side with the others' (the same
     * sound within rounding); for tests that compare the two.
     */
    bool voicesInLanes = true;
    ModelParams modulatedModel;
    ModMatrix modMatrix;
    ModOffsets modOffsets;
    bool modulationActive = false;
    /** Unsigned so it wraps without undefined behaviour; 2^32 is a multiple of both block lengths. */
    uint32_t controlCounter = 0;

    double pitchBendSmoothed = 0.0;
    double modWheelSmoothed = 0.0;
    double pressureSmoothed = 0.0;
    double slideSmoothed = 0.0;

    // Tuning
    TuningTableTripleBuffer tuning;
    TuningTable liveTuning;
    int32_t tarafRoot = -1;
    double tarafDecay = -1.0;

    // Voices
    ModalVoice voices[kNumVoices];
    uint64_t voiceSerial = 0;
    double sympatheticDrive[kNumVoices] {};
    /**
     * The pair weights of the sympathetic coupling: they depend only on the sounding voices'
     * notes, their count and the amount, so they are worked out when those change, not per sample.
     */
    struct CouplingWeights
    {
        int32_t count = -1; // matches no set of voices
        double sympathy = 0.0;
        int32_t notes[kNumVoices] {};
        double weight[kNumVoices][kNumVoices] {}; // [j][k], j < k, by position among the sounding voices; 0 uncoupled
    };
    CouplingWeights couplingWeights;
    int32_t graceDelay = 0;
    int32_t graceNote = 60;
    double graceVelocity = 0.1;
    int32_t graceCooldown = 0;
    uint32_t graceRandom = 0x51A7F319u;

    // Global stages, in render order.
    ShellNetwork shell;
    GrainCloud grain;
    TarafBank taraf;
    CouplingFilter coupling;
    BodyResonator body;
    OutputAudibility audibility; // what the body carries of a mode by its frequency, which the voices read
    SaturationUnit saturation;
    DelayUnit delay;
    SpaceReverb reverb;
    HumanNoiseLayer handNoise;

    // Output stage
    double shellReturn = 0.0;
    double grainReturn = 0.0;
    double foldState[3] {}; // centre, left, right
    bool grainBusy = false;
    double dcInPrev[2] {};
    double dcOutPrev[2] {};
    double limiterEnvelope = 0.0;
    double limiterAttack = 0.04;
    double limiterRelease = 0.00023;
    double outputGainTarget = 0.335;
    double outputGainSmoothed = 0.335;
    double dryWetSmoothed = 1.0;
    double shellMixSmoothed = 0.36;
    double wavefoldSmoothed = 0.0;
    double smoothingCoefficient = 0.0035;
    // Per-sample numbers of the engine's own stages, as at half the rate from kHighHostRate up.
    bool highHostRate = false;
    int32_t controlBlockScale = 1;
    double foldSmoothing = 0.72;
    double dcBlockerPole = 0.9985;
    struct PanTable
    {
        double left[kPitchClasses] {};
        double right[kPitchClasses] {};
    };
    PanTable panTable; // for the width set
    PanTable panGains; // the voices are panned by: panTable, or on their way to it while panGliding
    bool panGliding = false;

    // Display
    int32_t arpStepDisplay = -1;
    float scopeRing[kScopeLength] {};
    int32_t scopePos = 0;
    float scopePeak = 0.0f;
    uint32_t visualCounter = 0;
    /** Writer: this engine, every 256 samples. Readers: the editor's widgets, which acquire before reading. */
    TripleBuffer<EngineVisualState> visualState;

private:
    // Expression as the last events left it.
    bool expressionActive = false;
    double pitchBend = 0.0; // -1..1
    double channelPressure = 0.0; // 0..1, without MPE or from the MPE master channel
    double channelBendSemis[kNumVoices] {}; // by channel - 1, for the channel's next note
    double channelSlide[kNumVoices] {};
    bool sustain = false;
    bool deferredRelease[kNumVoices] {};

    /** True for an MPE member channel (2..16) while MPE is on. */
    bool isMpeMember (int channel) const noexcept;
    /** Applies `set` to each voice the selection picks and marks expression active when any was. */
    template <typename Select, typename Set>
    void setVoiceExpression (Select&& select, Set&& set) noexcept;

    void resetModulationAndOutputState() noexcept;
    int countSoundingVoices() const noexcept;
    void runControlBlock (int blockLength) noexcept;
    void updateVoiceExpression (double coefficient, bool modelChanged) noexcept;
    /** A voice's modes from its own copy of `modulatedModel` with its bend, pressure and slide. */
    void computeOwnModes (ModalVoice& voice) noexcept;
    void startPendingGraceNote() noexcept;
    void startReleasedVoice (ModalVoice& voice, int note, double velocity, const ModelParams& model) noexcept;
    double externalExcitation (double inLeft, double inRight) const noexcept;
    void applyWavefold (double& centre, double& left, double& right, double& stringLeft, double& stringRight) noexcept;

    // Note handling helpers
    int chooseVoiceForNote (int note, int channel, bool matchChannel) const noexcept;
    /** -1 (the voice's own 12-TET pitch) under the standard tuning, else the table's frequency. */
    double tunedFrequency (int note) const noexcept;
    void copyChannelExpression (ModalVoice& voice, int channel, bool mpe) noexcept;
    void maybeArmGraceNote (int note, double velocity) noexcept;
    void startCompanions (int note) noexcept;
    /** The model a sounding voice renders from: a grace note keeps its soft, short touch. */
    ModelParams modelForVoice (const ModalVoice& voice, const ModelParams& model) const noexcept;

    /** Serial of the grace note started on each voice; a voice is a grace note while its serial matches. */
    uint64_t graceSerial[kNumVoices] {};
};

} // namespace tinar
