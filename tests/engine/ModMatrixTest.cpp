/*
 * Tests a modulation matrix with two LFOs, a random modulator and mod-wheel routing, plus the free
 * functions that apply its offsets. evaluateLfo advances an LFO's phase by rate times the block
 * time, picks the shape's value and moves the stored output toward it by a bounded smoothing step;
 * compute runs both LFOs and the random modulator for one block, then scales and sums every routed
 * amount into ModOffsets and raises active. The helpers below build parameter sets and replay the
 * generator's draws so the tests can predict sample-and-hold, chaos and random values exactly. The
 * free functions turn offsets into model parameters, engine-wide or per voice.
 */
#include "engine/ModMatrix.h"

#include "engine/DspMath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace tinar;

namespace
{
// The tests expect a fresh matrix to run at 48 kHz: compute over 64 samples advances the phase by
// rate x 64 / 48000.
constexpr double kRate = 48000.0;

// With 1 Hz and a 10 ms block the phase moves 0.01 per block and the output smoother takes
// its largest step, 0.35, so one block from a zero output gives 0.35 x the shape's value.
constexpr double kStepDt = 0.01;
constexpr double kStepIncrement = 0.01;
constexpr double kLargestSmoothing = 0.35;

// Parameters take shape and target as ints, so enum values are cast for them.
int shape (LfoShape s)
{
    return static_cast<int> (s);
}

int target (ModTarget t)
{
    return static_cast<int> (t);
}

// Only shape, one-shot mode and rate are set; both targets stay at their defaults, so the LFO is
// unrouted.
LfoParams lfoOf (int shapeIndex, bool oneShot, double rate = 1.0)
{
    LfoParams p;
    p.shape = shapeIndex;
    p.oneShot = oneShot;
    p.rate = rate;
    return p;
}

/** The generator's draws from the construction seed, in order. */
std::vector<double> expectedDraws (int n)
{
    uint32_t x = ModMatrix::kInitialSeed;
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back (static_cast<double> (xorshift32 (x)) / 2147483648.0 - 1.0);
    return out;
}

/** A routed random modulator on brightness at full depth. */
RandomModParams randomOn (double rate, double smooth)
{
    // Fields in order: rate, smoothing, target, depth.
    return { rate, smooth, target (ModTarget::brightness), 1.0 };
}

ModOffsets computeRandomOnly (ModMatrix& m, int blockLength, const RandomModParams& random)
{
    ModOffsets out;
    // Both LFOs are unrouted and the wheel value is 0, so only the random modulator can write
    // offsets.
    m.compute (blockLength, LfoParams {}, LfoParams {}, random, {}, 0.0, out);
    return out;
}
} // namespace

TEST (ModMatrix, ShapeValuesAtPhaseFreeRunningAndOneShot)
{
    struct Case
    {
        LfoShape shape;
        bool oneShot;
        double phase; // after the block's advance
        double expected;
    };
    // The cases show one-shot values are unipolar and free-running ones are 2u - 1 of the same u:
    // saw is 1 - phase one-shot and 1 - 2 x phase free, so at 0.25 it gives 0.75 and 0.5.
    const Case cases[] = {
        { LfoShape::sine, false, 0.25, 1.0 },
        { LfoShape::sine, false, 0.5, 0.0 },
        { LfoShape::sine, false, 0.75, -1.0 },
        { LfoShape::sine, true, 0.25, 1.0 },
        { LfoShape::sine, true, 0.75, 0.0 },
        { LfoShape::triangle, false, 0.125, 0.5 },
        { LfoShape::triangle, false, 0.25, 1.0 },
        { LfoShape::triangle, false, 0.5, 0.0 },
        { LfoShape::triangle, false, 0.875, -0.5 },
        { LfoShape::triangle, true, 0.75, 0.0 },
        { LfoShape::triangle, true, 0.5, 0.5 },
        { LfoShape::saw, false, 0.25, 0.5 },
        { LfoShape::saw, false, 0.75, -0.5 },
        { LfoShape::saw, true, 0.25, 0.75 },
        { LfoShape::saw, true, 0.75, 0.25 },
        // Default curve: point 4 is 1.0, points 0 and 1 are 0.5 and 0.69, point 15 is 0.31.
        { LfoShape::draw, false, 0.25, 1.0 },
        { LfoShape::draw, false, 0.03125, 2.0 * 0.595 - 1.0 },
        { LfoShape::draw, false, 0.96875, 2.0 * 0.405 - 1.0 }, // wraps to point 0 between 15 and 16
        { LfoShape::draw, true, 0.96875, 0.31 },                // holds point 15 to the end
        { LfoShape::draw, true, 0.25, 1.0 },
    };
    for (const auto& c : cases)
    {
        ModMatrix m;
        // Starting one 0.01 step early makes the single 1 Hz, 10 ms advance land exactly on the
        // case's phase.
        m.lfo[0].phase = c.phase - kStepIncrement;
        const double y = m.evaluateLfo (0, lfoOf (shape (c.shape), c.oneShot), kStepDt);
        EXPECT_NEAR (m.lfo[0].phase, c.phase, 1e-12);
        // From a zero output one block moves 0.35 of the way, so dividing by 0.35 recovers the
        // shape's raw value.
        EXPECT_NEAR (y / kLargestSmoothing, c.expected, 1e-6)
            << "shape " << shape (c.shape) << (c.oneShot ? " one-shot" : " free") << " at " << c.phase;
    }
}

TEST (ModMatrix, UnknownShapeIndicesContributeNothing)
{
    // Valid shapes are 0 to 5; -1, 6 and 1000 give exactly 0 in both modes.
    for (const int s : { -1, 6, 1000 })
    {
        for (const bool oneShot : { false, true })
        {
            ModMatrix m;
            m.lfo[0].phase = 0.3;
            EXPECT_EQ (m.evaluateLfo (0, lfoOf (s, oneShot), kStepDt), 0.0) << s;
            EXPECT_GT (m.lfo[0].phase, 0.3) << "the phase keeps running";
        }
    }
}

TEST (ModMatrix, OneShotRunsOnceLatchesAtTheEndAndRestartsOnlyOneShotLfos)
{
    struct Case
    {
        LfoShape shape;
        double first; // the value right after a restart
        double last;  // the value at the latched end
    };
    const Case cases[] = {
        { LfoShape::saw, 1.0, 0.0 },
        { LfoShape::sine, 0.5, 0.5 },
        { LfoShape::triangle, 0.5, 0.5 },
    };
    // 64-sample blocks at 4 Hz: a quarter-second cycle is over long before the 2000 blocks (about
    // 2.7 s) end.
    const double dt = 64.0 / kRate;
    for (const auto& c : cases)
    {
        const LfoParams p = lfoOf (shape (c.shape), true, 4.0);
        ModMatrix m;
        m.lfo[0].output = c.first; // as if it had been sitting at its start value
        double y = 0.0;
        for (int block = 0; block < 2000; ++block)
            y = m.evaluateLfo (0, p, dt);
        // The one-shot phase stops at exactly 1.0 and latches instead of wrapping.
        EXPECT_EQ (m.lfo[0].phase, 1.0) << shape (c.shape);
        EXPECT_TRUE (m.lfo[0].oneShotLatched);
        EXPECT_NEAR (y, c.last, 1e-9) << shape (c.shape);

        m.restartOneShotLfos (p, LfoParams {});
        EXPECT_EQ (m.lfo[0].phase, 0.0);
        EXPECT_FALSE (m.lfo[0].oneShotLatched);
        m.lfo[0].output = 0.0;
        // 250 x 0.0014 = 0.35, and the phase moves only 0.0056, so the raw value is close to the
        // shape's start.
        const double raw = m.evaluateLfo (0, p, 0.0014) / kLargestSmoothing; // the smallest block with the largest step
        EXPECT_NEAR (raw, c.first, 0.05) << "starts over from the beginning";
    }

    // A free-running LFO is not restarted by a note.
    ModMatrix m;
    m.lfo[1].phase = 0.4;
    // Restart touches only LFOs whose parameters are one-shot; a free-running LFO keeps its phase.
    m.restartOneShotLfos (LfoParams {}, lfoOf (shape (LfoShape::sine), false));
    EXPECT_EQ (m.lfo[1].phase, 0.4);
}

TEST (ModMatrix, OneShotSawFallsMonotonicallyAndNeverWraps)
{
    const LfoParams p = lfoOf (shape (LfoShape::saw), true, 24.0);
    ModMatrix m;
    m.lfo[0].output = 1.0;
    double previous = 1.0;
    for (int block = 0; block < 500; ++block)
    {
        const double phaseBefore = m.lfo[0].phase;
        // At 24 Hz with 32-sample blocks a cycle lasts about 62 blocks, so 500 blocks run well
        // past the end.
        const double y = m.evaluateLfo (0, p, 32.0 / kRate);
        // The phase must never decrease and the output never rise; it finishes at the saw's end
        // value 0.
        ASSERT_GE (m.lfo[0].phase, phaseBefore) << "never wraps";
        ASSERT_LE (y, previous + 1e-12) << block;
        previous = y;
    }
    EXPECT_NEAR (previous, 0.0, 1e-9);
}

TEST (ModMatrix, RateIsClampedTo0_05To24Hz)
{
    struct Case
    {
        double rate;
        double effective;
    };
    // Rates above 24 Hz become 24 and rates below 0.05 Hz, including negative ones, become 0.05.
    const Case cases[] = { { 100.0, 24.0 }, { 0.01, 0.05 }, { -3.0, 0.05 }, { 7.0, 7.0 } };
    for (const auto& c : cases)
    {
        ModMatrix m;
        const bool wrapped = m.advanceLfoPhase (0, lfoOf (0, false, c.rate), 0.001);
        EXPECT_FALSE (wrapped);
        // Over 1 ms the phase moves rate x 0.001, too little to wrap even at 24 Hz.
        EXPECT_NEAR (m.lfo[0].phase, c.effective * 0.001, 1e-15) << c.rate;
    }
}

TEST (ModMatrix, FreeRunningPhaseWrapsKeepingItsFraction)
{
    ModMatrix m;
    m.lfo[0].phase = 0.98;
    EXPECT_TRUE (m.advanceLfoPhase (0, lfoOf (0, false, 5.0), 0.01));
    // 0.98 + 5 x 0.01 = 1.03, which wraps to 0.03 instead of restarting at 0.
    EXPECT_NEAR (m.lfo[0].phase, 0.03, 1e-12);

    // Switching one-shot off clears the latch and the LFO runs on.
    m.lfo[0].phase = 1.0;
    m.lfo[0].oneShotLatched = true;
    EXPECT_TRUE (m.advanceLfoPhase (0, lfoOf (0, false, 1.0), 0.01));
    EXPECT_FALSE (m.lfo[0].oneShotLatched);
    // From a latched phase of 1.0, the free-running step goes to 1.01 and wraps to 0.01.
    EXPECT_NEAR (m.lfo[0].phase, 0.01, 1e-12);
}

TEST (ModMatrix, FlatHalfCurveGivesZeroFreeRunningAndHalfOneShot)
{
    for (const bool oneShot : { false, true })
    {
        LfoParams p = lfoOf (shape (LfoShape::draw), oneShot, 3.0);
        for (float& v : p.curve)
            v = 0.5f;
        ModMatrix m;
        double y = 0.0;
        for (int block = 0; block < 400; ++block)
            y = m.evaluateLfo (0, p, 32.0 / kRate);
        // A flat 0.5 curve is u = 0.5: free-running maps it to 2 x 0.5 - 1 = 0, one-shot holds 0.5
        // once smoothing settles.
        EXPECT_NEAR (y, oneShot ? 0.5 : 0.0, 1e-9);
    }
}

TEST (ModMatrix, DrawCurveStepsThroughItsSixteenPoints)
{
    LfoParams p = lfoOf (shape (LfoShape::draw), false, 1.0);
    for (int k = 0; k < kCurvePoints; ++k)
        p.curve[k] = static_cast<float> (k) / 15.0f;
    for (int k = 0; k < kCurvePoints; ++k)
    {
        ModMatrix m;
        m.lfo[0].phase = k / 16.0 - kStepIncrement; // lands exactly on point k
        const double y = m.evaluateLfo (0, p, kStepDt) / kLargestSmoothing;
        // Free-running maps point k to 2k / 15 - 1, from -1 at k = 0 to 1 at k = 15.
        EXPECT_NEAR (y, 2.0 * k / 15.0 - 1.0, 1e-6) << k;
    }
}

TEST (ModMatrix, SampleAndHoldDrawsOnWrapAndOnceAfterAOneShotRestart)
{
    const auto draws = expectedDraws (4);

    // 1 Hz in 0.1 s blocks wraps every tenth block; the held value changes only then.
    ModMatrix m;
    const LfoParams free = lfoOf (shape (LfoShape::sampleAndHold), false);
    int drawn = 0;
    for (int block = 1; block <= 30; ++block)
    {
        // The extra 1e-12 makes the tenth step cross 1.0 even when ten additions of 0.1 fall just
        // short.
        m.evaluateLfo (0, free, 0.1 + 1e-12);
        if (block % 10 == 0)
            ++drawn;
        ASSERT_EQ (m.lfo[0].sampleHold, drawn == 0 ? 0.0 : draws[drawn - 1]) << block;
    }

    ModMatrix once;
    const LfoParams oneShot = lfoOf (shape (LfoShape::sampleAndHold), true);
    // A one-shot sample-and-hold takes a draw on its first block, the first one the generator
    // gives.
    once.evaluateLfo (0, oneShot, 0.01);
    EXPECT_EQ (once.lfo[0].sampleHold, draws[0]);
    for (int block = 0; block < 300; ++block)
        once.evaluateLfo (0, oneShot, 0.01);
    EXPECT_EQ (once.lfo[0].sampleHold, draws[0]) << "held for the rest of the run";
    EXPECT_NEAR (once.lfo[0].output, 0.5 * draws[0] + 0.5, 1e-9) << "unipolar in one-shot mode";

    // After a restart the next block takes the following draw, so the generator continues rather
    // than restarting from its seed.
    once.restartOneShotLfos (oneShot, oneShot);
    once.evaluateLfo (0, oneShot, 0.01);
    EXPECT_EQ (once.lfo[0].sampleHold, draws[1]);
}

TEST (ModMatrix, ChaosGlidesTowardATargetDrawnAtEachWrap)
{
    const auto draws = expectedDraws (2);
    const LfoParams p = lfoOf (shape (LfoShape::chaos), false);
    // With 1 Hz and 10 ms blocks the glide coefficient is 0.065.
    const double coefficient = 6.5 * kStepIncrement; // within 1e-4..0.15

    ModMatrix m;
    m.lfo[0].phase = 0.995;
    // 0.995 + 0.01 wraps, which draws the first value as the new target; the value then moves
    // 0.065 of the way from 0.
    m.evaluateLfo (0, p, kStepDt);
    EXPECT_EQ (m.lfo[0].chaosTarget, draws[0]);
    EXPECT_NEAR (m.lfo[0].chaosValue, coefficient * draws[0], 1e-15);
    m.evaluateLfo (0, p, kStepDt);
    // The second step adds 0.065 of the remaining gap: 0.065d + 0.065(d - 0.065d) = 0.065d(2 -
    // 0.065).
    EXPECT_NEAR (m.lfo[0].chaosValue, coefficient * draws[0] * (2.0 - coefficient), 1e-15);
    EXPECT_EQ (m.lfo[0].chaosTarget, draws[0]) << "no new target without a wrap";

    // The glide coefficient is bounded both ways.
    ModMatrix fast;
    fast.lfo[0].phase = 0.999;
    // At 24 Hz with 0.1 s blocks the coefficient would exceed 0.15 and is held there.
    fast.evaluateLfo (0, lfoOf (shape (LfoShape::chaos), false, 24.0), 0.1);
    EXPECT_NEAR (fast.lfo[0].chaosValue, 0.15 * draws[0], 1e-15);
}

TEST (ModMatrix, OutputSmoothingStepIsBoundedBlockLengthTimes250)
{
    struct Case
    {
        double dt;
        double step;
    };
    // The step is 250 x dt held between 0.02 and 0.35: one sample gives 0.02 instead of 0.0052, 32
    // samples about 0.167, 10 ms 0.35.
    const Case cases[] = { { 1.0 / kRate, 0.02 }, { 32.0 / kRate, 250.0 * 32.0 / kRate }, { 64.0 / kRate, 250.0 * 64.0 / kRate }, { 0.01, 0.35 } };
    // A one-shot curve of all ones at 0.05 Hz keeps the raw value at 1 through both blocks.
    LfoParams p = lfoOf (shape (LfoShape::draw), true, 0.05);
    for (float& v : p.curve)
        v = 1.0f;
    for (const auto& c : cases)
    {
        ModMatrix m;
        EXPECT_NEAR (m.evaluateLfo (0, p, c.dt), c.step, 1e-12) << c.dt;
        // The second block closes the same fraction of the remaining gap: s + (1 - s) x s.
        EXPECT_NEAR (m.evaluateLfo (0, p, c.dt), c.step + (1.0 - c.step) * c.step, 1e-12) << c.dt;
    }
}

TEST (ModMatrix, RandomModulatorJumpsBelowSmoothing0_04AndGlidesAbove)
{
    const int blockLength = 32;
    const double dt = blockLength / kRate;
    const int brightness = target (ModTarget::brightness);

    // Unsmoothed: the output is the target at every block and it moves only on a wrap.
    ModMatrix jump;
    jump.reset();
    int wraps = 0;
    double lastTarget = jump.randomTarget;
    for (int block = 0; block < 400; ++block)
    {
        const double phaseBefore = jump.randomPhase;
        // Smoothing 0.03 is below the 0.04 threshold, so the output equals the target at every
        // block.
        const ModOffsets out = computeRandomOnly (jump, blockLength, randomOn (12.0, 0.03));
        const bool wrapped = jump.randomPhase < phaseBefore;
        wraps += wrapped ? 1 : 0;
        ASSERT_EQ (jump.randomTarget != lastTarget, wrapped) << block;
        ASSERT_EQ (jump.randomOutput, jump.randomTarget);
        ASSERT_TRUE (out.active);
        // The brightness offset is depth x output x 0.78.
        ASSERT_NEAR (out.offset[brightness], jump.randomOutput * 0.78, 1e-15);
        lastTarget = jump.randomTarget;
    }
    // 400 x 12 x 32 / 48000 = 3.2, so exactly three wraps.
    EXPECT_EQ (wraps, static_cast<int> (400 * 12.0 * dt)); // 12 Hz over 400 blocks of 32 samples

    // Fully smoothed: the distance to the target shrinks by exp(-7.5 dt) per block.
    ModMatrix glide;
    glide.reset();
    // Starting just below 1 forces a wrap, and so a new target, on the first block; at 0.05 Hz no
    // other wrap follows within 50 blocks.
    glide.randomPhase = 0.99999;
    computeRandomOnly (glide, blockLength, randomOn (0.05, 1.0));
    double distance = glide.randomTarget - glide.randomOutput;
    ASSERT_GT (std::abs (distance), 1e-3);
    for (int block = 0; block < 50; ++block)
    {
        computeRandomOnly (glide, blockLength, randomOn (0.05, 1.0));
        const double next = glide.randomTarget - glide.randomOutput;
        // The gap shrinks by exp(-7.5 x 32 / 48000), about 0.995, per block.
        ASSERT_NEAR (next, distance * std::exp (-7.5 * dt), 1e-12);
        distance = next;
    }
}

TEST (ModMatrix, ResetZeroesTheStateAndSeedsTheRandomOutputWhileTheGeneratorRunsOn)
{
    const auto draws = expectedDraws (2);
    ModMatrix m;
    m.lfo[0] = { 0.4, 0.3, 0.2, 0.1, 0.7, true };
    m.lfo[1].phase = 0.9;
    m.randomPhase = 0.6;
    // Reset clears every LFO field and the random phase, and takes a fresh draw for both target
    // and output so the random modulator starts at rest on a value.
    m.reset();
    for (const auto& l : m.lfo)
    {
        EXPECT_EQ (l.phase, 0.0);
        EXPECT_EQ (l.output, 0.0);
        EXPECT_EQ (l.sampleHold, 0.0);
        EXPECT_EQ (l.chaosValue, 0.0);
        EXPECT_EQ (l.chaosTarget, 0.0);
        EXPECT_FALSE (l.oneShotLatched);
    }
    EXPECT_EQ (m.randomPhase, 0.0);
    EXPECT_EQ (m.randomTarget, draws[0]);
    EXPECT_EQ (m.randomOutput, draws[0]);
    m.reset();
    // A second reset takes the second draw, so reset does not reseed the generator.
    EXPECT_EQ (m.randomTarget, draws[1]);
}

TEST (ModMatrix, NothingRoutedLeavesTheOffsetsEmptyButRunsThePhases)
{
    struct Case
    {
        const char* what;
        LfoParams lfo;
        RandomModParams random;
        ModWheelRouting wheel;
        double wheelValue;
    };
    LfoParams noTarget;
    noTarget.depthA = 1.0;
    LfoParams tinyDepth;
    tinyDepth.targetA = 2;
    tinyDepth.depthA = 1e-4;
    tinyDepth.targetB = 3;
    tinyDepth.depthB = -1e-4;
    // Each case leaves nothing effectively routed: a target of 0 means none, and depths or wheel
    // values up to 1e-4 in size count as none.
    const Case cases[] = {
        { "defaults", {}, {}, {}, 0.0 },
        { "depth without target", noTarget, {}, {}, 0.0 },
        { "targets within 1e-4 depth", tinyDepth, {}, {}, 0.0 },
        { "random without target", {}, { 1.5, 0.5, 0, 1.0 }, {}, 0.0 },
        { "random without depth", {}, { 1.5, 0.5, 2, 5e-5 }, {}, 0.0 },
        { "wheel at rest", {}, {}, { 2, 1.0 }, 1e-4 },
        { "wheel without target", {}, {}, { 0, 1.0 }, 1.0 },
    };
    for (const auto& c : cases)
    {
        ModMatrix m;
        ModOffsets out;
        // Stale values in the offsets are planted to show compute clears them and lowers active.
        out.offset[5] = 3.0;
        out.active = true;
        m.compute (64, c.lfo, c.lfo, c.random, c.wheel, c.wheelValue, out);
        EXPECT_FALSE (out.active) << c.what;
        for (double o : out.offset)
            EXPECT_EQ (o, 0.0) << c.what;
        // The LFO phases still advance by rate x 64 / 48000 even when unrouted.
        EXPECT_NEAR (m.lfo[0].phase, c.lfo.rate * 64.0 / kRate, 1e-15) << c.what;
        EXPECT_NEAR (m.lfo[1].phase, c.lfo.rate * 64.0 / kRate, 1e-15) << c.what;
        EXPECT_EQ (m.lfo[0].output, 0.0) << c.what;
        // The random modulator's phase stays at 0 when it is not routed.
        EXPECT_EQ (m.randomPhase, 0.0) << c.what;
    }
}

TEST (ModMatrix, RoutedModulatorsAddTheirScaledAmountsOnTheirTargets)
{
    LfoParams lfo1 = lfoOf (shape (LfoShape::sine), false, 2.0);
    lfo1.targetA = target (ModTarget::pitch);
    lfo1.depthA = 0.5;
    lfo1.targetB = target (ModTarget::brightness);
    lfo1.depthB = -0.25;
    LfoParams lfo2 = lfoOf (shape (LfoShape::triangle), false, 3.0);
    lfo2.targetA = target (ModTarget::brightness);
    lfo2.depthA = 0.4;
    const ModWheelRouting wheel { target (ModTarget::brightness), 0.3 };

    ModMatrix m;
    ModOffsets out;
    for (int block = 0; block < 37; ++block)
        m.compute (32, lfo1, lfo2, {}, wheel, 0.8, out);
    const double y1 = m.lfo[0].output;
    const double y2 = m.lfo[1].output;
    ASSERT_GT (std::abs (y1), 0.1);
    ASSERT_GT (std::abs (y2), 0.1);
    EXPECT_TRUE (out.active);
    // Pitch scales by 12, so half depth gives 6 x y1 semitones.
    EXPECT_NEAR (out.offset[target (ModTarget::pitch)], 12.0 * 0.5 * y1, 1e-12);
    // All three sources on brightness sum before the 0.78 scale, with the wheel adding depth 0.3
    // times its value 0.8.
    EXPECT_NEAR (out.offset[target (ModTarget::brightness)], 0.78 * (-0.25 * y1 + 0.4 * y2 + 0.3 * 0.8), 1e-12);

    // An unrouted LFO beside a routed one only runs its phase.
    ModMatrix half;
    half.compute (32, lfo1, LfoParams {}, {}, {}, 0.0, out);
    // The unrouted second LFO keeps an output of 0 while its phase runs.
    EXPECT_EQ (half.lfo[1].output, 0.0);
    EXPECT_GT (half.lfo[1].phase, 0.0);
}

TEST (ModMatrix, RoutingToUnknownTargetsIsIgnored)
{
    LfoParams lfo = lfoOf (shape (LfoShape::saw), false);
    lfo.targetA = 19;
    lfo.depthA = 1.0;
    lfo.targetB = -4;
    lfo.depthB = 1.0;
    ModMatrix m;
    ModOffsets out;
    // LFO targets 19 and -4, random target 250 and wheel target 1000 all lie outside 0..18 and
    // must be dropped.
    m.compute (32, lfo, lfo, { 24.0, 0.0, 250, 1.0 }, { 1000, 1.0 }, 1.0, out);
    for (double o : out.offset)
        EXPECT_EQ (o, 0.0);
}

TEST (ModMatrix, AddToTargetScalesEachDestination)
{
    // Target 0 is the empty target and scales by 0; pitch-like targets 3 and 10 scale by 12.
    const double scale[kNumModTargets] = { 0.0,  0.6,  0.78, 12.0, 0.92, 0.92, 0.8,  0.9,  0.95, 0.92,
                                           12.0, 0.92, 0.92, 0.92, 0.92, 0.92, 0.92, 0.92, 0.92 };
    const ModMatrix m;
    for (int t = 1; t < kNumModTargets; ++t)
    {
        ModOffsets out;
        // Amounts accumulate: 0.5 - 0.25 = 0.25, then 0.25 x the target's scale.
        m.addToTarget (t, 0.5, out);
        m.addToTarget (t, -0.25, out);
        m.addToTarget (t, 9e-6, out); // too small to count
        for (int u = 0; u < kNumModTargets; ++u)
            EXPECT_NEAR (out.offset[u], u == t ? 0.25 * scale[t] : 0.0, 1e-12) << t << " " << u;
        EXPECT_FALSE (out.active) << "only the matrix and the engine raise the flag";
    }
    for (const int t : { -1, 0, 19, 1 << 30 })
    {
        ModOffsets out;
        m.addToTarget (t, 1.0, out);
        for (double o : out.offset)
            EXPECT_EQ (o, 0.0) << t;
        // Reading an out-of-range target through the offsets' index gives 0.
        EXPECT_EQ (out[t], 0.0);
    }
}

TEST (ModMatrix, EngineLevelTargetsAreTheGlobalStages)
{
    for (int t = -2; t < 22; ++t)
    {
        // Only targets 9, 10, 12, 13, 14, 15 and 18 act on the whole engine; every other value,
        // including out-of-range ones, does not.
        const bool expected = t == 9 || t == 10 || t == 12 || t == 13 || t == 14 || t == 15 || t == 18;
        EXPECT_EQ (isEngineLevelModTarget (t), expected) << t;
    }
}

TEST (ModMatrix, EngineWideModulationClampsTheSumOfOffsetsAndBend)
{
    ModelParams plain;
    ModOffsets o;
    ModelParams out;

    // Two sources on brightness add before the clamp.
    o.offset[target (ModTarget::brightness)] = 0.15 + 0.15;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    // 0.15 + 0.15 added to the default brightness passes 1, so the sum is clamped at 1.
    EXPECT_EQ (out.brightness, 1.0);
    o.clear();
    o.offset[target (ModTarget::brightness)] = 0.15;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    EXPECT_NEAR (out.brightness, plain.brightness + 0.15, 1e-12);

    // Decay +1 (offset 0.8) multiplies by 2^1.6 and stops at 30 s.
    o.clear();
    o.offset[target (ModTarget::decay)] = 0.8;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    EXPECT_NEAR (out.decaySec, plain.decaySec * std::pow (2.0, 1.6), 1e-12);
    ModelParams longDecay;
    longDecay.decaySec = 12.0;
    applyEngineWideModulation (out, longDecay, o, 0.0, 2.0);
    // 12 x 2^1.6 is about 36.4 s, so the decay stops at 30 s.
    EXPECT_EQ (out.decaySec, 30.0);

    // Bend range is held to 1..24 semitones.
    struct Bend
    {
        double b;
        double range;
        double semis;
        double brightnessShift;
    };
    // Semitones are b x range with range held to 1..24, so 48 acts as 24 and 0.25 as 1; brightness
    // moves 0.09 per unit of bend up but 0.06 down.
    const Bend bends[] = { { 1.0, 2.0, 2.0, 0.09 }, { -1.0, 2.0, -2.0, -0.06 }, { 1.0, 48.0, 24.0, 0.09 }, { 0.5, 0.25, 0.5, 0.045 } };
    o.clear();
    for (const auto& c : bends)
    {
        applyEngineWideModulation (out, plain, o, c.b, c.range);
        EXPECT_NEAR (out.pitchOffsetSemis, c.semis, 1e-12);
        EXPECT_NEAR (out.brightness, plain.brightness + c.brightnessShift, 1e-12);
        // Bend also stretches the mode ratios by 0.035 per unit.
        EXPECT_NEAR (out.ratioStretch, plain.ratioStretch + 0.035 * c.b, 1e-12);
    }

    // The comb is raised to at most 0.75 by the offset's size; its phase moves by the offset.
    o.clear();
    o.offset[target (ModTarget::spectralComb)] = -0.9;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    EXPECT_EQ (out.spectralComb, 0.75);
    EXPECT_NEAR (out.combPhase, -0.9, 1e-12);

    // Engine-level offsets leave the model alone.
    o.clear();
    for (int t = 1; t < kNumModTargets; ++t)
        if (isEngineLevelModTarget (t))
            o.offset[t] = 0.5;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    // The model must compare equal to the untouched preset.
    EXPECT_TRUE (out == plain);
}

TEST (ModMatrix, PerVoiceApplicationOfEachModelTarget)
{
    struct Case
    {
        ModTarget t;
        // A member pointer picks the field each case reads, so one loop covers all targets.
        double ModelParams::*field;
        double expected; // from the preset base with amount 0.5
    };
    const ModelParams base;
    // Expected values at amount 0.5: brightness reaches 1, pitch 12 x 0.5 = 6 semitones, decay
    // doubles, and mode detune moves detune2 up and detune3 down by the same 0.425.
    const Case cases[] = {
        { ModTarget::dispersion, &ModelParams::ratioStretch, base.ratioStretch + 0.3 },
        { ModTarget::brightness, &ModelParams::brightness, 1.0 },
        { ModTarget::pitch, &ModelParams::pitchOffsetSemis, 6.0 },
        { ModTarget::modalFm, &ModelParams::modalFmDepth, 0.46 },
        { ModTarget::spectralComb, &ModelParams::spectralComb, 0.425 + 0.175 },
        { ModTarget::spectralComb, &ModelParams::combPhase, 0.525 },
        { ModTarget::decay, &ModelParams::decaySec, base.decaySec * 2.0 },
        { ModTarget::modeDetune, &ModelParams::detune2, 0.425 },
        { ModTarget::modeDetune, &ModelParams::detune3, -0.425 },
        { ModTarget::orbit3d, &ModelParams::modalOrbit, 0.475 },
        { ModTarget::additiveMix, &ModelParams::additiveMix, 0.46 },
        { ModTarget::stringMix, &ModelParams::stringMix, 0.46 },
        { ModTarget::jawariBuzz, &ModelParams::stringJawari, 0.46 },
    };
    for (const auto& c : cases)
    {
        ModelParams m;
        applyModulationTarget (m, target (c.t), 0.5);
        EXPECT_NEAR (m.*c.field, c.expected, 1e-12) << target (c.t);
    }

    // Target 0, the engine-level targets and out-of-range targets leave the model untouched.
    for (const int t : { 0, 9, 10, 12, 13, 14, 15, 18, -1, 19, 77 })
    {
        ModelParams m;
        applyModulationTarget (m, t, 0.9);
        EXPECT_TRUE (m == base) << t;
    }
    ModelParams m;
    applyModulationTarget (m, target (ModTarget::pitch), 9e-6);
    EXPECT_TRUE (m == base) << "amounts below 1e-5 are ignored";
    applyModulationTarget (m, target (ModTarget::pitch), 5.0);
    // 12 x 5 = 60 semitones, held to 48.
    EXPECT_EQ (m.pitchOffsetSemis, 48.0);
}
