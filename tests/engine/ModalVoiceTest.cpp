/*
 * Tests ModalVoice through its public state and its per-sample render call, using GoogleTest and
 * the shared audio-analysis helpers. Each test makes a voice with preparedVoice, starts it with a
 * note, velocity, parameters and serial, renders whole buffers or single samples, and often calls
 * release before checking flags such as active and finishing, or fields such as levelScore,
 * attackEnv and bank. plainParams zeroes the modulation sources so that most tests see only the
 * behaviour under test. The rendered centre, left and right streams come back in a Render and are
 * folded to mono for level, click and spectrum checks. The later tests compare a voice at a host
 * rate with the same voice at twice that rate.
 */
#include "engine/DspMath.h"
#include "engine/ModalVoice.h"
#include "tuning/TuningTable.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tinar;
using tinar::test::Signal;

namespace
{

// Host rate for every test that does not pass its own; samplesOf converts seconds with it.
constexpr double kRate = 48000.0;

/** Three rendered outputs of one voice. */
struct Render
{
    // The three per-sample outputs of renderSample, kept in step so that index i is the same
    // instant in all three.
    Signal centre, left, right;

    // Folds to mono as centre plus half of each side: centre 0.2, left 0.4 and right 0.0 give 0.4.
    // Indexes left and right by centre's length, so all three must be at least that long.
    Signal mono() const
    {
        Signal m (centre.size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = centre[i] + 0.5 * (left[i] + right[i]);
        return m;
    }

    // Concatenates another render after this one, stream by stream, so single-sample or block
    // renders can be joined into one timeline.
    void append (const Render& r)
    {
        centre.insert (centre.end(), r.centre.begin(), r.centre.end());
        left.insert (left.end(), r.left.begin(), r.left.end());
        right.insert (right.end(), r.right.begin(), r.right.end());
    }
};

// Every voice in the file goes through prepare with a rate and a seed before its first start.
// Tests that compare determinism or rates rely on the seed being passed here.
std::unique_ptr<ModalVoice> preparedVoice (uint32_t seed = 1, double rate = kRate)
{
    auto v = std::make_unique<ModalVoice>();
    v->prepare (rate, seed);
    return v;
}

/** Parameters that keep a voice plain: no humanize, glide, chaos, orbit, FM, string or crash. */
ModelParams plainParams (int profile = 4)
{
    // Profile defaults to 4. Attack and release are zeroed too, so a start sounds at full level at
    // once and a release does not scale the output; tests that need either set it back.
    ModelParams p;
    p.profile = profile;
    p.humanize = 0.0;
    p.pitchGlide = 0.0;
    p.modalChaos = 0.0;
    p.modalOrbit = 0.0;
    p.modalFmDepth = 0.0;
    p.stringMix = 0.0;
    p.crashShimmer = 0.0;
    p.reverseSwell = 0.0;
    p.attackMs = 0.0;
    p.releaseSec = 0.0;
    return p;
}

// Calls renderSample once per sample with 0.0 for both leading inputs. The two trailing outputs
// are written into locals and dropped, so only centre, left and right are returned.
Render render (ModalVoice& v, const ModelParams& p, size_t samples)
{
    Render r;
    r.centre.resize (samples);
    r.left.resize (samples);
    r.right.resize (samples);
    for (size_t i = 0; i < samples; ++i)
    {
        double a = 0.0, b = 0.0;
        v.renderSample (0.0, 0.0, p, r.centre[i], r.left[i], r.right[i], a, b);
    }
    return r;
}

// Truncates toward zero: 0.0001 s gives 4 samples (4.8 truncated), and 0.05 s gives 2400.
size_t samplesOf (double seconds)
{
    return static_cast<size_t> (seconds * kRate);
}

// Sets the two release flags directly. Every release test in the file goes through this instead of
// a separate note-off call.
void release (ModalVoice& v)
{
    v.keyHeld = false;
    v.releasing = true;
}

// Amplitude ratio to decibels: 0.001 gives -60. A zero ratio gives negative infinity.
double dbOf (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

} // namespace

//==============================================================================
TEST (ModalVoice, IdleAndEndedVoicesWriteExactZero)
{
    // An idle voice that was prepared but never started must already write exact zeros, not merely
    // small values.
    auto v = preparedVoice();
    const ModelParams p = plainParams();
    EXPECT_TRUE (tinar::test::isExactSilence (render (*v, p, 2000).mono()));

    // A short release lets the voice run to its end within the 0.2 s rendered after the lift, so
    // active must be false before the silence checks.
    ModelParams shortRelease = p;
    shortRelease.releaseSec = 0.05;
    v->start (60, 0.9, shortRelease, 1, -1.0, 1, false);
    render (*v, shortRelease, samplesOf (0.05));
    release (*v);
    render (*v, shortRelease, samplesOf (0.2));
    ASSERT_FALSE (v->active);
    // After the voice ends, each stream and both string outputs must be exactly zero, checked
    // separately so that a stereo-only residue cannot cancel in the mono sum.
    const Render after = render (*v, shortRelease, 2000);
    EXPECT_TRUE (tinar::test::isExactSilence (after.centre));
    EXPECT_TRUE (tinar::test::isExactSilence (after.left));
    EXPECT_TRUE (tinar::test::isExactSilence (after.right));
    EXPECT_EQ (v->stringOutLeft, 0.0);
    EXPECT_EQ (v->stringOutRight, 0.0);

    v->start (60, 0.9, p, 2, -1.0, 1, false);
    render (*v, p, 500);
    // reset on a sounding voice must also give exact silence on the very next samples.
    v->reset();
    EXPECT_TRUE (tinar::test::isExactSilence (render (*v, p, 500).mono()));
}

TEST (ModalVoice, SameSeedRendersIdenticallyAndStaysFinite)
{
    // Every random source is switched on here, so both equality and difference depend on the seed:
    // seeds 7 and 7 must match sample for sample, and 8 must differ somewhere.
    ModelParams p;
    p.humanize = 0.8;
    p.modalChaos = 0.6;
    p.modalOrbit = 0.5;
    p.modalFmDepth = 0.4;
    p.crashShimmer = 0.7;
    auto a = preparedVoice (7);
    auto b = preparedVoice (7);
    auto c = preparedVoice (8);
    a->start (64, 1.0, p, 1, -1.0, 1, false);
    b->start (64, 1.0, p, 1, -1.0, 1, false);
    c->start (64, 1.0, p, 1, -1.0, 1, false);
    const Signal ra = render (*a, p, samplesOf (0.3)).mono();
    const Signal rb = render (*b, p, samplesOf (0.3)).mono();
    const Signal rc = render (*c, p, samplesOf (0.3)).mono();
    EXPECT_EQ (ra, rb);
    EXPECT_NE (ra, rc);
    EXPECT_TRUE (tinar::test::allFinite (ra));
    // Also guards against the trivial pass of two silent renders being equal.
    EXPECT_GT (tinar::test::peakAbs (ra), 1.0e-3);
}

//==============================================================================
TEST (ModalVoice, ReleaseFallsSixtyDecibelsAtReleaseTimeAndEndsAfterTheFade)
{
    // Both release times run the same checks. The decay is set to 30 s so that the held voice
    // barely falls over the measured span.
    for (const double releaseSec : { 0.25, 0.6 })
    {
        ModelParams p = plainParams();
        p.decaySec = 30.0;
        p.releaseSec = releaseSec;
        auto held = preparedVoice();
        auto released = preparedVoice();
        held->start (57, 0.8, p, 1, -1.0, 1, false);
        released->start (57, 0.8, p, 1, -1.0, 1, false);
        // Both voices share the 0.1 s lead, so they stay identical up to the release and differ
        // only by the release envelope afterwards.
        const size_t lead = samplesOf (0.1);
        render (*held, p, lead);
        render (*released, p, lead);
        release (*released);

        // The release scales the voice's output and nothing else, so the two voices' ratio is the envelope.
        const size_t span = samplesOf (releaseSec * 1.5);
        const Signal h = render (*held, p, span).mono();
        Render r;
        size_t endedAt = 0;
        // Renders one sample at a time to catch the exact sample where active drops. endedAt holds
        // the count of samples rendered since the release at that moment, and stays 0 if the voice
        // never ends within the span.
        for (size_t i = 0; i < span; ++i)
        {
            r.append (render (*released, p, 1));
            if (endedAt == 0 && ! released->active)
                endedAt = i + 1;
        }
        const Signal m = r.mono();

        const size_t at = samplesOf (releaseSec);
        const size_t window = samplesOf (0.01);
        // A 10 ms RMS window (480 samples) centred on the release time. For 0.25 s it spans
        // samples 11760 to 12240 after the release.
        const double ratio = tinar::test::rms (m, at - window / 2, window) / tinar::test::rms (h, at - window / 2, window);
        EXPECT_NEAR (dbOf (ratio), -60.0, 0.5) << "releaseSec " << releaseSec;

        // 1e-4 is reached at 4/3 of the release time; the 8 ms end fade follows.
        const double expectedEnd = releaseSec * 4.0 / 3.0 + 0.008;
        // For 0.25 s the expected end is 0.3333 + 0.008 = 0.3413 s, inside the 0.375 s span; for
        // 0.6 s it is 0.808 s within 0.9 s. The tolerance is three samples.
        EXPECT_NEAR (endedAt / kRate, expectedEnd, 3.0 / kRate) << "releaseSec " << releaseSec;
        // Every sample after the end must be exact zero.
        EXPECT_TRUE (tinar::test::isExactSilence (Signal (m.begin() + static_cast<long> (endedAt), m.end())));
    }
}

TEST (ModalVoice, WithoutReleaseTimeAReleasedVoiceRingsUntilItsLevelDiesAway)
{
    ModelParams p = plainParams();
    p.decaySec = 0.6;
    auto v = preparedVoice();
    v->start (60, 0.9, p, 1, -1.0, 1, false);
    render (*v, p, samplesOf (0.05));
    release (*v);

    // With releaseSec 0 the lift alone does not silence the voice: 0.3 s later it still sounds
    // above 1e-4 RMS over its last 50 ms.
    const Signal early = render (*v, p, samplesOf (0.3)).mono();
    EXPECT_TRUE (v->active);
    EXPECT_GT (tinar::test::rms (early, samplesOf (0.25), samplesOf (0.05)), 1.0e-4);

    size_t rendered = 0;
    const size_t limit = samplesOf (30.0);
    // Steps in 64-sample blocks until the end-of-voice rule sets finishing, capped at 30 s so that
    // a voice that never ends fails the assert instead of hanging.
    while (v->active && ! v->finishing && rendered < limit)
    {
        render (*v, p, 64);
        rendered += 64;
    }
    ASSERT_TRUE (v->finishing) << "the end-of-voice rule never fired";
    // finishing is expected only once levelScore has fallen below 1e-9, and 10 ms more must
    // complete the end.
    EXPECT_LT (v->levelScore, 1.0e-9);
    render (*v, p, samplesOf (0.01));
    EXPECT_FALSE (v->active);
}

TEST (ModalVoice, ALowVoiceWithChaosEndsWhileItsDecayIsModulated)
{
    // A decay switched up and down quickly keeps the low slots' coefficients gliding after the
    // release; the chaos and glide bends of a1 must not pump energy into them meanwhile.
    ModelParams p = plainParams (9);
    p.decaySec = 1.19;
    p.modalChaos = 0.007;
    p.pitchGlide = 1.0;
    auto v = preparedVoice (12345);
    v->start (30, 0.748, p, 1, 0.0, 1, false);
    render (*v, p, samplesOf (0.35));
    release (*v);

    constexpr size_t kBlock = 64;
    constexpr double kSwitchHz = 14.05;
    const size_t limit = samplesOf (8.0);
    size_t rendered = 0;
    ModelParams modulated = p;
    while (v->active && rendered < limit)
    {
        // The sign of a 14.05 Hz sine flips the decay about every 35.6 ms, so each half-period
        // spans roughly 27 blocks of 64 samples.
        const bool up = std::sin (kTwoPi * kSwitchHz * static_cast<double> (rendered) / kRate) > 0.0;
        // Doubling 1.2 octaves up and down: 1.19 s becomes about 2.73 s or 0.52 s.
        modulated.decaySec = p.decaySec * std::exp2 (up ? 1.2 : -1.2);
        // Only computeModes sees the modulated decay, while rendering continues with the unchanged
        // parameters, so the slots keep gliding toward targets that move before they settle.
        v->computeModes (modulated, false);
        render (*v, p, kBlock);
        rendered += kBlock;
    }
    EXPECT_FALSE (v->active) << "still sounding " << static_cast<double> (rendered) / kRate
                             << " s after release, levelScore " << v->levelScore;
}

TEST (ModalVoice, FreezeKeepsAReleasedVoiceSoundingAndBounded)
{
    ModelParams p = plainParams();
    p.decaySec = 0.5;
    // With full freeze the released voice is expected to keep sounding, never set finishing, and
    // stay finite with a peak under 4 over four seconds.
    p.modalFreeze = 1.0;
    auto v = preparedVoice();
    v->start (60, 1.0, p, 1, -1.0, 1, false);
    render (*v, p, samplesOf (0.05));
    release (*v);
    const Signal out = render (*v, p, samplesOf (4.0)).mono();
    EXPECT_TRUE (v->active);
    EXPECT_FALSE (v->finishing);
    EXPECT_TRUE (tinar::test::allFinite (out));
    EXPECT_LT (tinar::test::peakAbs (out), 4.0);
    EXPECT_GT (tinar::test::rms (out, samplesOf (3.5), samplesOf (0.5)), 1.0e-6);
}

//==============================================================================
TEST (ModalVoice, AttackLengthAndStartingLevel)
{
    struct Case
    {
        int profile;
        double attackMs;
        double startLevel;
        double effectiveMs; // 0: no attack
    };
    // Each case gives the starting attackEnv right after start and the attack length actually
    // used. A 0.25 ms request on profile 4 gives no attack, 900 ms is held to 500 ms, and profile
    // 8 never goes below 4.5 ms.
    const Case cases[] = {
        { 4, 0.0, 1.0, 0.0 },    { 4, 0.25, 1.0, 0.0 },  { 4, 1.0, 0.04, 1.0 },   { 4, 2.0, 0.04, 2.0 },
        { 4, 2.5, 0.0, 2.5 },    { 4, 40.0, 0.0, 40.0 }, { 4, 900.0, 0.0, 500.0 }, { 8, 0.0, 0.04, 4.5 },
        { 8, 2.0, 0.04, 4.5 },   { 8, 3.0, 0.0, 4.5 },   { 8, 10.0, 0.0, 10.0 },
    };
    for (const Case& c : cases)
    {
        ModelParams p = plainParams (c.profile);
        p.attackMs = c.attackMs;
        auto v = preparedVoice();
        v->start (60, 0.9, p, 1, -1.0, 1, false);
        EXPECT_EQ (v->attackEnv, c.startLevel) << c.profile << " " << c.attackMs;
        if (c.effectiveMs == 0.0)
        {
            EXPECT_EQ (v->attackInc, 0.0);
            continue;
        }
        // Samples needed to rise from the start level to 1: profile 8 with 0 ms gives 0.96 * 4.5 *
        // 48 = 207.36, so 208. The tiny subtraction keeps an exact product such as 2.5 ms from 0
        // (120 samples) from rounding up to 121.
        const auto attackSamples = static_cast<size_t> (std::ceil ((1.0 - c.startLevel) * c.effectiveMs * 0.001 * kRate - 1.0e-9));
        // One sample short of the end must still be below 1, and two more must land on exactly
        // 1.0, which pins the attack length to within a sample.
        render (*v, p, attackSamples - 1);
        EXPECT_LT (v->attackEnv, 1.0) << c.profile << " " << c.attackMs;
        render (*v, p, 2);
        EXPECT_EQ (v->attackEnv, 1.0) << c.profile << " " << c.attackMs;
    }
}

TEST (ModalVoice, ProfileEightRisesOverItsMinimumAttack)
{
    const ModelParams p = plainParams (8);
    auto v = preparedVoice();
    v->start (60, 1.0, p, 1, -1.0, 1, false);
    // The first 48 samples (1 ms) are compared with everything after 240 samples (5 ms), when the
    // attack has finished.
    const Signal out = render (*v, p, samplesOf (0.02)).mono();
    // 4.5 ms from 0.04: the first millisecond stays well under what follows the attack.
    EXPECT_LT (tinar::test::peakAbs (Signal (out.begin(), out.begin() + 48)),
               0.5 * tinar::test::peakAbs (Signal (out.begin() + 240, out.end())));
}

//==============================================================================
TEST (ModalVoice, RetriggerDampingFollowsTheAgeOfTheNote)
{
    struct Case
    {
        double ageSec;
        double damp;
    };
    // 0.12 + 0.88 / (1 + (t / 0.145)^2)
    const Case cases[] = { { 0.0, 1.0 },   { 0.02, 0.98357 }, { 0.145, 0.56 },
                           { 0.3, 0.28665 }, { 1.0, 0.13812 },  { 2.5, 0.12295 } };
    // Worked example from the formula above: at 0.3 s, (0.3 / 0.145)^2 = 4.28, so 0.12 + 0.88 /
    // 5.28 = 0.2867.
    const ModelParams p = plainParams();
    for (const Case& c : cases)
    {
        auto v = preparedVoice();
        v->start (60, 0.8, p, 1, -1.0, 1, false);
        // The age is the rendered time since the first start. The second start with serial 2
        // retriggers the same note, and the test expects the age to reset and the new serial to be
        // stored.
        render (*v, p, samplesOf (c.ageSec));
        v->start (60, 0.8, p, 2, -1.0, 1, false);
        EXPECT_NEAR (v->retriggerDamp, c.damp, 2.0e-4) << "age " << c.ageSec;
        EXPECT_EQ (v->ageSamples, 0);
        EXPECT_EQ (v->serial, 2u);
    }
}

TEST (ModalVoice, WhichStartsRetrigger)
{
    const ModelParams p = plainParams();
    struct Case
    {
        int note;
        int channel;
        bool matchChannel;
        bool finishing;
        bool retrigger;
    };
    // Same note retriggers unless channel matching is requested with a different channel. Another
    // note, or a voice already finishing, gets a fresh start.
    const Case cases[] = {
        { 60, 1, false, false, true }, { 60, 5, false, false, true }, { 60, 5, true, false, false },
        { 60, 1, true, false, true },  { 62, 1, false, false, false }, { 60, 1, false, true, false },
    };
    for (const Case& c : cases)
    {
        auto v = preparedVoice();
        v->start (60, 0.8, p, 1, -1.0, 1, false);
        render (*v, p, 480);
        // The finishing flag is forced before the second start, so the case covers a voice caught
        // at the end of its life.
        v->finishing = c.finishing;
        // In every case the start is expected to take the new channel and clear finishing, whether
        // it retriggers or not.
        v->start (c.note, 0.8, p, 2, -1.0, c.channel, c.matchChannel);
        // A retrigger keeps the modes ringing; a fresh start clears them.
        bool ringing = false;
        for (double y : v->bank.modeY)
            ringing = ringing || y != 0.0;
        EXPECT_EQ (ringing, c.retrigger) << c.note << " ch " << c.channel;
        EXPECT_EQ (v->retriggerDamp > 0.0, c.retrigger);
        EXPECT_EQ (v->channel, c.channel);
        EXPECT_FALSE (v->finishing);
    }
}

TEST (ModalVoice, AgeSaturatesInsteadOfWrapping)
{
    const ModelParams p = plainParams();
    auto v = preparedVoice();
    v->start (60, 0.8, p, 1, -1.0, 1, false);
    // Two below the int32 maximum. Four more samples would wrap without saturation, but the test
    // expects the age to stop at the maximum.
    v->ageSamples = std::numeric_limits<int32_t>::max() - 1;
    render (*v, p, 4);
    EXPECT_EQ (v->ageSamples, std::numeric_limits<int32_t>::max());
    v->start (60, 0.8, p, 2, -1.0, 1, false);
    // At the saturated age the damp formula's second term is practically zero, leaving its floor
    // of 0.12.
    EXPECT_NEAR (v->retriggerDamp, 0.12, 1.0e-9);
}

//==============================================================================
namespace
{

/** Largest click of the mono output in the samples right after a start at `at`. */
double clickAfter (const Signal& x, size_t at)
{
    // Takes 2000 samples either side of the start, so at must be at least 2000 and the signal must
    // run 2000 past it. The tests here put starts at 0.3 s, 14400 samples.
    const size_t from = at - 2000;
    const Signal part (x.begin() + static_cast<long> (from), x.begin() + static_cast<long> (at + 2000));
    return tinar::test::findLargestClick (part, 256).ratio;
}

} // namespace

TEST (ModalVoice, StealAndRetriggerDoNotClick)
{
    ModelParams p = plainParams (4);
    p.malletHardness = 0.2; // a soft mallet: the new strike itself is no click
    p.decaySec = 4.0;
    struct Case
    {
        const char* name;
        int secondNote;
        double secondGapSec; // > 0: a third start this long after the second
        int thirdNote;
    };
    // The second start comes at velocity 0.05, so any jump at the seam comes from the handover,
    // not from a loud new strike. The third case's 0.0001 s gap is only 4 samples, stealing again
    // before the first handover has settled.
    const Case cases[] = {
        { "steal", 67, 0.0, 0 },
        { "retrigger", 60, 0.0, 0 },
        { "steal twice", 67, 0.0001, 72 },
    };
    for (const Case& c : cases)
    {
        auto v = preparedVoice();
        v->start (60, 1.0, p, 1, -1.0, 1, false);
        Render r = render (*v, p, samplesOf (0.3));
        const size_t second = r.centre.size();
        v->start (c.secondNote, 0.05, p, 2, -1.0, 1, false);
        size_t third = 0;
        if (c.secondGapSec > 0.0)
        {
            r.append (render (*v, p, samplesOf (c.secondGapSec)));
            third = r.centre.size();
            v->start (c.thirdNote, 0.05, p, 3, -1.0, 1, false);
        }
        r.append (render (*v, p, samplesOf (0.2)));
        const Signal m = r.mono();
        // A largest click ratio under 8 is the limit for both the first and, when present, the
        // second handover.
        EXPECT_LT (clickAfter (m, second), 8.0) << c.name;
        if (third > 0)
            EXPECT_LT (clickAfter (m, third), 8.0) << c.name;
    }
}

TEST (ModalVoice, StolenVoiceFadesTheOldNoteThroughTheTail)
{
    ModelParams p = plainParams (4);
    p.decaySec = 4.0;
    auto v = preparedVoice();
    v->start (60, 1.0, p, 1, -1.0, 1, false);
    render (*v, p, samplesOf (0.3));
    // One extra sample is rendered alone so that its three outputs are the last heard values
    // before the steal.
    const Render last = render (*v, p, 1);
    v->start (72, 0.5, p, 2, -1.0, 1, false);
    // The steal is expected to copy those last centre, left and right samples into stealTail bit
    // for bit.
    EXPECT_EQ (v->stealTail[0], last.centre[0]);
    EXPECT_EQ (v->stealTail[1], last.left[0]);
    EXPECT_EQ (v->stealTail[2], last.right[0]);

    // A second steal hands over what was heard last: the second note plus the old tail, the
    // tail counted once.
    render (*v, p, 19);
    const double tailBefore = v->stealTail[0];
    const double heardLast = render (*v, p, 1).centre[0];
    v->start (76, 0.5, p, 3, -1.0, 1, false);
    // The test expects the new tail to equal the last heard centre sample plus (0.965 - 1.0) times
    // the previous tail, to within 1e-12.
    EXPECT_NEAR (v->stealTail[0], heardLast + (0.965 - 1.0) * tailBefore, 1.0e-12);

    // A fresh start on an idle voice begins without a tail.
    auto idle = preparedVoice();
    // A stale value is planted on an idle voice; a start there must clear it to 0.
    idle->stealTail[0] = 0.3;
    idle->start (60, 1.0, p, 1, -1.0, 1, false);
    EXPECT_EQ (idle->stealTail[0], 0.0);
}

TEST (ModalVoice, FreshStartClearsDisplayBarsAboveTheModeCount)
{
    const ModelParams p = plainParams (4);
    auto v = preparedVoice();
    // Fills slotLevel with 5.0 so that any slot a fresh start leaves alone is visible.
    ModalVoice::fillModeArray24 (v->bank.slotLevel, 5.0);
    v->start (118, 0.8, p, 1, -1.0, 1, false);
    // Note 118 is asserted to use fewer slots than kModeSlots, so the range from modeCount up to
    // kModeSlots is not empty and the loop below checks something.
    ASSERT_LT (v->bank.modeCount, kModeSlots);
    for (int k = v->bank.modeCount; k < kModeSlots; ++k)
        EXPECT_EQ (v->bank.slotLevel[k], 0.0) << k;
}

//==============================================================================
TEST (ModalVoice, ModalFmPutsSidebandsAtTheOscillatorOffsets)
{
    auto v = preparedVoice();
    // applyModalFm is driven directly with fmDepth and fmPhaseInc set by hand, bypassing start and
    // any parameter glide.
    v->fmDepth = 0.5;
    const double carrier = 1000.0;
    const double fm = 310.0;
    v->fmPhaseInc = kTwoPi * fm / kRate;
    const size_t n = samplesOf (0.5);
    Signal centre (n), left (n);
    for (size_t i = 0; i < n; ++i)
    {
        double c = std::sin (kTwoPi * carrier * static_cast<double> (i) / kRate);
        double l = c, r = c;
        v->applyModalFm (c, l, r);
        centre[i] = c;
        left[i] = l;
    }
    using tinar::test::magnitudeAt;
    // Each product of a sine with the carrier splits into two sidebands of half its weight, which
    // gives the 0.31 and 0.825 factors. With fmDepth 0.5, b = 0.39: centre 0.121 / 0.836 = 0.145
    // (about -16.8 dB), left 0.322 / 0.805 = 0.40 (about -8.0 dB).
    const double b = 0.78 * v->fmDepth;
    // centre: c (1 - 0.42 b) + 0.62 b sin(phase) c; left: (1 - 0.5 b) l + 1.65 b sin(phase) l
    const double centreSideband = 0.31 * b / (1.0 - 0.42 * b);
    const double leftSideband = 0.825 * b / (1.0 - 0.5 * b);
    for (const double hz : { carrier - fm, carrier + fm })
    {
        EXPECT_NEAR (dbOf (magnitudeAt (centre, kRate, hz) / magnitudeAt (centre, kRate, carrier)), dbOf (centreSideband), 1.0) << hz;
        EXPECT_NEAR (dbOf (magnitudeAt (left, kRate, hz) / magnitudeAt (left, kRate, carrier)), dbOf (leftSideband), 1.0) << hz;
    }
    // 1657 Hz lies off the first-order sidebands and off 2 x 310 Hz from the carrier. It must stay
    // 60 dB under the carrier, so no broadband spread appears.
    EXPECT_LT (magnitudeAt (centre, kRate, carrier + 2.0 * fm + 37.0), 1.0e-3 * magnitudeAt (centre, kRate, carrier));
}

TEST (ModalVoice, ModalFmPhaseStaysInOneTurnWhateverTheIncrement)
{
    auto v = preparedVoice();
    v->fmDepth = 0.3;
    // An increment of 7.3 turns per sample. The phase must still be wrapped into [0, 2π) after
    // every call, and the outputs must stay finite.
    v->fmPhaseInc = 7.3 * kTwoPi;
    for (int i = 0; i < 1000; ++i)
    {
        double c = 0.1, l = 0.1, r = 0.1;
        v->applyModalFm (c, l, r);
        ASSERT_GE (v->fmPhase, 0.0);
        ASSERT_LT (v->fmPhase, kTwoPi);
        ASSERT_TRUE (std::isfinite (c + l + r));
    }
}

TEST (ModalVoice, RenderedModalFmAddsSidebandsAroundTheFundamental)
{
    ModelParams p = plainParams (4);
    p.velocitySens = 0.0;
    // Velocity sensitivity is off so that both voices strike alike and differ only in FM depth.
    p.modalFmRatio = 0.5;
    auto plain = preparedVoice();
    auto fm = preparedVoice();
    ModelParams withFm = p;
    withFm.modalFmDepth = 0.6;
    plain->start (57, 0.6, p, 1, -1.0, 1, false);
    fm->start (57, 0.6, withFm, 1, -1.0, 1, false);
    const double f0 = plain->noteFreq;
    const Signal a = render (*plain, p, samplesOf (0.6)).centre;
    const Signal b = render (*fm, withFm, samplesOf (0.6)).centre;
    // The first 0.1 s is dropped so that the onset does not colour the spectra.
    const Signal ta (a.begin() + samplesOf (0.1), a.end());
    const Signal tb (b.begin() + samplesOf (0.1), b.end());
    using tinar::test::magnitudeAt;
    // The oscillator runs at half the note: sidebands at 0.5 and 1.5 times the fundamental.
    for (const double hz : { 0.5 * f0, 1.5 * f0 })
        EXPECT_GT (magnitudeAt (tb, kRate, hz), 10.0 * magnitudeAt (ta, kRate, hz)) << hz;
    // The modes themselves do not move.
    EXPECT_EQ (fm->bank.modeFreq[0], plain->bank.modeFreq[0]);
    const double plainHz = tinar::test::dominantFrequencyHz (ta, kRate, 0.8 * f0, 1.2 * f0);
    const double fmHz = tinar::test::dominantFrequencyHz (tb, kRate, 0.8 * f0, 1.2 * f0);
    EXPECT_NEAR (tinar::test::centsBetween (fmHz, plainHz), 0.0, 1.0);
}

//==============================================================================
TEST (ModalVoice, RenderedFundamentalMatchesTheTuningTable)
{
    TuningTable table;
    table.fill12Tet (440.0);
    // A retuned entry that a 12-TET fill would not give; start receives it through its frequency
    // argument like the other table values.
    table.frequency[64] = 337.5; // a retuned note reaches the voice through freqHz
    for (const int profile : { 0, 4, 7 })
        for (const int note : { 45, 64, 76 })
        {
            ModelParams p = plainParams (profile);
            p.decaySec = 4.0;
            auto v = preparedVoice();
            // Velocity 0.25 keeps the strike soft, and the 4 s decay leaves a measurable tail
            // after 1.5 s.
            v->start (note, 0.25, p, 1, table.frequency[note], 1, false);
            const Signal out = render (*v, p, samplesOf (2.5)).centre;
            // The quiet tail, once the amplitude-dependent stiffening has let go.
            const Signal tail (out.begin() + samplesOf (1.5), out.end());
            const double hz = table.frequency[note];
            const double measured = tinar::test::dominantFrequencyHz (tail, kRate, 0.9 * hz, 1.1 * hz);
            // Within 2 cents of the table's frequency, searching only from 10 % below to 10 %
            // above it.
            EXPECT_NEAR (tinar::test::centsBetween (measured, hz), 0.0, 2.0) << "profile " << profile << " note " << note;
        }
}

//==============================================================================
TEST (ModalVoice, CrashNoiseFollowsTheHighBandOnlyWhenEnabled)
{
    ModelParams p = plainParams (14);
    p.malletHardness = 1.0;
    p.decaySec = 1.0;
    // One voice per setting: with crash off the envelope must stay exactly 0 over 200 blocks of 48
    // samples (0.2 s), with crash on it must pass 0.01.
    for (const double crash : { 0.0, 0.9 })
    {
        p.crashShimmer = crash;
        auto v = preparedVoice();
        v->start (84, 1.0, p, 1, -1.0, 1, false);
        double largest = 0.0;
        for (int i = 0; i < 200; ++i)
        {
            render (*v, p, 48);
            largest = std::max (largest, v->crashEnv);
        }
        if (crash == 0.0)
            EXPECT_EQ (largest, 0.0);
        else
            EXPECT_GT (largest, 0.01);
        release (*v);
        render (*v, p, samplesOf (6.0));
        // After a release and 6 s of rendering, the crash envelope must be exactly 0 whether it
        // was ever raised or not.
        EXPECT_EQ (v->crashEnv, 0.0) << crash;
    }
}

TEST (ModalVoice, GlidesSettleOnTheirTargetsAndRotorsStayUnit)
{
    ModelParams p = plainParams (4);
    p.decaySec = 8.0;
    p.humanize = 0.5;
    auto v = preparedVoice();
    v->start (60, 0.8, p, 1, -1.0, 1, false);
    render (*v, p, 1000);

    ModelParams moved = p;
    moved.decaySec = 2.0;
    moved.brightness = 0.2;
    moved.modalFmDepth = 0.5;
    // Moving decay, brightness and FM depth at once must start a ramp rather than jump: after 10
    // samples a1 has moved but not yet reached its target.
    v->computeModes (moved, false);
    ASSERT_TRUE (v->bank.rampActive);
    const double a1Before = v->bank.a1[0];
    render (*v, moved, 10);
    EXPECT_NE (v->bank.a1[0], a1Before);
    EXPECT_NE (v->bank.a1[0], v->bank.a1Target[0]);

    // A second is enough for the ramp to end with a1, gainCentre and fmDepth equal to their
    // targets exactly, not just close.
    render (*v, moved, samplesOf (1.0));
    EXPECT_FALSE (v->bank.rampActive);
    EXPECT_EQ (v->fmDepth, v->fmDepthTarget);
    for (int k = 0; k < kModeSlots; ++k)
    {
        EXPECT_EQ (v->bank.a1[k], v->bank.a1Target[k]) << k;
        EXPECT_EQ (v->bank.gainCentre[k], v->bank.gainCentreTarget[k]) << k;
    }

    render (*v, moved, samplesOf (4.0));
    // After four more seconds each wobble rotor's c² + s² must still be 1 to within 1e-9, so long
    // runs do not let its magnitude drift.
    for (const ModalVoice::Rotor* r : { &v->wobbleRotor[0], &v->wobbleRotor[1], &v->wobbleRotor[2] })
        EXPECT_NEAR (r->c * r->c + r->s * r->s, 1.0, 1.0e-9);
}

TEST (ModalVoice, MixedInStringSoundsAndHoldsTheVoiceUntilItFallsSilent)
{
    ModelParams p = plainParams (4);
    p.stringMix = 0.6;
    p.decaySec = 0.8;
    auto v = preparedVoice();
    v->start (57, 0.9, p, 1, -1.0, 1, false);
    ASSERT_TRUE (v->string.active);
    Signal stringLeft;
    // Renders one sample at a time so that stringOutLeft is read after each; it only holds the
    // latest sample.
    for (size_t i = 0; i < samplesOf (0.3); ++i)
    {
        render (*v, p, 1);
        stringLeft.push_back (v->stringOutLeft);
    }
    EXPECT_GT (tinar::test::peakAbs (stringLeft), 1.0e-3);
    EXPECT_TRUE (tinar::test::allFinite (stringLeft));

    release (*v);
    size_t rendered = 0;
    while (v->active && rendered < samplesOf (30.0))
    {
        render (*v, p, 64);
        rendered += 64;
        // Once finishing is set the string must already be inactive, so the string cannot keep a
        // finishing voice alive.
        if (v->finishing)
            EXPECT_FALSE (v->string.active);
    }
    EXPECT_FALSE (v->active);
    EXPECT_EQ (v->stringOutLeft, 0.0);
    EXPECT_EQ (v->stringOutRight, 0.0);
}

TEST (ModalVoice, NonlinearNoteBentFarDownStillEndsAfterRelease)
{
    // The nonlinear model measures its energy against the fundamental the slots sound at. Measured
    // against the unbent note, a high note bent four octaves down was pushed sixteen times too
    // hard: it rang on by itself, above its strike level, and never ended.
    for (double bend : { 0.0, -24.0, -48.0 })
    {
        SCOPED_TRACE (bend);
        auto v = preparedVoice (7);
        ModelParams p = plainParams (9);
        p.pitchGlide = 0.96;
        p.nonlinearDrive = 1.0;
        p.modalChaos = 0.46;
        p.decaySec = 2.65;
        p.pitchOffsetSemis = bend;
        v->start (91, 1.0, p, 1, -1.0, 1, false);
        render (*v, p, samplesOf (0.5));
        release (*v);

        double peak = 0.0;
        size_t rendered = 0;
        // Three decay times plus 2.5 s: 10.45 s with this decay.
        const size_t limit = samplesOf (3.0 * p.decaySec + 2.5);
        while (v->active && rendered < limit)
        {
            render (*v, p, 64);
            rendered += 64;
            peak = std::max (peak, v->levelScore);
        }
        EXPECT_FALSE (v->active) << "level " << v->levelScore;
        // levelScore is sampled after every block from the release on, and its peak must stay
        // under 2, so a far bend cannot push the level up.
        EXPECT_LT (peak, 2.0);
    }
}

TEST (ModalVoice, LevelMeasureRepairsBrokenAndRunawaySlotsAndLeavesTheOthers)
{
    // Each kind of broken slot alone and beside healthy ones: NaN or infinity in either state is
    // cleared, a runaway displacement (above 8) is pulled back and held within 24.
    auto v = preparedVoice();
    const ModelParams p = plainParams();
    v->start (48, 0.9, p, 1, -1.0, 1, false);
    render (*v, p, 400);
    ASSERT_GE (v->bank.modeCount, 8);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int slot;
        double y, yPrev;
        double wantY, wantYPrev;
    };
    // Slot 3: 20 * 0.985 = 19.7, and 30 * 0.985 = 29.55 is held to 24. Slot 5: only y is past 8 in
    // magnitude, yet both states are scaled, giving -8.865 and -0.985.
    const Case cases[] = {
        { 1, nan, 0.1, 0.0, 0.0 },   { 2, 0.1, inf, 0.0, 0.0 },          { 3, 20.0, 30.0, 20.0 * 0.985, 24.0 },
        { 4, -inf, 0.1, 0.0, 0.0 },  { 5, -9.0, -1.0, -9.0 * 0.985, -0.985 }, { 6, 0.1, -nan, 0.0, 0.0 },
    };
    // Each case breaks a copy of the same rendered voice, so every case starts from identical
    // state. The unbroken copy gives the values every other slot must keep.
    ModalVoice healthy = *v;
    healthy.measureLevels();
    for (const Case& c : cases)
    {
        // Only one slot is broken per case, and every other slot must match the healthy copy
        // exactly.
        ModalVoice broken = *v;
        broken.bank.modeY[c.slot] = c.y;
        broken.bank.modeYPrev[c.slot] = c.yPrev;
        broken.measureLevels();
        EXPECT_EQ (broken.bank.modeY[c.slot], c.wantY) << c.slot;
        EXPECT_EQ (broken.bank.modeYPrev[c.slot], c.wantYPrev) << c.slot;
        for (int k = 0; k < kModeSlots; ++k)
            if (k != c.slot)
            {
                EXPECT_EQ (broken.bank.modeY[k], healthy.bank.modeY[k]) << c.slot << " " << k;
                EXPECT_EQ (broken.bank.modeYPrev[k], healthy.bank.modeYPrev[k]) << c.slot << " " << k;
            }
        EXPECT_TRUE (std::isfinite (broken.levelScore)) << c.slot;
        EXPECT_TRUE (std::isfinite (broken.bank.peakEnergy)) << c.slot;
    }
    // A healthy voice's slots come through the measure untouched.
    for (int k = 0; k < kModeSlots; ++k)
    {
        EXPECT_EQ (healthy.bank.modeY[k], v->bank.modeY[k]) << k;
        EXPECT_EQ (healthy.bank.modeYPrev[k], v->bank.modeYPrev[k]) << k;
    }
}

namespace
{
/** A voice of the default sound on one profile, struck at velocity 0.8 and rendered for seconds, as mono. */
Signal renderDefaultNote (int profile, int note, double rate, double seconds)
{
    // Default parameters apart from the profile, seed 7, so both rates of one comparison start
    // from the same random state.
    ModelParams p;
    p.profile = profile;
    auto v = preparedVoice (7, rate);
    v->start (note, 0.8, p, 1, -1.0, 1, false);
    Render r;
    r.centre.resize (static_cast<size_t> (seconds * rate));
    r.left.resize (r.centre.size());
    r.right.resize (r.centre.size());
    for (size_t i = 0; i < r.centre.size(); ++i)
    {
        double a = 0.0, b = 0.0;
        v->renderSample (0.0, 0.0, p, r.centre[i], r.left[i], r.right[i], a, b);
    }
    return r.mono();
}

// Parameterised over profile numbers; each instance runs every note at both base rates.
class ModalVoiceAtHighRates : public testing::TestWithParam<int>
{
};
} // namespace

// From 88.2 kHz up the bank runs once per host sample, at the internal rate that half the host
// rate uses: the same note must sound alike in everything a listener hears.
TEST_P (ModalVoiceAtHighRates, SoundsAsAtHalfTheRate)
{
    const int profile = GetParam();
    constexpr double kSeconds = 0.7, kStart = 0.05, kWindow = 0.25, kLater = 0.35;
    for (const double low : { 44100.0, 48000.0 })
    {
        // Only exact doublings are compared: 44.1 kHz with 88.2 kHz and 48 kHz with 96 kHz.
        const double high = 2.0 * low;
        for (const int note : { 36, 60, 88 })
        {
            SCOPED_TRACE (testing::Message() << "profile " << profile << " note " << note << " at " << high);
            // Both renders are analysed with identical analysis arguments (band, partial count and
            // time points), so any difference comes from the voice.
            const auto a = test::decayingPartials (renderDefaultNote (profile, note, low, kSeconds), low, 20.0, 16000.0,
                                                   8, kStart, kWindow, kLater);
            const auto b = test::decayingPartials (renderDefaultNote (profile, note, high, kSeconds), high, 20.0,
                                                   16000.0, 8, kStart, kWindow, kLater);
            ASSERT_GE (a.size(), 1u);
            // Each partial found at the lower rate is paired with the nearest-frequency partial at
            // the higher rate. They must agree within 0.5 cents, 0.5 dB and a 2 % decay ratio, or
            // both lack a finite decay.
            for (const auto& pa : a)
            {
                const auto nearest = std::min_element (b.begin(), b.end(), [&] (const auto& x, const auto& y) {
                    return std::abs (x.hz - pa.hz) < std::abs (y.hz - pa.hz);
                });
                ASSERT_NE (nearest, b.end());
                SCOPED_TRACE (testing::Message() << "partial at " << pa.hz << " Hz");
                EXPECT_LT (std::abs (test::centsBetween (nearest->hz, pa.hz)), 0.5);
                EXPECT_NEAR (nearest->levelDb, pa.levelDb, 0.5);
                if (std::isfinite (pa.decaySec) && std::isfinite (nearest->decaySec))
                    EXPECT_NEAR (nearest->decaySec / pa.decaySec, 1.0, 0.02) << pa.decaySec << " s";
                else
                    EXPECT_EQ (std::isfinite (pa.decaySec), std::isfinite (nearest->decaySec));
            }
        }
    }
}

// Names each instance after its profile number, for example Profile4, and covers every profile
// from 0 below kNumInstrumentProfiles.
INSTANTIATE_TEST_SUITE_P (EveryProfile, ModalVoiceAtHighRates, testing::Range (0, kNumInstrumentProfiles),
                          [] (const testing::TestParamInfo<int>& info) { return "Profile" + std::to_string (info.param); });

// A change of the sound glides the slots toward it once per pair of internal samples, so the
// glide takes as long at 88.2 and 96 kHz as at half the rate.
TEST (ModalVoice, GlidesTakeTheSameTimeAtTwiceTheRate)
{
    ModelParams p = plainParams (4);
    p.decaySec = 8.0;
    ModelParams moved = p;
    moved.decaySec = 2.0;
    moved.brightness = 0.2;
    moved.ratioStretch = 0.1;
    for (const double low : { 44100.0, 48000.0 })
    {
        // Settle time in seconds at the base rate (index 0) and at twice it (index 1).
        double settleSec[2] {};
        for (int i = 0; i < 2; ++i)
        {
            const double rate = low * (i + 1);
            auto v = preparedVoice (1, rate);
            v->start (60, 0.8, p, 1, -1.0, 1, false);
            render (*v, p, static_cast<size_t> (0.05 * rate));
            v->computeModes (moved, false);
            ASSERT_TRUE (v->bank.rampActive);
            size_t n = 0;
            // Counts single-sample renders until rampActive clears, capped at 2 s.
            while (v->bank.rampActive && n < static_cast<size_t> (2.0 * rate))
            {
                render (*v, moved, 1);
                ++n;
            }
            settleSec[i] = static_cast<double> (n) / rate;
        }
        SCOPED_TRACE (low);
        EXPECT_GT (settleSec[0], 0.005);
        // Must agree within two samples of the lower rate, and the ramp must last over 5 ms so
        // that the comparison measures a real glide.
        EXPECT_NEAR (settleSec[1], settleSec[0], 2.0 / low);
    }
}

// Chaos and orbit move with random walks that draw from the voice's random state: at twice the
// rate they draw the same values in the same order at the same moments, so the voice's later
// draws (the next note's humanize among them) stay those of half the rate.
TEST (ModalVoice, RandomWalksDrawAsAtHalfTheRate)
{
    ModelParams p = plainParams (4);
    p.modalChaos = 0.6;
    p.modalOrbit = 0.7;
    p.decaySec = 6.0;
    for (const double low : { 44100.0, 48000.0 })
    {
        // Per rate, the time and new value of every sample on which the random state changed.
        std::vector<std::pair<double, uint32_t>> draws[2];
        for (int i = 0; i < 2; ++i)
        {
            const double rate = low * (i + 1);
            auto v = preparedVoice (3, rate);
            v->start (60, 0.8, p, 1, -1.0, 1, false);
            uint32_t last = v->rng;
            for (size_t n = 0; n < static_cast<size_t> (3.0 * rate); ++n)
            {
                render (*v, p, 1);
                // Any change of rng counts as one draw, whatever consumed it.
                if (v->rng != last)
                    draws[i].push_back ({ static_cast<double> (n) / rate, v->rng });
                last = v->rng;
            }
        }
        SCOPED_TRACE (low);
        ASSERT_GT (draws[0].size(), 60u);
        // Both rates must make the same number of draws, with identical values, each within one
        // low-rate sample of its counterpart.
        ASSERT_EQ (draws[1].size(), draws[0].size());
        for (size_t k = 0; k < draws[0].size(); ++k)
        {
            EXPECT_EQ (draws[1][k].second, draws[0][k].second) << "draw " << k;
            EXPECT_NEAR (draws[1][k].first, draws[0][k].first, 1.0 / low) << "draw " << k;
        }
    }
}

// A silent companion lives while the coupling drives it, and the end test reads that drive on
// one sample: a swinging drive passes near 0 on some, so at twice the rate the test looks only
// on the samples of half the rate, and the voice ends when it ends there.
TEST (ModalVoice, ACompanionKeptBySwingingDriveEndsAsAtHalfTheRate)
{
    const ModelParams p = plainParams (4);
    for (const double low : { 44100.0, 48000.0 })
        for (const double amplitude : { 3.0e-3, 1.0e-2 })
            for (const double hz : { 31.0, 97.0, 313.0 })
            {
                double lifeSec[2] {};
                for (int i = 0; i < 2; ++i)
                {
                    const double rate = low * (i + 1);
                    auto v = preparedVoice (1, rate);
                    // A voice started by startSympathetic has no strike of its own: it lives only
                    // on the drive passed as renderSample's second argument.
                    v->startSympathetic (84, p, 1, -1.0);
                    size_t n = 0;
                    for (; v->active && n < static_cast<size_t> (5.0 * rate); ++n)
                    {
                        double c = 0.0, l = 0.0, r = 0.0, a = 0.0, b = 0.0;
                        // The 0.3 rad offset keeps the drive from starting at exactly 0.
                        const double drive = amplitude * std::sin (kTwoPi * hz * static_cast<double> (n) / rate + 0.3);
                        v->renderSample (0.0, drive, p, c, l, r, a, b);
                    }
                    lifeSec[i] = static_cast<double> (n) / rate;
                }
                SCOPED_TRACE (testing::Message() << low << " Hz, drive " << amplitude << " at " << hz << " Hz");
                EXPECT_GT (lifeSec[0], 0.04);
                EXPECT_LT (lifeSec[0], 4.0);
                // The companion must live between 0.04 s and 4 s, and its life at twice the rate
                // must match within two low-rate samples, for every amplitude and drive frequency.
                EXPECT_NEAR (lifeSec[1], lifeSec[0], 2.0 / low);
            }
}
