// MIDI Tuning Standard messages through the processor's block: the live table and the strings.
#include "processor/TinarEngineProcessor.h"
#include "processor/TuningTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
// Every test prepares the processor at 48 kHz with 512-sample blocks, and each run() processes one
// block of that size.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** A framed bulk dump: key k to semitone k plus `fraction` / 16384 of a semitone. */
std::vector<juce::uint8> dumpRaisingEveryKey (int fraction)
{
    // Six header bytes, then sixteen space bytes, then three bytes for each of the 128 keys, then
    // two closing bytes: 408 bytes in all.
    std::vector<juce::uint8> m { 0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00 };
    m.resize (m.size() + 16, ' ');
    for (int k = 0; k < 128; ++k)
    {
        m.push_back (static_cast<juce::uint8> (k));
        // The fraction is split into two 7-bit bytes, high then low; 8192 gives 64 and 0, which is
        // half of 16384.
        m.push_back (static_cast<juce::uint8> (fraction >> 7));
        m.push_back (static_cast<juce::uint8> (fraction & 0x7F));
    }
    m.push_back (0x00); // checksum, not checked
    m.push_back (0xF7);
    return m;
}

struct PreparedProcessor : testing::Test
{
    TinarEngineProcessor processor;
    juce::AudioBuffer<float> buffer { 2, kBlock };

    void SetUp() override { processor.prepareToPlay (kRate, kBlock); }
    void TearDown() override { processor.releaseResources(); }

    // All messages land at sample 0 of one block, and the buffer is cleared first, so the block
    // carries no input audio.
    void run (const std::vector<juce::MidiMessage>& messages = {})
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    // Copies the taraf string frequencies out of the engine's visual state, calling acquire()
    // before each readSlot().
    std::array<float, kTarafStringCount> stringFrequencies()
    {
        std::array<float, kTarafStringCount> f {};
        processor.engine.visualState.acquire();
        const auto& v = processor.engine.visualState.readSlot();
        std::copy (std::begin (v.tarafFrequencies), std::end (v.tarafFrequencies), f.begin());
        return f;
    }
};
} // namespace

TEST_F (PreparedProcessor, DumpRetunesTheLiveTableAndTheStringsUntilTheNextRebuild)
{
    run();
    const auto before = stringFrequencies();
    // A block must run first so the visual state holds frequencies; a positive value here keeps
    // the log2 ratios below finite.
    ASSERT_GT (before[0], 0.0f);

    const auto dump = dumpRaisingEveryKey (8192); // every key 50 cents up
    run ({ juce::MidiMessage (dump.data(), static_cast<int> (dump.size())) });
    const auto& live = processor.engine.liveTuning;
    EXPECT_FALSE (live.standard);
    for (int k = 0; k < kNumMidiNotes; ++k)
        EXPECT_NEAR (live.frequency[k], tet440 (k + 0.5), 1e-9 * live.frequency[k]) << k;
    const auto raised = stringFrequencies();
    for (size_t s = 0; s < raised.size(); ++s)
        EXPECT_NEAR (1200.0 * std::log2 (raised[s] / before[s]), 50.0, 0.01) << "string " << s;

    // The next rebuild's table is taken at the next note-on, and the strings return with it.
    processor.updateTuning();
    run ({ juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (90)) });
    EXPECT_TRUE (processor.engine.liveTuning.standard);
    const auto back = stringFrequencies();
    for (size_t s = 0; s < back.size(); ++s)
        EXPECT_NEAR (back[s], before[s], 1e-3f * before[s]) << "string " << s;
}

TEST_F (PreparedProcessor, SingleNoteChangeSetsOneKeyAndForeignSysExNone)
{
    run();
    const juce::uint8 change[] = { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 0x45, 0x40, 0x00, 0xF7 };
    const juce::uint8 foreign[] = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7 };
    const TuningTable before = processor.engine.liveTuning;
    run ({ juce::MidiMessage (foreign, static_cast<int> (sizeof (foreign))) });
    // memcmp over the whole array: the foreign message must leave every key unchanged bit for bit,
    // not merely close.
    EXPECT_EQ (std::memcmp (processor.engine.liveTuning.frequency, before.frequency, sizeof (before.frequency)), 0);
    EXPECT_TRUE (processor.engine.liveTuning.standard);

    run ({ juce::MidiMessage (change, static_cast<int> (sizeof (change))) });
    EXPECT_FALSE (processor.engine.liveTuning.standard);
    // Only key 69 moves, to 12-TET 69.5; every other key keeps its 12-TET value.
    for (int k = 0; k < kNumMidiNotes; ++k)
        EXPECT_NEAR (processor.engine.liveTuning.frequency[k], k == 69 ? tet440 (69.5) : tet440 (k), 1e-9 * tet440 (k)) << k;
}

TEST_F (PreparedProcessor, ARebuildWaitingBeforeTheMessageDoesNotUndoIt)
{
    run();
    setTuningParameter (processor, ParamIndex::tuningRefHz, 450.0f);
    processor.updateTuning(); // published, not yet taken by the audio side
    const juce::uint8 change[] = { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 0x45, 0x40, 0x00, 0xF7 };
    // The message arrives after the rebuild is published, and the note-on then takes the rebuilt
    // table; key 69 must still carry the message's value.
    run ({ juce::MidiMessage (change, static_cast<int> (sizeof (change))) });
    run ({ juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (90)) });
    const auto& live = processor.engine.liveTuning;
    EXPECT_NEAR (live.frequency[69], tet440 (69.5), 1e-9);
    // Key 60 is nine semitones below key 69, so with A4 at 450 Hz it must be 450 * 2^(-9/12),
    // about 267.6 Hz.
    EXPECT_NEAR (live.frequency[60], 450.0 * std::pow (2.0, -9.0 / 12.0), 1e-9); // the rebuild below it
}

TEST_F (PreparedProcessor, AChangeSentWhileAResetFadesTheSoundOutStillHolds)
{
    run ({ juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (90)) });
    run();
    // A reset is requested while a note still sounds. The change arrives in the next block and
    // must outlast both the reset and the following note-on.
    processor.requestPanic();
    const juce::uint8 change[] = { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 0x45, 0x40, 0x00, 0xF7 };
    run ({ juce::MidiMessage (change, static_cast<int> (sizeof (change))) });
    run ({ juce::MidiMessage::noteOn (1, 69, static_cast<juce::uint8> (90)) });
    EXPECT_NEAR (processor.engine.liveTuning.frequency[69], tet440 (69.5), 1e-9);
}
