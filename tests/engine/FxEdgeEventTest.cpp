// Knob events on the global stages while a chord rings: the render with the event against the two
// steady renders, the knob held at its start and at its end value from the beginning.
#include "engine/ModalEngine.h"

#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"
#include "presets/FactorySounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace tinar
{
namespace
{
using test::Signal;

constexpr double kMaxHfExcessDb = 6.0;
constexpr double kMaxJumpRatio = 2.0;
constexpr double kEventSec = 0.6;   // the chord and the reverb have filled in by then
constexpr double kMeasureSec = 0.5; // from just before the event to well after a ramp has ended
constexpr double kRenderSec = kEventSec + kMeasureSec + 0.05;
constexpr double kRampSec = 0.2;
constexpr int kChord[] = { 48, 55, 60, 64 };

struct RenderSetup
{
    double rate;
    int blockSize;
};

constexpr RenderSetup kSetups[] = { { 48000.0, 256 }, { 48000.0, 64 }, { 96000.0, 256 } };

/** Writes the knob's value into a sound. */
using SetKnob = std::function<void (SoundParams&, double)>;

/** A knob's value at a time: the event (a step or a ramp), or held at one value. */
using KnobCurve = std::function<double (double sec)>;

/**
 * Plays the chord from the start and renders it, setting the knob once per host block from curve
 * (as a host's automation arrives), mono.
 */
Signal renderChord (const SoundParams& base, const SetKnob& setKnob, const KnobCurve& curve, const RenderSetup& setup)
{
    std::vector<test::TimedKey> chord;
    for (const int note : kChord)
        chord.push_back ({ note, 0.8 });
    return test::renderKeys (base, setup.rate, chord, kRenderSec, setup.blockSize, [&] (SoundParams& p, size_t sample) {
        setKnob (p, curve (static_cast<double> (sample) / setup.rate));
        return true;
    });
}

KnobCurve held (double value)
{
    return [=] (double) { return value; };
}

KnobCurve stepped (double from, double to)
{
    return [=] (double sec) { return sec < kEventSec ? from : to; };
}

KnobCurve ramped (double from, double to)
{
    return [=] (double sec) { return from + (to - from) * std::clamp ((sec - kEventSec) / kRampSec, 0.0, 1.0); };
}

/** One knob event on one program. */
struct KnobEvent
{
    std::string name;
    void (*configure) (SoundParams&);
    SetKnob setKnob;
    double from;
    double to;
    bool ramp;
};

/** How a test names its event in a list or a failure. */
void PrintTo (const KnobEvent& event, std::ostream* out)
{
    *out << event.name;
}

/** The event's excess over the steady renders at from and at to, measured around the event. */
test::EventExcess measureEvent (const KnobEvent& event, const RenderSetup& setup)
{
    SoundParams base;
    event.configure (base);
    const auto withEvent = renderChord (base, event.setKnob, event.ramp ? ramped (event.from, event.to)
                                                                        : stepped (event.from, event.to), setup);
    const auto before = renderChord (base, event.setKnob, held (event.from), setup);
    const auto after = renderChord (base, event.setKnob, held (event.to), setup);
    // Whole 2 ms windows from 20 ms before the event.
    const auto from = static_cast<size_t> (std::lround ((kEventSec - 0.02) * setup.rate));
    const auto to = static_cast<size_t> (std::lround ((kEventSec + kMeasureSec) * setup.rate));
    return test::eventExcess (withEvent, before, after, setup.rate, from, to);
}

/** Checks the limits and prints the measurement, so that a run shows how far each event is from them. */
void expectWithinLimits (const test::EventExcess& excess, const std::string& what, const RenderSetup& setup)
{
    SCOPED_TRACE (what + " at " + std::to_string ((int) setup.rate) + " Hz, blocks of " + std::to_string (setup.blockSize));
    EXPECT_LE (excess.hfExcessDb, kMaxHfExcessDb);
    EXPECT_LE (excess.jumpRatio, kMaxJumpRatio);
    std::printf ("%-38s %6.0f Hz /%4d  hf %+6.1f dB  jump %5.2f\n", what.c_str(), setup.rate, setup.blockSize,
                 excess.hfExcessDb, excess.jumpRatio);
}

void expectClean (const KnobEvent& event)
{
    for (const auto& setup : kSetups)
        expectWithinLimits (measureEvent (event, setup), event.name, setup);
}

/** Program 30 with the stages at their normal quality: 8 lines a bank, 4 early taps, no oversampling. */
void configureWithoutHq (SoundParams& s)
{
    configureBowedTibetanNebula (s);
    s.fxHqMode = false;
}

const SetKnob kSatDrive = [] (SoundParams& p, double v) { p.satDrive = v; };
const SetKnob kSpaceSize = [] (SoundParams& p, double v) { p.spaceSize = v; };
const SetKnob kSpacePreDelay = [] (SoundParams& p, double v) { p.spacePreDelayMs = v; };
const SetKnob kDelayMix = [] (SoundParams& p, double v) { p.delayMix = v; };
const SetKnob kSpaceMix = [] (SoundParams& p, double v) { p.spaceMix = v; };
const SetKnob kTarafMix = [] (SoundParams& p, double v) { p.tarafMix = v; };

/** The event's name as a test name: its words run together, each with a capital. */
std::string testNameOf (const testing::TestParamInfo<KnobEvent>& info)
{
    std::string name;
    bool wordStart = true;
    for (const char c : info.param.name)
    {
        if (std::isalnum (static_cast<unsigned char> (c)) == 0)
        {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char> (std::toupper (static_cast<unsigned char> (c))) : c;
        wordStart = false;
    }
    return name;
}

// Each event is a test of its own, so that they run side by side.
const KnobEvent kSatDriveEvents[] = {
    { "program 30, Sat Drive ramp 0 -> 1", configureBowedTibetanNebula, kSatDrive, 0.0, 1.0, true },
    { "program 30, Sat Drive ramp 1 -> 0", configureBowedTibetanNebula, kSatDrive, 1.0, 0.0, true },
    { "program 30, Sat Drive ramp 0.2 -> 1", configureBowedTibetanNebula, kSatDrive, 0.2, 1.0, true },
    { "program 30, Sat Drive step 0 -> 1", configureBowedTibetanNebula, kSatDrive, 0.0, 1.0, false },
    { "program 0, Sat Drive step 0 -> 1", configureSteelDrumClassic, kSatDrive, 0.0, 1.0, false },
    { "program 0, Sat Drive step 1 -> 0", configureSteelDrumClassic, kSatDrive, 1.0, 0.0, false },
};

const KnobEvent kSpaceMoves[] = {
    { "program 30, Space Size step 0 -> 1", configureBowedTibetanNebula, kSpaceSize, 0.0, 1.0, false },
    { "program 30, Space Size step 1 -> 0", configureBowedTibetanNebula, kSpaceSize, 1.0, 0.0, false },
    { "program 30, Space Size ramp 0 -> 1", configureBowedTibetanNebula, kSpaceSize, 0.0, 1.0, true },
    { "program 30, Space Size ramp 1 -> 0", configureBowedTibetanNebula, kSpaceSize, 1.0, 0.0, true },
    { "program 30, PreDelay step 0 -> 150", configureBowedTibetanNebula, kSpacePreDelay, 0.0, 150.0, false },
    { "program 30, PreDelay ramp 0 -> 150", configureBowedTibetanNebula, kSpacePreDelay, 0.0, 150.0, true },
    { "program 30 normal quality, Size step", configureWithoutHq, kSpaceSize, 0.0, 1.0, false },
};

// Each stage starts in its bypass (its amount 0) and comes in under the ringing chord: what it
// first hears is the middle of a sound, which its lines and filters must not turn into a step,
// however long after the event the step would come out.
const KnobEvent kStagesComingBack[] = {
    { "program 30, Delay Mix step 0 -> 1", configureBowedTibetanNebula, kDelayMix, 0.0, 1.0, false },
    { "program 30, Delay Mix ramp 0 -> 1", configureBowedTibetanNebula, kDelayMix, 0.0, 1.0, true },
    { "program 0, Delay Mix step 0 -> 1", configureSteelDrumClassic, kDelayMix, 0.0, 1.0, false },
    { "program 30, Space Mix step 0 -> 1", configureBowedTibetanNebula, kSpaceMix, 0.0, 1.0, false },
    { "program 30, Space Mix ramp 0 -> 1", configureBowedTibetanNebula, kSpaceMix, 0.0, 1.0, true },
    { "program 0, Space Mix step 0 -> 1", configureSteelDrumClassic, kSpaceMix, 0.0, 1.0, false },
    { "program 30, Taraf step 0 -> 1", configureBowedTibetanNebula, kTarafMix, 0.0, 1.0, false },
    { "program 30, Taraf ramp 0 -> 1", configureBowedTibetanNebula, kTarafMix, 0.0, 1.0, true },
};

class SatDrive : public testing::TestWithParam<KnobEvent>
{
};

class SpaceSizeAndPreDelay : public testing::TestWithParam<KnobEvent>
{
};

class AStageFromItsBypass : public testing::TestWithParam<KnobEvent>
{
};
} // namespace

TEST (FxEdgeEvent, LfoOnSatDriveFromZeroCrossesTheBypassWithoutBursts)
{
    // A 2 Hz sine from a base of 0 holds the drive at 0 for half of each cycle. The steady renders
    // are the drive at 0 and at the sine's crest.
    constexpr double kDepth = 0.6;
    for (const auto& setup : kSetups)
    {
        SoundParams base;
        configureBowedTibetanNebula (base);
        // The program's own route on LFO 2 stays, at the new rate, in all three renders.
        base.lfo2.shape = static_cast<int32_t> (LfoShape::sine);
        base.lfo2.rate = 2.0;
        const auto steady = [&] (double drive) {
            return renderChord (base, kSatDrive, held (drive), setup);
        };
        SoundParams modulated = base;
        modulated.lfo2.targetB = static_cast<int32_t> (ModTarget::satDrive);
        modulated.lfo2.depthB = kDepth;
        const auto withLfo = renderChord (modulated, kSatDrive, held (0.0), setup);

        const auto excess = test::eventExcess (withLfo, steady (0.0), steady (kDepth), setup.rate,
                                               static_cast<size_t> (std::lround (0.1 * setup.rate)),
                                               static_cast<size_t> (std::lround (1.1 * setup.rate)));
        expectWithinLimits (excess, "program 30, LFO 2 at 2 Hz on Sat Drive", setup);
    }
}

TEST_P (SatDrive, LeavesAndReturnsToZeroWithoutAClick)
{
    expectClean (GetParam());
}
INSTANTIATE_TEST_SUITE_P (FxEdgeEvent, SatDrive, testing::ValuesIn (kSatDriveEvents), testNameOf);

TEST_P (SpaceSizeAndPreDelay, MoveWithoutCrackle)
{
    expectClean (GetParam());
}
INSTANTIATE_TEST_SUITE_P (FxEdgeEvent, SpaceSizeAndPreDelay, testing::ValuesIn (kSpaceMoves), testNameOf);

TEST_P (AStageFromItsBypass, TakesUpTheSoundWithoutAStep)
{
    expectClean (GetParam());
}
INSTANTIATE_TEST_SUITE_P (FxEdgeEvent, AStageFromItsBypass, testing::ValuesIn (kStagesComingBack), testNameOf);

} // namespace tinar
