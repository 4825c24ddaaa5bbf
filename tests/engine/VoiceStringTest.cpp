#include "engine/VoiceString.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tinar;
using tinar::test::Signal;

namespace
{

double twelveTetHz (int note)
{
    return 440.0 * std::exp2 ((note - 69) / 12.0);
}

struct StringSettings
{
    double split = 0.0;
    double decaySec = 3.0;
    double hfDamping = 0.32;
    double damp = 0.35;
    double stiff = 0.25;
    double jawari = 0.0;
    double pluckPos = 0.28;
    double amplitude = 0.01;
};

/** A prepared string, tuned, configured and plucked as a voice start does. */
std::unique_ptr<VoiceString> pluckedString (double rate, double freqHz, const StringSettings& s)
{
    auto str = std::make_unique<VoiceString>();
    str->prepare (rate);
    str->setFrequency (freqHz, s.split, true);
    str->start (s.pluckPos, s.amplitude);
    str->configure (s.decaySec, s.hfDamping, s.damp, s.stiff, s.jawari);
    return str;
}

struct Rendered
{
    Signal left, right, feedback;
};

Rendered render (VoiceString& str, size_t samples, double bow = 0.0, double spread = 1.0, double exciteIn = 0.0)
{
    Rendered r;
    r.left.resize (samples);
    r.right.resize (samples);
    r.feedback.resize (samples);
    for (size_t i = 0; i < samples; ++i)
        str.process (exciteIn, 0.0, bow, spread, r.left[i], r.right[i], r.feedback[i]);
    return r;
}

Signal tail (const Signal& x, size_t from)
{
    return Signal (x.begin() + static_cast<std::ptrdiff_t> (from), x.end());
}

} // namespace

//==============================================================================
TEST (VoiceString, PitchMatchesTheTargetAcrossTheRange)
{
    for (double rate : { 44100.0, 48000.0 })
        for (double stiff : { 0.0, 1.0 })
            for (int note = 24; note <= 96; note += 6)
            {
                const double target = twelveTetHz (note);
                StringSettings s;
                s.stiff = stiff;
                auto str = pluckedString (rate, target, s);
                const Rendered r = render (*str, static_cast<size_t> (1.05 * rate));
                const Signal x = tail (r.left, static_cast<size_t> (0.05 * rate));
                const double measured = test::dominantFrequencyHz (x, rate, 0.97 * target, 1.03 * target);
                EXPECT_NEAR (test::centsBetween (measured, target), 0.0, 2.0)
                    << "rate " << rate << " note " << note << " stiff " << stiff;
            }
}

TEST (VoiceString, FrequencyIsClampedAndTheDelayKeepsItsFloor)
{
    VoiceString str;
    str.prepare (48000.0);
    str.setFrequency (30000.0, 1.5, true);
    EXPECT_EQ (str.freq, 0.42 * 48000.0);
    EXPECT_EQ (str.delayTarget1, VoiceString::kMinDelay);
    EXPECT_GE (str.delayTarget2, VoiceString::kMinDelay);
    str.setFrequency (1.0, 0.0, true);
    EXPECT_EQ (str.freq, 20.0);
    EXPECT_EQ (str.delayTarget1, 2400.0);

    // The highest string still renders finite, bounded audio.
    auto high = pluckedString (48000.0, 30000.0, { .amplitude = 1.2 });
    const Rendered r = render (*high, 4800);
    EXPECT_TRUE (test::allFinite (r.left));
    EXPECT_TRUE (test::allFinite (r.feedback));
}

TEST (VoiceString, SplitAtOrBelowTheThresholdGivesIdenticalChannels)
{
    struct Case
    {
        double split;
        bool identical;
    };
    for (const Case c : { Case { 0.0, true }, Case { 0.02, true }, Case { 0.04, true }, Case { 0.06, false },
                          Case { 1.0, false } })
    {
        auto str = pluckedString (48000.0, 220.0, { .split = c.split, .amplitude = 0.8 });
        const Rendered r = render (*str, 9600, 0.0, 1.0);
        ASSERT_GT (test::peakAbs (r.left), 1e-3);
        double largestDifference = 0.0;
        for (size_t i = 0; i < r.left.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (r.left[i] - r.right[i]));
        if (c.identical)
            EXPECT_EQ (largestDifference, 0.0) << "split " << c.split;
        else
            EXPECT_GT (largestDifference, 1e-6) << "split " << c.split;
    }
}

TEST (VoiceString, WritesStayWithinTheLimiterCeiling)
{
    // Extreme drive through every input: the mallet feed, the shell drive and a hard bow.
    auto str = pluckedString (48000.0, 110.0, { .decaySec = 30.0, .damp = 0.0, .jawari = 1.0, .amplitude = 1.2 });
    double peakWrite = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        double l, r, f;
        const double drive = (i % 97 < 48) ? 40.0 : -40.0;
        str->process (drive, drive, 3.0, 1.0, l, r, f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r) && std::isfinite (f));
        const uint32_t last = (str->guide1.writeIndex - 1) & VoiceString::kRingMask;
        peakWrite = std::max ({ peakWrite, std::abs (str->guide1.ring[last]), std::abs (str->guide2.ring[last]) });
    }
    EXPECT_LE (peakWrite, VoiceString::kWriteLimit);
    EXPECT_GT (peakWrite, 0.9 * VoiceString::kWriteLimit) << "the drive reaches the limiter";
}

TEST (VoiceString, GoesInactiveAfterItsSilenceTime)
{
    // No pluck and no stored energy: silent from the first sample.
    const double rate = 44100.0;
    auto str = pluckedString (rate, 440.0, {});
    str->burstRemaining = 0;
    str->energyHold = 0.0;
    const auto silence = static_cast<size_t> (0.12 * rate);
    render (*str, silence);
    EXPECT_TRUE (str->active);
    render (*str, 1);
    EXPECT_FALSE (str->active);
    const Rendered after = render (*str, 64);
    EXPECT_TRUE (test::isExactSilence (after.left) && test::isExactSilence (after.right)
                 && test::isExactSilence (after.feedback));

    // A plucked, quickly decaying string falls silent by itself; the bow keeps it alive.
    auto plucked = pluckedString (rate, 220.0, { .decaySec = 0.2, .amplitude = 1.0 });
    render (*plucked, static_cast<size_t> (4.0 * rate));
    EXPECT_FALSE (plucked->active);
    auto bowed = pluckedString (rate, 220.0, { .decaySec = 0.2, .amplitude = 1.0 });
    render (*bowed, static_cast<size_t> (4.0 * rate), 0.3);
    EXPECT_TRUE (bowed->active);
}

TEST (VoiceString, IsInactiveAndSilentUntilStarted)
{
    VoiceString unprepared;
    unprepared.start (0.3, 1.0);
    EXPECT_FALSE (unprepared.active) << "no rings to run on before prepare";

    VoiceString str;
    str.prepare (48000.0);
    str.setFrequency (220.0, 0.5, true);
    const Rendered r = render (str, 256, 0.5, 1.0, 1.0);
    EXPECT_TRUE (test::isExactSilence (r.left) && test::isExactSilence (r.feedback));
}

TEST (VoiceString, ResetRestoresAFreshStringWithoutReallocating)
{
    const StringSettings s { .split = 0.7, .stiff = 0.8, .jawari = 0.6, .amplitude = 1.0 };
    auto fresh = pluckedString (48000.0, 180.0, s);
    const Rendered expected = render (*fresh, 6000, 0.2, 0.5, 0.01);

    auto reused = pluckedString (48000.0, 95.0, { .jawari = 1.0, .amplitude = 1.2 });
    render (*reused, 7777, 0.7, 1.0, 0.3);
    const double* ring1 = reused->guide1.ring.data();
    const double* ring2 = reused->guide2.ring.data();
    const double* pickup = reused->pickupRing.data();

    reused->reset();
    reused->rng = VoiceString::kSeed; // the pluck noise runs on across notes; align it for the comparison
    reused->setFrequency (180.0, s.split, true);
    reused->start (s.pluckPos, s.amplitude);
    reused->configure (s.decaySec, s.hfDamping, s.damp, s.stiff, s.jawari);
    const Rendered again = render (*reused, 6000, 0.2, 0.5, 0.01);

    EXPECT_EQ (again.left, expected.left);
    EXPECT_EQ (again.right, expected.right);
    EXPECT_EQ (again.feedback, expected.feedback);
    EXPECT_EQ (reused->guide1.ring.data(), ring1);
    EXPECT_EQ (reused->guide2.ring.data(), ring2);
    EXPECT_EQ (reused->pickupRing.data(), pickup);
}
