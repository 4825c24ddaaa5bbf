#include "common/AudioAnalysis.h"
#include "presets/FactoryPreset.h"
#include "processor/StateTestSupport.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace tinar;
using tinar::test::Signal;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** A host tempo the arpeggiator can follow. */
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

struct BlockFixture : testing::Test
{
    std::unique_ptr<TinarEngineProcessor> processor = std::make_unique<TinarEngineProcessor>();
    juce::AudioBuffer<float> buffer { 2, kBlock };

    void SetUp() override { processor->prepareToPlay (kRate, kBlock); }
    void TearDown() override { processor->releaseResources(); }

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void run (const juce::MidiBuffer& midi, int samples = kBlock)
    {
        buffer.setSize (buffer.getNumChannels(), samples, false, false, true);
        buffer.clear();
        juce::MidiBuffer copy (midi);
        processor->processBlock (buffer, copy);
    }

    void run() { run (juce::MidiBuffer {}); }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& v : processor->engine.voices)
            n += v.active ? 1 : 0;
        return n;
    }

    const ModalVoice* voiceFor (int note) const
    {
        for (const auto& v : processor->engine.voices)
            if (v.active && v.note == note && v.keyHeld)
                return &v;
        return nullptr;
    }
};

juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [message, position] : events)
        midi.addEvent (message, position);
    return midi;
}
} // namespace

TEST_F (BlockFixture, ResetBlockFadesOutKeepsItsMidiForTheNextBlockAndDiscardsEditorNotes)
{
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.9f), 0 } }));
    ASSERT_NE (voiceFor (60), nullptr);

    processor->triggerUiNote (64, 0.8f);
    processor->requestPanic();
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 67, 0.9f), 100 },
                   { juce::MidiMessage::noteOn (1, 69, 0.9f), 120 },
                   { juce::MidiMessage::noteOff (1, 69), 140 } }));
    // The ringing note fades out over the first 5 ms (240 samples), and nothing sounds after it.
    const int fade = static_cast<int> (0.005 * kRate);
    EXPECT_GT (std::abs (buffer.getSample (0, 0)), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, fade, kBlock - fade), 0.0f);
    EXPECT_EQ (processor->peakLeft.load(), 0.0f);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_EQ (processor->uiNotes.size(), 0u);
    EXPECT_EQ (processor->lastNoteByChannel[0].load(), -1);

    // The next block plays the silenced block's messages first, in their order, then its own.
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 62, 0.9f), 0 } }));
    EXPECT_NE (voiceFor (67), nullptr);
    EXPECT_EQ (voiceFor (69), nullptr);
    EXPECT_NE (voiceFor (62), nullptr);
    EXPECT_EQ (processor->noteOnCounter.load(), 4);
    EXPECT_GT (buffer.getMagnitude (0, kBlock), 0.0f);

    // Carried once only.
    run();
    EXPECT_EQ (processor->noteOnCounter.load(), 4);
}

TEST_F (BlockFixture, ANoteSentWithAProgramChangeSoundsFromTheNextBlock)
{
    processor->setCurrentProgram (9);
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.9f), 0 } }));
    EXPECT_EQ (buffer.getMagnitude (0, kBlock), 0.0f);
    run();
    EXPECT_NE (voiceFor (60), nullptr);
    EXPECT_GT (buffer.getMagnitude (0, kBlock), 0.0f);

    // Stopping playback forgets what a silenced block kept.
    processor->setCurrentProgram (10);
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 64, 0.9f), 0 } }));
    processor->releaseResources();
    processor->prepareToPlay (kRate, kBlock);
    run();
    EXPECT_EQ (voiceFor (64), nullptr);
}

TEST_F (BlockFixture, EventsAreHandledInOrderAtTheirSampleAndNeverPastTheEnd)
{
    // On and off at the same sample, in that order: the note starts and is released at once.
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.9f), 10 }, { juce::MidiMessage::noteOff (1, 60), 10 } }));
    EXPECT_EQ (voiceFor (60), nullptr);
    EXPECT_EQ (processor->noteOnCounter.load(), 1);

    // Nothing before the note's sample sounds; the note at or past the block end is never played.
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 72, 0.9f), 100 }, { juce::MidiMessage::noteOn (1, 74, 0.9f), kBlock } }));
    EXPECT_NE (voiceFor (72), nullptr);
    EXPECT_EQ (voiceFor (74), nullptr);
    EXPECT_EQ (processor->noteOnCounter.load(), 2);
}

TEST_F (BlockFixture, NoteDisplayAndVelocityZeroAsNoteOff)
{
    run (midiOf ({ { juce::MidiMessage::noteOn (3, 64, juce::uint8 (100)), 0 } }));
    EXPECT_NEAR (processor->noteVelocities[64].load(), 100.0f / 127.0f, 1e-6);
    EXPECT_NEAR (processor->lastVelocity.load(), 100.0f / 127.0f, 1e-6);
    EXPECT_EQ (processor->lastNoteByChannel[2].load(), 64);

    run (midiOf ({ { juce::MidiMessage::noteOn (3, 64, juce::uint8 (0)), 0 } }));
    EXPECT_EQ (voiceFor (64), nullptr);
    EXPECT_EQ (processor->noteVelocities[64].load(), 0.0f);
    EXPECT_EQ (processor->lastNoteByChannel[2].load(), -1);
}

TEST_F (BlockFixture, PitchBendWithMpeBendsOneChannelAndChannelOneBendsAll)
{
    run (midiOf ({ { juce::MidiMessage::noteOn (2, 60, 0.9f), 0 }, { juce::MidiMessage::noteOn (3, 64, 0.9f), 0 } }));

    run (midiOf ({ { juce::MidiMessage::pitchWheel (3, 16383), 0 } }));
    const double fullUp = (16383 - 8192) / 8192.0;
    EXPECT_NEAR (voiceFor (64)->mpeBendTarget, fullUp * 48.0, 1e-9);
    EXPECT_EQ (voiceFor (60)->mpeBendTarget, 0.0);
    EXPECT_EQ (processor->uiPitchBend.load(), 0.0f);
    EXPECT_EQ (processor->engine.pitchBendAmount(), 0.0);

    run (midiOf ({ { juce::MidiMessage::pitchWheel (1, 0), 0 } }));
    EXPECT_EQ (processor->uiPitchBend.load(), -1.0f);
    EXPECT_EQ (processor->engine.pitchBendAmount(), -1.0);

    // With MPE off every channel is the global wheel.
    setPlain ("mpeEnabled", 0.0f);
    run (midiOf ({ { juce::MidiMessage::pitchWheel (5, 12288), 0 } }));
    EXPECT_NEAR (processor->engine.pitchBendAmount(), 0.5, 1e-9);
    EXPECT_NEAR (processor->uiPitchBend.load(), 0.5f, 1e-6);
}

TEST_F (BlockFixture, ChannelPressureOnChannelOneMarksEverySoundingNote)
{
    run (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.9f), 0 }, { juce::MidiMessage::noteOn (1, 67, 0.9f), 0 } }));
    run (midiOf ({ { juce::MidiMessage::channelPressureChange (1, 127), 0 } }));
    EXPECT_EQ (processor->engine.channelPressureAmount(), 1.0);
    EXPECT_EQ (voiceFor (60)->mpePressureTarget, 1.0);
    EXPECT_EQ (voiceFor (67)->mpePressureTarget, 1.0);
    EXPECT_EQ (processor->notePressures[60].load(), 1.0f);
    EXPECT_EQ (processor->notePressures[67].load(), 1.0f);
    EXPECT_EQ (processor->notePressures[61].load(), 0.0f);

    // On a member channel only that channel's last note shows the pressure.
    run (midiOf ({ { juce::MidiMessage::noteOn (4, 72, 0.9f), 0 }, { juce::MidiMessage::channelPressureChange (4, 64), 1 } }));
    EXPECT_NEAR (processor->notePressures[72].load(), 64.0f / 127.0f, 1e-6);
    EXPECT_EQ (processor->notePressures[60].load(), 1.0f);
    EXPECT_NEAR (voiceFor (72)->mpePressureTarget, 64.0 / 127.0, 1e-6);
}

TEST_F (BlockFixture, ModWheelControllerOverridesTheParameter)
{
    run (midiOf ({ { juce::MidiMessage::controllerEvent (1, 1, 127), 0 } }));
    EXPECT_EQ (processor->midiModWheel.load(), 1.0f);
    EXPECT_EQ (processor->pendingMidiModWheel.load(), 1.0f);
    run();
    EXPECT_EQ (processor->engine.params.modWheel, 1.0);
    EXPECT_EQ (processor->getModWheelValue(), 1.0f);
}

TEST_F (BlockFixture, SustainAtSixtyFourAndAllNotesOffUnderThePedal)
{
    run (midiOf ({ { juce::MidiMessage::controllerEvent (1, 64, 63), 0 }, { juce::MidiMessage::noteOn (1, 60, 0.9f), 1 },
                   { juce::MidiMessage::noteOff (1, 60), 2 } }));
    EXPECT_EQ (voiceFor (60), nullptr); // 63 is not down

    run (midiOf ({ { juce::MidiMessage::controllerEvent (1, 64, 64), 0 }, { juce::MidiMessage::noteOn (1, 62, 0.9f), 1 },
                   { juce::MidiMessage::noteOff (1, 62), 2 } }));
    EXPECT_TRUE (processor->engine.isSustainDown());
    EXPECT_NE (voiceFor (62), nullptr) << "held by the pedal";

    run (midiOf ({ { juce::MidiMessage::allNotesOff (1), 0 } }));
    EXPECT_FALSE (processor->engine.isSustainDown());
    for (const auto& v : processor->engine.voices)
        if (v.active)
        {
            EXPECT_FALSE (v.keyHeld);
            EXPECT_TRUE (v.releasing);
        }
    EXPECT_EQ (processor->noteVelocities[62].load(), 0.0f);
    EXPECT_EQ (processor->lastNoteByChannel[0].load(), -1);
}

TEST_F (BlockFixture, ArpeggiatorFollowsHostTempoOnlyInsideItsRange)
{
    setPlain ("arpEnabled", 1.0f);
    setPlain ("arpHumanize", 0.0f);
    setPlain ("arpBpm", 100.0f);
    FixedTempoPlayHead head;
    processor->setPlayHead (&head);

    // Interval between consecutive arpeggiated note-ons, in samples, at 1/16 steps.
    const auto stepSamples = [this] {
        processor->releaseResources();
        processor->prepareToPlay (kRate, 32);
        juce::MidiBuffer hold;
        hold.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        run (hold, 32);
        std::vector<int> onsets;
        int last = processor->noteOnCounter.load();
        for (int block = 1; block < 3000 && onsets.size() < 3; ++block)
        {
            run (juce::MidiBuffer {}, 32);
            if (processor->noteOnCounter.load() != last)
            {
                onsets.push_back (block * 32);
                last = processor->noteOnCounter.load();
            }
        }
        run (midiOf ({ { juce::MidiMessage::noteOff (1, 60), 0 } }), 32);
        return onsets.size() < 3 ? -1 : onsets[2] - onsets[1];
    };

    struct Case { std::optional<double> hostBpm; double expectedBpm; };
    const Case cases[] = { { 120.0, 120.0 }, { 20.0, 100.0 }, { 350.0, 100.0 }, { std::nullopt, 100.0 }, { 21.0, 30.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBpm ? *c.hostBpm : -1.0);
        head.bpm = c.hostBpm;
        const double expected = kRate * 60.0 / c.expectedBpm * 0.25;
        EXPECT_NEAR (stepSamples(), expected, 33.0);
    }
    processor->setPlayHead (nullptr);
}

TEST (BlockProcessing, MonoOutputGetsTheLeftSignalAndExtraChannelsAreCleared)
{
    TinarEngineProcessor processor;
    processor.apvts.getParameter ("dryWet")->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (kRate, 64);

    // Four channels in place: the input is read before the output overwrites it.
    juce::AudioBuffer<float> buffer (4, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 4; ++ch)
                buffer.setSample (ch, i, 0.125f * static_cast<float> (ch + 1));
        processor.processBlock (buffer, midi);
    }
    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.125f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.25f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 64), 0.0f);

    // A mono layout: one channel in and out.
    processor.releaseResources();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (kRate, 64);
    juce::AudioBuffer<float> monoBuffer (1, 64);
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 64; ++i)
            monoBuffer.setSample (0, i, 0.3f);
        processor.processBlock (monoBuffer, midi);
    }
    EXPECT_FLOAT_EQ (monoBuffer.getSample (0, 63), 0.3f);
    processor.releaseResources();
}

TEST_F (BlockFixture, EditorNotesPlayAndAGlissandoLeavesNothingHeld)
{
    for (int note = 60; note < 72; ++note)
    {
        processor->triggerUiNote (note, 0.8f);
        processor->releaseUiNote (note);
    }
    processor->triggerUiNote (72, 0.8f);
    run();
    EXPECT_EQ (processor->noteOnCounter.load(), 13);
    for (const auto& v : processor->engine.voices)
        if (v.active && v.keyHeld)
            EXPECT_EQ (v.note, 72);
    processor->releaseUiNote (72);
    run();
    EXPECT_EQ (voiceFor (72), nullptr);
}

TEST_F (BlockFixture, EditorNotesPlayedWhileStoppedDoNotBurstOutAtTheRestart)
{
    processor->triggerUiNote (60, 1.0f);
    run();
    ASSERT_NE (voiceFor (60), nullptr);
    processor->releaseUiNote (60);
    run();

    // Deactivated: 64 clicks on the keyboard, then the host starts again.
    processor->releaseResources();
    for (int click = 0; click < 64; ++click)
    {
        processor->triggerUiNote (48 + click % 24, 1.0f);
        processor->releaseUiNote (48 + click % 24);
    }
    processor->prepareToPlay (kRate, kBlock);
    const int notesBefore = processor->noteOnCounter.load();
    float restartPeak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        run();
        restartPeak = std::max (restartPeak, buffer.getMagnitude (0, kBlock));
    }
    EXPECT_EQ (processor->noteOnCounter.load(), notesBefore);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_LT (restartPeak, 1.0e-6f);

    // A click once it plays again sounds as ever.
    processor->triggerUiNote (64, 1.0f);
    run();
    EXPECT_EQ (processor->noteOnCounter.load(), notesBefore + 1);
    EXPECT_NE (voiceFor (64), nullptr);
    processor->releaseUiNote (64);
    run();
}

TEST_F (BlockFixture, AKeyReleasedWhileProcessingPausesStillEnds)
{
    processor->triggerUiNote (60, 0.8f);
    run();
    ASSERT_NE (voiceFor (60), nullptr);

    // The host stops processing without deactivating (the VST3 client calls reset()), so the voice rings on.
    processor->reset();
    processor->releaseUiNote (60);
    processor->triggerUiNote (62, 0.8f);
    processor->triggerUiNote (64, 0.8f);
    run();
    EXPECT_EQ (voiceFor (60), nullptr) << "the note-off of the held key arrives";
    EXPECT_EQ (voiceFor (62), nullptr);
    EXPECT_EQ (voiceFor (64), nullptr);
    EXPECT_EQ (processor->noteOnCounter.load(), 1);
    EXPECT_EQ (processor->noteVelocities[60].load(), 0.0f);

    // Only the restart's drain drops: the next block plays new clicks.
    processor->triggerUiNote (67, 0.8f);
    run();
    EXPECT_NE (voiceFor (67), nullptr);
}

TEST_F (BlockFixture, SysExOfAnyLengthIsHarmless)
{
    const juce::uint8 shortSysEx[] = { 0xf0, 0x7e, 0xf7 };
    std::vector<juce::uint8> longSysEx (300, 0x01);
    longSysEx.front() = 0xf0;
    longSysEx.back() = 0xf7;
    juce::MidiBuffer midi;
    midi.addEvent (shortSysEx, 3, 0);
    midi.addEvent (longSysEx.data(), static_cast<int> (longSysEx.size()), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 2);
    run (midi);
    EXPECT_NE (voiceFor (60), nullptr);
}

//==============================================================================
namespace
{
constexpr int kRingingProgram = 30, kNextProgram = 35;
constexpr int kNoReleaseProgram = 0; // its notes ring on through a note-off

/** A processor of its own, its left output gathered block by block (and its right, for measuring each side). */
struct Player
{
    double rate;
    int block;
    TinarEngineProcessor processor;
    Signal out;
    Signal right;

    Player (double sampleRate, int blockSize, int program) : rate (sampleRate), block (blockSize)
    {
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
        processor.loadFactoryPreset (program);
        play (1); // the preset's own reset
        out.clear();
        right.clear();
    }

    ~Player() { processor.releaseResources(); }

    /** Plays `blocks` blocks, `midi` in the first. */
    void play (int blocks, const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            juce::MidiBuffer events (b == 0 ? midi : juce::MidiBuffer {});
            processor.processBlock (buffer, events);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        }
    }

    void playSeconds (double seconds, const juce::MidiBuffer& midi = {})
    {
        play (static_cast<int> (std::ceil (seconds * rate / block)), midi);
    }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& v : processor.engine.voices)
            n += v.active ? 1 : 0;
        return n;
    }

    /** Notes of the voices that sound (a note may bring sympathetic companions). */
    std::vector<int> soundingNotes() const
    {
        std::vector<int> notes;
        for (const auto& v : processor.engine.voices)
            if (v.active && v.keyHeld)
                notes.push_back (v.note);
        return notes;
    }
};

/** Eight notes struck together, held (or released under the pedal when `pedal`). */
juce::MidiBuffer chord (bool pedal = false)
{
    juce::MidiBuffer midi;
    if (pedal)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    for (const int note : { 48, 52, 55, 60, 64, 67, 71, 72 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        if (pedal)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 1);
    }
    return midi;
}

struct ResetCase
{
    const char* name;
    double rate;
    int block;
    int nextProgram; // the sound after the reset (the same one for PANIC)
    std::function<void (TinarEngineProcessor&, const juce::File& preset)> reset;
};
} // namespace

TEST (ResetFade, ProgramChangePresetLoadAndPanicFadeTheRingingSoundOutWithoutAClick)
{
    const tinar::test::ScopedScratchHome home;
    juce::File preset;
    {
        TinarEngineProcessor source;
        source.loadFactoryPreset (kNextProgram);
        preset = juce::File (source.saveUserPreset ("Next Sound"));
    }
    ASSERT_TRUE (preset.existsAsFile());

    const auto programChange = [] (TinarEngineProcessor& p, const juce::File&) { p.setCurrentProgram (kNextProgram); };
    const auto presetLoad = [] (TinarEngineProcessor& p, const juce::File& file) { EXPECT_TRUE (p.loadUserPresetFile (file)); };
    const auto panic = [] (TinarEngineProcessor& p, const juce::File&) { p.requestPanic(); };
    const std::vector<ResetCase> cases {
        { "program change", 48000.0, 256, kNextProgram, programChange },
        { "program change, short blocks", 48000.0, 64, kNextProgram, programChange },
        { "program change, 96 kHz", 96000.0, 256, kNextProgram, programChange },
        { "preset load", 48000.0, 256, kNextProgram, presetLoad },
        { "PANIC", 48000.0, 256, kRingingProgram, panic },
        { "PANIC, short blocks at 96 kHz", 96000.0, 64, kRingingProgram, panic },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player steady (c.rate, c.block, kRingingProgram), after (c.rate, c.block, c.nextProgram), withReset (c.rate, c.block, kRingingProgram);
        steady.playSeconds (0.8, chord());
        withReset.playSeconds (0.5, chord());
        const auto at = withReset.out.size();
        c.reset (withReset.processor, preset);
        // A note sent with the reset sounds once the old sound is gone.
        juce::MidiBuffer next;
        next.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0);
        withReset.play (1, next);
        withReset.playSeconds (0.3 - static_cast<double> (withReset.block) / c.rate);
        after.playSeconds (0.8);

        // The two steady renders: the chord ringing on, and the sound after the reset with no note.
        const auto fadeEnd = at + static_cast<size_t> (0.005 * c.rate);
        const auto excess = tinar::test::eventExcess (withReset.out, steady.out, after.out, c.rate, at - static_cast<size_t> (c.block), fadeEnd + 1);
        EXPECT_LE (excess.jumpRatio, 2.0) << "HF excess " << excess.hfExcessDb << " dB";
        EXPECT_GT (tinar::test::rms (withReset.out, at, static_cast<size_t> (0.002 * c.rate)), 0.1 * tinar::test::rms (steady.out, at, static_cast<size_t> (0.002 * c.rate)))
            << "the old sound fades, it does not stop";

        // Then the old sound is gone, the rest of that block is silent, and the note plays on a reset engine.
        const auto resetBlockEnd = (fadeEnd / static_cast<size_t> (c.block) + 1) * static_cast<size_t> (c.block);
        EXPECT_TRUE (tinar::test::isExactSilence (Signal (withReset.out.begin() + static_cast<long> (fadeEnd), withReset.out.begin() + static_cast<long> (resetBlockEnd))));
        EXPECT_GT (tinar::test::peakAbs (Signal (withReset.out.begin() + static_cast<long> (resetBlockEnd), withReset.out.end())), 0.01);
        EXPECT_EQ (withReset.soundingNotes(), std::vector<int> { 62 });
        EXPECT_EQ (withReset.processor.engine.params.model.decaySec, after.processor.engine.params.model.decaySec);
    }
}

TEST (ResetFade, AllSoundOffSilencesAsPanicDoesAndAllNotesOffOnlyReleases)
{
    // A sound whose notes ring on through their release: only All Sound Off stops them.
    ASSERT_LE (getFactoryPresets()[kNoReleaseProgram].sound.model.releaseSec, 0.01);
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;
    struct Case
    {
        const char* name;
        bool pedal;
        int controller;
        bool silences;
    };
    for (const auto& c : { Case { "All Sound Off, keys held", false, 120, true }, Case { "All Sound Off, under the pedal", true, 120, true },
                           Case { "All Notes Off, keys held", false, 123, false } })
    {
        SCOPED_TRACE (c.name);
        Player steady (kRate, kBlock, kNoReleaseProgram), withEvent (kRate, kBlock, kNoReleaseProgram);
        steady.playSeconds (0.8, chord (c.pedal));
        withEvent.playSeconds (0.5, chord (c.pedal));
        // Mid-block, on every channel at once, as a host's panic command sends it.
        constexpr int kPosition = 100;
        const auto at = withEvent.out.size() + kPosition;
        juce::MidiBuffer midi;
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, c.controller, 0), kPosition);
        withEvent.play (1, midi);
        withEvent.playSeconds (0.3);

        const auto window = static_cast<size_t> (0.01 * kRate);
        const double before = tinar::test::rms (withEvent.out, at - window, window);
        const double later = tinar::test::rms (withEvent.out, at + static_cast<size_t> (0.02 * kRate), window);
        ASSERT_GT (before, 1.0e-3);
        const double dropDb = 20.0 * std::log10 (before / std::max (later, 1.0e-12));
        if (c.silences)
        {
            EXPECT_GT (dropDb, 60.0);
            EXPECT_EQ (withEvent.activeVoices(), 0);
            const Signal silence (withEvent.out.size(), 0.0);
            EXPECT_LE (tinar::test::eventExcess (withEvent.out, steady.out, silence, kRate, at - window, at + window).jumpRatio, 2.0);
        }
        else
        {
            EXPECT_LT (dropDb, 20.0);
            EXPECT_GT (withEvent.activeVoices(), 0);
        }
    }
}

namespace
{
/** The four notes a player holds under a restore or a knob move. */
juce::MidiBuffer fourNoteChord()
{
    juce::MidiBuffer midi;
    for (const int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    return midi;
}

/** A host's state chunk of factory program `program`, saved under `name` when one is given. */
juce::MemoryBlock stateOfProgram (int program, const juce::String& name = {})
{
    TinarEngineProcessor source;
    source.loadFactoryPreset (program);
    if (name.isNotEmpty())
        source.setCurrentPresetName (name);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

void restore (Player& player, const juce::MemoryBlock& state)
{
    player.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

/**
 * `state` restored `seconds` into `notes` played on `program`, a second in all, with the two
 * steady renders: the notes under the sound they start on, and under the state restored before them.
 */
struct RestoreUnderNotes
{
    std::unique_ptr<Player> steady, after, withRestore;
    size_t at = 0; // the first sample after the restore

    RestoreUnderNotes (double rate, int program, const juce::MemoryBlock& state, const juce::MidiBuffer& notes, double seconds)
        : steady (std::make_unique<Player> (rate, kBlock, program)),
          after (std::make_unique<Player> (rate, kBlock, program)),
          withRestore (std::make_unique<Player> (rate, kBlock, program))
    {
        restore (*after, state);
        after->play (1);
        after->out.clear();
        after->right.clear();
        steady->playSeconds (1.0, notes);
        after->playSeconds (1.0, notes);
        withRestore->playSeconds (seconds, notes);
        at = withRestore->out.size();
        restore (*withRestore, state);
        withRestore->playSeconds (1.0 - seconds);
    }
};
} // namespace

TEST (RestoredState, AStateThatMovesTheModesOfRingingNotesNeitherBurstsNorClicks)
{
    // A host restores a state (an undo, a snapshot) while a chord rings: the state changes the
    // profile, and the ringing notes take it on. Against the chord ringing on and the chord played
    // under the restored sound from the start, no burst, click or surge.
    struct Case
    {
        const char* name;
        double rate;
        int profile;
    };
    for (const auto& c : { Case { "singing bowl to handpan", 48000.0, 9 }, Case { "singing bowl to tam-tam", 48000.0, 4 },
                           Case { "singing bowl to handpan, 96 kHz", 96000.0, 9 } })
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock state;
        {
            TinarEngineProcessor source;
            source.loadFactoryPreset (kRingingProgram);
            auto* profile = source.apvts.getParameter (kParameterIds[ParamIndex::profile]);
            profile->setValueNotifyingHost (profile->convertTo0to1 (static_cast<float> (c.profile)));
            source.getStateInformation (state);
        }
        const RestoreUnderNotes r (c.rate, kRingingProgram, state, chord(), 0.5);
        ASSERT_EQ (r.after->processor.engine.params.model.profile, c.profile);
        ASSERT_EQ (r.withRestore->processor.engine.params.model.profile, c.profile);
        ASSERT_GT (r.withRestore->activeVoices(), 0);

        const auto e = tinar::test::eventExcess (r.withRestore->out, r.steady->out, r.after->out, c.rate, r.at - kBlock, r.withRestore->out.size());
        EXPECT_LE (e.hfExcessDb, 6.0);
        EXPECT_LE (e.jumpRatio, 2.0);
        EXPECT_LE (e.peakRatio, 1.5);
        std::printf ("  %s: HF excess %.1f dB, jump x%.2f, peak x%.2f\n", c.name, e.hfExcessDb, e.jumpRatio, e.peakRatio);
    }
}

TEST (RestoredState, AStateOfAnotherSoundFadesTheRingingNotesOutAsAProgramChangeDoes)
{
    // A host's own preset browser, or an undo past a preset change, restores the state of another
    // sound while a chord rings. Carried into it, the notes met every difference at once: one
    // sound's string read its line backwards on the way to the other's pitch, one's modes moved
    // into the other's profile set off its crash noise. They fade out as a program change fades
    // them; over silence the restored sound plays from the next block.
    struct Case
    {
        const char* name;
        int from;
        juce::MemoryBlock state;
    };
    const Case cases[] {
        { "bowed strings to the reese bass (an octave down on the string)", 73, stateOfProgram (81) },
        { "the reese bass to bowed strings", 81, stateOfProgram (73) },
        { "singing bowl to the Chladni plate (its modes into the crash noise)", 6, stateOfProgram (12) },
        { "steel drum to the toy music box", 0, stateOfProgram (70) },
        { "kora harp to the clavinet", 15, stateOfProgram (68) },
        { "tank drum to an arpeggiated bloom", 4, stateOfProgram (92) },
        { "bowed strings to a user preset made of them", 73, stateOfProgram (73, "Bowed Strings, Darker") },
    };
    constexpr double kRate = 48000.0;
    const auto stereo = [] (const Player& p) { return tinar::test::StereoSignal { p.out, p.right }; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const RestoreUnderNotes r (kRate, c.from, c.state, fourNoteChord(), 0.45);
        const auto e = tinar::test::eventExcess (stereo (*r.withRestore), stereo (*r.steady), stereo (*r.after), kRate, r.at - kBlock,
                                                 r.withRestore->out.size());
        EXPECT_LE (e.hfExcessDb, 6.0);
        EXPECT_LE (e.jumpRatio, 2.0);
        std::printf ("  %s, the worse side: HF excess %.1f dB, jump x%.2f, peak x%.2f\n", c.name, e.hfExcessDb, e.jumpRatio, e.peakRatio);

        // The notes are gone 5 ms into the block after the restore, and the restored sound plays.
        const auto& out = r.withRestore->out;
        const auto fadeEnd = r.at + static_cast<size_t> (0.005 * kRate);
        EXPECT_TRUE (tinar::test::isExactSilence (Signal (out.begin() + static_cast<long> (fadeEnd), out.begin() + static_cast<long> (r.at + kBlock))));
        EXPECT_EQ (r.withRestore->activeVoices(), 0);
        EXPECT_EQ (r.withRestore->processor.engine.params, r.after->processor.engine.params);

        // Over silence nothing fades: a note sent with the block after the restore sounds in it.
        Player silent (kRate, kBlock, c.from);
        restore (silent, c.state);
        silent.play (1, fourNoteChord());
        EXPECT_GT (tinar::test::peakAbs (silent.out), 1.0e-4);
    }
}

TEST (RestoredState, TheStateASoundHasRestoredUnderItsRingingNotesChangesNotASample)
{
    // A host sends back the state it read (a track switch, a snapshot of the same sound): nothing happens.
    for (const int program : { 0, 6, 30, 73, 81 })
    {
        SCOPED_TRACE (program);
        const RestoreUnderNotes r (48000.0, program, stateOfProgram (program), fourNoteChord(), 0.45);
        const auto& steady = *r.steady;
        EXPECT_EQ (Signal (r.withRestore->out.begin(), r.withRestore->out.begin() + static_cast<long> (steady.out.size())), steady.out);
        EXPECT_EQ (Signal (r.withRestore->right.begin(), r.withRestore->right.begin() + static_cast<long> (steady.right.size())), steady.right);
    }
}

TEST (StageEngage, AStageLeavingOrEnteringItsBypassFadesWithoutATick)
{
    // Under the bowl's four-note chord, 0.3 s after it was struck, a stage is switched on from its
    // bypass, or the saturator off into it, as a host's automation does it, at the start of a
    // block: what the stage's fade turns in or out, what its lines give back a delay time later,
    // and what the taraf's strings make of the sound that reaches them, must not tick on either side.
    struct Case
    {
        const char* name;
        ParamIndex::Index parameter;
        float from, to;
        int block;
    };
    for (const auto& c : { Case { "Sat Drive 0 -> 1, blocks of 64", ParamIndex::satDrive, 0.0f, 1.0f, 64 },
                           Case { "Sat Drive 0 -> 1, blocks of 256", ParamIndex::satDrive, 0.0f, 1.0f, 256 },
                           Case { "Sat Drive 1 -> 0, blocks of 64", ParamIndex::satDrive, 1.0f, 0.0f, 64 },
                           Case { "Delay Mix 0 -> 1, blocks of 256", ParamIndex::delayMix, 0.0f, 1.0f, 256 },
                           Case { "Space Mix 0 -> 1, blocks of 64", ParamIndex::spaceMix, 0.0f, 1.0f, 64 },
                           Case { "Taraf 0 -> 1, blocks of 256", ParamIndex::tarafMix, 0.0f, 1.0f, 256 } })
    {
        SCOPED_TRACE (c.name);
        constexpr double kRate = 48000.0;
        juce::MidiBuffer fourNotes;
        for (const int note : { 48, 55, 60, 64 })
            fourNotes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        const auto playWith = [&] (float start, float end) {
            auto player = std::make_unique<Player> (kRate, c.block, kRingingProgram);
            auto* knob = player->processor.apvts.getParameter (kParameterIds[c.parameter]);
            knob->setValueNotifyingHost (start);
            player->play (1); // the sound takes the start value from its reset
            player->out.clear();
            player->right.clear();
            player->playSeconds (0.3, fourNotes);
            knob->setValueNotifyingHost (end);
            player->playSeconds (0.45);
            return player;
        };
        const auto before = playWith (c.from, c.from), after = playWith (c.to, c.to), withEvent = playWith (c.from, c.to);
        const auto from = static_cast<size_t> (0.3 * kRate) - static_cast<size_t> (c.block);
        const auto stereo = [] (const Player& p) { return tinar::test::StereoSignal { p.out, p.right }; };
        const auto e = tinar::test::eventExcess (stereo (*withEvent), stereo (*before), stereo (*after), kRate, from,
                                                 withEvent->out.size());
        EXPECT_LE (e.hfExcessDb, 6.0);
        EXPECT_LE (e.jumpRatio, 2.0);
        std::printf ("  %s, the worse side: HF excess %.1f dB, jump x%.2f\n", c.name, e.hfExcessDb, e.jumpRatio);
    }
}

TEST (ResetFade, PlayingResumesAtTheBlockAfterAHostsPanicBurst)
{
    Player player (48000.0, 64, kRingingProgram);
    player.playSeconds (0.2, chord());
    // All Sound Off and All Notes Off on every channel, then a note: one reset, and the note plays after it.
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= 16; ++channel)
    {
        midi.addEvent (juce::MidiMessage::allSoundOff (channel), 0);
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    }
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 1);
    const auto at = player.out.size();
    player.play (1, midi);
    player.playSeconds (0.02);
    // 5 ms are 240 samples: the fade ends in the fourth block of 64, the note sounds from the fifth.
    const auto resumed = tinar::test::firstIndexAbove (player.out, 1.0e-4, at + 240);
    EXPECT_GE (resumed, static_cast<long> (at + 256));
    EXPECT_LT (resumed, static_cast<long> (at + 256 + 64));
    EXPECT_EQ (player.soundingNotes(), std::vector<int> { 60 });
}
