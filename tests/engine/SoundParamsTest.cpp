/*
 * Checks that SoundParams equality notices a change in any nested array element or in the pitch
 * offset.
 */
#include "engine/SoundParams.h"

#include <gtest/gtest.h>

using namespace tinar;

TEST (SoundParams, EqualityCoversNestedArraysAndThePitchOffset)
{
    const SoundParams a;
    SoundParams b;
    EXPECT_EQ (a, b);

    b.model.additiveBars[7] = 0.5f;
    EXPECT_NE (a, b);
    b = a;
    b.arp.stepRatchet[15] = 2;
    EXPECT_NE (a, b);
    b = a;
    b.lfo2.curve[0] = 0.4f;
    EXPECT_NE (a, b);
    b = a;
    // Even this tiny offset must differ, so the comparison is exact.
    b.model.pitchOffsetSemis = 1e-12;
    EXPECT_NE (a, b);
}
