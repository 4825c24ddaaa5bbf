// The order in which one output sample passes the global stages, shown on rendered audio:
// voices -> shell -> wavefold -> grain -> taraf -> coupling filter -> body -> saturation ->
// delay -> reverb -> output stage mixed against the input -> room noise, clipped again.
#include "engine/ModalEngine.h"

#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>

using namespace tinar;
using namespace tinar::test;

namespace
{
constexpr double kRate = 48000.0;

std::unique_ptr<ModalEngine> makeEngine (const SoundParams& p)
{
    return test::makePreparedEngine (p, kRate);
}

using Stereo = test::StereoSignal;

Stereo difference (const Stereo& a, const Stereo& b)
{
    Stereo d { Signal (a.left.size()), Signal (a.left.size()) };
    for (size_t i = 0; i < d.left.size(); ++i)
    {
        d.left[i] = a.left[i] - b.left[i];
        d.right[i] = a.right[i] - b.right[i];
    }
    return d;
}

double stereoRms (const Stereo& s, size_t start = 0)
{
    return std::hypot (rms (s.left, start), rms (s.right, start));
}

/**
 * Plays one struck note (held for noteSamples) and renders n samples; the input comes from a
 * callback of the sample index, and `atSample` may change the parameters along the way.
 */
template <typename Input, typename Change>
Stereo play (ModalEngine& engine, size_t n, size_t noteSamples, Input input, Change atSample)
{
    Stereo out { Signal (n), Signal (n) };
    engine.noteOn (60, 0.8, 1);
    for (size_t i = 0; i < n; ++i)
    {
        atSample (engine, i);
        if (i == noteSamples)
            engine.noteOff (60, 1);
        const float in = input (i);
        float l = 0.0f, r = 0.0f;
        engine.renderSample (in, in, l, r);
        out.left[i] = l;
        out.right[i] = r;
    }
    return out;
}

float noInput (size_t) { return 0.0f; }
void noChange (ModalEngine&, size_t) {}

/** A short decaying note whose modes end well inside a second, with every optional stage off. */
SoundParams quietChain()
{
    SoundParams p;
    p.model.decaySec = 0.6;
    p.model.releaseSec = 0.2;
    p.sympathy = 0.0;
    p.shellMix = 0.0;
    p.tarafMix = 0.0;
    p.outputGainDb = -6.0;
    return p;
}

//==============================================================================
/** The four stages at the end of the chain, run outside the engine in any order. */
struct TailChain
{
    SaturationUnit saturation;
    DelayUnit delay;
    SpaceReverb reverb;
    std::unique_ptr<ModalEngine> output; // only its output stage is used

    explicit TailChain (const SoundParams& p) : output (makeEngine (p))
    {
        saturation.prepare (kRate);
        delay.prepare (kRate);
        reverb.prepare (kRate);
        // The stages take the settings the engine gives its own from the sound.
        output->applyPendingParams();
        saturation.configure (output->saturation.settings);
        delay.configure (output->delay.settings);
        reverb.configure (output->reverb.settings);
    }

    enum Stage
    {
        sat,
        dly,
        rev
    };

    void run (Stage s, double& l, double& r, const SoundParams& p)
    {
        if (s == sat)
        {
            const auto y = saturation.process ({ .left = l, .right = r, .drive = p.satDrive });
            l = y.left, r = y.right;
        }
        else if (s == dly)
        {
            const auto y = delay.process ({ .left = l, .right = r, .mix = p.delayMix });
            l = y.left, r = y.right;
        }
        else
        {
            const auto y = reverb.process ({ .left = l, .right = r, .mix = p.spaceMix });
            l = y.left, r = y.right;
        }
    }
};

/**
 * Recovers the body's output from an engine output rendered with saturation, delay and reverb
 * off: undoes the output gain and the DC blocker (the limiter and the clip must not have acted).
 */
Stereo bodyOutputFrom (const Stereo& out, double gain)
{
    constexpr double kDcPole = 0.9985;
    Stereo body { Signal (out.left.size()), Signal (out.left.size()) };
    const Signal* channels[2] = { &out.left, &out.right };
    Signal* results[2] = { &body.left, &body.right };
    for (int c = 0; c < 2; ++c)
    {
        double x = 0.0, yPrev = 0.0;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const double y = (*channels[c])[i] / gain;
            x += y - kDcPole * yPrev;
            yPrev = y;
            (*results[c])[i] = x;
        }
    }
    return body;
}
} // namespace

TEST (EngineRenderOrder, EachStageSwitchedOnAloneChangesTheOutput)
{
    // A note and, later, a quiet input that the dry path alone hears (the input drive is off).
    const auto input = [] (size_t i) { return i >= 12000 && i < 14000 ? 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (i))) : 0.0f; };
    const auto renderWith = [&] (void (*set) (SoundParams&)) {
        SoundParams p = quietChain();
        set (p);
        auto engine = makeEngine (p);
        return play (*engine, 36000, 9600, input, noChange);
    };
    const Stereo baseline = renderWith ([] (SoundParams&) {});
    ASSERT_GT (stereoRms (baseline), 1e-4);

    struct Case
    {
        const char* stage;
        void (*set) (SoundParams&);
    };
    const Case cases[] = {
        { "shell", [] (SoundParams& p) { p.shellMix = 0.8; } },
        { "wavefold", [] (SoundParams& p) { p.wavefold = 0.8; } },
        { "grain cloud", [] (SoundParams& p) { p.grainFeedback = 0.7; } },
        { "taraf", [] (SoundParams& p) { p.tarafMix = 0.9; } },
        // The string sum reaches the body only through the coupling filter.
        { "string through the coupling filter", [] (SoundParams& p) { p.model.stringMix = 0.7; } },
        { "body", [] (SoundParams& p) { p.subBody = 1.0; p.bodyAir = 1.0; } },
        { "saturation", [] (SoundParams& p) { p.satDrive = 0.9; } },
        { "delay", [] (SoundParams& p) { p.delayMix = 0.7; } },
        { "reverb", [] (SoundParams& p) { p.spaceMix = 0.8; } },
        { "dry/wet mix", [] (SoundParams& p) { p.dryWet = 0.5; } },
        { "room noise", [] (SoundParams& p) { p.humanHallTone = 1.0; } },
    };
    for (const Case& c : cases)
    {
        const Stereo out = renderWith (c.set);
        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right)) << c.stage;
        EXPECT_GT (stereoRms (difference (out, baseline)), 0.02 * stereoRms (baseline)) << c.stage;
    }
}

TEST (EngineRenderOrder, SaturationDelayReverbAndOutputStageRunOnceEachInThatOrder)
{
    // Rendered with the three stages off, the engine's output gives back the body's output
    // exactly enough to rebuild the end of the chain outside the engine. Only the order
    // saturation -> delay -> reverb -> output stage, each run once per sample, reproduces the
    // engine with the three stages on; every other order leaves a large difference.
    constexpr size_t n = 30000;
    SoundParams plain = quietChain();
    plain.model.brightness = 0.9;
    auto offEngine = makeEngine (plain);
    const Stereo off = play (*offEngine, n, 6000, noInput, noChange);
    ASSERT_LT (std::max (peakAbs (off.left), peakAbs (off.right)), 0.6) << "the limiter must not act";
    ASSERT_GT (stereoRms (off), 1e-3);
    const Stereo body = bodyOutputFrom (off, offEngine->outputGainTarget);

    SoundParams full = plain;
    full.satDrive = 0.85;
    full.satMix = 1.0;
    full.delayMix = 0.6;
    full.delayTimeMs = 70.0;
    full.delayFeedback = 0.6;
    full.delayReverse = 0.5; // time-varying, so that the delay and the reverb do not commute
    full.spaceMix = 0.6;
    full.spaceDecay = 0.8;
    full.spacePreDelayMs = 5.0;
    auto onEngine = makeEngine (full);
    const Stereo on = play (*onEngine, n, 6000, noInput, noChange);

    using S = TailChain::Stage;
    const std::array<std::array<S, 3>, 6> orders { {
        { S::sat, S::dly, S::rev },
        { S::sat, S::rev, S::dly },
        { S::dly, S::sat, S::rev },
        { S::dly, S::rev, S::sat },
        { S::rev, S::sat, S::dly },
        { S::rev, S::dly, S::sat },
    } };
    const char* names[] = { "sat-delay-reverb", "sat-reverb-delay", "delay-sat-reverb",
                            "delay-reverb-sat", "reverb-sat-delay", "reverb-delay-sat" };

    for (size_t k = 0; k < orders.size(); ++k)
    {
        TailChain chain (full);
        Stereo rebuilt { Signal (n), Signal (n) };
        for (size_t i = 0; i < n; ++i)
        {
            double l = body.left[i], r = body.right[i];
            for (const S s : orders[k])
                chain.run (s, l, r, full);
            chain.output->processOutputStage (l, r, 0.0, 0.0);
            rebuilt.left[i] = static_cast<float> (l);
            rebuilt.right[i] = static_cast<float> (r);
        }
        const double error = stereoRms (difference (rebuilt, on)) / stereoRms (on);
        if (k == 0)
            EXPECT_LT (error, 1e-3) << names[k];
        else
            EXPECT_GT (error, 0.01) << names[k];
    }
}

TEST (EngineRenderOrder, TheGrainCloudRecordsTheFoldedVoices)
{
    // The grain cloud records the voices while its loop is off, and freezing it keeps playing
    // what it recorded after the note has ended. Its later output differs with the wavefold on
    // only if the fold acts before the grain cloud's input.
    constexpr size_t n = 72000;
    constexpr size_t freezeAt = 14000;
    const auto renderWith = [&] (double wavefold) {
        SoundParams p = quietChain();
        p.wavefold = wavefold;
        auto engine = makeEngine (p);
        const auto freeze = [p] (ModalEngine& e, size_t i) mutable {
            if (i != freezeAt)
                return;
            p.grainFreeze = true;
            e.setParams (p);
        };
        Stereo out = play (*engine, n, 4800, noInput, freeze);
        int sounding = 0;
        for (const auto& v : engine->voices)
            sounding += v.active ? 1 : 0;
        EXPECT_EQ (sounding, 0) << "the note must have ended";
        return out;
    };
    const Stereo plain = renderWith (0.0);
    const Stereo folded = renderWith (1.0);

    constexpr size_t tailStart = 60000; // over a second after the note ended
    ASSERT_GT (stereoRms (plain, tailStart), 1e-5) << "the frozen grains still sound";
    EXPECT_GT (stereoRms (difference (plain, folded), tailStart), 0.1 * stereoRms (plain, tailStart));
}

TEST (EngineRenderOrder, TheInputIsMixedAfterTheClipAndTheRoomNoiseAfterTheMix)
{
    constexpr size_t n = 24000;
    const auto loud = [] (size_t i) { return 1.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 110.0 * static_cast<double> (i) / kRate)); };
    const auto renderWith = [&] (void (*set) (SoundParams&), bool withNote) {
        SoundParams p;
        set (p);
        auto engine = makeEngine (p);
        Stereo out { Signal (n), Signal (n) };
        if (withNote)
            engine->noteOn (60, 1.0, 1);
        for (size_t i = 0; i < n; ++i)
        {
            float l = 0.0f, r = 0.0f;
            engine->renderSample (loud (i), loud (i), l, r);
            out.left[i] = l;
            out.right[i] = r;
        }
        return out;
    };

    {
        // Half dry with no voice: the wet chain is silent, and the input, far beyond the clip
        // level, arrives halved but unclipped, so it joins after the DC blocker, gain, limiter and clip.
        const Stereo out = renderWith ([] (SoundParams& p) { p.dryWet = 0.5; }, false);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (out.left[i], static_cast<double> (0.5f * loud (i))) << i;
    }
    {
        // Half dry under a loud note: what the wet path adds never exceeds half the clip level.
        const Stereo out = renderWith ([] (SoundParams& p) { p.dryWet = 0.5; p.outputGainDb = 12.0; }, true);
        double wetPeak = 0.0;
        for (size_t i = 0; i < n; ++i)
            wetPeak = std::max (wetPeak, std::abs (out.left[i] - static_cast<double> (0.5f * loud (i))));
        EXPECT_GT (wetPeak, 0.1);
        EXPECT_LE (wetPeak, 0.5 * 0.98 + 1e-6);
    }
    {
        // Fully dry with the room noise on: the noise is still there (it is added after the mix,
        // not scaled by it) and the sum is clipped again, although the dry input alone is not.
        const Stereo dry = renderWith ([] (SoundParams& p) { p.dryWet = 0.0; }, false);
        const Stereo noisy = renderWith ([] (SoundParams& p) { p.dryWet = 0.0; p.humanHallTone = 1.0; }, false);
        EXPECT_GT (peakAbs (dry.left), 1.4);
        EXPECT_LE (peakAbs (noisy.left), 0.98 + 1e-6);
        EXPECT_LE (peakAbs (noisy.right), 0.98 + 1e-6);
        double heard = 0.0;
        for (size_t i = 0; i < n; ++i)
            if (std::abs (dry.left[i]) < 0.5)
                heard = std::max (heard, std::abs (noisy.left[i] - dry.left[i]));
        EXPECT_GT (heard, 1e-5) << "room noise where the input stays below the clip";
    }
}

TEST (EngineRenderOrder, TheTarafRingsAtItsConfiguredFrequenciesSoItRunsOncePerSample)
{
    // Run twice per sample, each string would sound an octave too high.
    SoundParams p = quietChain();
    p.tarafMix = 1.0;
    auto engine = makeEngine (p);
    const Stereo out = play (*engine, 48000, 2400, noInput, noChange);
    const Signal tail (out.left.begin() + 24000, out.left.end());
    ASSERT_GT (rms (tail), 1e-6);

    const auto& strings = engine->taraf.configuredFrequencies();
    const double lowest = *std::min_element (strings.begin(), strings.end());
    const double highest = *std::max_element (strings.begin(), strings.end());
    const auto peaks = spectralPeaks (tail, kRate, 0.8 * lowest, 1.25 * highest, 12, 40.0);
    ASSERT_FALSE (peaks.empty());
    const auto centsToNearestString = [&strings] (double hz) {
        double nearest = 1e9;
        for (const double f : strings)
            nearest = std::min (nearest, std::abs (centsBetween (hz, f)));
        return nearest;
    };
    EXPECT_LT (centsToNearestString (peaks.front().hz), 30.0) << "strongest " << peaks.front().hz << " Hz";
    // Doubled, every string would lie at or above twice the lowest one; below that a string sounds.
    const bool lowStringSounds = std::any_of (peaks.begin(), peaks.end(), [&] (const SpectralPeak& peak) {
        return peak.hz < 1.9 * lowest && centsToNearestString (peak.hz) < 30.0;
    });
    EXPECT_TRUE (lowStringSounds) << "lowest string " << lowest << " Hz";
}
