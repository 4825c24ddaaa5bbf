/*
 * Exercises ModalEngine through its per-sample render call and its public fields, checking silence
 * and reset, the dry/wet and external-input paths, non-finite input, output gain and limiting, how
 * parameter changes snap or glide, control-block scheduling, pitch-class panning, display
 * publication, tuning handoff, rate handling and per-voice expression. The helpers above the tests
 * build an engine prepared at 48 kHz, feed it one sample at a time from an index callback, and
 * make repeatable noise so two runs can be compared bit for bit. Many tests set engine fields
 * directly and then render one or more samples, because setParams only marks the engine dirty and
 * the change takes effect inside renderSample.
 */
#include "engine/ModalEngine.h"

#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>

using namespace tinar;
using namespace tinar::test;

namespace
{
// Every helper prepares at this rate, so the timing arithmetic below counts 48 samples per
// millisecond.
constexpr double kRate = 48000.0;

// Each call returns a separate engine, already prepared at kRate, so tests never share state; the
// default argument gives the stock SoundParams.
std::unique_ptr<ModalEngine> makeEngine (const SoundParams& p = {})
{
    return test::makePreparedEngine (p, kRate);
}

using Stereo = test::StereoSignal;

/** Renders n samples; the input comes from a callback of the sample index. */
template <typename Input>
Stereo render (ModalEngine& engine, size_t n, Input input)
{
    // Both channel buffers are sized to n up front so the indexed writes below stay in range.
    Stereo out { Signal (n), Signal (n) };
    for (size_t i = 0; i < n; ++i)
    {
        // The callback gets the absolute sample index, which lets a test splice special values in
        // at chosen positions.
        const auto [inL, inR] = input (i);
        // The engine writes its stereo result into these through the output arguments; zeroing
        // them first keeps the values defined.
        float l = 0.0f, r = 0.0f;
        engine.renderSample (inL, inR, l, r);
        out.left[i] = l;
        out.right[i] = r;
    }
    return out;
}

Stereo renderSilence (ModalEngine& engine, size_t n)
{
    // Zero on both channels for every index.
    return render (engine, n, [] (size_t) { return std::pair { 0.0f, 0.0f }; });
}

/** Deterministic white noise in -amplitude..amplitude. */
struct Noise
{
    // A fixed seed makes each new Noise produce the same sequence, which is what lets two engines
    // be fed identical input.
    uint32_t state = 0x1234567u;
    float next (float amplitude)
    {
        // The 32-bit value is divided by 2^31 and shifted down by one: 0 maps to -1, 2^31 maps to
        // 0, and 2^32 - 1 lands just under 1, before scaling by amplitude.
        return amplitude * static_cast<float> (static_cast<double> (xorshift32 (state)) / 2147483648.0 - 1.0);
    }
};

/** Runs the output stage alone on a sine of the given amplitude and returns the left channel. */
Signal outputStageOnSine (ModalEngine& engine, double amplitude, size_t n)
{
    // Bypasses voices and input handling, so the gain and limiter are measured on a known 220 Hz
    // sine alone.
    Signal out (n);
    for (size_t i = 0; i < n; ++i)
    {
        double l = amplitude * std::sin (2.0 * std::numbers::pi * 220.0 * static_cast<double> (i) / kRate);
        double r = l;
        // Both channels carry the same sine, so keeping only the left result below loses nothing.
        engine.processOutputStage (l, r, 0.0, 0.0);
        out[i] = l;
    }
    return out;
}

Signal tail (const Signal& x, size_t n)
{
    // Copies the last n samples; n must not exceed x.size(), and the cast gives the iterator
    // arithmetic a signed offset.
    return Signal (x.end() - static_cast<long> (n), x.end());
}
} // namespace

// Exact zeros, not just low level, are required both when nothing has played and right after
// reset.
TEST (ModalEngine, IsExactlySilentWithNoNotesAndAfterReset)
{
    auto engine = makeEngine();
    auto out = renderSilence (*engine, 8192);
    EXPECT_TRUE (isExactSilence (out.left));
    EXPECT_TRUE (isExactSilence (out.right));

    // Drive the shell through the external input, then reset: silence again at once.
    SoundParams p;
    p.extAudioDrive = 1.0;
    engine->setParams (p);
    Noise noise;
    out = render (*engine, 4800, [&] (size_t) { const float x = noise.next (0.5f); return std::pair { x, x }; });
    // Confirms the engine really rang before reset, so the silence checked afterwards is not
    // trivially true.
    EXPECT_GT (peakAbs (out.left), 0.0);

    // After reset not even a decaying tail may remain: the next 8192 samples must all be exactly
    // zero.
    engine->reset();
    out = renderSilence (*engine, 8192);
    EXPECT_TRUE (isExactSilence (out.left));
    EXPECT_TRUE (isExactSilence (out.right));
}

TEST (ModalEngine, ExternalInputExcitesTheEngineOnlyWhenDriven)
{
    SoundParams p;
    Noise noise;
    // The right channel is an inverted, halved copy, so the two input channels differ.
    const auto input = [&] (size_t) { const float x = noise.next (0.3f); return std::pair { x, -0.5f * x }; };

    auto undriven = makeEngine (p);
    // With the stock parameters the external input must leave no trace at all in the output.
    EXPECT_TRUE (isExactSilence (render (*undriven, 9600, input).left));

    p.extAudioDrive = 0.8;
    auto driven = makeEngine (p);
    const auto out = render (*driven, 9600, input);
    EXPECT_TRUE (allFinite (out.left));
    // The two channels are summed so that sound on either one passes.
    EXPECT_GT (rms (out.left) + rms (out.right), 1e-6);
    // 0.98 is the output ceiling that the later limiter and determinism tests check as well.
    EXPECT_LE (peakAbs (out.left), 0.98);
}

TEST (ModalEngine, DryWetZeroPassesTheInputBitExactly)
{
    SoundParams p;
    p.dryWet = 0.0;
    // Written from the returned pair, the expected values have the same float precision as the
    // output, so exact equality is fair.
    p.extAudioDrive = 1.0; // the wet path is busy, yet must not leak
    auto engine = makeEngine (p);

    Noise noise;
    Signal inL (6000), inR (6000);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = noise.next (0.9f);
        inR[i] = noise.next (0.9f);
    }
    const auto out = render (*engine, inL.size(), [&] (size_t i) {
        return std::pair { static_cast<float> (inL[i]), static_cast<float> (inR[i]) };
    });
    for (size_t i = 0; i < inL.size(); ++i)
    {
        // ASSERT stops at the first mismatch, and the streamed index says where it happened.
        ASSERT_EQ (out.left[i], inL[i]) << i;
        ASSERT_EQ (out.right[i], inR[i]) << i;
    }
}

TEST (ModalEngine, NonFiniteInputIsTreatedAsSilence)
{
    SoundParams p;
    p.dryWet = 0.5;
    p.extAudioDrive = 1.0;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const auto run = [&] (bool withBadSamples) {
        auto engine = makeEngine (p);
        Noise noise;
        return render (*engine, 24000, [&] (size_t i) {
            // The noise is drawn before the branch, so both runs use up the same sequence and stay
            // sample-aligned after the substituted stretch.
            const float x = noise.next (0.4f);
            if (i >= 1000 && i < 1003)
                return withBadSamples ? std::pair { bad[i - 1000], bad[i - 1000] } : std::pair { 0.0f, 0.0f };
            return std::pair { x, x };
        });
    };
    const auto poisoned = run (true);
    const auto clean = run (false);
    EXPECT_TRUE (allFinite (poisoned.left));
    EXPECT_TRUE (allFinite (poisoned.right));
    EXPECT_EQ (poisoned.left, clean.left);
    EXPECT_EQ (poisoned.right, clean.right);
    // A late window must still sound, so the bad samples neither muted nor stalled the engine.
    EXPECT_GT (rms (poisoned.left, 20000, 4000), 1e-3);
}

TEST (ModalEngine, OutputGainFollowsDecibelsWithItsFixedOffset)
{
    struct Case
    {
        double db;
        // Worked through: 0 dB gives 10^(-0.475) = 0.33497, -12 dB gives 10^(-1.075) = 0.08414,
        // and +6 dB gives 10^(-0.175) = 0.66834.
        double expectedPeak; // 10^((db - 9.5) / 20) for a unit sine
    };
    const Case cases[] = { { 0.0, 0.33497 }, { -12.0, 0.08414 }, { 6.0, 0.66834 } };
    for (const auto& c : cases)
    {
        SoundParams p;
        p.outputGainDb = c.db;
        auto engine = makeEngine (p);
        const auto out = outputStageOnSine (*engine, 1.0, 48000);
        // Only the last 100 ms is measured, after the smoothed gain has settled.
        EXPECT_NEAR (peakAbs (tail (out, 4800)), c.expectedPeak, 0.003) << c.db;
    }
    // A default-constructed engine already starts at the 0 dB value, so nothing has to fade in
    // from zero.
    EXPECT_NEAR (ModalEngine().outputGainSmoothed, 0.335, 1e-3);
}

TEST (ModalEngine, LimiterHoldsALoudSumNearItsCeilingAndTheClipBoundsEverySample)
{
    struct Case
    {
        double amplitude;
        double gainDb;
    };
    // Inputs of 3, 10 and 40 (the last also boosted by 12 dB) are far above the ceiling, so every
    // case drives the limiter hard.
    for (const Case c : { Case { 3.0, 0.0 }, Case { 10.0, 0.0 }, Case { 40.0, 12.0 } })
    {
        SoundParams p;
        p.outputGainDb = c.gainDb;
        auto engine = makeEngine (p);
        const auto out = outputStageOnSine (*engine, c.amplitude, 96000);
        // No sample in the whole two seconds, including the attack, may pass 0.98.
        EXPECT_LE (peakAbs (out), 0.98) << c.amplitude;
        // Over the last 200 ms the limited peak settles to about 0.85 whatever the drive.
        EXPECT_NEAR (peakAbs (tail (out, 9600)), 0.85, 0.03) << c.amplitude;
    }
}

TEST (ModalEngine, ParameterChangesJumpWhenNothingSoundsAndGlideWhileAVoiceSounds)
{
    auto engine = makeEngine();
    renderSilence (*engine, 16);

    SoundParams p;
    p.outputGainDb = -6.0;
    p.dryWet = 0.25;
    p.shellMix = 0.8;
    p.wavefold = 0.5;
    p.model.stereoSpread = 1.0;
    engine->setParams (p);
    // setParams only records the change; the following render applies it.
    EXPECT_TRUE (engine->dirty);
    renderSilence (*engine, 1);
    EXPECT_FALSE (engine->dirty);
    // With the 9.5 dB offset, -6 dB becomes 10^(-15.5 / 20), about 0.168, reached in a single
    // sample because nothing is sounding.
    EXPECT_NEAR (engine->outputGainSmoothed, std::pow (10.0, -15.5 / 20.0), 1e-12);
    EXPECT_DOUBLE_EQ (engine->dryWetSmoothed, 0.25);
    EXPECT_DOUBLE_EQ (engine->shellMixSmoothed, 0.8);
    EXPECT_DOUBLE_EQ (engine->wavefoldSmoothed, 0.5);
    EXPECT_FALSE (engine->panGliding);
    // With no voice active the pan gains are copied straight from the rebuilt table, with no
    // glide.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (engine->panGains.left[k], engine->panTable.left[k]) << k;

    // With a voice sounding the same change glides with the shared 6 ms coefficient, and the
    // pitch-class pans land exactly on the width's table.
    engine->voices[3].active = true;
    engine->voices[3].note = 64;
    p.dryWet = 1.0;
    p.model.stereoSpread = 0.0;
    // Pitch class 9 is the table's widest left entry at full spread, which makes its movement the
    // easiest to see.
    const double wideA = engine->panTable.left[9];
    engine->setParams (p);
    renderSilence (*engine, 1);
    // The rate 166.666667 per second is 1 / 6 ms, so c = 1 - exp(-1/288), about 0.00347, the
    // fraction of the remaining gap covered in one sample.
    const double c = 1.0 - std::exp (-166.666667 / kRate);
    EXPECT_NEAR (engine->dryWetSmoothed, 0.25 + c * 0.75, 1e-9);
    // At zero spread the table sits at sqrt(0.5) on both sides, so the pan gain moves toward it by
    // the same fraction c.
    EXPECT_NEAR (engine->panGains.left[9], wideA + c * (std::sqrt (0.5) - wideA), 1e-9);
    renderSilence (*engine, 48 * 30); // 30 ms: five time constants
    // After five time constants about e^-5, roughly 0.7 %, of the step remains, inside both
    // tolerances.
    EXPECT_NEAR (engine->dryWetSmoothed, 1.0, 0.01);
    EXPECT_NEAR (engine->panGains.left[9], std::sqrt (0.5), 0.01 * (wideA - std::sqrt (0.5)));
    renderSilence (*engine, 48 * 200);
    // The glide ends by landing exactly on the table values and clearing the flag, not by creeping
    // toward them forever.
    EXPECT_FALSE (engine->panGliding);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (engine->panGains.right[k], engine->panTable.right[k]) << k;
}

TEST (ModalEngine, IdenticalSnapshotLeavesTheEngineClean)
{
    auto engine = makeEngine();
    // One rendered sample applies anything still pending, so dirty starts out false.
    renderSilence (*engine, 1);
    engine->setParams (SoundParams {});
    EXPECT_FALSE (engine->dirty);
    SoundParams p;
    // Changing a single LFO curve point is enough, so the comparison reaches into nested arrays.
    p.lfo1.curve[5] = 0.1f;
    engine->setParams (p);
    EXPECT_TRUE (engine->dirty);
}

TEST (ModalEngine, ControlBlockIs32WhileAnySourceMovesElse64)
{
    struct Case
    {
        const char* what;
        // Each case changes either the engine or the parameter snapshot before the block length is
        // read.
        void (*set) (ModalEngine&, SoundParams&);
        int expected;
    };
    const Case cases[] = {
        { "nothing", [] (ModalEngine&, SoundParams&) {}, 64 },
        { "bend", [] (ModalEngine& e, SoundParams&) { e.setPitchBend (0.2); }, 32 },
        { "tiny bend", [] (ModalEngine& e, SoundParams&) { e.setPitchBend (5e-5); }, 64 },
        { "modulation active", [] (ModalEngine& e, SoundParams&) { e.modulationActive = true; }, 32 },
        { "expression", [] (ModalEngine& e, SoundParams&) { e.voices[0].active = e.voices[0].keyHeld = true; e.setChannelSlide (1, 0.5); }, 32 },
        { "pressure", [] (ModalEngine& e, SoundParams&) { e.pressureSmoothed = 0.01; }, 32 },
        { "slide", [] (ModalEngine& e, SoundParams&) { e.slideSmoothed = 0.01; }, 32 },
        { "channel pressure", [] (ModalEngine& e, SoundParams&) { e.setChannelPressure (1, 0.3); }, 32 },
        { "wheel unrouted", [] (ModalEngine&, SoundParams& p) { p.modWheel = 1.0; }, 64 },
        { "wheel routed at rest", [] (ModalEngine&, SoundParams& p) { p.mwTarget = 2; p.mwDepth = 0.5; }, 64 },
        { "wheel routed and up", [] (ModalEngine&, SoundParams& p) { p.mwTarget = 2; p.mwDepth = 0.5; p.modWheel = 0.3; }, 32 },
        { "wheel routed, depth 0", [] (ModalEngine&, SoundParams& p) { p.mwTarget = 2; p.modWheel = 0.3; }, 64 },
        { "wheel settling", [] (ModalEngine& e, SoundParams& p) { p.mwTarget = 2; p.mwDepth = 0.5; e.modWheelSmoothed = 0.01; }, 32 },
        { "lfo1 routed", [] (ModalEngine&, SoundParams& p) { p.lfo1.targetB = 4; p.lfo1.depthB = -0.3; }, 32 },
        { "lfo2 target, no depth", [] (ModalEngine&, SoundParams& p) { p.lfo2.targetA = 4; p.lfo2.depthA = 1e-5; }, 64 },
        { "lfo2 depth, no target", [] (ModalEngine&, SoundParams& p) { p.lfo2.depthA = 1.0; }, 64 },
        { "random routed", [] (ModalEngine&, SoundParams& p) { p.rndModTarget = 9; p.rndModDepth = 0.2; }, 32 },
        { "random unrouted", [] (ModalEngine&, SoundParams& p) { p.rndModDepth = 0.2; }, 64 },
    };
    for (const auto& c : cases)
    {
        // A bare engine with params assigned directly, without prepare or setParams, tests only
        // how controlBlockLength reads the current state.
        ModalEngine engine;
        SoundParams p;
        c.set (engine, p);
        engine.params = p;
        EXPECT_EQ (engine.controlBlockLength(), c.expected) << c.what;
    }
}

TEST (ModalEngine, ControlBlocksRunOnMultiplesOfTheirLengthAcrossTheCounterWrap)
{
    // The smoothed bend moves only inside a control block, so its steps show the schedule.
    const auto stepsOfBend = [] (ModalEngine& engine, size_t n) {
        std::vector<size_t> steps;
        double last = engine.pitchBendSmoothed;
        for (size_t i = 0; i < n; ++i)
        {
            float l, r;
            engine.renderSample (0.0f, 0.0f, l, r);
            // The smoothed bend changes only inside a control block, so each change marks the
            // sample where a block ran.
            if (engine.pitchBendSmoothed != last)
                steps.push_back (i);
            last = engine.pitchBendSmoothed;
        }
        return steps;
    };

    auto engine = makeEngine();
    engine->setPitchBend (0.5);
    EXPECT_EQ (stepsOfBend (*engine, 100), (std::vector<size_t> { 0, 32, 64, 96 }));
    // Each 32-sample block covers 0.082 of the remaining distance, so after four blocks 0.5 * (1 -
    // 0.918^4) is about 0.1449.
    EXPECT_NEAR (engine->pitchBendSmoothed, 0.5 * (1.0 - std::pow (1.0 - 0.082, 4)), 1e-12);

    // Near the end of the unsigned counter: the blocks keep their spacing through the wrap.
    engine->controlCounter = 0xFFFFFFFFu - 40u; // 2^32 - 41: the next multiple of 32 is 9 samples on
    // If the counter advances once per sample, samples 9, 41 and 73 sit at counter values 2^32 -
    // 32, 0 and 32, so the 32-sample spacing survives the wrap.
    EXPECT_EQ (stepsOfBend (*engine, 80), (std::vector<size_t> { 9, 41, 73 }));

    // With nothing moving fast the wheel smooths every 64 samples with its slower coefficient.
    SoundParams p;
    p.modWheel = 1.0;
    // The wheel is unrouted here, so the block stays at 64 samples while modWheelSmoothed still
    // moves toward 1.
    auto slow = makeEngine (p);
    std::vector<size_t> wheelSteps;
    double last = 0.0;
    for (size_t i = 0; i < 200; ++i)
    {
        float l, r;
        slow->renderSample (0.0f, 0.0f, l, r);
        if (slow->modWheelSmoothed != last)
            wheelSteps.push_back (i);
        last = slow->modWheelSmoothed;
    }
    EXPECT_EQ (wheelSteps, (std::vector<size_t> { 0, 64, 128, 192 }));
    // At 0.16 per block, four blocks give 1 - 0.84^4, about 0.502.
    EXPECT_NEAR (slow->modWheelSmoothed, 1.0 - std::pow (1.0 - 0.16, 4), 1e-12);
}

TEST (ModalEngine, PitchBendModulatesTheModelAndReleasingItRestoresThePlainParameters)
{
    SoundParams p;
    p.pitchBendRange = 7.0;
    auto engine = makeEngine (p);
    engine->setPitchBend (1.0);
    // 200 blocks of 32 samples leave 0.918^200 of the bend unsettled, which is negligible, so the
    // full 7-semitone range is reached.
    renderSilence (*engine, 32 * 200);
    EXPECT_TRUE (engine->modulationActive);
    EXPECT_NEAR (engine->modulatedModel.pitchOffsetSemis, 7.0, 1e-3);
    // Along with pitch, a full bend also raises brightness by 0.09 and ratio stretch by 0.035
    // above the plain model.
    EXPECT_NEAR (engine->modulatedModel.brightness, p.model.brightness + 0.09, 1e-3);
    EXPECT_NEAR (engine->modulatedModel.ratioStretch, p.model.ratioStretch + 0.035, 1e-3);

    engine->setPitchBend (0.0);
    renderSilence (*engine, 32 * 400);
    EXPECT_FALSE (engine->modulationActive);
    // Exact zero shows the smoothing comes to rest at zero instead of decaying toward it without
    // end, which lets modulation switch off.
    EXPECT_EQ (engine->pitchBendSmoothed, 0.0);
    // Once modulation is off, the modulated model must match the plain parameters exactly, not
    // just closely.
    EXPECT_TRUE (engine->modulatedModel == p.model);
    EXPECT_EQ (engine->controlBlockLength(), 64);
}

TEST (ModalEngine, PitchClassPanTableIsEqualPowerAroundTheCircleOfFifths)
{
    ModalEngine engine;
    engine.buildPitchClassPanTable (0.0);
    for (int k = 0; k < 12; ++k)
    {
        // At zero spread every pitch class sits at the centre, cos(pi/4) = 0.70711 on each side.
        EXPECT_NEAR (engine.panTable.left[k], 0.70711, 1e-5);
        EXPECT_NEAR (engine.panTable.right[k], 0.70711, 1e-5);
    }

    engine.buildPitchClassPanTable (1.0);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR (engine.panTable.left[k] * engine.panTable.left[k] + engine.panTable.right[k] * engine.panTable.right[k], 1.0, 1e-9);
    // C sits in the middle; G, a fifth up, leans left and F, a fifth down, right by as much.
    EXPECT_NEAR (engine.panTable.left[0], engine.panTable.right[0], 1e-12);
    // G (7) is one fifth above C, and F (5) one fifth below, so their gains mirror each other.
    EXPECT_GT (engine.panTable.left[7], engine.panTable.right[7]);
    EXPECT_NEAR (engine.panTable.right[5], engine.panTable.left[7], 1e-12);
    // A (three fifths up) is the widest left: a = 0.36; E flat, opposite, the widest right.
    EXPECT_NEAR (engine.panTable.left[9], std::cos (0.64 * std::numbers::pi / 4.0), 1e-9);
    // E flat (3) is three fifths down (0 to 5 to 10 to 3), so it mirrors A.
    EXPECT_NEAR (engine.panTable.right[3], engine.panTable.left[9], 1e-12);
}

TEST (ModalEngine, PublishesTheDisplayRecordEvery256SamplesWithTheScopeOldestFirst)
{
    SoundParams p;
    p.dryWet = 0.0; // the output is the input, so the scope content is known
    auto engine = makeEngine (p);
    // Set directly so the test can see the value copied into the published record.
    engine->arpStepDisplay = 5;

    EXPECT_FALSE (engine->visualState.acquire());
    const auto ramp = [] (size_t i) {
        // A ramp from -0.4 in 0.001 steps that restarts every 997 samples, so scope windows never
        // repeat, with the right channel at half the left.
        const float x = static_cast<float> (i % 997) * 1e-3f - 0.4f;
        return std::pair { x, 0.5f * x };
    };
    Stereo out { Signal(), Signal() };
    size_t rendered = 0;
    // Appends to out and advances rendered, so the ramp continues unbroken across calls.
    const auto renderMore = [&] (size_t n) {
        const auto more = render (*engine, n, [&] (size_t i) { return ramp (rendered + i); });
        out.left.insert (out.left.end(), more.left.begin(), more.left.end());
        out.right.insert (out.right.end(), more.right.begin(), more.right.end());
        rendered += n;
    };

    renderMore (255);
    EXPECT_FALSE (engine->visualState.acquire());
    // The 256th sample triggers the first publish, and acquire then succeeds once for that publish
    // only.
    renderMore (1);
    ASSERT_TRUE (engine->visualState.acquire());
    EXPECT_FALSE (engine->visualState.acquire());

    const auto checkScope = [&] (size_t end) {
        const EngineVisualState& v = engine->visualState.readSlot();
        for (int j = 0; j < kScopeLength; ++j)
        {
            // The scope holds the last kScopeLength mono samples ending at end, oldest first; end
            // must be at least kScopeLength.
            const size_t i = end - kScopeLength + static_cast<size_t> (j);
            ASSERT_EQ (v.scope[j], 0.5f * (static_cast<float> (out.left[i]) + static_cast<float> (out.right[i]))) << j;
        }
    };
    checkScope (256);
    EXPECT_EQ (engine->visualState.readSlot().arpStep, 5);
    EXPECT_EQ (engine->visualState.readSlot().activeVoices, 0);
    // The peak covers the left channel over exactly the first 256-sample window.
    EXPECT_FLOAT_EQ (engine->visualState.readSlot().outputPeak, static_cast<float> (peakAbs (Signal (out.left.begin(), out.left.begin() + 256))));

    // Three more publishes before the reader looks: it lands on the newest.
    renderMore (3 * 256 + 100);
    ASSERT_TRUE (engine->visualState.acquire());
    checkScope (4 * 256);
    // The peak covers only samples 768 to 1023, so it restarts with each publish instead of
    // holding the highest value seen so far.
    const Signal lastWindow (out.left.begin() + 3 * 256, out.left.begin() + 4 * 256);
    EXPECT_FLOAT_EQ (engine->visualState.readSlot().outputPeak, static_cast<float> (peakAbs (lastWindow)));
}

TEST (ModalEngine, FreshDisplayRecordIsZeroWithNoArpStep)
{
    const EngineVisualState v;
    EXPECT_EQ (v.arpStep, -1);
    EXPECT_EQ (v.activeVoices, 0);
    EXPECT_EQ (v.scope[0], 0.0f);
    ModalEngine engine;
    // The engine's readable slot starts as a default record, so a reader sees -1 before anything
    // has been published.
    EXPECT_EQ (engine.visualState.readSlot().arpStep, -1);
}

TEST (ModalEngine, ATuningPublishedWhileIdleArrivesWithTheNextParameterChange)
{
    auto engine = makeEngine();
    renderSilence (*engine, 64);
    EXPECT_EQ (engine->tarafRoot, 0);
    EXPECT_DOUBLE_EQ (engine->tarafDecay, SoundParams {}.model.decaySec);

    TuningTable shifted;
    // Equal temperament with A at 432 Hz, so note 69 shows clearly whether the table was taken up.
    shifted.fill12Tet (432.0);
    engine->tuning.publish (shifted);
    renderSilence (*engine, 256);
    // A publish alone does not reach the live tuning while nothing changes.
    EXPECT_DOUBLE_EQ (engine->liveTuning.frequency[69], 440.0);

    // The 256 samples just rendered triggered a publish, giving a baseline of string frequencies
    // to compare against.
    ASSERT_TRUE (engine->visualState.acquire());
    const EngineVisualState before = engine->visualState.readSlot();
    for (float hz : before.tarafFrequencies)
        EXPECT_GT (hz, 20.0f);

    SoundParams p;
    p.tuningRoot = 3;
    // Changing the root marks the engine dirty, and the next sample takes up both the root and the
    // waiting tuning table.
    engine->setParams (p);
    renderSilence (*engine, 1);
    EXPECT_DOUBLE_EQ (engine->liveTuning.frequency[69], 432.0);
    EXPECT_FALSE (engine->liveTuning.standard);
    EXPECT_EQ (engine->tarafRoot, 3);

    // The sympathetic strings follow: their published frequencies move to the new tuning and root.
    renderSilence (*engine, 4800);
    ASSERT_TRUE (engine->visualState.acquire());
    const EngineVisualState after = engine->visualState.readSlot();
    bool moved = false;
    for (int i = 0; i < kTarafStringCount; ++i)
        moved = moved || std::abs (after.tarafFrequencies[i] - before.tarafFrequencies[i]) > 0.5f;
    EXPECT_TRUE (moved);

    // A small decay change does not retune; one beyond 0.15 s does.
    p.model.decaySec += 0.1;
    engine->setParams (p);
    renderSilence (*engine, 1);
    EXPECT_DOUBLE_EQ (engine->tarafDecay, SoundParams {}.model.decaySec);
    p.model.decaySec += 0.1;
    engine->setParams (p);
    renderSilence (*engine, 1);
    EXPECT_DOUBLE_EQ (engine->tarafDecay, p.model.decaySec);
}

TEST (ModalEngine, RendersDeterministicallyAtEveryHostRate)
{
    for (const double rate : { 4000.0, 44100.0, 96000.0 })
    {
        SoundParams p;
        p.extAudioDrive = 0.7;
        p.humanHallTone = 0.5; // room noise on: added after the mix and clipped again
        // Each run builds a fresh engine and a fresh Noise, so the two runs at one rate get
        // identical input and must match bit for bit.
        const auto run = [&] {
            auto engine = std::make_unique<ModalEngine>();
            engine->setParams (p);
            engine->prepare (rate);
            Noise noise;
            return render (*engine, 8000, [&] (size_t) { const float x = noise.next (0.8f); return std::pair { x, x }; });
        };
        const auto a = run();
        const auto b = run();
        EXPECT_TRUE (allFinite (a.left)) << rate;
        EXPECT_LE (peakAbs (a.left), 0.98) << rate;
        EXPECT_LE (peakAbs (a.right), 0.98) << rate;
        EXPECT_EQ (a.left, b.left) << rate;
        EXPECT_EQ (a.right, b.right) << rate;
    }
}

TEST (ModalEngine, AHostRateAboveTheTopPlaysAsTheTop)
{
    // Every stage whose buffers grow with the rate is on, and the notes ring through them.
    SoundParams p;
    p.extAudioDrive = 0.5;
    p.tarafMix = 0.8;
    p.subBody = 0.6;
    p.grainFeedback = 0.5;
    p.grainInject = 0.5;
    p.delayMix = 0.5;
    p.spaceMix = 0.6;
    p.spaceSize = 1.0;
    const auto play = [&] (double rate) {
        auto engine = std::make_unique<ModalEngine>();
        engine->setParams (p);
        engine->prepare (rate);
        for (int k = 0; k < 4; ++k)
            engine->noteOn (48 + 7 * k, 0.9, 1);
        Noise noise;
        const auto out = render (*engine, 16384, [&] (size_t) { const float x = noise.next (0.3f); return std::pair { x, x }; });
        // Whatever rate is requested, the engine stores kMaxSampleRate as its rate.
        EXPECT_EQ (engine->sampleRate, kMaxSampleRate) << rate;
        return out;
    };

    const auto top = play (kMaxSampleRate);
    ASSERT_TRUE (allFinite (top.left) && allFinite (top.right));
    EXPECT_LE (std::max (peakAbs (top.left), peakAbs (top.right)), 0.98);
    EXPECT_GT (peakAbs (top.left), 0.01);

    // Rates far above the top, including infinity, must give output identical to running at the
    // top.
    for (const double rate : { 1.0e6, 1.0e8, 1.0e11, std::numeric_limits<double>::infinity() })
    {
        const auto out = play (rate);
        EXPECT_EQ (out.left, top.left) << rate;
        EXPECT_EQ (out.right, top.right) << rate;
    }
}

TEST (ModalEngine, EachGlobalStageActsOnTheSignalItIsGiven)
{
    // The external input excites the shell, whose sound runs through every later stage.
    const auto renderWith = [] (void (*set) (SoundParams&)) {
        SoundParams p;
        p.extAudioDrive = 0.8;
        set (p);
        auto engine = makeEngine (p);
        Noise noise;
        return render (*engine, 24000, [&] (size_t i) {
            // A 10 ms noise burst every 125 ms, so each stage's tail can be heard in the silent
            // gaps.
            const float x = i % 6000 < 480 ? noise.next (0.6f) : 0.0f;
            return std::pair { x, x };
        });
    };
    const auto baseline = renderWith ([] (SoundParams&) {});
    ASSERT_GT (rms (baseline.left), 1e-6);

    struct Case
    {
        const char* what;
        void (*set) (SoundParams&);
    };
    const Case cases[] = {
        { "shell mix", [] (SoundParams& p) { p.shellMix = 0.0; } },
        { "grain cloud", [] (SoundParams& p) { p.grainFeedback = 0.6; } },
        { "taraf", [] (SoundParams& p) { p.tarafMix = 0.9; } },
        { "body", [] (SoundParams& p) { p.radiationSheen = 0.0; p.model.stereoSpread = 0.0; } },
        { "saturation", [] (SoundParams& p) { p.satDrive = 0.9; } },
        { "delay", [] (SoundParams& p) { p.delayMix = 0.7; } },
        { "reverb", [] (SoundParams& p) { p.spaceMix = 0.8; } },
        { "room noise", [] (SoundParams& p) { p.humanHallTone = 1.0; } },
    };
    for (const auto& c : cases)
    {
        const auto out = renderWith (c.set);
        EXPECT_TRUE (allFinite (out.left)) << c.what;
        EXPECT_LE (std::max (peakAbs (out.left), peakAbs (out.right)), 0.98) << c.what;
        Signal difference (out.left.size());
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] = out.left[i] - baseline.left[i];
        // Each stage must move the output by more than 0.1 % of the baseline's RMS, proving it
        // acts on the signal it is given.
        EXPECT_GT (rms (difference), 1e-3 * rms (baseline.left)) << c.what;
    }
}

TEST (ModalEngine, ChannelPressureCountsOnlyWhileAKeyIsHeldWithMpeOff)
{
    struct Case
    {
        const char* what;
        bool mpe;
        bool keyHeld;
        bool arp;
        bool expectPressure;
    };
    const Case cases[] = {
        { "held key", false, true, false, true },
        { "released voice", false, false, false, false },
        { "released voice, arpeggiator on", false, false, true, true },
        { "MPE on, arpeggiator on", true, false, true, false },
    };
    for (const auto& c : cases)
    {
        SoundParams p;
        p.mpeEnabled = c.mpe;
        p.arp.enabled = c.arp;
        // Pressure is routed to spaceMix so its effect can be read from the engine-wide offsets.
        p.atTarget = static_cast<int32_t> (ModTarget::spaceMix); // an engine-level target
        p.atDepth = 0.5;
        auto engine = makeEngine (p);
        engine->noteOn (62, 0.8, 1); // rings on for seconds after its release
        if (! c.keyHeld)
            engine->noteOff (62, 1);
        engine->setChannelPressure (1, 0.6); // engine-wide: channel 1 is no MPE member channel
        renderSilence (*engine, 32 * 300);
        if (c.expectPressure)
        {
            EXPECT_NEAR (engine->pressureSmoothed, 0.6, 1e-3) << c.what;
            EXPECT_TRUE (engine->modulationActive) << c.what;
            // After settling, the offset is pressure times depth times 0.92: 0.6 * 0.5 * 0.92 =
            // 0.276.
            EXPECT_NEAR (engine->modOffsets[static_cast<int> (ModTarget::spaceMix)], 0.6 * 0.5 * 0.92, 1e-3) << c.what;
        }
        else
        {
            // Exactly zero: pressure is not taken in at all, not even partly.
            EXPECT_EQ (engine->pressureSmoothed, 0.0) << c.what;
            EXPECT_FALSE (engine->modulationActive) << c.what;
        }
    }
}

TEST (ModalEngine, PerVoiceBendGlidesAndSettlesBackToRest)
{
    auto engine = makeEngine();
    ModalVoice& v = engine->voices[5];
    v.active = true;
    v.note = 60;
    v.keyHeld = true;
    // The voice is set up by hand as if a note had started on channel 3.
    v.channel = 3; // an MPE member channel (MPE is on by default)
    // The bend is given as a fraction of 48 semitones, so 2/48 settles at a 2-semitone bend.
    engine->setChannelBend (3, 2.0 / 48.0);
    renderSilence (*engine, 32 * 200);
    EXPECT_NEAR (v.mpeBend, 2.0, 1e-3);
    EXPECT_TRUE (v.mpeActive);
    EXPECT_TRUE (engine->isExpressionActive());
    // A sounding per-voice bend keeps the short 32-sample control block.
    EXPECT_EQ (engine->controlBlockLength(), 32);

    engine->setChannelBend (3, 0.0);
    renderSilence (*engine, 32 * 400);
    EXPECT_LE (std::abs (v.mpeBend), 1e-4); // at rest: the glide stops once the bend is inaudible
    EXPECT_FALSE (v.mpeActive);
    EXPECT_FALSE (engine->isExpressionActive());
    // Once the bend is at rest, expression counts as inactive again and the block goes back to 64
    // samples.
    EXPECT_EQ (engine->controlBlockLength(), 64);
}
