// What the names of the later arpeggiated sounds promise, and the trim this batch tops the table with.
#include "engine/Enumerations.h"
#include "presets/FactoryPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tinar;

namespace
{
const ArpParams& arpOf (int index)
{
    return getFactoryPresets()[static_cast<size_t> (index)].sound.arp;
}

/** True when a step of the division does not divide a beat into whole steps (dotted and triplet lengths). */
bool crossesTheBeat (int32_t division)
{
    const double stepsPerBeat = 1.0 / kArpDivisionBeats[division];
    return std::abs (stepsPerBeat - std::round (stepsPerBeat)) > 1.0e-9;
}
} // namespace

TEST (FactoryLaterSounds, ArpeggiosDoWhatTheirNamesSay)
{
    // A strummer strums the held chord.
    const auto& strummer = arpOf (86);
    EXPECT_TRUE (strummer.mode == static_cast<int32_t> (ArpMode::strumUp) || strummer.mode == static_cast<int32_t> (ArpMode::strumDown));
    EXPECT_GT (strummer.strumMs, 0.0);

    // A staircase climbs, over more than one octave.
    EXPECT_EQ (arpOf (88).mode, static_cast<int32_t> (ArpMode::up));
    EXPECT_GT (arpOf (88).octaves, 1);

    // A cascade falls.
    EXPECT_EQ (arpOf (94).mode, static_cast<int32_t> (ArpMode::down));

    // A polyrhythm: steps that cross the beat, and lane accents whose period does not divide the lane.
    const auto& poly = arpOf (90);
    EXPECT_TRUE (crossesTheBeat (poly.div));
    int accents = 0;
    for (int step = 0; step < kArpSteps; ++step)
        accents += poly.stepVel[step] >= 0.9f ? 1 : 0;
    EXPECT_NE (kArpSteps % accents, 0) << accents << " accents";

    // Sequencers and random machines keep their own order of the held notes.
    EXPECT_EQ (arpOf (87).mode, static_cast<int32_t> (ArpMode::order));
    EXPECT_EQ (arpOf (99).mode, static_cast<int32_t> (ArpMode::random));
}

TEST (FactoryLaterSounds, TheTablesHighestTrimLiesInThisBatch)
{
    const auto& table = getFactoryPresets();
    double highest = -100.0;
    for (int i = 68; i < factoryPresetCount; ++i)
        highest = std::max (highest, table[static_cast<size_t> (i)].sound.outputGainDb);
    EXPECT_EQ (highest, 0.5);
}
