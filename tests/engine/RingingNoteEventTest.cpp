// Events a player meets on ringing notes of factory sounds, each against the two steady renders
// it lies between (the sound held at its start and at its end from the beginning): knobs that
// retune the modes, the stereo width, and a voice stolen while its string still sounds.
#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"
#include "presets/FactorySounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
// What an event may add over the steady renders: energy above 7 kHz and the largest step, and a
// retuned mode's peak over the louder steady render's.
constexpr double kMaxHfExcessDb = 6.0;
constexpr double kMaxJumpRatio = 2.0;
constexpr double kMaxPeakRatio = 1.5;

// A change arrives as a host's automation sends it, at the start of a block.
constexpr int kBlockSamples = 256;
constexpr double kRates[] = { 48000.0, 96000.0 };

using Key = TimedKey;

/** Sets the sound of block `block` of the change (0 is the first block at changeSec). */
using Change = std::function<void (SoundParams&, int block)>;

/** The change, block by block from changeSec over `blocks` blocks, as the render's block change. */
BlockChange fromSecond (double rate, double changeSec, int blocks, const Change& change)
{
    const auto changeAt = static_cast<size_t> (std::lround (changeSec * rate));
    return [changeAt, blocks, change] (SoundParams& s, size_t sample) {
        const auto block = (sample - changeAt) / kBlockSamples;
        if (! change || sample < changeAt || block >= static_cast<size_t> (blocks))
            return false;
        change (s, static_cast<int> (block));
        return true;
    };
}

/** The engine's mono output for the keys, the sound changed block by block from changeSec over `blocks` blocks. */
Signal render (const SoundParams& sound, double rate, const std::vector<Key>& keys, double seconds,
               double changeSec = 0.0, int blocks = 0, const Change& change = {})
{
    return renderKeys (sound, rate, keys, seconds, kBlockSamples, fromSecond (rate, changeSec, blocks, change));
}

/** The same in stereo. */
StereoSignal renderStereo (const SoundParams& sound, double rate, const std::vector<Key>& keys, double seconds,
                           double changeSec = 0.0, int blocks = 0, const Change& change = {})
{
    return renderKeysStereo (sound, rate, keys, seconds, kBlockSamples, fromSecond (rate, changeSec, blocks, change));
}

std::string describe (const EventExcess& e)
{
    return "HF excess " + std::to_string (e.hfExcessDb) + " dB (" + std::to_string (e.audibleHfExcessDb) + " dB to 20 kHz), jump x"
           + std::to_string (e.jumpRatio) + ", peak x" + std::to_string (e.peakRatio);
}

/** A knob moved under a ringing chord: the sound at its start and end, and the change between. */
struct KnobCase
{
    const char* name;
    std::function<void (SoundParams&)> start;
    std::function<void (SoundParams&)> end;
    int blocks; // 1: a step
    Change change;
};

// At 96 kHz the glides step on every other sample, which leaves a trace near 48 kHz, some 85 dB
// below full scale, over this sound's very quiet top: above 20 kHz, where nobody hears it, the
// energy may stand this far out; from 7 to 20 kHz it keeps to the limit of every other case.
constexpr double kAbove20kHzHfDb = 18.0;
} // namespace

TEST (RingingNoteEvent, RetunedModesKeepTheirLoudness)
{
    // The rubbed singing bowl (whose low modes ring loud) under a four-note chord: a knob that
    // moves the modes' frequencies must neither burst nor click. The profile sweep moves every
    // slot to another mode every block.
    const std::vector<Key> chord { { 48, 0.8 }, { 55, 0.8 }, { 60, 0.8 }, { 64, 0.8 } };
    constexpr double kChangeSec = 0.8;
    constexpr double kSeconds = 1.2;
    const auto profile = [] (int p) { return [p] (SoundParams& s) { s.model.profile = p; }; };
    const auto dispersion = [] (double d) { return [d] (SoundParams& s) { s.model.ratioStretch = d; }; };
    const auto transpose = [] (double t) { return [t] (SoundParams& s) { s.model.transposeSemis = t; }; };
    const auto stepTo = [] (std::function<void (SoundParams&)> end) { return [end] (SoundParams& s, int) { end (s); }; };
    SoundParams sound;
    configureBowedTibetanNebula (sound);

    for (const double rate : kRates)
    {
        const int sweepBlocks = static_cast<int> (0.2 * rate / kBlockSamples);
        const std::vector<KnobCase> cases {
            { "Harmonic Profile 13 -> 9", profile (13), profile (9), 1, stepTo (profile (9)) },
            { "Harmonic Profile 13 -> 0 over 200 ms", profile (13), profile (0), sweepBlocks + 1,
              [sweepBlocks] (SoundParams& s, int block) {
                  s.model.profile = static_cast<int> (std::lround (13.0 * (1.0 - static_cast<double> (block) / sweepBlocks)));
              } },
            { "Dispersion -0.5 -> 1", dispersion (-0.5), dispersion (1.0), 1, stepTo (dispersion (1.0)) },
            { "Transpose 0 -> -24", transpose (0.0), transpose (-24.0), 1, stepTo (transpose (-24.0)) },
            { "Transpose -24 -> 0", transpose (-24.0), transpose (0.0), 1, stepTo (transpose (0.0)) },
            { "Transpose 0 -> 12", transpose (0.0), transpose (12.0), 1, stepTo (transpose (12.0)) },
        };
        for (const KnobCase& c : cases)
        {
            SoundParams start = sound, end = sound;
            c.start (start);
            c.end (end);
            const Signal before = render (start, rate, chord, kSeconds);
            const Signal after = render (end, rate, chord, kSeconds);
            const Signal withEvent = render (start, rate, chord, kSeconds, kChangeSec, c.blocks, c.change);
            ASSERT_TRUE (allFinite (withEvent)) << c.name;
            const auto from = static_cast<size_t> ((kChangeSec - 0.01) * rate);
            const EventExcess e = eventExcess (withEvent, before, after, rate, from, withEvent.size());
            const std::string where = std::string (c.name) + " at " + std::to_string (rate) + " Hz: " + describe (e);
            EXPECT_LE (e.audibleHfExcessDb, kMaxHfExcessDb) << where;
            EXPECT_LE (e.hfExcessDb, rate > 50000.0 ? kAbove20kHzHfDb : kMaxHfExcessDb) << where;
            EXPECT_LE (e.jumpRatio, kMaxJumpRatio) << where;
            EXPECT_LE (e.peakRatio, kMaxPeakRatio) << where;
            std::printf ("  %s\n", where.c_str());
        }
    }
}

TEST (RingingNoteEvent, AStepOfTheOrbitBendsTheModesStereoGains)
{
    // 3D Orbit swings each group of modes between left and right by as much as its amount: a step
    // of the amount under a ringing chord must move the gains over a few milliseconds, not at once.
    const std::vector<Key> chord { { 48, 0.8 }, { 55, 0.8 }, { 60, 0.8 }, { 64, 0.8 } };
    constexpr double kChangeSec = 0.8;
    constexpr double kSeconds = 1.2;
    SoundParams sound;
    configureBowedTibetanNebula (sound);
    sound.lfo1.depthA = 0.0; // the orbit held still but for the step
    sound.atDepth = 0.0;
    struct Case
    {
        double from, to;
    };
    for (const double rate : kRates)
        for (const Case c : { Case { 0.0, 1.0 }, Case { 1.0, 0.0 }, Case { 0.2, 0.9 } })
        {
            SoundParams start = sound, end = sound;
            start.model.modalOrbit = c.from;
            end.model.modalOrbit = c.to;
            const StereoSignal before = renderStereo (start, rate, chord, kSeconds);
            const StereoSignal after = renderStereo (end, rate, chord, kSeconds);
            const StereoSignal withEvent
                = renderStereo (start, rate, chord, kSeconds, kChangeSec, 1, [&c] (SoundParams& s, int) { s.model.modalOrbit = c.to; });
            const auto from = static_cast<size_t> ((kChangeSec - 0.01) * rate);
            const EventExcess e = eventExcess (withEvent, before, after, rate, from, withEvent.left.size());
            const std::string where = "3D Orbit " + std::to_string (c.from) + " -> " + std::to_string (c.to) + " at "
                                      + std::to_string (rate) + " Hz, the worse side: " + describe (e);
            EXPECT_LE (e.audibleHfExcessDb, kMaxHfExcessDb) << where;
            EXPECT_LE (e.jumpRatio, kMaxJumpRatio) << where;
            EXPECT_LE (e.peakRatio, kMaxPeakRatio) << where;
            std::printf ("  %s\n", where.c_str());
        }
}

TEST (RingingNoteEvent, StereoWidthMovesARingingChordWithoutAClick)
{
    // A four-note chord in the rubbed singing bowl (program 30), whose notes the width spreads
    // apart by pitch class, and in the reese bass (program 81), whose strings' two guides it
    // parts as well: a step of the width turns loud, sustained sides and must click on neither.
    const std::vector<Key> chord { { 48, 0.8 }, { 55, 0.8 }, { 60, 0.8 }, { 64, 0.8 } };
    constexpr double kChangeSec = 0.8;
    constexpr double kSeconds = 1.2;
    const auto width = [] (double w) { return [w] (SoundParams& s) { s.model.stereoSpread = w; }; };
    const auto stepTo = [] (double w) { return [w] (SoundParams& s, int) { s.model.stereoSpread = w; }; };
    SoundParams bowl, reese;
    configureBowedTibetanNebula (bowl);
    configureSubWireReeseBass (reese);

    for (const double rate : kRates)
    {
        const int sweepBlocks = static_cast<int> (0.2 * rate / kBlockSamples);
        const std::vector<std::pair<const SoundParams*, KnobCase>> cases {
            { &bowl, { "Bowl: Stereo Width 0 -> 1", width (0.0), width (1.0), 1, stepTo (1.0) } },
            { &bowl, { "Bowl: Stereo Width 1 -> 0", width (1.0), width (0.0), 1, stepTo (0.0) } },
            { &bowl, { "Bowl: Stereo Width 0 -> 1 over 200 ms", width (0.0), width (1.0), sweepBlocks + 1,
                       [sweepBlocks] (SoundParams& s, int block) { s.model.stereoSpread = static_cast<double> (block) / sweepBlocks; } } },
            { &reese, { "Reese: Stereo Width 0 -> 1", width (0.0), width (1.0), 1, stepTo (1.0) } },
        };
        for (const auto& [sound, c] : cases)
        {
            SoundParams start = *sound, end = *sound;
            c.start (start);
            c.end (end);
            const StereoSignal before = renderStereo (start, rate, chord, kSeconds);
            const StereoSignal after = renderStereo (end, rate, chord, kSeconds);
            const StereoSignal withEvent = renderStereo (start, rate, chord, kSeconds, kChangeSec, c.blocks, c.change);
            const auto from = static_cast<size_t> ((kChangeSec - 0.01) * rate);
            ASSERT_TRUE (allFinite (withEvent.left) && allFinite (withEvent.right)) << c.name;
            const EventExcess e = eventExcess (withEvent, before, after, rate, from, withEvent.left.size());
            const std::string where = std::string (c.name) + " at " + std::to_string (rate) + " Hz, the worse side: " + describe (e);
            EXPECT_LE (e.hfExcessDb, kMaxHfExcessDb) << where;
            EXPECT_LE (e.jumpRatio, kMaxJumpRatio) << where;
            EXPECT_LE (e.peakRatio, kMaxPeakRatio) << where;
            std::printf ("  %s\n", where.c_str());
        }
    }
}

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

TEST (RingingNoteEvent, APitchMoveUpIsNoLouderThanTheChordWasOrIsHeldThere)
{
    // A four-note chord rings in the steel drum (program 0), the rubbed singing bowl (30) and the
    // bowed strings with their string mixed in (73), and Pitch (st) steps or ramps two or four
    // octaves up. The low chord's strongest modes, some 20-30 Hz at -24, are barely heard there
    // and loud where the move carries them: the chord must come out no louder than it was or than
    // the chord held at the new pitch from the start, whichever is louder, and peak no higher.
    const std::vector<Key> chord { { 48, 0.8 }, { 55, 0.8 }, { 60, 0.8 }, { 64, 0.8 } };
    constexpr double kRate = 48000.0;
    constexpr double kChangeSec = 0.45;
    constexpr double kSeconds = 1.2;
    constexpr double kWindowSec = 0.1;
    constexpr double kMaxRiseDb = 3.0;
    // The bowl's hall answers a moving pitch louder than a held one (a sine moved 2 semitones there
    // lifts the hall 13 to 17 dB over the same sine held): over the ramp its tail and the moved
    // chord add as two sounds, and the peak stands higher with the loudness kept. The bowl with its
    // hall off holds the plain limit.
    constexpr double kHallMovedPeakRatio = 1.7;
    const int rampBlocks = static_cast<int> (0.2 * kRate / kBlockSamples);

    struct Program
    {
        const char* name;
        void (*configure) (SoundParams&);
    };
    const Program drum { "program 0", configureSteelDrumClassic };
    const Program bowl { "program 30", configureBowedTibetanNebula };
    const Program bowlDry { "program 30, hall off", [] (SoundParams& s) { configureBowedTibetanNebula (s); s.spaceMix = 0.0; } };
    const Program strings { "program 73", configureSymphonicBowedStrings };
    struct Case
    {
        const Program* program;
        double from, to;
        bool ramp; // over 200 ms, one change a block; else a step
        double maxPeakRatio = kMaxPeakRatio;
    };
    const std::vector<Case> cases {
        { &drum, 0.0, 24.0, false }, { &drum, -24.0, 24.0, false }, { &drum, 0.0, 24.0, true }, { &drum, -24.0, 24.0, true },
        { &bowl, 0.0, 24.0, false }, { &bowl, -24.0, 24.0, false }, { &bowl, 0.0, 24.0, true, kHallMovedPeakRatio },
        { &bowl, -24.0, 24.0, true }, { &bowlDry, 0.0, 24.0, true },
        { &strings, 0.0, 24.0, false }, { &strings, -24.0, 24.0, false }, { &strings, 0.0, 24.0, true }, { &strings, -24.0, 24.0, true },
    };

    const auto loudnessDb = [] (const StereoSignal& s, size_t start, size_t length) {
        return 20.0 * std::log10 (std::max ({ rms (s.left, start, length), rms (s.right, start, length), 1.0e-12 }));
    };
    const auto window = static_cast<size_t> (kWindowSec * kRate);
    for (const Case& c : cases)
    {
        SoundParams start, end;
        c.program->configure (start);
        start.model.transposeSemis = c.from;
        end = start;
        end.model.transposeSemis = c.to;
        const int blocks = c.ramp ? rampBlocks + 1 : 1;
        const Change move = [&c, blocks] (SoundParams& s, int block) {
            const double x = blocks > 1 ? static_cast<double> (block) / (blocks - 1) : 1.0;
            s.model.transposeSemis = std::round (c.from + x * (c.to - c.from));
        };
        const StereoSignal before = renderStereo (start, kRate, chord, kSeconds);
        const StereoSignal after = renderStereo (end, kRate, chord, kSeconds);
        const StereoSignal withEvent = renderStereo (start, kRate, chord, kSeconds, kChangeSec, blocks, move);
        ASSERT_TRUE (allFinite (withEvent.left) && allFinite (withEvent.right)) << c.program->name;

        // The first change comes with the first block from kChangeSec on, the last blocks - 1 later.
        const size_t firstChange = (static_cast<size_t> (std::lround (kChangeSec * kRate)) + kBlockSamples - 1) / kBlockSamples * kBlockSamples;
        const size_t lastChange = firstChange + static_cast<size_t> (blocks - 1) * kBlockSamples;
        const double wasDb = loudnessDb (withEvent, firstChange - window, window);
        const double heldDb = loudnessDb (after, lastChange, window);
        const double movedDb = loudnessDb (withEvent, lastChange, window);
        const EventExcess e = eventExcess (withEvent, before, after, kRate, firstChange - static_cast<size_t> (0.01 * kRate),
                                           withEvent.left.size());
        char label[64];
        std::snprintf (label, sizeof label, "%+.0f -> %+.0f st%s", c.from, c.to, c.ramp ? " over 200 ms" : "");
        const std::string where = std::string (c.program->name) + ", " + label + ": the 100 ms after " + std::to_string (movedDb)
                                  + " dB, before " + std::to_string (wasDb) + " dB, held there " + std::to_string (heldDb)
                                  + " dB; the worse side's " + describe (e);
        EXPECT_LE (movedDb, std::max (wasDb, heldDb) + kMaxRiseDb) << where;
        EXPECT_LE (e.peakRatio, c.maxPeakRatio) << where;
        std::printf ("  %s\n", where.c_str());
    }
}
