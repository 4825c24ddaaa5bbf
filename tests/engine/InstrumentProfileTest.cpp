/*
 * Checks the static table kInstrumentProfiles and its lookup: each profile's name and position,
 * that every per-slot field lies in range and that doublet slots come in lower-then-upper pairs, a
 * set of pinned values that would move if a row shifted, and that instrumentProfile clamps any
 * index to the first or last record.
 */
#include "engine/InstrumentProfile.h"

#include <gtest/gtest.h>

#include <string>

using namespace tinar;

TEST (InstrumentProfile, NamesAreTheProfileChoiceItemsInOrder)
{
    // One name per profile index, in table order; a reordered table fails here.
    const char* expected[kNumInstrumentProfiles] = {
        "Steelpan 1:2:2:4", "Steelpan 1:2:2:3",      "Handpan 1:2:3",      "Steel Tongue Drum",
        "Tam-Tam Gong",     "Tubular Bell",          "Gamelan Gong",       "Circular Plate",
        "Bronze Bell",      "Crystal Bell",          "Space Drum",         "Radiant Steel 1:2:4:8",
        "Slit Drum 1:3:5:7", "Tibetan Singing Bowl", "Crotales Chime",     "Golden Ratio Helix"
    };
    for (int p = 0; p < kNumInstrumentProfiles; ++p)
        EXPECT_EQ (std::string (kInstrumentProfiles[p].name), expected[p]) << p;
}

TEST (InstrumentProfile, EveryRecordIsWellFormed)
{
    for (int p = 0; p < kNumInstrumentProfiles; ++p)
    {
        const InstrumentProfile& pr = kInstrumentProfiles[p];
        for (int k = 0; k < kModeSlots; ++k)
        {
            // Ratios must lie strictly between 0 and 32, gains and decay factors must be positive,
            // signs must be -1, 0 or 1, and groups at most 2.
            EXPECT_GT (pr.ratio[k], 0.0) << p << "/" << k;
            EXPECT_LT (pr.ratio[k], 32.0) << p << "/" << k;
            EXPECT_GT (pr.gain[k], 0.0) << p << "/" << k;
            EXPECT_GT (pr.decayFactor[k], 0.0) << p << "/" << k;
            EXPECT_TRUE (pr.sign[k] >= -1 && pr.sign[k] <= 1) << p << "/" << k;
            EXPECT_LE (pr.group[k], 2) << p << "/" << k;
        }
        // Every doublet is a pair of neighbouring slots, lower side first.
        for (int k = 0; k < kModeSlots; ++k)
            if (pr.sign[k] < 0)
                EXPECT_TRUE (k + 1 < kModeSlots && pr.sign[k + 1] > 0) << p << "/" << k;
    }
}

TEST (InstrumentProfile, KnownEntriesSitInTheirSlots)
{
    // Spot values at fixed slots catch a row or column shifted by one; slots 14 to 16 of the last
    // profile hold ratios below 1.
    EXPECT_EQ (kInstrumentProfiles[0].ratio[10], 7.96);
    EXPECT_EQ (kInstrumentProfiles[0].gain[10], 1.5);
    EXPECT_EQ (kInstrumentProfiles[8].ratio[0], 0.5);
    EXPECT_EQ (kInstrumentProfiles[13].ratio[0], 0.58);
    EXPECT_EQ (kInstrumentProfiles[15].ratio[14], 0.618);
    EXPECT_EQ (kInstrumentProfiles[15].ratio[15], 0.382);
    EXPECT_EQ (kInstrumentProfiles[15].ratio[16], 0.236);
    EXPECT_EQ (kInstrumentProfiles[15].ratio[23], 22.82);
    EXPECT_EQ (kInstrumentProfiles[3].decayFactor[0], 0.72);
    EXPECT_EQ (kInstrumentProfiles[9].sign[0], -1);
    EXPECT_EQ (kInstrumentProfiles[5].group[0], 1);
    EXPECT_EQ (kInstrumentProfiles[12].group[23], 2);
}

TEST (InstrumentProfile, LookupClampsTheIndex)
{
    // Addresses are compared, so the lookup must return the table entry itself: negatives map to
    // profile 0 and anything from 16 up to profile 15.
    EXPECT_EQ (&instrumentProfile (-3), &kInstrumentProfiles[0]);
    EXPECT_EQ (&instrumentProfile (7), &kInstrumentProfiles[7]);
    EXPECT_EQ (&instrumentProfile (16), &kInstrumentProfiles[15]);
    EXPECT_EQ (&instrumentProfile (1000), &kInstrumentProfiles[15]);
}
