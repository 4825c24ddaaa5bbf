// The audio thread's calls, caught: the processor's block and the engine's per-sample calls
// must neither allocate nor lock nor wait, whatever is played and however the sound is set.
#include "engine/DspMath.h"
#include "engine/ModalEngine.h"
#include "processor/TinarEngineProcessor.h"
#include "realtime/HeavySettings.h"
#include "realtime/RealtimeTrap.h"
#include "tuning/BuiltInScales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

using namespace tinar;
using tinar::test::RealtimeTrap;

namespace
{
//============================================================================== the trap itself
// Through volatile pointers, so the optimiser cannot drop an allocation whose block is unused.
void* (*volatile mallocCall) (size_t) = &std::malloc;
// The same volatile indirection for free, realloc, calloc and operator new.
void (*volatile freeCall) (void*) = &std::free;
void* (*volatile reallocCall) (void*, size_t) = &std::realloc;
void* (*volatile callocCall) (size_t, size_t) = &std::calloc;
// The cast selects the single-argument overload of operator new.
void* (*volatile newCall) (size_t) = static_cast<void* (*) (size_t)> (&::operator new);

struct TrapCase
{
    const char* name;
    // Text that describeCaught's report must contain for this kind of call.
    const char* caughtAs;
    std::function<void()> run;
};

// Each case makes one kind of call inside an armed scope, and the trap must report it under the
// expected name.
TEST (RealtimeTrap, CatchesEachKindOfCallOnTheArmedThread)
{
    std::mutex mutex;
    std::shared_mutex shared;
    std::condition_variable condition;
    juce::CriticalSection section;
    const TrapCase cases[] = {
        { "malloc", "malloc", [] { freeCall (mallocCall (24)); } },
        { "calloc", "calloc", [] { freeCall (callocCall (3, 8)); } },
        { "realloc", "realloc", [] { freeCall (reallocCall (nullptr, 40)); } },
        { "operator new", "operator new", [] { ::operator delete (newCall (32)); } },
        { "aligned new", "operator new", [] { ::operator delete (::operator new (64, std::align_val_t { 64 }), std::align_val_t { 64 }); } },
        { "std::vector growth", "operator new", [] { std::vector<int> v; v.push_back (1); } },
        { "std::mutex", "pthread_mutex_lock", [&] { const std::lock_guard lock (mutex); } },
        { "try_lock", "pthread_mutex_trylock", [&] { if (mutex.try_lock()) mutex.unlock(); } },
        { "juce::CriticalSection", "pthread_mutex_lock", [&] { const juce::ScopedLock lock (section); } },
        { "condition wait", "pthread_cond", [&] {
              // The wait times out almost at once, but the trap must still report the condition
              // call.
              std::unique_lock lock (mutex);
              condition.wait_for (lock, std::chrono::microseconds (1));
          } },
        { "shared lock", "pthread_rwlock read lock", [&] { const std::shared_lock lock (shared); } },
        { "unique lock of a shared mutex", "pthread_rwlock write lock", [&] { const std::unique_lock lock (shared); } },
        { "sleep", "sleep", [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); } },
    };

    for (const auto& c : cases)
    {
        // Cleared per case, so each case's count and report are its own.
        RealtimeTrap::clear();
        {
            const RealtimeTrap::ScopedArm arm;
            c.run();
        }
        EXPECT_GE (RealtimeTrap::caughtCount(), 1) << c.name;
        EXPECT_NE (RealtimeTrap::describeCaught().find (c.caughtAs), std::string::npos) << c.name << "\n"
                                                                                        << RealtimeTrap::describeCaught();
    }
    RealtimeTrap::clear();
}

// Calls on another thread, even while this thread is armed, and calls made here before arming must
// not be counted.
TEST (RealtimeTrap, IgnoresOtherThreadsAndDisarmedCalls)
{
    std::atomic<int> stage { 0 };
    std::thread other ([&stage] {
        // Spins until the armed scope has begun, then allocates while this thread stays armed.
        while (stage.load() == 0) {}
        freeCall (mallocCall (100));
        stage.store (2);
    });

    RealtimeTrap::clear();
    // Made before arming, so it must not count.
    freeCall (mallocCall (100));
    {
        const RealtimeTrap::ScopedArm arm;
        stage.store (1);
        while (stage.load() != 2) {}
        freeCall (nullptr); // freeing nothing is no call worth reporting
    }
    other.join();
    EXPECT_EQ (RealtimeTrap::caughtCount(), 0) << RealtimeTrap::describeCaught();
}

//============================================================================== the processor
constexpr int kMaxBlock = 512;
// Blocks cycle through these sizes, from 1 sample up to the prepared maximum of 512.
constexpr int kBlockSizes[] = { 256, 1, 17, 64, 511, 512, 128 };

struct FixedTempoPlayHead : juce::AudioPlayHead
{
    // Fixed at 128; the arpeggiator test raises it to 400 to give an out-of-range tempo.
    double bpm = 128.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};

/** A processor played block by block, the trap armed around each processBlock only. */
struct TrappedProcessor : testing::Test
{
    std::unique_ptr<TinarEngineProcessor> processor = std::make_unique<TinarEngineProcessor>();
    FixedTempoPlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, kMaxBlock };
    juce::MidiBuffer midi;
    // Separate generator states for input noise and event choice, so every run plays the same
    // noise and events.
    uint32_t noiseState = 0x2545F491u;
    uint32_t eventState = 0x9E3779B9u;
    int blockCounter = 0;
    bool everyBlockFinite = true;
    float loudestSample = 0.0f; // proves the scenario really sounded

    void SetUp() override
    {
        RealtimeTrap::clear();
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (48000.0, kMaxBlock);
        processor->prepareToPlay (48000.0, kMaxBlock);
        // Reserves event space before the first block.
        midi.ensureSize (8192);
    }

    void TearDown() override
    {
        EXPECT_EQ (RealtimeTrap::caughtCount(), 0) << RealtimeTrap::describeCaught();
        EXPECT_TRUE (everyBlockFinite);
        RealtimeTrap::clear();
        processor->setPlayHead (nullptr);
    }

    // Cycles through kBlockSizes by block count.
    int nextBlockSize() { return kBlockSizes[static_cast<size_t> (blockCounter) % std::size (kBlockSizes)]; }

    // An integer in [lo, hi], both ends included, taken modulo the range width.
    int randomInt (int lo, int hi) { return lo + static_cast<int> (xorshift32 (eventState) % static_cast<uint32_t> (hi - lo + 1)); }
    // The top 24 bits divided by 2^24 give a float in [0, 1).
    float random01() { return static_cast<float> (xorshift32 (eventState) >> 8) / 16777216.0f; }

    /** One block: host input noise on both channels, the queued events, then the trapped call. */
    void runBlock (int n)
    {
        // avoidReallocating keeps the storage allocated for kMaxBlock, so resizing to n ≤ 512
        // leaves memory in place.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        // Noise in [−0.1, 0.1): a uniform value in [0, 1), minus 0.5, times 0.2.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.2f * (static_cast<float> (xorshift32 (noiseState)) / 4294967296.0f - 0.5f));
        {
            // Only processBlock runs armed; filling input, clearing MIDI and scanning output
            // happen outside the trap.
            const RealtimeTrap::ScopedArm arm;
            processor->processBlock (buffer, midi);
        }
        // Each block's events are heard by that block only.
        midi.clear();
        ++blockCounter;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (ch, i);
                // One non-finite sample anywhere fails the whole test in TearDown.
                everyBlockFinite = everyBlockFinite && std::isfinite (y);
                loudestSample = std::max (loudestSample, std::abs (y));
            }
    }

    /** Plays `blocks` blocks of the rotating sizes; `events` fills each block's MIDI first. */
    void play (int blocks, const std::function<void (int block, int n)>& events = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            const int n = nextBlockSize();
            if (events)
                events (b, n);
            runBlock (n);
        }
    }

    void add (const juce::MidiMessage& m, int offset) { midi.addEvent (m, offset); }

    // Uses setValueNotifyingHost, the path a host or editor takes, always between blocks.
    void setPlain (ParamIndex::Index index, float plain)
    {
        auto* parameter = processor->apvts.getParameter (kParameterIds[index]);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    void applyHeavySettings()
    {
        for (const auto& s : test::kHeavySettings)
            setPlain (s.index, s.plainValue);
    }

    /** A chord of `count` notes on channel 1 at random offsets inside the block. */
    void strikeChord (int count, int lowNote, int n)
    {
        // Notes three semitones apart from lowNote, each with a random velocity from 30 to 127 at
        // a random offset.
        for (int k = 0; k < count; ++k)
            add (juce::MidiMessage::noteOn (1, lowNote + 3 * k, static_cast<juce::uint8> (randomInt (30, 127))), randomInt (0, n - 1));
    }

    /** One note on each member channel 2..16, with bend, pressure, slide and poly pressure moving. */
    void mpeGestures (int n, bool start)
    {
        for (int ch = 2; ch <= 16; ++ch)
        {
            // Each channel has its own note, from 44 on channel 2 to 72 on channel 16.
            const int note = 40 + 2 * ch;
            if (start)
                add (juce::MidiMessage::noteOn (ch, note, static_cast<juce::uint8> (100)), 0);
            add (juce::MidiMessage::pitchWheel (ch, randomInt (0, 16383)), randomInt (0, n - 1));
            add (juce::MidiMessage::channelPressureChange (ch, randomInt (0, 127)), randomInt (0, n - 1));
            // Controller 74 carries the slide dimension.
            add (juce::MidiMessage::controllerEvent (ch, 74, randomInt (0, 127)), randomInt (0, n - 1));
            add (juce::MidiMessage::aftertouchChange (ch, note, randomInt (0, 127)), randomInt (0, n - 1));
        }
    }
};

TEST_F (TrappedProcessor, NotesChordsExpressionSustainAndAllNotesOff)
{
    // Single notes at the first and last sample of the block, velocity 0 as note-off.
    play (12, [this] (int b, int n) {
        // Each block's notes move up one semitone, so no two blocks repeat the same pair.
        add (juce::MidiMessage::noteOn (1, 48 + b, static_cast<juce::uint8> (90)), 0);
        add (juce::MidiMessage::noteOn (1, 60 + b, static_cast<juce::uint8> (70)), n - 1);
        // Velocity 0 at mid-block ends the note struck at sample 0.
        add (juce::MidiMessage::noteOn (1, 48 + b, static_cast<juce::uint8> (0)), n / 2);
        add (juce::MidiMessage::noteOff (1, 60 + b), n + 10); // past the block end
    });

    // Chords of 20 notes: more than the voices, so voices are stolen on every strike.
    play (30, [this] (int b, int n) {
        // Every third block strikes a chord, and two blocks later every other note of it is
        // released.
        if (b % 3 == 0)
            strikeChord (20, 30 + b % 12, n);
        // (b − 2) % 12 recovers the low note of the chord struck two blocks earlier, so the
        // note-offs match struck notes.
        if (b % 3 == 2)
            for (int k = 0; k < 20; k += 2)
                add (juce::MidiMessage::noteOff (1, 30 + (b - 2) % 12 + 3 * k), randomInt (0, n - 1));
        add (juce::MidiMessage::pitchWheel (1, randomInt (0, 16383)), randomInt (0, n - 1));
        add (juce::MidiMessage::controllerEvent (1, 1, randomInt (0, 127)), randomInt (0, n - 1));
        add (juce::MidiMessage::channelPressureChange (1, randomInt (0, 127)), randomInt (0, n - 1));
    });

    // MPE on channels 2..16, then the same with MPE off.
    play (40, [this] (int b, int n) { mpeGestures (n, b % 10 == 0); });
    // The same gestures again with MPE off.
    setPlain (ParamIndex::mpeEnabled, 0.0f);
    play (20, [this] (int b, int n) { mpeGestures (n, b % 10 == 0); });
    setPlain (ParamIndex::mpeEnabled, 1.0f);

    // Sustain: held note-offs, lifted pedal, pedal at exactly 64, all-notes-off with the pedal down.
    play (24, [this] (int b, int n) {
        if (b == 0)
        {
            // Held at exactly 64, the pedal's boundary value.
            add (juce::MidiMessage::controllerEvent (1, 64, 64), 0);
            strikeChord (8, 50, n);
        }
        if (b == 4)
            for (int k = 0; k < 8; ++k)
                add (juce::MidiMessage::noteOff (1, 50 + 3 * k), randomInt (0, n - 1));
        if (b == 8)
            add (juce::MidiMessage::controllerEvent (1, 64, 0), n - 1);
        if (b == 10)
        {
            add (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            strikeChord (16, 40, n);
        }
        if (b == 14)
            add (juce::MidiMessage::allNotesOff (1), n / 2);
        if (b == 16)
            strikeChord (16, 44, n);
        if (b == 20)
            add (juce::MidiMessage::allSoundOff (1), 0);
        if (b == 22)
            add (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    });

    // Let the tails ring out through the idle path.
    play (100);
    // The output must reach 0.05, so the scenario really sounded.
    EXPECT_GT (loudestSample, 0.05f);
}

// Editor notes and bend, reset requests, random parameter moves with tuning rebuilds, and host
// program changes all arrive between blocks while notes play.
TEST_F (TrappedProcessor, EditorNotesResetRequestsParameterChangesAndPrograms)
{
    // A glissando over the editor's keyboard: several keys pressed and let go between blocks.
    for (int b = 0; b < 40; ++b)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int note = 48 + (3 * b + k) % 36;
            processor->triggerUiNote (note, random01());
            // Releasing note − 1 lets go of keys pressed earlier, and sometimes of keys never
            // pressed.
            processor->releaseUiNote (note - 1);
        }
        processor->setUiPitchBend (2.0f * random01() - 1.0f);
        runBlock (nextBlockSize());
    }

    // A reset request while notes sound, and one with editor notes pending.
    play (4, [this] (int, int n) { strikeChord (16, 36, n); });
    // A reset request while a 16-note chord is still sounding.
    processor->requestPanic();
    runBlock (256);
    processor->triggerUiNote (60, 0.9f);
    // Requested right after an editor note, so both are pending for the same block.
    processor->requestPanic();
    play (4);

    // Every parameter moved to random positions between blocks while notes play.
    for (int b = 0; b < 120; ++b)
    {
        for (int k = 0; k < 12; ++k)
        {
            // Twelve random parameters per block, each set to a random normalised value.
            auto* parameter = processor->apvts.getParameter (kParameterIds[randomInt (0, kNumParameters - 1)]);
            parameter->setValueNotifyingHost (random01());
        }
        // Every tenth block a rebuild runs outside the trap, and the next block takes the new
        // table.
        if (b % 10 == 0)
            processor->updateTuning();
        const int n = nextBlockSize();
        if (b % 4 == 0)
            strikeChord (6, 36 + b % 24, n);
        mpeGestures (n, b % 20 == 0);
        runBlock (n);
    }

    // Program changes from the host, each followed by notes.
    for (const int program : { 3, 17, 42, 64, 99, 1 })
    {
        // Program numbers are spread over a wide range, each followed by ten blocks with a chord
        // every fifth block.
        processor->setCurrentProgram (program);
        play (10, [this] (int b, int n) {
            if (b % 5 == 0)
                strikeChord (10, 40, n);
        });
    }
}

TEST_F (TrappedProcessor, ArpeggiatorInEveryModeSyncedAndFree)
{
    setPlain (ParamIndex::arpEnabled, 1.0f);
    setPlain (ParamIndex::arpDiv, static_cast<float> (ArpDivision::thirtySecond));
    setPlain (ParamIndex::arpOctaves, 4.0f);
    setPlain (ParamIndex::arpGate, 1.2f);
    setPlain (ParamIndex::arpSwing, 0.5f);
    setPlain (ParamIndex::arpStrumMs, 65.0f);
    setPlain (ParamIndex::arpHumanize, 1.0f);
    // Step ratchets of 1, 2, 3 repeating over the steps.
    for (int s = 0; s < kArpSteps; ++s)
        processor->setArpStepRatchet (s, static_cast<uint8_t> (1 + s % 3));

    for (int mode = 0; mode < kNumArpModes; ++mode)
    {
        setPlain (ParamIndex::arpMode, static_cast<float> (mode));
        // Even modes sync to the play head and odd ones run free; latch is on for every third
        // mode.
        setPlain (ParamIndex::arpSync, mode % 2 == 0 ? 1.0f : 0.0f);
        setPlain (ParamIndex::arpLatch, mode % 3 == 0 ? 1.0f : 0.0f);
        play (30, [this] (int b, int n) {
            if (b == 0)
                strikeChord (12, 40, n);
            if (b == 8)
                add (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            if (b == 12)
                for (int k = 0; k < 12; ++k)
                    add (juce::MidiMessage::noteOff (1, 40 + 3 * k), randomInt (0, n - 1));
            if (b == 16)
                add (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
            if (b == 20)
                processor->triggerUiNote (72, 0.7f);
            if (b == 24)
                processor->releaseUiNote (72);
            if (b == 28)
                add (juce::MidiMessage::allNotesOff (1), 0);
        });
    }
    playHead.bpm = 400.0; // out of range: the arpeggiator keeps its own tempo
    play (20, [this] (int b, int n) {
        if (b == 0)
            strikeChord (4, 60, n);
    });
    // Turning the arpeggiator off with notes possibly held, then ten idle blocks.
    setPlain (ParamIndex::arpEnabled, 0.0f);
    play (10);
}

/** A SysEx message of `length` bytes in all: F0, `body` repeated or cut to fit, F7. */
std::vector<juce::uint8> sysEx (std::initializer_list<juce::uint8> body, size_t length)
{
    // At least two bytes, so F0 and F7 both fit; 0x11 fills whatever the body leaves.
    std::vector<juce::uint8> bytes (std::max<size_t> (length, 2), 0x11);
    bytes.front() = 0xF0;
    // Body bytes stop one short of the end, so the closing F7 is never overwritten; with length 3
    // only the first body byte fits.
    size_t i = 1;
    for (auto b : body)
        if (i + 1 < bytes.size())
            bytes[i++] = b;
    bytes.back() = 0xF7;
    return bytes;
}

TEST_F (TrappedProcessor, SysExOfManyLengthsIncludingTuningMessages)
{
    const std::initializer_list<juce::uint8> bodies[] = {
        { 0x7D },                                     // non-commercial
        { 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 0x45 }, // single-note tuning change
        { 0x7E, 0x7F, 0x08, 0x01, 0x00 },             // bulk tuning dump
        { 0x7E, 0x7F, 0x08, 0x08, 0x7F, 0x7F, 0x03 }, // scale/octave, one byte
        { 0x7F, 0x7F, 0x08, 0x09, 0x7F, 0x7F, 0x03 }, // scale/octave, two bytes
        { 0x7E, 0x7F, 0x08, 0x00, 0x00 },             // dump request
    };
    // Lengths from the bare F0 F7 pair up to 4096 bytes.
    const size_t lengths[] = { 2, 3, 5, 8, 9, 12, 13, 19, 21, 33, 64, 100, 408, 409, 1000, 4096 };

    play (2, [this] (int, int n) { strikeChord (8, 48, n); });
    for (const auto& body : bodies)
        for (const auto length : lengths)
        {
            const auto bytes = sysEx (body, length);
            const int n = nextBlockSize();
            // Raw bytes at a random offset, with one note in the same block.
            midi.addEvent (bytes.data(), static_cast<int> (bytes.size()), randomInt (0, n - 1));
            add (juce::MidiMessage::noteOn (1, randomInt (40, 80), static_cast<juce::uint8> (100)), randomInt (0, n - 1));
            runBlock (n);
        }

    // Filled with 0x11, the tuning bodies above are valid messages: the live table has moved.
    EXPECT_FALSE (processor->engine.liveTuning.standard);

    // A dump that raises every key by 50 cents and single-note changes, while notes sound: the
    // live table and the sympathetic strings follow, still without allocation or lock.
    processor->updateTuning();
    play (4, [this] (int b, int n) {
        if (b == 0)
            strikeChord (8, 48, n); // takes the rebuilt table
    });
    // String frequencies before the dump, for comparison after.
    const auto stringsBefore = processor->engine.taraf.configuredFrequencies();
    // A bulk dump built by hand: header, 16 filler bytes, three bytes for each of the 128 keys,
    // then the closing bytes.
    std::vector<juce::uint8> dump { 0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00 };
    dump.resize (dump.size() + 16, 0x20);
    for (int k = 0; k < 128; ++k)
        dump.insert (dump.end(), { static_cast<juce::uint8> (k), 0x40, 0x00 });
    dump.insert (dump.end(), { 0x00, 0xF7 });
    // At sample 3 of a 256-sample block, so the change lands while the chord rings.
    midi.addEvent (dump.data(), static_cast<int> (dump.size()), 3);
    runBlock (256);
    play (20); // the strings fade out, retune and fade back in
    const auto stringsAfter = processor->engine.taraf.configuredFrequencies();
    // Every string must move by the dump's 50 cents, within 0.01.
    for (size_t i = 0; i < stringsAfter.size(); ++i)
        EXPECT_NEAR (1200.0 * std::log2 (stringsAfter[i] / stringsBefore[i]), 50.0, 0.01) << "string " << i;
    // Key 57, 220 Hz in 12-TET, now sounds half a semitone higher: 220 × 2^(0.5/12) ≈ 226.45 Hz.
    EXPECT_NEAR (processor->engine.liveTuning.frequency[57], 220.0 * std::exp2 (0.5 / 12.0), 1e-9);

    for (int k = 0; k < 16; ++k)
    {
        // Each message changes two keys, 60 + k and 61 + k, so key 76 is written last as the
        // second key of the k = 15 message.
        const juce::uint8 change[] = { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, static_cast<juce::uint8> (60 + k), 0x3C, 0x20, 0x00,
                                       static_cast<juce::uint8> (61 + k), 0x3E, 0x00, 0x00, 0xF7 };
        const int n = nextBlockSize();
        midi.addEvent (change, static_cast<int> (sizeof (change)), randomInt (0, n - 1));
        // A note on the first key just changed, at the block's last sample.
        add (juce::MidiMessage::noteOn (1, 60 + k, static_cast<juce::uint8> (100)), n - 1);
        runBlock (n);
    }
    // Key 76 must now sound as 12-TET key 62 does.
    EXPECT_NEAR (processor->engine.liveTuning.frequency[76], 440.0 * std::exp2 ((62.0 - 69.0) / 12.0), 1e-9);

    // The MIDI buffer keeps other long events whole too: SysEx continuation packets (led by
    // F7) and meta events (FF, length-prefixed), which a host may pass through unfiltered.
    for (const auto length : lengths)
    {
        // An F7-led continuation packet at each of the same lengths.
        auto continuation = sysEx ({ 0x01, 0x02, 0x03 }, length);
        continuation.front() = 0xF7;
        // FF, a type byte, a length byte capped at 127, then filler, so the event may be longer
        // than its length byte says.
        std::vector<juce::uint8> meta (std::max<size_t> (length, 3), 0x20);
        meta[0] = 0xFF;
        meta[1] = 0x7F; // sequencer-specific
        meta[2] = static_cast<juce::uint8> (std::min<size_t> (meta.size() - 3, 127));
        const int n = nextBlockSize();
        midi.addEvent (continuation.data(), static_cast<int> (continuation.size()), randomInt (0, n - 1));
        midi.addEvent (meta.data(), static_cast<int> (meta.size()), randomInt (0, n - 1));
        add (juce::MidiMessage::noteOn (1, randomInt (40, 80), static_cast<juce::uint8> (100)), randomInt (0, n - 1));
        runBlock (n);
    }
}

TEST_F (TrappedProcessor, EveryStageAtItsHeaviestSettings)
{
    applyHeavySettings();
    // Eight blocks of the rotating sizes average about 1700 samples, roughly 35 ms at 48 kHz.
    const auto strikeEvery40Ms = [this] (int, int n) {
        // 16 voices re-struck about every 40 ms, with expression moving on every member channel.
        if (blockCounter % 8 == 0)
            for (int ch = 1; ch <= 16; ++ch)
                add (juce::MidiMessage::noteOn (ch, 36 + 3 * ch, static_cast<juce::uint8> (randomInt (60, 127))), randomInt (0, n - 1));
        mpeGestures (n, false);
        add (juce::MidiMessage::controllerEvent (1, 1, randomInt (0, 127)), randomInt (0, n - 1));
    };

    play (60, strikeEvery40Ms);

    // Both freezes on while strikes continue, then off again.
    setPlain (ParamIndex::modalFreeze, 1.0f);
    setPlain (ParamIndex::grainFreeze, 1.0f);
    play (40, strikeEvery40Ms);
    setPlain (ParamIndex::modalFreeze, 0.0f);
    setPlain (ParamIndex::grainFreeze, 0.0f);

    // Scale 5 rebuilt between blocks, then the arpeggiator at 32nds on top of the heavy settings.
    setPlain (ParamIndex::tuningScale, 5.0f);
    processor->updateTuning();
    setPlain (ParamIndex::arpEnabled, 1.0f);
    setPlain (ParamIndex::arpDiv, static_cast<float> (ArpDivision::thirtySecond));
    play (60, strikeEvery40Ms);
    setPlain (ParamIndex::arpEnabled, 0.0f);

    // Each profile value from 0 to 15 for four blocks.
    for (int profile = 0; profile < 16; ++profile)
    {
        setPlain (ParamIndex::profile, static_cast<float> (profile));
        play (4, strikeEvery40Ms);
    }

    add (juce::MidiMessage::allNotesOff (1), 0);
    play (40);
    EXPECT_GT (loudestSample, 0.05f);
}

// Re-prepares at 44.1 and 96 kHz and plays mono and four-channel buffers, resized outside the
// trap.
TEST_F (TrappedProcessor, MonoAndWideBuffersAtOtherRates)
{
    applyHeavySettings();
    for (const double rate : { 44100.0, 96000.0 })
    {
        processor->setRateAndBufferSizeDetails (rate, kMaxBlock);
        processor->prepareToPlay (rate, kMaxBlock);
        for (const int channels : { 1, 4 })
        {
            buffer.setSize (channels, kMaxBlock);
            play (24, [this] (int b, int n) {
                if (b % 6 == 0)
                    strikeChord (16, 36, n);
                mpeGestures (n, b == 0);
            });
        }
        // Back to stereo before the next rate.
        buffer.setSize (2, kMaxBlock);
    }
}

//============================================================================== the engine alone
SoundParams heavySoundParams()
{
    // forEachParameterField hands over every field with its parameter index. The setting whose
    // index matches is converted to that field's type: above 0.5 is true for bools, rounded for
    // int32_t, widened to double otherwise.
    SoundParams p;
    for (const auto& s : test::kHeavySettings)
        forEachParameterField (p, [&s] (int i, auto& member) {
            if (i != s.index)
                return;
            using Member = std::remove_reference_t<decltype (member)>;
            if constexpr (std::is_same_v<Member, bool>)
                member = s.plainValue > 0.5f;
            else if constexpr (std::is_same_v<Member, int32_t>)
                member = static_cast<int32_t> (std::lround (s.plainValue));
            else
                member = static_cast<double> (s.plainValue);
        });
    // The mod wheel at its maximum.
    p.modWheel = 1.0;
    return p;
}

// The engine is driven directly, sample by sample, with every call made under the trap.
TEST (RealtimeEngine, NotesAndRenderingAtHeaviestSettingsWithoutJuce)
{
    // From 1e6 up rates only a broken host sends, which play as the highest supported rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 1.0e6, 1.0e8, 1.0e11, std::numeric_limits<double>::infinity() })
    {
        auto engine = std::make_unique<ModalEngine>();
        engine->prepare (rate);
        SoundParams params = heavySoundParams();
        // Published before arming, so the first armed call finds a table waiting.
        engine->tuning.publish (TuningTable::buildFromScale (getBuiltInScale (7), nullptr, 2, 442.0, false));
        uint32_t random = 0x1234567u;
        bool finite = true;

        RealtimeTrap::clear();
        // Each armed run sets params, then renders sample by sample while injecting notes and
        // expression at fixed sample counts.
        const auto armedBlock = [&] (int samples, int step) {
            const RealtimeTrap::ScopedArm arm;
            engine->setParams (params);
            for (int i = 0; i < samples; ++i)
            {
                // Every 1920 samples, 40 ms at 48 kHz, 18 notes from 30 to 99 on channels cycling
                // 1 to 16; velocities run from 0.3 to 0.993.
                if (i % 1920 == 0)
                    for (int k = 0; k < 18; ++k) // more notes than voices: stealing
                        engine->noteOn (30 + (3 * k + step) % 70, 0.3 + 0.7 * (xorshift32 (random) % 100) / 100.0, 1 + k % 16);
                // Halfway between strikes every third note of the last chord is released.
                if (i % 1920 == 960)
                    for (int k = 0; k < 18; k += 3)
                        engine->noteOff (30 + (3 * k + step) % 70, 1 + k % 16);
                // Every 256 samples, global bend and each channel's bend, pressure, slide and note
                // pressure are set to random values.
                if (i % 256 == 0)
                {
                    engine->setPitchBend ((xorshift32 (random) % 2001) / 1000.0 - 1.0);
                    for (int channel = 1; channel <= 16; ++channel)
                    {
                        engine->setChannelBend (channel, (xorshift32 (random) % 2001) / 1000.0 - 1.0);
                        engine->setChannelPressure (channel, (xorshift32 (random) % 101) / 100.0);
                        engine->setChannelSlide (channel, (xorshift32 (random) % 101) / 100.0);
                        engine->setNotePressure (30 + (3 * channel + step) % 70, channel, (xorshift32 (random) % 101) / 100.0);
                    }
                }
                // A signed 32-bit value over 2^31 lies in [−1, 1), so the input is ±0.1.
                const float in = 0.1f * static_cast<float> (static_cast<int32_t> (xorshift32 (random))) / 2147483648.0f;
                float l = 0.0f, r = 0.0f;
                engine->renderSample (in, -in, l, r);
                finite = finite && std::isfinite (l) && std::isfinite (r);
            }
        };

        // 9600 samples, 200 ms at 48 kHz.
        armedBlock (9600, 0);
        engine->setSustain (true); // the pedal arrives between samples like any event
        params.model.modalFreeze = 1.0;
        params.grainFreeze = true;
        armedBlock (4800, 5);
        {
            // Pedal release and reset are audio-thread calls too, so they run armed.
            const RealtimeTrap::ScopedArm arm;
            engine->setSustain (false);
        }
        params.model.modalFreeze = 0.0;
        params.grainFreeze = false;
        // A different profile for the third run, taken by the next setParams.
        params.model.profile = 11;
        armedBlock (4800, 9);
        {
            const RealtimeTrap::ScopedArm arm;
            engine->reset();
        }
        armedBlock (2400, 2);

        // Reports the rate along with whatever the trap caught.
        EXPECT_EQ (RealtimeTrap::caughtCount(), 0) << "at " << rate << " Hz\n" << RealtimeTrap::describeCaught();
        EXPECT_TRUE (finite) << rate;
    }
    RealtimeTrap::clear();
}

} // namespace
