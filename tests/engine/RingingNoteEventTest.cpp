// Events a player meets on ringing notes of factory sounds, each against the two steady renders
// it lies between (the sound without the event, and with it from the beginning): a voice stolen
// while its string still sounds.
#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"
#include "presets/FactorySounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
// What an event may add over the steady renders: energy above 7 kHz and the largest step.
constexpr double kMaxHfExcessDb = 6.0;
constexpr double kMaxJumpRatio = 2.0;

constexpr double kRates[] = { 48000.0, 96000.0 };

/** A key struck at the start (or at atSec) and released at releaseSec (never when negative). */
struct Key
{
    int note;
    double velocity;
    double releaseSec = -1.0;
    double atSec = 0.0;
};

/** The engine's mono output for the keys. */
Signal render (const SoundParams& sound, double rate, const std::vector<Key>& keys, double seconds)
{
    SoundParams s = sound;
    auto engine = makePreparedEngine (s, rate);
    const auto at = [rate] (double sec) { return static_cast<long> (std::lround (sec * rate)); };
    const long total = at (seconds);
    StereoSignal out;
    out.left.resize (static_cast<size_t> (total));
    out.right.resize (static_cast<size_t> (total));
    for (long i = 0; i < total; ++i)
    {
        for (const Key& k : keys)
        {
            if (i == at (k.atSec))
                engine->noteOn (k.note, k.velocity, 1);
            if (k.releaseSec >= 0.0 && i == at (k.releaseSec))
                engine->noteOff (k.note, 1);
        }
        float l = 0.0f, r = 0.0f;
        engine->renderSample (0.0f, 0.0f, l, r);
        out.left[static_cast<size_t> (i)] = l;
        out.right[static_cast<size_t> (i)] = r;
    }
    return monoMix (out);
}

std::string describe (const EventExcess& e)
{
    return "HF excess " + std::to_string (e.hfExcessDb) + " dB, jump x" + std::to_string (e.jumpRatio) + ", peak x"
           + std::to_string (e.peakRatio);
}

} // namespace

TEST (RingingNoteEvent, StealingAVoiceWhoseStringRingsFadesTheString)
{
    // Program 73 (bowed strings, the string mixed in): fifteen soft keys held and one loud one
    // released 100 ms before a 17th key, which steals the released voice while its string still
    // sounds. The steady renders are the sound without the 17th key, and with it played apart and added.
    constexpr double kStealSec = 1.0;
    constexpr double kSeconds = 1.3;
    std::vector<Key> held;
    for (int k = 0; k < 16; ++k)
        held.push_back (k == 7 ? Key { 40 + 3 * k, 1.0, kStealSec - 0.1 } : Key { 40 + 3 * k, 0.5 });
    std::vector<Key> withSteal = held;
    withSteal.push_back ({ 62, 0.8, -1.0, kStealSec });
    const std::vector<Key> alone { { 62, 0.8, -1.0, kStealSec } };
    SoundParams sound;
    configureSymphonicBowedStrings (sound);

    for (const double rate : kRates)
    {
        const Signal before = render (sound, rate, held, kSeconds);
        Signal after = render (sound, rate, alone, kSeconds);
        for (size_t i = 0; i < after.size(); ++i)
            after[i] += before[i];
        const Signal withEvent = render (sound, rate, withSteal, kSeconds);
        const auto from = static_cast<size_t> ((kStealSec - 0.01) * rate);
        const EventExcess e = eventExcess (withEvent, before, after, rate, from, withEvent.size());
        const std::string where = "at " + std::to_string (rate) + " Hz: " + describe (e);
        EXPECT_LE (e.hfExcessDb, kMaxHfExcessDb) << where;
        EXPECT_LE (e.jumpRatio, kMaxJumpRatio) << where;
        std::printf ("  steal %s\n", where.c_str());
    }
}
