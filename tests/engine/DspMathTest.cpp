#include "engine/DspMath.h"

#include <gtest/gtest.h>

using namespace tinar;

TEST (DspMath, SoftClipMapsThreeToOneAndIsOdd)
{
    EXPECT_DOUBLE_EQ (softClip3 (3.0), 1.0);
    EXPECT_DOUBLE_EQ (softClip3 (10.0), 1.0);
    EXPECT_DOUBLE_EQ (softClip3 (-3.0), -1.0);
    EXPECT_DOUBLE_EQ (softClip3 (0.0), 0.0);
    EXPECT_NEAR (softClip3 (0.01), 0.01, 1e-5);
}

TEST (DspMath, XorshiftFollowsTheShiftTriple)
{
    uint32_t s = 1;
    EXPECT_EQ (xorshift32 (s), 270369u);
    EXPECT_EQ (s, 270369u);
}

TEST (DspMath, CatmullRomPassesThroughPointsAndLines)
{
    EXPECT_DOUBLE_EQ (catmullRom (0, 1, 2, 3, 0.0), 1.0);
    EXPECT_DOUBLE_EQ (catmullRom (0, 1, 2, 3, 0.5), 1.5);
    const float ring[4] = { 0.f, 1.f, 2.f, 3.f };
    EXPECT_DOUBLE_EQ (readRingCatmullRom (ring, 4, 1.0), 1.0);
    EXPECT_DOUBLE_EQ (readRingCatmullRom (ring, 4, 4.0), 0.0);
}
