/*
 * Tests for the modal bank, built around a slow reference in ModalBankReference.h. The engine's
 * renderModalBank, and the grouped renderBankPasses, are run next to that reference on identical
 * voices, and their outputs must match to a relative 1e-9. All voices come from startedVoice,
 * which prepares each one at a fixed rate and seed, so two voices built the same way follow the
 * same random stream. renderBankHost drives a bank twice per host sample and then runs
 * levelBookkeeping, which updates levelScore and peakEnergy every 8th host sample, so the bank's
 * mode switches see the same inputs on both sides. The remaining tests render whole voices through
 * renderSample and check pitch glide, brightness, bloom, freeze, swell, mallet release and bounded
 * output.
 */
#include "engine/DspMath.h"
#include "engine/ModalVoice.h"

#include "common/AudioAnalysis.h"
#include "engine/ModalBankReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tinar;

namespace
{

// A fixed rate and seed, so two voices built alike draw identical random streams.
constexpr double kHostRate = 48000.0;
constexpr uint32_t kSeed = 0x2545f491u;

/** A prepared voice with a fresh note started on it. */
std::unique_ptr<ModalVoice> startedVoice (const ModelParams& p, int note, double velocity)
{
    auto v = std::make_unique<ModalVoice>();
    // prepare comes before start. The comparison tests depend on both voices getting the same
    // seed.
    v->prepare (kHostRate, kSeed);
    v->start (note, velocity, p, 1, -1.0, 1, false);
    return v;
}

/** Centre, left and right of n host samples through the voice's render, keys held. */
struct Rendered
{
    test::Signal centre, left, right;

    test::Signal mono() const
    {
        test::Signal m (centre.size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = centre[i] + left[i] + right[i];
        return m;
    }
};

Rendered render (ModalVoice& v, const ModelParams& p, int n)
{
    Rendered out;
    out.centre.resize (static_cast<size_t> (n));
    out.left.resize (static_cast<size_t> (n));
    out.right.resize (static_cast<size_t> (n));
    // renderSample's two shell sends are discarded; only the three outputs are kept.
    for (size_t i = 0; i < out.centre.size(); ++i)
    {
        double sa, sb;
        v.renderSample (0.0, 0.0, p, out.centre[i], out.left[i], out.right[i], sa, sb);
    }
    return out;
}

/**
 * Drives the bank alone, twice per host sample, with the level bookkeeping that the voice's
 * render does every 8 host samples, so either bank (the engine's or the reference) can be run on
 * identical voices.
 */
void levelBookkeeping (ModalVoice& v, int& counter)
{
    // Pre-increment, so the work runs on the 8th, 16th and later calls.
    if (++counter % 8 != 0)
        return;
    // noteOmega is floored at 60 before internalRate is divided by it. The result converts the
    // per-sample difference into a velocity term on the displacement scale.
    const double speed = v.internalRate / std::max (v.noteOmega, 60.0);
    double total = 0.0, main = 0.0;
    for (int k = 0; k < kModeSlots; ++k)
    {
        const double d = (v.bank.modeY[k] - v.bank.modeYPrev[k]) * speed;
        // total adds displacement and scaled velocity energy over every slot. main counts only the
        // displacement of the main slots.
        total += v.bank.modeY[k] * v.bank.modeY[k] + d * d;
        if (k < kMainModeSlots)
            main += v.bank.modeY[k] * v.bank.modeY[k];
    }
    // levelScore is a one-pole average. peakEnergy is a peak holder that decays by 0.992 per
    // bookkeeping step unless main exceeds it.
    v.levelScore = 0.85 * v.levelScore + 0.15 * total;
    v.bank.peakEnergy = std::max (main, 0.992 * v.bank.peakEnergy);
}

template <typename Bank>
void renderBankHost (ModalVoice& v, Bank&& bank, int& counter, double ext, double (&out)[3])
{
    // The second call overwrites out, so only the second internal sample's outputs are compared.
    for (bool firstHalf : { true, false })
    {
        double sa = 0.0, sb = 0.0;
        bank (v, ext, 0.0, 0.0, firstHalf, out[0], out[1], out[2], sa, sb);
    }
    levelBookkeeping (v, counter);
}

// Gives the engine's member call the reference's free-function signature, so renderBankHost can
// take either.
void engineBank (ModalVoice& v, double ext, double symp, double bow, bool firstHalf, double& c, double& l, double& r,
                 double& sa, double& sb)
{
    v.renderModalBank (ext, symp, bow, firstHalf, c, l, r, sa, sb);
}

ModelParams paramsFor (int profile)
{
    ModelParams p;
    p.profile = profile;
    // Humanize is zeroed so nothing but the listed parameters separates the compared voices.
    p.humanize = 0.0;
    return p;
}

int seconds (double s)
{
    return static_cast<int> (s * kHostRate);
}

test::Signal slice (const test::Signal& x, double startSec, double lengthSec)
{
    // There is no bounds check; each window must fit inside the rendered signal.
    const auto begin = x.begin() + seconds (startSec);
    return test::Signal (begin, begin + seconds (lengthSec));
}

} // namespace

//==============================================================================
TEST (ModalBank, SilentSettledVoiceGivesExactZeroOnBothPaths)
{
    for (int profile : { 0, 4, 8, 15 })
    {
        ModelParams p = paramsFor (profile);
        p.modalChaos = 0.7;
        p.modalOrbit = 0.5;
        auto v = startedVoice (p, 60, 0.8);
        // The note is started, then everything that would move the slots is taken away.
        v->mallet.reset();
        v->bank.glideExcite = 0.0;
        ModalVoice::fillModeArray24 (v->bank.modeY, 0.0);
        ModalVoice::fillModeArray24 (v->bank.modeYPrev, 0.0);
        // The flag is read before each render. Together with the final check, this shows the voice
        // started nonlinear and dropped to linear while its output stayed exactly zero.
        bool sawNonlinear = false;
        for (int n = 0; n < 10000; ++n)
        {
            sawNonlinear = sawNonlinear || ! v->bank.linearMode;
            double c, l, r, sa, sb;
            v->renderSample (0.0, 0.0, p, c, l, r, sa, sb);
            ASSERT_EQ (c, 0.0) << n;
            ASSERT_EQ (l, 0.0) << n;
            ASSERT_EQ (r, 0.0) << n;
        }
        EXPECT_TRUE (sawNonlinear);
        EXPECT_TRUE (v->bank.linearMode) << "profile " << profile << ": a quiet settled voice drops to the linear path";
    }
}

TEST (ModalBank, MatchesTheSlotBySlotReference)
{
    struct Case
    {
        const char* name;
        int profile;
        int note;
        double chaos;
        double glide;
        double freeze;
        double swell;
        double ext;
        bool ramp;
        bool orbit;
    };
    const Case cases[] = {
        { "plain", 0, 69, 0.0, 0.35, 0.0, 0.0, 0.0, false, false },
        { "chaos and glide", 1, 57, 1.0, 1.5, 0.0, 0.0, 0.0, false, true },
        { "bell with orbit gains", 8, 48, 0.0, 0.0, 0.0, 0.0, 0.0, false, true },
        { "high note, all slots ramping", 11, 96, 0.5, 0.5, 0.0, 0.0, 0.0, true, false },
        { "freeze", 4, 60, 0.0, 0.2, 1.0, 0.0, 0.0, false, false },
        { "swell", 13, 64, 0.0, 0.2, 0.0, 0.8, 0.0, false, false },
        { "external drive", 3, 72, 0.3, 0.0, 0.0, 0.0, 0.02, false, false },
        { "quiet, into the linear path", 6, 60, 0.4, 0.0, 0.0, 0.0, 0.0, false, true },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        ModelParams p = paramsFor (k.profile);
        p.modalChaos = k.chaos;
        p.pitchGlide = k.glide;
        p.modalFreeze = k.freeze;
        p.reverseSwell = k.swell;
        p.bloomQuad = 1.2;
        // Only the last case's name starts with 'q'. It gets the 0.2 s decay and the linear-path
        // check.
        p.decaySec = k.name[0] == 'q' ? 0.2 : 3.0;
        std::unique_ptr<ModalVoice> voices[2] = { startedVoice (p, k.note, 0.95), startedVoice (p, k.note, 0.95) };
        for (auto& v : voices)
        {
            v->chaosOffsetOdd = 0.21;
            v->chaosOffsetEven = -0.17;
            v->bank.rampActive = k.ramp;
            // Called after rampActive changes, because the a1 clamp reads poleLimit when not
            // ramping.
            v->bank.updateGlidePoleLimits();
            if (k.orbit)
            {
                v->orbitLeft[1] = 1.3;
                v->orbitRight[2] = 0.6;
            }
            else
            {
                // Without this, wobble alone would switch on the orbit gains in the bank.
                v->wobbleDepth = 0.0;
            }
        }
        int counters[2] = {};
        double peak = 0.0, worst = 0.0;
        bool sawLinear = false;
        // 12000 host samples make 24000 bank calls per voice.
        for (int n = 0; n < 12000; ++n)
        {
            double a[3], b[3];
            renderBankHost (*voices[0], engineBank, counters[0], k.ext, a);
            renderBankHost (*voices[1], test::referenceRenderModalBank, counters[1], k.ext, b);
            sawLinear = sawLinear || voices[1]->bank.linearMode;
            for (int i = 0; i < 3; ++i)
            {
                peak = std::max (peak, std::abs (b[i]));
                worst = std::max (worst, std::abs (a[i] - b[i]));
            }
        }
        EXPECT_GT (peak, 0.0);
        // The tolerance is relative: 1e-9 of the largest reference output over the run.
        EXPECT_LE (worst, 1e-9 * peak);
        EXPECT_EQ (voices[0]->bank.linearMode, voices[1]->bank.linearMode);
        if (k.name[0] == 'q')
            EXPECT_TRUE (sawLinear);
        // The engine's energy is compared on the engine voice's final state, and referenceEnergy
        // includes the 0.6 * om2 floor.
        const double e = test::referenceEnergy (*voices[0], voices[0]->bank.modeY);
        EXPECT_NEAR (voices[0]->bank.couplingEnergy (voices[0]->bank.modeY), e, 1e-12 * e);
    }
}

TEST (ModalBank, VoicesSideBySideInLanesMatchTheSlotBySlotReference)
{
    // Groups that share their triples run four to a register; a high note holds fewer triples and
    // runs apart; a quick decay takes some voices into the linear path while others stay nonlinear.
    struct Case
    {
        const char* name;
        int profile;
        std::vector<int> notes;
        double chaos;
        double decay;
    };
    const Case cases[] = {
        { "one sound, four notes", 1, { 48, 55, 60, 67 }, 0.0, 3.0 },
        { "six notes, one high with fewer triples", 8, { 36, 43, 48, 55, 60, 100 }, 0.6, 3.0 },
        { "quick decay, into the linear path", 6, { 40, 52, 64, 76, 88 }, 0.3, 0.2 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        ModelParams p = paramsFor (k.profile);
        p.modalChaos = k.chaos;
        p.pitchGlide = 0.6;
        p.bloomQuad = 1.2;
        p.decaySec = k.decay;
        std::vector<std::unique_ptr<ModalVoice>> lanes, alone;
        for (size_t i = 0; i < k.notes.size(); ++i)
        {
            // Velocities cycle through 0.5, 0.725 and 0.95 as i % 3 runs 0, 1, 2.
            const double velocity = 0.5 + 0.45 * static_cast<double> (i % 3) / 2.0;
            lanes.push_back (startedVoice (p, k.notes[i], velocity));
            alone.push_back (startedVoice (p, k.notes[i], velocity));
        }
        // Triple coupling must be on and the first two lanes must share triples. Otherwise the
        // grouped pass has nothing shared to exercise.
        ASSERT_GT (lanes[0]->bank.tripleCouplingGain, 0.0);
        ASSERT_TRUE (ModalBank::sameTriples (lanes[0]->bank, lanes[1]->bank));
        std::vector<ModalVoice*> group;
        for (auto& v : lanes)
            group.push_back (v.get());
        std::vector<int> countersLanes (lanes.size()), countersAlone (lanes.size());
        std::vector<double> decimA (3 * lanes.size()), decimB (3 * lanes.size());
        double peak = 0.0, worst = 0.0;
        bool sawLinear = false, sawNonlinear = false;
        for (int n = 0; n < 12000; ++n)
        {
            for (auto* v : group)
            {
                // Per-sample drive and send inputs are cleared before each grouped pass.
                v->sampleExtDrive = v->sampleSympDrive = v->sampleBow = 0.0;
                v->sampleSendA = v->sampleSendB = 0.0;
            }
            ModalVoice::renderBankPasses (group.data(), static_cast<int> (group.size()));
            for (size_t i = 0; i < lanes.size(); ++i)
            {
                levelBookkeeping (*lanes[i], countersLanes[i]);
                // The reference voice's two internal samples through the same decimation.
                for (bool firstHalf : { true, false })
                {
                    double out[3], sa = 0.0, sb = 0.0;
                    test::referenceRenderModalBank (*alone[i], 0.0, 0.0, 0.0, firstHalf, out[0], out[1], out[2], sa, sb);
                    for (int c = 0; c < 3; ++c)
                    {
                        double& a = decimA[3 * i + static_cast<size_t> (c)];
                        double& b = decimB[3 * i + static_cast<size_t> (c)];
                        // Two cascaded one-pole stages at 0.86 per internal sample. The result is
                        // compared with the lane's decimB, so it must match that filtering
                        // exactly.
                        a += 0.86 * (out[c] - a);
                        b += 0.86 * (a - b);
                    }
                }
                levelBookkeeping (*alone[i], countersAlone[i]);
                sawLinear = sawLinear || alone[i]->bank.linearMode;
                sawNonlinear = sawNonlinear || ! alone[i]->bank.linearMode;
                for (int c = 0; c < 3; ++c)
                {
                    const double b = decimB[3 * i + static_cast<size_t> (c)];
                    peak = std::max (peak, std::abs (b));
                    worst = std::max (worst, std::abs (lanes[i]->decimB[c] - b));
                }
            }
        }
        EXPECT_GT (peak, 0.0);
        EXPECT_LE (worst, 1e-9 * peak);
        EXPECT_TRUE (sawNonlinear);
        // Only the third case has a decay below 1 s.
        if (k.decay < 1.0)
            EXPECT_TRUE (sawLinear);
        for (size_t i = 0; i < lanes.size(); ++i)
            EXPECT_EQ (lanes[i]->bank.linearMode, alone[i]->bank.linearMode) << i;
    }
}

TEST (ModalBank, HardStrikeGlidesDownToTheTunedFundamental)
{
    ModelParams p = paramsFor (0);
    p.pitchGlide = 1.5;
    p.nonlinearDrive = 1.5;
    p.malletHardness = 0.95;
    p.decaySec = 6.0;
    auto v = startedVoice (p, 69, 1.0);
    // Slot 0 of this profile sits in the centre output.
    const test::Signal x = render (*v, p, seconds (5.0)).centre;
    ASSERT_TRUE (test::allFinite (x));

    auto pitchAt = [&] (double startSec, double lengthSec) {
        return test::dominantFrequencyHz (slice (x, startSec, lengthSec), kHostRate, 400.0, 480.0);
    };
    // The windows run 5–105 ms, 1.0–1.2 s and 4–5 s. The search is limited to 400–480 Hz around
    // the 440 Hz of note 69.
    const double early = pitchAt (0.005, 0.1);
    const double middle = pitchAt (1.0, 0.2);
    const double late = pitchAt (4.0, 1.0);
    EXPECT_GT (test::centsBetween (early, late), 30.0) << early << " Hz early, " << late << " Hz late";
    EXPECT_GT (early, middle);
    EXPECT_GT (middle, late);
    EXPECT_LT (std::abs (test::centsBetween (late, 440.0)), 2.0) << late;
}

TEST (ModalBank, HarderMalletsSoundBrighter)
{
    for (int profile : { 0, 4, 8, 12 })
    {
        // For each profile the centroid must rise strictly across hardness 0.05, 0.45 and 0.9.
        double previous = 0.0;
        for (double hardness : { 0.05, 0.45, 0.9 })
        {
            ModelParams p = paramsFor (profile);
            p.malletHardness = hardness;
            auto v = startedVoice (p, 60, 0.8);
            const double centroid = test::spectralCentroidHz (render (*v, p, seconds (0.25)).mono(), kHostRate);
            EXPECT_GT (centroid, previous) << "profile " << profile << " hardness " << hardness;
            previous = centroid;
        }
    }
}

TEST (ModalBank, BloomDrivesOnlyTheFirstProfile)
{
    for (int profile = 0; profile < kNumInstrumentProfiles; ++profile)
    {
        ModelParams p = paramsFor (profile);
        p.bloomQuad = 1.5;
        p.nonlinearDrive = 1.5;
        auto v = startedVoice (p, 62, 1.0);
        double largest = 0.0;
        for (int n = 0; n < 4000; ++n)
        {
            double c, l, r, sa, sb;
            v->renderSample (0.0, 0.0, p, c, l, r, sa, sb);
            // Checked after every sample, so even a brief nonzero bloom force on profiles other
            // than the first fails the test.
            for (double b : v->bank.bloomForce)
                largest = std::max (largest, std::abs (b));
        }
        if (profile == 0)
            EXPECT_GT (largest, 0.0);
        else
            EXPECT_EQ (largest, 0.0) << "profile " << profile;
    }
}

TEST (ModalBank, FreezeHoldsTheLevelBoundedAndSounding)
{
    for (int profile : { 0, 5, 9 })
    {
        ModelParams p = paramsFor (profile);
        p.modalFreeze = 1.0;
        p.decaySec = 0.4;
        auto v = startedVoice (p, 60, 1.0);
        const test::Signal x = render (*v, p, seconds (6.0)).mono();
        SCOPED_TRACE (::testing::Message() << "profile " << profile);
        ASSERT_TRUE (test::allFinite (x));
        // The strike peak is taken from the first 0.2 s and the sustained level from 4–6 s.
        const double strikePeak = test::peakAbs (slice (x, 0.0, 0.2));
        const test::Signal last = slice (x, 4.0, 2.0);
        // A 0.4 s decay would be far below this by now; the freeze keeps it ringing, without growing.
        EXPECT_GT (test::rms (last), 1e-3 * strikePeak);
        EXPECT_LT (test::peakAbs (last), strikePeak);
        EXPECT_LT (v->levelScore, 0.1);
    }
}

TEST (ModalBank, SwellGrowsWithTheCubeAndStopsAtTheEnd)
{
    ModelParams p = paramsFor (4);
    p.reverseSwell = 1.0;
    auto voice = startedVoice (p, 60, 1.0);
    ModalVoice& v = *voice;
    // Example: swellInc 0.25 gives ceil(4 − 1e-9) = 4. The epsilon stops a quotient just above 4
    // from rounding up to 5.
    const int steps = static_cast<int> (std::ceil (1.0 / v.swellInc - 1e-9));

    // Only the swell moves the slots: no mallet, no drive.
    v.mallet.reset();
    double c, l, r, sa, sb;
    double early = 0.0, late = 0.0;
    for (int n = 0; n < steps; ++n)
    {
        ASSERT_LT (v.swellProgress, 1.0) << n;
        ASSERT_GT (v.swellAmount, 0.0) << n;
        // firstHalf alternates true and false, as in a host sample.
        v.renderModalBank (0.0, 0.0, 0.0, n % 2 == 0, c, l, r, sa, sb);
        const double e = c * c + l * l + r * r;
        if (n < steps / 4)
            early += e;
        else if (n >= 3 * steps / 4)
            late += e;
    }
    EXPECT_EQ (v.swellProgress, 1.0);
    EXPECT_EQ (v.swellAmount, 0.0);
    // The first quarter's force is at most 1/64 of the last quarter's.
    EXPECT_LT (early, 0.01 * late);
}

TEST (ModalBank, EveryStrikeEndsAndTheMalletGoesIdle)
{
    // 54 combinations. The profile comes from note % kNumInstrumentProfiles, and each loop stops
    // early once the mallet is idle, with a cap of one second.
    for (double hardness : { 0.0, 0.6, 1.0 })
        for (double velocity : { 0.05, 0.6, 1.0 })
            for (double mass : { 0.0, 1.0 })
                for (int note : { 30, 60, 100 })
                {
                    ModelParams p = paramsFor (note % kNumInstrumentProfiles);
                    p.malletHardness = hardness;
                    p.malletMass = mass;
                    auto v = startedVoice (p, note, velocity);
                    for (int n = 0; n < seconds (1.0) && ! v->mallet.isIdle(); ++n)
                    {
                        double c, l, r, sa, sb;
                        v->renderSample (0.0, 0.0, p, c, l, r, sa, sb);
                    }
                    SCOPED_TRACE (::testing::Message() << "hardness " << hardness << " velocity " << velocity
                                                       << " mass " << mass << " note " << note);
                    EXPECT_TRUE (v->mallet.isIdle());
                    EXPECT_FALSE (v->mallet.striking);
                    EXPECT_TRUE (v->mallet.contacted);
                }
}

TEST (ModalBank, QuietVoiceDropsToLinearAndAStrikeBringsTheModelBack)
{
    ModelParams p = paramsFor (2);
    p.decaySec = 0.5;
    auto voice = startedVoice (p, 60, 0.8);
    ModalVoice& v = *voice;
    // Four seconds at a 0.5 s decay leaves the voice quiet enough to be on the linear path.
    render (v, p, seconds (4.0));
    ASSERT_TRUE (v.bank.linearMode);
    EXPECT_EQ (v.bank.nonlinearBlend, 0.0);

    v.mallet.prepareStrike (0.8, p.malletHardness, p.malletMass, p.malletNoise, 0.0, 0.0, v.strikePosOffset,
                            v.strikePhaseOffset, 0.0);
    double c, l, r, sa, sb;
    v.renderModalBank (0.0, 0.0, 0.0, true, c, l, r, sa, sb);
    EXPECT_FALSE (v.bank.linearMode);
    EXPECT_DOUBLE_EQ (v.bank.nonlinearBlend, 0.02);
    EXPECT_TRUE (std::isfinite (v.bank.tensionState));
    // The active mallet means the voice is not settled, so the blend rises by 0.004 to 0.024.
    v.renderModalBank (0.0, 0.0, 0.0, false, c, l, r, sa, sb);
    EXPECT_DOUBLE_EQ (v.bank.nonlinearBlend, 0.024);
}

TEST (ModalBank, WorstCaseStaysFiniteAndBoundedForEveryProfile)
{
    for (int profile = 0; profile < kNumInstrumentProfiles; ++profile)
    {
        ModelParams p = paramsFor (profile);
        p.nonlinearDrive = 1.5;
        p.bloomQuad = 1.5;
        p.decaySec = 30.0;
        p.pitchGlide = 1.5;
        p.curvature = 1.0;
        p.malletHardness = 1.0;
        p.modalChaos = 1.0;
        p.modalOrbit = 1.0;
        p.humanize = 1.0;
        // Every parameter is at its extreme, and the note moves up three semitones per profile.
        // The peak must stay below 20.
        auto v = startedVoice (p, 48 + 3 * profile, 1.0);
        const test::Signal x = render (*v, p, seconds (10.0)).mono();
        SCOPED_TRACE (::testing::Message() << "profile " << profile);
        ASSERT_TRUE (test::allFinite (x));
        const double peak = test::peakAbs (x);
        EXPECT_GT (peak, 0.0);
        EXPECT_LT (peak, 20.0);
        // The ring has not grown: the last second is quieter than the first.
        EXPECT_LT (test::rms (slice (x, 9.0, 1.0)), test::rms (slice (x, 0.0, 1.0)));
    }
}
