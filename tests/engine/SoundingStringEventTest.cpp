// Knobs of the voice's string moved while it sounds in a factory program, each against the two
// steady renders it lies between (the sound held at its start and at its end from the beginning).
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
// What a move may add over the steady renders: energy above 7 kHz and the largest step.
constexpr double kMaxHfExcessDb = 6.0;
constexpr double kMaxJumpRatio = 2.0;

// A change arrives as a host's automation sends it, at the start of a block.
constexpr int kBlockSamples = 256;
constexpr double kChangeSec = 0.45;
constexpr double kRampSec = 0.2;
constexpr double kSeconds = 1.0;

/** A value of the sound: String Stiffness, or Pitch (st). */
using Knob = void (*) (SoundParams&, double);

void stiffness (SoundParams& s, double v) { s.model.stringStiff = v; }
void pitch (SoundParams& s, double v) { s.model.transposeSemis = v; }

struct Move
{
    const char* name;
    Knob knob;
    double from, to;
    bool ramp; // over kRampSec, one change per block; else a step
};

/** The chord in `sound` with the knob held at `from` until kChangeSec, then moved to `to` (or held at `from` throughout when `moves` is false). */
StereoSignal renderMove (const SoundParams& sound, double rate, const Move& m, double start, bool moves)
{
    const std::vector<TimedKey> chord { { 48, 0.8 }, { 55, 0.8 }, { 60, 0.8 }, { 64, 0.8 } };
    SoundParams s = sound;
    m.knob (s, start);
    const auto changeAt = static_cast<size_t> (std::lround (kChangeSec * rate));
    const auto rampBlocks = static_cast<size_t> (kRampSec * rate / kBlockSamples);
    return renderKeysStereo (s, rate, chord, kSeconds, kBlockSamples, [&] (SoundParams& p, size_t sample) {
        if (! moves || sample < changeAt)
            return false;
        const size_t block = (sample - changeAt) / kBlockSamples;
        if (! m.ramp && block > 0)
            return false;
        if (m.ramp && block >= rampBlocks)
            return false;
        const double done = m.ramp ? static_cast<double> (block + 1) / static_cast<double> (rampBlocks) : 1.0;
        m.knob (p, m.from + (m.to - m.from) * done);
        return true;
    });
}

EventExcess measureMove (const SoundParams& sound, double rate, const Move& m)
{
    const StereoSignal before = renderMove (sound, rate, m, m.from, false);
    const StereoSignal after = renderMove (sound, rate, m, m.to, false);
    const StereoSignal moved = renderMove (sound, rate, m, m.from, true);
    EXPECT_TRUE (allFinite (moved.left) && allFinite (moved.right)) << m.name;
    const auto from = static_cast<size_t> ((kChangeSec - 0.01) * rate);
    return eventExcess (moved, before, after, rate, from, moved.left.size());
}

struct Program
{
    const char* name;
    void (*configure) (SoundParams&);
};

const Program kPrograms[] = { { "bowed strings (73)", configureSymphonicBowedStrings },
                              { "reese bass (81)", configureSubWireReeseBass } };

void expectCleanMoves (const std::vector<Move>& moves)
{
    for (const Program& program : kPrograms)
        for (const double rate : { 48000.0, 96000.0 })
            for (const Move& m : moves)
            {
                SoundParams sound;
                program.configure (sound);
                const EventExcess e = measureMove (sound, rate, m);
                const std::string where = std::string (program.name) + ", " + m.name + " at " + std::to_string (rate)
                                          + " Hz, the worse side: " + e.describe();
                // At 96 kHz the band above 20 kHz is left out: nobody hears it.
                EXPECT_LE (rate > 50000.0 ? e.audibleHfExcessDb : e.hfExcessDb, kMaxHfExcessDb) << where;
                EXPECT_LE (e.jumpRatio, kMaxJumpRatio) << where;
                std::printf ("  %s\n", where.c_str());
            }
}
} // namespace

TEST (SoundingStringEvent, StiffnessMovedOnASoundingStringNeitherBurstsNorClicks)
{
    expectCleanMoves ({ { "String Stiffness 0 -> 1", stiffness, 0.0, 1.0, false },
                        { "String Stiffness 0 -> 1 over 200 ms", stiffness, 0.0, 1.0, true },
                        { "String Stiffness 1 -> 0", stiffness, 1.0, 0.0, false },
                        { "String Stiffness 0.2 -> 0.8", stiffness, 0.2, 0.8, false } });
}

TEST (SoundingStringEvent, PitchMovedDownOnASoundingStringDoesNotClick)
{
    // The string's loop grows to four times its length (two octaves) or by a few semitones. The
    // moves up are left to the modes' tests: there the modes carry the chord's loudness up.
    expectCleanMoves ({ { "Pitch 0 -> -24 st", pitch, 0.0, -24.0, false },
                        { "Pitch 0 -> -12 st", pitch, 0.0, -12.0, false },
                        { "Pitch 0 -> -3 st", pitch, 0.0, -3.0, false },
                        { "Pitch 0 -> -24 st over 200 ms", pitch, 0.0, -24.0, true } });
}
