/*
 * Drives the state variable filter with sines and reads its steady-state gains to check the low,
 * high and band-pass responses at their design points. A case table checks that
 * computeSvfCoefficients holds frequency and q in range, by comparing its coefficients with those
 * computed for the held values. A last test checks that the integrator states die to exact zero
 * after an impulse.
 */
#include "engine/StateVariableFilter.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tinar;
using tinar::test::Signal;

namespace
{
constexpr double kFs = 48000.0;

enum class Response { band, high, low };

/** Steady-state gain at an integer frequency: one second of settling, then an exact one-second window. */
double gainAt (const SvfCoefficients& c, double hz, Response which)
{
    StateVariableFilter f;
    Signal y (static_cast<size_t> (kFs));
    const size_t total = 2 * y.size();
    for (size_t n = 0; n < total; ++n)
    {
        const double x = std::sin (kTwoPi * hz * static_cast<double> (n) / kFs);
        const SvfOutputs o = f.process (c, x);
        // The high-pass is derived as the input minus k times band minus low.
        const double v = which == Response::band ? o.band : which == Response::low ? o.low : x - c.k * o.band - o.low;
        if (n >= y.size())
            y[n - y.size()] = v;
    }
    // Twice magnitudeAt reads as the sine's amplitude: at the 1 kHz corner with q 0.7071 this
    // gives sqrt(0.5), the 3 dB point.
    return 2.0 * tinar::test::magnitudeAt (y, kFs, hz);
}
} // namespace

TEST (StateVariableFilter, ResponsesAtTheirDesignPoints)
{
    SvfCoefficients c;
    computeSvfCoefficients (c, 1000.0, 0.70710678, kFs);
    EXPECT_NEAR (gainAt (c, 1000.0, Response::high), std::sqrt (0.5), 1e-4);
    EXPECT_NEAR (gainAt (c, 1000.0, Response::low), std::sqrt (0.5), 1e-4);
    EXPECT_LT (gainAt (c, 100.0, Response::high), 0.011);
    EXPECT_LT (gainAt (c, 10000.0, Response::low), 0.02);

    // The band-pass peaks at q at its centre.
    computeSvfCoefficients (c, 3200.0, 0.85, kFs);
    EXPECT_NEAR (gainAt (c, 3200.0, Response::band), 0.85, 1e-4);
    EXPECT_LT (gainAt (c, 3000.0, Response::band), 0.85);
    EXPECT_LT (gainAt (c, 3400.0, Response::band), 0.85);
}

TEST (StateVariableFilter, FrequencyAndQAreHeldInRange)
{
    struct Case
    {
        double hz, q, fs, heldHz, heldQ;
    };
    // High frequencies are held at 0.42 fs (0.42 × 48000 = 20160), low and negative ones at 12 Hz,
    // and q between 0.5 and 18.
    const Case cases[] = {
        { 4800.0, 1.9, 8000.0, 3360.0, 1.9 },  // 0.42 fs
        { 30000.0, 1.0, 48000.0, 20160.0, 1.0 },
        { 3.0, 1.0, 48000.0, 12.0, 1.0 },
        { -50.0, 1.0, 48000.0, 12.0, 1.0 },
        { 500.0, 0.1, 48000.0, 500.0, 0.5 },
        { 500.0, 40.0, 48000.0, 500.0, 18.0 },
    };
    for (const Case& t : cases)
    {
        SvfCoefficients given, held;
        computeSvfCoefficients (given, t.hz, t.q, t.fs);
        computeSvfCoefficients (held, t.heldHz, t.heldQ, t.fs);
        EXPECT_EQ (given.a1, held.a1) << t.hz << " Hz, q " << t.q;
        EXPECT_EQ (given.a2, held.a2) << t.hz << " Hz, q " << t.q;
        EXPECT_EQ (given.a3, held.a3) << t.hz << " Hz, q " << t.q;
        EXPECT_EQ (given.k, held.k) << t.hz << " Hz, q " << t.q;
    }
}

TEST (StateVariableFilter, DecayingStatesReachExactZero)
{
    SvfCoefficients c;
    computeSvfCoefficients (c, 200.0, 5.0, kFs);
    StateVariableFilter f;
    f.process (c, 1.0);
    // The 200000-sample bound only stops the loop if the states never settle.
    for (int n = 0; n < 200000 && (f.ic1 != 0.0 || f.ic2 != 0.0); ++n)
        f.process (c, 0.0);
    EXPECT_EQ (f.ic1, 0.0);
    EXPECT_EQ (f.ic2, 0.0);
}
