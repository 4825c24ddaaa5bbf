/*
 * Exercises a stereo noise layer that is prepared with a sample rate, configured with hand, slide,
 * touch and room-noise amounts, and then yields one left/right sample per process call. The render
 * helper drives it block by block, correlation and difference measure the stereo and spectral
 * character of the result, and sameState compares two layers' generator states, swing phase and
 * four filter channels directly. Together the tests pin down that only room noise sets the level,
 * that a silent or invalid level freezes the layer, the range of the slow gain swing, the
 * rate-dependent smoothing, reset behaviour and the faint, dark, uncorrelated sound.
 */
#include "engine/HumanNoiseLayer.h"

#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tinar;
using tinar::test::Signal;

namespace
{
    struct Stereo
    {
        Signal left;
        Signal right;
    };

    // Configures once with the amounts in the order hand, slide, touch, room noise, then pulls
    // length samples; the layer keeps its state between calls, so back-to-back renders continue
    // one stream.
    Stereo render (HumanNoiseLayer& layer, size_t length, double roomNoise, double hand = 0.0, double slide = 0.7, double touch = 0.55)
    {
        Stereo out { Signal (length), Signal (length) };
        layer.configure ({ hand, slide, touch, roomNoise });
        for (size_t n = 0; n < length; ++n)
        {
            const auto o = layer.process();
            out.left[n] = o.left;
            out.right[n] = o.right;
        }
        return out;
    }

    // Pearson correlation: the mean-removed cross sum over the root of both energy sums; b must be
    // at least as long as a, since the loop runs over a's size.
    double correlation (const Signal& a, const Signal& b)
    {
        const double ma = test::mean (a), mb = test::mean (b);
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t n = 0; n < a.size(); ++n)
        {
            ab += (a[n] - ma) * (b[n] - mb);
            aa += (a[n] - ma) * (a[n] - ma);
            bb += (b[n] - mb) * (b[n] - mb);
        }
        return ab / std::sqrt (aa * bb);
    }

    // First difference, one sample shorter than x, so x must hold at least one sample; a smooth,
    // low-passed signal gives small steps.
    Signal difference (const Signal& x)
    {
        Signal d (x.size() - 1);
        for (size_t n = 1; n < x.size(); ++n)
            d[n - 1] = x[n] - x[n - 1];
        return d;
    }

    // Two layers count as equal only if both generator states, the phase and all five stages of
    // each channel [0..1][0..1] match exactly.
    bool sameState (const HumanNoiseLayer& a, const HumanNoiseLayer& b)
    {
        auto sameChannel = [] (const HumanNoiseLayer::Channel& x, const HumanNoiseLayer::Channel& y) {
            return x.slow == y.slow && x.middle == y.middle && x.fast == y.fast && x.first == y.first && x.second == y.second;
        };
        return a.leftState == b.leftState && a.rightState == b.rightState && a.phase == b.phase
               && sameChannel (a.channels[0][0], b.channels[0][0]) && sameChannel (a.channels[1][0], b.channels[1][0])
               && sameChannel (a.channels[0][1], b.channels[0][1]) && sameChannel (a.channels[1][1], b.channels[1][1]);
    }
} // namespace

TEST (HumanNoiseLayer, QuietOrInvalidLevelsGiveExactZerosAndAdvanceNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Covers zero, a tiny positive level, a negative level and NaN; each must be treated as
    // silence.
    for (const double roomNoise : { 0.0, 0.99e-4, -1.0, nan })
    {
        SCOPED_TRACE (roomNoise);
        HumanNoiseLayer layer, untouched;
        layer.prepare (48000.0);
        untouched.prepare (48000.0);
        // Both layers first run at full level so that the comparison is made on non-zero state,
        // not on freshly prepared zeros.
        render (layer, 200, 1.0);
        render (untouched, 200, 1.0);

        // Hand noise fully up is what makes the engine call the layer; room noise still rules.
        const Stereo quiet = render (layer, 1000, roomNoise, 1.0);
        EXPECT_TRUE (test::isExactSilence (quiet.left));
        EXPECT_TRUE (test::isExactSilence (quiet.right));
        EXPECT_TRUE (sameState (layer, untouched));
        // After the silent block the used layer must continue exactly where its twin does, so the
        // silent samples advanced neither generator nor phase.
        EXPECT_EQ (render (layer, 500, 1.0).left, render (untouched, 500, 1.0).left);
    }
}

TEST (HumanNoiseLayer, LevelFollowsTheSquareOfRoomNoiseAndOnlyRoomNoiseActs)
{
    auto fresh = [] (double roomNoise, double hand, double slide, double touch) {
        HumanNoiseLayer layer;
        layer.prepare (48000.0);
        return render (layer, 4800, roomNoise, hand, slide, touch);
    };
    const Stereo full = fresh (1.0, 0.0, 0.7, 0.55);
    const Stereo half = fresh (0.5, 0.0, 0.7, 0.55);

    for (size_t n = 0; n < full.left.size(); ++n)
    {
        // Room noise 0.5 gives exactly a quarter of the full output on every sample, so the level
        // is the square of room noise.
        ASSERT_NEAR (half.left[n], 0.25 * full.left[n], 1e-12);
        ASSERT_NEAR (half.right[n], 0.25 * full.right[n], 1e-12);
    }
    // Levels above 1, including infinity, reproduce the 1.0 output bit for bit, so the level is
    // held at 1.
    EXPECT_EQ (fresh (4.0, 0.0, 0.7, 0.55).left, full.left);
    EXPECT_EQ (fresh (std::numeric_limits<double>::infinity(), 0.0, 0.7, 0.55).left, full.left);
    // Changing hand, slide and touch leaves the output identical, so these amounts do not reach
    // this layer's sound.
    EXPECT_EQ (fresh (1.0, 1.0, 0.0, 1.0).left, full.left);
    EXPECT_EQ (fresh (1.0, 0.3, 1.0, 0.0).right, full.right);
}

TEST (HumanNoiseLayer, GainSwingsWithinItsRange)
{
    // The gain peaks at 0.0036 at phase pi/2 and dips to 0.003024, 0.84 of the peak, at 3pi/2;
    // half the level gives 0.0009, again a quarter.
    EXPECT_NEAR (HumanNoiseLayer::gainAt (0.5 * kPi, 1.0), 0.0036, 1e-12);
    EXPECT_NEAR (HumanNoiseLayer::gainAt (1.5 * kPi, 1.0), 0.003024, 1e-12);
    EXPECT_NEAR (HumanNoiseLayer::gainAt (0.5 * kPi, 0.5), 0.0009, 1e-12);
    // The sweep over a full turn must stay between the trough and the peak.
    for (double phase = 0.0; phase <= kTwoPi; phase += 0.01)
    {
        EXPECT_GE (HumanNoiseLayer::gainAt (phase, 1.0), 0.003024 - 1e-12);
        EXPECT_LE (HumanNoiseLayer::gainAt (phase, 1.0), 0.0036 + 1e-12);
    }
}

TEST (HumanNoiseLayer, SmoothingCoefficientIsCappedAtLowRates)
{
    // At 48 kHz the coefficient is about 0.1244 and at 96 kHz half that, so it falls in proportion
    // to the step; at 8 kHz the same rule would give about 0.746, and the expected 0.25 shows it
    // is capped.
    EXPECT_DOUBLE_EQ (HumanNoiseLayer::smoothingCoefficient (1.0 / 8000.0), 0.25);
    EXPECT_NEAR (HumanNoiseLayer::smoothingCoefficient (1.0 / 48000.0), 0.1244, 1e-4);
    EXPECT_NEAR (HumanNoiseLayer::smoothingCoefficient (1.0 / 96000.0), 0.0622, 1e-4);
}

TEST (HumanNoiseLayer, SwingPhaseAdvancesSlowlyAndWraps)
{
    HumanNoiseLayer layer;
    layer.prepare (8000.0);
    layer.configure ({ 0.0, 0.7, 0.55, 1.0 });
    layer.process();
    // One sample at 8 kHz moves the phase about 1.0996e-4 radians, so a full turn takes about 57
    // 140 samples, roughly 7.1 s.
    EXPECT_NEAR (layer.phase, 1.0996e-4, 1e-7);

    // Two swing periods at 8 kHz.
    bool wrapped = false;
    double previous = layer.phase;
    for (int n = 0; n < 2 * 57143; ++n)
    {
        layer.process();
        ASSERT_GE (layer.phase, 0.0);
        ASSERT_LE (layer.phase, kTwoPi);
        // A wrap shows up as the phase dropping below its previous value while staying within 0 to
        // 2 pi.
        wrapped = wrapped || layer.phase < previous;
        previous = layer.phase;
    }
    EXPECT_TRUE (wrapped);
}

TEST (HumanNoiseLayer, ResetRestartsFromSilenceWithoutReseeding)
{
    HumanNoiseLayer used, fresh;
    used.prepare (48000.0);
    fresh.prepare (48000.0);
    const Stereo before = render (used, 9600, 1.0);
    const double steady = test::rms (before.left, 4800);

    // Reset zeroes phase and filter stages but leaves the generators where they ran to, not back
    // at their seeds.
    used.reset();
    EXPECT_EQ (used.phase, 0.0);
    EXPECT_EQ (used.channels[0][0].second, 0.0);
    EXPECT_EQ (used.channels[1][0].slow, 0.0);
    EXPECT_NE (used.leftState, HumanNoiseLayer::kLeftSeed);
    EXPECT_NE (used.rightState, HumanNoiseLayer::kRightSeed);

    const Stereo after = render (used, 4800, 1.0);
    // With the filters starting from zero the first sample after reset is under 1 percent of the
    // steady level of the earlier stream.
    EXPECT_LT (std::abs (after.left[0]), 0.01 * steady);
    EXPECT_LT (std::abs (after.right[0]), 0.01 * steady);
    // Because the generators were not reseeded, the stream after reset differs from a fresh
    // layer's, and the two channels differ from each other.
    EXPECT_NE (after.left, render (fresh, 4800, 1.0).left);
    EXPECT_NE (after.left, after.right);
}

TEST (HumanNoiseLayer, FaintUncorrelatedLowPassedStereo)
{
    for (const double rate : { 8000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        HumanNoiseLayer layer;
        layer.prepare (rate);
        // Four seconds at each rate, long enough for the level, peak and correlation figures to
        // settle.
        const Stereo out = render (layer, static_cast<size_t> (4.0 * rate), 1.0);

        ASSERT_TRUE (test::allFinite (out.left));
        ASSERT_TRUE (test::allFinite (out.right));
        const double level = test::rms (out.left);
        // The level must be faint yet present: rms between 5e-4 and 2.5e-3 with no sample reaching
        // 0.01.
        EXPECT_GT (level, 5.0e-4);
        EXPECT_LT (level, 2.5e-3);
        EXPECT_LT (test::peakAbs (out.left), 0.01);
        // Left and right must be nearly independent, with correlation under 0.15 in size.
        EXPECT_LT (std::abs (correlation (out.left, out.right)), 0.15);

        // White noise would give a difference about 1.4 times its level; this is dark.
        EXPECT_LT (test::rms (difference (out.left)), 0.1 * level);
    }
}
