/*
 * Drives the processor as a host would and checks what the host sees: its identity, the factory
 * program table and program changes, with who gets told of them. It also covers the guard that
 * holds back program 0 for a while after a state restore, bus layouts, reset requests,
 * out-of-range sample rates, the dry input path and tuning publication. The fixture swaps the
 * processor's millisecond clock for fakeClock, so time moves only when a test adds to fakeNowMs.
 * It also registers a ProgramListener that counts program-changed notifications. Parameters are
 * read and written by plain value through the value tree.
 */
#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"
#include "presets/FactoryPreset.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace tinar;

namespace
{
// The processor is handed a plain function for its clock, which holds no state of its own, so the
// current fake time lives here.
double fakeNowMs = 0.0;
double fakeClock() { return fakeNowMs; }

/** Counts the host notifications that say the program changed; can re-enter the processor. */
struct ProgramListener : juce::AudioProcessorListener
{
    int programChanges = 0;
    // When set, each counted notification calls back into this processor from inside the callback,
    // so a test can check that the nesting is cut off.
    TinarEngineProcessor* reenter = nullptr;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Only notifications flagged programChanged are counted; all others are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.programChanged)
            return;
        ++programChanges;
        if (reenter != nullptr)
            reenter->notifyHostProgramChanged();
    }
};

float plain (TinarEngineProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Goes through convertTo0to1, so the value is clamped like a host change, and the host is
// notified.
void setPlain (TinarEngineProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct ProcessorFixture : testing::Test
{
    TinarEngineProcessor processor;
    ProgramListener listener;

    void SetUp() override
    {
        // Fake time starts at 1000 ms; the guard tests move it forward from there.
        fakeNowMs = 1000.0;
        processor.setMillisecondClock (&fakeClock);
        processor.addListener (&listener);
    }
    void TearDown() override { processor.removeListener (&listener); }
};
} // namespace

TEST_F (ProcessorFixture, FreshInstance)
{
    EXPECT_EQ (processor.getName(), "Kivra Tinar");
    EXPECT_EQ (processor.getNumPrograms(), 100);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Steel Drum (Classic)");
    EXPECT_EQ (processor.getCurrentPresetName(), "Steel Drum (Classic)");
    EXPECT_NEAR (processor.getTailLengthSeconds(), 3.2, 1e-6);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.supportsMPE());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // The instance address must be a multiple of 64.
    EXPECT_EQ (reinterpret_cast<uintptr_t> (&processor) % 64, 0u);
}

TEST_F (ProcessorFixture, ProgramNamesOutsideTheTableAreEmpty)
{
    EXPECT_TRUE (processor.getProgramName (100).isEmpty());
    EXPECT_TRUE (processor.getProgramName (-3).isEmpty());
    const auto& presets = getFactoryPresets();
    juce::StringArray names;
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (processor.getProgramName (i), juce::String (presets[static_cast<size_t> (i)].name));
        EXPECT_LE (processor.getProgramName (i).length(), 29);
        names.addIfNotAlreadyThere (processor.getProgramName (i));
    }
    // addIfNotAlreadyThere skips duplicates, so a count of 100 shows that all names differ.
    EXPECT_EQ (names.size(), 100);
}

TEST_F (ProcessorFixture, IgnoredProgramRequestsChangeAndNotifyNothing)
{
    setPlain (processor, "decaySec", 10.0f);
    // -1 and 100 lie outside the table, and 0 is already current. None of them reloads, so
    // decaySec keeps the 10 set above and the preset counter does not move.
    for (const int index : { -1, 100, 0 })
    {
        SCOPED_TRACE (index);
        const int presetCounter = processor.presetChangeCounter.load();
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.presetChangeCounter.load(), presetCounter);
        EXPECT_FLOAT_EQ (plain (processor, "decaySec"), 10.0f);
    }
    EXPECT_EQ (listener.programChanges, 0);
}

TEST_F (ProcessorFixture, ProgramChangeLoadsThePresetAndNotifies)
{
    setPlain (processor, "modalFreeze", 1.0f);
    setPlain (processor, "fxHqMode", 0.0f);
    processor.midiModWheel = 0.6f;
    processor.customSclText = "! some scale";
    const int stateCounter = processor.stateChangeCounter.load();

    processor.setCurrentProgram (8);

    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_EQ (processor.getCurrentPresetName(), "Tam-Tam Gong");
    // Profile 4 is "Tam-Tam Gong" in the profile choice list.
    EXPECT_FLOAT_EQ (plain (processor, "profile"), 4.0f);
    EXPECT_FLOAT_EQ (plain (processor, "decaySec"), 10.5f);
    EXPECT_FLOAT_EQ (plain (processor, "brightness"), 0.9f);
    EXPECT_FLOAT_EQ (plain (processor, "lfo2Rate"), 1.5f);      // the preset base, not the layout default
    EXPECT_FLOAT_EQ (plain (processor, "modalFreeze"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "fxHqMode"), 0.0f);      // effects quality survives preset changes
    // A load also requests a reset, marks the mod wheel unset with -1, drops any custom scale text
    // and bumps the state counter exactly once.
    EXPECT_TRUE (processor.resetRequested.load());
    EXPECT_EQ (processor.midiModWheel.load(), -1.0f);
    EXPECT_TRUE (processor.customSclText.isEmpty());
    EXPECT_EQ (processor.stateChangeCounter.load(), stateCounter + 1);
    EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), "Tam-Tam Gong");
    // The host's own program parameter carries a change it asked for; one the editor makes is told.
    EXPECT_EQ (listener.programChanges, 0);
    processor.loadFactoryPreset (9);
    EXPECT_EQ (listener.programChanges, 1);
}

TEST_F (ProcessorFixture, ProgramZeroGuardHoldsBackOnlyProgramZeroForAMinute)
{
    processor.setCurrentProgram (3);
    juce::MemoryBlock state;
    setPlain (processor, "decaySec", 12.0f);
    // State is saved with decaySec at 12 and restored at once, so the guard below is measured from
    // this restore.
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // Notifications from the setup are cleared, so only the guarded request counts.
    listener.programChanges = 0;

    // 59 s after the restore, inside the window: program 0 is refused, program 3 and its decaySec
    // stay, and one notification goes out.
    fakeNowMs += 59000.0;
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (plain (processor, "decaySec"), 12.0f);
    EXPECT_EQ (listener.programChanges, 1); // only told the host

    processor.setCurrentProgram (5); // the guard holds back program 0 only
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    // Loading a preset clears the guard, so program 0 loads at once.
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (ProcessorFixture, ProgramZeroLoadsAfterTheGuardWindow)
{
    processor.setCurrentProgram (3);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // 60.001 s after the restore, program 0 loads; with the 59 s case above, the end of the window
    // lies between the two.
    fakeNowMs += 60001.0;
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (ProcessorFixture, NotificationIsMessageThreadOnlyAndNotReentrant)
{
    listener.reenter = &processor;
    // The nested call made from inside the listener is not re-entered, so one notification results
    // rather than an endless chain.
    processor.notifyHostProgramChanged();
    EXPECT_EQ (listener.programChanges, 1);

    // From another thread the call sends nothing, and the count stays at 1.
    std::thread other ([this] { processor.notifyHostProgramChanged(); });
    other.join();
    EXPECT_EQ (listener.programChanges, 1);
}

TEST_F (ProcessorFixture, BusLayoutTruthTable)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set input; Set output; bool supported; };
    // Accepted: a mono or stereo output with the input disabled, mono or stereo. Rejected: any LCR
    // or quad bus, and a disabled output.
    const Case cases[] = {
        { Set::disabled(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },
        { Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::createLCR(), false },
        { Set::createLCR(), Set::stereo(), false },
        { Set::stereo(), Set::quadraphonic(), false },
        { Set::stereo(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription() + " -> " + c.output.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported);
    }
    // A layout with no input bus at all is accepted too.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (noInputBus));

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // By default both main buses are stereo.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST_F (ProcessorFixture, SilentBlocksAndTheResetRequest)
{
    // 4000 Hz is one of the low rates that the rate test below maps to kMinSampleRate.
    processor.prepareToPlay (4000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.applyGain (0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            buffer.setSample (ch, i, 0.5f);
    // The input is 0.5 on both channels, yet with a reset pending the block comes out fully
    // silent, the peak meter reads 0 and the request is consumed.
    juce::MidiBuffer midi;
    processor.requestPanic();
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.resetRequested.load());
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (processor.peakLeft.load(), 0.0f);
    processor.releaseResources();
}

namespace
{
/** The left channel of one note, 4096 samples, from a processor prepared at hostRate. */
test::Signal playOneNote (TinarEngineProcessor& p, double hostRate)
{
    // 16 blocks of 256 samples make 4096 in total. The note-on sits at sample 0 of the first
    // block, and each buffer is cleared, so there is no input audio.
    constexpr int block = 256;
    p.prepareToPlay (hostRate, block);
    juce::AudioBuffer<float> buffer (2, block);
    test::Signal left;
    for (int done = 0; done < 4096; done += block)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    p.releaseResources();
    return left;
}
} // namespace

TEST (ProcessorRates, ARateOutsideTheSupportedRangePlaysAsItsNearestEnd)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double end;
        std::vector<double> rates;
    };
    // NaN, infinite negative, zero, negative and too-low rates all fall to the minimum; huge and
    // infinite rates fall to the maximum.
    const Case cases[] = {
        { kMinSampleRate, { std::numeric_limits<double>::quiet_NaN(), -inf, 0.0, -48000.0, 4000.0 } },
        { kMaxSampleRate, { 1.0e6, 1.0e8, 1.0e11, inf } },
    };
    for (const auto& c : cases)
    {
        // The reference is rendered at the end rate itself on a fresh processor. It must be finite
        // and audible, or two equal silent outputs would pass.
        const auto reference = playOneNote (*std::make_unique<TinarEngineProcessor>(), c.end);
        ASSERT_TRUE (test::allFinite (reference)) << c.end;
        ASSERT_GT (test::peakAbs (reference), 0.01) << c.end;
        for (const double rate : c.rates)
        {
            SCOPED_TRACE (rate);
            auto p = std::make_unique<TinarEngineProcessor>();
            const auto out = playOneNote (*p, rate);
            EXPECT_EQ (p->engine.sampleRate, c.end);
            EXPECT_EQ (p->arpeggiator.sampleRate, c.end);
            // Vectors are compared sample for sample, so the clamped rate must render
            // bit-identically to the reference.
            EXPECT_EQ (out, reference);
        }
    }
}

TEST_F (ProcessorFixture, InputReachesTheOutputThroughTheDryPath)
{
    setPlain (processor, "dryWet", 0.0f);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block) // let the dry/wet smoothing settle
    {
        // processBlock works in place, so the input is written again before every block; 40 blocks
        // of 64 samples are 2560 samples, about 53 ms at 48 kHz.
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, 0.25f);
            buffer.setSample (1, i, -0.5f);
        }
        processor.processBlock (buffer, midi);
    }
    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), -0.5f);
    EXPECT_FLOAT_EQ (processor.peakLeft.load(), 0.25f);
    // Peak meters hold magnitudes, so -0.5 on the right reads 0.5.
    EXPECT_FLOAT_EQ (processor.peakRight.load(), 0.5f);

    juce::AudioBuffer<float> empty (2, 0);
    processor.requestPanic();
    processor.processBlock (empty, midi);
    EXPECT_TRUE (processor.resetRequested.load()); // a zero-length block leaves the request pending
    processor.releaseResources();
}

TEST_F (ProcessorFixture, PresetLoadsAndStateRestoresPublishTheirTuning)
{
    // Gamelan Gender Barung is tuned to Slendro: loading it publishes a new table at once.
    const int before = processor.tuningVersion.load();
    // Program 7 publishes one new table; its scale index 10 is "Slendro (5-Tone)" in the
    // tuningScale list.
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.tuningVersion.load(), before + 1);
    EXPECT_EQ (processor.lastTuningScale, 10);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setCurrentProgram (1);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (processor.lastTuningScale, 10);
    // Loading program 1 publishes once and the restore publishes once more, giving before + 3; the
    // restore brings back scale 10.
    EXPECT_EQ (processor.tuningVersion.load(), before + 3);
}
