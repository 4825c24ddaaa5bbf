// The plug-in's audio processor: owns the parameters, the engine and everything the editor shares.
#pragma once

#include "engine/Arpeggiator.h"
#include "engine/ModalEngine.h"
#include "engine/ParameterTable.h"
#include "engine/SoundParams.h"
#include "presets/StateXml.h"
#include "processor/MidiCarryOver.h"
#include "processor/ParameterLayout.h"
#include "processor/StateTreeLock.h"
#include "processor/TuningRefreshTimer.h"
#include "processor/TuningSpectrum.h"
#include "processor/UiNoteMailbox.h"
#include "updater/UpdateManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace tinar
{

constexpr int kNumPrograms = 100;

class alignas (64) TinarEngineProcessor : public juce::AudioProcessor,
                                          public ArpNoteSink
{
public:
    TinarEngineProcessor();
    ~TinarEngineProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    /** Any thread: the load itself runs on the message thread, and this returns when it is done. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /**
     * Tells the host that the program and the non-parameter state changed (message thread only: a
     * notice sent later from there would walk the host's edit controller while the host's own
     * thread does, and the host that restores or changes programs itself knows it did).
     */
    void notifyHostProgramChanged();

    /** Tells the host that state outside the parameters changed, so it marks the project unsaved (message thread only). */
    void notifyHostStateChanged();

    /** The one road by which a note event reaches the engine, with the display bookkeeping. */
    void dispatchNoteEvent (const ArpEvent& event) override;

    /** Loads factory preset `index` (0..99) into the parameters and arrays. */
    void loadFactoryPreset (int index);

    /** Fills `out` from the parameters' atomic values and the editor-shared arrays. */
    void buildSoundParams (SoundParams& out);

    /** Rebuilds the tuning table from the tuning parameters and publishes it to the engine (message thread). */
    void updateTuning();

    //============================================================================== tuning (message thread)
    /** Reads a ".scl", ".kbm" or ".tun" file into the custom tuning; false, with nothing changed, when it cannot. */
    bool importTuningFile (const juce::File& file);

    /** Why the last tuning import failed, for the editor to show; empty after a successful one. */
    juce::String getLastTuningImportError() const;

    /** Back to 12-TET at 440 Hz with root C, the custom texts cleared. */
    void resetTuning();

    /** Rebuilds when the scale or root changed or the reference moved by more than 0.05 Hz since the last rebuild. */
    void refreshTuningIfChanged();

    /** The short tuning label: scale or custom name, " +KBM", and the reference when it is not 440 Hz. */
    juce::String getTuningDisplayName() const;

    /** A copy of the last rebuild's analysis; `tuningVersion` moves after each rebuild. */
    TuningSpectrum getTuningSpectrum() const;

    /** An open editor that runs refreshTuningIfChanged itself stops the processor's own refresh while it does. */
    void setTuningRefreshedByEditor (bool editorRefreshes);

    /** Writes the arrays, tuning texts, preset name and program into the state tree. */
    void storeExtraStateInTree();

    /** Reads the extra properties back after the state tree was replaced. */
    void loadExtraStateFromTree();

    //============================================================================== user presets (message thread)
    /** Saves the current sound as a user preset file under `name` (made legal); its full path, or "" when nothing was written. */
    juce::String saveUserPreset (const juce::String& name);

    /** Loads a user preset file; false when it cannot, with the sound silenced and modal freeze off all the same. */
    bool loadUserPresetFile (const juce::File& file);

    /** Names the current sound (the title follows through `presetChangeCounter`). */
    void setCurrentPresetName (const juce::String& name);

    //============================================================================== editor exchange
    float getAdditiveBar (int i) const;
    void setAdditiveBar (int i, float v);
    int getArpStepRatchet (int i) const;
    void setArpStepRatchet (int i, uint8_t count);
    float getArpStepVelocity (int i) const;
    void setArpStepVelocity (int i, float v);
    float getLfoCurvePoint (int lfo, int i) const;
    void setLfoCurvePoint (int lfo, int i, float v);
    float getModWheelValue() const;
    void setUiPitchBend (float v);
    void triggerUiNote (int note, float velocity);
    void releaseUiNote (int note);
    void requestPanic();

    /** The millisecond clock the program-0 guard reads; replaceable so tests can move time. */
    using MillisecondClock = double (*)();
    void setMillisecondClock (MillisecondClock clock) noexcept { millisecondClock = clock; }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    UpdateManager& getUpdateManager() noexcept { return updateManager; }
    /** A copy of the preset name, taken under the message-side lock. */
    juce::String getCurrentPresetName() const;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts; // its `state` tree: the message thread, or a StateTreeLock
    ModalEngine engine;
    Arpeggiator arpeggiator;

    std::atomic<int> currentProgram { 0 }; // read by the host on any thread
    juce::String currentPresetName { "Steel Drum (Classic)" };
    std::array<std::atomic<float>*, kNumParameters> rawParameterValues {};
    std::array<std::atomic<float>, kArpSteps> arpStepVelocities {};
    std::array<std::atomic<uint8_t>, kArpSteps> arpStepRatchets {};
    juce::String customSclText, customKbmText, customTunText, customScaleName;
    int lastTuningScale = -1, lastTuningRoot = -1;
    float lastTuningRefHz = -1.0f;
    std::atomic<int> tuningVersion { 1 };
    TuningSpectrum tuningSpectrum;
    juce::String lastTuningImportError;
    std::array<std::atomic<float>, kCurvePoints> lfo1Curve {}, lfo2Curve {};
    std::array<std::atomic<float>, kAdditiveBars> additiveBars {};
    std::atomic<int> stateChangeCounter { 1 };
    UiNoteMailbox uiNotes;
    std::atomic<float> uiPitchBend { 0.0f };
    std::atomic<float> midiModWheel { -1.0f };
    std::atomic<float> pendingMidiModWheel { -1.0f };
    std::atomic<float> modWheelParamAtCc { -1.0f };
    std::atomic<int> presetChangeCounter { 1 };
    double programZeroGuardUntilMs = 0.0;
    bool notifyingHost = false;
    std::atomic<bool> resetRequested { false };
    /**
     * Raised by a restore that brings another sound (any host thread, under the message-side
     * lock), taken by the audio thread: what rings fades out as for a reset; over silence nothing happens.
     */
    std::atomic<bool> newSoundRequested { false };
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    std::atomic<float> lastVelocity { 0.75f };
    std::atomic<int> noteOnCounter { 0 };
    std::array<std::atomic<float>, 128> noteVelocities {}, notePressures {};
    std::array<std::atomic<int>, 16> lastNoteByChannel {};
    UpdateManager updateManager { UpdateService::fromBuild() };

    static constexpr double kProgramZeroGuardMs = 60000.0;

private:
    float readParameter (int index) const noexcept { return rawParameterValues[static_cast<size_t> (index)]->load (std::memory_order_relaxed); }

    void dispatchMidiEvent (const juce::MidiMessageMetadata& event);
    void dispatchMidi (const juce::MidiMessage& message);
    /** Keeps an event that arrives while the sound fades for a reset, for the block after it. */
    void holdMidiEvent (const juce::MidiMessageMetadata& event) noexcept;
    /**
     * Starts a reset: the arpeggiator, the editor's waiting notes and the note display go now, the
     * engine once its sound has faded out (at once when `sounding` is false: there is nothing to fade).
     */
    void beginSilencing (bool sounding) noexcept;
    /** The end of the fade: the engine takes this block's parameters and returns to silence. */
    void completeReset() noexcept;
    double blockTempo();
    void clearNoteDisplay() noexcept;
    bool failTuningImport (const juce::String& reason);
    void alignHostValues();
    /** Sets a parameter to a plain value and tells the host, only when that changes its value. */
    void setParameterNotifyingHost (int index, float plainValue);

    MidiCarryOver carriedMidi; // notes and controllers that arrive during a reset, for the block after it

    // Audio thread. A reset (program change, preset load, PANIC, All Sound Off) fades the sound
    // out over silenceFadeLength samples on the parameters it had, then resets the engine; the
    // rest of that block stays silent and its MIDI plays at the next one.
    static constexpr double kSilenceFadeSeconds = 0.005;
    int silenceFadeLength = 1; // sized in prepareToPlay
    int silenceFadeLeft = 0;
    bool silencing = false;          // from the start of a reset to the end of the block in which it completes
    bool allSoundOffPending = false; // set by All Sound Off in dispatchMidi, taken by the caller
    bool hostChangesProgram = false; // message thread: a load the host asked for through setCurrentProgram

    SoundParams blockSnapshot; // the per-block snapshot, kept as a member so the audio thread never builds one on the stack

    MillisecondClock millisecondClock = &juce::Time::getMillisecondCounterHiRes;

    // Owners, by thread: the state tree `apvts.state` and its listeners, the tuning texts, the
    // preset name and the program-0 guard belong to the message thread; a host call on any other
    // thread holds a StateTreeLock while it touches them (the tuning rebuild, which touches no
    // tree, holds this lock alone). The parameters' values and everything the audio thread reads
    // are atomics, and parameter listeners do lock-free work only.
    juce::CriticalSection messageSideLock;

    // Last, so it stops before anything it reaches is torn down.
    TuningRefreshTimer tuningRefreshTimer { [this] { refreshTuningIfChanged(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TinarEngineProcessor)
};

} // namespace tinar
