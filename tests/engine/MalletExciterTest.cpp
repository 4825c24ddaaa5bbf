/*
 * Tests a mallet model that is prepared with a sample rate and seed, armed for each hit by
 * prepareStrike from force, hardness, mass, noise, humanize and clapper amounts, and then stepped
 * once per sample by process, which returns a contact force and writes a noise sample through its
 * last argument. The tests read the armed fields directly (exponent, stiffness, ping, noise, ring
 * and burst amounts) and check that the isQuiet and isIdle predicates agree with what process
 * would do, since the voice relies on skipping process while the mallet is quiet.
 */
#include "engine/MalletExciter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tinar;

namespace
{

// Every test runs at 96 kHz, so 14 ms below is 1344 samples.
constexpr double kRate = 96000.0;

// Default amounts for one hit; each test changes only the one or two it probes.
struct Strike
{
    double force = 0.8;
    double hardness = 0.5;
    double mass = 0.2;
    double noise = 0.3;
    double humanize = 0.0;
    double clapper = 0.0;
};

// Prepares and arms a fresh exciter with position and phase at zero and the sixth prepareStrike
// argument at 0.0; the result is returned by value, so each call gives an independent exciter.
MalletExciter armed (const Strike& s, uint32_t seed = 1234)
{
    MalletExciter m;
    m.prepare (kRate, seed);
    double pos = 0.0, phase = 0.0;
    m.prepareStrike (s.force, s.hardness, s.mass, s.noise, s.humanize, 0.0, pos, phase, s.clapper);
    return m;
}

} // namespace

TEST (MalletExciter, HardnessSetsExponentAndStiffness)
{
    Strike soft;
    soft.hardness = 0.0;
    Strike hard;
    hard.hardness = 1.0;
    const MalletExciter a = armed (soft);
    const MalletExciter b = armed (hard);
    // Hardness 0 gives exponent 2.3 and hardness 1 gives 1.5, while stiffness grows 750-fold
    // across the same range.
    EXPECT_DOUBLE_EQ (a.exponent, 2.3);
    EXPECT_DOUBLE_EQ (b.exponent, 1.5);
    EXPECT_NEAR (b.stiffness / a.stiffness, 750.0, 1e-9);
}

TEST (MalletExciter, PingOnlyForVeryHardMalletsWithoutClapper)
{
    Strike s;
    s.hardness = 0.95;
    // A ping appears at hardness 0.95 but not at 0.8, and even a small clapper amount of 0.05
    // removes it.
    EXPECT_GT (armed (s).pingAmount, 0.0);

    s.hardness = 0.8;
    EXPECT_EQ (armed (s).pingAmount, 0.0);

    s.hardness = 0.95;
    s.clapper = 0.05;
    EXPECT_EQ (armed (s).pingAmount, 0.0);
}

TEST (MalletExciter, ClapperSuppressesTheNoiseFloor)
{
    Strike s;
    s.noise = 0.0;
    // Even with the noise amount at 0 the contact noise keeps a floor; a clapper of 0.06 removes
    // it and brings in ring and burst instead.
    EXPECT_GT (armed (s).noiseAmp, 0.0);
    s.clapper = 0.06;
    EXPECT_EQ (armed (s).noiseAmp, 0.0);
    EXPECT_GT (armed (s).ringAmp, 0.0);
    EXPECT_GT (armed (s).burstAmount, 0.0);
}

TEST (MalletExciter, WithoutHumanizeEveryHitIsIdentical)
{
    Strike s;
    s.humanize = 0.0;
    MalletExciter a = armed (s, 1);
    MalletExciter b = armed (s, 987654);
    double noiseA = 0.0, noiseB = 0.0;
    for (int n = 0; n < 400; ++n)
    {
        // The noise draws differ by seed; the contact must not.
        const double fa = a.process (0.0, 0.0, 1e-6, 0.0, noiseA);
        const double fb = b.process (0.0, 0.0, 1e-6, 0.0, noiseB);
        // Bit-identical forces over 400 samples show the seed feeds only the noise draws while
        // humanize is 0; with humanize at 1 the stiffness itself depends on the seed.
        ASSERT_EQ (fa, fb) << n;
    }

    s.humanize = 1.0;
    EXPECT_NE (armed (s, 1).stiffness, armed (s, 987654).stiffness);
}

TEST (MalletExciter, StrikeThatNeverLandsEndsAfterFourteenMilliseconds)
{
    Strike s;
    s.hardness = 0.3; // no ping
    MalletExciter m = armed (s);
    // 0.014 x 96000 = 1344; the loop checks striking on samples 0 through 1344 inclusive and
    // expects it cleared right after.
    const int limit = static_cast<int> (0.014 * kRate);
    double noise = 0.0;
    for (int n = 0; n <= limit; ++n)
    {
        ASSERT_TRUE (m.striking) << n;
        // The surface sits far ahead of the mallet.
        ASSERT_EQ (m.process (1.0, 1.0, 1e-6, 0.0, noise), 0.0) << n;
    }
    EXPECT_FALSE (m.striking);
    // The mallet never touched the surface, so contacted stays false when the strike times out.
    EXPECT_FALSE (m.contacted);
}

TEST (MalletExciter, ResetSilencesEverything)
{
    Strike s;
    s.hardness = 1.0;
    s.clapper = 0.5;
    MalletExciter m = armed (s);
    double noise = 0.0;
    // A hard hit with a clapper is run one sample so that ring, burst and ping state are live
    // before reset.
    m.process (0.0, 0.0, 1e-7, 0.0, noise);
    m.reset();
    EXPECT_TRUE (m.isIdle());
    EXPECT_EQ (m.process (0.0, 0.0, 1e-7, 0.0, noise), 0.0);
    // Reset must also zero the noise output, not only the returned force.
    EXPECT_EQ (noise, 0.0);
}

TEST (MalletExciter, RubNoiseOnlyWhileBowing)
{
    MalletExciter m;
    m.prepare (kRate, 77);
    double noise = 0.0, energy = 0.0;
    for (int n = 0; n < 1000; ++n)
    {
        // With the fourth argument at zero an unarmed mallet gives exact zeros for force and
        // noise.
        EXPECT_EQ (m.process (0.0, 0.0, 0.0, 0.0, noise), 0.0);
        EXPECT_EQ (noise, 0.0);
    }
    for (int n = 0; n < 1000; ++n)
    {
        m.process (0.0, 0.0, 0.0, 1.0, noise);
        energy += noise * noise;
        // With it at 1.0 the noise is present but every sample stays under 0.085.
        EXPECT_LT (std::abs (noise), 0.085);
    }
    EXPECT_GT (energy, 0.0);
}

TEST (MalletExciter, WhenQuietProcessGivesNothingAndChangesNothing)
{
    // The voice leaves process out while the mallet is quiet, so the two must agree on every sample:
    // strikes with a ping, clapper bursts and ring or contact noise, each part alone on a mallet at
    // rest as it dies away, and a rub that starts and stops.
    Strike ping;
    ping.hardness = 0.95;
    ping.noise = 0.0;
    Strike clapper;
    clapper.clapper = 0.6;
    Strike soft;
    soft.hardness = 0.1;
    // Three armed strikes, then four mallets with only one part set by hand: ping, a two-part
    // clapper burst, ring, and decaying contact noise.
    std::vector<MalletExciter> cases { armed (ping), armed (clapper), armed (soft) };
    for (int part = 0; part < 4; ++part)
    {
        MalletExciter m;
        m.prepare (kRate, 99);
        if (part == 0)
        {
            m.pingPhase = 0.0;
            m.pingInc = 1.0e-3;
            m.pingAmount = 0.5;
        }
        else if (part == 1)
        {
            m.burstAmount = 0.5;
            m.burstLen1 = 300;
            m.burstGap = 900;
            m.burstLen2 = 300;
        }
        else if (part == 2)
        {
            m.ringAmp = 0.5;
            m.ringDecay = 0.999;
            m.ringInc = 0.05;
        }
        else
        {
            m.noiseAmp = 0.5;
            m.noiseDecay = 0.999;
        }
        cases.push_back (m);
    }

    for (size_t c = 0; c < cases.size(); ++c)
    {
        MalletExciter& m = cases[c];
        int quiet = 0;
        int live = 0;
        for (int n = 0; n < static_cast<int> (0.3 * kRate); ++n)
        {
            // The rub is on for 4000 samples of every 12 000, so each case sees it start and stop
            // several times in 0.3 s.
            const double rub = (n / 4000) % 3 == 1 ? 2.0e-5 : 0.0;
            if (m.isQuiet (rub))
            {
                ++quiet;
                MalletExciter copy = m;
                // The noise starts at 1.0 so that a missing write of zero is caught.
                double noise = 1.0;
                ASSERT_EQ (copy.process (0.0, 0.0, 1.0e-7, rub, noise), 0.0) << c << " " << n;
                ASSERT_EQ (noise, 0.0) << c << " " << n;
                // A byte compare with the original proves process changed no state at all on a
                // quiet sample.
                ASSERT_EQ (std::memcmp (&copy, &m, sizeof (m)), 0) << c << " " << n;
            }
            else
            {
                ++live;
            }
            double noise = 0.0;
            m.process (0.0, 0.0, 1.0e-7, rub, noise);
        }
        // Each case must spend time both quiet and live, or the agreement check would prove
        // nothing.
        EXPECT_GT (quiet, 0) << c;
        EXPECT_GT (live, 0) << c;
    }
}
