#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

TEST (DspMath, HighRateFactorsDoOverTwoSamplesWhatTheyDoOverOne)
{
    for (const double pole : { 0.16, 0.9985, 0.988 })
        EXPECT_NEAR (poleAtRate (pole, true) * poleAtRate (pole, true), pole, 1.0e-15) << pole;
    for (const double step : { 0.0025, 0.72, 0.082 })
    {
        // Two steps toward 1 from 0 at the high rate land where one step lands below it.
        const double c = stepAtRate (step, true);
        double y = 0.0;
        for (int i = 0; i < 2; ++i)
            y += c * (1.0 - y);
        EXPECT_NEAR (y, step, 1.0e-15) << step;
    }
    EXPECT_EQ (poleAtRate (0.16, false), 0.16);
    EXPECT_EQ (stepAtRate (0.72, false), 0.72);
    EXPECT_FALSE (isHighHostRate (48000.0));
    EXPECT_TRUE (isHighHostRate (88200.0));
    EXPECT_EQ (voicedRate (96000.0), 48000.0);
    EXPECT_EQ (voicedRate (44100.0), 44100.0);
}

TEST (DspMath, AFilterOnHalfRateLanesIsTheFilterOfHalfTheRateOnEachOtherSample)
{
    // The lanes take turns, so the even samples at 96 kHz go through the very allpass that runs
    // on the same samples at 48 kHz, bit for bit; below 88.2 kHz the first lane is all there is.
    uint32_t noise = 0x1234567u;
    std::vector<double> input (2000);
    for (double& x : input)
        x = randomBipolar (noise);

    HalfRateLanes high;
    high.prepare (96000.0);
    double states[2] {};
    double halfRate = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double y = firstOrderAllpass (states[high.next()], input[i], 0.45);
        if (i % 2 == 0)
        {
            // The first call of next() gives lane 1; each lane's samples run through its own state.
            const double reference = firstOrderAllpass (halfRate, input[i], 0.45);
            ASSERT_EQ (y, reference) << i;
        }
    }

    HalfRateLanes low;
    low.prepare (48000.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (low.next(), 0u);
}
