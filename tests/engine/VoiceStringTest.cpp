/*
 * Exercises VoiceString through its setup calls, its per-sample process and several internal
 * members, which the tests read or write directly. pluckedString builds each string in the order
 * prepare, setFrequency, start, configure. The string is then driven one sample at a time, either
 * by render or by loops written by hand. The left, right and feedback outputs are measured with
 * helpers from common/AudioAnalysis. The cases cover pitch accuracy, clamping, channel split and
 * spread, the write limiter, falling silent, reuse after reset, jawari buzz, matching output at
 * twice the rate, and changes of stiffness or length while the string rings.
 */
#include "engine/VoiceString.h"
#include "engine/DspMath.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tinar;
using tinar::test::Signal;

namespace
{

// Equal-tempered pitch with MIDI note 69 at 440 Hz, one semitone per step. For example, 57 gives
// 220 Hz and 24 gives about 32.7 Hz.
double twelveTetHz (int note)
{
    return 440.0 * std::exp2 ((note - 69) / 12.0);
}

// Arguments for pluckedString, using designated initialisers so each test overrides only what it
// needs. The defaults give a moderately damped string with a quiet pluck of amplitude 0.01.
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
    // Heap allocation keeps each string at a fixed address, so the tests can compare ring pointers
    // across reset.
    auto str = std::make_unique<VoiceString>();
    str->prepare (rate);
    str->setFrequency (freqHz, s.split, true);
    str->start (s.pluckPos, s.amplitude);
    // configure runs after start here, and every test that rebuilds a string by hand keeps that
    // order so its output can match this helper bit for bit.
    str->configure (s.decaySec, s.hfDamping, s.damp, s.stiff, s.jawari);
    return str;
}

// All three outputs of one render, each holding one value per sample.
struct Rendered
{
    Signal left, right, feedback;
};

// Runs the string for the given number of samples with constant inputs. The second process input
// is always 0 here, the tests that need it call process themselves, and bow, spread and exciteIn
// default to no bow, full spread and no excitation.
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

// Copies x from index from to the end, used to skip an onset before measuring. The caller must
// keep from at or below x.size().
Signal tail (const Signal& x, size_t from)
{
    return Signal (x.begin() + static_cast<std::ptrdiff_t> (from), x.end());
}

} // namespace

//==============================================================================
TEST (VoiceString, PitchMatchesTheTargetAcrossTheRange)
{
    // 2 rates times 2 stiffnesses times 13 notes (24 to 96 in steps of 6) gives 52 cases.
    // Stiffness 1 checks that the dispersion does not pull the fundamental off pitch.
    for (double rate : { 44100.0, 48000.0 })
        for (double stiff : { 0.0, 1.0 })
            for (int note = 24; note <= 96; note += 6)
            {
                const double target = twelveTetHz (note);
                StringSettings s;
                s.stiff = stiff;
                auto str = pluckedString (rate, target, s);
                // 1.05 s are rendered and the first 0.05 s are dropped, so the pitch is measured
                // over one second of steady ringing.
                const Rendered r = render (*str, static_cast<size_t> (1.05 * rate));
                const Signal x = tail (r.left, static_cast<size_t> (0.05 * rate));
                // The peak search window is plus or minus 3 % (about 50 cents) around the target,
                // so only a tuning error within 2 cents passes.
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
    // 30 kHz is clamped to 0.42 times the rate, here 20160 Hz.
    EXPECT_EQ (str.freq, 0.42 * 48000.0);
    // At that frequency the first delay would fall below its floor, so it must sit exactly at
    // kMinDelay. The second delay, moved by split 1.5, may not fall under the floor either.
    EXPECT_EQ (str.delayTarget1, VoiceString::kMinDelay);
    EXPECT_GE (str.delayTarget2, VoiceString::kMinDelay);
    str.setFrequency (1.0, 0.0, true);
    EXPECT_EQ (str.freq, 20.0);
    // 1 Hz is clamped to 20 Hz, giving 48000 / 20 = 2400 samples of delay.
    EXPECT_EQ (str.delayTarget1, 2400.0);

    // The highest string still renders finite, bounded audio.
    auto high = pluckedString (48000.0, 30000.0, { .amplitude = 1.2 });
    // 4800 samples is 0.1 s at the clamped top pitch with the loudest pluck used in these tests.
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
    // The cases bracket a threshold between 0.04 and 0.06: up to 0.04 both channels must be
    // bit-identical, from 0.06 up they must differ.
    for (const Case c : { Case { 0.0, true }, Case { 0.02, true }, Case { 0.04, true }, Case { 0.06, false },
                          Case { 1.0, false } })
    {
        auto str = pluckedString (48000.0, 220.0, { .split = c.split, .amplitude = 0.8 });
        const Rendered r = render (*str, 9600, 0.0, 1.0);
        // Checking for audible output first keeps a silent string from passing the identical cases
        // trivially.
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

TEST (VoiceString, ASoundingStringGlidesToANewSpreadAndAStartedOneTakesItsOwnAtOnce)
{
    // The spread parts only the outputs, never the loop: two strings plucked alike ring alike,
    // and the one's sides stand to the other's as their spreads do.
    const auto side = [] (const Rendered& r, size_t i) { return r.left[i] - r.right[i]; };
    // Split 1.0 makes the channels differ, so the side signal left minus right is nonzero and
    // shows the spread.
    const StringSettings settings { .split = 1.0, .amplitude = 0.8 };
    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto ms = [rate] (double t) { return static_cast<size_t> (t * rate / 1000.0); };
        auto moved = pluckedString (rate, 220.0, settings);
        auto wide = pluckedString (rate, 220.0, settings);
        // Two strings set up alike, rendered 20 ms with spread 0.3 and 1.0. A string's first
        // spread takes effect at once, so its side must be 0.3 times the other's from the first
        // sample.
        const Rendered narrowStart = render (*moved, ms (20.0), 0.0, 0.3);
        const Rendered wideStart = render (*wide, ms (20.0), 0.0, 1.0);
        for (size_t i = 0; i < narrowStart.left.size(); ++i)
            ASSERT_NEAR (side (narrowStart, i), 0.3 * side (wideStart, i), 1e-12 + 1e-9 * std::abs (side (wideStart, i))) << i;

        // Both strings now run at spread 1. The moved string's ratio of side to reference side
        // traces its glide from 0.3 up to 1.
        const Rendered after = render (*moved, ms (200.0), 0.0, 1.0);
        const Rendered reference = render (*wide, ms (200.0), 0.0, 1.0);
        const auto share = [&] (size_t i) { return side (after, i) / side (reference, i); };
        // 6 ms one-pole from 0.3 to 1: a sample in, hardly moved; after 30 ms, within 1 % of the way.
        size_t first = 0;
        // Skips the leading samples where the reference side is too small for the ratio to mean
        // anything.
        while (std::abs (side (reference, first)) < 1e-4)
            ++first;
        // One sample into the glide the ratio must still be close to 0.3.
        EXPECT_LT (share (first), 0.31) << rate;
        // 30 ms is five 6 ms time constants. About e^-5, roughly 0.7 %, of the remaining 0.7 is
        // left, near 0.005, inside the allowed 0.007.
        for (size_t i = ms (30.0); i < ms (31.0); ++i)
            if (std::abs (side (reference, i)) > 1e-4)
                EXPECT_NEAR (share (i), 1.0, 0.01 * 0.7) << rate << " at " << i;
        // The final samples must match bit for bit, so the glide has to land exactly on its target
        // within 200 ms.
        EXPECT_EQ (after.left.back(), reference.left.back()) << rate;
        EXPECT_EQ (after.right.back(), reference.right.back()) << rate;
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
        // A square wave of plus and minus 40 with a 97-sample period, 48 samples high, feeds both
        // drive inputs. Bow 3.0 is well above the bow levels of the other tests.
        const double drive = (i % 97 < 48) ? 40.0 : -40.0;
        str->process (drive, drive, 3.0, 1.0, l, r, f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r) && std::isfinite (f));
        // writeIndex points one past the newest write. Masking with kRingMask wraps index 0 back
        // to the ring's last slot.
        const uint32_t last = (str->guide1.writeIndex - 1) & VoiceString::kRingMask;
        peakWrite = std::max ({ peakWrite, std::abs (str->guide1.ring[last]), std::abs (str->guide2.ring[last]) });
    }
    EXPECT_LE (peakWrite, VoiceString::kWriteLimit);
    // The lower bound shows the drive actually pushed the writes up to the limiter, so the upper
    // bound is a real test.
    EXPECT_GT (peakWrite, 0.9 * VoiceString::kWriteLimit) << "the drive reaches the limiter";
}

TEST (VoiceString, GoesInactiveAfterItsSilenceTime)
{
    // No pluck and no stored energy: silent from the first sample.
    const double rate = 44100.0;
    auto str = pluckedString (rate, 440.0, {});
    // Clearing the burst counter and the held energy leaves nothing to sound, so the silence timer
    // starts at sample zero.
    str->burstRemaining = 0;
    str->energyHold = 0.0;
    // 0.12 s at 44.1 kHz is 5292 samples. After exactly that many the string is still active, and
    // one sample more turns it off.
    const auto silence = static_cast<size_t> (0.12 * rate);
    render (*str, silence);
    EXPECT_TRUE (str->active);
    render (*str, 1);
    EXPECT_FALSE (str->active);
    // Once inactive, the string writes exact zeros to all three outputs.
    const Rendered after = render (*str, 64);
    EXPECT_TRUE (test::isExactSilence (after.left) && test::isExactSilence (after.right)
                 && test::isExactSilence (after.feedback));

    // A plucked, quickly decaying string falls silent by itself; the bow keeps it alive.
    auto plucked = pluckedString (rate, 220.0, { .decaySec = 0.2, .amplitude = 1.0 });
    // A 0.2 s decay must fall silent well within 4 s, while bowing at 0.3 keeps the same string
    // active for the whole time.
    render (*plucked, static_cast<size_t> (4.0 * rate));
    EXPECT_FALSE (plucked->active);
    auto bowed = pluckedString (rate, 220.0, { .decaySec = 0.2, .amplitude = 1.0 });
    render (*bowed, static_cast<size_t> (4.0 * rate), 0.3);
    EXPECT_TRUE (bowed->active);
}

TEST (VoiceString, IsInactiveAndSilentUntilStarted)
{
    // start before prepare must leave the string inactive.
    VoiceString unprepared;
    unprepared.start (0.3, 1.0);
    EXPECT_FALSE (unprepared.active) << "no rings to run on before prepare";

    VoiceString str;
    str.prepare (48000.0);
    str.setFrequency (220.0, 0.5, true);
    // Prepared and tuned but never started, the string stays exactly silent even with bow 0.5 and
    // excitation 1.0 applied.
    const Rendered r = render (str, 256, 0.5, 1.0, 1.0);
    EXPECT_TRUE (test::isExactSilence (r.left) && test::isExactSilence (r.feedback));
}

TEST (VoiceString, ResetRestoresAFreshStringWithoutReallocating)
{
    // The reference string, rendered 6000 samples with bow, half spread and a little excitation.
    const StringSettings s { .split = 0.7, .stiff = 0.8, .jawari = 0.6, .amplitude = 1.0 };
    auto fresh = pluckedString (48000.0, 180.0, s);
    const Rendered expected = render (*fresh, 6000, 0.2, 0.5, 0.01);

    // A different note and settings, run for an odd 7777 samples, leave the rings, indices and
    // filters in unrelated states before reset.
    auto reused = pluckedString (48000.0, 95.0, { .jawari = 1.0, .amplitude = 1.2 });
    render (*reused, 7777, 0.7, 1.0, 0.3);
    // The ring buffers' addresses are kept so the test can show that reset neither frees nor
    // reallocates them.
    const double* ring1 = reused->guide1.ring.data();
    const double* ring2 = reused->guide2.ring.data();
    const double* pickup = reused->pickupRing.data();

    reused->reset();
    reused->rng = VoiceString::kSeed; // the pluck noise runs on across notes; align it for the comparison
    // prepare is not called again: reset must keep the prepared rate and buffers. The calls below
    // repeat pluckedString's order so the state matches a fresh string.
    reused->setFrequency (180.0, s.split, true);
    reused->start (s.pluckPos, s.amplitude);
    reused->configure (s.decaySec, s.hfDamping, s.damp, s.stiff, s.jawari);
    const Rendered again = render (*reused, 6000, 0.2, 0.5, 0.01);

    // Bit-exact equality on all outputs: any state reset leaves behind would show up here.
    EXPECT_EQ (again.left, expected.left);
    EXPECT_EQ (again.right, expected.right);
    EXPECT_EQ (again.feedback, expected.feedback);
    EXPECT_EQ (reused->guide1.ring.data(), ring1);
    EXPECT_EQ (reused->guide2.ring.data(), ring2);
    EXPECT_EQ (reused->pickupRing.data(), pickup);
}

//==============================================================================
namespace
{

/** Brightness: rms of the second difference (a steep high-frequency emphasis) over the rms. */
double brightness (const Signal& x)
{
    // Needs at least three samples and a signal that is not silent, or the size underflows or the
    // ratio divides by zero.
    Signal d2 (x.size() - 2);
    for (size_t i = 0; i + 2 < x.size(); ++i)
        d2[i] = x[i + 2] - 2.0 * x[i + 1] + x[i];
    return test::rms (d2) / test::rms (x);
}

} // namespace

TEST (VoiceString, JawariZeroGivesNoBuzzAndFullJawariBrightens)
{
    const double rate = 48000.0;
    const double f0 = 110.0;
    const auto samples = static_cast<size_t> (0.5 * rate);

    auto plain = pluckedString (rate, f0, { .amplitude = 1.0 });
    Rendered plainOut;
    plainOut.left.resize (samples);
    double largestDrift = 0.0;
    for (size_t i = 0; i < samples; ++i)
    {
        double r, f;
        // Process is called by hand so the internal buzz state can be checked after every sample.
        plain->process (0.0, 0.0, 0.0, 1.0, plainOut.left[i], r, f);
        // Jawari 0 must produce no buzz output and no bridge contact force on either guide on any
        // sample.
        ASSERT_EQ (plain->buzzOut, 0.0);
        ASSERT_EQ (plain->guide1.contactForce, 0.0);
        ASSERT_EQ (plain->guide2.contactForce, 0.0);
        // Even without contact, the buzz allpass coefficient may move only within 0.05 of
        // kRestAllpass.
        largestDrift = std::max (largestDrift, std::abs (plain->buzzAllpass - VoiceString::kRestAllpass));
    }
    EXPECT_LT (largestDrift, 0.05) << "the lattice stays near its rest coefficient";

    auto buzzing = pluckedString (rate, f0, { .jawari = 1.0, .amplitude = 1.0 });
    Rendered buzzOut;
    buzzOut.left.resize (samples);
    double largestForce = 0.0;
    for (size_t i = 0; i < samples; ++i)
    {
        double r, f;
        buzzing->process (0.0, 0.0, 0.0, 1.0, buzzOut.left[i], r, f);
        // Only guide1's force is tracked. Any positive value shows the string reached the bridge.
        largestForce = std::max (largestForce, buzzing->guide1.contactForce);
    }
    ASSERT_TRUE (test::allFinite (buzzOut.left));
    EXPECT_GT (largestForce, 0.0) << "the string meets the bridge";

    // The first fifth (0.1 s) is dropped so the pluck's onset does not dominate either brightness
    // measure.
    const Signal a = tail (plainOut.left, samples / 5);
    const Signal b = tail (buzzOut.left, samples / 5);
    // Full jawari must give more than three times the high-frequency emphasis of the plain string.
    EXPECT_GT (brightness (b), 3.0 * brightness (a));
}

TEST (VoiceString, AntiderivativesMatchTheirFunctions)
{
    // A central difference with step 1e-5 has an error of order 1e-10 for smooth functions, well
    // inside the 1e-6 tolerance.
    const double step = 1e-5;
    // About 234 points across -1.6 to 1.6. The odd step keeps the points from landing on round
    // values.
    for (double v = -1.6; v <= 1.6; v += 0.0137)
    {
        const double numeric = (VoiceString::buzzShapeAntiderivative (v + step)
                                - VoiceString::buzzShapeAntiderivative (v - step)) / (2.0 * step);
        ASSERT_NEAR (numeric, VoiceString::buzzShape (v), 1e-6) << "v " << v;
    }
    // The antiderivative is pinned to zero at the origin.
    EXPECT_NEAR (VoiceString::buzzShapeAntiderivative (0.0), 0.0, 1e-15);

    struct Bridge
    {
        double offset, width;
    };
    // The bridge cases include a very small offset and width (1.2e-4 and 1.2e-5), where the step
    // scales with the width.
    for (const Bridge b : { Bridge { 0.1, 0.02 }, Bridge { 1.2e-4, 1.2e-5 }, Bridge { 0.5, 0.016 } })
    {
        const double h = 1e-3 * b.width;
        // The sweep runs from half the offset above zero down to four widths past -offset - width,
        // across the free side, the zone's edge and deep contact.
        for (double x = 0.5 * b.offset; x > -b.offset - 4.0 * b.width; x -= 0.0173 * b.width)
        {
            const double numeric = (VoiceString::jawariContactPotential (x + h, b.offset, b.width)
                                    - VoiceString::jawariContactPotential (x - h, b.offset, b.width)) / (2.0 * h);
            // The force must be the derivative of the potential everywhere in the sweep, and it is
            // never negative.
            ASSERT_NEAR (numeric, VoiceString::jawariContactForce (x, b.offset, b.width), 1e-6 * (1.0 + b.width))
                << "offset " << b.offset << " x " << x;
            ASSERT_GE (VoiceString::jawariContactForce (x, b.offset, b.width), 0.0);
        }
        // Both pieces meet at the edge of the contact zone.
        const double edge = -b.offset - b.width;
        // The potential is built from two pieces. Evaluating it just either side of -offset -
        // width checks that they join without a step.
        EXPECT_NEAR (VoiceString::jawariContactPotential (edge + 1e-12, b.offset, b.width),
                     VoiceString::jawariContactPotential (edge - 1e-12, b.offset, b.width), 1e-12);
        // The potential is exactly zero at -offset.
        EXPECT_EQ (VoiceString::jawariContactPotential (-b.offset, b.offset, b.width), 0.0);
    }
}

TEST (VoiceString, BowingAtTheExtremesStaysBoundedForTenSeconds)
{
    const double rate = 48000.0;
    const auto samples = static_cast<size_t> (10.0 * rate);
    // 3 bows times 2 notes (about 32.7 Hz and 2093 Hz) times 2 jawari settings times 2 loss
    // settings gives 24 runs of 480000 samples each.
    for (double bow : { 1.5e-4, 1.0, 2.0 })
        for (int note : { 24, 96 })
            for (double jawari : { 0.0, 1.0 })
                for (bool lively : { true, false })
                {
                    // Lively means long decay, no damping and full stiffness. Dull means a 0.1 s
                    // decay, full damping and no stiffness. The two extremes bracket the loop's
                    // gain.
                    const StringSettings s { .decaySec = lively ? 30.0 : 0.1, .hfDamping = lively ? 0.0 : 1.0,
                                             .damp = lively ? 0.0 : 1.0, .stiff = lively ? 1.0 : 0.0,
                                             .jawari = jawari, .amplitude = 1.2 };
                    auto str = pluckedString (rate, twelveTetHz (note), s);
                    double peak = 0.0;
                    bool finite = true;
                    for (size_t i = 0; i < samples; ++i)
                    {
                        double l, r, f;
                        str->process (0.0, 0.0, bow, 1.0, l, r, f);
                        finite = finite && std::isfinite (l) && std::isfinite (r) && std::isfinite (f);
                        peak = std::max ({ peak, std::abs (l), std::abs (r), std::abs (f) });
                    }
                    EXPECT_TRUE (finite) << "bow " << bow << " note " << note << " jawari " << jawari;
                    // A peak of 8 is a bound on blow-up, not a level target: any runaway growth
                    // over 10 s would exceed it.
                    EXPECT_LT (peak, 8.0) << "bow " << bow << " note " << note << " jawari " << jawari;
                    EXPECT_TRUE (str->active) << "a bowed string keeps sounding";
                }
}

TEST (VoiceString, AFastDeepPitchLfoDoesNotKeepTheStringRinging)
{
    // An LFO of +-12 semitones on pitch, retuning every 32 samples as the voice's control
    // blocks do, at about twice the frequency of the loop's slow mode: with the DC blocker's
    // corner fixed, each of these kept the loop at full level for as long as the LFO ran.
    struct Case
    {
        double rate, freqHz, lfoHz;
        bool square;
    };
    // Square cases jump between the extremes each half period instead of sweeping.
    const Case cases[] = { { 44100.0, 55.0, 6.0, false },  { 44100.0, 110.0, 10.0, false },
                           { 44100.0, 220.0, 12.0, false }, { 44100.0, 440.0, 20.0, false },
                           { 44100.0, 880.0, 24.0, false }, { 96000.0, 110.0, 10.0, false },
                           { 44100.0, 110.0, 8.0, true },   { 96000.0, 440.0, 16.0, true } };
    // 12 semitones of depth swings the frequency between half and twice the base.
    constexpr double kDepthSemitones = 12.0;
    constexpr int kControlBlock = 32;
    constexpr double kLongestRingSeconds = 12.0;

    for (const Case& c : cases)
    {
        auto str = pluckedString (c.rate, c.freqHz, { .split = 0.3, .decaySec = 5.8, .amplitude = 0.8 });
        const auto limit = static_cast<int> (kLongestRingSeconds * c.rate);
        int n = 0;
        double peak = 0.0;
        // The loop stops as soon as the string goes inactive, so the expectation below fails only
        // if the string is still ringing after 12 s.
        for (; n < limit && str->active; ++n)
        {
            if (n % kControlBlock == 0)
            {
                const double phase = std::sin (kTwoPi * c.lfoHz * n / c.rate);
                const double lfo = c.square ? (phase >= 0.0 ? 1.0 : -1.0) : phase;
                // Passing false here, as in the other retunes of a sounding string, and configure
                // is repeated after each retune as a control block does.
                str->setFrequency (c.freqHz * std::exp2 (kDepthSemitones * lfo / 12.0), 0.3, false);
                str->configure (5.8, 0.32, 0.35, 0.25, 0.0);
            }
            double l = 0.0, r = 0.0, f = 0.0;
            str->process (0.0, 0.0, 0.0, 1.0, l, r, f);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            peak = std::max (peak, std::abs (l));
        }
        EXPECT_FALSE (str->active) << c.freqHz << " Hz, LFO " << c.lfoHz << " Hz at " << c.rate
                                   << " Hz: energy " << str->energyHold << " after " << kLongestRingSeconds << " s";
        // Retuning must not pump the level far above the pluck either.
        EXPECT_LT (peak, 1.5);
    }
}

TEST (VoiceString, ARetunedStringSoundsAtItsNewPitch)
{
    // The DC blocker follows a glide; the loop's phase compensation must follow it too.
    for (double rate : { 44100.0, 96000.0 })
        for (auto [fromHz, toHz] : { std::pair { 110.0, 220.0 }, std::pair { 440.0, 261.63 }, std::pair { 55.0, 41.2 } })
        {
            // Pairs cover an octave up, a step down to about middle C and a low step down, each at
            // two rates.
            auto str = pluckedString (rate, fromHz, { .decaySec = 6.0, .amplitude = 0.5 });
            render (*str, static_cast<size_t> (0.05 * rate));
            // The string is retuned after 0.05 s of ringing. The tail then skips another 0.1 s of
            // settling before the pitch is measured with the same 2-cent tolerance as the steady
            // test.
            str->setFrequency (toHz, 0.0, false);
            str->configure (6.0, 0.32, 0.35, 0.25, 0.0);
            const Rendered r = render (*str, static_cast<size_t> (1.1 * rate));
            const Signal x = tail (r.left, static_cast<size_t> (0.1 * rate));
            const double measured = test::dominantFrequencyHz (x, rate, 0.97 * toHz, 1.03 * toHz);
            EXPECT_NEAR (test::centsBetween (measured, toHz), 0.0, 2.0) << fromHz << " -> " << toHz << " Hz at " << rate;
        }
}

TEST (VoiceString, TuningInOneCallMatchesFrequencyThenDamping)
{
    // A pitch LFO retuning a jawari string every control block: the combined call must leave
    // exactly the state the two separate calls do.
    constexpr double rate = 48000.0;
    constexpr int kControlBlock = 32;
    const StringSettings s { .split = 0.4, .decaySec = 4.0, .jawari = 0.8, .amplitude = 0.8 };
    auto separate = pluckedString (rate, 110.0, s);
    auto combined = pluckedString (rate, 110.0, s);
    for (int n = 0; n < static_cast<int> (0.5 * rate); ++n)
    {
        if (n % kControlBlock == 0)
        {
            // A vibrato of plus or minus one semitone at 6 Hz, while damping rises from 0.2 to
            // 0.35 over the half second, so both arguments change at every block.
            const double hz = 110.0 * std::exp2 (std::sin (kTwoPi * 6.0 * n / rate) / 12.0);
            const double damp = 0.2 + 0.3 * n / rate;
            separate->setFrequency (hz, s.split, false);
            separate->configure (s.decaySec, s.hfDamping, damp, s.stiff, s.jawari);
            // tune takes setFrequency's and configure's arguments in one call. Bit-exact output
            // each sample proves it leaves the same state.
            combined->tune (hz, s.split, false, s.decaySec, s.hfDamping, damp, s.stiff, s.jawari);
        }
        double l1 = 0.0, r1 = 0.0, f1 = 0.0, l2 = 0.0, r2 = 0.0, f2 = 0.0;
        separate->process (0.0, 0.0, 0.0, 1.0, l1, r1, f1);
        combined->process (0.0, 0.0, 0.0, 1.0, l2, r2, f2);
        ASSERT_EQ (l1, l2) << "sample " << n;
        ASSERT_EQ (r1, r2) << "sample " << n;
        ASSERT_EQ (f1, f2) << "sample " << n;
    }
}

/** The string struck through its excitation input by a Hann pulse of half a millisecond, the same in time at every rate. */
Signal pulseResponse (double rate, double freqHz, const StringSettings& s, double seconds)
{
    auto str = pluckedString (rate, freqHz, s);
    // The width is 24 samples at 48 kHz and 48 at 96 kHz, so the pulse lasts the same time at both
    // rates.
    const auto width = static_cast<size_t> (0.0005 * rate);
    Signal out (static_cast<size_t> (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The strike enters through process's first input at 0.3 peak.
        const double pulse = 0.3 * test::hannPulse (i, width);
        double right = 0.0, feedback = 0.0;
        str->process (pulse, 0.0, 0.0, 1.0, out[i], right, feedback);
    }
    return out;
}

TEST (VoiceString, SoundsAtTwiceTheRateAsAtTheRate)
{
    // From 88.2 kHz up the loop's filters, smoothers and lengths are those of half the rate: a
    // strike gives the same third octaves and the same decay, plain, stiff and buzzing. (The
    // pluck's own noise burst is left out: its partials' levels are a matter of chance.)
    struct Case
    {
        double hz;
        double stiff;
        double jawari;
    };
    const auto centres = test::thirdOctaveCentresHz();
    for (const Case c : { Case { 110.0, 0.25, 0.0 }, Case { 262.0, 0.8, 0.0 }, Case { 880.0, 0.25, 0.0 },
                          Case { 147.0, 0.25, 0.7 } })
        for (const double low : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.hz << " Hz, stiffness " << c.stiff << ", jawari " << c.jawari << " at " << low);
            StringSettings s;
            s.stiff = c.stiff;
            s.jawari = c.jawari;
            s.split = 0.3;
            // A pluck amplitude of 0.01 keeps the pluck's own burst small next to the 0.3 strike.
            s.amplitude = 0.01;
            s.decaySec = 1.0;
            const auto a = pulseResponse (low, c.hz, s, 2.5);
            // The same string at twice the rate. Below, bands within 40 dB of the loudest must
            // agree within 1 dB.
            const auto b = pulseResponse (2.0 * low, c.hz, s, 2.5);
            const auto la = test::thirdOctaveLevelsDb (a, low);
            const auto lb = test::thirdOctaveLevelsDb (b, 2.0 * low);
            // The buzzing string's 16 kHz band is left out: the loop's four-point fractional read
            // takes more off the top octave at 44.1 kHz, where it lies near half the rate.
            const double topHz = c.jawari > 0.0 ? 13000.0 : 17000.0;
            for (const size_t k : test::bandsNearTheLoudest (la, 40.0))
                if (centres[k] < topHz)
                    EXPECT_NEAR (lb[k], la[k], 1.0) << centres[k] << " Hz band";
            // The decay after the strike's first tenth of a second, whose windows would only fit the onset.
            const auto after = [] (const Signal& x, double rate) { return Signal (x.begin() + static_cast<long> (0.1 * rate), x.end()); };
            const double decayLow = test::decayTimeT60 (after (a, low), low);
            ASSERT_GT (decayLow, 0.0);
            // T60 after the first 0.1 s must agree within 5 % between the two rates.
            EXPECT_NEAR (test::decayTimeT60 (after (b, 2.0 * low), 2.0 * low) / decayLow, 1.0, 0.05) << decayLow << " s";
        }
}

//==============================================================================
namespace
{

/** A plucked string that is moved by `move` (stiffness or tuning) at changeSec, as a voice's control block does. */
test::StereoSignal renderMoved (double rate, double freqHz, const StringSettings& s, double seconds, double changeSec,
                                const std::function<void (VoiceString&)>& move)
{
    // move is called once, just before the sample at changeSec. An empty function leaves the
    // string untouched, giving the held reference renders.
    auto str = pluckedString (rate, freqHz, s);
    const auto total = static_cast<size_t> (seconds * rate);
    const auto changeAt = static_cast<size_t> (changeSec * rate);
    test::StereoSignal out { Signal (total), Signal (total) };
    for (size_t i = 0; i < total; ++i)
    {
        if (i == changeAt && move)
            move (*str);
        double feedback = 0.0;
        str->process (0.0, 0.0, 0.0, 1.0, out.left[i], out.right[i], feedback);
    }
    return out;
}

} // namespace

TEST (VoiceString, AStiffnessMovedWhileTheStringSoundsGlidesWithoutAClick)
{
    // The stiffness sets the dispersion pair's coefficient, and with it the partials' stretch and
    // the phase the loop's read makes room for. Stepped on a ringing string, from 0 (no pair in
    // the loop) or between two values, the string must go on unbroken.
    constexpr double kChangeSec = 0.3;
    constexpr double kSeconds = 0.6;
    struct Case
    {
        double from, to;
    };
    for (const double rate : { 48000.0, 96000.0 })
        for (const double hz : { 65.4, 220.0 })
            for (const Case c : { Case { 0.0, 1.0 }, Case { 1.0, 0.0 }, Case { 0.2, 0.9 } })
            {
                StringSettings s { .split = 0.5, .decaySec = 5.0, .hfDamping = 0.6, .amplitude = 0.8 };
                // A reference string held at one stiffness for the whole render, with no change.
                const auto held = [&] (double stiff) {
                    StringSettings h = s;
                    h.stiff = stiff;
                    return renderMoved (rate, hz, h, kSeconds, kChangeSec, {});
                };
                s.stiff = c.from;
                // Only the stiffness changes, through configure on the ringing string.
                const auto moved = renderMoved (rate, hz, s, kSeconds, kChangeSec, [&] (VoiceString& str) {
                    str.configure (s.decaySec, s.hfDamping, s.damp, c.to, s.jawari);
                });
                // The comparison window opens 5 ms before the change and runs to the end.
                const auto from = static_cast<size_t> ((kChangeSec - 0.005) * rate);
                // The moved render is judged against both held references: excess high frequencies
                // at most 3 dB, and any jump at most 1.2 times what the references allow.
                const test::EventExcess e = test::eventExcess (moved, held (c.from), held (c.to), rate, from, moved.left.size());
                const std::string where = "stiffness " + std::to_string (c.from) + " -> " + std::to_string (c.to) + ", "
                                          + std::to_string (hz) + " Hz at " + std::to_string (rate) + ": " + e.describe();
                EXPECT_LE (e.audibleHfExcessDb, 3.0) << where;
                EXPECT_LE (e.jumpRatio, 1.2) << where;
                // Each case's measured figures are printed whether or not it passes.
                std::printf ("  %s\n", where.c_str());
            }
}

TEST (VoiceString, AFarMoveOfItsLengthPlaysOnAtTheNewPitchWithoutABurst)
{
    // A plucked string retuned down by two octaves or one while it rings: its read must not race
    // back through the line (a burst of its last periods), and it sounds at its new pitch at once,
    // its fundamental standing to its old pitch as in a string struck there.
    constexpr double kChangeSec = 0.2;
    constexpr double kSeconds = 0.5;
    // Default stiffness and jawari, with lighter damping so the string still rings clearly at the
    // move.
    const StringSettings s { .decaySec = 4.0, .hfDamping = 0.2, .damp = 0.2, .amplitude = 1.0 };
    for (const double rate : { 48000.0, 96000.0 })
        for (const auto [fromHz, toHz] : { std::pair { 220.0, 55.0 }, std::pair { 220.0, 110.0 }, std::pair { 130.8, 98.0 } })
        {
            const auto held = [&] (double hz) { return renderMoved (rate, hz, s, kSeconds, kChangeSec, {}); };
            const auto moved = renderMoved (rate, fromHz, s, kSeconds, kChangeSec, [&] (VoiceString& str) {
                // The length is moved in a single tune call, as a voice's control block would.
                str.tune (toHz, s.split, false, s.decaySec, s.hfDamping, s.damp, s.stiff, s.jawari);
            });
            const auto before = held (fromHz);
            const auto after = held (toHz);
            const auto at = [rate] (double sec) { return static_cast<size_t> (sec * rate); };
            // The window runs from 10 ms before to 50 ms after the move, and the jump ratio may
            // not exceed 1, which rules out any burst.
            const test::EventExcess e = test::eventExcess (moved, before, after, rate, at (kChangeSec - 0.01), at (kChangeSec + 0.05));

            // From 20 to 220 ms after the move: the new fundamental against the old pitch.
            const auto balance = [&] (const test::StereoSignal& x) {
                const Signal w (x.left.begin() + static_cast<std::ptrdiff_t> (at (kChangeSec + 0.02)),
                                x.left.begin() + static_cast<std::ptrdiff_t> (at (kChangeSec + 0.22)));
                // The ratio of energy at the new pitch to energy at the old pitch, over 20 to 220
                // ms after the move.
                return test::magnitudeAt (w, rate, toHz) / test::magnitudeAt (w, rate, fromHz);
            };
            const std::string where = std::to_string (fromHz) + " -> " + std::to_string (toHz) + " Hz at " + std::to_string (rate)
                                      + ": jump x" + std::to_string (e.jumpRatio) + ", new fundamental / old pitch "
                                      + std::to_string (balance (moved)) + " (struck there " + std::to_string (balance (after)) + ")";
            EXPECT_LE (e.jumpRatio, 1.0) << where;
            // The moved string's balance must lie within a factor of two of a string held at the
            // new pitch from the start.
            EXPECT_GT (balance (moved), 0.5 * balance (after)) << where;
            EXPECT_LT (balance (moved), 2.0 * balance (after)) << where;
            std::printf ("  %s\n", where.c_str());
        }
}
