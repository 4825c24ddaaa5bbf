#include "engine/ShellNetwork.h"

#include "common/AudioAnalysis.h"
#include "engine/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tinar;
using tinar::test::Signal;

namespace
{
    struct Settings
    {
        double shellSize = 0.45;
        double decaySec = 2.5;
        double hfDamping = 0.35;
        double resDensity = 0.65;
    };

    void prepareShell (ShellNetwork& shell, double rate, const Settings& s = {})
    {
        shell.prepare (rate);
        shell.configure (s.shellSize, s.decaySec, s.hfDamping, s.resDensity);
    }

    enum class Input
    {
        diffuser,
        drive
    };

    /** Left output after a unit impulse into one input, then silence. */
    Signal impulseResponse (ShellNetwork& shell, Input input, size_t length)
    {
        Signal out (length);
        for (size_t n = 0; n < length; ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const auto o = input == Input::diffuser ? shell.process (x, 0.0) : shell.process (0.0, x);
            out[n] = o.left;
        }
        return out;
    }

    int activeModes (const ShellNetwork& shell, int from, int to)
    {
        int count = 0;
        for (int i = from; i < to; ++i)
            count += shell.b[i] != 0.0 ? 1 : 0;
        return count;
    }
} // namespace

TEST (ShellNetwork, DensitySelectsModesOfEachBank)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double density;
        int lower;
        int upper;
    };
    const Case cases[] = { { 0.0, 8, 16 }, { 1.0, 32, 64 }, { 0.5, 20, 40 }, { -3.0, 8, 16 }, { 7.0, 32, 64 }, { nan, 8, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.density);
        // At 48 kHz every mode lies within 40 Hz..0.44 fs, so selection alone decides.
        ShellNetwork shell;
        prepareShell (shell, 48000.0, { 0.0, 2.5, 0.35, c.density });
        EXPECT_EQ (activeModes (shell, 0, ShellNetwork::kLowerModes), c.lower);
        EXPECT_EQ (activeModes (shell, ShellNetwork::kLowerModes, ShellNetwork::kModes), c.upper);
    }
}

TEST (ShellNetwork, ModesAboveTheRateLimitAreSilentAt8k)
{
    ShellNetwork shell;
    prepareShell (shell, 8000.0, { 0.0, 2.5, 0.35, 1.0 });

    const double u = ShellNetwork::sizeScale (0.0);
    int silencedByRate = 0;
    for (int i = 0; i < ShellNetwork::kModes; ++i)
    {
        SCOPED_TRACE (i);
        const auto d = ShellNetwork::designMode (i, u, 2.5, 0.35, 1.0);
        const bool inRange = d.frequency >= 40.0 && d.frequency < 3520.0;
        silencedByRate += inRange ? 0 : 1;
        if (inRange)
        {
            EXPECT_NE (shell.b[i], 0.0);
            continue;
        }
        EXPECT_EQ (shell.a1[i], 0.0);
        EXPECT_EQ (shell.a2[i], 0.0);
        EXPECT_EQ (shell.b[i], 0.0);
        EXPECT_EQ (shell.leftTap[i], 0.0);
        EXPECT_EQ (shell.rightTap[i], 0.0);
    }
    EXPECT_GT (silencedByRate, 0);

    // The remaining modes still ring, and stay finite at the lowest rate.
    const Signal out = impulseResponse (shell, Input::drive, 4000);
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_GT (test::peakAbs (out), 0.0);
}

TEST (ShellNetwork, SizeSetsFrequencyScaleAndDiffuserLength)
{
    EXPECT_NEAR (ShellNetwork::sizeScale (0.0), 1.2401, 1e-4);
    EXPECT_NEAR (ShellNetwork::sizeScale (1.0), 0.6821, 1e-4);
    EXPECT_DOUBLE_EQ (ShellNetwork::sizeScale (5.0), ShellNetwork::sizeScale (1.0));

    struct Case
    {
        double size;
        double rate;
        int length;
    };
    const Case cases[] = { { 0.0, 48000.0, 57 }, { 1.0, 48000.0, 249 }, { 0.5, 48000.0, 153 }, { 0.0, 44100.0, 52 },
                           { 0.0, 8000.0, 9 },   { 1.0, 96000.0, 498 }, { 0.0, 88200.0, 104 },
                           { 1.0, 192000.0, 504 }, { 1.0, 1.0e6, 504 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.size);
        ShellNetwork shell;
        prepareShell (shell, c.rate, { c.size, 2.5, 0.35, 0.65 });
        EXPECT_EQ (shell.diffuserLength, c.length);
    }
}

TEST (ShellNetwork, DiffuserReturnsTheInputAfterItsLength)
{
    for (const double size : { 0.0, 1.0 })
    {
        ShellNetwork shell;
        prepareShell (shell, 48000.0, { size, 2.5, 0.35, 0.65 });
        const int length = shell.diffuserLength;

        shell.process (1.0, 0.0);
        for (int n = 1; n < length; ++n)
        {
            shell.process (0.0, 0.0);
            ASSERT_EQ (shell.allpass1[0], 0.0) << "call " << n;
        }
        shell.process (0.0, 0.0);
        EXPECT_NE (shell.allpass1[0], 0.0);
    }
}

TEST (ShellNetwork, DecayTimesAreCapped)
{
    for (const double u : { ShellNetwork::sizeScale (0.0), ShellNetwork::sizeScale (1.0) })
        for (int i = 0; i < ShellNetwork::kModes; ++i)
        {
            const double cap = i < ShellNetwork::kLowerModes ? 4.5 : 0.75;
            EXPECT_LE (ShellNetwork::designMode (i, u, 1.0e6, -10.0, 1.0).decaySeconds, cap);
            EXPECT_GE (ShellNetwork::designMode (i, u, 0.0, 10.0, 1.0).decaySeconds, i < ShellNetwork::kLowerModes ? 0.25 : 0.048);
        }

    // A huge decay amount still lets the lower bank die away within the cap.
    ShellNetwork shell;
    prepareShell (shell, 8000.0, { 0.45, 1000.0, 0.35, 1.0 });
    const Signal out = impulseResponse (shell, Input::diffuser, 8000 * 7);
    const double t60 = test::decayTimeT60 (out, 8000.0);
    EXPECT_GT (t60, 0.0);
    EXPECT_LT (t60, 4.5 * 1.05);

    // Amounts that are not numbers fall to the short end instead of poisoning the resonators.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ShellNetwork odd;
    prepareShell (odd, 48000.0, { nan, nan, nan, nan });
    EXPECT_TRUE (test::allFinite (impulseResponse (odd, Input::diffuser, 2000)));
    EXPECT_TRUE (test::allFinite (impulseResponse (odd, Input::drive, 2000)));
    EXPECT_EQ (odd.diffuserLength, 57);
}

TEST (ShellNetwork, SingleModeRingsAtItsFrequencyForItsDecayTime)
{
    struct Case
    {
        int mode;
        double frequency;
        double decay;
        double rate;
    };
    const Case cases[] = { { 0, 100.0, 2.0, 48000.0 }, { 11, 440.0, 0.5, 48000.0 },  { 31, 1200.0, 0.3, 48000.0 },
                           { 40, 2000.0, 0.2, 48000.0 }, { 40, 5000.0, 0.2, 48000.0 }, { 57, 2000.0, 0.1, 8000.0 },
                           { 60, 16000.0, 0.1, 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        const auto k = ShellNetwork::resonatorFor (c.mode, { c.frequency, c.decay, 1.0 }, 1.0 / c.rate);
        const double warp = std::cos (kPi * c.frequency / c.rate);
        const auto length = static_cast<size_t> (c.decay / (warp * warp) * 1.6 * c.rate);
        Signal out (length);
        double y1 = 0.0, y2 = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            const double y = k.a1 * y1 + k.a2 * y2 + k.b * (n == 0 ? 1.0 : 0.0);
            out[n] = (y - y2) * k.leftTap;
            y2 = y1;
            y1 = y;
        }
        EXPECT_NEAR (test::centsBetween (test::dominantFrequencyHz (out, c.rate, 20.0, 0.49 * c.rate), c.frequency), 0.0, 5.0);
        // The bilinear map narrows the band by cos^2(w T / 2): exact decay well below Nyquist,
        // longer as a mode nears it.
        const double expected = c.decay / (warp * warp);
        EXPECT_NEAR (test::decayTimeT60 (out, c.rate), expected, 0.05 * expected);
        if (c.frequency < 0.05 * c.rate)
            EXPECT_NEAR (test::decayTimeT60 (out, c.rate), c.decay, 0.05 * c.decay);
    }
}

TEST (ShellNetwork, UpperModesHaveNoFeedbackTapAndSignsAlternate)
{
    const ShellNetwork::ModeDesign d { 1000.0, 0.5, 1.0 };
    EXPECT_EQ (ShellNetwork::resonatorFor (40, d, 1.0 / 48000.0).feedbackTap, 0.0);
    EXPECT_GT (ShellNetwork::resonatorFor (2, d, 1.0 / 48000.0).b, 0.0);
    EXPECT_LT (ShellNetwork::resonatorFor (3, d, 1.0 / 48000.0).b, 0.0);
}

TEST (ShellNetwork, BanksAnswerTheirOwnAmounts)
{
    const double rate = 16000.0;
    auto t60 = [rate] (Input input, const Settings& s) {
        ShellNetwork shell;
        prepareShell (shell, rate, s);
        return test::decayTimeT60 (impulseResponse (shell, input, static_cast<size_t> (rate * 4)), rate);
    };

    // The diffuser feeds the lower bank, whose decay follows decaySec.
    const double shortLower = t60 (Input::diffuser, { 0.45, 1.0, 0.35, 0.65 });
    const double longLower = t60 (Input::diffuser, { 0.45, 3.0, 0.35, 0.65 });
    EXPECT_GT (longLower, 2.0 * shortLower);

    // The drive feeds the upper bank, which rings shorter as the damping rises.
    const double open = t60 (Input::drive, { 0.45, 2.5, 0.0, 0.65 });
    const double damped = t60 (Input::drive, { 0.45, 2.5, 1.0, 0.65 });
    EXPECT_GT (open, 1.3 * damped);
}

TEST (ShellNetwork, SilentInputGivesExactZeros)
{
    for (const double rate : { 8000.0, 48000.0 })
    {
        ShellNetwork shell;
        prepareShell (shell, rate);

        // Once before any sound, and again after ringing and a reset.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int n = 0; n < 4800; ++n)
            {
                const auto o = shell.process (0.0, 0.0);
                ASSERT_EQ (o.left, 0.0);
                ASSERT_EQ (o.right, 0.0);
                ASSERT_EQ (shell.feedback, 0.0);
            }
            EXPECT_EQ (shell.outputLevel, 0.0);

            impulseResponse (shell, Input::drive, 500);
            impulseResponse (shell, Input::diffuser, 500);
            EXPECT_GT (shell.outputLevel, 0.0);
            shell.reset();
        }
    }
}

TEST (ShellNetwork, ARungShellLeftAloneFallsToExactSilence)
{
    // Long lower-bank decays: the quiet low modes are the ones a one-sided flush kept alive.
    Settings s;
    s.decaySec = 30.0;
    s.resDensity = 1.0;
    ShellNetwork shell;
    prepareShell (shell, 48000.0, s);
    impulseResponse (shell, Input::diffuser, 1);
    impulseResponse (shell, Input::drive, 1);

    constexpr int kMaxSeconds = 20;
    int silentFrom = -1;
    for (int n = 0; n < kMaxSeconds * 48000 && silentFrom < 0; ++n)
    {
        const auto o = shell.process (0.0, 0.0);
        if (o.left == 0.0 && o.right == 0.0 && shell.feedback == 0.0 && shell.outputLevel == 0.0)
            silentFrom = n;
    }
    ASSERT_GE (silentFrom, 0) << "still ringing after " << kMaxSeconds << " s";
    for (int i = 0; i < ShellNetwork::kModes; ++i)
        EXPECT_EQ (shell.y1[i], 0.0) << i;
    for (int n = 0; n < 48000; ++n)
        ASSERT_EQ (shell.process (0.0, 0.0).left, 0.0);
}

TEST (ShellNetwork, HugeInputsStayBoundedAndFeedbackStaysWithinItsLimit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double density : { 0.0, 1.0 })
    {
        ShellNetwork shell;
        prepareShell (shell, 48000.0, { 0.0, 10.0, 0.0, density });
        uint32_t random = 12345u;
        Signal left, right;
        double largestFeedback = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const double a = n < 24000 ? (xorshift32 (random) & 1u ? 1.0e3 : -1.0e3) : 1.0e3;
            const double b = n < 24000 ? (xorshift32 (random) & 1u ? 1.0e3 : -1.0e3) : -1.0e3;
            const auto o = n == 100 ? shell.process (nan, nan) : shell.process (a, b);
            left.push_back (o.left);
            right.push_back (o.right);
            largestFeedback = std::max (largestFeedback, std::abs (shell.feedback));
            ASSERT_GE (shell.outputLevel, 0.0);
            ASSERT_LE (shell.outputLevel, 1.0);
        }
        ASSERT_TRUE (test::allFinite (left));
        ASSERT_TRUE (test::allFinite (right));
        EXPECT_LE (largestFeedback, ShellNetwork::kFeedbackLimit);
        EXPECT_LT (test::peakAbs (left), 20.0);
        EXPECT_LT (test::peakAbs (right), 20.0);
        EXPECT_GT (test::rms (left), 0.0);
    }
}

TEST (ShellNetwork, ConfigureKeepsRingingAndResetKeepsTheNoiseRunning)
{
    ShellNetwork shell;
    prepareShell (shell, 48000.0);
    impulseResponse (shell, Input::diffuser, 200);
    shell.configure (0.9, 1.0, 0.8, 0.2);
    const auto carried = shell.process (0.0, 0.0);
    EXPECT_NE (carried.left, 0.0);
    EXPECT_NE (shell.feedback, 0.0);

    // Same drive into a fresh shell and one whose noise has run on: only the noise differs.
    ShellNetwork fresh, twin, used;
    prepareShell (fresh, 48000.0);
    prepareShell (twin, 48000.0);
    prepareShell (used, 48000.0);
    impulseResponse (used, Input::drive, 300);
    used.reset();
    const Signal a = impulseResponse (fresh, Input::drive, 2000);
    const Signal b = impulseResponse (twin, Input::drive, 2000);
    const Signal c = impulseResponse (used, Input::drive, 2000);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    EXPECT_NEAR (test::rms (a), test::rms (c), 0.5 * test::rms (a));
}
