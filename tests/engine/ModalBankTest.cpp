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

constexpr double kHostRate = 48000.0;

struct Strike
{
    int note = 69;
    double velocity = 0.9;
    bool strike = true;
};

/**
 * A voice set up the way a fresh start leaves it, with humanize 0 so that every run is the same,
 * driven through the bank at twice the host rate and filtered down as the voice's render does.
 */
struct BankFixture
{
    std::unique_ptr<ModalVoice> voice = std::make_unique<ModalVoice>();
    ModelParams params;
    int hostSamples = 0;

    explicit BankFixture (ModelParams p, Strike s = {})
    {
        params = p;
        params.humanize = 0.0;
        ModalVoice& v = *voice;
        v.hostRate = kHostRate;
        v.internalRate = 2.0 * kHostRate;
        v.internalDt = 1.0 / v.internalRate;
        v.mallet.prepare (v.internalRate, 0x1234567u);
        std::fill (std::begin (v.strikeVariation), std::end (v.strikeVariation), 1.0);
        std::fill (std::begin (v.orbitLeft), std::end (v.orbitLeft), 1.0);
        std::fill (std::begin (v.orbitRight), std::end (v.orbitRight), 1.0);

        v.note = s.note;
        v.registerFactor = std::clamp ((s.note - 55) / 29.0, 0.0, 1.0);
        v.displacementScale = 0.00105 - 0.00047 * v.registerFactor;
        v.noteFreq = 440.0 * std::exp2 ((s.note - 69) / 12.0);
        v.noteOmega = kTwoPi * v.noteFreq;
        v.modalMass = std::clamp (29.592 / std::max (v.noteOmega, 180.0), 0.004, 0.065);

        if (s.strike)
        {
            const double vel = std::clamp (s.velocity, 0.01, 1.0);
            v.velocityAmp = std::clamp (std::pow (vel, 0.32 + 0.88 * params.velocitySens), 0.0, 1.2);
            v.velocityAmp24 = std::pow (v.velocityAmp, 2.4);
            const double g = std::clamp (params.pitchGlide, 0.0, 1.0);
            v.glideExcite = g * v.velocityAmp24 * (0.002925 + 0.002475 * v.registerFactor);
            v.levelScore = 1.0;
            v.peakEnergy = 1.0;
        }
        v.glideDecay = std::exp (-62.5 / v.internalRate);
        v.wobbleDepth = 0.0;
        v.linearMode = false;
        v.nonlinearBlend = 1.0;

        const double swell = std::clamp (params.reverseSwell, 0.0, 1.0);
        const double force = swell > 0.01 ? v.velocityAmp * (1.0 - 0.85 * swell) : v.velocityAmp;
        if (s.strike)
            v.mallet.prepareStrike (force, params.malletHardness, params.malletMass, params.malletNoise, params.humanize,
                                    0.0, v.strikePosOffset, v.strikePhaseOffset, params.clapperMetal);
        if (s.strike && swell > 0.01)
        {
            v.swellInc = 1.0 / ((0.06 + 0.52 * swell) * v.internalRate);
            v.swellProgress = 0.0;
            v.swellAmount = swell * v.velocityAmp;
        }
        v.computeModes (params, true);
        v.tensionState = std::sqrt (2.0 * v.modeCouplingEnergy (v.modeY));
    }

    /** One host sample: two bank passes, the two one-pole stages and the level bookkeeping. */
    template <typename Bank>
    void renderHostWith (Bank&& bank, double& c, double& l, double& r, double ext = 0.0, double symp = 0.0, double bow = 0.0)
    {
        ModalVoice& v = *voice;
        v.stringExcite = 0.0;
        for (bool firstHalf : { true, false })
        {
            double out[3] = {}, sa = 0.0, sb = 0.0;
            bank (v, ext, symp, bow, firstHalf, out[0], out[1], out[2], sa, sb);
            for (int i = 0; i < 3; ++i)
            {
                v.decimA[i] += 0.86 * (out[i] - v.decimA[i]);
                v.decimB[i] += 0.86 * (v.decimA[i] - v.decimB[i]);
            }
        }
        c = v.decimB[0];
        l = v.decimB[1];
        r = v.decimB[2];
        if (++hostSamples % 8 == 0)
            updateLevels();
    }

    void renderHost (double& c, double& l, double& r, double ext = 0.0, double symp = 0.0, double bow = 0.0)
    {
        renderHostWith (engineBank, c, l, r, ext, symp, bow);
    }

    /** Mono sum of n host samples. */
    test::Signal render (int n, double ext = 0.0)
    {
        test::Signal out (static_cast<size_t> (n));
        for (auto& x : out)
        {
            double c, l, r;
            renderHost (c, l, r, ext);
            x = c + l + r;
        }
        return out;
    }

    void updateLevels()
    {
        ModalVoice& v = *voice;
        const double speed = v.internalRate / std::max (v.noteOmega, 60.0);
        double total = 0.0, main = 0.0;
        for (int k = 0; k < kModeSlots; ++k)
        {
            const double e = v.modeY[k] * v.modeY[k] + std::pow ((v.modeY[k] - v.modeYPrev[k]) * speed, 2.0);
            total += e;
            if (k < kMainModeSlots)
                main += v.modeY[k] * v.modeY[k];
        }
        v.levelScore = 0.85 * v.levelScore + 0.15 * total;
        v.peakEnergy = std::max (main, 0.992 * v.peakEnergy);
    }

    static void engineBank (ModalVoice& v, double ext, double symp, double bow, bool firstHalf, double& c, double& l,
                            double& r, double& sa, double& sb)
    {
        v.renderModalBank (ext, symp, bow, firstHalf, c, l, r, sa, sb);
    }
};

ModelParams paramsFor (int profile)
{
    ModelParams p;
    p.profile = profile;
    return p;
}

double seconds (double s)
{
    return s * kHostRate;
}

} // namespace

//==============================================================================
TEST (ModalBank, ZeroInGivesExactZeroOutOnBothPaths)
{
    for (int profile : { 0, 4, 8, 15 })
    {
        ModelParams p = paramsFor (profile);
        p.modalChaos = 0.7;
        BankFixture f (p, { 60, 0.0, false });
        f.voice->chaosOffsetOdd = 0.1;
        bool sawNonlinear = false;
        for (int n = 0; n < 4000; ++n)
        {
            sawNonlinear = sawNonlinear || ! f.voice->linearMode;
            double c, l, r;
            f.renderHost (c, l, r);
            ASSERT_EQ (c, 0.0);
            ASSERT_EQ (l, 0.0);
            ASSERT_EQ (r, 0.0);
        }
        EXPECT_TRUE (sawNonlinear);
        EXPECT_TRUE (f.voice->linearMode) << "a quiet settled voice drops to the linear path";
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
        BankFixture a (p, { k.note, 0.95, true });
        BankFixture b (p, { k.note, 0.95, true });
        for (BankFixture* f : { &a, &b })
        {
            f->voice->chaosOffsetOdd = 0.21;
            f->voice->chaosOffsetEven = -0.17;
            f->voice->rampActive = k.ramp;
            if (k.orbit)
            {
                f->voice->wobbleDepth = 0.1;
                f->voice->orbitLeft[1] = 1.3;
                f->voice->orbitRight[2] = 0.6;
            }
        }
        double peak = 0.0, worst = 0.0;
        for (int n = 0; n < 6000; ++n)
        {
            double ca, la, ra, cb, lb, rb;
            a.renderHost (ca, la, ra, k.ext);
            b.renderHostWith (test::referenceRenderModalBank, cb, lb, rb, k.ext);
            peak = std::max ({ peak, std::abs (cb), std::abs (lb), std::abs (rb) });
            worst = std::max ({ worst, std::abs (ca - cb), std::abs (la - lb), std::abs (ra - rb) });
        }
        EXPECT_GT (peak, 0.0);
        EXPECT_LE (worst, 1e-9 * peak);
        EXPECT_EQ (a.voice->linearMode, b.voice->linearMode);
        EXPECT_NEAR (a.voice->modeCouplingEnergy (a.voice->modeY), test::referenceEnergy (*a.voice, a.voice->modeY),
                     1e-9 * test::referenceEnergy (*a.voice, a.voice->modeY));
    }
}

TEST (ModalBank, HardStrikeGlidesDownToTheTunedFundamental)
{
    ModelParams p = paramsFor (0);
    p.pitchGlide = 1.5;
    p.nonlinearDrive = 1.5;
    p.malletHardness = 0.95;
    p.decaySec = 6.0;
    BankFixture f (p, { 69, 1.0, true });
    const test::Signal x = f.render (static_cast<int> (seconds (5.0)));
    ASSERT_TRUE (test::allFinite (x));

    auto pitchAt = [&] (double startSec, double lengthSec) {
        const auto start = x.begin() + static_cast<long> (seconds (startSec));
        const test::Signal w (start, start + static_cast<long> (seconds (lengthSec)));
        return test::dominantFrequencyHz (w, kHostRate, 400.0, 480.0);
    };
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
        double previous = 0.0;
        for (double hardness : { 0.05, 0.45, 0.9 })
        {
            ModelParams p = paramsFor (profile);
            p.malletHardness = hardness;
            BankFixture f (p, { 60, 0.8, true });
            const double centroid = test::spectralCentroidHz (f.render (static_cast<int> (seconds (0.25))), kHostRate);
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
        BankFixture f (p, { 62, 1.0, true });
        double largest = 0.0;
        for (int n = 0; n < 4000; ++n)
        {
            double c, l, r;
            f.renderHost (c, l, r);
            for (double b : f.voice->bloomForce)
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
        BankFixture f (p, { 60, 1.0, true });
        const test::Signal x = f.render (static_cast<int> (seconds (6.0)));
        ASSERT_TRUE (test::allFinite (x));
        const double strikePeak = test::peakAbs (test::Signal (x.begin(), x.begin() + static_cast<long> (seconds (0.2))));
        const auto tail = static_cast<size_t> (seconds (4.0));
        const test::Signal last (x.begin() + static_cast<long> (tail), x.end());
        SCOPED_TRACE (::testing::Message() << "profile " << profile);
        // A 0.4 s decay would be 200 dB down by now; the freeze keeps it ringing, without growing.
        EXPECT_GT (test::rms (last), 1e-3 * strikePeak);
        EXPECT_LT (test::peakAbs (last), strikePeak);
        EXPECT_LT (f.voice->levelScore, 0.1);
    }
}

TEST (ModalBank, SwellGrowsWithTheCubeAndStopsAtTheEnd)
{
    ModelParams p = paramsFor (4);
    p.reverseSwell = 1.0;
    BankFixture f (p, { 60, 1.0, true });
    ModalVoice& v = *f.voice;
    const double inc = v.swellInc;
    const int steps = static_cast<int> (std::ceil (1.0 / inc - 1e-9));

    // Only the swell moves the slots: no mallet, no drive.
    v.mallet.reset();
    std::fill (std::begin (v.modeY), std::end (v.modeY), 0.0);
    std::fill (std::begin (v.modeYPrev), std::end (v.modeYPrev), 0.0);
    double c, l, r, sa, sb;
    double early = 0.0, late = 0.0;
    for (int n = 0; n < steps; ++n)
    {
        ASSERT_LT (v.swellProgress, 1.0) << n;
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
    for (double hardness : { 0.0, 0.6, 1.0 })
        for (double velocity : { 0.05, 0.6, 1.0 })
            for (double mass : { 0.0, 1.0 })
                for (int note : { 30, 60, 100 })
                {
                    ModelParams p = paramsFor (note % 16);
                    p.malletHardness = hardness;
                    p.malletMass = mass;
                    BankFixture f (p, { note, velocity, true });
                    int n = 0;
                    for (; n < static_cast<int> (seconds (1.0)) && ! f.voice->mallet.isIdle(); ++n)
                    {
                        double c, l, r;
                        f.renderHost (c, l, r);
                    }
                    EXPECT_TRUE (f.voice->mallet.isIdle())
                        << "hardness " << hardness << " velocity " << velocity << " mass " << mass << " note " << note;
                    EXPECT_FALSE (f.voice->mallet.striking);
                    EXPECT_TRUE (f.voice->mallet.contacted);
                }
}

TEST (ModalBank, QuietVoiceDropsToLinearAndAStrikeBringsTheModelBack)
{
    ModelParams p = paramsFor (2);
    p.decaySec = 0.5;
    BankFixture f (p, { 60, 0.8, true });
    f.render (static_cast<int> (seconds (4.0)));
    ModalVoice& v = *f.voice;
    ASSERT_TRUE (v.linearMode);
    EXPECT_EQ (v.nonlinearBlend, 0.0);

    v.mallet.prepareStrike (0.8, p.malletHardness, p.malletMass, p.malletNoise, 0.0, 0.0, v.strikePosOffset,
                            v.strikePhaseOffset, 0.0);
    double c, l, r, sa, sb;
    v.renderModalBank (0.0, 0.0, 0.0, true, c, l, r, sa, sb);
    EXPECT_FALSE (v.linearMode);
    EXPECT_DOUBLE_EQ (v.nonlinearBlend, 0.02);
    EXPECT_TRUE (std::isfinite (v.tensionState));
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
        BankFixture f (p, { 48 + 3 * profile, 1.0, true });
        f.voice->chaosOffsetOdd = 0.22;
        f.voice->chaosOffsetEven = -0.28;
        const test::Signal x = f.render (static_cast<int> (seconds (10.0)));
        SCOPED_TRACE (::testing::Message() << "profile " << profile);
        ASSERT_TRUE (test::allFinite (x));
        const double peak = test::peakAbs (x);
        EXPECT_GT (peak, 0.0);
        EXPECT_LT (peak, 20.0);
        // The ring has not grown: the last second is quieter than the first.
        const size_t last = x.size() - static_cast<size_t> (seconds (1.0));
        EXPECT_LT (test::rms (x, last), test::rms (x, 0, static_cast<size_t> (seconds (1.0))));
    }
}
