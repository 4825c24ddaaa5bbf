#include "engine/SpaceReverb.h"

#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tinar;
using tinar::test::Signal;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSettleSamples = 24000; // 0.5 s: the 12 ms smoothers are at their targets

struct Settings
{
    double mix = 1.0;
    double size = 0.5;
    double decay = 2.6;
    double preDelayMs = 16.0;
    double balance = 0.38;
    double loMid = 0.35;
    double hiDamp = 0.35;
    double width = 0.85;
    bool hq = false;
};

using Stereo = test::StereoSignal;

Output step (SpaceReverb& r, const Settings& s, double inL, double inR)
{
    r.configure ({ .size = s.size, .decay = s.decay, .preDelayMs = s.preDelayMs, .erBalance = s.balance,
                   .loMidDamp = s.loMid, .hiDamp = s.hiDamp, .width = s.width, .hq = s.hq });
    return r.process ({ .left = inL, .right = inR, .mix = s.mix });
}

void settle (SpaceReverb& r, const Settings& s, int samples = kSettleSamples)
{
    for (int i = 0; i < samples; ++i)
        step (r, s, 0.0, 0.0);
}

/** Renders the input pair (shorter inputs are padded with silence up to `length`). */
Stereo render (SpaceReverb& r, const Settings& s, const Signal& inL, const Signal& inR, size_t length)
{
    Stereo out;
    out.left.resize (length);
    out.right.resize (length);
    for (size_t i = 0; i < length; ++i)
    {
        const double l = i < inL.size() ? inL[i] : 0.0;
        const double rr = i < inR.size() ? inR[i] : 0.0;
        const auto o = step (r, s, l, rr);
        out.left[i] = o.left;
        out.right[i] = o.right;
    }
    return out;
}

/** Impulse response of a reverb prepared at kRate, with the mix and every amount settled first. */
Stereo impulseResponse (const Settings& s, double impulseL, double impulseR, size_t length)
{
    SpaceReverb r;
    r.prepare (kRate);
    settle (r, s);
    return render (r, s, { impulseL }, { impulseR }, length);
}

Signal noise (size_t length, uint32_t seed, double amplitude)
{
    Signal x (length);
    for (auto& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        v = amplitude * (static_cast<double> (seed) / 2147483648.0 - 1.0);
    }
    return x;
}

/** The wet part of a rendered channel: the reverb adds its wet signal to the dry input. */
Signal wetOnly (const Signal& out, const Signal& dry)
{
    Signal wet (out);
    for (size_t i = 0; i < dry.size() && i < wet.size(); ++i)
        wet[i] -= dry[i];
    return wet;
}

/** Four low notes of four partials each, held: what a ringing chord feeds the reverb, with little above 2 kHz. */
Stereo heldChord (double rate, size_t length)
{
    constexpr double kNotesHz[] = { 130.81, 196.0, 261.63, 329.63 };
    Stereo chord;
    chord.left.assign (length, 0.0);
    chord.right.assign (length, 0.0);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        for (int k = 0; k < 4; ++k)
        {
            for (int h = 1; h <= 4; ++h)
            {
                chord.left[i] += 0.05 / h * std::sin (kTwoPi * kNotesHz[k] * h * t + k + h);
                chord.right[i] += 0.05 / h * std::sin (kTwoPi * kNotesHz[k] * h * 1.001 * t + 2 * k + h);
            }
        }
    }
    return chord;
}

bool silentBetween (const Signal& x, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (x[i] != 0.0)
            return false;
    return true;
}
} // namespace

TEST (FastHadamardTransform, IsOrthonormalAndSelfInverse)
{
    for (int n : { 2, 4, 8, 16 })
    {
        std::vector<double> v (n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = 0.3 * i - 1.1 + (i % 3);
        const auto original = v;
        double energy = 0.0;
        for (double x : v)
            energy += x * x;

        fastHadamardTransform (v.data(), n);
        double transformedEnergy = 0.0;
        for (double x : v)
            transformedEnergy += x * x;
        EXPECT_NEAR (transformedEnergy, energy, 1e-12) << "n = " << n;

        fastHadamardTransform (v.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (v[(size_t) i], original[(size_t) i], 1e-12) << "n = " << n << ", i = " << i;
    }
}

TEST (FastHadamardTransform, PairsSumsAndDifferencesInBlocks)
{
    double v[4] = { 1.0, 2.0, 3.0, 4.0 };
    fastHadamardTransform (v, 4);
    EXPECT_DOUBLE_EQ (v[0], 5.0);
    EXPECT_DOUBLE_EQ (v[1], -1.0);
    EXPECT_DOUBLE_EQ (v[2], -2.0);
    EXPECT_DOUBLE_EQ (v[3], 0.0);

    double e[8] = { 1, 0, 0, 0, 0, 0, 0, 0 };
    fastHadamardTransform (e, 8);
    for (double x : e)
        EXPECT_DOUBLE_EQ (x, 1.0 / std::sqrt (8.0));
}

TEST (SpaceReverb, LineLengthsAndGainsAtHalfSize)
{
    const int32_t lengthsA[16] = { 1185, 1405, 1624, 1862, 2127, 2404, 2690, 2998,
                                   3314, 3645, 3987, 4354, 4739, 5146, 5567, 6010 };
    const int32_t lengthsB[16] = { 1276, 1514, 1742, 1985, 2256, 2548, 2845, 3159,
                                   3471, 3806, 4167, 4546, 4935, 5345, 5784, 6242 };
    // exp(-ln(1000) * length / (2.6 s * 48 kHz)) for bank A.
    const double gainsA[16] = { 0.936514, 0.925179, 0.914032, 0.902070, 0.888935, 0.875410, 0.861661, 0.847096,
                                0.832409, 0.817297, 0.801971, 0.785844, 0.769275, 0.752139, 0.734815, 0.717016 };

    SpaceReverb r;
    r.prepare (kRate);
    Settings s;
    s.hq = true;
    step (r, s, 0.0, 0.0); // size 0.5 and decay 2.6 are the reset values, so one sample is enough

    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (r.bankA[(size_t) k].length, lengthsA[k]) << "line " << k;
        EXPECT_EQ (r.bankB[(size_t) k].length, lengthsB[k]) << "line " << k;
        EXPECT_NEAR (r.bankA[(size_t) k].loopGain, gainsA[k], 1e-6) << "line " << k;
        EXPECT_LT (r.bankB[(size_t) k].loopGain, r.bankA[(size_t) k].loopGain) << "longer line, lower gain";
    }
}

TEST (SpaceReverb, LineTableAcrossSizesRatesAndDecays)
{
    struct Case
    {
        double rate, size, decay;
        bool bankB;
        int line;
        int32_t length;
        double gain; // < 0: not checked
    };
    const Case cases[] = {
        { 48000.0, 1.0, 2.6, true, 15, 9871, -1.0 },      // the longest line, used with hq
        { 48000.0, 0.5, 0.35, false, 0, 1185, 0.614317 }, // the shortest decay
        { 48000.0, 0.0, 12.0, false, 0, 496, 0.994069 },  // the longest decay on the shortest line
        { 96000.0, 0.5, 2.6, false, 0, 2370, 0.936514 },  // twice the length of half the rate
        { 192000.0, 1.0, 2.6, true, 15, 39484, -1.0 },    // the lines grow with the rate
        { 8000.0, 0.0, 2.6, false, 0, 82, -1.0 },
    };

    for (const auto& c : cases)
    {
        SpaceReverb r;
        r.prepare (c.rate);
        Settings s;
        s.size = c.size;
        s.decay = c.decay;
        s.hq = true;
        settle (r, s, static_cast<int> (c.rate)); // one second

        const auto& line = (c.bankB ? r.bankB : r.bankA)[(size_t) c.line];
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.size << ", decay " << c.decay);
        EXPECT_EQ (line.length, c.length);
        // The coefficients follow the smoothed decay in steps of 1e-3 s, so they may lag by that much.
        if (c.gain >= 0.0)
            EXPECT_NEAR (line.loopGain, c.gain, 5e-4);
        for (const auto& l : r.bankA)
            EXPECT_LE (l.loopGain, 0.9993);
        for (const auto& l : r.bankB)
            EXPECT_LE (l.loopGain, 0.9993);
    }
}

TEST (SpaceReverb, FirstEarlyAndLateSamplesAtHalfSize)
{
    // size 0.5: early times scale by 1.025, so the first direct tap is trunc(1.025 * 4.3 * 48) = 211
    // and the first cross tap 349; the four taps end at 1077. The late section adds the pre-delay
    // to the shortest bank A line (1185).
    struct Case
    {
        double preDelayMs;
        size_t firstLate;
    };
    for (const auto& c : { Case { 16.0, 768 + 1185 }, Case { 0.0, 1 + 1185 }, Case { 150.0, 7200 + 1185 } })
    {
        SCOPED_TRACE (testing::Message() << "pre-delay " << c.preDelayMs << " ms");
        Settings s;
        s.preDelayMs = c.preDelayMs;
        const auto out = impulseResponse (s, 1.0, 0.0, c.firstLate + 16);

        EXPECT_EQ (out.left[0], 1.0);
        EXPECT_TRUE (silentBetween (out.left, 1, 211));
        EXPECT_NE (out.left[211], 0.0);
        EXPECT_TRUE (silentBetween (out.right, 0, 349));
        EXPECT_NE (out.right[349], 0.0);

        EXPECT_TRUE (silentBetween (out.left, 1078, c.firstLate));
        EXPECT_TRUE (silentBetween (out.right, 1078, c.firstLate));
        EXPECT_NE (out.left[c.firstLate], 0.0);
        EXPECT_NE (out.right[c.firstLate], 0.0);
    }
}

TEST (SpaceReverb, HighQualityUsesTwelveEarlyTaps)
{
    Settings s;
    s.hq = true;
    s.preDelayMs = 150.0; // keeps the late section out of the early window
    const auto out = impulseResponse (s, 1.0, 0.0, 4000);
    // Last direct tap: trunc(1.025 * 68.7 * 48) = 3380; last cross tap: trunc(1.025 * 73.1 * 48) = 3596.
    EXPECT_NE (out.left[3380], 0.0);
    EXPECT_TRUE (silentBetween (out.left, 3381, 3596));
    EXPECT_NE (out.right[3596], 0.0);
    EXPECT_TRUE (silentBetween (out.left, 3597, 4000));
    EXPECT_TRUE (silentBetween (out.right, 3597, 4000));
}

TEST (SpaceReverb, BalanceWeightsEarlyAndLate)
{
    struct Case
    {
        double balance, early, late;
    };
    const size_t firstLate = 768 + 1185;
    Stereo reference;
    for (const auto& c : { Case { 0.0, 0.55, 1.15 }, Case { 1.0, 1.2, 0.6 }, Case { 0.38, 0.797, 0.941 } })
    {
        Settings s;
        s.balance = c.balance;
        const auto out = impulseResponse (s, 1.0, 0.0, firstLate + 1);
        SCOPED_TRACE (testing::Message() << "balance " << c.balance);
        // First direct tap (gain 0.52) and first cross tap (0.35 * 0.52) of a left impulse.
        EXPECT_NEAR (out.left[211], c.early * 0.52, 1e-9);
        EXPECT_NEAR (out.right[349], c.early * 0.35 * 0.52, 1e-9);

        if (c.balance == 0.0)
            reference = out;
        else
            EXPECT_NEAR (out.left[firstLate] / reference.left[firstLate], c.late / 1.15, 1e-9);
    }
}

TEST (SpaceReverb, WidthScalesTheLateSide)
{
    // At the first late sample only bank A has arrived, so lateL = a, lateR = 0 and
    // (wetL - wetR) / (wetL + wetR) = 2 * side factor.
    struct Case
    {
        double width, sideFactor;
    };
    const size_t firstLate = 768 + 1185;
    for (const auto& c : { Case { 0.0, 0.125 }, Case { 1.0, 0.6 }, Case { 0.5, 0.3625 } })
    {
        Settings s;
        s.width = c.width;
        const auto out = impulseResponse (s, 1.0, 0.0, firstLate + 1);
        const double l = out.left[firstLate];
        const double r = out.right[firstLate];
        EXPECT_NEAR ((l - r) / (l + r), 2.0 * c.sideFactor, 1e-9) << "width " << c.width;
    }
}

TEST (SpaceReverb, EnergyFallsSixtyDecibelsPerDecayTime)
{
    for (bool hq : { false, true })
    {
        Settings s;
        s.decay = 1.0;
        s.hiDamp = 0.0;
        s.loMid = 0.0;
        s.preDelayMs = 0.0;
        s.hq = hq;
        SpaceReverb r;
        r.prepare (kRate);
        settle (r, s);
        const auto burst = noise (480, 0x1234567u, 0.5);
        const auto out = render (r, s, burst, burst, static_cast<size_t> (kRate * 1.5));

        const auto wetL = wetOnly (out.left, burst);
        const auto wetR = wetOnly (out.right, burst);
        Signal sum (wetL.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = wetL[i] + wetR[i];
        const double t60 = tinar::test::decayTimeT60 (sum, kRate, 10.0, 40.0);
        EXPECT_NEAR (t60, 1.0, 0.05) << "hq " << hq;
    }
}

TEST (SpaceReverb, HighDampingDarkensTheTail)
{
    // Brightness of the tail as the level of its first difference relative to its own level.
    auto tailBrightness = [] (double hiDamp) {
        Settings s;
        s.decay = 3.0;
        s.loMid = 0.0;
        s.hiDamp = hiDamp;
        SpaceReverb r;
        r.prepare (kRate);
        settle (r, s);
        const auto burst = noise (480, 0xBEEFu, 0.5);
        const auto out = render (r, s, burst, burst, static_cast<size_t> (kRate));
        const size_t from = static_cast<size_t> (kRate * 0.3);
        Signal tail (out.left.begin() + (long) from, out.left.end());
        Signal slope (tail.size() - 1);
        for (size_t i = 0; i < slope.size(); ++i)
            slope[i] = tail[i + 1] - tail[i];
        return tinar::test::rms (slope) / tinar::test::rms (tail);
    };
    const double open = tailBrightness (0.0);
    const double damped = tailBrightness (1.0);
    EXPECT_GT (open, 0.0);
    EXPECT_LT (damped, 0.5 * open);
}

TEST (SpaceReverb, BypassIsExactPassThrough)
{
    SpaceReverb r;
    r.prepare (kRate);
    Settings s;
    s.mix = 0.0;
    const auto inL = noise (4800, 0xA5A5u, 0.8);
    const auto inR = noise (4800, 0x5A5Au, 0.8);
    auto out = render (r, s, inL, inR, inL.size());
    EXPECT_EQ (out.left, inL);
    EXPECT_EQ (out.right, inR);

    // After a wet passage the tail dies and the reverb bypasses again, exactly.
    s.mix = 1.0;
    s.decay = 0.35;
    render (r, s, inL, inR, inL.size());
    s.mix = 0.0;
    render (r, s, {}, {}, static_cast<size_t> (kRate * 3));
    out = render (r, s, inL, inR, inL.size());
    EXPECT_EQ (out.left, inL);
    EXPECT_EQ (out.right, inR);
}

TEST (SpaceReverb, UnpreparedPassesThrough)
{
    SpaceReverb r;
    const auto o = step (r, { .hq = true }, 0.25, -0.5);
    EXPECT_EQ (o.left, 0.25);
    EXPECT_EQ (o.right, -0.5);
}

TEST (SpaceReverb, LongestDecayStaysBoundedOverOneMinuteOfNoise)
{
    Settings s;
    s.size = 1.0;
    s.decay = 12.0;
    s.hiDamp = 0.0;
    s.loMid = 0.0;
    s.hq = true;
    SpaceReverb r;
    r.prepare (kRate);
    const size_t tenSeconds = static_cast<size_t> (kRate * 10);
    double previousRms = 0.0;
    for (int chunk = 0; chunk < 6; ++chunk)
    {
        const auto inL = noise (tenSeconds, 0x1000u + (uint32_t) chunk, 1.0);
        const auto inR = noise (tenSeconds, 0x2000u + (uint32_t) chunk, 1.0);
        const auto out = render (r, s, inL, inR, tenSeconds);
        ASSERT_TRUE (tinar::test::allFinite (out.left));
        ASSERT_TRUE (tinar::test::allFinite (out.right));
        EXPECT_LT (tinar::test::peakAbs (out.left), 12.0);
        EXPECT_LT (tinar::test::peakAbs (out.right), 12.0);
        const double level = tinar::test::rms (out.left);
        if (chunk >= 2)
            EXPECT_LT (level, previousRms * 1.1) << "the tail must not keep growing";
        previousRms = level;
    }
}

TEST (SpaceReverb, SwitchingHighQualityRecomputesAtTheNextSample)
{
    SpaceReverb r;
    r.prepare (kRate);
    Settings s;
    step (r, s, 0.0, 0.0);
    EXPECT_EQ (r.bankA[8].length, 0) << "lines 8 to 15 stay unconfigured without hq";

    s.hq = true;
    step (r, s, 0.0, 0.0);
    EXPECT_EQ (r.bankA[8].length, 3314);
    EXPECT_EQ (r.bankB[15].length, 6242);
    EXPECT_TRUE (r.lastHq);
}

TEST (SpaceReverb, CoefficientCheckStaysOnThe32SampleGridAcrossCounterWrap)
{
    SpaceReverb r;
    r.prepare (kRate);
    Settings s;
    step (r, s, 0.0, 0.0); // clears the stale flag

    s.size = 1.0; // moves the smoothed size by ~9e-4 per sample, far past the 1e-4 threshold
    r.sampleCounter = UINT32_MAX;
    step (r, s, 0.0, 0.0);
    EXPECT_EQ (r.sampleCounter, 0u);
    EXPECT_EQ (r.lastSize, 0.5) << "2^32 - 1 is not on the grid";

    step (r, s, 0.0, 0.0);
    EXPECT_EQ (r.lastSize, r.sizeSmoothed) << "0 is on the grid after wrapping";
    const double used = r.lastSize;

    for (int i = 0; i < 31; ++i)
        step (r, s, 0.0, 0.0);
    EXPECT_EQ (r.lastSize, used);
    step (r, s, 0.0, 0.0);
    EXPECT_EQ (r.sampleCounter, 33u);
    EXPECT_EQ (r.lastSize, r.sizeSmoothed);
}

TEST (SpaceReverb, MovedLengthsArriveWhereTheNewSettingsPutThem)
{
    // Half size and 16 ms first; then size 1 and 150 ms of pre-delay, which the taps reach
    // through their crossfades and then read as whole samples again.
    SpaceReverb r;
    r.prepare (kRate);
    Settings s;
    s.hq = true;
    settle (r, s);

    s.size = 1.0;
    s.preDelayMs = 150.0;
    settle (r, s);
    EXPECT_FALSE (r.lateFade.active() || r.earlyFade.active() || r.preDelayFade.active());
    EXPECT_EQ (r.bankB[15].length, 9871);
    EXPECT_EQ (r.bankB[15].fadingLength, 9871);
    EXPECT_EQ (r.earlyDirect[0], 330u) << "trunc (1.6 * 4.3 ms * 48 kHz)";
    EXPECT_EQ (r.earlyDirectFading[0], 330u);
    EXPECT_EQ (r.preDelayLength, 7200u);
}

TEST (SpaceReverb, ResetClearsTheTailAndIsDeterministic)
{
    Settings s;
    const auto burst = noise (2400, 0x77u, 0.7);
    SpaceReverb r;
    r.prepare (kRate);
    settle (r, s);
    const auto first = render (r, s, burst, burst, 9600);

    r.reset();
    EXPECT_EQ (r.mixSmoothed, 0.0);
    EXPECT_TRUE (r.coefficientsStale);
    settle (r, s);
    const auto second = render (r, s, burst, burst, 9600);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
}

TEST (SpaceReverb, MovingDecayOrDampingUnderAHeldChordNeitherTicksNorBursts)
{
    // A held chord in a large room (the factory bowl's space); one setting steps at the start of a
    // block or ramps over 200 ms in blocks of 256, as a host's automation sends it. Each render
    // is compared with the setting held at its start and at its end from the beginning.
    constexpr double kMaxHfExcessDb = 6.0;
    constexpr double kMaxJumpRatio = 2.0;
    constexpr double kMaxPeakRatio = 1.5;
    constexpr size_t kBlock = 256;
    constexpr double kChangeSec = 0.6;
    constexpr double kRampSec = 0.2;
    constexpr double kSeconds = 1.1;

    struct Case
    {
        const char* name;
        double Settings::*field;
        double start, end;
    };
    const Case cases[] = {
        { "decay 0.35 -> 12 s", &Settings::decay, 0.35, 12.0 },
        { "decay 12 -> 0.35 s", &Settings::decay, 12.0, 0.35 },
        { "low-mid damping 0 -> 1", &Settings::loMid, 0.0, 1.0 },
        { "low-mid damping 1 -> 0", &Settings::loMid, 1.0, 0.0 },
        { "high damping 0 -> 1", &Settings::hiDamp, 0.0, 1.0 },
        { "high damping 1 -> 0", &Settings::hiDamp, 1.0, 0.0 },
    };
    Settings room;
    room.mix = 0.55;
    room.size = 0.95;
    room.decay = 6.5;
    room.preDelayMs = 40.0;

    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto length = static_cast<size_t> (kSeconds * rate);
        const auto changeAt = static_cast<size_t> (kChangeSec * rate) / kBlock * kBlock;
        const auto rampBlocks = static_cast<size_t> (kRampSec * rate) / kBlock;
        const Stereo chord = heldChord (rate, length);

        // The setting of block b: `start` before changeAt, then `blocks` equal moves to `end`.
        const auto render = [&] (SpaceReverb& r, const Case& c, double start, double end, size_t blocks) {
            r.prepare (rate);
            Settings s = room;
            Stereo out;
            out.left.resize (length);
            out.right.resize (length);
            for (size_t i = 0; i < length; ++i)
            {
                const double done = i < changeAt ? 0.0 : std::min (1.0, static_cast<double> ((i - changeAt) / kBlock + 1) / blocks);
                s.*c.field = start + done * (end - start);
                const auto o = step (r, s, chord.left[i], chord.right[i]);
                out.left[i] = o.left;
                out.right[i] = o.right;
            }
            return out;
        };

        for (const Case& c : cases)
        {
            SpaceReverb held;
            const Stereo before = render (held, c, c.start, c.start, 1);
            const Stereo after = render (held, c, c.end, c.end, 1);
            for (const size_t blocks : { size_t { 1 }, rampBlocks })
            {
                SpaceReverb moved;
                const Stereo withEvent = render (moved, c, c.start, c.end, blocks);
                const size_t from = changeAt - kBlock;
                const auto e = test::eventExcess (withEvent, before, after, rate, from, length);
                SCOPED_TRACE (testing::Message() << c.name << (blocks == 1 ? " at once" : " over 200 ms") << " at " << rate
                                                 << " Hz, the worse side: HF excess " << e.hfExcessDb << " dB, jump x"
                                                 << e.jumpRatio << ", peak x" << e.peakRatio);
                EXPECT_LE (e.hfExcessDb, kMaxHfExcessDb);
                EXPECT_LE (e.jumpRatio, kMaxJumpRatio);
                EXPECT_LE (e.peakRatio, kMaxPeakRatio);

                // By the end the moved coefficients have arrived where the new setting puts them.
                EXPECT_EQ (moved.lowMidAmount, moved.lowMidAmountTarget);
                for (const auto& line : moved.bankA)
                    EXPECT_EQ (line.loopGain, line.loopGainTarget);
            }
        }
    }
}
