/*
 * Tests the stereo body resonator by building instances with makeBody (prepare, then configure),
 * feeding them one Input per sample through render, and checking what comes out or what their
 * exposed fields hold. The checks cover rate-dependent tap tables, the cavity and air band-pass
 * shapes (read back as frequency responses), channel symmetry, the gong wobble, the tamer, gliding
 * versus jumping configuration, and reset, decay and sleep. The flag passed last to configure
 * decides whether new settings apply at once (true) or glide (false).
 */
#include "engine/BodyResonator.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace tinar;
using tinar::test::Signal;

namespace
{
// Default body settings, passed to configure in field order; a default-constructed Settings ({})
// uses these values.
struct Settings
{
    double cavityFreq = 245.0;
    double bodyAir = 0.35;
    double radiationSheen = 0.55;
    double wobbleHz = 0.0;
    double stereoSpread = 0.65;
    double subBody = 0.0;
};

// One sample's five inputs, passed to process in this order; zero-initialised, so Input {} is one
// sample of silence.
struct Input
{
    double drive = 0.0, left = 0.0, right = 0.0, shellLeft = 0.0, shellRight = 0.0;
};

using Stereo = test::StereoSignal;

// The default of true applies every setting at once; the tests pass false to make settings glide
// as if a voice were sounding.
void configure (BodyResonator& body, const Settings& s, bool noVoiceSounding = true)
{
    body.configure (s.cavityFreq, s.bodyAir, s.radiationSheen, s.wobbleHz, s.stereoSpread, s.subBody, noVoiceSounding);
}

// prepare comes before configure so the settings are applied at the prepared rate; the body is
// returned by value and the tests keep working with that copy.
BodyResonator makeBody (double fs, const Settings& s)
{
    BodyResonator body;
    body.prepare (fs);
    configure (body, s);
    return body;
}

// source is called with n from 0 to length - 1 on every call, so a second render restarts at 0 and
// callers that continue a signal must offset n themselves.
template <typename Source>
Stereo render (BodyResonator& body, size_t length, Source source)
{
    Stereo out;
    out.left.reserve (length);
    out.right.reserve (length);
    for (size_t n = 0; n < length; ++n)
    {
        const Input in = source (n);
        const Output y = body.process ({ in.drive, in.left, in.right, in.shellLeft, in.shellRight });
        out.left.push_back (y.left);
        out.right.push_back (y.right);
    }
    return out;
}

// Dividing the 32-bit xorshift output by 2^32 maps it to [0, 1), and subtracting 0.5 gives [-0.5,
// 0.5): an output of 0 gives -0.5. Resetting the seed replays the same sequence.
double noise (uint32_t& seed)
{
    return static_cast<double> (xorshift32 (seed)) / 4294967296.0 - 0.5;
}

// Evaluates the biquad, with a0 taken as 1, at z^-1 = e^(-jω) where ω = 2π·hz/fs; at hz = fs/4,
// for example, z1 = -j and z2 = -1.
double magnitudeResponse (const BodyResonator::BiquadCoefficients& c, double hz, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -kTwoPi * hz / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

/** q of a band-pass from its -3 dB points, found by bisection either side of the centre. */
double measuredQ (const BodyResonator::BiquadCoefficients& c, double centreHz, double fs)
{
    // 1/√2 is the -3 dB amplitude.
    const double half = std::sqrt (0.5);
    // Bisects between a frequency inside the passband and one outside it. Sixty halvings shrink
    // the interval below double precision. The inside end is returned, so the edge is never
    // overstated. This assumes the response falls steadily on each side of the centre.
    const auto edge = [&] (double inside, double outside) {
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (inside + outside);
            (magnitudeResponse (c, mid, fs) > half ? inside : outside) = mid;
        }
        return inside;
    };
    // The upper edge is searched up to 0.49·fs and the lower one down to 1 Hz; Q is the centre
    // over the bandwidth. With edges at 300 and 200 Hz around 245 Hz, Q = 245 / 100 = 2.45.
    return centreHz / (edge (centreHz, fs * 0.49) - edge (centreHz, 1.0));
}
} // namespace

// The expected tap positions for each rate are compared exactly. A 4000 Hz rate is expected to
// produce the same tables as 8000 Hz.
TEST (BodyResonator, TapTablesFollowTheRate)
{
    struct Case
    {
        double fs;
        int left[6], right[6], shortTap;
    };
    const Case cases[] = {
        { 48000.0, { 110, 235, 398, 580, 801, 1070 }, { 148, 292, 465, 686, 916, 1233 }, 20 },
        { 8000.0, { 18, 39, 66, 96, 133, 178 }, { 24, 48, 77, 114, 152, 205 }, 4 },
        { 4000.0, { 18, 39, 66, 96, 133, 178 }, { 24, 48, 77, 114, 152, 205 }, 4 }, // raised to 8000
        // From 88.2 kHz up, whole samples of half the rate: every reflection keeps its time.
        { 96000.0, { 220, 470, 796, 1160, 1602, 2140 }, { 296, 584, 930, 1372, 1832, 2466 }, 40 },
        { 192000.0, { 440, 940, 1592, 2322, 3206, 4280 }, { 594, 1170, 1862, 2744, 3666, 4934 }, 64 },
    };
    for (const Case& t : cases)
    {
        const BodyResonator body = makeBody (t.fs, {});
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (body.leftTaps[i], t.left[i]) << t.fs << " Hz, left tap " << i;
            EXPECT_EQ (body.rightTaps[i], t.right[i]) << t.fs << " Hz, right tap " << i;
        }
        EXPECT_EQ (body.shortTap, t.shortTap) << t.fs << " Hz";
    }
}

// The cavity peaks at unity at its held centre, with Q 2.0 below 140 Hz and 2.4 from 140 Hz.
// Requests are held to 65–420 Hz. The air band sits at 1.4 times that centre (245 → 343, 420 →
// 588), but the 20 Hz case expects 110 Hz rather than 91 Hz. The air band's Q is always 2.2.
TEST (BodyResonator, CavityQSwitchesAt140HzAndBandsAreHeldInRange)
{
    constexpr double fs = 48000.0;
    struct Case
    {
        double cavityFreq, cavityHz, cavityQ, airHz;
    };
    const Case cases[] = {
        { 139.0, 139.0, 2.0, 194.6 },
        { 140.0, 140.0, 2.4, 196.0 },
        { 20.0, 65.0, 2.0, 110.0 },
        { 245.0, 245.0, 2.4, 343.0 },
        { 2000.0, 420.0, 2.4, 588.0 },
    };
    for (const Case& t : cases)
    {
        Settings s;
        s.cavityFreq = t.cavityFreq;
        const BodyResonator body = makeBody (fs, s);
        // Unity gain at the centre is checked to 1e-9, so the band-pass must be peak-normalised,
        // not just close.
        EXPECT_NEAR (magnitudeResponse (body.cavity, t.cavityHz, fs), 1.0, 1e-9) << t.cavityFreq;
        EXPECT_NEAR (measuredQ (body.cavity, t.cavityHz, fs), t.cavityQ, 0.01) << t.cavityFreq;
        EXPECT_NEAR (magnitudeResponse (body.airBand, t.airHz, fs), 1.0, 1e-9) << t.cavityFreq;
        EXPECT_NEAR (measuredQ (body.airBand, t.airHz, fs), 2.2, 0.01) << t.cavityFreq;
    }
}

// With no spread and no wobble, identical left and right inputs must stay bit-identical, even with
// sub-body and sheen set high.
TEST (BodyResonator, NoSpreadAndNoWobbleKeepIdenticalInputsIdentical)
{
    Settings s;
    s.stereoSpread = 0.0;
    s.subBody = 0.7;
    s.radiationSheen = 0.9;
    BodyResonator body = makeBody (48000.0, s);
    uint32_t seed = 99;
    // Each sample draws x, then d, then sh from one seed; resetting the seed to 99 for the wide
    // body below replays the same inputs.
    const Stereo out = render (body, 24000, [&] (size_t) {
        const double x = noise (seed), d = noise (seed), sh = 0.3 * noise (seed);
        return Input { d, x, x, sh, sh };
    });
    // Guards against passing trivially on an all-silent output.
    EXPECT_GT (tinar::test::rms (out.left), 0.05);
    for (size_t n = 0; n < out.left.size(); ++n)
        ASSERT_EQ (out.left[n], out.right[n]) << "sample " << n;

    // With width the reflections make the channels differ.
    s.stereoSpread = 0.65;
    // Reuses s with only the spread changed, so any difference between the channels comes from the
    // width.
    BodyResonator wide = makeBody (48000.0, s);
    seed = 99;
    const Stereo spread = render (wide, 24000, [&] (size_t) {
        const double x = noise (seed), d = noise (seed), sh = 0.3 * noise (seed);
        return Input { d, x, x, sh, sh };
    });
    EXPECT_NE (spread.left, spread.right);
}

// Runs at 48 kHz and at 8 kHz so the tap table is checked at both rates.
TEST (BodyResonator, FirstReflectionArrivesAtTheFirstLeftTap)
{
    // A left-only impulse: the reflections are the only difference between full width and none.
    for (const double fs : { 48000.0, 8000.0 })
    {
        Settings narrow, wide;
        narrow.stereoSpread = 0.0;
        wide.stereoSpread = 1.0;
        BodyResonator a = makeBody (fs, narrow);
        BodyResonator b = makeBody (fs, wide);
        // A small impulse on the left input only, at n = 0.
        const auto impulse = [] (size_t n) { return Input { 0.0, n == 0 ? 0.01 : 0.0, 0.0, 0.0, 0.0 }; };
        const Stereo dry = render (a, 4096, impulse);
        const Stereo reflected = render (b, 4096, impulse);

        // Narrow and wide bodies differ only in spread, so this difference holds just the
        // reflections.
        Signal difference (dry.left.size());
        for (size_t n = 0; n < difference.size(); ++n)
            difference[n] = reflected.left[n] - dry.left[n];

        const long first = tinar::test::firstIndexAbove (difference, 0.0);
        // The first nonzero difference must land exactly on the first left tap.
        ASSERT_EQ (first, b.leftTaps[0]) << fs;

        // First echo: 0.42 of the direct sound, softened, through the 0.4 allpass, at width 1.25.
        const double direct = dry.left[0] / (1.0 - 0.16 * b.bassCoefficient);
        // Width 1.25 at spread 1, the allpass's -0.4 on its first output, the reflection
        // coefficient, a 0.42 echo gain, then the same bass factor again.
        const double expected = -1.25 * 0.4 * b.reflectionCoefficient * 0.42 * direct * (1.0 - 0.16 * b.bassCoefficient);
        // The tolerance scales with the direct level, so it holds at both rates.
        EXPECT_NEAR (difference[static_cast<size_t> (first)], expected, 1e-12 * std::abs (direct)) << fs;
    }
}

// Among profiles 0–15, only 4 and 6 return 0.28 Hz; every other profile returns 0.
TEST (BodyResonator, WobbleOnlyForTheGongProfiles)
{
    for (int profile = 0; profile < 16; ++profile)
        EXPECT_EQ (BodyResonator::wobbleHzForProfile (profile), (profile == 4 || profile == 6) ? 0.28 : 0.0) << profile;

    // At 0.28 Hz the two gains swing by 14 % a quarter period apart.
    constexpr double fs = 8000.0;
    Settings still, gong;
    still.stereoSpread = gong.stereoSpread = 0.0;
    gong.wobbleHz = BodyResonator::wobbleHzForProfile (4);
    BodyResonator a = makeBody (fs, still);
    BodyResonator b = makeBody (fs, gong);
    const auto tone = [] (size_t n) {
        const double x = 0.1 * std::sin (kTwoPi * 500.0 * static_cast<double> (n) / fs);
        return Input { 0.0, x, x, 0.0, 0.0 };
    };
    // At 8 kHz one wobble period is 8000 / 0.28 ≈ 28571 samples.
    const size_t period = static_cast<size_t> (fs / 0.28);
    const Stereo plain = render (a, period + 1, tone);
    const Stereo wobbled = render (b, period + 1, tone);

    double maxLeft = 0.0, minLeft = 2.0;
    for (size_t n = 0; n <= period; ++n)
    {
        // Skips near-zero samples, where the gain ratio would blow up.
        if (std::abs (plain.left[n]) < 0.02)
            continue;
        const double gL = wobbled.left[n] / plain.left[n];
        const double gR = wobbled.right[n] / plain.right[n];
        // A constant (gL - 1)² + (gR - 1)² = 0.14² means the gains are 1 + 0.14·cos and 1 +
        // 0.14·sin, a quarter turn apart.
        ASSERT_NEAR ((gL - 1.0) * (gL - 1.0) + (gR - 1.0) * (gR - 1.0), 0.14 * 0.14, 1e-9) << n;
        maxLeft = std::max (maxLeft, gL);
        minLeft = std::min (minLeft, gL);
    }
    EXPECT_NEAR (maxLeft, 1.14, 1e-4);
    EXPECT_NEAR (minLeft, 0.86, 1e-4);

    // Right lags left by a quarter turn: at a quarter period the right gain is at its top.
    const size_t quarter = period / 4;
    for (size_t n = quarter - 20; n < quarter + 20; ++n)
        if (std::abs (plain.right[n]) >= 0.02)
            EXPECT_NEAR (wobbled.right[n] / plain.right[n], 1.14, 1e-4) << n;
}

// A ringing note is simulated by switching profiles mid-tone with the flag false, in both
// directions.
TEST (BodyResonator, TheGongWobbleGlidesInAndOutWithTheProfileWhileVoicesSound)
{
    // A change of profile between a gong and any other under a ringing note: the wobble's gain
    // must bend, not step by up to 14 %, and settle on what the new profile has on its own.
    constexpr double fs = 48000.0;
    constexpr size_t kChangeAt = 4800;
    constexpr size_t kLength = 24000;
    // Gain change allowed per sample; a stepped wobble would jump by up to 0.14.
    constexpr double kLargestGainStep = 1.0e-3; // per sample; a step of the wobble was 0.14
    const double gongHz = BodyResonator::wobbleHzForProfile (4);
    const auto tone = [] (size_t n) {
        const double x = 0.1 * std::sin (kTwoPi * 500.0 * static_cast<double> (n) / fs);
        return Input { 0.0, x, x, 0.0, 0.0 };
    };
    struct Case
    {
        const char* name;
        double fromHz, toHz;
    };
    for (const Case& c : { Case { "gong to plain", gongHz, 0.0 }, Case { "plain to gong", 0.0, gongHz } })
    {
        Settings plainSettings, from, to;
        plainSettings.stereoSpread = from.stereoSpread = to.stereoSpread = 0.0;
        from.wobbleHz = c.fromHz;
        to.wobbleHz = c.toHz;
        BodyResonator plain = makeBody (fs, plainSettings);
        BodyResonator changed = makeBody (fs, from);
        const Stereo reference = render (plain, kLength, tone);
        Stereo out = render (changed, kChangeAt, tone);
        // false marks voices as sounding, so the wobble depth must glide instead of jumping.
        configure (changed, to, false);
        // Shifts n so the tone continues in phase after the change.
        const Stereo rest = render (changed, kLength - kChangeAt, [&] (size_t n) { return tone (n + kChangeAt); });
        // Only the left channel is joined, because only the left one is checked.
        out.left.insert (out.left.end(), rest.left.begin(), rest.left.end());

        double largestStep = 0.0, previous = 0.0;
        bool havePrevious = false;
        // Starts 480 samples (10 ms) before the change, so a step at the switch would be caught.
        for (size_t n = kChangeAt - 480; n < kLength; ++n)
        {
            // The gain where the tone is loud enough to divide by; the stretch between is short.
            if (std::abs (reference.left[n]) < 0.05)
            {
                havePrevious = false;
                continue;
            }
            // Gain relative to the unmodulated reference at the same sample.
            const double gain = out.left[n] / reference.left[n];
            if (havePrevious)
                largestStep = std::max (largestStep, std::abs (gain - previous));
            previous = gain;
            havePrevious = true;
        }
        EXPECT_LT (largestStep, kLargestGainStep) << c.name;

        // 400 ms on, the wobble has settled on the new profile's: off, the output is the plain one.
        EXPECT_EQ (changed.wobbleDepth, changed.wobbleDepthTarget) << c.name;
        EXPECT_EQ (changed.wobbleDepth > 0.0, c.toHz > 0.0) << c.name;
        if (c.toHz == 0.0)
            EXPECT_EQ (out.left[kLength - 1], reference.left[kLength - 1]) << c.name;
    }

    // With nothing sounding, a new profile takes its wobble at once, as every other body setting.
    Settings gong;
    gong.wobbleHz = gongHz;
    BodyResonator body = makeBody (fs, Settings {});
    configure (body, gong, true);
    EXPECT_EQ (body.wobbleDepth, body.wobbleDepthTarget);
    EXPECT_GT (body.wobbleDepth, 0.0);
}

// The tamer must leave quiet input at 3200 Hz linear, cut loud input there, and leave 300 Hz
// alone.
TEST (BodyResonator, TamerReducesOnlyALoudBandNear3200Hz)
{
    constexpr double fs = 48000.0;
    // Builds a fresh body per call, plays 2 s, and measures only the second second so the tamer
    // has settled; the result is normalised by the input amplitude.
    const auto gain = [] (double hz, double amplitude) {
        BodyResonator body = makeBody (fs, {});
        const size_t window = static_cast<size_t> (fs);
        const Stereo out = render (body, 2 * window, [&] (size_t n) {
            const double x = amplitude * std::sin (kTwoPi * hz * static_cast<double> (n) / fs);
            return Input { 0.0, x, x, 0.0, 0.0 };
        });
        const Signal tail (out.left.begin() + static_cast<long> (window), out.left.end());
        return tinar::test::magnitudeAt (tail, fs, hz) / amplitude;
    };

    const double quiet = gain (3200.0, 0.02);
    // A tenfold drop in level keeps the same gain, so nothing is applied below the threshold.
    EXPECT_NEAR (gain (3200.0, 0.002), quiet, 1e-9 * quiet); // untouched below the threshold
    EXPECT_LT (gain (3200.0, 1.0), 0.8 * quiet);
    // A hundredfold level change at 300 Hz leaves the gain unchanged.
    EXPECT_NEAR (gain (300.0, 0.5), gain (300.0, 0.005), 1e-9);
}

// Compares applying settings at once with gliding to them, against a body configured with target
// from the start.
TEST (BodyResonator, ConfigureJumpsWhileSilentAndGlidesWhileVoicesSound)
{
    constexpr double fs = 48000.0;
    Settings target;
    target.cavityFreq = 120.0;
    target.bodyAir = 1.0;
    target.radiationSheen = 0.1;
    target.stereoSpread = 0.3;
    target.subBody = 0.8;

    // Quiet enough that the tamer's slow release plays no part.
    uint32_t seed = 7;
    // 9600 samples are 200 ms at 48 kHz.
    std::vector<Input> inputs (9600);
    for (Input& in : inputs)
        in = { 0.1 * noise (seed), 0.1 * noise (seed), 0.1 * noise (seed), 0.0, 0.0 };
    const auto play = [&] (size_t n) { return inputs[n]; };

    BodyResonator reference = makeBody (fs, target);
    const Stereo expected = render (reference, inputs.size(), play);

    BodyResonator jumped;
    jumped.prepare (fs);
    configure (jumped, target, true);
    // Applying at once must match, bit for bit, a body that makeBody configured directly.
    EXPECT_EQ (render (jumped, inputs.size(), play).left, expected.left);

    BodyResonator glided;
    glided.prepare (fs);
    configure (glided, target, false);
    const Stereo glide = render (glided, inputs.size(), play);
    // Early covers the first 10 ms, late everything after 150 ms.
    double early = 0.0, late = 0.0;
    for (size_t n = 0; n < 480; ++n)
        early = std::max (early, std::abs (glide.left[n] - expected.left[n]));
    for (size_t n = 7200; n < inputs.size(); ++n)
        late = std::max (late, std::abs (glide.left[n] - expected.left[n]));
    EXPECT_GT (early, 0.005);
    EXPECT_LT (late, 1e-6);

    // An 8 ms time constant: about 63 % of the way after 384 samples.
    BodyResonator timed;
    timed.prepare (fs);
    configure (timed, target, false);
    render (timed, 384, [] (size_t) { return Input {}; });
    // 384 samples are 8 ms at 48 kHz, so air should have covered 1 - e^-1 ≈ 0.632 of the way from
    // 0.35, the Settings default, to 1.0.
    EXPECT_NEAR ((timed.air - 0.35) / (1.0 - 0.35), 1.0 - std::exp (-1.0), 0.005);
}

// The settings are far out of range and the inputs loud, at low, normal and high rates.
TEST (BodyResonator, ResetSilencesAndExtremesStayFinite)
{
    Settings extreme;
    extreme.cavityFreq = -100.0;
    extreme.bodyAir = 4.0;
    extreme.radiationSheen = 9.0;
    extreme.stereoSpread = 3.0;
    extreme.subBody = 2.0;
    extreme.wobbleHz = 0.28;
    for (const double fs : { 8000.0, 44100.0, 192000.0 })
    {
        BodyResonator body = makeBody (fs, extreme);
        uint32_t seed = 3;
        const Stereo loud = render (body, 20000, [&] (size_t) {
            return Input { 4.0 * noise (seed), 4.0 * noise (seed), 4.0 * noise (seed), noise (seed), noise (seed) };
        });
        EXPECT_TRUE (tinar::test::allFinite (loud.left)) << fs;
        EXPECT_TRUE (tinar::test::allFinite (loud.right)) << fs;
        // The exposed level must stay within (0, 1] after this.
        EXPECT_GT (body.level, 0.0);
        EXPECT_LE (body.level, 1.0);

        // reset must zero level and leave no state behind: the 4096 samples after it must be
        // exactly zero.
        body.reset();
        EXPECT_EQ (body.level, 0.0);
        const Stereo quiet = render (body, 4096, [] (size_t) { return Input {}; });
        EXPECT_TRUE (tinar::test::isExactSilence (quiet.left)) << fs;
        EXPECT_TRUE (tinar::test::isExactSilence (quiet.right)) << fs;
    }
}

// Each cavity setting decays from one full-scale sample on all five inputs.
TEST (BodyResonator, LeftAloneTheBodyFallsToExactSilence)
{
    for (const double cavityHz : { 70.0, 245.0, 400.0 })
    {
        Settings s;
        s.cavityFreq = cavityHz;
        s.bodyAir = 1.0;
        BodyResonator body = makeBody (48000.0, s);
        // A single sample sets the resonances ringing; the next 20 s are silent.
        render (body, 1, [] (size_t) { return Input { 1.0, 1.0, 1.0, 1.0, 1.0 }; });
        // Decayed far below hearing, the resonances must come to rest rather than hover.
        const Stereo tail = render (body, 20 * 48000, [] (size_t) { return Input {}; });
        // The last second of both channels must be exact zeros, not tiny leftovers.
        const Signal last (tail.left.end() - 48000, tail.left.end());
        EXPECT_TRUE (tinar::test::isExactSilence (last)) << cavityHz;
        EXPECT_TRUE (tinar::test::isExactSilence (Signal (tail.right.end() - 48000, tail.right.end()))) << cavityHz;
    }
}

// Measures how much of a left-only 2 kHz tone reaches the right channel, at no width and at full
// width.
TEST (BodyResonator, WithoutWidthOnlyTheBassCentringCrossesChannels)
{
    constexpr double fs = 48000.0;
    // Returns the right/left magnitude ratio at 2 kHz over the second half second, after settling.
    const auto crossTalk = [] (double spread) {
        Settings s;
        s.stereoSpread = spread;
        s.subBody = 1.0;
        BodyResonator body = makeBody (fs, s);
        const Stereo out = render (body, 48000, [] (size_t n) {
            return Input { 0.0, 0.1 * std::sin (kTwoPi * 2000.0 * static_cast<double> (n) / fs), 0.0, 0.0, 0.0 };
        });
        const Signal left (out.left.begin() + 24000, out.left.end());
        const Signal right (out.right.begin() + 24000, out.right.end());
        return tinar::test::magnitudeAt (right, fs, 2000.0) / tinar::test::magnitudeAt (left, fs, 2000.0);
    };
    // With subBody at 1 but no spread, under 1 % crosses, since the bass centring should barely
    // pass 2 kHz.
    EXPECT_LT (crossTalk (0.0), 0.01);
    EXPECT_GT (crossTalk (1.0), 0.1);
}

// After silence the body must sleep and output exact zeros, then wake as if new.
TEST (BodyResonator, SleepsThroughSilenceAndWakesAsAFreshBody)
{
    for (double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        Settings s;
        s.subBody = 0.4;
        s.stereoSpread = 1.0;
        // One uneven stereo hit, then 63 small left-only samples on drive and left, then silence.
        const auto strike = [] (size_t n) {
            return n == 0 ? Input { 0.6, 0.3, -0.25, 0.1, -0.05 } : (n < 64 ? Input { 0.01, 0.02, 0.0, 0.0, 0.0 } : Input {});
        };

        BodyResonator body = makeBody (fs, s);
        const Stereo first = render (body, static_cast<size_t> (3.0 * fs), strike);
        // After 3 s the body must report asleep, and its last second must be exact zeros.
        ASSERT_TRUE (body.asleep);
        for (size_t n = first.left.size() - static_cast<size_t> (fs); n < first.left.size(); ++n)
        {
            ASSERT_EQ (first.left[n], 0.0);
            ASSERT_EQ (first.right[n], 0.0);
        }

        // Waking: the same strike gives bit for bit what a body that never played gives.
        const Stereo again = render (body, static_cast<size_t> (0.5 * fs), strike);
        BodyResonator fresh = makeBody (fs, s);
        const Stereo expected = render (fresh, static_cast<size_t> (0.5 * fs), strike);
        EXPECT_FALSE (body.asleep);
        for (size_t n = 0; n < expected.left.size(); ++n)
        {
            // Bit-for-bit equality with a body that never played, so waking must clear every
            // filter and delay state.
            ASSERT_EQ (again.left[n], expected.left[n]) << n;
            ASSERT_EQ (again.right[n], expected.right[n]) << n;
        }
    }
}
