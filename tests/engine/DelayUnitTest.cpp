/*
 * Checks DelayUnit, a stereo feedback delay, one sample at a time. step pushes the settings
 * through configure and then calls process with the mix, so every sample sees the settings afresh.
 * renderWet drives step from two Source functions and subtracts the input, which leaves only the
 * wet part. lineValue and kWetGain give the expected size of an echo: one pass through the line
 * scales by 0.88, soft-clips, scales by 1.08 and stores as float, and the read is scaled by 0.85.
 * The tests cover echo timing, loop gain, rotation, time limits, diffusion, tone, reverse, bypass
 * at zero mix and long-run stability.
 */
#include "engine/DelayUnit.h"

#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tinar
{
namespace
{
using test::StereoSignal;
constexpr double kFs = 48000.0;
// Gain on the wet read before it reaches the output, as the expected echo sizes below use it.
constexpr double kWetGain = 0.85;

struct DelaySettings
{
    double mix = 1.0;
    double timeMs = 280.0;
    double inertia = 0.35;
    double feedback = 0.5;
    double rotate = 0.0;
    double diffuse = 0.0;
    double tone = 0.0;
    double reverse = 0.0;
    bool hq = false;
};


/** One sample with these settings. */
Output step (DelayUnit& delay, const DelaySettings& s, double l, double r)
{
    // configure runs before every process call, so a setting changed mid-render takes effect on
    // the next sample.
    delay.configure ({ .timeMs = s.timeMs, .inertia = s.inertia, .feedback = s.feedback, .rotate = s.rotate,
                       .diffuse = s.diffuse, .tone = s.tone, .reverse = s.reverse, .hq = s.hq });
    return delay.process ({ .left = l, .right = r, .mix = s.mix });
}

using Source = std::function<double (size_t)>;

const Source silence = [] (size_t) { return 0.0; };

Source impulse (double amplitude, size_t at = 0)
{
    return [=] (size_t i) { return i == at ? amplitude : 0.0; };
}

// The generator state sits in a shared_ptr, so copies of the lambda advance one sequence. Each
// call below length draws a value, so the values depend on the order of calls, not on i. Past
// length it returns 0 without drawing.
Source noise (double amplitude, uint32_t seed, size_t length = SIZE_MAX)
{
    auto state = std::make_shared<uint32_t> (seed);
    return [=] (size_t i) {
        if (i >= length)
            return 0.0;
        // Dividing by 2^31 and subtracting 1 maps the 32-bit output into [-1, 1) before scaling.
        return amplitude * (static_cast<double> (xorshift32 (*state)) / 2147483648.0 - 1.0);
    };
}

/** Renders n samples and returns the wet part (output minus input) of each channel. */
StereoSignal renderWet (DelayUnit& delay, size_t n, const DelaySettings& s, const Source& inL, const Source& inR)
{
    StereoSignal wet { test::Signal (n), test::Signal (n) };
    for (size_t i = 0; i < n; ++i)
    {
        const double l = inL (i);
        const double r = inR (i);
        const auto y = step (delay, s, l, r);
        wet.left[i] = y.left - l;
        wet.right[i] = y.right - r;
    }
    return wet;
}

/** What one pass through the line makes of a sample: the soft-clipped, float-stored write. */
double lineValue (double x)
{
    // The cast to float mirrors the line storing samples as float, so expected values match to
    // 1e-9 relative.
    return static_cast<float> (1.08 * softClip3 (0.88 * x));
}

TEST (DelayUnit, FirstEchoLandsAtResetTimeAndEchoesFallByTheLoopGain)
{
    struct Case
    {
        double fs;
        long echoAt;
        double feedback;
        double loopGain; // before the soft clip
    };
    // echoAt is 280 ms at each rate: 0.28 × 48000 = 13440, 0.28 × 44100 = 12348, 0.28 × 96000 =
    // 26880. loopGain is 0.945 × feedback up to 0.5 → 0.4725 and 1.0 → 0.945, but feedback 1.12
    // gives 0.9918 rather than 1.0584, so the loop gain is held below 1.
    const Case cases[] = {
        { 48000.0, 13440, 0.5, 0.4725 },
        { 44100.0, 12348, 1.0, 0.945 },
        { 96000.0, 26880, 1.12, 0.9918 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "fs " << c.fs);
        DelayUnit delay;
        delay.prepare (c.fs);
        constexpr double a = 0.01;
        DelaySettings s;
        s.feedback = c.feedback;
        // The delay is set to its reset time, so no glide moves the echo.
        s.timeMs = 280.0;
        // 3 × echoAt + 2 samples leave room for the third echo at index 3T and for the sample
        // after the first echo.
        const auto n = static_cast<size_t> (3 * c.echoAt + 2);
        const auto wet = renderWet (delay, n, s, impulse (a), silence);

        const auto T = static_cast<size_t> (c.echoAt);
        EXPECT_EQ (test::firstIndexAbove (wet.left, 0.0), c.echoAt);
        // The sample after the echo is exactly zero, so a delay at a whole number of samples reads
        // one sample without spreading it.
        EXPECT_EQ (wet.left[T + 1], 0.0);

        // Each later echo is one more pass of the previous line value, scaled by the loop gain,
        // through lineValue.
        double line = lineValue (a);
        double expected = kWetGain * line;
        EXPECT_NEAR (wet.left[T], expected, 1.0e-9 * expected);
        for (size_t k = 2; k <= 3; ++k)
        {
            line = lineValue (c.loopGain * line);
            const double next = kWetGain * line;
            EXPECT_NEAR (wet.left[k * T], next, 1.0e-9 * next);
            // Small echoes pass the soft clip nearly linearly: the ratio is the loop gain times 0.88 * 1.08.
            EXPECT_NEAR (wet.left[k * T] / wet.left[(k - 1) * T], c.loopGain * 0.88 * 1.08, 1.0e-4);
            expected = next;
        }
    }
}

TEST (DelayUnit, FullRotationIsAQuarterTurnOfTheFeedback)
{
    constexpr double a = 0.1;
    constexpr size_t T = 13440;
    // 0.945 is the loop gain at feedback 1, as in the cases above.
    constexpr double w = 0.945; // feedback 1
    DelaySettings s;
    s.feedback = 1.0;
    s.rotate = 1.0;

    // Echo k has passed through the line k times, with the loop gain w applied between passes.
    const double first = kWetGain * lineValue (a);
    const double second = kWetGain * lineValue (w * lineValue (a));
    const double third = kWetGain * lineValue (w * lineValue (w * lineValue (a)));

    // Left goes to right, right comes back to left inverted.
    DelayUnit fromLeft;
    fromLeft.prepare (kFs);
    const auto l = renderWet (fromLeft, 3 * T + 1, s, impulse (a), silence);
    EXPECT_NEAR (l.left[T], first, 1.0e-9);
    EXPECT_NEAR (l.right[T], 0.0, 1.0e-9);
    EXPECT_NEAR (l.left[2 * T], 0.0, 1.0e-9);
    EXPECT_NEAR (l.right[2 * T], second, 1.0e-9);
    EXPECT_NEAR (l.left[3 * T], -third, 1.0e-9);
    EXPECT_NEAR (l.right[3 * T], 0.0, 1.0e-9);

    DelayUnit fromRight;
    fromRight.prepare (kFs);
    const auto r = renderWet (fromRight, 3 * T + 1, s, silence, impulse (a));
    EXPECT_NEAR (r.right[T], first, 1.0e-9);
    EXPECT_NEAR (r.left[2 * T], -second, 1.0e-9);
    EXPECT_NEAR (r.right[2 * T], 0.0, 1.0e-9);
    EXPECT_NEAR (r.right[3 * T], -third, 1.0e-9);
}

TEST (DelayUnit, EchoTimeFollowsTheTargetWithinItsLimits)
{
    struct Case
    {
        double timeMs;
        long samples;
    };
    // Times map to 48 samples per ms: 10 ms → 480 and 2000 ms → 96000. Anything at or below 1 ms,
    // negative included, lands at 64 samples, and 5456 ms and up lands at 261888, the longest
    // delay.
    const Case cases[] = {
        { 10.0, 480 }, { 0.0, 64 }, { 1.0, 64 }, { -50.0, 64 }, { 2000.0, 96000 }, { 5456.0, 261888 }, { 1.0e5, 261888 },
    };
    for (const bool hq : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.timeMs << " ms, hq " << hq);
            DelayUnit delay;
            delay.prepare (kFs);
            DelaySettings s;
            s.timeMs = c.timeMs;
            s.inertia = 0.0;
            s.feedback = 0.0;
            s.hq = hq;
            constexpr size_t settle = 48000; // 125 glide time constants
            const auto wet = renderWet (delay, settle + static_cast<size_t> (c.samples) + 8, s,
                                        impulse (0.2, settle), silence);
            // The impulse comes at settle, so its echo must first cross 0.1 exactly c.samples
            // later. The 0.2 impulse gives an echo of about 0.18, which clears that threshold.
            EXPECT_EQ (test::firstIndexAbove (wet.left, 0.1, settle), static_cast<long> (settle) + c.samples);
        }
}

TEST (DelayUnit, DiffusionSmearsAnEchoWithoutChangingItsEnergy)
{
    constexpr double a = 0.1;
    constexpr size_t T = 13440;
    const double echo = kWetGain * lineValue (a);
    for (const bool hq : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "hq " << hq);
        DelayUnit delay;
        delay.prepare (kFs);
        DelaySettings s;
        s.feedback = 0.0;
        s.diffuse = 1.0;
        s.hq = hq;
        const auto wet = renderWet (delay, T + 2000, s, impulse (a), silence);
        // rms squared times the 2000-sample window is the sum of squares of the smeared echo,
        // compared with the square of the single-sample echo that no diffusion would give.
        const double energy = test::rms (wet.left, T, 2000) * test::rms (wet.left, T, 2000) * 2000.0;
        EXPECT_NEAR (energy, echo * echo, 1.0e-6 * echo * echo);
        // The peak falling below 0.8 of the plain echo shows the energy has really been spread
        // over several samples.
        EXPECT_LT (test::peakAbs (wet.left), 0.8 * echo);
    }
}

TEST (DelayUnit, ToneTiltsTheEchoSpectrum)
{
    constexpr size_t T = 13440;
    constexpr size_t window = 4096;
    auto echoSpectrumTilt = [&] (double tone) {
        DelayUnit delay;
        delay.prepare (kFs);
        DelaySettings s;
        s.feedback = 0.0;
        s.tone = tone;
        const auto wet = renderWet (delay, T + window, s, impulse (0.1), silence);
        const test::Signal echo (wet.left.begin() + T, wet.left.end());
        // Ratio of the echo's 8000 Hz to 200 Hz content: dark tone must push it below 0.1 and
        // bright tone above 10.
        return test::magnitudeAt (echo, kFs, 8000.0) / test::magnitudeAt (echo, kFs, 200.0);
    };
    EXPECT_LT (echoSpectrumTilt (-1.0), 0.1);
    EXPECT_GT (echoSpectrumTilt (1.0), 10.0);
}

TEST (DelayUnit, ZeroMixPassesTheInputExactly)
{
    DelaySettings wetSettings;
    wetSettings.feedback = 0.0;
    wetSettings.reverse = 0.5;
    wetSettings.diffuse = 0.7;
    wetSettings.tone = 0.6;
    wetSettings.hq = true;
    DelaySettings dry = wetSettings;
    // At zero mix even feedback 1.12 and every wet effect must leave the output equal to the
    // input, bit for bit.
    dry.mix = 0.0;
    dry.feedback = 1.12;

    // Straight after reset.
    DelayUnit delay;
    delay.prepare (kFs);
    auto wet = renderWet (delay, 20000, dry, noise (0.8, 7u), noise (0.8, 9u));
    EXPECT_TRUE (test::isExactSilence (wet.left));
    EXPECT_TRUE (test::isExactSilence (wet.right));

    // After the wet signal has died away once the mix went to 0.
    delay.reset();
    renderWet (delay, 24000, wetSettings, noise (0.8, 7u), noise (0.8, 9u));
    dry.feedback = 0.0;
    // A second of silence at zero mix lets the earlier wet signal die away before the fresh noise
    // is checked.
    renderWet (delay, 48000, dry, silence, silence);
    wet = renderWet (delay, 20000, dry, noise (0.8, 11u), noise (0.8, 13u));
    EXPECT_TRUE (test::isExactSilence (wet.left));
    EXPECT_TRUE (test::isExactSilence (wet.right));
}

TEST (DelayUnit, EchoesNotYetHeardWhenTheMixWentToZeroDoNotComeBackWithIt)
{
    // A burst is written, the mix goes to 0 before its echo is due and the stage falls into its
    // bypass; when the mix comes back, the stopped lines must not play the old burst, cut.
    DelaySettings wet;
    wet.timeMs = 1000.0;
    wet.feedback = 0.0;
    DelaySettings dry = wet;
    dry.mix = 0.0;

    DelayUnit delay;
    delay.prepare (kFs);
    // A 2400-sample burst, then zero mix from sample 2400 to 26400, which ends before the burst's
    // 1000 ms echo at sample 48000 would be due.
    renderWet (delay, 2400, wet, noise (0.8, 3u), noise (0.8, 5u));
    renderWet (delay, 24000, dry, silence, silence);
    // 96000 samples is long enough to cover where the old echo would have landed.
    const auto back = renderWet (delay, 96000, wet, silence, silence);
    EXPECT_TRUE (test::isExactSilence (back.left));
    EXPECT_TRUE (test::isExactSilence (back.right));
}

TEST (DelayUnit, UnpreparedUnitPassesTheInputThrough)
{
    DelayUnit delay;
    delay.reset();
    for (size_t i = 0; i < 64; ++i)
    {
        // Positional settings: mix 1, 10 ms, inertia 0, feedback 1.12 and full rotate, diffuse,
        // tone and reverse with hq on. Without prepare, none of these may change the input.
        const auto y = step (delay, { 1.0, 10.0, 0.0, 1.12, 1.0, 1.0, 1.0, 1.0, true }, 0.5, -0.25);
        ASSERT_EQ (y.left, 0.5);
        ASSERT_EQ (y.right, -0.25);
    }
}

TEST (DelayUnit, ToneInsideTheDeadbandLeavesTheWetSignalUntouched)
{
    DelaySettings s;
    s.timeMs = 30.0;
    s.feedback = 0.7;
    s.diffuse = 0.4;
    s.hq = true;
    auto render = [&] (double tone) {
        DelayUnit delay;
        delay.prepare (kFs);
        DelaySettings t = s;
        t.tone = tone;
        return renderWet (delay, 24000, t, noise (0.5, 21u, 4800), noise (0.5, 23u, 4800));
    };
    const auto neutral = render (0.0);
    // The neutral render must carry real wet signal, or the equality checks below would pass
    // trivially.
    ASSERT_GT (test::rms (neutral.left), 1.0e-3);
    // Tones up to ±0.02 must give output identical to tone 0, and ±0.5 must differ, so a deadband
    // sits around zero.
    for (const double tone : { 0.015, -0.015, 0.02, -0.02 })
    {
        SCOPED_TRACE (testing::Message() << "tone " << tone);
        const auto out = render (tone);
        EXPECT_EQ (out.left, neutral.left);
        EXPECT_EQ (out.right, neutral.right);
    }
    for (const double tone : { 0.5, -0.5 })
        EXPECT_NE (render (tone).left, neutral.left);
}

TEST (DelayUnit, ReverseWithDcInputSettlesToAConstant)
{
    for (const bool hq : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "hq " << hq);
        DelayUnit delay;
        delay.prepare (kFs);
        DelaySettings s;
        s.timeMs = 20.0;
        s.inertia = 0.0;
        s.feedback = 0.6;
        s.diffuse = 0.5;
        s.tone = -0.5;
        s.reverse = 1.0;
        s.hq = hq;
        const Source dc = [] (size_t) { return 0.3; };
        const auto wet = renderWet (delay, 3 * 48000, s, dc, dc);
        // The last half second must stay above 0.1 and vary by under 1e-6 across it.
        const test::Signal last (wet.left.end() - 24000, wet.left.end());
        double lo = last[0];
        double hi = last[0];
        for (double v : last)
        {
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
        EXPECT_GT (lo, 0.1);
        EXPECT_LT (hi - lo, 1.0e-6);
    }
}

TEST (DelayUnit, ReversePlaysTheLineBackwards)
{
    // A sine on the left and its cosine on the right: forwards the right leads the left, played
    // backwards it lags, which flips the sign of left times the right's slope.
    constexpr double hz = 500.0;
    const Source sine = [] (size_t i) { return 0.3 * std::sin (kTwoPi * hz * static_cast<double> (i) / kFs); };
    const Source cosine = [] (size_t i) { return 0.3 * std::cos (kTwoPi * hz * static_cast<double> (i) / kFs); };
    auto handedness = [&] (double reverse) {
        DelayUnit delay;
        delay.prepare (kFs);
        DelaySettings s;
        s.timeMs = 100.0;
        s.feedback = 0.0;
        s.reverse = reverse;
        const auto wet = renderWet (delay, 96000, s, sine, cosine);
        double sum = 0.0;
        // Starting at one second skips the 100 ms before the first echo and its onset. The central
        // difference of the right channel needs i − 1 and i + 1.
        for (size_t i = 48000; i + 1 < wet.left.size(); ++i)
            sum += wet.left[i] * (wet.right[i + 1] - wet.right[i - 1]);
        return sum / 48000.0;
    };
    EXPECT_LT (handedness (0.0), -1.0e-3);
    EXPECT_GT (handedness (1.0), 1.0e-3);
}

TEST (DelayUnit, MaximumFeedbackStaysBoundedForAMinute)
{
    struct Case
    {
        double tone;
        double reverse;
        double diffuse;
        bool hq;
    };
    const Case cases[] = {
        { -1.0, 0.0, 0.2, false },
        { 1.0, 0.0, 0.2, false },
        { -1.0, 0.0, 1.0, true },
        { 1.0, 1.0, 1.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tone " << c.tone << " reverse " << c.reverse << " hq " << c.hq);
        DelayUnit delay;
        delay.prepare (kFs);
        uint32_t seed = 0xBEEFu;
        double peak = 0.0;
        double tailEnergy = 0.0;
        bool finite = true;
        constexpr size_t length = 60 * 48000;
        constexpr size_t burst = 4800;
        for (size_t i = 0; i < length; ++i)
        {
            const double x = i < burst ? 0.5 * (static_cast<double> (xorshift32 (seed)) / 2147483648.0 - 1.0) : 0.0;
            // Positional settings: mix 1, 280 ms, inertia 0.35, feedback 1.12 (the top value used
            // in these tests) and rotate 0.35, with each case's diffuse, tone, reverse and hq.
            const auto y = step (delay, { 1.0, 280.0, 0.35, 1.12, 0.35, c.diffuse, c.tone, c.reverse, c.hq }, x, -x);
            finite = finite && std::isfinite (y.left) && std::isfinite (y.right);
            peak = std::max ({ peak, std::abs (y.left), std::abs (y.right) });
            // Only the last second feeds tailEnergy. Dividing by 96000 below counts both channels'
            // 48000 samples.
            if (i >= length - 48000)
                tailEnergy += y.left * y.left + y.right * y.right;
        }
        EXPECT_TRUE (finite);
        // A peak under 3 means the loop never built up far past the 0.5 input burst, even at
        // maximum feedback.
        EXPECT_LT (peak, 3.0);
        // Even at the top of the range the loop stays below unity: the echo has died away.
        EXPECT_LT (std::sqrt (tailEnergy / 96000.0), 1.0e-4);
    }
}

TEST (DelayUnit, EchoDiesAwayAtEveryFeedbackToneAndRate)
{
    // A 0.1 s burst into a 280 ms loop: the loudest wet sample of each second must fall from one
    // second to the next, whatever the tone does to the loop, and be gone after 40 s.
    constexpr double kSeconds = 40.0;
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const double tone : { -1.0, 0.0, 1.0 })
            for (const double feedback : { 0.8, 1.0, 1.12 })
            {
                SCOPED_TRACE (testing::Message() << "fs " << fs << " tone " << tone << " feedback " << feedback);
                DelayUnit delay;
                delay.prepare (fs);
                DelaySettings s;
                s.tone = tone;
                s.feedback = feedback;
                const auto second = static_cast<size_t> (fs);
                const auto n = static_cast<size_t> (kSeconds * fs);
                // The burst lasts a tenth of a second at each rate, for example 4800 samples at 48
                // kHz.
                const auto wet = renderWet (delay, n, s, noise (0.5, 0x5EEDu, second / 10), silence);
                std::vector<double> peaks;
                for (size_t start = 0; start + second <= n; start += second)
                    peaks.push_back (test::peakAbs (test::Signal (wet.left.begin() + static_cast<std::ptrdiff_t> (start),
                                                                   wet.left.begin() + static_cast<std::ptrdiff_t> (start + second))));
                // Second 1 must hold an audible echo, or the falling checks would prove nothing.
                ASSERT_GT (peaks[1], 1.0e-2);
                // The loop stops at the first second whose peak is already exactly zero, since
                // nothing can fall below that.
                for (size_t k = 2; k < peaks.size() && peaks[k - 1] > 0.0; ++k)
                    ASSERT_LT (peaks[k], peaks[k - 1]) << "second " << k;
                // After 40 s the loudest sample must be under a thousandth of the second-1 peak.
                EXPECT_LT (peaks.back(), 1.0e-3 * peaks[1]);
            }
}

TEST (DelayUnit, ToneKeepsTheEchoesWhereTheLoopStaysBelowItsBound)
{
    // A bright tone peaks above 1, but at moderate feedback the loop's gain at that peak stays far
    // below the bound: the echoes fall as the feedback and the tone make them, no faster. A
    // feedback near the top of the range is held to the bound there (see the test above).
    const auto echoPeaks = [] (double tone, double feedback) {
        DelayUnit delay;
        delay.prepare (kFs);
        DelaySettings s;
        s.tone = tone;
        s.feedback = feedback;
        // At 48 kHz a period is 13440 samples. The 672-sample burst (period / 20) makes echo k sit
        // near k × period.
        const auto period = static_cast<size_t> (0.28 * kFs);
        const auto wet = renderWet (delay, 6 * period, s, noise (0.3, 0x5EEDu, period / 20), silence);
        std::vector<double> peaks;
        // Each window runs from half a period before to half a period after echo k, so each holds
        // one echo.
        for (size_t k = 1; k < 6; ++k)
            peaks.push_back (test::peakAbs (test::Signal (wet.left.begin() + static_cast<std::ptrdiff_t> (k * period - period / 2),
                                                           wet.left.begin() + static_cast<std::ptrdiff_t> (k * period + period / 2))));
        return peaks;
    };
    const auto bright = echoPeaks (1.0, 0.38);
    // At this feedback each echo keeps about half of the one before; scaled down by the tone
    // stage's peak (1.6) at every feedback, it kept under two fifths.
    for (size_t k = 1; k < bright.size(); ++k)
        EXPECT_GT (bright[k] / bright[k - 1], 0.45) << "echo " << k + 1;
}

} // namespace
} // namespace tinar
