// The arpeggiated factory sounds played in the processor with a chord held and no host tempo: their
// steps come at the rate of their own tempo and division, silent steps start no note and ratchet
// steps add their extra hits. (The host's tempo is followed through the VST3 host test.)
#include "engine/Enumerations.h"
#include "presets/FactoryPreset.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tinar;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64; // the resolution of the note-on times
constexpr double kMinHeldSec = 3.0;
constexpr int kMinSteps = 12;

// What the arpeggiator itself allows for: its swing depth, step jitter at full humanize and the
// velocity below which a step stays silent, and the most ratchet hits it plays.
constexpr double kSwingDepth = 0.45;
constexpr double kStepJitterSec = 0.008;
constexpr float kSilentStepVelocity = 0.02f;
constexpr int kMaxRatchet = 3;
constexpr int kMaxStrumNotes = 16;

/** How long the chord is held: long enough for a dozen steps of the preset's division. */
double heldSecFor (int presetIndex, double bpm)
{
    const auto& arp = getFactoryPresets()[static_cast<size_t> (presetIndex)].sound.arp;
    return std::max (kMinHeldSec, (kMinSteps + 1) * 60.0 / bpm * kArpDivisionBeats[arp.div]);
}

std::vector<double> noteOnTimes (int presetIndex, double heldSec)
{
    TinarEngineProcessor processor; // no play head: no host tempo
    processor.setPlayConfigDetails (0, 2, kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    processor.loadFactoryPreset (presetIndex);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi); // takes the load's reset

    std::vector<double> times;
    const int blocks = static_cast<int> (heldSec * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (b == 0)
            for (const int note : { 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        buffer.clear();
        const int before = processor.noteOnCounter.load();
        processor.processBlock (buffer, midi);
        for (int k = before; k < processor.noteOnCounter.load(); ++k)
            times.push_back (b * kBlock / kRate);
    }
    return times;
}

/** The note-ons one step sends: none when silent, the chord when strummed, else its hits. */
int expectedHits (const ArpParams& arp, int lane, int chordNotes)
{
    if (arp.stepVel[lane] <= kSilentStepVelocity)
        return 0;
    if (arp.mode == static_cast<int32_t> (ArpMode::strumUp) || arp.mode == static_cast<int32_t> (ArpMode::strumDown))
        return std::min (chordNotes * arp.octaves, kMaxStrumNotes);
    const int ratchets = std::clamp (static_cast<int> (arp.stepRatchet[lane]), 1, kMaxRatchet);
    if (arp.mode == static_cast<int32_t> (ArpMode::panRoll) && ratchets == 1)
        return 2;
    return ratchets;
}

/**
 * Walks the steps from the first note-on: each sounding step must start within the jitter of where
 * the tempo puts it (counted from the previous step's actual start) and send exactly its hits.
 */
void expectStepsAtTempo (int presetIndex, double bpm)
{
    const double heldSec = heldSecFor (presetIndex, bpm);
    const auto times = noteOnTimes (presetIndex, heldSec);
    const auto& arp = getFactoryPresets()[static_cast<size_t> (presetIndex)].sound.arp;
    const double stepSec = 60.0 / bpm * kArpDivisionBeats[arp.div];
    const double tolerance = kStepJitterSec * arp.humanize + 2.0 * kBlock / kRate + 0.001;
    ASSERT_FALSE (times.empty()) << "no note started";

    double stepStart = times.front();
    size_t next = 0;
    int steps = 0;
    for (int step = 0; stepStart + 1.2 * stepSec < heldSec; ++step)
    {
        const int lane = step % kArpSteps;
        const double swing = (step % 2 == 0) ? 1.0 + kSwingDepth * arp.swing : 1.0 - kSwingDepth * arp.swing;
        const double stepEnd = stepStart + stepSec * swing;
        const int hits = expectedHits (arp, lane, 3);

        int counted = 0;
        double firstHit = -1.0;
        while (next < times.size() && times[next] < stepEnd - tolerance)
        {
            if (firstHit < 0.0)
                firstHit = times[next];
            ++counted;
            ++next;
        }
        SCOPED_TRACE ("step " + std::to_string (step) + " (lane " + std::to_string (lane + 1) + ")");
        EXPECT_EQ (counted, hits);
        if (hits > 0 && firstHit >= 0.0)
        {
            EXPECT_NEAR (firstHit, stepStart, tolerance);
            stepStart = firstHit + stepSec * swing;
        }
        else
        {
            stepStart = stepEnd;
        }
        ++steps;
    }
    EXPECT_GE (steps, kMinSteps - 1) << "too few steps to judge the rate";
}

class ArpPresetRender : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ArpPresetRender, StepsAtItsOwnTempoWithSilentAndRatchetSteps)
{
    const int index = GetParam();
    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    SCOPED_TRACE (preset.name);
    ASSERT_TRUE (preset.sound.arp.enabled);
    expectStepsAtTempo (index, preset.sound.arp.bpm);
}

INSTANTIATE_TEST_SUITE_P (ArpeggiatedPresets, ArpPresetRender, testing::Range (84, 100),
                          [] (const testing::TestParamInfo<int>& preset) { return "Preset" + std::to_string (preset.param); });

TEST (ArpPresetRenderLane, SilentAndRatchetStepsOfTheGlitchMachineAreAudible)
{
    // The lane of the random glitch sequence has three silent steps and ratchets of 2, 3 and 4
    // (played as 3): over one pass of the lane the note count is the sum of the hits.
    const auto& arp = getFactoryPresets()[98].sound.arp;
    int silent = 0, extra = 0;
    for (int lane = 0; lane < kArpSteps; ++lane)
    {
        silent += expectedHits (arp, lane, 3) == 0 ? 1 : 0;
        extra += std::max (0, expectedHits (arp, lane, 3) - 1);
    }
    EXPECT_EQ (silent, 3);
    EXPECT_GT (extra, 0);
    const auto times = noteOnTimes (98, heldSecFor (98, arp.bpm) + kArpSteps * 60.0 / arp.bpm * kArpDivisionBeats[arp.div]);
    const double stepSec = 60.0 / arp.bpm * kArpDivisionBeats[arp.div];
    const double lanePass = kArpSteps * stepSec;
    const auto inFirstPass = std::count_if (times.begin(), times.end(), [&] (double t) { return t < times.front() + lanePass - 0.3 * stepSec; });
    EXPECT_EQ (inFirstPass, kArpSteps - silent + extra);
}
