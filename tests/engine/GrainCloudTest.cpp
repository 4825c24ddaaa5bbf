/*
 * Tests the grain-cloud stage, which records stereo input into two rings and plays overlapping
 * grains from them. Its settings cover loop feedback, pitch, size, density, reverse share, spray,
 * freeze and quality. The step helper sends a whole Settings through configure and then processes
 * one sample, so every test reconfigures on every sample. fillRing writes a complete ring through
 * recordIdle before playback starts. Tests compare outputs and ring contents between instances,
 * check grain counts, read spectra through a Hann window and Goertzel magnitudes, and find steps
 * in the output through its second difference.
 */
#include "engine/GrainCloud.h"

#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tinar
{
namespace
{
using test::Signal;

constexpr double kFs = 48000.0;

// With the defaults, feedback 0 and freeze off, the idle test expects silence.
struct Settings
{
    double feedback = 0.0;
    double pitch = 0.0;
    double sizeMs = 165.0;
    double density = 0.65;
    double reverse = 0.5;
    double inject = 0.0;
    double spray = 0.0;
    bool hq = true;
    bool freeze = false;
    double jitter = 0.0;
    double shape = 0.0;
};

Output step (GrainCloud& cloud, double inL, double inR, const Settings& s)
{
    // configure runs before every process call, so a changed field takes effect from that same
    // sample.
    cloud.configure ({ .feedback = s.feedback, .sizeMs = s.sizeMs, .density = s.density, .reverse = s.reverse,
                       .spray = s.spray, .hq = s.hq, .freeze = s.freeze, .jitter = s.jitter, .shape = s.shape });
    return cloud.process ({ .left = inL, .right = inR, .pitchSemis = s.pitch, .inject = s.inject });
}

// The rings hold 512 KiB each: keep instances off the stack.
std::unique_ptr<GrainCloud> makeCloud (double fs = kFs)
{
    auto cloud = std::make_unique<GrainCloud>();
    cloud->prepare (fs);
    return cloud;
}

/** Fills the whole ring through the idle recording path. */
template <typename Source>
void fillRing (GrainCloud& cloud, Source source)
{
    // One recordIdle per ring slot, sending the same value to both channels.
    for (int i = 0; i < cloud.ringSize(); ++i)
    {
        const double x = source (i);
        cloud.recordIdle (x, x);
    }
}

Signal hannWindowed (const Signal& x)
{
    Signal y (x.size());
    // Dividing by size - 1 makes the window 0 at both ends; the signal needs at least two samples.
    const double n = static_cast<double> (x.size() - 1);
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = x[i] * (0.5 - 0.5 * std::cos (kTwoPi * static_cast<double> (i) / n));
    return y;
}

/** Single-frequency magnitude (Goertzel) of an already windowed signal, fast enough for a dense scan. */
double windowedMagnitude (const Signal& x, double hz)
{
    const double w = kTwoPi * hz / kFs;
    // The recurrence is s0 = x + 2cos(w)·s1 - s2, with w set from kFs whatever rate the cloud was
    // prepared at.
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // After the last sample, s1² + s2² - c·s1·s2 is the squared magnitude at hz; its root is
    // divided by the length.
    return std::sqrt (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double> (x.size());
}

TEST (GrainCloud, ActiveGrainCountFollowsDensity)
{
    EXPECT_EQ (GrainCloud::activeGrainCount (0.0, false), 2);
    EXPECT_EQ (GrainCloud::activeGrainCount (0.0, true), 2);
    EXPECT_EQ (GrainCloud::activeGrainCount (1.0, false), 6);
    EXPECT_EQ (GrainCloud::activeGrainCount (1.0, true), 16);
    // Density is clamped to 0..1: at 1 the hq mode runs 16 grains and the normal mode 6, and 0.5
    // with hq gives 9.
    EXPECT_EQ (GrainCloud::activeGrainCount (0.5, true), 9);
    EXPECT_EQ (GrainCloud::activeGrainCount (-3.0, true), 2);
    EXPECT_EQ (GrainCloud::activeGrainCount (7.0, true), 16);
}

TEST (GrainCloud, IdleGivesSilenceAndLeavesTheRingsUntouched)
{
    auto cloud = makeCloud();
    fillRing (*cloud, [] (int i) { return std::sin (0.01 * i); });
    const auto left = cloud->ringLeft();
    const auto right = cloud->ringRight();
    const int write = cloud->writePosition();

    Settings idle;
    // Even with spray and inject at full, the stage must not sound or write the rings while
    // feedback is 0 and freeze is off.
    idle.spray = 1.0;
    idle.inject = 1.0;
    for (int i = 0; i < 48000; ++i)
    {
        const auto out = step (*cloud, 0.7, -0.4, idle);
        ASSERT_EQ (out.left, 0.0);
        ASSERT_EQ (out.right, 0.0);
        ASSERT_EQ (cloud->feedbackTap(), 0.0);
    }
    EXPECT_EQ (cloud->ringLeft(), left);
    EXPECT_EQ (cloud->ringRight(), right);
    EXPECT_EQ (cloud->writePosition(), write);
}

TEST (GrainCloud, UnpreparedStageStaysSilent)
{
    auto cloud = std::make_unique<GrainCloud>();
    // reset and recordIdle are called before prepare, and a step with freeze and full feedback
    // must still give 0.
    cloud->reset();
    cloud->recordIdle (1.0, 1.0);
    Settings s;
    s.feedback = 1.0;
    s.freeze = true;
    const auto out = step (*cloud, 1.0, 1.0, s);
    EXPECT_EQ (out.left, 0.0);
    EXPECT_EQ (out.right, 0.0);
}

TEST (GrainCloud, FreezeHoldsTheRecording)
{
    auto a = makeCloud();
    auto b = makeCloud();
    Settings s;
    s.feedback = 0.5;
    s.spray = 0.6;
    s.pitch = 5.0;
    uint32_t seed = 777;
    for (int i = 0; i < 96000; ++i)
    {
        // Both instances get identical noise from one seed, so their outputs must match sample for
        // sample; the generator's value is scaled by 2^-32 and centred on zero.
        const double x = 0.4 * std::sin (0.03 * i) + 0.1 * (xorshift32 (seed) * (1.0 / 4294967296.0) - 0.5);
        const auto oa = step (*a, x, -x, s);
        const auto ob = step (*b, x, -x, s);
        ASSERT_EQ (oa.left, ob.left);
    }

    // From here the two instances get different input; freeze must keep each ring unchanged, so
    // their outputs stay identical.
    s.freeze = true;
    const auto frozenRing = a->ringLeft();
    Signal outA, outB;
    for (int i = 0; i < 96000; ++i)
    {
        const auto oa = step (*a, 0.8 * std::sin (0.07 * i), 0.3, s);
        const auto ob = step (*b, -0.5, 0.9 * std::cos (0.002 * i), s);
        outA.push_back (oa.left);
        outA.push_back (oa.right);
        outB.push_back (ob.left);
        outB.push_back (ob.right);
    }
    EXPECT_EQ (outA, outB);
    EXPECT_EQ (a->ringLeft(), frozenRing);
    // The frozen output must still be audible, not only identical.
    EXPECT_GT (test::rms (outA), 1e-3);
}

TEST (GrainCloud, FreezeWithTheLoopOffPlaysAtTheFrozenFloor)
{
    // With freeze on the amount is at least 0.65, and a loop setting below that changes nothing.
    auto off = makeCloud();
    auto atFloor = makeCloud();
    const auto sine = [] (int i) { return 0.3 * std::sin (kTwoPi * 220.0 * i / kFs); };
    fillRing (*off, sine);
    fillRing (*atFloor, sine);

    Settings s;
    s.freeze = true;
    Settings t = s;
    t.feedback = 0.65;
    Signal a, b;
    for (int i = 0; i < 48000; ++i)
    {
        a.push_back (step (*off, 0.0, 0.0, s).left);
        b.push_back (step (*atFloor, 0.0, 0.0, t).left);
    }
    EXPECT_EQ (a, b);
    EXPECT_GT (test::rms (a, 24000), 0.01);
}

/** A frozen 1 kHz sine: every spectral peak must be one of the grains' intervals above the pitch. */
TEST (GrainCloud, FrozenSineSoundsOnlyAtTheGrainIntervals)
{
    for (double pitch : { 0.0, 5.0, -7.0 })
    {
        SCOPED_TRACE (pitch);
        auto cloud = makeCloud();
        fillRing (*cloud, [] (int i) { return 0.1 * std::sin (kTwoPi * 1000.0 * i / kFs); });

        Settings s;
        s.freeze = true;
        s.pitch = pitch;
        s.sizeMs = 200.0;
        s.density = 1.0;
        s.reverse = 0.5;
        // The slots start from reset positions; let each of them restart once.
        for (int i = 0; i < 24000; ++i)
            step (*cloud, 0.0, 0.0, s);
        // One second at 48 kHz.
        Signal rendered (48000);
        for (auto& x : rendered)
            x = step (*cloud, 0.0, 0.0, s).left;
        const Signal out = hannWindowed (rendered);

        std::vector<double> allowed;
        // Unison, the octaves up and down and a fifth up, all shifted by pitch: for pitch 5 the
        // unison lies at 1000·2^(5/12) ≈ 1334.8 Hz.
        for (double interval : { 0.0, 12.0, -12.0, 7.0 })
            allowed.push_back (1000.0 * std::exp2 ((pitch + interval) / 12.0));

        double loudest = 0.0;
        std::vector<double> peakAt;
        for (double f : allowed)
        {
            double m = 0.0;
            // Searches ±3 Hz around each expected frequency in 0.5 Hz steps and keeps the largest
            // magnitude.
            for (double d = -3.0; d <= 3.0; d += 0.5)
                m = std::max (m, windowedMagnitude (out, f + d));
            peakAt.push_back (m);
            loudest = std::max (loudest, m);
        }
        for (size_t i = 0; i < allowed.size(); ++i)
            EXPECT_GT (peakAt[i], 0.03 * loudest) << "missing peak at " << allowed[i];

        double strayest = 0.0;
        double strayHz = 0.0;
        // Scans 150 Hz to 6 kHz in 2.5 Hz steps, skipping points within 25 Hz of an allowed
        // frequency; anything left must stay under 1 % of the loudest peak.
        for (double f = 150.0; f < 6000.0; f += 2.5)
        {
            bool near = false;
            for (double a : allowed)
                near = near || std::abs (f - a) < 25.0;
            if (near)
                continue;
            const double m = windowedMagnitude (out, f);
            if (m > strayest)
            {
                strayest = m;
                strayHz = f;
            }
        }
        EXPECT_LT (strayest, 0.01 * loudest) << "stray energy at " << strayHz << " Hz";
    }
}

TEST (GrainCloud, FullLoopInjectAndSprayStayBoundedForAMinute)
{
    for (bool hq : { true, false })
    {
        SCOPED_TRACE (hq);
        auto cloud = makeCloud();
        Settings s;
        s.feedback = 1.0;
        s.inject = 1.0;
        s.spray = 1.0;
        s.pitch = 12.0;
        s.hq = hq;
        s.density = 1.0;
        s.jitter = 0.5;
        uint32_t seed = 99;
        double peak = 0.0;
        double tapPeak = 0.0;
        double lateSquares = 0.0;
        bool finite = true;
        // 60 s at 48 kHz is 2,880,000 samples.
        const int total = static_cast<int> (60.0 * kFs);
        for (int i = 0; i < total; ++i)
        {
            const double noise = xorshift32 (seed) * (1.0 / 4294967296.0) - 0.5;
            const auto out = step (*cloud, noise, -noise, s);
            finite = finite && std::isfinite (out.left) && std::isfinite (out.right) && std::isfinite (cloud->feedbackTap());
            peak = std::max ({ peak, std::abs (out.left), std::abs (out.right) });
            tapPeak = std::max (tapPeak, std::abs (cloud->feedbackTap()));
            // Only the last second counts, to show that the loop still sounds at the end.
            if (i >= total - 48000)
                lateSquares += out.left * out.left;
        }
        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 5.0);
        // With feedback, inject and spray all at full, the feedback tap must stay within 0.34.
        EXPECT_LE (tapPeak, 0.34);
        EXPECT_GT (lateSquares, 0.0);
    }
}

/**
 * Backward grains read away from the write head at (1 + rate) samples per sample. The ring holds
 * a smooth cosine whose newest and oldest samples are opposite, so any read across the write
 * head shows as a step: long grains at high rates and full spray, and the default settings at
 * 96 kHz, used to cross it.
 */
TEST (GrainCloud, GrainsNeverReadAcrossTheWriteHead)
{
    struct Case
    {
        const char* name;
        double fs;
        bool freeze;
        double reverse, spray, sizeMs, density, pitch;
    };
    const Case cases[] {
        { "96 kHz long full spray, frozen", 96000.0, true, 1.0, 1.0, 380.0, 1.0, 12.0 },
        { "96 kHz long full spray, looping", 96000.0, false, 1.0, 1.0, 380.0, 1.0, 12.0 },
        { "48 kHz long full spray, looping", 48000.0, false, 1.0, 1.0, 380.0, 1.0, 12.0 },
        { "96 kHz defaults, looping", 96000.0, false, 0.62, 0.55, 165.0, 0.65, 12.0 },
        // Slow forward grains fall behind the write head and must not lap the ring either.
        { "96 kHz slow forward, looping", 96000.0, false, 0.0, 1.0, 380.0, 1.0, -12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto cloud = makeCloud (c.fs);
        // 54.5 cycles over the ring: the sample before the write head is near -1, the next +1.
        const double hz = 54.5 * c.fs / cloud->ringSize();
        const auto source = [&] (int i) { return 0.9 * std::cos (kTwoPi * hz * i / c.fs); };
        fillRing (*cloud, source);

        Settings s;
        // Frozen cases run with the loop at 0 and looping cases at full feedback.
        s.feedback = c.freeze ? 0.0 : 1.0;
        s.freeze = c.freeze;
        s.reverse = c.reverse;
        s.spray = c.spray;
        s.sizeMs = c.sizeMs;
        s.density = c.density;
        s.pitch = c.pitch;

        // The reset slots read from index 0 once; let them all restart first.
        const int settle = static_cast<int> (0.5 * c.fs);
        const int total = static_cast<int> (6.0 * c.fs);
        Signal out;
        out.reserve (static_cast<size_t> (total - settle));
        for (int i = 0; i < total; ++i)
        {
            // Looping cases go on feeding the same cosine from where the fill ended, so the ring's
            // only discontinuity is at the write head.
            const double x = c.freeze ? 0.0 : source (cloud->ringSize() + i);
            const double y = step (*cloud, x, x, s).left;
            if (i >= settle)
                out.push_back (y);
        }
        ASSERT_GT (test::rms (out), 1e-3);

        // The grains' pitched cosines bend little from sample to sample; a step leaves a spike.
        double worst = 0.0;
        // A jump between neighbouring samples shows up as a second difference about its own
        // height, far above the 1e-3 limit.
        for (size_t i = 1; i + 1 < out.size(); ++i)
            worst = std::max (worst, std::abs (out[i + 1] - 2.0 * out[i] + out[i - 1]));
        EXPECT_LT (worst, 1e-3);
    }
}

} // namespace
} // namespace tinar
