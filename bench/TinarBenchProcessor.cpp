// Benchmark of the plug-in's block driver: the processor's processBlock in blocks of 256 with
// MIDI notes, against the engine alone rendering the same snapshot and notes, so the cost of the
// driver (snapshot, MIDI dispatch, arpeggiator, peaks) shows as the difference.
//
//   tinar_bench_processor           10 s of audio per scenario and rate
//   tinar_bench_processor --short   0.25 s per scenario and rate (asserts no time)
//   tinar_bench_processor --hash    adds a hash of the processor's output, to prove a change renders alike
//
// The output format is described in bench/README.md. Exit 1 when processBlock allocated.

#include "bench/BenchSupport.h"
#include "processor/TinarEngineProcessor.h"

#include <juce_events/juce_events.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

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

        const size_t allocationsBefore = allocationCount.load();
        const double start = threadCpuSeconds();
        processor->processBlock (buffer, midi);
        cpu += threadCpuSeconds() - start;
        result.blockAllocations += allocationCount.load() - allocationsBefore;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            hashSamples (result.outputHash, buffer.getReadPointer (channel), kBlockSize);
        sink += buffer.getSample (0, kBlockSize - 1) + buffer.getSample (1, kBlockSize - 1);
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
} // namespace

int main (int argc, char** argv)
{
    bool shortMode = false, printHash = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--short") == 0)
            shortMode = true;
        else if (std::strcmp (argv[i], "--hash") == 0)
            printHash = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--short] [--hash]\n", argv[0]);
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
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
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

    if (allocated)
    {
        std::printf ("# FAILED: processBlock allocated\n");
        return 1;
    }
    std::printf ("# ok: no allocation in processBlock\n");
    return 0;
}
