// Offline benchmark of the engine: render speed per scenario and rate, and the engine's memory.
//
//   tinar_bench           full run: 10 s of audio per scenario and rate
//   tinar_bench --short   0.25 s per scenario and rate, for CI (asserts no time)
//
// The output format is described in bench/README.md. The tool fails (exit 1) when rendering
// allocated, since the audio path must never touch the heap.

#include "engine/ModalEngine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// Every allocation of the process is counted, so prepare's heap and any allocation while
// rendering show up. Counting is always on; the bench is single-threaded.
std::atomic<size_t> allocatedBytes { 0 };
std::atomic<size_t> allocationCount { 0 };
} // namespace

void* operator new (std::size_t size)
{
    allocatedBytes += size;
    ++allocationCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    allocatedBytes += size;
    ++allocationCount;
    const auto a = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
using tinar::ModalEngine;
using tinar::SoundParams;

struct Scenario
{
    const char* name;
    void (*configure) (SoundParams&);
    /** Host input per sample (the external input path drives the engine while voices are not built). */
    float (*input) (uint32_t& noiseState, size_t sample, double rate);
};

float silentInput (uint32_t&, size_t, double)
{
    return 0.0f;
}

/** Noise bursts of 20 ms every 250 ms: struck sounds at the input. */
float burstInput (uint32_t& state, size_t sample, double rate)
{
    const auto period = static_cast<size_t> (0.25 * rate);
    const auto burst = static_cast<size_t> (0.02 * rate);
    const float noise = static_cast<float> (tinar::xorshift32 (state)) * (1.0f / 4294967296.0f) - 0.5f;
    return sample % period < burst ? noise : 0.0f;
}

/** Bursts every 40 ms: the densest re-striking. */
float denseBurstInput (uint32_t& state, size_t sample, double rate)
{
    const auto period = static_cast<size_t> (0.04 * rate);
    const auto burst = static_cast<size_t> (0.01 * rate);
    const float noise = static_cast<float> (tinar::xorshift32 (state)) * (1.0f / 4294967296.0f) - 0.5f;
    return sample % period < burst ? noise : 0.0f;
}

void defaultSound (SoundParams&) {}

void externalInput (SoundParams& p)
{
    p.extAudioDrive = 0.8;
}

void everyStageOn (SoundParams& p)
{
    p.extAudioDrive = 1.0;
    p.fxHqMode = true;
    p.wavefold = 0.6;
    p.grainFeedback = 0.5;
    p.grainInject = 0.5;
    p.tarafMix = 0.8;
    p.subBody = 0.6;
    p.satDrive = 0.7;
    p.delayMix = 0.5;
    p.delayDiffuse = 0.8;
    p.spaceMix = 0.6;
    p.humanNoise = 0.6;
    p.humanHallTone = 0.6;
    p.lfo1.targetA = static_cast<int32_t> (tinar::ModTarget::spaceMix);
    p.lfo1.depthA = 0.3;
    p.rndModTarget = static_cast<int32_t> (tinar::ModTarget::wavefold);
    p.rndModDepth = 0.2;
}

// The voice scenarios (one note; 16 voices re-struck every 250 ms; 16 voices every 40 ms) join
// when note handling lands; until then the input path stands in for the strikes.
const Scenario kScenarios[] = {
    { "idle", defaultSound, silentInput },
    { "input-strikes", externalInput, burstInput },
    { "worst-case-stages", everyStageOn, denseBurstInput },
};

struct Result
{
    double cpuMsPerSecond = 0.0;
    double realTimeFactor = 0.0;
    size_t prepareHeapBytes = 0;
    size_t renderAllocations = 0;
};

Result run (const Scenario& scenario, double rate, double seconds)
{
    SoundParams params;
    scenario.configure (params);

    auto engine = std::make_unique<ModalEngine>();
    engine->setParams (params);

    Result result;
    const size_t heapBefore = allocatedBytes.load();
    engine->prepare (rate);
    result.prepareHeapBytes = allocatedBytes.load() - heapBefore;

    const auto samples = static_cast<size_t> (seconds * rate);
    uint32_t noise = 0x2545F491u;
    float sink = 0.0f;

    const size_t allocationsBefore = allocationCount.load();
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < samples; ++i)
    {
        const float x = scenario.input (noise, i, rate);
        float l = 0.0f, r = 0.0f;
        engine->renderSample (x, x, l, r);
        sink += l + r;
    }
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    result.renderAllocations = allocationCount.load() - allocationsBefore;

    const double audioSeconds = static_cast<double> (samples) / rate;
    result.cpuMsPerSecond = 1000.0 * elapsed / audioSeconds;
    result.realTimeFactor = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
    if (! std::isfinite (sink))
        std::printf ("# warning: %s rendered a non-finite sample\n", scenario.name);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    bool shortMode = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--short") == 0)
            shortMode = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--short]\n", argv[0]);
            return 2;
        }
    }

    const double seconds = shortMode ? 0.25 : 10.0;
    std::printf ("# tinar_bench mode=%s seconds-per-run=%.2f\n", shortMode ? "short" : "full", seconds);
    std::printf ("# engine-static-bytes=%zu\n", sizeof (ModalEngine));
    std::printf ("%-20s %8s %12s %12s %14s %14s\n", "scenario", "rate", "cpu-ms/s", "rt-factor", "heap-bytes", "render-allocs");

    bool allocated = false;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& scenario : kScenarios)
        {
            const Result r = run (scenario, rate, seconds);
            std::printf ("%-20s %8.0f %12.3f %12.1f %14zu %14zu\n", scenario.name, rate, r.cpuMsPerSecond, r.realTimeFactor,
                         r.prepareHeapBytes, r.renderAllocations);
            allocated = allocated || r.renderAllocations != 0;
        }
    }

    if (allocated)
    {
        std::printf ("# FAILED: the engine allocated while rendering\n");
        return 1;
    }
    std::printf ("# ok: no allocation while rendering\n");
    return 0;
}
