// Set-up shared by the tests that drive the whole engine.
#pragma once

#include "common/AudioAnalysis.h"
#include "engine/ModalEngine.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tinar::test
{

/** The engine is large (rings, voices): keep it on the heap, with the sound applied and prepared. */
inline std::unique_ptr<ModalEngine> makePreparedEngine (const SoundParams& p = {}, double sampleRate = 48000.0)
{
    auto engine = std::make_unique<ModalEngine>();
    engine->setParams (p);
    engine->prepare (sampleRate);
    return engine;
}

/** A key struck at atSec and released at releaseSec (never when negative). */
struct TimedKey
{
    int note;
    double velocity;
    double releaseSec = -1.0;
    double atSec = 0.0;
};

/**
 * Before the block starting at `sample`: may change the sound, and returns whether the engine
 * should take it, as a host's automation arrives once per block.
 */
using BlockChange = std::function<bool (SoundParams& sound, size_t sample)>;

/** The engine's stereo output for the keys over `seconds`, the sound changed block by block. */
inline StereoSignal renderKeysStereo (const SoundParams& sound, double rate, const std::vector<TimedKey>& keys,
                                      double seconds, int blockSize = 256, const BlockChange& change = {})
{
    SoundParams s = sound;
    if (change)
        change (s, 0);
    auto engine = makePreparedEngine (s, rate);
    const auto at = [rate] (double sec) { return static_cast<size_t> (std::lround (sec * rate)); };
    const size_t total = at (seconds);
    StereoSignal out { Signal (total), Signal (total) };
    for (size_t i = 0; i < total; ++i)
    {
        for (const TimedKey& k : keys)
        {
            if (i == at (k.atSec))
                engine->noteOn (k.note, k.velocity, 1);
            if (k.releaseSec >= 0.0 && i == at (k.releaseSec))
                engine->noteOff (k.note, 1);
        }
        if (change && i % static_cast<size_t> (blockSize) == 0 && change (s, i))
            engine->setParams (s);
        float l = 0.0f, r = 0.0f;
        engine->renderSample (0.0f, 0.0f, l, r);
        out.left[i] = l;
        out.right[i] = r;
    }
    return out;
}

/** The engine's mono output for the keys over `seconds`, the sound changed block by block. */
inline Signal renderKeys (const SoundParams& sound, double rate, const std::vector<TimedKey>& keys, double seconds,
                          int blockSize = 256, const BlockChange& change = {})
{
    return monoMix (renderKeysStereo (sound, rate, keys, seconds, blockSize, change));
}

} // namespace tinar::test
