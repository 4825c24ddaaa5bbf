#include "engine/SilenceGate.h"

#include "common/EngineTestSupport.h"
#include "engine/DelayUnit.h"
#include "engine/GrainCloud.h"
#include "engine/SaturationUnit.h"
#include "engine/SpaceReverb.h"
#include "engine/TarafBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tinar
{
namespace
{
constexpr double kFs = 48000.0;

/** Renders with the skip allowed or not, and puts the setting back. */
struct ScopedSkipping
{
    explicit ScopedSkipping (bool on) : before (SilenceGate::skipping) { SilenceGate::skipping = on; }
    ~ScopedSkipping() { SilenceGate::skipping = before; }
    bool before;
};

/** One stage behind a sample call and its resting query. */
struct Stage
{
    std::function<Output (double, double)> process;
    std::function<bool()> resting;
    std::shared_ptr<void> owner;
};

/**
 * The stage's sample call, with `move` called half a second into each silence at its output
 * (alike with and without the skip, so both renders move at the same sample).
 */
std::function<Output (double, double)> movedInSilence (std::function<Output (double, double)> process, std::function<void()> move)
{
    auto silentOutputs = std::make_shared<int> (0);
    return [process, move, silentOutputs] (double l, double x) {
        if (++*silentOutputs == static_cast<int> (0.5 * kFs))
            move();
        const Output o = process (l, x);
        if (o.left != 0.0 || o.right != 0.0 || l != 0.0)
            *silentOutputs = 0;
        return o;
    };
}

struct StageCase
{
    const char* name;
    std::function<Stage()> make;
};

std::vector<StageCase> stageCases()
{
    return {
        { "reverb",
          [] {
              auto r = std::make_shared<SpaceReverb>();
              r->prepare (kFs);
              r->configure ({ .size = 0.7, .decay = 0.35, .preDelayMs = 40.0, .hiDamp = 0.2, .hq = true });
              return Stage { [r] (double l, double x) { return r->process ({ .left = l, .right = x, .mix = 0.8 }); },
                             [r] { return r->isResting(); }, r };
          } },
        { "reverb with size and pre-delay moved while it rests (the taps fade on over silence)",
          [] {
              auto r = std::make_shared<SpaceReverb>();
              r->prepare (kFs);
              const SpaceReverb::Settings first { .size = 0.7, .decay = 0.35, .preDelayMs = 40.0, .hq = true };
              r->configure (first);
              auto moved = first;
              moved.size = 0.2;
              moved.preDelayMs = 120.0;
              return Stage { movedInSilence ([r] (double l, double x) { return r->process ({ .left = l, .right = x, .mix = 0.8 }); },
                                             [r, moved] { r->configure (moved); }),
                             [r] { return r->isResting(); }, r };
          } },
        { "grain cloud (schedule, spray and jitter run on in silence)",
          [] {
              auto g = std::make_shared<GrainCloud>();
              g->prepare (kFs);
              g->configure ({ .feedback = 0.6, .sizeMs = 90.0, .density = 0.8, .spray = 0.6, .jitter = 0.3, .shape = 0.4 });
              return Stage { [g] (double l, double x) {
                                return g->process ({ .left = l, .right = x, .pitchSemis = 3.0, .inject = 0.4 });
                            },
                             [g] { return g->isResting(); }, g };
          } },
        { "taraf with the bridge buzzing",
          [] {
              auto t = std::make_shared<TarafBank>();
              t->prepare (kFs);
              TuningTable table;
              table.fill12Tet (440.0);
              t->retune (table, 2, 0.5);
              return Stage { [t] (double l, double x) {
                                const Output o = t->process ({ .excite = l + x, .mix = 0.7, .jawari = 0.5 });
                                return o;
                            },
                             [t] { return t->isResting(); }, t };
          } },
        { "taraf with a long decay (the slow remainder its loops keep is cleared, then it rests)",
          [] {
              auto t = std::make_shared<TarafBank>();
              t->prepare (kFs);
              TuningTable table;
              table.fill12Tet (440.0);
              t->retune (table, 5, 6.5);
              return Stage { [t] (double l, double x) { return t->process ({ .excite = l + x, .mix = 0.5 }); },
                             [t] { return t->isResting(); }, t };
          } },
        { "saturation in hq",
          [] {
              auto s = std::make_shared<SaturationUnit>();
              s->prepare (kFs);
              s->configure ({ .flux = 0.7, .tone = 0.4, .mix = 0.9, .hq = true });
              return Stage { [s] (double l, double x) { return s->process ({ .left = l, .right = x, .drive = 0.8 }); },
                             [s] { return s->isResting(); }, s };
          } },
        { "delay reversed and diffused (the reverse windows run on in silence)",
          [] {
              auto d = std::make_shared<DelayUnit>();
              d->prepare (kFs);
              d->configure ({ .timeMs = 110.0, .feedback = 0.45, .rotate = 0.4, .diffuse = 0.5, .tone = 0.3,
                              .reverse = 0.6, .hq = true });
              return Stage { [d] (double l, double x) { return d->process ({ .left = l, .right = x, .mix = 0.6 }); },
                             [d] { return d->isResting(); }, d };
          } },
        { "delay lengthened while it rests (its reads reach back past what was found empty, into old echoes)",
          [] {
              auto d = std::make_shared<DelayUnit>();
              d->prepare (kFs);
              const DelayUnit::Settings first { .timeMs = 50.0, .inertia = 0.1, .feedback = 0.45, .hq = true };
              d->configure (first);
              auto longer = first;
              longer.timeMs = 1500.0;
              return Stage { movedInSilence ([d] (double l, double x) { return d->process ({ .left = l, .right = x, .mix = 0.6 }); },
                                             [d, longer] { d->configure (longer); }),
                             [d] { return d->isResting(); }, d };
          } },
    };
}

/** A burst of noise at the start, then silence: the sound the stages rest after. */
double burst (size_t i, size_t length, uint32_t& seed) noexcept
{
    if (i >= length)
        return 0.0;
    seed = seed * 1664525u + 1013904223u;
    return 0.4 * (static_cast<double> (seed >> 8) / 16777216.0 - 0.5);
}

struct Render
{
    std::vector<float> samples; // left and right interleaved
    long restedAt = -1; // first sample after which the stage rested
};

/** A burst, silence until `secondBurst`, a second burst and a tail, sample by sample. */
Render renderAcrossSilence (const StageCase& c, bool skipping, size_t secondBurst, size_t total)
{
    const ScopedSkipping scope (skipping);
    Stage stage = c.make();
    Render out;
    out.samples.reserve (2 * total);
    uint32_t seed = 12345u;
    const size_t burstLength = static_cast<size_t> (0.25 * kFs);
    for (size_t i = 0; i < total; ++i)
    {
        const double x = i < secondBurst ? burst (i, burstLength, seed) : burst (i - secondBurst, burstLength / 3, seed);
        const Output o = stage.process (x, -0.7 * x);
        out.samples.push_back (static_cast<float> (o.left));
        out.samples.push_back (static_cast<float> (o.right));
        if (out.restedAt < 0 && i > burstLength && stage.resting())
            out.restedAt = static_cast<long> (i);
    }
    return out;
}

long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
        {
            ADD_FAILURE() << "sample " << i / 2 << (i % 2 == 0 ? " left " : " right ") << a[i] << " against " << b[i];
            return static_cast<long> (i / 2);
        }
    return a.size() == b.size() ? -1 : static_cast<long> (std::min (a.size(), b.size()) / 2);
}

// Each stage falls to rest once its tail has flushed to exact zero; struck again after resting a
// while, it renders bit for bit what it renders when it never rests.
TEST (SilenceGate, StagesResumeFromRestExactlyAsIfTheyHadRun)
{
    for (const auto& c : stageCases())
    {
        SCOPED_TRACE (c.name);
        const size_t longest = static_cast<size_t> (60.0 * kFs);
        const Render probe = renderAcrossSilence (c, true, longest, longest);
        ASSERT_GE (probe.restedAt, 0) << "never came to rest in 60 s of silence";

        // Rest for an odd while, then strike again.
        const size_t second = static_cast<size_t> (probe.restedAt) + static_cast<size_t> (0.8 * kFs) + 1237;
        const size_t total = second + static_cast<size_t> (2.0 * kFs);
        const Render skipped = renderAcrossSilence (c, true, second, total);
        const Render full = renderAcrossSilence (c, false, second, total);
        EXPECT_EQ (full.restedAt, -1);
        EXPECT_EQ (firstDifference (skipped.samples, full.samples), -1)
            << "rested from sample " << skipped.restedAt << ", struck again at " << second;

        double tailEnergy = 0.0;
        for (size_t i = 2 * second; i < skipped.samples.size(); ++i)
            tailEnergy += static_cast<double> (skipped.samples[i]) * skipped.samples[i];
        EXPECT_GT (tailEnergy, 1.0e-6) << "the second burst must sound";
    }
}

// Resting longer than its lines are long, the delay's head goes round past old echoes that running
// on would have overwritten with zeros; struck again, it reads zeros there as well.
TEST (SilenceGate, DelayRestingRoundItsWholeLineResumesExactly)
{
    const StageCase c { "delay", [] {
                           auto d = std::make_shared<DelayUnit>();
                           d->prepare (kFs);
                           d->configure ({ .timeMs = 50.0, .feedback = 0.45, .hq = true });
                           // The wet part alone: faint echoes would vanish in the rounding of the dry burst.
                           return Stage { [d] (double l, double x) {
                                             const Output o = d->process ({ .left = l, .right = x, .mix = 0.6 });
                                             return Output { o.left - l, o.right - x };
                                         },
                                          [d] { return d->isResting(); }, d };
                       } };
    const size_t longest = static_cast<size_t> (20.0 * kFs);
    const Render probe = renderAcrossSilence (c, true, longest, longest);
    ASSERT_GE (probe.restedAt, 0);
    // Woken where the head, gone round, reads the faint old echoes written half a second before the rest.
    const size_t second = static_cast<size_t> (probe.restedAt) + DelayUnit::kLineSize - static_cast<size_t> (0.45 * kFs);
    const size_t total = second + static_cast<size_t> (1.0 * kFs);
    const Render skipped = renderAcrossSilence (c, true, second, total);
    EXPECT_EQ (skipped.restedAt, probe.restedAt);
    EXPECT_EQ (firstDifference (skipped.samples, renderAcrossSilence (c, false, second, total).samples), -1);
}

TEST (SilenceGate, StateLooksAreExactAboutZero)
{
    std::vector<float> ring (5000, 0.0f);
    EXPECT_TRUE (holdsOnlyZeros (ring));
    ring[4999] = -0.0f;
    EXPECT_TRUE (holdsOnlyZeros (ring)) << "either sign of zero is silence";
    ring[4999] = std::numeric_limits<float>::denorm_min();
    EXPECT_FALSE (holdsOnlyZeros (ring)) << "a denormal has not flushed yet";
    ring[4999] = 0.0f;
    ring[1024] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (holdsOnlyZeros (ring));
    EXPECT_TRUE (holdsOnlyZeros (ring.data(), 1024));
}

// A frozen loop holds its recording: silence at its input leaves it sounding, as without the skip.
TEST (SilenceGate, FrozenGrainLoopKeepsSounding)
{
    const auto render = [] (bool skipping) {
        const ScopedSkipping scope (skipping);
        auto g = std::make_unique<GrainCloud>();
        g->prepare (kFs);
        std::vector<float> out;
        uint32_t seed = 99u;
        const size_t burstLength = static_cast<size_t> (0.5 * kFs);
        for (size_t i = 0; i < static_cast<size_t> (12.0 * kFs); ++i)
        {
            const bool frozen = i >= burstLength;
            g->configure ({ .feedback = 0.5, .sizeMs = 120.0, .density = 0.7, .spray = 0.3, .freeze = frozen });
            const double x = burst (i, burstLength, seed);
            const Output o = g->process ({ .left = x, .right = x });
            out.push_back (static_cast<float> (o.left));
            EXPECT_FALSE (frozen && g->isResting()) << "at sample " << i;
            if (frozen && g->isResting())
                break;
        }
        return out;
    };
    const auto skipped = render (true);
    EXPECT_EQ (firstDifference (skipped, render (false)), -1);
    double lastSecond = 0.0;
    for (size_t i = skipped.size() - static_cast<size_t> (kFs); i < skipped.size(); ++i)
        lastSecond += static_cast<double> (skipped[i]) * skipped[i];
    EXPECT_GT (lastSecond / kFs, 1.0e-8) << "the frozen loop still sounds 11 s after its input fell silent";
}

/** Every stage of the chain up, as heavy as a factory program gets. */
SoundParams everyStageUp()
{
    SoundParams p;
    p.fxHqMode = true;
    p.wavefold = 0.4;
    p.grainFeedback = 0.5;
    p.grainInject = 0.4;
    p.grainSpray = 0.5;
    p.grainJitter = 0.2;
    p.tarafMix = 0.8;
    p.subBody = 0.6;
    p.satDrive = 0.5;
    p.delayMix = 0.5;
    p.delayFeedback = 0.4;
    p.delayReverse = 0.4;
    p.delayTimeMs = 150.0;
    p.spaceMix = 0.6;
    p.spaceDecay = 0.8;
    p.lfo2.targetA = static_cast<int32_t> (ModTarget::spaceMix);
    p.lfo2.depthA = 0.2;
    p.model.decaySec = 0.6;
    return p;
}

// The whole engine: a note, its tail to exact silence and a rest, a second note. Skipping every
// resting stage leaves every sample as it was, and the stages did rest.
TEST (SilenceGate, EngineRendersAlikeAcrossARest)
{
    const size_t total = static_cast<size_t> (45.0 * kFs);
    const size_t secondNote = static_cast<size_t> (40.0 * kFs) + 77;
    const auto render = [&] (bool skipping, bool& rested) {
        const ScopedSkipping scope (skipping);
        auto engine = test::makePreparedEngine (everyStageUp(), kFs);
        std::vector<float> out;
        out.reserve (2 * total);
        rested = false;
        for (size_t i = 0; i < total; ++i)
        {
            if (i == 0)
                engine->noteOn (60, 0.9, 1);
            if (i == static_cast<size_t> (0.3 * kFs))
                engine->noteOff (60, 1);
            if (i == secondNote)
                engine->noteOn (67, 0.8, 1);
            float l = 0.0f, r = 0.0f;
            engine->renderSample (0.0f, 0.0f, l, r);
            out.push_back (l);
            out.push_back (r);
            if (i == secondNote - 1)
                rested = engine->grain.isResting() && engine->taraf.isResting() && engine->delay.isResting()
                         && engine->reverb.isResting();
        }
        return out;
    };
    bool rested = false, restedWithout = true;
    const auto skipped = render (true, rested);
    const auto full = render (false, restedWithout);
    EXPECT_TRUE (rested) << "grain, taraf, delay and reverb rest before the second note";
    EXPECT_FALSE (restedWithout);
    EXPECT_EQ (firstDifference (skipped, full), -1);
}

// A live input is not silence: a quiet tone at the input keeps every stage working and sounding.
TEST (SilenceGate, LiveInputKeepsTheStagesWorking)
{
    SoundParams p = everyStageUp();
    p.extAudioDrive = 0.8;
    auto engine = test::makePreparedEngine (p, kFs);
    const size_t block = 4800;
    for (size_t i = 0; i < static_cast<size_t> (8.0 * kFs); i += block)
    {
        double energy = 0.0;
        for (size_t k = 0; k < block; ++k)
        {
            const auto x = static_cast<float> (1.0e-3 * std::sin (kTwoPi * 220.0 * static_cast<double> (i + k) / kFs));
            float l = 0.0f, r = 0.0f;
            engine->renderSample (x, x, l, r);
            energy += static_cast<double> (l) * l + static_cast<double> (r) * r;
        }
        ASSERT_GT (energy, 0.0) << "silent block at " << i;
        EXPECT_FALSE (engine->reverb.isResting() || engine->delay.isResting()) << "at sample " << i;
    }
}

} // namespace
} // namespace tinar
