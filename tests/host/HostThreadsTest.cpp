// Hosts that call from several threads at once, as DAWs and plug-in checkers do: an audio thread
// plays several instances while the host's message thread (or a worker thread of the host) moves
// every parameter, saves, restores and changes programs, and instances are released while the
// others play. The plug-in's own message thread runs meanwhile.
#include "HostEditorSupport.h"
#include "common/WaitUntil.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace tinar::test::host;

constexpr int kInstances = 3;
constexpr int kFuzzPasses = 5;         // set, read, show and parse each parameter this often per round
constexpr int kRestoresPerRound = 12;  // parameters moved before a restore, taken in turn
constexpr int kMovedAfterALoad = 6;    // parameters the host moves right after a program change or restore
constexpr int kSettleMs = 150;         // how long a value must stay set: the window in which a late change shows
constexpr int kLoadDeadlineMs = 10000; // for the host to take in a load made from a worker thread
constexpr int kReportedMismatches = 8; // per case, so a broken build does not flood the log

/** Rounds of each case; a sanitizer build asks for fewer through TINAR_HOST_STRESS_ROUNDS. */
int stressRounds()
{
    if (const char* text = std::getenv ("TINAR_HOST_STRESS_ROUNDS"))
        return std::max (1, std::atoi (text));
    return 12;
}

float normalisedOf (int index, double plain)
{
    const auto& spec = tinar::kParameterSpecs[index];
    const juce::NormalisableRange<float> range (static_cast<float> (spec.start), static_cast<float> (spec.end),
                                                static_cast<float> (spec.interval), static_cast<float> (spec.skew));
    return range.convertTo0to1 (static_cast<float> (plain));
}

/** The host value of every parameter that the plug-in's own chunk inside `hostState` holds. */
std::vector<float> hostValuesIn (const juce::MemoryBlock& hostState)
{
    std::vector<float> values;
    const auto xml = stateXml (hostState);
    if (xml == nullptr)
        return values;
    for (int i = 0; i < tinar::kNumParameters; ++i)
    {
        const auto* param = xml->getChildByAttribute ("id", tinar::kParameterIds[i]);
        if (param == nullptr)
            return {};
        values.push_back (normalisedOf (i, param->getDoubleAttribute ("value")));
    }
    return values;
}

/**
 * False when TINAR_HOST_UNCHECKED_VALUES is set (scripts/tsan.sh --without-program-patch sets it):
 * the VST3 client as shipped loses restored and moved values, which is what the program patch
 * mends, so against it only the race check means anything.
 */
bool valuesChecked()
{
    const char* text = std::getenv ("TINAR_HOST_UNCHECKED_VALUES");
    return text == nullptr || *text == '\0';
}

/** Counts value mismatches over a whole case and reports the first few, unless values go unchecked. */
struct Mismatches
{
    std::atomic<int> count { 0 };
    const bool checked = valuesChecked();

    void add (const juce::String& what)
    {
        if (++count <= kReportedMismatches && checked)
            ADD_FAILURE() << what;
    }

    void expectNone() const
    {
        if (checked)
            EXPECT_EQ (count.load(), 0);
        else
            std::printf ("values unchecked (TINAR_HOST_UNCHECKED_VALUES): %d mismatches not counted\n", count.load());
    }
};

/** Counts the host's readings of every value, which it makes on its message thread after a restart
    the plug-in asked for. JUCE's hosting tells its listeners on several threads, hence the atomic. */
struct HostRereads final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged) // JUCE's hosting says this only once it has read the values again
            ++count;
    }

    std::atomic<int> count { 0 };
};

/** Runs `call` on the host's message thread and waits until it ran. */
bool onTheHostsMessageThread (std::function<void()> call, int deadlineMs)
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([call = std::move (call), ran] {
        call();
        *ran = true;
    });
    return tinar::test::waitUntil ([&] { return ran->load(); }, deadlineMs);
}

/**
 * Makes a program change or a restore from a worker thread and returns once the host has taken it
 * in: it read every value again on its message thread, after the flush that delivered the program
 * change or after the restart that the restore queued. Whatever the host had queued before is
 * handled first (a call through its message thread waits behind it), so the reading counted is the
 * one this load causes. `rereads` listens to the instance for its whole life (see Rack).
 */
template <typename Action>
bool loadAndAwaitTheHostsReread (HostRereads& rereads, Action action)
{
    if (! onTheHostsMessageThread ([] {}, kLoadDeadlineMs))
        return false;
    const int before = rereads.count;
    action();
    return tinar::test::waitUntil ([&] { return rereads.count.load() > before; }, kLoadDeadlineMs);
}

/**
 * The instances and the audio thread that plays them. A slot's instance changes only while it is not
 * playing. Each slot's counter of the host's readings is older than any instance in it: JUCE's
 * hosting calls an instance's listeners from any of its threads, reading the list without its lock,
 * so the counter joins an instance before it plays (on the host's message thread, where the rack
 * loads) and is never taken out; it goes after the last.
 */
struct Rack
{
    std::array<HostRereads, kInstances> rereads;
    std::array<std::unique_ptr<LoadedPlugin>, kInstances> slots;
    std::array<std::atomic<bool>, kInstances> playing {};
    std::array<std::mutex, kInstances> inUse; // held by whoever calls the instance from the host's side
    std::atomic<int> cycles { 0 };
    std::atomic<bool> stopping { false };
    std::thread audio;

    Rack()
    {
        for (int k = 0; k < kInstances; ++k)
            load (k);
        audio = std::thread ([this] { play(); });
    }

    ~Rack()
    {
        stopping = true;
        audio.join();
        for (int k = 0; k < kInstances; ++k)
            slots[static_cast<size_t> (k)].reset();
    }

    bool allLoaded() const
    {
        for (const auto& slot : slots)
            if (slot == nullptr || slot->instance == nullptr)
                return false;
        return true;
    }

    juce::AudioPluginInstance& instance (int k) { return *slots[static_cast<size_t> (k)]->instance; }

    /** Returns once every playing instance has played two more blocks. */
    void waitForBlocks() const
    {
        const int seen = cycles.load();
        while (cycles.load() < seen + 2)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    /** Stops playing slot k, releases its instance and loads a fresh one, which then plays. */
    void reload (int k)
    {
        const auto slot = static_cast<size_t> (k);
        playing[slot] = false;
        waitForBlocks();
        slots[slot].reset();
        load (k);
    }

private:
    void load (int k)
    {
        const auto slot = static_cast<size_t> (k);
        slots[slot] = std::make_unique<LoadedPlugin>();
        if (slots[slot]->instance != nullptr)
            slots[slot]->instance->addListener (&rereads[slot]);
        playing[slot] = slots[slot]->instance != nullptr;
    }

    void play()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int cycle = 0; ! stopping; ++cycle)
        {
            midi.clear();
            if (cycle % 48 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (cycle / 48) % 36, 0.8f), 0);
            if (cycle % 48 == 24)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            for (size_t k = 0; k < slots.size(); ++k)
            {
                if (! playing[k])
                    continue;
                auto events = midi;
                buffer.clear();
                slots[k]->instance->processBlock (buffer, events);
            }
            ++cycles;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
};

/**
 * What the host does to one instance in one round. `load` makes the program change or restore it
 * is handed and returns once the host has taken it in (false when it never did); `settle` lets the
 * host and the plug-in run for a while; `nextBlocks` waits until the instances have played two
 * more blocks.
 *
 * JUCE's hosting hands a value set while an instance plays to it with the next block, so the host
 * lets that block come before it restores: a value it queued before the restore and delivers after
 * would count against the plug-in. From a worker thread it also only queues a program change (and
 * a parameter set after it lands first), and after a restore it reads all values back later on its
 * message thread, taking along any it had not passed on yet; so that host waits for both before it
 * moves parameters. On its message thread it waits for neither.
 */
template <typename Load, typename Settle, typename NextBlocks>
void hostRound (juce::AudioPluginInstance& plugin, juce::Random& random, int round, Mismatches& mismatches, Load load,
                Settle settle, NextBlocks nextBlocks)
{
    const auto params = plugin.getParameters();

    // The checker's fuzz: every parameter set at random, read, shown and read back from its text.
    for (int pass = 0; pass < kFuzzPasses; ++pass)
        for (int i = 0; i < tinar::kNumParameters; ++i)
        {
            auto* param = params[i];
            param->setValue (random.nextFloat());
            const float value = param->getValue();
            const auto text = param->getCurrentValueAsText();
            param->getText (value, 1024);
            param->getValueForText (text);
        }

    // Save, move one parameter, restore: right after each restore every parameter reads the saved value.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto expected = hostValuesIn (saved);
    if (expected.size() != static_cast<size_t> (tinar::kNumParameters))
    {
        ADD_FAILURE() << "round " << round << ": the saved state holds no full parameter set";
        return;
    }
    for (int n = 0; n < kRestoresPerRound; ++n)
    {
        const int moved = (round * kRestoresPerRound + n) % tinar::kNumParameters;
        params[moved]->setValue (random.nextFloat());
        nextBlocks();
        plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        for (int i = 0; i < tinar::kNumParameters; ++i)
            if (std::abs (params[i]->getValue() - expected[static_cast<size_t> (i)]) > 1.0e-4f)
                mismatches.add ("round " + juce::String (round) + ": " + tinar::kParameterIds[i] + " reads "
                                + juce::String (params[i]->getValue()) + " after a restore of "
                                + juce::String (expected[static_cast<size_t> (i)]) + " (moved "
                                + tinar::kParameterIds[moved] + ")");
    }

    // After a program change and after a restore, values the host sets stay set: nothing the
    // plug-in still had to say about the load lands later and takes them back.
    const auto moveAndCheck = [&] (const char* after) {
        std::map<int, float> moves; // a parameter moved twice keeps the second value
        for (int n = 0; n < kMovedAfterALoad; ++n)
        {
            const int i = random.nextInt (tinar::kNumParameters);
            const float value = random.nextFloat();
            params[i]->setValue (value);
            moves[i] = value;
        }
        settle();
        for (const auto& [i, value] : moves)
            if (params[i]->getValue() != value)
                mismatches.add ("round " + juce::String (round) + ": " + tinar::kParameterIds[i] + " set to "
                                + juce::String (value) + " after " + after + " reads " + juce::String (params[i]->getValue()));
    };
    const auto loaded = [&] (const char* what, auto&& action) {
        if (! load (plugin, action))
            mismatches.add ("round " + juce::String (round) + ": the host never took in " + what);
    };
    int program = 1 + random.nextInt (99);
    if (program == plugin.getCurrentProgram()) // the same program again loads nothing
        program = 1 + program % 99;
    loaded ("a program change", [&] { plugin.setCurrentProgram (program); });
    moveAndCheck ("a program change");
    loaded ("a restore", [&] { plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize())); });
    moveAndCheck ("a restore");
}
/** Runs `moves` on a thread of the checker's own and waits for it, as a plug-in checker's test thread does. */
template <typename Moves>
void onCheckerThread (Moves&& moves)
{
    std::thread checker (std::forward<Moves> (moves));
    checker.join();
}
} // namespace

/**
 * The order of calls of a JUCE-based plug-in checker. Its test thread moves parameters and
 * programs; the host queues each move for the controller until its next flush, which comes right
 * before its next state call on its message thread, and hands the processor its copy with the next
 * block. This thread is the host's message thread and runs no loop in between, so no timer flush
 * comes earlier. A program change that the flush at the start of a restore delivers is made then;
 * whatever the plug-in tells the host of it must not reach the processor after the restore.
 */
TEST (Vst3HostThreads, ACheckersMovesAndProgramChangesNeverOutliveARestore)
{
    LoadedPlugin loaded;
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    const auto params = plugin.getParameters();
    juce::Array<juce::AudioProcessorParameter*> automatable;
    for (auto* p : params)
        if (p->isAutomatable() && p != plugin.getBypassParameter())
            automatable.add (p);
    ASSERT_EQ (automatable.size(), tinar::kNumParameters + 1) << "the plug-in's own and the host's Program parameter";
    juce::Random random (0x2a);
    Mismatches mismatches;

    // What the processor holds (its chunk, read after a flush) and what the host shows are the saved state.
    const auto expectSaved = [&] (const juce::MemoryBlock& saved, const juce::String& after) {
        const auto expected = hostValuesIn (saved);
        juce::MemoryBlock now;
        plugin.getStateInformation (now);
        const auto held = hostValuesIn (now);
        ASSERT_EQ (expected.size(), static_cast<size_t> (tinar::kNumParameters));
        ASSERT_EQ (held.size(), expected.size());
        for (int i = 0; i < tinar::kNumParameters; ++i)
        {
            const auto want = expected[static_cast<size_t> (i)];
            if (std::abs (held[static_cast<size_t> (i)] - want) > 1.0e-4f)
                mismatches.add (after + ": the plug-in holds " + juce::String (held[static_cast<size_t> (i)]) + " of "
                                + tinar::kParameterIds[i] + ", the saved state " + juce::String (want));
            if (std::abs (params[i]->getValue() - want) > 1.0e-4f)
                mismatches.add (after + ": the host reads " + juce::String (params[i]->getValue()) + " of "
                                + tinar::kParameterIds[i] + ", the saved state " + juce::String (want));
        }
    };

    // Programs: five at random, then back to the first, each from the checker's thread. The host
    // keeps only the last value it queued for a parameter, so each change is followed by a state
    // call on this thread, whose flush makes the plug-in load that program.
    const int first = plugin.getCurrentProgram();
    std::vector<int> programs;
    for (int n = 0; n < 5; ++n)
        programs.push_back (random.nextInt (plugin.getNumPrograms()));
    programs.push_back (first);
    for (const int program : programs)
    {
        onCheckerThread ([&] { plugin.setCurrentProgram (program); });
        const auto loaded = stateXml (plugin);
        if (loaded == nullptr || loaded->getIntAttribute ("currentPreset", -1) != program)
            ADD_FAILURE() << "program " << program << " was not loaded";
    }

    // Every automatable parameter moved (the program among them), then the saved state restored.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    onCheckerThread ([&] {
        for (auto* p : automatable)
            p->setValue (random.nextFloat());
    });
    plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    expectSaved (saved, "a restore after every parameter moved");
    loaded.render (kBlock / kRate);
    expectSaved (saved, "the block after that restore");

    // Each parameter moved alone, then restored: the host reads its value back, and the state the
    // host reads at the end is the one it set.
    plugin.getStateInformation (saved);
    for (auto* p : automatable)
    {
        const float original = p->getValue();
        onCheckerThread ([&] { p->setValue (random.nextFloat()); });
        plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        if (std::abs (p->getValue() - original) > 1.0e-4f)
            mismatches.add (p->getName (100) + " reads " + juce::String (p->getValue()) + " after a restore of "
                            + juce::String (original));
    }
    juce::MemoryBlock again;
    plugin.getStateInformation (again);
    if (! (again == saved))
        mismatches.add ("the state read after the restores differs from the one the host set");
    expectSaved (saved, "the restores of one moved parameter each");
    mismatches.expectNone();
}

TEST (Vst3HostThreads, HostMessageThreadCallsWhileInstancesPlayAndComeAndGo)
{
    Rack rack;
    ASSERT_TRUE (rack.allLoaded());
    Mismatches mismatches;
    juce::Random random (53);
    const int rounds = stressRounds();
    for (int round = 0; round < rounds; ++round)
    {
        const int k = round % kInstances;
        hostRound (
            rack.instance (k), random, round, mismatches, [] (auto&, auto&& action) { action(); return true; },
            [] { pump (kSettleMs); }, [&rack] { rack.waitForBlocks(); });
        pump (10);
        rack.reload ((round + 1) % kInstances);
    }
    mismatches.expectNone();
}

namespace
{
/**
 * Rounds `first` to `first + count` of the worker's calls. The host's message thread meanwhile
 * runs its loop and swaps instances that the worker is not calling at the moment.
 */
void workerThreadRounds (int first, int count)
{
    Rack rack;
    ASSERT_TRUE (rack.allLoaded());
    Mismatches mismatches;
    const int end = first + count;
    std::atomic<int> roundsDone { first };

    std::thread worker ([&] {
        juce::Random random (56 + first);
        for (int round = first; round < end; ++round)
        {
            const int k = round % kInstances;
            const std::lock_guard<std::mutex> hold (rack.inUse[static_cast<size_t> (k)]);
            hostRound (
                rack.instance (k), random, round, mismatches,
                [&rack, k] (auto&, auto&& action) { return loadAndAwaitTheHostsReread (rack.rereads[static_cast<size_t> (k)], action); },
                [] { juce::Thread::sleep (kSettleMs); }, [&rack] { rack.waitForBlocks(); });
            ++roundsDone;
        }
    });
    int reloads = 0;
    while (roundsDone.load() < end)
    {
        pump (50);
        const int k = (reloads + 2) % kInstances;
        std::unique_lock<std::mutex> hold (rack.inUse[static_cast<size_t> (k)], std::try_to_lock);
        if (hold.owns_lock() && roundsDone.load() < end)
        {
            rack.reload (k);
            ++reloads;
        }
    }
    worker.join();
    EXPECT_GT (reloads, 0);
    mismatches.expectNone();
}

/** The worker's rounds come in two halves, each a test of its own, so that they run side by side. */
int roundsInAHalf()
{
    return (stressRounds() + 1) / 2;
}
} // namespace

TEST (Vst3HostThreads, HostWorkerThreadCallsWhileInstancesPlayAndComeAndGoFirstHalf)
{
    workerThreadRounds (0, roundsInAHalf());
}

TEST (Vst3HostThreads, HostWorkerThreadCallsWhileInstancesPlayAndComeAndGoSecondHalf)
{
    workerThreadRounds (roundsInAHalf(), roundsInAHalf());
}
