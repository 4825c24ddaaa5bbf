/*
 * Checks CouplingFilter, a stereo filter that removes DC through a high-pass about 3 dB down at 28
 * Hz, adds a small presence band centred at 4800 Hz on the left and 4872 Hz on the right, raises
 * low sample rates to 8000 Hz and gates its output to exact zeros once its level has decayed.
 * gainAt measures steady-state gain by feeding one sine to both inputs and analysing only the
 * second of two seconds. The other tests drive process directly and read the public fields
 * sampleRate, bandLeft, bandRight and level.
 */
#include "engine/CouplingFilter.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tinar;
using tinar::test::Signal;

namespace
{
constexpr double kFs = 48000.0;

struct StereoGain
{
    double left, right;
};

/** Steady-state gain of each channel for the same sine on both inputs (integer Hz, exact 1 s window). */
StereoGain gainAt (double hz)
{
    CouplingFilter filter;
    filter.prepare (kFs);
    const size_t window = static_cast<size_t> (kFs);
    Signal left (window), right (window);
    for (size_t n = 0; n < 2 * window; ++n)
    {
        const double x = 0.5 * std::sin (kTwoPi * hz * static_cast<double> (n) / kFs);
        const Output y = filter.process (x, x);
        // The first second is thrown away so the high-pass transient has settled. With an integer
        // frequency, the one-second window holds whole cycles, so the bin at hz does not leak.
        if (n >= window)
        {
            left[n - window] = y.left;
            right[n - window] = y.right;
        }
    }
    // The factor 4.0 turns the measured magnitude of the 0.5-amplitude sine into a gain, so a flat
    // channel reads 1.0.
    return { 4.0 * tinar::test::magnitudeAt (left, kFs, hz), 4.0 * tinar::test::magnitudeAt (right, kFs, hz) };
}
} // namespace

TEST (CouplingFilter, HighPassIsThreeDecibelsDownAt28Hz)
{
    const StereoGain g = gainAt (28.0);
    EXPECT_NEAR (20.0 * std::log10 (g.left), -3.01, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (g.right), -3.01, 0.05);
    EXPECT_LT (gainAt (10.0).left, 0.13);
}

TEST (CouplingFilter, RemovesDc)
{
    CouplingFilter filter;
    filter.prepare (kFs);
    Signal left, right;
    for (int n = 0; n < 48000; ++n)
    {
        const Output y = filter.process (0.5, -0.25);
        left.push_back (y.left);
        right.push_back (y.right);
    }
    EXPECT_LT (std::abs (left.back()), 1e-4);
    EXPECT_LT (std::abs (right.back()), 1e-4);
    // The average must vanish as well as the last sample, so no slowly drifting offset is left.
    EXPECT_LT (std::abs (tinar::test::mean (left, 24000)), 1e-4);
}

TEST (CouplingFilter, PresenceLiftPeaksAt4800LeftAnd4872Right)
{
    // The lift is 0.05 of a q-1.9 band-pass: about +0.8 dB at its centre.
    const StereoGain at4800 = gainAt (4800.0);
    const StereoGain at4872 = gainAt (4872.0);
    EXPECT_NEAR (at4800.left, 1.095, 1e-3);
    EXPECT_NEAR (at4872.right, 1.095, 1e-3);

    EXPECT_GT (at4800.left, gainAt (4740.0).left);
    EXPECT_GT (at4800.left, gainAt (4860.0).left);
    EXPECT_GT (at4872.right, gainAt (4812.0).right);
    EXPECT_GT (at4872.right, gainAt (4932.0).right);

    EXPECT_LT (gainAt (1000.0).left, 1.01);
}

TEST (CouplingFilter, BandIsHeldBelowNyquistAtLowRates)
{
    CouplingFilter filter;
    filter.prepare (1000.0); // raised to 8000 Hz
    EXPECT_EQ (filter.sampleRate, 8000.0);
    SvfCoefficients held;
    // 3360 Hz is 0.42 of 8000 Hz, below its 4000 Hz Nyquist, and both bands must carry exactly
    // these coefficients.
    computeSvfCoefficients (held, 3360.0, 1.9, 8000.0);
    EXPECT_EQ (filter.bandLeft.a1, held.a1);
    EXPECT_EQ (filter.bandRight.a1, held.a1);
}

TEST (CouplingFilter, SilenceAfterTheLevelDecaysGivesExactZeros)
{
    CouplingFilter filter;
    filter.prepare (kFs);
    uint32_t seed = 12345;
    for (int n = 0; n < 4800; ++n)
    {
        const double x = static_cast<double> (xorshift32 (seed)) / 4294967296.0 - 0.5;
        filter.process (x, -x);
    }

    Signal tail;
    for (int n = 0; n < 5 * 48000; ++n)
    {
        const Output y = filter.process (0.0, 0.0);
        tail.push_back (std::abs (y.left) + std::abs (y.right));
    }
    // The first 100 tail samples still ring, while the last of the five seconds must be exact
    // zeros.
    EXPECT_FALSE (tinar::test::isExactSilence (Signal (tail.begin(), tail.begin() + 100)));
    EXPECT_TRUE (tinar::test::isExactSilence (Signal (tail.end() - 48000, tail.end())));

    // Once gated it still answers the next sound.
    EXPECT_NE (filter.process (0.3, 0.3).left, 0.0);

    filter.reset();
    EXPECT_EQ (filter.level, 0.0);
    EXPECT_EQ (filter.process (0.0, 0.0).left, 0.0);
}
