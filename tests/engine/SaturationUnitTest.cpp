/*
 * Drives SaturationUnit at 48 kHz one sample at a time through step, which configures the unit
 * before every process call, so a test changes settings simply by passing different SatSettings to
 * successive render calls. render repeats step over n samples, feeds the input to the left channel
 * and its negation to the right, and gathers both outputs; tail drops the settling samples before
 * a measurement. The tests cover bit-exact pass-through at zero drive or zero mix, finite and
 * bounded output for extreme inputs, harmonic content and DC, agreement between the normal and hq
 * paths, decay to exact zeros, and channel isolation.
 */
#include "engine/SaturationUnit.h"

#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace tinar
{
namespace
{
using test::StereoSignal;
// All sines take their phase from this rate. 375 Hz gives exactly 128 samples a period.
constexpr double kFs = 48000.0;

// The tests fill this positionally, as { drive, flux, tone, mix, hq }, so reordering the fields
// would silently change every case.
struct SatSettings
{
    double drive = 0.5;
    double flux = 0.5;
    double tone = 0.0;
    double mix = 1.0;
    bool hq = false;
};

/** One sample with these settings. */
Output step (SaturationUnit& sat, const SatSettings& s, double l, double r)
{
    // Settings are reapplied before each sample, so a change takes effect on the very next sample.
    // Drive goes with the sample, while the other settings go through configure.
    sat.configure ({ .flux = s.flux, .tone = s.tone, .mix = s.mix, .hq = s.hq });
    return sat.process ({ .left = l, .right = r, .drive = s.drive });
}

/** Renders n samples of a prepared unit; input(n) gives the sample for both channels (right negated). */
StereoSignal render (SaturationUnit& sat, size_t n, const SatSettings& s, const std::function<double (size_t)>& input)
{
    StereoSignal out { test::Signal (n), test::Signal (n) };
    for (size_t i = 0; i < n; ++i)
    {
        const double x = input (i);
        // The right channel gets -x, so both channels carry the same magnitude with opposite sign.
        const auto y = step (sat, s, x, -x);
        out.left[i] = y.left;
        out.right[i] = y.right;
    }
    return out;
}

std::function<double (size_t)> sine (double hz, double amplitude)
{
    // The value depends only on the index, and each render counts from 0, so every stage restarts
    // the sine at phase 0.
    return [=] (size_t i) { return amplitude * std::sin (kTwoPi * hz * static_cast<double> (i) / kFs); };
}

test::Signal tail (const test::Signal& x, size_t from)
{
    // from must not exceed x.size(). The cast is only for the iterator offset.
    return test::Signal (x.begin() + static_cast<long> (from), x.end());
}

TEST (SaturationUnit, ZeroDrivePassesInputBitExactlyOnceSettled)
{
    SaturationUnit sat;
    sat.prepare (kFs);
    const auto in = sine (330.0, 0.7);

    // Straight after reset the drive is already settled at 0.
    for (size_t i = 0; i < 256; ++i)
    {
        const auto y = step (sat, { 0.0, 0.5, 0.3, 1.0, false }, in (i), 0.25 * in (i));
        ASSERT_EQ (y.left, in (i));
        ASSERT_EQ (y.right, 0.25 * in (i));
    }

    // After driving, the drive falls back and the stage hands the input through untouched.
    render (sat, 24000, { 0.8, 0.5, 0.4, 1.0, true }, in);
    // 0 doubles as "not found" within the one second searched, which the ASSERT_GT below rejects.
    size_t settledAt = 0;
    for (size_t i = 0; i < 48000; ++i)
    {
        const auto y = step (sat, { 0.0, 0.5, 0.4, 1.0, true }, in (i), in (i));
        if (y.left == in (i) && y.right == in (i))
        {
            settledAt = i;
            break;
        }
    }
    ASSERT_GT (settledAt, 0u);
    // Once the first exact match appears, the next 4800 samples (100 ms) must all pass through
    // unchanged.
    for (size_t i = settledAt; i < settledAt + 4800; ++i)
    {
        const auto y = step (sat, { 0.0, 0.5, 0.4, 1.0, true }, in (i), in (i));
        ASSERT_EQ (y.left, in (i));
        ASSERT_EQ (y.right, in (i));
    }
    // Reads the unit's drive member directly: the value the drive falls back to must be exactly 0,
    // not merely tiny.
    EXPECT_EQ (sat.drive, 0.0);
}

TEST (SaturationUnit, ReturnFromBypassDoesNotDependOnWhatTheStageHeld)
{
    // One unit drives hard until it falls quiet, the other never leaves its bypass; the drive
    // comes back on both at the same sample, and both sound alike from there on.
    const auto in = sine (330.0, 0.7);
    const SatSettings driven { 1.0, 0.5, 0.4, 1.0, true };
    const SatSettings off { 0.0, 0.5, 0.4, 1.0, true };
    const SatSettings back { 0.6, 0.5, 0.4, 1.0, true };
    SaturationUnit loud;
    SaturationUnit quiet;
    loud.prepare (kFs);
    quiet.prepare (kFs);
    // Both units see the same sample counts (500 ms, then 200 ms off), so the only difference
    // between them is what the loud one held.
    render (loud, 24000, driven, in);
    render (quiet, 24000, off, in);
    render (loud, 9600, off, in);
    render (quiet, 9600, off, in);

    const auto a = render (loud, 4800, back, in);
    const auto b = render (quiet, 4800, back, in);
    // EXPECT_EQ on the vectors demands bit-identical output from both units.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    // Samples from 2400 on (the last 50 ms) must carry real level, so the equality above cannot
    // come from two silent outputs.
    EXPECT_GT (test::rms (test::Signal (a.left.begin() + 2400, a.left.end())), 0.1);
}

TEST (SaturationUnit, ZeroMixPassesInputBitExactly)
{
    SaturationUnit sat;
    sat.prepare (kFs);
    const auto in = sine (220.0, 0.9);
    // One second lets the mix fall to 0 before the exact comparison.
    render (sat, 48000, { 0.9, 0.5, 0.0, 0.0, false }, in); // mix falls from 1 to 0
    for (size_t i = 0; i < 1000; ++i)
    {
        const auto y = step (sat, { 0.9, 0.5, 0.0, 0.0, false }, in (i), in (i));
        ASSERT_EQ (y.left, in (i));
    }
}

TEST (SaturationUnit, WetOutputStaysWithinLimitForAnyInput)
{
    // The noise lambda captures seed by reference, so its state carries across all four settings
    // and each one sees different noise.
    uint32_t seed = 0x1234567u;
    const std::function<double (size_t)> inputs[] = {
        sine (60.0, 1000.0),
        [] (size_t i) { return (i / 37) % 2 == 0 ? 50.0 : -50.0; },
        [&seed] (size_t) { return 40.0 * (static_cast<double> (xorshift32 (seed)) / 2147483648.0 - 1.0); },
        [] (size_t i) { return i % 997 == 0 ? 1.0e6 : 0.0; },
        [] (size_t) { return 10.0; },
    };
    const SatSettings settings[] = {
        { 1.0, 0.0, -1.0, 1.0, false },
        { 1.0, 1.0, 1.0, 1.0, false },
        { 0.6, 0.5, 1.0, 1.0, true },
        { 1.0, 1.0, -1.0, 1.0, true },
    };
    for (const auto& input : inputs)
        for (const auto& s : settings)
        {
            SaturationUnit sat;
            sat.prepare (kFs);
            const auto out = render (sat, 24000, s, input);
            ASSERT_TRUE (test::allFinite (out.left));
            ASSERT_TRUE (test::allFinite (out.right));
            // Whatever the input, from a 1000-amplitude sine and 1e6 impulses to a constant 10,
            // the output must stay within 1.5.
            EXPECT_LE (test::peakAbs (out.left), 1.5 + 1.0e-9);
            EXPECT_LE (test::peakAbs (out.right), 1.5 + 1.0e-9);
        }
}

TEST (SaturationUnit, DrivenSineGainsHarmonicsWithoutDcOffset)
{
    // 375 Hz is exactly 128 samples a period, so the analysis window holds whole periods.
    constexpr double hz = 375.0;
    for (const double flux : { 0.0, 0.5, 1.0 })
        for (const bool hq : { false, true })
        {
            SaturationUnit sat;
            sat.prepare (kFs);
            const auto out = render (sat, 96000, { 0.9, flux, 0.0, 1.0, hq }, sine (hz, 0.6));
            // Skipping the first 48000 samples leaves 48000, which is exactly 375 periods of 128
            // samples.
            const auto steady = tail (out.left, 48000);
            const double fundamental = test::magnitudeAt (steady, kFs, hz);
            const double second = test::magnitudeAt (steady, kFs, 2.0 * hz);
            const double third = test::magnitudeAt (steady, kFs, 3.0 * hz);
            SCOPED_TRACE (testing::Message() << "flux " << flux << " hq " << hq);
            EXPECT_GT (third, 0.01 * fundamental);
            // The static path's bias makes even harmonics; the pure flux path is symmetric.
            if (flux < 1.0)
                EXPECT_GT (second, 0.01 * fundamental);
            else
                EXPECT_LT (second, 1.0e-6 * fundamental);
            // DC must stay under 0.1% of the steady signal's RMS, even when bias produces even
            // harmonics.
            EXPECT_LT (std::abs (test::mean (steady)), 1.0e-3 * test::rms (steady));
        }
}

TEST (SaturationUnit, HighQualityPathMatchesNormalPathAtLowDrive)
{
    constexpr double hz = 375.0;
    for (const double flux : { 0.0, 1.0 })
    {
        SaturationUnit normal;
        SaturationUnit hq;
        normal.prepare (kFs);
        hq.prepare (kFs);
        // At drive 0.1 on a 0.3 sine both paths should be nearly linear. The first 0.5 s is
        // discarded before comparing.
        const auto a = tail (render (normal, 48000, { 0.1, flux, 0.0, 1.0, false }, sine (hz, 0.3)).left, 24000);
        const auto b = tail (render (hq, 48000, { 0.1, flux, 0.0, 1.0, true }, sine (hz, 0.3)).left, 24000);

        test::Signal difference (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            difference[i] = a[i] - b[i];
        SCOPED_TRACE (testing::Message() << "flux " << flux);
        EXPECT_NEAR (test::rms (b) / test::rms (a), 1.0, 0.01);
        // Besides matching level within 1%, the waveforms must differ by under 3% of RMS, which
        // limits any phase or shape difference between the paths.
        EXPECT_LT (test::rms (difference), 0.03 * test::rms (a));
    }
}

TEST (SaturationUnit, SilenceDecaysToExactZeros)
{
    SaturationUnit sat;
    sat.prepare (kFs);
    render (sat, 4800, { 0.7, 0.5, 0.5, 1.0, true }, sine (500.0, 0.8));
    // After 100 ms of driven sine comes 10 s of zeros, and the final second must be exact zeros
    // rather than denormal or residual values.
    const auto out = render (sat, 10 * 48000, { 0.7, 0.5, 0.5, 1.0, true }, [] (size_t) { return 0.0; });
    EXPECT_TRUE (test::isExactSilence (tail (out.left, 9 * 48000)));
    EXPECT_TRUE (test::isExactSilence (tail (out.right, 9 * 48000)));
}

TEST (SaturationUnit, ChannelsDoNotLeakIntoEachOther)
{
    SaturationUnit a;
    SaturationUnit b;
    a.prepare (kFs);
    b.prepare (kFs);
    const auto in = sine (440.0, 0.5);
    for (size_t i = 0; i < 4800; ++i)
    {
        const auto ya = step (a, { 0.6, 0.4, 0.2, 1.0, false }, in (i), -in (i));
        const auto yb = step (b, { 0.6, 0.4, 0.2, 1.0, false }, in (i), 0.1 * in (i));
        // Only the right input differs between the units, so equal left outputs show that the
        // right channel has no effect on the left.
        ASSERT_EQ (ya.left, yb.left);
    }
}

} // namespace
} // namespace tinar
