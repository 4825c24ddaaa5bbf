// Offline benchmark of the engine: render cost per scenario and rate, the engine's memory, and a
// long soak of random notes.
//
//   tinar_bench                  10 s of audio per scenario and rate
//   tinar_bench --short          0.25 s per scenario and rate, for CI (asserts no time)
//   tinar_bench --soak[=SEC]     SEC (default 180) s of random notes and sounds at 48 kHz
//   --scenario=NAME, --rate=HZ, --seconds=SEC narrow or lengthen a run.
//   --hash                       adds a hash of every rendered sample, to show a change leaves the sound alone
//
// The output format is described in bench/README.md. The tool fails (exit 1) when rendering
// allocated or, in the soak, produced a non-finite or out-of-range sample.

#include "bench/BenchSupport.h"
#include "engine/ModalEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tinar;
using namespace tinar::bench;

// One benchmark case. run applies all three parts to a fresh engine: the sound set before prepare,
// the host input fed each sample, and the notes struck.
struct Scenario
{
    const char* name;
    void (*configure) (SoundParams&);
    /** Host input per sample. */
    float (*input) (uint32_t& noiseState, size_t sample, double rate);
    // A default pattern has notes 0 and strikes nothing, as in idle and the input-driven cases.
    StrikePattern strikes;
};

float silentInput (uint32_t&, size_t, double)
{
    return 0.0f;
}

float noiseSample (uint32_t& state)
{
    // Scales the 32-bit generator output by 2^-32 into [0, 1), then centres it to about -0.5..0.5.
    return static_cast<float> (xorshift32 (state)) * (1.0f / 4294967296.0f) - 0.5f;
}

/** Noise bursts of 20 ms every 250 ms: struck sounds at the input. */
float burstInput (uint32_t& state, size_t sample, double rate)
{
    // At 48 kHz the period is 12000 samples and the burst 960, so samples 0..959 of each period
    // carry noise.
    const auto period = static_cast<size_t> (0.25 * rate);
    const auto burst = static_cast<size_t> (0.02 * rate);
    // The noise is drawn before the test, so the generator advances once per sample whether or not
    // the sample is in a burst.
    const float noise = noiseSample (state);
    return sample % period < burst ? noise : 0.0f;
}

/** Bursts every 40 ms: the densest re-striking. */
float denseBurstInput (uint32_t& state, size_t sample, double rate)
{
    // At 48 kHz the period is 1920 samples with 480 of noise, a quarter of the time.
    const auto period = static_cast<size_t> (0.04 * rate);
    const auto burst = static_cast<size_t> (0.01 * rate);
    const float noise = noiseSample (state);
    return sample % period < burst ? noise : 0.0f;
}

// Run in this order at each rate; --scenario picks one by its exact name.
const Scenario kScenarios[] = {
    { "idle", defaultSound, silentInput, {} },
    { "one-note", defaultSound, silentInput, { 1, 1.0, 0.6 } },
    { "chords-250ms", defaultSound, silentInput, { 16, 0.25, 0.6 } },
    { "worst-case", worstCaseSound, silentInput, { 16, 0.04, 0.6 } },
    { "input-strikes", externalInput, burstInput, {} },
    { "worst-case-stages", everyStageWithInput, denseBurstInput, {} },
};

// Both hash fields start from this value, so a run without --hash reports it unchanged.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;

struct Result
{
    // Thread CPU milliseconds per second of audio; realTimeFactor is its inverse in seconds of
    // audio per CPU second.
    double cpuMsPerSecond = 0.0;
    double realTimeFactor = 0.0;
    // Heap bytes requested by prepare alone. The engine object itself is allocated before the
    // count starts and is reported as engine-static-bytes.
    size_t prepareHeapBytes = 0;
    // Allocations during the whole render loop, events and input included; any nonzero value fails
    // the tool.
    size_t renderAllocations = 0;
    // Taken from the running sum of every sample, so a single NaN or infinity anywhere carries
    // through to the end.
    bool finite = true;
    uint64_t hash = kFnvOffset;
};

/** 64-bit FNV-1a over the bytes of one float. */
void hashSample (uint64_t& hash, float sample) noexcept
{
    unsigned char bytes[sizeof (float)];
    // memcpy reads the float's bytes in memory order, so the hash depends on the machine's byte
    // order.
    std::memcpy (bytes, &sample, sizeof (float));
    for (const unsigned char b : bytes)
        hash = (hash ^ b) * 0x100000001b3ull;
}

// setParams comes before prepare, and each sample's note events are sent before that sample
// renders, so a note struck at sample i sounds from sample i.
Result run (const Scenario& scenario, double rate, double seconds, bool hashOutput)
{
    SoundParams params;
    scenario.configure (params);

    auto engine = std::make_unique<ModalEngine>();
    engine->setParams (params);

    Result result;
    const size_t heapBefore = allocatedBytes.load();
    engine->prepare (rate);
    result.prepareHeapBytes = allocatedBytes.load() - heapBefore;

    // Truncated: 0.25 s at 44100 Hz gives 11025 samples.
    const auto samples = static_cast<size_t> (seconds * rate);
    // A fixed seed makes the input noise, and with it the hash, repeat from run to run.
    uint32_t noise = 0x2545F491u;
    // Summing every output keeps the rendered values in use and feeds the finite check.
    float sink = 0.0f;
    auto on = [&] (int note, double velocity) { engine->noteOn (note, velocity, 1); };
    auto off = [&] (int note) { engine->noteOff (note, 1); };

    // Read right before the loop, so only allocations made while rendering are counted.
    const size_t allocationsBefore = allocationCount.load();
    const double start = threadCpuSeconds();
    for (size_t i = 0; i < samples; ++i)
    {
        scenario.strikes.eventsAt (i, rate, on, off);
        const float x = scenario.input (noise, i, rate);
        float l = 0.0f, r = 0.0f;
        // The same input goes to both channels.
        engine->renderSample (x, x, l, r);
        sink += l + r;
        if (hashOutput)
        {
            hashSample (result.hash, l);
            hashSample (result.hash, r);
        }
    }
    const double elapsed = threadCpuSeconds() - start;
    result.renderAllocations = allocationCount.load() - allocationsBefore;

    const double audioSeconds = static_cast<double> (samples) / rate;
    // For example, 10 s of audio rendered in 0.5 CPU seconds gives 50 ms/s and a real-time factor
    // of 20; the factor is 0 when no CPU time was measured.
    result.cpuMsPerSecond = 1000.0 * elapsed / audioSeconds;
    result.realTimeFactor = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
    result.finite = std::isfinite (sink);
    return result;
}

//==============================================================================
// Soak: random notes, chords, sustain, bends and all-notes-off over sounds that change every
// 15 s, from the default sound to every stage on.

double uniform (uint32_t& state)
{
    return xorshift32 (state) * (1.0 / 4294967296.0);
}

// Index 0 is the default sound, and indices 1, 5, 9 and so on start from the worst case. Each
// maybe draws once and, half the time, draws again for a value in [lo, hi), so how many draws a
// sound takes depends on the draws themselves.
SoundParams randomSound (uint32_t& state, int index)
{
    SoundParams p;
    if (index == 0)
        return p; // the soak starts on the default sound
    if (index % 4 == 1)
        worstCaseSound (p);
    auto maybe = [&] (double& value, double lo, double hi) {
        if (uniform (state) < 0.5)
            value = lo + (hi - lo) * uniform (state);
    };
    // uniform is below 1, so the product truncates below kNumInstrumentProfiles; the modulo also
    // keeps the index in range.
    p.model.profile = static_cast<int32_t> (uniform (state) * kNumInstrumentProfiles) % kNumInstrumentProfiles;
    maybe (p.model.decaySec, 0.2, 12.0);
    maybe (p.model.malletHardness, 0.0, 1.0);
    maybe (p.model.nonlinearDrive, 0.0, 1.0);
    maybe (p.model.bloomQuad, 0.0, 1.0);
    maybe (p.model.stringMix, 0.0, 1.0);
    maybe (p.model.stringJawari, 0.0, 1.0);
    maybe (p.model.modalChaos, 0.0, 1.0);
    maybe (p.model.modalOrbit, 0.0, 1.0);
    maybe (p.model.modalFmDepth, 0.0, 1.0);
    maybe (p.model.crashShimmer, 0.0, 1.0);
    maybe (p.model.reverseSwell, 0.0, 1.0);
    maybe (p.model.bowDrive, 0.0, 1.0);
    maybe (p.model.releaseSec, 0.0, 4.0);
    maybe (p.wavefold, 0.0, 1.0);
    maybe (p.grainFeedback, 0.0, 0.9);
    maybe (p.tarafMix, 0.0, 1.0);
    maybe (p.subBody, 0.0, 1.0);
    maybe (p.satDrive, 0.0, 1.0);
    maybe (p.delayMix, 0.0, 1.0);
    maybe (p.delayFeedback, 0.0, 0.95);
    maybe (p.spaceMix, 0.0, 1.0);
    maybe (p.spaceDecay, 0.3, 20.0);
    maybe (p.sympathy, 0.0, 1.0);
    maybe (p.outputGainDb, -12.0, 12.0);
    p.fxHqMode = uniform (state) < 0.5;
    p.humanNoise = 0.0; // room noise would hide what the notes do
    p.humanHallTone = 0.0;
    return p;
}

// peak is the largest absolute value over finite samples only; non-finite ones are counted
// instead.
struct SoakResult
{
    double peak = 0.0;
    size_t nonFinite = 0;
    size_t renderAllocations = 0;
    size_t notesPlayed = 0;
    double cpuMsPerSecond = 0.0;
    uint64_t hash = kFnvOffset;
};

// One generator drives both the sounds and the events, so a given rate and length always replay
// the same run.
SoakResult soak (double rate, double seconds, bool hashOutput)
{
    auto engine = std::make_unique<ModalEngine>();
    uint32_t rng = 0x1234ABCDu;
    int soundIndex = 0;
    engine->setParams (randomSound (rng, soundIndex));
    engine->prepare (rate);

    const auto samples = static_cast<size_t> (seconds * rate);
    // At 48 kHz the sound changes every 720000 samples. A 180 s soak therefore plays the first
    // sound and eleven more, at 15 s through 165 s.
    const auto soundPeriod = static_cast<size_t> (15.0 * rate);
    const double eventChance = 12.0 / rate; // about twelve events per second
    // Remembers which notes were struck, so the all-notes-off branch releases only those. Single
    // notes reach at most 107 and chord notes at most 97, so every index stays below 128.
    bool held[128] {};
    bool sustain = false;

    SoakResult result;
    const size_t allocationsBefore = allocationCount.load();
    const double start = threadCpuSeconds();
    for (size_t i = 0; i < samples; ++i)
    {
        if (i > 0 && i % soundPeriod == 0)
            engine->setParams (randomSound (rng, ++soundIndex));

        if (uniform (rng) < eventChance)
        {
            // Shares of events: 45% single note, 10% chord, 30% release of a random note, 5%
            // sustain toggle, 7% pitch bend, 3% all notes off.
            const double kind = uniform (rng);
            if (kind < 0.45)
            {
                const int note = 24 + static_cast<int> (uniform (rng) * 84.0);
                engine->noteOn (note, 0.05 + 0.95 * uniform (rng), 1);
                held[note] = true;
                ++result.notesPlayed;
            }
            else if (kind < 0.55)
            {
                const int root = 36 + static_cast<int> (uniform (rng) * 48.0);
                for (const int step : { 0, 4, 7, 11, 14 })
                {
                    engine->noteOn (root + step, 0.3 + 0.7 * uniform (rng), 1);
                    held[root + step] = true;
                    ++result.notesPlayed;
                }
            }
            else if (kind < 0.85)
            {
                const int note = 24 + static_cast<int> (uniform (rng) * 84.0);
                // The released note may never have been struck; its flag is cleared either way.
                engine->noteOff (note, 1);
                held[note] = false;
            }
            else if (kind < 0.9)
            {
                sustain = ! sustain;
                engine->setSustain (sustain);
            }
            else if (kind < 0.97)
            {
                engine->setPitchBend (2.0 * uniform (rng) - 1.0);
            }
            else
            {
                // exchange reads and clears each flag in one step. Sustain is left as it was.
                for (int note = 0; note < 128; ++note)
                    if (std::exchange (held[note], false))
                        engine->noteOff (note, 1);
                engine->setPitchBend (0.0);
            }
        }

        float l = 0.0f, r = 0.0f;
        // No host input, so the soak tests the notes and sounds alone.
        engine->renderSample (0.0f, 0.0f, l, r);
        if (hashOutput)
        {
            hashSample (result.hash, l);
            hashSample (result.hash, r);
        }
        // Non-finite samples are hashed, counted and kept out of the peak.
        if (! std::isfinite (l) || ! std::isfinite (r))
        {
            ++result.nonFinite;
            continue;
        }
        result.peak = std::max (result.peak, static_cast<double> (std::max (std::abs (l), std::abs (r))));
    }
    const double elapsed = threadCpuSeconds() - start;
    result.renderAllocations = allocationCount.load() - allocationsBefore;
    // Divides by the requested seconds rather than by the rendered sample count.
    result.cpuMsPerSecond = 1000.0 * elapsed / seconds;
    return result;
}

// On a match, value points just past the prefix inside arg; on a mismatch it is left untouched.
bool startsWith (const char* arg, const char* prefix, const char*& value)
{
    const size_t n = std::strlen (prefix);
    if (std::strncmp (arg, prefix, n) != 0)
        return false;
    value = arg + n;
    return true;
}

// Returns 2 so a bad command line is told apart from a failed benchmark, which exits 1.
int usage (const char* program)
{
    std::fprintf (stderr, "usage: %s [--short | --soak[=SEC]] [--scenario=NAME] [--rate=HZ] [--seconds=SEC] [--hash]\n", program);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    bool shortMode = false;
    bool soakMode = false;
    bool hashOutput = false;
    double soakSeconds = 180.0;
    // 0 means the mode's default, chosen after parsing; an onlyRate of 0 means every rate.
    double seconds = 0.0;
    double onlyRate = 0.0;
    std::string onlyScenario;
    for (int i = 1; i < argc; ++i)
    {
        const char* value = nullptr;
        if (std::strcmp (argv[i], "--short") == 0)
            shortMode = true;
        else if (std::strcmp (argv[i], "--hash") == 0)
            hashOutput = true;
        else if (std::strcmp (argv[i], "--soak") == 0)
            soakMode = true;
        else if (startsWith (argv[i], "--soak=", value))
        {
            soakMode = true;
            // atof gives 0 for text that is not a number, which the check below rejects.
            soakSeconds = std::atof (value);
        }
        else if (startsWith (argv[i], "--scenario=", value))
            onlyScenario = value;
        else if (startsWith (argv[i], "--rate=", value))
            onlyRate = std::atof (value);
        else if (startsWith (argv[i], "--seconds=", value))
            seconds = std::atof (value);
        else
            return usage (argv[0]);
    }
    if ((soakMode && shortMode) || soakSeconds <= 0.0 || seconds < 0.0 || onlyRate < 0.0)
        return usage (argv[0]);

    if (soakMode)
    {
        // Only --rate and --hash affect the soak; --scenario and --seconds are ignored.
        const double rate = onlyRate > 0.0 ? onlyRate : 48000.0;
        std::printf ("# tinar_bench mode=soak seconds=%.1f rate=%.0f\n", soakSeconds, rate);
        const SoakResult r = soak (rate, soakSeconds, hashOutput);
        std::printf ("%-10s %10s %12s %14s %12s%s\n", "peak", "non-finite", "notes", "render-allocs", "cpu-ms/s",
                     hashOutput ? "               hash" : "");
        std::printf ("%-10.4f %10zu %12zu %14zu %12.3f", r.peak, r.nonFinite, r.notesPlayed, r.renderAllocations,
                     r.cpuMsPerSecond);
        if (hashOutput)
            std::printf ("   %016llx", static_cast<unsigned long long> (r.hash));
        std::printf ("\n");
        // The engine clamps to 0.98 before narrowing to float.
        const bool ok = r.nonFinite == 0 && r.renderAllocations == 0 && r.peak <= static_cast<double> (0.98f);
        std::printf (ok ? "# ok: finite, within +-0.98, no allocation while rendering\n"
                        : "# FAILED: non-finite or out-of-range output, or an allocation while rendering\n");
        return ok ? 0 : 1;
    }

    if (seconds <= 0.0)
        seconds = shortMode ? 0.25 : 10.0;
    std::printf ("# tinar_bench mode=%s seconds-per-run=%.2f\n", shortMode ? "short" : "full", seconds);
    // The size of the engine object itself, apart from what prepare allocates.
    std::printf ("# engine-static-bytes=%zu\n", sizeof (ModalEngine));
    std::printf ("%-20s %8s %12s %12s %14s %14s%s\n", "scenario", "rate", "cpu-ms/s", "rt-factor", "heap-bytes",
                 "render-allocs", hashOutput ? "               hash" : "");

    bool allocated = false;
    bool ran = false;
    // --rate must equal one of these exactly; any other value runs nothing and ends in usage.
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        if (onlyRate > 0.0 && rate != onlyRate)
            continue;
        for (const auto& scenario : kScenarios)
        {
            if (! onlyScenario.empty() && onlyScenario != scenario.name)
                continue;
            const Result r = run (scenario, rate, seconds, hashOutput);
            std::printf ("%-20s %8.0f %12.3f %12.1f %14zu %14zu", scenario.name, rate, r.cpuMsPerSecond,
                         r.realTimeFactor, r.prepareHeapBytes, r.renderAllocations);
            if (hashOutput)
                std::printf ("   %016llx", static_cast<unsigned long long> (r.hash));
            std::printf ("\n");
            // Unlike the soak, a non-finite sample only warns here; only allocation fails the run.
            if (! r.finite)
                std::printf ("# warning: %s rendered a non-finite sample\n", scenario.name);
            allocated = allocated || r.renderAllocations != 0;
            ran = true;
        }
    }
    // A --scenario or --rate that matched nothing ran no case and gets the usage text with exit 2.
    if (! ran)
        return usage (argv[0]);

    if (allocated)
    {
        std::printf ("# FAILED: the engine allocated while rendering\n");
        return 1;
    }
    std::printf ("# ok: no allocation while rendering\n");
    return 0;
}
