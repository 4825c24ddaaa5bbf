// Benchmark of the plug-in's block driver: the processor's processBlock in blocks of 256 with
// MIDI notes, against the engine alone rendering the same snapshot and notes, so the cost of the
// driver (snapshot, MIDI dispatch, arpeggiator, peaks) shows as the difference.
//
//   tinar_bench_processor           10 s of audio per scenario and rate
//   tinar_bench_processor --short   0.25 s per scenario and rate (asserts no time)
//   tinar_bench_processor --hash    adds a hash of the processor's output, to prove a change renders alike
//   --program-rate=HZ               plays the factory programs at HZ instead of 48 kHz
//   --programs-only                 skips the scenarios
//   --idle-only                     only the programs' idle rows
//   --program=N                     plays only factory program N
//
// After the scenarios it plays every factory program's phrase at 48 kHz and names the heaviest,
// then measures every program idle: as loaded, and after its phrase has died away.
//
// The output format is described in bench/README.md. Exit 1 when processBlock allocated.

#include "bench/BenchSupport.h"
#include "presets/FactoryPreset.h"
#include "processor/TinarEngineProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace tinar;
using namespace tinar::bench;

constexpr int kBlockSize = 256;

struct Scenario
{
    const char* name;
    StrikePattern strikes;
};

const Scenario kScenarios[] = {
    { "idle", {} },
    { "chords-250ms", { 16, 0.25, 0.6 } },
    { "dense-40ms", { 16, 0.04, 0.6 } },
};

struct Result
{
    double processorMsPerSecond = 0.0;
    double engineMsPerSecond = 0.0;
    size_t blockAllocations = 0;
    bool finite = true;
    uint64_t outputHash = 14695981039346656037ull; // FNV-1a over the bytes of every output sample
};

void hashSamples (uint64_t& hash, const float* samples, int count) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (samples);
    for (size_t i = 0; i < static_cast<size_t> (count) * sizeof (float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

/** The cost of one processBlock: CPU seconds returned, allocations added, the last samples kept alive. */
double measuredBlock (TinarEngineProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                      size_t& allocations, float& sink)
{
    const size_t allocationsBefore = allocationCount.load();
    const double start = threadCpuSeconds();
    processor.processBlock (buffer, midi);
    const double cpu = threadCpuSeconds() - start;
    allocations += allocationCount.load() - allocationsBefore;
    sink += buffer.getSample (0, kBlockSize - 1) + buffer.getSample (1, kBlockSize - 1);
    return cpu;
}

Result run (const Scenario& scenario, double rate, double seconds)
{
    Result result;
    const auto blocks = static_cast<size_t> (seconds * rate) / kBlockSize;
    const double audioSeconds = static_cast<double> (blocks * kBlockSize) / rate;

    auto processor = std::make_unique<TinarEngineProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, kBlockSize);
    processor->prepareToPlay (rate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    double cpu = 0.0;
    float sink = 0.0f;
    for (size_t b = 0; b < blocks; ++b)
    {
        midi.clear();
        for (int i = 0; i < kBlockSize; ++i)
            scenario.strikes.eventsAt (
                b * kBlockSize + static_cast<size_t> (i), rate,
                [&] (int note, double velocity) {
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<float> (velocity)), i);
                },
                [&] (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), i); });
        buffer.clear();
        cpu += measuredBlock (*processor, buffer, midi, result.blockAllocations, sink);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            hashSamples (result.outputHash, buffer.getReadPointer (channel), kBlockSize);
    }
    result.processorMsPerSecond = 1000.0 * cpu / audioSeconds;

    // The engine alone on the processor's own snapshot, the same notes at the same samples.
    SoundParams snapshot;
    processor->buildSoundParams (snapshot);
    auto engine = std::make_unique<ModalEngine>();
    engine->setParams (snapshot);
    engine->prepare (rate);
    const double start = threadCpuSeconds();
    for (size_t i = 0; i < blocks * kBlockSize; ++i)
    {
        scenario.strikes.eventsAt (
            i, rate,
            // MIDI carries velocity in 7 bits; the engine gets what the processor would pass on.
            [&] (int note, double velocity) {
                engine->noteOn (note, juce::MidiMessage::floatValueToMidiByte (static_cast<float> (velocity)) / 127.0, 1);
            },
            [&] (int note) { engine->noteOff (note, 1); });
        float l = 0.0f, r = 0.0f;
        engine->renderSample (0.0f, 0.0f, l, r);
        sink += l + r;
    }
    result.engineMsPerSecond = 1000.0 * (threadCpuSeconds() - start) / audioSeconds;
    result.finite = std::isfinite (sink);
    return result;
}
/** One key of a factory program's phrase, in seconds from the start. */
struct PhraseKey
{
    double on, off;
    int note;
    float velocity;
};

/** What a user would try first: a held triad for an arpeggio, a held chord for a pad, else strikes
    low, middle and high and a chord (two octaves lower for the bass sounds). */
std::vector<PhraseKey> phraseOf (const FactoryPreset& preset)
{
    if (preset.sound.arp.enabled)
        return { { 0.0, 3.5, 60, 0.8f }, { 0.0, 3.5, 64, 0.8f }, { 0.0, 3.5, 67, 0.8f } };
    if (preset.category == PresetCategory::fxPads)
        return { { 0.0, 3.5, 48, 0.75f }, { 0.0, 3.5, 55, 0.75f }, { 0.0, 3.5, 60, 0.75f }, { 0.0, 3.5, 64, 0.75f } };
    const int low = preset.sound.model.transposeSemis < 0.0 ? 36 : 48;
    return { { 0.0, 0.35, low, 0.8f },       { 0.9, 1.25, low + 12, 0.8f },   { 1.8, 2.15, low + 24, 0.8f },
             { 2.7, 3.3, low + 12, 0.75f },  { 2.7, 3.3, low + 16, 0.75f },  { 2.7, 3.3, low + 19, 0.75f } };
}

/** The phrase's notes that fall into block b, as MIDI at their sample offsets. */
void phraseEventsOfBlock (const std::vector<PhraseKey>& phrase, size_t b, double rate, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto first = static_cast<double> (b * kBlockSize);
    for (const auto& key : phrase)
    {
        const double on = key.on * rate - first, off = key.off * rate - first;
        if (on >= 0.0 && on < kBlockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, key.note, key.velocity), static_cast<int> (on));
        if (off >= 0.0 && off < kBlockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, key.note), static_cast<int> (off));
    }
}

struct PresetResult
{
    double msPerSecond = 0.0;
    size_t blockAllocations = 0;
    bool finite = true;
    uint64_t outputHash = 14695981039346656037ull;
};

/** One program loaded as a host's program change loads it, its phrase and a second of its tail. */
PresetResult runPreset (int index, double rate, double seconds)
{
    PresetResult result;
    const auto phrase = phraseOf (getFactoryPresets()[static_cast<size_t> (index)]);
    auto processor = std::make_unique<TinarEngineProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, kBlockSize);
    processor->prepareToPlay (rate, kBlockSize);
    processor->loadFactoryPreset (index);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    buffer.clear();
    processor->processBlock (buffer, midi); // takes the load's reset

    const auto blocks = static_cast<size_t> (seconds * rate) / kBlockSize;
    double cpu = 0.0;
    float sink = 0.0f;
    for (size_t b = 0; b < blocks; ++b)
    {
        phraseEventsOfBlock (phrase, b, rate, midi);
        buffer.clear();
        cpu += measuredBlock (*processor, buffer, midi, result.blockAllocations, sink);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            hashSamples (result.outputHash, buffer.getReadPointer (channel), kBlockSize);
    }
    result.msPerSecond = 1000.0 * cpu / (static_cast<double> (blocks * kBlockSize) / rate);
    result.finite = std::isfinite (sink);
    return result;
}

struct IdleResult
{
    double untouchedMsPerSecond = 0.0; // loaded, no note ever played
    double afterPhraseMsPerSecond = 0.0; // 2 s after the phrase's tail has died to exact zeros
    double tailSeconds = -1.0; // from the phrase's last release to the first all-zero block; -1 never
    size_t blockAllocations = 0;
    bool finite = true;
    uint64_t outputHash = 14695981039346656037ull; // over the phrase, its whole tail and the silence after
};

/** Whether a block is exact silence: every sample of both channels 0. */
bool silentBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (channel, i) != 0.0f)
                return false;
    return true;
}

/**
 * What a loaded program (index -1: the processor's own sound) costs while it plays nothing: once
 * as loaded, with no note ever played, and once more after its phrase, from 2 s after the tail
 * has died to exact zeros (or after `maxTailSeconds` when it never does).
 */
IdleResult runIdle (int index, double rate, double seconds, double maxTailSeconds)
{
    IdleResult result;
    const auto phrase = phraseOf (index >= 0 ? getFactoryPresets()[static_cast<size_t> (index)] : FactoryPreset {});
    const auto blocks = static_cast<size_t> (seconds * rate) / kBlockSize;
    const double audioSeconds = static_cast<double> (blocks * kBlockSize) / rate;
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    float sink = 0.0f;

    const auto newProcessor = [&] {
        auto processor = std::make_unique<TinarEngineProcessor>();
        processor->setPlayConfigDetails (2, 2, rate, kBlockSize);
        processor->prepareToPlay (rate, kBlockSize);
        if (index >= 0)
            processor->loadFactoryPreset (index);
        midi.clear();
        buffer.clear();
        processor->processBlock (buffer, midi); // takes the load's reset
        return processor;
    };
    const auto measured = [&] (TinarEngineProcessor& processor, bool hashed) {
        double cpu = 0.0;
        for (size_t b = 0; b < blocks; ++b)
        {
            midi.clear();
            buffer.clear();
            cpu += measuredBlock (processor, buffer, midi, result.blockAllocations, sink);
            if (hashed)
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    hashSamples (result.outputHash, buffer.getReadPointer (channel), kBlockSize);
        }
        return 1000.0 * cpu / audioSeconds;
    };

    result.untouchedMsPerSecond = measured (*newProcessor(), false);

    auto processor = newProcessor();
    double lastRelease = 0.0;
    for (const auto& key : phrase)
        lastRelease = std::max (lastRelease, key.off);
    const auto releaseBlock = static_cast<size_t> (lastRelease * rate) / kBlockSize + 1;
    const auto lastTailBlock = releaseBlock + static_cast<size_t> (maxTailSeconds * rate) / kBlockSize;
    const auto settleBlocks = static_cast<size_t> (2.0 * rate) / kBlockSize;
    size_t silentFrom = 0;
    double ignored = 0.0;
    for (size_t b = 0; b < lastTailBlock && (silentFrom == 0 || b < silentFrom + settleBlocks); ++b)
    {
        phraseEventsOfBlock (phrase, b, rate, midi);
        buffer.clear();
        ignored += measuredBlock (*processor, buffer, midi, result.blockAllocations, sink);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            hashSamples (result.outputHash, buffer.getReadPointer (channel), kBlockSize);
        if (b >= releaseBlock && silentFrom == 0 && silentBlock (buffer))
        {
            silentFrom = b;
            result.tailSeconds = static_cast<double> (b * kBlockSize) / rate - lastRelease;
        }
        else if (silentFrom != 0 && ! silentBlock (buffer))
        {
            silentFrom = 0; // it sounded again: not died away yet
            result.tailSeconds = -1.0;
        }
    }
    result.afterPhraseMsPerSecond = measured (*processor, true);
    result.finite = std::isfinite (sink);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    bool shortMode = false, printHash = false, programsOnly = false, idleOnly = false;
    double presetRate = 48000.0;
    int onlyProgram = -1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--short") == 0)
            shortMode = true;
        else if (std::strcmp (argv[i], "--hash") == 0)
            printHash = true;
        else if (std::strcmp (argv[i], "--programs-only") == 0)
            programsOnly = true;
        else if (std::strcmp (argv[i], "--idle-only") == 0)
            programsOnly = idleOnly = true;
        else if (std::strncmp (argv[i], "--program-rate=", 15) == 0 && std::atof (argv[i] + 15) >= 8000.0)
            presetRate = std::atof (argv[i] + 15);
        else if (std::strncmp (argv[i], "--program=", 10) == 0 && std::atoi (argv[i] + 10) >= 0
                 && std::atoi (argv[i] + 10) < factoryPresetCount)
            onlyProgram = std::atoi (argv[i] + 10);
        else
        {
            std::fprintf (stderr, "usage: %s [--short] [--hash] [--program-rate=HZ] [--programs-only] [--idle-only] [--program=N]\n", argv[0]);
            return 2;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const double seconds = shortMode ? 0.25 : 10.0;
    std::printf ("# tinar_bench_processor mode=%s seconds-per-run=%.2f block=%d\n", shortMode ? "short" : "full",
                 seconds, kBlockSize);
    std::printf ("%-20s %8s %14s %14s %14s %14s%s\n", "scenario", "rate", "processor-ms/s", "engine-ms/s", "driver-ms/s",
                 "block-allocs", printHash ? "               hash" : "");

    bool allocated = false;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        if (programsOnly)
            break;
        for (const auto& scenario : kScenarios)
        {
            const Result r = run (scenario, rate, seconds);
            std::printf ("%-20s %8.0f %14.3f %14.3f %14.3f %14zu", scenario.name, rate, r.processorMsPerSecond,
                         r.engineMsPerSecond, r.processorMsPerSecond - r.engineMsPerSecond, r.blockAllocations);
            if (printHash)
                std::printf ("   %016" PRIx64, r.outputHash);
            std::printf ("\n");
            if (! r.finite)
                std::printf ("# warning: %s rendered a non-finite sample\n", scenario.name);
            allocated = allocated || r.blockAllocations != 0;
        }
    }

    // Every factory program's phrase (3.5 s) and a second of its tail; the short run takes their starts.
    const double presetSeconds = shortMode ? 0.25 : 4.5;
    if (! idleOnly)
    {
        std::printf ("# factory programs: phrase of each program's folder, %.2f s at %.0f Hz\n", presetSeconds, presetRate);
        std::printf ("%-8s %6s %14s %14s%s  %s\n", "program", "index", "processor-ms/s", "block-allocs",
                     printHash ? "               hash" : "", "name");
    }
    int heaviest = 0;
    double heaviestCost = -1.0;
    for (int i = 0; i < factoryPresetCount; ++i)
    {
        if (idleOnly || (onlyProgram >= 0 && i != onlyProgram))
            continue;
        const auto r = runPreset (i, presetRate, presetSeconds);
        const char* name = getFactoryPresets()[static_cast<size_t> (i)].name;
        std::printf ("%-8s %6d %14.3f %14zu", "program", i, r.msPerSecond, r.blockAllocations);
        if (printHash)
            std::printf ("   %016" PRIx64, r.outputHash);
        std::printf ("  %s\n", name);
        if (! r.finite)
            std::printf ("# warning: program %d rendered a non-finite sample\n", i);
        allocated = allocated || r.blockAllocations != 0;
        if (r.msPerSecond > heaviestCost)
        {
            heaviestCost = r.msPerSecond;
            heaviest = i;
        }
    }
    if (heaviestCost >= 0.0)
        std::printf ("# heaviest program: %d \"%s\" %.3f ms/s\n", heaviest, getFactoryPresets()[static_cast<size_t> (heaviest)].name,
                 heaviestCost);

    // What each program costs while it plays nothing, beside the default sound's processor idle.
    const double idleSeconds = shortMode ? 0.25 : 3.0;
    const double maxTailSeconds = shortMode ? 1.0 : 60.0;
    std::printf ("# idle programs: %.2f s of silence at %.0f Hz, untouched and 2 s after the phrase died away (tail up to %.0f s)\n",
                 idleSeconds, presetRate, maxTailSeconds);
    std::printf ("%-8s %6s %14s %14s %10s %14s%s  %s\n", "idle", "index", "untouched-ms/s", "after-ms/s", "tail-s",
                 "block-allocs", printHash ? "               hash" : "", "name");
    double idleTotal = 0.0, idleWorst = -1.0, defaultIdle = 0.0;
    int idleWorstIndex = 0;
    int idleCount = 0;
    for (int i = -1; i < factoryPresetCount; ++i)
    {
        if (onlyProgram >= 0 && i >= 0 && i != onlyProgram)
            continue;
        const auto r = runIdle (i, presetRate, idleSeconds, maxTailSeconds);
        const char* name = i >= 0 ? getFactoryPresets()[static_cast<size_t> (i)].name : "(the processor's own sound)";
        std::printf ("%-8s %6d %14.3f %14.3f %10.2f %14zu", "idle", i, r.untouchedMsPerSecond, r.afterPhraseMsPerSecond,
                     r.tailSeconds, r.blockAllocations);
        if (printHash)
            std::printf ("   %016" PRIx64, r.outputHash);
        std::printf ("  %s\n", name);
        if (! r.finite)
            std::printf ("# warning: program %d rendered a non-finite sample while idle\n", i);
        allocated = allocated || r.blockAllocations != 0;
        if (i < 0)
        {
            defaultIdle = std::max (r.untouchedMsPerSecond, r.afterPhraseMsPerSecond);
            continue;
        }
        ++idleCount;
        idleTotal += r.untouchedMsPerSecond;
        const double worse = std::max (r.untouchedMsPerSecond, r.afterPhraseMsPerSecond);
        if (worse > idleWorst)
        {
            idleWorst = worse;
            idleWorstIndex = i;
        }
    }
    std::printf ("# idle programs: mean untouched %.3f ms/s, worst %d \"%s\" %.3f ms/s, %.2f x the own sound's %.3f ms/s\n",
                 idleTotal / std::max (idleCount, 1), idleWorstIndex,
                 getFactoryPresets()[static_cast<size_t> (idleWorstIndex)].name, idleWorst,
                 idleWorst / std::max (defaultIdle, 1.0e-9), defaultIdle);

    if (allocated)
    {
        std::printf ("# FAILED: processBlock allocated\n");
        return 1;
    }
    std::printf ("# ok: no allocation in processBlock\n");
    return 0;
}
