#include "engine/TarafBank.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tinar
{
namespace
{
using test::Signal;

constexpr double kFs = 48000.0;

// Twelve frequencies chosen so that no harmonic (up to the 8th) of one string comes within
// 14 Hz of another string's fundamental: each peak and decay can be measured on its own.
const TarafBank::Frequencies kSpreadSet { 147.5, 273.5, 344.6, 369.9, 388.6, 456.6,
                                          488.3, 532.2, 603.9, 627.3, 716.9, 759.2 };

double noteHz12 (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

struct Render
{
    Signal left, right, mono;
};

/** Impulse at sample 0, then silence, at full mix. */
Render impulseResponse (TarafBank& bank, size_t samples, double jawari = 0.0)
{
    Render r;
    r.left.resize (samples);
    r.right.resize (samples);
    r.mono.resize (samples);
    for (size_t i = 0; i < samples; ++i)
    {
        const auto out = bank.process ({ i == 0 ? 1.0 : 0.0, 1.0, jawari });
        r.left[i] = out.left;
        r.right[i] = out.right;
        r.mono[i] = out.left + out.right;
    }
    return r;
}

/** Magnitude at hz of a Hann-windowed slice: keeps the neighbouring strings out. */
double sliceMagnitude (const Signal& x, size_t start, size_t length, double hz)
{
    Signal s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = x[start + i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1)));
    return test::magnitudeAt (s, kFs, hz);
}

TarafBank makePreparedBank (double fs = kFs)
{
    TarafBank bank;
    bank.prepare (fs);
    return bank;
}

TEST (TarafBank, RetunePicksNotesAroundTheRootAndReplacesUnavailableOnes)
{
    TuningTable tet;
    TuningTable low432;
    low432.fill12Tet (432.0);
    TuningTable no60 = tet;
    no60.available[60] = 0; // 61 and 59 exist: up first
    TuningTable no60or61 = tet;
    no60or61.available[60] = no60or61.available[61] = 0;
    TuningTable lonely = tet; // nothing within 6 semitones of 60: the note stays
    for (int n = 54; n <= 66; ++n)
        lonely.available[n] = 0;

    struct Case
    {
        const char* name;
        const TuningTable* table;
        int root;
        std::array<int, 12> notes;
    };
    const std::array<int, 12> rootC { 55, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 79 };
    const Case cases[] {
        { "root 0", &tet, 0, rootC },
        { "root 11", &tet, 11, { 66, 71, 73, 75, 76, 78, 80, 82, 83, 85, 87, 90 } },
        { "root -1 is pitch class 11", &tet, -1, { 66, 71, 73, 75, 76, 78, 80, 82, 83, 85, 87, 90 } },
        { "root 26 is pitch class 2", &tet, 26, { 57, 62, 64, 66, 67, 69, 71, 73, 74, 76, 78, 81 } },
        { "432 Hz reference", &low432, 0, rootC },
        { "60 missing takes 61", &no60, 0, { 55, 61, 62, 64, 65, 67, 69, 71, 72, 74, 76, 79 } },
        { "60 and 61 missing takes 59", &no60or61, 0, { 55, 59, 62, 64, 65, 67, 69, 71, 72, 74, 76, 79 } },
        { "none near keeps the note", &lonely, 0, { 53, 60, 67, 67, 67, 67, 69, 71, 72, 74, 76, 79 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (TarafBank::stringNotes (*c.table, c.root), c.notes);

        TarafBank bank = makePreparedBank();
        bank.retune (*c.table, c.root, 3.0);
        for (size_t k = 0; k < 12; ++k)
            EXPECT_DOUBLE_EQ (bank.configuredFrequencies()[k], c.table->frequency[c.notes[k]]) << "string " << k;
    }
}

TEST (TarafBank, PrepareTunesTheMajorSetAroundMiddleC)
{
    TarafBank bank = makePreparedBank();
    const std::array<int, 12> notes { 55, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 79 };
    for (size_t k = 0; k < 12; ++k)
        EXPECT_NEAR (bank.configuredFrequencies()[k], noteHz12 (notes[k]), 1e-9);
}

TEST (TarafBank, FrequenciesAreHeldToTheirRanges)
{
    TuningTable wild;
    wild.frequency[55] = 10.0;
    wild.frequency[60] = 9000.0;
    wild.frequency[62] = std::nan ("");
    TarafBank bank = makePreparedBank();
    bank.retune (wild, 0, 3.0);
    EXPECT_DOUBLE_EQ (bank.configuredFrequencies()[0], 65.0);
    EXPECT_DOUBLE_EQ (bank.configuredFrequencies()[1], 2800.0);
    EXPECT_DOUBLE_EQ (bank.configuredFrequencies()[2], 65.0);

    TarafBank slow = makePreparedBank (8000.0);
    TarafBank::Frequencies f;
    f.fill (5000.0);
    f[0] = 20.0;
    slow.setStringFrequencies (f, 3.0);
    EXPECT_DOUBLE_EQ (slow.configuredFrequencies()[0], 50.0);
    EXPECT_DOUBLE_EQ (slow.configuredFrequencies()[1], 3200.0);
    EXPECT_TRUE (test::allFinite (impulseResponse (slow, 8000).mono));
}

TEST (TarafBank, ImpulseRingsAtTheTwelveFrequencies)
{
    TarafBank bank = makePreparedBank();
    bank.setStringFrequencies (kSpreadSet, 6.0);
    const auto r = impulseResponse (bank, static_cast<size_t> (3.0 * kFs));
    ASSERT_TRUE (test::allFinite (r.mono));

    for (double f : kSpreadSet)
    {
        const double lo = f * std::pow (2.0, -40.0 / 1200.0);
        const double hi = f * std::pow (2.0, 40.0 / 1200.0);
        EXPECT_NEAR (test::centsBetween (test::dominantFrequencyHz (r.mono, kFs, lo, hi), f), 0.0, 1.0) << f << " Hz";
    }
}

TEST (TarafBank, StringsDecayInTheirTimeAtEveryPitch)
{
    struct Case
    {
        double decaySec;
        double t60;
    };
    // 1.15 x decay, with 0.5 s as the floor.
    for (const Case c : { Case { 0.15, 0.5 }, Case { 0.8, 0.92 }, Case { 2.0, 2.3 } })
    {
        TarafBank bank = makePreparedBank();
        bank.setStringFrequencies (kSpreadSet, c.decaySec);
        const auto r = impulseResponse (bank, static_cast<size_t> ((c.t60 + 0.5) * kFs));

        const auto slice = static_cast<size_t> (0.25 * kFs);
        const auto early = static_cast<size_t> (0.1 * kFs);
        const auto late = static_cast<size_t> ((0.1 + 0.6 * c.t60) * kFs);
        for (double f : kSpreadSet)
        {
            const double dropDb = 20.0 * std::log10 (sliceMagnitude (r.mono, early, slice, f) / sliceMagnitude (r.mono, late, slice, f));
            const double measured = 60.0 / dropDb * (static_cast<double> (late - early) / kFs);
            EXPECT_NEAR (measured / c.t60, 1.0, 0.05) << f << " Hz at decay " << c.decaySec;
        }
    }
}

TEST (TarafBank, SilenceAtMixZeroIsExactlyZero)
{
    TarafBank bank = makePreparedBank();
    for (int i = 0; i < 4800; ++i)
    {
        const auto out = bank.process ({ 0.0, 0.0, 0.7 });
        ASSERT_EQ (out.left, 0.0);
        ASSERT_EQ (out.right, 0.0);
    }
    // Open mix, still no input: the strings have nothing to ring with.
    for (int i = 0; i < 4800; ++i)
    {
        const auto out = bank.process ({ 0.0, 1.0, 0.0 });
        ASSERT_EQ (out.left, 0.0);
        ASSERT_EQ (out.right, 0.0);
    }
}

TEST (TarafBank, UnpreparedBankIsSilent)
{
    TarafBank bank;
    bank.reset();
    bank.retune (TuningTable {}, 3, 2.0);
    for (int i = 0; i < 64; ++i)
    {
        const auto out = bank.process ({ i == 0 ? 1.0 : 0.0, 1.0, 0.5 });
        ASSERT_EQ (out.left, 0.0);
        ASSERT_EQ (out.right, 0.0);
    }
}

TEST (TarafBank, RungOutBankFallsBackToExactSilence)
{
    TarafBank bank = makePreparedBank();
    bank.setStringFrequencies (kSpreadSet, 0.15);
    impulseResponse (bank, 4800);
    Signal tail (static_cast<size_t> (4.0 * kFs));
    for (auto& x : tail)
        x = bank.process ({ 0.0, 0.0, 0.0 }).left;
    const Signal last (tail.end() - 4800, tail.end());
    EXPECT_TRUE (test::isExactSilence (last));
}

TEST (TarafBank, JawariAtOrBelowThresholdLeavesTheLoopLinear)
{
    TarafBank clean = makePreparedBank();
    TarafBank atThreshold = makePreparedBank();
    TarafBank buzzing = makePreparedBank();
    const auto a = impulseResponse (clean, 24000, 0.0);
    const auto b = impulseResponse (atThreshold, 24000, 0.05);
    const auto c = impulseResponse (buzzing, 24000, 0.8);
    EXPECT_EQ (a.mono, b.mono);
    EXPECT_GT (test::rms (c.mono) , 0.0);
    EXPECT_NE (a.mono, c.mono);
    EXPECT_TRUE (test::allFinite (c.mono));
}

TEST (TarafBank, StringsSpreadAcrossTheStereoField)
{
    TarafBank bank = makePreparedBank();
    bank.setStringFrequencies (kSpreadSet, 2.0);
    const auto r = impulseResponse (bank, static_cast<size_t> (kFs));
    // Strings 0, 1 and 2 take positions 0, 5 and 10 of 0..11: one side, the middle, the other side.
    const auto balance = [&] (size_t k) {
        const double f = kSpreadSet[k];
        return sliceMagnitude (r.left, 2400, 24000, f) / sliceMagnitude (r.right, 2400, 24000, f);
    };
    EXPECT_LT (balance (0), 0.2);
    EXPECT_GT (balance (2), 3.0);
    EXPECT_NEAR (balance (1), 1.0, 0.3);
}

/** Rings the bank from an impulse, retunes from root 0 to root 6 while it sounds and listens. */
TEST (TarafBank, RetuneWhileRingingFadesOutAndBackWithoutGlideOrClick)
{
    TarafBank bank = makePreparedBank();
    TuningTable tet;
    bank.retune (tet, 0, 3.0);
    const auto before = impulseResponse (bank, static_cast<size_t> (0.5 * kFs)).mono;
    ASSERT_GT (test::rms (before, before.size() - 4800), 1e-4);

    bank.retune (tet, 6, 3.0);
    EXPECT_TRUE (bank.retunePending());
    EXPECT_EQ (bank.configuredFrequencies()[1], tet.frequency[60]); // waits for the fade

    Signal fadeOut (4800);
    size_t zeroAt = 0;
    double minFade = 1.0;
    for (size_t i = 0; i < fadeOut.size(); ++i)
    {
        const auto out = bank.process ({ 0.0, 1.0, 0.0 });
        fadeOut[i] = out.left + out.right;
        if (bank.fadeGain() < minFade)
        {
            minFade = bank.fadeGain();
            zeroAt = i;
        }
    }
    EXPECT_EQ (minFade, 0.0);
    EXPECT_NEAR (static_cast<double> (zeroAt), 0.0025 * kFs, 2.0);
    EXPECT_FALSE (bank.retunePending());
    EXPECT_EQ (bank.fadeGain(), 1.0);
    EXPECT_EQ (bank.configuredFrequencies()[1], tet.frequency[66]);

    // No click: the fade steps no further than the strings themselves did.
    double steadyStep = 0.0;
    for (size_t i = before.size() - 4800; i < before.size(); ++i)
        steadyStep = std::max (steadyStep, std::abs (before[i] - before[i - 1]));
    double fadeStep = std::abs (fadeOut[0] - before.back());
    for (size_t i = 1; i <= zeroAt; ++i)
        fadeStep = std::max (fadeStep, std::abs (fadeOut[i] - fadeOut[i - 1]));
    EXPECT_LE (fadeStep, 1.1 * steadyStep);

    // The old strings are cleared, not carried into the new tuning.
    EXPECT_TRUE (test::isExactSilence (Signal (fadeOut.begin() + static_cast<long> (zeroAt), fadeOut.end())));

    // No glide: struck again, the strings ring straight at the new notes.
    const auto struck = impulseResponse (bank, static_cast<size_t> (2.0 * kFs)).mono;
    for (int note : TarafBank::stringNotes (tet, 6))
    {
        const double f = tet.frequency[note];
        const double lo = f * std::pow (2.0, -40.0 / 1200.0);
        const double hi = f * std::pow (2.0, 40.0 / 1200.0);
        // 3 cents: notes 80 and 85 lie 2 cents from third harmonics of 61 and 66.
        EXPECT_NEAR (test::centsBetween (test::dominantFrequencyHz (struck, kFs, lo, hi), f), 0.0, 3.0) << note;
    }
}

TEST (TarafBank, DecayOnlyRetuneChangesGainsWithoutFading)
{
    TarafBank bank = makePreparedBank();
    TuningTable tet;
    bank.retune (tet, 0, 3.0);
    impulseResponse (bank, 4800);
    bank.retune (tet, 0, 0.3);
    EXPECT_FALSE (bank.retunePending());
    EXPECT_EQ (bank.fadeGain(), 1.0);

    // The shorter decay takes hold at once.
    Signal tail (static_cast<size_t> (kFs));
    for (auto& x : tail)
        x = bank.process ({ 0.0, 1.0, 0.0 }).left;
    EXPECT_LT (test::rms (tail, tail.size() - 4800), 1e-3 * test::rms (tail, 0, 4800));
}

TEST (TarafBank, SilentRetuneReconfiguresAtOnce)
{
    TarafBank bank = makePreparedBank();
    TuningTable tet;
    bank.retune (tet, 4, 3.0);
    EXPECT_FALSE (bank.retunePending());
    EXPECT_DOUBLE_EQ (bank.configuredFrequencies()[1], tet.frequency[64]);
}

TEST (TarafBank, BuzzingStringsComeToRestAndARetuneFromSilenceIsSilent)
{
    // The bridge at rest pushes nothing: once the strings have died the bank is as silent as a
    // clean one, so a retune reconfigures at once and nothing is heard of it.
    for (const double jawari : { 0.3, 0.78, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "jawari " << jawari);
        TarafBank bank = makePreparedBank();
        impulseResponse (bank, 4800, jawari);
        Signal tail (static_cast<size_t> (30.0 * kFs));
        for (auto& x : tail)
            x = bank.process ({ 0.0, 1.0, jawari }).left;
        EXPECT_LT (test::peakAbs (Signal (tail.end() - 4800, tail.end())), 1e-12);

        TuningTable tet;
        bank.retune (tet, 5, 3.8);
        EXPECT_FALSE (bank.retunePending());
        EXPECT_DOUBLE_EQ (bank.configuredFrequencies()[1], tet.frequency[65]);
        Signal afterRetune (4800);
        for (auto& x : afterRetune)
            x = bank.process ({ 0.0, 1.0, jawari }).left;
        EXPECT_LT (test::peakAbs (afterRetune), 1e-12);
    }
}

TEST (TarafBank, StringsSoundAtTwiceTheRateAsAtTheRate)
{
    // The loop filter steps once per pair of samples from 88.2 kHz up: the strings' overtones die
    // as fast as at half the rate, not three times slower, and the bank keeps its third octaves.
    const auto centres = test::thirdOctaveCentresHz();
    for (const double low : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (low);
        // Struck by a Hann pulse of half a millisecond, the same in time at both rates.
        const auto strike = [] (double rate) {
            TarafBank bank = makePreparedBank (rate);
            const auto width = static_cast<size_t> (0.0005 * rate);
            Signal out (static_cast<size_t> (2.0 * rate));
            for (size_t i = 0; i < out.size(); ++i)
            {
                out[i] = bank.process ({ test::hannPulse (i, width), 1.0, 0.0 }).left;
            }
            return out;
        };
        const auto la = test::thirdOctaveLevelsDb (strike (low), low);
        const auto lb = test::thirdOctaveLevelsDb (strike (2.0 * low), 2.0 * low);
        for (const size_t k : test::bandsNearTheLoudest (la, 50.0))
            EXPECT_NEAR (lb[k], la[k], 1.0) << centres[k] << " Hz band";
    }
}

} // namespace
} // namespace tinar
