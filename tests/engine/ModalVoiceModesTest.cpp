/*
 * Checks ModalVoice::computeModes against expectations rebuilt from the profile table. It covers
 * each slot's frequency and audibility, the stretch and doublet shifts of the ratios, the chosen
 * coupling triples, coefficient stability over random parameters, the impulse response of one
 * slot, and which changes glide, snap or wait for the next strike. Helpers build a voice with the
 * fields a note start would set, plus parameter sets that leave the ratios untouched. Tests
 * usually call computeModes with true first, then with false to exercise the incremental path on
 * the same voice.
 */
#include "engine/DspMath.h"
#include "engine/ModalVoice.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tinar;

namespace
{

// Equal temperament with MIDI note 69 at 440 Hz: note 57 gives 440 × 2^-1 = 220 Hz, and note 60
// gives about 261.63 Hz.
double twelveTetHz (int note)
{
    return 440.0 * std::exp2 ((note - 69) / 12.0);
}

/** A voice with the note values its start would set, humanize 0. */
std::unique_ptr<ModalVoice> makeVoice (double hostRate, int note, double freqHz = 0.0)
{
    auto v = std::make_unique<ModalVoice>();
    v->hostRate = hostRate;
    // The modes run at twice the host rate, so a 48 kHz host gives internalRate 96000 and
    // internalDt 1/96000.
    v->internalRate = 2.0 * hostRate;
    v->internalDt = 1.0 / v->internalRate;
    v->note = note;
    // A positive freqHz overrides the tuning, so tests can reach frequencies like 30 Hz or 8 Hz
    // that no note maps to.
    v->noteFreq = freqHz > 0.0 ? freqHz : twelveTetHz (note);
    v->noteOmega = kTwoPi * v->noteFreq;
    // Ramps from 0 at note 55 to 1 at note 84: note 60 gives 5/29 ≈ 0.172, and notes outside that
    // span clamp to 0 or 1.
    v->registerFactor = std::clamp ((note - 55) / 29.0, 0.0, 1.0);
    return v;
}

/** Parameters that leave the profile ratios untouched. */
ModelParams plainRatios (int profile)
{
    ModelParams p;
    p.profile = profile;
    p.ratioStretch = 0.0;
    p.detune2 = 0.0;
    p.detune3 = 0.0;
    // With this split and zero stretch and detunes, FrequenciesAreProfileRatiosTimesTheNote
    // expects every slot within 0.01 cent of ratio × note.
    p.doubletSplit = 0.5;
    return p;
}

// The upper audible limit. Under makeVoice the host term always wins: at 48 kHz it is 0.47 × 48000
// = 22560 Hz against 0.44 × 96000 = 42240 Hz.
double ceilingOf (const ModalVoice& v)
{
    return std::min (0.44 * v.internalRate, 0.47 * v.hostRate);
}

} // namespace

//==============================================================================
TEST (ModalVoiceModes, FrequenciesAreProfileRatiosTimesTheNote)
{
    struct Case
    {
        int profile;
        int note;
        double rate;
    };
    // The cases spread over profiles, the extreme notes 0 and 127, and rates from 44.1 to 192 kHz.
    const Case cases[] = { { 0, 60, 48000.0 },  { 1, 36, 44100.0 }, { 4, 24, 48000.0 },  { 8, 72, 96000.0 },
                           { 9, 100, 44100.0 }, { 11, 84, 48000.0 }, { 13, 48, 192000.0 }, { 15, 20, 48000.0 },
                           { 5, 127, 44100.0 }, { 12, 0, 48000.0 } };
    for (const Case& c : cases)
    {
        auto v = makeVoice (c.rate, c.note);
        v->computeModes (plainRatios (c.profile), true);
        const InstrumentProfile& pr = kInstrumentProfiles[c.profile];
        const double f0 = twelveTetHz (c.note);
        int expectedCount = 0;
        int expectedMain = 0;
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double expected = pr.ratio[k] * f0;
            EXPECT_LT (std::abs (test::centsBetween (v->bank.modeFreq[k], expected)), 0.01)
                << "profile " << c.profile << " note " << c.note << " slot " << k;
            // A slot is audible when its frequency is at least 18 Hz and below the ceiling. The
            // expected counts become one past the last audible slot, so silent slots below it are
            // still counted.
            const bool audible = expected >= 18.0 && expected < ceilingOf (*v);
            EXPECT_EQ (v->bank.modeActive[k], audible) << "profile " << c.profile << " note " << c.note << " slot " << k;
            if (audible)
            {
                expectedCount = k + 1;
                if (k < kMainModeSlots)
                    expectedMain = k + 1;
            }
            else
            {
                // Silent slots must have zero recursion coefficient, strike weight and summed
                // gain, so they add nothing to the output.
                EXPECT_EQ (v->bank.a1Target[k], 0.0);
                EXPECT_EQ (v->bank.strikeWeight[k], 0.0);
                EXPECT_EQ (v->bank.gainCentreTarget[k] + v->bank.gainLeftTarget[k] + v->bank.gainRightTarget[k], 0.0);
            }
        }
        EXPECT_EQ (v->bank.modeCount, expectedCount) << "profile " << c.profile << " note " << c.note;
        EXPECT_EQ (v->bank.mainModeCount, expectedMain) << "profile " << c.profile << " note " << c.note;
    }
}

TEST (ModalVoiceModes, SlotsAboveTheCeilingAreSilentAndNotCounted)
{
    // Crystal bell at the top note: only the two lowest ratios stay below 0.47 x 44.1 kHz.
    auto v = makeVoice (44100.0, 127);
    v->computeModes (plainRatios (9), true);
    EXPECT_TRUE (v->bank.modeActive[0]);
    EXPECT_TRUE (v->bank.modeActive[1]);
    EXPECT_FALSE (v->bank.modeActive[2]);
    // Note 127 is about 12544 Hz and the ceiling is 0.47 × 44100 ≈ 20727 Hz, so this needs slot
    // 1's ratio below about 1.65 and slot 2's above it.
    EXPECT_EQ (v->bank.modeCount, 2);
    EXPECT_EQ (v->bank.mainModeCount, 2);
}

TEST (ModalVoiceModes, GoldenRatioSubModesFallSilentOnLowNotes)
{
    // At 30 Hz, 0.382 and 0.236 of the note are below 18 Hz; 0.618 is not.
    auto v = makeVoice (48000.0, 23, 30.0);
    v->computeModes (plainRatios (15), true);
    EXPECT_TRUE (v->bank.modeActive[14]);
    EXPECT_FALSE (v->bank.modeActive[15]);
    EXPECT_FALSE (v->bank.modeActive[16]);
    EXPECT_TRUE (v->bank.modeActive[17]);
    // The count is 24 although slots 15 and 16 are silent, which shows the counts run to the last
    // audible slot rather than stopping at the first silent one.
    EXPECT_EQ (v->bank.modeCount, 24);
    EXPECT_EQ (v->bank.mainModeCount, 15);
}

TEST (ModalVoiceModes, StretchNeverBendsSlotZero)
{
    for (int profile : { 0, 8, 13 })
        for (double stretch : { -0.5, 0.4, 1.0 })
        {
            auto v = makeVoice (48000.0, 60);
            ModelParams p = plainRatios (profile);
            p.ratioStretch = stretch;
            v->computeModes (p, true);
            const InstrumentProfile& pr = kInstrumentProfiles[profile];
            // Slot 0 must equal the table ratio exactly, not merely within rounding of the power
            // below.
            EXPECT_DOUBLE_EQ (v->bank.baseRatio[0], pr.ratio[0]) << profile << " " << stretch;
            // Every other slot is raised to the power 1 + 0.35 × stretch. With stretch 1.0, a
            // ratio of 2 becomes 2^1.35 ≈ 2.549; with stretch −0.5, the exponent drops to 0.825.
            for (int k = 1; k < kModeSlots; ++k)
                EXPECT_NEAR (v->bank.baseRatio[k], std::pow (pr.ratio[k], 1.0 + 0.35 * stretch), 1e-12)
                    << profile << " " << stretch << " slot " << k;
        }
}

TEST (ModalVoiceModes, DoubletSplitSpreadsEachDoubletByItsSign)
{
    auto v = makeVoice (48000.0, 60);
    ModelParams p = plainRatios (0);
    p.doubletSplit = 1.5; // 6 cents either side
    v->computeModes (p, true);
    const InstrumentProfile& pr = kInstrumentProfiles[0];
    for (int k = 0; k < kModeSlots; ++k)
        EXPECT_NEAR (test::centsBetween (v->bank.baseRatio[k], pr.ratio[k]), 6.0 * pr.sign[k], 1e-9) << k;
}

//==============================================================================
TEST (ModalVoiceModes, CouplingTriplesAreTheStrongestTwentyCandidates)
{
    // A brute-force reference for the coupling-triple search, computed from the voice's own final
    // ratios.
    struct Oracle
    {
        int i, j, k;
        double strength;
    };
    const double stretches[] = { 0.0, -0.5, 0.6 };
    for (int profile = 0; profile < kNumInstrumentProfiles; ++profile)
        for (double stretch : stretches)
        {
            auto v = makeVoice (48000.0, 60);
            ModelParams p = plainRatios (profile);
            p.ratioStretch = stretch;
            p.detune2 = 0.1;
            p.doubletSplit = 0.9;
            v->computeModes (p, true);

            std::vector<Oracle> all;
            const double* r = v->bank.baseRatio;
            // Only the first 12 slots take part, with i ≤ j < k, so a slot may pair with itself.
            for (int i = 0; i < 12; ++i)
                for (int j = i; j < 12; ++j)
                    for (int k = j + 1; k < 12; ++k)
                    {
                        // d is the relative miss of r[k] against r[i] + r[j]. A candidate needs d
                        // below 5.5%, and its strength falls linearly to one half at that cutoff
                        // and shrinks for higher sum slots. For example, an exact match at k = 2
                        // gives 1/1.28 ≈ 0.781, while d = 0.055 at k = 11 gives 0.5/2.54 ≈ 0.197.
                        const double d = std::abs (r[k] - (r[i] + r[j])) / r[k];
                        if (d < 0.055)
                            all.push_back ({ i, j, k, (1.0 - d / 0.11) / (1.0 + 0.14 * k) });
                    }
            std::stable_sort (all.begin(), all.end(), [] (const Oracle& a, const Oracle& b) { return a.strength > b.strength; });
            // The voice holds at most 20 triples, or all candidates when there are fewer.
            const size_t expectedCount = std::min<size_t> (all.size(), 20);
            ASSERT_EQ (static_cast<size_t> (v->bank.couplingTripleCount), expectedCount) << profile << " " << stretch;

            std::vector<double> held;
            for (int n = 0; n < v->bank.couplingTripleCount; ++n)
            {
                const CouplingTriple& t = v->bank.couplingTriples[n];
                EXPECT_LE (t.first, t.second);
                EXPECT_LT (t.second, t.sum);
                EXPECT_LE (t.sum, 11);
                // Each held triple must be a real candidate, carrying the reference strength for
                // its exact slot indices.
                const auto it = std::find_if (all.begin(), all.end(), [&] (const Oracle& o) {
                    return o.i == t.first && o.j == t.second && o.k == t.sum;
                });
                ASSERT_NE (it, all.end()) << profile << " " << stretch;
                EXPECT_DOUBLE_EQ (t.strength, it->strength);
                held.push_back (t.strength);
            }
            // Held strengths are sorted descending and compared rank by rank with the reference.
            // This checks that the held set is the strongest twenty while tolerating ties broken
            // in a different order.
            std::sort (held.rbegin(), held.rend());
            for (size_t n = 0; n < held.size(); ++n)
                EXPECT_DOUBLE_EQ (held[n], all[n].strength) << profile << " " << stretch << " rank " << n;

            // Only triples over nonlinear slots are active, in the held order.
            int a = 0;
            for (int n = 0; n < v->bank.couplingTripleCount; ++n)
            {
                const CouplingTriple& t = v->bank.couplingTriples[n];
                // A triple is active only when all three of its slots are nonlinear, and the
                // active list must be the held list filtered in place; each entry is checked by
                // its sum slot.
                if (v->bank.modeNonlinear[t.first] && v->bank.modeNonlinear[t.second] && v->bank.modeNonlinear[t.sum])
                {
                    ASSERT_LT (a, v->bank.activeTripleCount);
                    EXPECT_EQ (v->bank.activeTriples[a].sum, t.sum);
                    ++a;
                }
            }
            EXPECT_EQ (a, v->bank.activeTripleCount);
        }
}

TEST (ModalVoiceModes, SmallRatioMovesKeepTheHeldTriples)
{
    auto v = makeVoice (48000.0, 60);
    ModelParams p = plainRatios (4);
    v->computeModes (p, true);
    // tripleCacheStretch records the stretch at which the triples were last searched.
    ASSERT_EQ (v->tripleCacheStretch, 0.0);

    p.ratioStretch = 0.01; // within the cache tolerance: ratios move, triples stay
    v->computeModes (p, false);
    EXPECT_EQ (v->tripleCacheStretch, 0.0);
    // The ratios still follow the new stretch: the exponent is 1 + 0.35 × 0.01 = 1.0035.
    EXPECT_NEAR (v->bank.baseRatio[5], std::pow (kInstrumentProfiles[4].ratio[5], 1.0035), 1e-12);

    p.ratioStretch = 0.02;
    v->computeModes (p, false);
    // A move of 0.02 from the cached stretch forces a new search, so the tolerance lies between
    // 0.01 and 0.02.
    EXPECT_EQ (v->tripleCacheStretch, 0.02);

    // A fresh computation always searches again.
    p.ratioStretch = 0.025;
    v->computeModes (p, true);
    EXPECT_EQ (v->tripleCacheStretch, 0.025);
}

//==============================================================================
namespace
{

/** A parameter set with every input of the mode computation drawn over (a little beyond) its range. */
ModelParams randomParams (uint32_t& rng, int profile)
{
    // Maps each 32-bit xorshift output into [0, 1) by dividing by 2^32. rng is passed by
    // reference, so successive calls continue one sequence.
    auto u = [&rng] { return xorshift32 (rng) / 4294967296.0; };
    auto range = [&u] (double lo, double hi) { return lo + (hi - lo) * u(); };
    // pick returns one of the two endpoints with equal chance.
    auto pick = [&u] (double lo, double hi) { return u() < 0.5 ? lo : hi; };
    ModelParams p;
    p.profile = profile;
    // Half of the sets use only endpoints, to hit corner combinations; the other half draw every
    // value uniformly.
    const bool extremes = u() < 0.5;
    auto val = [&] (double lo, double hi) { return extremes ? pick (lo, hi) : range (lo, hi); };
    p.ratioStretch = val (-0.5, 1.0);
    p.detune2 = val (-1.0, 1.0);
    p.detune3 = val (-1.0, 1.0);
    p.doubletSplit = val (0.0, 1.5);
    p.brightness = val (0.0, 1.0);
    p.bloomQuad = val (0.0, 1.5);
    p.pitchGlide = val (0.0, 1.5);
    p.curvature = val (0.0, 1.0);
    p.nonlinearDrive = val (0.0, 1.5);
    p.crashShimmer = val (0.0, 1.0);
    p.decaySec = val (0.15, 30.0);
    p.hfDamping = val (0.0, 1.0);
    p.malletHardness = val (0.0, 1.0);
    p.strikePos = val (0.0, 1.0);
    p.stereoSpread = val (0.0, 1.0);
    p.resDensity = val (0.0, 1.0);
    p.modalChaos = val (0.0, 1.0);
    p.modalOrbit = val (0.0, 1.0);
    // The freeze control is always drawn as exactly 0 or 1.
    p.modalFreeze = pick (0.0, 1.0);
    p.additiveMix = val (0.0, 1.0);
    for (float& b : p.additiveBars)
        b = static_cast<float> (val (0.0, 2.0));
    p.spectralComb = val (0.0, 1.0);
    p.combPhase = val (0.0, 1.0);
    p.modalFmDepth = val (0.0, 1.0);
    p.modalFmRatio = val (0.5, 8.0);
    p.pitchOffsetSemis = val (-48.0, 48.0);
    p.releaseSec = val (0.0, 4.0);
    p.transposeSemis = val (-24.0, 24.0);
    p.fineTuneCents = val (-100.0, 100.0);
    p.stringMix = val (0.0, 1.0);
    p.stringDamp = val (0.0, 1.0);
    p.stringStiff = val (0.0, 1.0);
    p.stringJawari = val (0.0, 1.0);
    p.stringShellCouple = val (0.0, 1.0);
    return p;
}

void expectStableAndFinite (const ModalVoice& v, const char* what)
{
    for (int k = 0; k < kModeSlots; ++k)
    {
        const double values[] = { v.bank.baseRatio[k],        v.bank.modeFreq[k],        v.bank.panLeft[k],         v.bank.panRight[k],
                                  v.bank.omegaWarpedSq[k],    v.bank.dampingTerm[k],     v.bank.coefNorm[k],        v.bank.coefNormInv[k],
                                  v.bank.a1Target[k],         v.bank.a2Target[k],        v.bank.a1[k],              v.bank.a2[k],
                                  v.bank.inputGain[k],        v.bank.inputGainQuarter[k], v.bank.dampingOmega[k],   v.bank.poleLimit[k],
                                  v.bank.a1Headroom[k],       v.bank.hfWeight[k],        v.bank.strikeWeight[k],    v.bank.gainCentreTarget[k],
                                  v.bank.gainLeftTarget[k],   v.bank.gainRightTarget[k], v.bank.gainCentre[k],      v.bank.gainLeft[k],
                                  v.bank.gainRight[k],        v.bank.shellSendWeightA[k], v.bank.shellSendWeightB[k] };
        // ASSERT stops at the first non-finite value, so one bad slot does not flood the output.
        for (double x : values)
            ASSERT_TRUE (std::isfinite (x)) << what << " slot " << k;
        // Silent slots only need finite values; the pole checks apply to active slots.
        if (! v.bank.modeActive[k])
            continue;
        // Poles of z^2 - a1 z - a2 inside the unit circle, also for any a1 within the pole limit.
        const double a1 = v.bank.a1Target[k];
        const double a2 = v.bank.a2Target[k];
        // These two conditions are the stability triangle for y = x + a1·y1 + a2·y2. For example,
        // a1 = 1.9 and a2 = −0.95 pass, because 1.9 < 1 − (−0.95) = 1.95.
        ASSERT_LT (std::abs (a2), 1.0) << what << " slot " << k;
        ASSERT_LT (std::abs (a1), 1.0 - a2) << what << " slot " << k;
        ASSERT_LT (v.bank.poleLimit[k], 2.0) << what << " slot " << k;
        ASSERT_GT (v.bank.dampingTerm[k], 0.0) << what << " slot " << k;
    }
    const double scalars[] = { v.decayRate,       v.bank.registerScale, v.bank.invRegisterScale,  v.bank.outputNorm,  v.contactSendGain,
                               v.fmPhaseInc,      v.releaseMul,    v.bank.tripleCouplingGain, v.bank.tensionGain, v.bank.curvatureGain,
                               v.bank.quarticGain,     v.bank.bloomDriveGain, v.string.freq };
    for (double x : scalars)
        ASSERT_TRUE (std::isfinite (x)) << what;
    // A release multiplier above 1 would grow the signal instead of fading it.
    ASSERT_LE (v.releaseMul, 1.0) << what;
    for (int n = 0; n < v.bank.couplingTripleCount; ++n)
        ASSERT_TRUE (std::isfinite (v.bank.couplingTriples[n].strength)) << what;
}

} // namespace

TEST (ModalVoiceModes, CoefficientsStayStableOverEveryProfileNoteRateAndParameter)
{
    // A fixed seed makes every run draw the same parameter sets.
    uint32_t rng = 0x1234567u;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int profile = 0; profile < kNumInstrumentProfiles; ++profile)
        {
            // Every note of every profile and rate gets one fresh random set, then a second one
            // through the incremental path.
            for (int note = 0; note < 128; ++note)
            {
                auto v = makeVoice (rate, note);
                const ModelParams p = randomParams (rng, profile);
                v->computeModes (p, true);
                expectStableAndFinite (*v, "fresh");
                // A second, moved set on the same voice goes through the incremental path.
                v->mallet.striking = (note % 2) == 0;
                v->computeModes (randomParams (rng, profile), false);
                expectStableAndFinite (*v, "incremental");
            }
            // The ends of the voice's frequency range.
            for (double hz : { 8.0, 18000.0 })
            {
                // The two frequency extremes are paired with notes 0 and 127, which clamp
                // registerFactor to 0 and 1.
                auto w = makeVoice (rate, hz < 100.0 ? 0 : 127, hz);
                w->computeModes (randomParams (rng, profile), true);
                expectStableAndFinite (*w, "frequency limit");
            }
        }
}

//==============================================================================
TEST (ModalVoiceModes, SlotResonatorRingsAtItsFrequencyWithTheProfileDecay)
{
    // Impulse response of slot 0 from its coefficients: pitch in cents and the 60 dB time.
    auto v = makeVoice (48000.0, 57);
    ModelParams p = plainRatios (2);
    p.decaySec = 0.6;
    p.hfDamping = 0.3;
    v->computeModes (p, true);

    // 0.8 s at the internal rate: 0.8 × 96000 = 76800 samples.
    const int n = static_cast<int> (v->internalRate * 0.8);
    test::Signal y (n);
    double y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // A unit impulse scaled by the slot's input gain drives the same two-pole recursion whose
        // stability expectStableAndFinite checks.
        const double x = (i == 0 ? 1.0 : 0.0) * v->bank.inputGain[0];
        const double out = x + v->bank.a1Target[0] * y1 + v->bank.a2Target[0] * y2;
        y2 = y1;
        y1 = out;
        y[i] = out;
    }
    // Note 57 is 220 Hz. The 100–400 Hz search band must contain slot 0's frequency for the 2-cent
    // check to hold.
    const double f = test::dominantFrequencyHz (y, v->internalRate, 100.0, 400.0);
    EXPECT_LT (std::abs (test::centsBetween (f, v->bank.modeFreq[0])), 2.0);

    const double w = v->registerFactor;
    // For note 57, w = 2/29 ≈ 0.069, so (1.22 − 0.044 × 0.69) ≈ 1.190 and 1.190 × 0.6 ≈ 0.714 s.
    // That value is clamped to [0.15, 35] and then divided by 0.6 + 0.4 × profile 2's slot-0 decay
    // factor.
    const double expectedT60 = std::clamp ((1.22 - 0.44 * w) * p.decaySec, 0.15, 35.0)
                               / (0.6 + 0.4 * kInstrumentProfiles[2].decayFactor[0]);
    // The measured 60 dB decay time must land within 5% of the expected value.
    EXPECT_NEAR (test::decayTimeT60 (y, v->internalRate), expectedT60, 0.05 * expectedT60);
}

//==============================================================================
TEST (ModalVoiceModes, GainOnlyMovesLeaveTheCoefficientsAndRamp)
{
    auto v = makeVoice (48000.0, 64);
    ModelParams p = plainRatios (0);
    v->computeModes (p, true);
    // A fresh computation starts current values equal to their targets, with no ramp pending.
    EXPECT_FALSE (v->bank.rampActive);
    for (int k = 0; k < kModeSlots; ++k)
    {
        EXPECT_EQ (v->bank.a1[k], v->bank.a1Target[k]);
        EXPECT_EQ (v->bank.gainLeft[k], v->bank.gainLeftTarget[k]);
        EXPECT_EQ (v->bank.gainCentre[k], v->bank.gainCentreTarget[k]);
    }

    // A full copy of the voice taken before the change, so every slot can be compared after it.
    auto before = std::make_unique<ModalVoice> (*v);
    // The comb changes only gains: the coefficients stay identical, the gain targets move, and the
    // current gains stay put while rampActive starts the glide.
    p.spectralComb = 0.8;
    v->computeModes (p, false);
    EXPECT_TRUE (v->bank.rampActive);
    bool gainMoved = false;
    for (int k = 0; k < kModeSlots; ++k)
    {
        EXPECT_EQ (v->bank.a1Target[k], before->bank.a1Target[k]);
        EXPECT_EQ (v->bank.dampingTerm[k], before->bank.dampingTerm[k]);
        EXPECT_EQ (v->bank.gainLeft[k], before->bank.gainLeft[k]) << "current gains glide, they do not jump";
        gainMoved = gainMoved || v->bank.gainLeftTarget[k] != before->bank.gainLeftTarget[k]
                    || v->bank.gainCentreTarget[k] != before->bank.gainCentreTarget[k];
    }
    EXPECT_TRUE (gainMoved);

    // A move below the thresholds changes nothing and raises no ramp.
    v->bank.rampActive = false;
    p.spectralComb += 5e-6;
    v->computeModes (p, false);
    EXPECT_FALSE (v->bank.rampActive);

    // The FM depth alone also glides.
    p.modalFmDepth = 0.5;
    v->computeModes (p, false);
    EXPECT_TRUE (v->bank.rampActive);
    EXPECT_EQ (v->fmDepthTarget, 0.5);
    // The FM depth target jumps to 0.5 while the current depth stays at 0 until the ramp carries
    // it.
    EXPECT_EQ (v->fmDepth, 0.0);
}

TEST (ModalVoiceModes, AdditiveBarsReplaceOnlyTheMainSlotGains)
{
    // Returns the summed centre, left and right gain target of each slot for a fresh voice on
    // profile 7.
    auto gainsWith = [] (double mix, float bar) {
        auto v = makeVoice (48000.0, 60);
        ModelParams p = plainRatios (7);
        p.additiveMix = mix;
        for (float& b : p.additiveBars)
            b = bar;
        v->computeModes (p, true);
        std::vector<double> g (kModeSlots);
        for (int k = 0; k < kModeSlots; ++k)
            g[k] = v->bank.gainCentreTarget[k] + v->bank.gainLeftTarget[k] + v->bank.gainRightTarget[k];
        return g;
    };
    const auto plain = gainsWith (0.0, 1.0f);
    EXPECT_EQ (gainsWith (0.0, 2.0f), plain);
    // A mix of 5e-5 is still treated as off, so the bars leave every gain unchanged.
    EXPECT_EQ (gainsWith (5e-5, 2.0f), plain);

    const auto loud = gainsWith (1.0, 2.0f);
    const auto quiet = gainsWith (1.0, 0.0f);
    for (int k = 0; k < kModeSlots; ++k)
    {
        // At full mix the bars set the main slots' gains: bar 2 raises them above plain, and bar 0
        // silences them. Slots beyond the main ones keep their plain gains.
        if (k < kMainModeSlots)
        {
            EXPECT_GT (loud[k], plain[k]) << k;
            EXPECT_EQ (quiet[k], 0.0) << k;
        }
        else
        {
            EXPECT_EQ (loud[k], plain[k]) << k;
            EXPECT_EQ (quiet[k], plain[k]) << k;
        }
    }

    // With the mix up, changing a bar is a gain change even though no scalar moved.
    auto v = makeVoice (48000.0, 60);
    ModelParams p = plainRatios (7);
    p.additiveMix = 0.5;
    v->computeModes (p, true);
    const double before = v->bank.gainCentreTarget[0] + v->bank.gainLeftTarget[0] + v->bank.gainRightTarget[0];
    p.additiveBars[0] = 1.8f;
    // The incremental call must notice a changed bar even though additiveMix and the other scalars
    // did not move.
    v->computeModes (p, false);
    EXPECT_GT (v->bank.gainCentreTarget[0] + v->bank.gainLeftTarget[0] + v->bank.gainRightTarget[0], before);
}

TEST (ModalVoiceModes, StrikeChangesWhileTheMalletIsIdleReachTheNextStrike)
{
    // The strike weights of a fresh voice with the same parameters and strike offset, used as the
    // value a strike should reach.
    auto reference = [] (const ModelParams& p, double posOffset) {
        auto v = makeVoice (48000.0, 60);
        v->strikePosOffset = posOffset;
        v->computeModes (p, true);
        return std::vector<double> (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots);
    };

    auto v = makeVoice (48000.0, 60);
    ModelParams p = plainRatios (5);
    v->computeModes (p, true);
    const std::vector<double> initial (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots);

    // Idle mallet: the ringing voice keeps its weights...
    ASSERT_TRUE (v->mallet.isIdle());
    p.strikePos = 0.7;
    v->computeModes (p, false);
    EXPECT_EQ (std::vector<double> (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots), initial);
    // The second idle call shows the held change is not lost once the cached parameters already
    // equal the new ones.
    v->computeModes (p, false); // ...even once the cache holds the new value

    // ...and the next strike picks the change up.
    v->mallet.striking = true;
    // Once the mallet strikes, the held change is applied and the weights match a fresh voice
    // exactly.
    v->computeModes (p, false);
    EXPECT_EQ (std::vector<double> (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots), reference (p, 0.0));

    v->mallet.striking = false;
    p.brightness = 0.2;
    v->computeModes (p, false);
    v->computeModes (p, false);
    v->mallet.striking = true;
    v->computeModes (p, false);
    EXPECT_EQ (std::vector<double> (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots), reference (p, 0.0));

    // A retrigger's new humanize offset re-weights the slots with no parameter moving.
    v->strikePosOffset = 0.09;
    // Only strikePosOffset changed here, yet the weights must follow it.
    v->computeModes (p, false);
    EXPECT_EQ (std::vector<double> (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots), reference (p, 0.09));

    // Ratio changes made while idle are held over the same way (this profile's weights follow the ratios).
    v->mallet.striking = false;
    ModelParams q = p;
    q.ratioStretch = 0.8;
    // The ratio change is made twice while idle, so it must survive a call on which the cache
    // already matches.
    v->computeModes (q, false);
    v->computeModes (q, false);
    v->mallet.striking = true;
    v->computeModes (q, false);
    EXPECT_EQ (std::vector<double> (v->bank.strikeWeight, v->bank.strikeWeight + kModeSlots), reference (q, 0.09));
}

TEST (ModalVoiceModes, VoiceWideValues)
{
    auto v = makeVoice (48000.0, 60);
    ModelParams p = plainRatios (0);
    p.releaseSec = 0.5;
    p.transposeSemis = 12.0;
    p.modalFmRatio = 3.0;
    p.stringMix = 0.4;
    v->computeModes (p, true);

    // The release falls by 60 dB over releaseSec.
    EXPECT_NEAR (std::pow (v->releaseMul, 48000.0 * 0.5), 1e-3, 1e-9);
    // The FM oscillator runs at the transposed note times the ratio.
    EXPECT_NEAR (v->fmPhaseInc * 48000.0 / kTwoPi, 2.0 * twelveTetHz (60) * 3.0, 1e-9);
    // Slot 0 of profile 0 sits at the transposed note itself.
    EXPECT_NEAR (v->bank.modeFreq[0], 2.0 * twelveTetHz (60), 1e-9);
    // Profile 0 is flagged as a bloom profile; profile 3, used below, is not.
    EXPECT_TRUE (v->bank.bloomProfile);
    EXPECT_EQ (v->stringMix, 0.4);
    EXPECT_NEAR (v->string.freq, 2.0 * twelveTetHz (60), 1e-9);
    EXPECT_EQ (v->string.delay1, v->string.delayTarget1) << "a fresh computation snaps the string's delay";

    p.releaseSec = 0.0;
    p.profile = 3;
    p.stringMix = 0.0;
    v->computeModes (p, false);
    // A release time of 0 gives a multiplier of exactly 1, so no release fade is applied.
    EXPECT_EQ (v->releaseMul, 1.0);
    EXPECT_FALSE (v->bank.bloomProfile);
    EXPECT_EQ (v->stringMixTarget, 0.0);
    // On the incremental path the string mix target jumps to 0 while the current mix keeps 0.4 and
    // glides.
    EXPECT_EQ (v->stringMix, 0.4) << "the current string mix glides";
}
