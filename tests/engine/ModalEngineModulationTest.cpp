// The engine's control block feeding the modulation matrix, the modulated model and the
// sounding voices' modes. The voices' pitch is read from their computed slot-0 frequency.
#include "engine/ModalEngine.h"

#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
// Sample rate for every engine in this file; sample counts are multiples of it or of the control
// block, so 32 * 300 = 9600 samples is 0.2 s.
constexpr double kRate = 48000.0;

// Converts a ModTarget to the int that the SoundParams target fields hold and that indexes
// modOffsets.
int target (ModTarget t)
{
    return static_cast<int> (t);
}

// Builds an engine at kRate. With no argument it uses default SoundParams, which leave MPE on, as
// the bend test relies on.
std::unique_ptr<ModalEngine> makeEngine (const SoundParams& p = {})
{
    return test::makePreparedEngine (p, kRate);
}

/** Makes voice i sound on a held key with modes computed from the plain parameters. */
ModalVoice& soundVoice (ModalEngine& engine, int i, int note)
{
    // Sets the voice's fields directly instead of calling noteOn, so there is no strike, companion
    // or grace note. Computing the modes from the plain params.model gives the unmodulated slot-0
    // frequency that a PitchProbe takes as its reference.
    ModalVoice& v = engine.voices[i];
    v.active = true;
    v.keyHeld = true;
    v.note = note;
    v.computeModes (engine.params.model, true);
    return v;
}

// Feeds zero input so that only the control blocks and the smoothers advance; the output is
// discarded.
void renderSilence (ModalEngine& engine, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float l, r;
        engine.renderSample (0.0f, 0.0f, l, r);
    }
}

/** The voice's pitch shift against its unmodulated slot-0 frequency. */
struct PitchProbe
{
    const ModalVoice& voice;
    double referenceHz;

    // The reference is taken when the probe is built, so each probe must be made before any render
    // moves the voice. cents() then reads the live slot 0 through the stored reference.
    explicit PitchProbe (const ModalVoice& v) : voice (v), referenceHz (v.bank.modeFreq[0]) {}
    double cents() const { return centsBetween (voice.bank.modeFreq[0], referenceHz); }
};
} // namespace

TEST (ModalEngineModulation, BendAndExpressionSurviveParameterChangesBetweenControlBlocks)
{
    SoundParams p;
    p.pitchBendRange = 2.0;
    auto engine = makeEngine (p);
    ModalVoice& plainVoice = soundVoice (*engine, 0, 60);
    ModalVoice& mpeVoice = soundVoice (*engine, 1, 67);
    const PitchProbe plainPitch (plainVoice);
    const PitchProbe mpePitch (mpeVoice);

    mpeVoice.channel = 2; // an MPE member channel (MPE is on by default)
    engine->setPitchBend (1.0);
    // A channel bend is given as a fraction of mpePitchRange, so this asks for +3 semitones. Added
    // to the +2 of the global bend at range 2, the member-channel voice should sit at 500 cents.
    engine->setChannelBend (2, 3.0 / p.mpePitchRange);
    // 9600 samples let the bend smoothing settle before the exact check.
    renderSilence (*engine, 32 * 300);
    ASSERT_NEAR (plainPitch.cents(), 200.0, 0.5);
    ASSERT_NEAR (mpePitch.cents(), 500.0, 0.5);

    // Host blocks of 50 samples land between control blocks; an unrelated knob moves every block.
    double lowest[2] = { 1e9, 1e9 };
    double highest[2] = { -1e9, -1e9 };
    for (int block = 0; block < 200; ++block)
    {
        // The knob flips every 50 samples. Since 50 is not a multiple of the 32- or 64-sample
        // control block, setParams lands at changing points inside blocks.
        p.satTone = (block % 2 == 0) ? 0.3 : -0.3;
        engine->setParams (p);
        for (int i = 0; i < 50; ++i)
        {
            float l, r;
            engine->renderSample (0.0f, 0.0f, l, r);
            const double c[2] = { plainPitch.cents(), mpePitch.cents() };
            for (int k = 0; k < 2; ++k)
            {
                lowest[k] = std::min (lowest[k], c[k]);
                highest[k] = std::max (highest[k], c[k]);
            }
        }
    }
    // The extremes stay within 2 cents of the settled values, so neither the engine-wide bend nor
    // the channel bend was lost or re-smoothed when parameters changed.
    EXPECT_NEAR (lowest[0], 200.0, 2.0);
    EXPECT_NEAR (highest[0], 200.0, 2.0);
    EXPECT_NEAR (lowest[1], 500.0, 2.0);
    EXPECT_NEAR (highest[1], 500.0, 2.0);
}

TEST (ModalEngineModulation, LfoOnPitchAtFullDepthSwingsTwelveSemitonesEachWay)
{
    SoundParams p;
    // A 2 Hz sine over one second (48000 samples) runs two full cycles, so both the +1 and -1
    // peaks are reached.
    p.lfo1.shape = static_cast<int32_t> (LfoShape::sine);
    p.lfo1.rate = 2.0;
    p.lfo1.targetA = target (ModTarget::pitch);
    p.lfo1.depthA = 1.0;
    auto engine = makeEngine (p);
    const PitchProbe pitch (soundVoice (*engine, 3, 57));

    double lowest = 1e9;
    double highest = -1e9;
    for (int i = 0; i < static_cast<int> (kRate); ++i)
    {
        float l, r;
        engine->renderSample (0.0f, 0.0f, l, r);
        lowest = std::min (lowest, pitch.cents());
        highest = std::max (highest, pitch.cents());
    }
    // At full depth the pitch target spans 12 semitones each way, so the peaks are about +/-1200
    // cents.
    EXPECT_NEAR (highest, 1200.0, 5.0);
    EXPECT_NEAR (lowest, -1200.0, 5.0);
    // The shared model's pitch offset is exactly 12 times the LFO's current output, which ties
    // depth 1.0 to one octave.
    EXPECT_NEAR (engine->modulatedModel.pitchOffsetSemis, 12.0 * engine->modMatrix.lfo[0].output, 1e-12);
}

TEST (ModalEngineModulation, AftertouchOnAModelTargetMovesOnlyTheVoicesUnderPressure)
{
    struct Case
    {
        const char* what;
        ModTarget at;
        double pressedCents;
        double spaceMixOffset;
    };
    const Case cases[] = {
        { "model target", ModTarget::pitch, 12.0 * 0.5 * 0.8 * 100.0, 0.0 },
        { "engine-level target", ModTarget::spaceMix, 0.0, 0.8 * 0.5 * 0.92 },
    };
    for (const auto& c : cases)
    {
        SoundParams p;
        p.atTarget = target (c.at);
        p.atDepth = 0.5;
        auto engine = makeEngine (p);
        ModalVoice& pressed = soundVoice (*engine, 4, 60);
        const PitchProbe pressedPitch (pressed);
        // The voice on note 64 gets no pressure, so its pitch must stay exactly at its reference.
        const PitchProbe otherPitch (soundVoice (*engine, 9, 64));

        engine->setNotePressure (60, 1, 0.8);
        renderSilence (*engine, 32 * 300);
        EXPECT_NEAR (pressedPitch.cents(), c.pressedCents, 0.5) << c.what;
        EXPECT_NEAR (otherPitch.cents(), 0.0, 1e-9) << c.what;
        // In both cases the shared modulatedModel stays equal to the plain model. Aftertouch
        // reaches a model target per voice and an engine target through modOffsets.
        EXPECT_TRUE (engine->modulatedModel == p.model) << c.what;
        EXPECT_NEAR (engine->modOffsets[target (ModTarget::spaceMix)], c.spaceMixOffset, 1e-3) << c.what;

        // Dropping the pressure to zero and rendering 12800 samples must bring the pitch back and
        // leave both the expression and modulation flags off.
        engine->setNotePressure (60, 1, 0.0);
        renderSilence (*engine, 32 * 400);
        EXPECT_NEAR (pressedPitch.cents(), 0.0, 0.1) << c.what;
        EXPECT_FALSE (engine->isExpressionActive()) << c.what;
        EXPECT_FALSE (engine->modulationActive) << c.what;
    }
}

TEST (ModalEngineModulation, UnroutedLfoRunsEvery64SamplesAndARoutedOneEvery32)
{
    // Returns the sample indices at which LFO 1's phase changed during 160 samples, together with
    // how far the modulated brightness moved from the plain value.
    const auto phaseSteps = [] (bool routed) {
        SoundParams p;
        p.lfo1.rate = 3.0;
        if (routed)
        {
            p.lfo1.targetB = target (ModTarget::brightness);
            p.lfo1.depthB = 0.2;
        }
        auto engine = makeEngine (p);
        std::vector<int> steps;
        double last = engine->modMatrix.lfo[0].phase;
        for (int i = 0; i < 160; ++i)
        {
            float l, r;
            engine->renderSample (0.0f, 0.0f, l, r);
            if (engine->modMatrix.lfo[0].phase != last)
                steps.push_back (i);
            last = engine->modMatrix.lfo[0].phase;
        }
        return std::pair { steps, engine->modulatedModel.brightness - p.model.brightness };
    };

    const auto [unroutedSteps, unroutedShift] = phaseSteps (false);
    // The phase moves at sample 0 and then every 64 samples, so without a route the control block
    // is 64 samples long and runs on the first sample.
    EXPECT_EQ (unroutedSteps, (std::vector<int> { 0, 64, 128 }));
    EXPECT_EQ (unroutedShift, 0.0);

    const auto [routedSteps, routedShift] = phaseSteps (true);
    // With a route the phase moves every 32 samples, and the brightness shift is positive for
    // depth 0.2.
    EXPECT_EQ (routedSteps, (std::vector<int> { 0, 32, 64, 96, 128 }));
    EXPECT_GT (routedShift, 0.0);
}

TEST (ModalEngineModulation, EngineLevelLfoMovesItsStageAndSwitchingItOffRestoresIt)
{
    SoundParams p;
    p.lfo2.shape = static_cast<int32_t> (LfoShape::draw);
    // A draw curve filled with 1 gives a constant output, so the offset is steady and can be
    // checked exactly.
    for (float& v : p.lfo2.curve)
        v = 1.0f; // a steady +1
    p.lfo2.targetA = target (ModTarget::wavefold);
    p.lfo2.depthA = 1.0;
    auto engine = makeEngine (p);
    soundVoice (*engine, 0, 60);

    renderSilence (*engine, 24000);
    EXPECT_TRUE (engine->modulationActive);
    // Full depth on the engine-level wavefold target gives an offset of 0.92. After 24000 samples
    // (0.5 s) the smoothed stage value has reached it.
    EXPECT_NEAR (engine->modOffsets[target (ModTarget::wavefold)], 0.92, 1e-9);
    EXPECT_NEAR (engine->wavefoldSmoothed, 0.92, 1e-6);
    EXPECT_TRUE (engine->modulatedModel == p.model) << "the voices' model is not touched";

    // Depth 0 removes the route. After another 0.5 s the offset is exactly zero, the smoothed
    // value is back at zero, and the control block returns to the unrouted 64 samples.
    p.lfo2.depthA = 0.0;
    engine->setParams (p);
    renderSilence (*engine, 24000);
    EXPECT_FALSE (engine->modulationActive);
    EXPECT_EQ (engine->modOffsets[target (ModTarget::wavefold)], 0.0);
    EXPECT_NEAR (engine->wavefoldSmoothed, 0.0, 1e-6);
    EXPECT_EQ (engine->controlBlockLength(), 64);
}

TEST (ModalEngineModulation, WheelAndRandomModulatorReachTheSharedModel)
{
    SoundParams p;
    p.modWheel = 1.0;
    p.mwTarget = target (ModTarget::pitch);
    // Wheel 1.0 at depth 0.5 on pitch gives 0.5 * 12 = 6 semitones, which is 600 cents once
    // modWheelSmoothed has reached 1.
    p.mwDepth = 0.5;
    p.rndModTarget = target (ModTarget::decay);
    p.rndModDepth = 0.5;
    // Smoothing 0 lets the model follow the random output directly, so the exact formula below can
    // be checked.
    p.rndModSmooth = 0.0;
    auto engine = makeEngine (p);
    const PitchProbe pitch (soundVoice (*engine, 2, 48));
    renderSilence (*engine, 32 * 300);

    EXPECT_NEAR (engine->modWheelSmoothed, 1.0, 1e-6);
    EXPECT_NEAR (engine->modulatedModel.pitchOffsetSemis, 6.0, 1e-5);
    EXPECT_NEAR (pitch.cents(), 600.0, 0.1);
    // The random offset is output * depth * 0.8, and decay is scaled by 2^(2 * offset). For
    // example an output of 1 gives an offset of 0.4 and a factor of 2^0.8, about 1.74.
    const double randomOffset = engine->modMatrix.randomOutput * 0.5 * 0.8;
    EXPECT_NEAR (engine->modulatedModel.decaySec, p.model.decaySec * std::exp2 (2.0 * randomOffset), 1e-9);
}

TEST (ModalEngineModulation, OutOfRangeShapesAndTargetsAreIgnored)
{
    SoundParams p;
    // Shapes 42 and -3 and targets 99, 55, -2, 23 and -1 are all out of range. Every source runs
    // at full depth, and pressure and slide are both sent, so any of them acting would show.
    p.lfo1.shape = 42;
    p.lfo1.targetA = 99;
    p.lfo1.depthA = 1.0;
    // LFO 2 has a valid pitch target but an invalid shape, so this also checks that a bad shape
    // alone contributes nothing.
    p.lfo2.shape = -3;
    p.lfo2.targetA = target (ModTarget::pitch);
    p.lfo2.depthA = 1.0;
    p.rndModTarget = 55;
    p.rndModDepth = 1.0;
    p.modWheel = 1.0;
    p.mwTarget = -2;
    p.mwDepth = 1.0;
    p.atTarget = 23;
    p.atDepth = 1.0;
    p.slideTarget = -1;
    p.slideDepth = 1.0;
    auto engine = makeEngine (p);
    ModalVoice& v = soundVoice (*engine, 6, 62);
    const PitchProbe pitch (v);
    engine->setNotePressure (62, 1, 0.9);
    engine->setChannelSlide (1, 0.9);

    // The left channel is collected only to check that no sample is NaN or infinite.
    Signal left;
    for (int i = 0; i < 8000; ++i)
    {
        float l, r;
        engine->renderSample (0.0f, 0.0f, l, r);
        left.push_back (l);
    }
    EXPECT_TRUE (allFinite (left));
    // The model is unchanged, the pitch shift is exactly 0 and every modOffsets entry is exactly
    // 0.
    EXPECT_TRUE (engine->modulatedModel == p.model);
    EXPECT_EQ (pitch.cents(), 0.0);
    for (double o : engine->modOffsets.offset)
        EXPECT_EQ (o, 0.0);
}

namespace
{
/** Renders a played note on the engine and returns the mono sum from `fromSec` for `lengthSec`. */
/** Strikes the note on the channel, lets `afterStrike` send expression, and returns the mono mix from fromSec on. */
template <typename AfterStrike>
Signal renderPlayedNote (ModalEngine& engine, int note, double fromSec, double lengthSec, int channel, AfterStrike&& afterStrike)
{
    // afterStrike runs after noteOn, so expression sent through it reaches a sounding voice. The
    // render always starts at sample 0; only the samples from start on are kept, as the mono mean
    // of left and right in double. For example fromSec 3.5 and lengthSec 0.4 keep samples 168000
    // to 187199.
    engine.noteOn (note, 0.35, channel);
    afterStrike (engine);
    Signal x;
    const auto start = static_cast<size_t> (fromSec * kRate);
    const auto end = start + static_cast<size_t> (lengthSec * kRate);
    for (size_t i = 0; i < end; ++i)
    {
        float l, r;
        engine.renderSample (0.0f, 0.0f, l, r);
        if (i >= start)
            x.push_back (0.5 * (static_cast<double> (l) + r));
    }
    return x;
}

Signal renderPlayedNote (ModalEngine& engine, int note, double fromSec, double lengthSec)
{
    // Plays on channel 1 and sends no expression.
    return renderPlayedNote (engine, note, fromSec, lengthSec, 1, [] (ModalEngine&) {});
}

SoundParams quietStrikeSound()
{
    // Humanize, glide, sympathy and the shell are zeroed, so the measured pitch depends only on
    // the note and the modulation.
    SoundParams p;
    p.model.humanize = 0.0;
    p.model.pitchGlide = 0.0;
    p.sympathy = 0.0;
    p.shellMix = 0.0;
    return p;
}
} // namespace

TEST (ModalEngineModulation, RenderedPitchFollowsAnLfoAndTheBend)
{
    const int note = 57;
    // Twelve-tone equal temperament at A4 = 440: note 57 gives 440 * 2^(-12/12) = 220 Hz.
    const double tableHz = 440.0 * std::pow (2.0, (note - 69) / 12.0);

    // A slow saw starts at its top: full depth on pitch raises the note by about twelve semitones,
    // falling by 1.2 semitones per second of its 20-second period.
    SoundParams lfo = quietStrikeSound();
    lfo.lfo1.shape = static_cast<int32_t> (LfoShape::saw);
    lfo.lfo1.rate = 0.05;
    lfo.lfo1.targetA = target (ModTarget::pitch);
    lfo.lfo1.depthA = 1.0;
    auto modulated = makeEngine (lfo);
    const auto lifted = renderPlayedNote (*modulated, note, 0.25, 0.2);
    // The window 0.25 to 0.45 s is centred at 0.35 s. A saw at 0.05 Hz falls by 2 * 0.05 per
    // second from its top, so the expected value is 1200 * (1 - 0.035) = 1158 cents, about 430 Hz,
    // inside the 300 to 600 Hz search band.
    const double expectedCents = 1200.0 * (1.0 - 2.0 * 0.05 * 0.35);
    EXPECT_NEAR (centsBetween (estimatePitchHz (lifted, kRate, 300.0, 600.0), tableHz), expectedCents, 15.0);

    // Pitch bend +1 at a range of 2 semitones: +200 cents against the same note unbent, on the tail.
    // The strike's amplitude stiffening sharpens the higher note a little more (about 3 cents here).
    SoundParams bend = quietStrikeSound();
    bend.pitchBendRange = 2.0;
    auto bent = makeEngine (bend);
    bent->setPitchBend (1.0);
    // An identical engine without the bend gives the reference. Measuring against it cancels the
    // strike's own pitch shift, and only the few cents of extra stiffening remain in the
    // tolerance.
    auto plain = makeEngine (bend);
    const auto raised = renderPlayedNote (*bent, note, 3.5, 0.4);
    const auto unbent = renderPlayedNote (*plain, note, 3.5, 0.4);
    // The 150 to 400 Hz band holds both 220 Hz and the bent 246.9 Hz (220 * 2^(2/12)).
    EXPECT_NEAR (centsBetween (estimatePitchHz (raised, kRate, 150.0, 400.0), estimatePitchHz (unbent, kRate, 150.0, 400.0)),
                 200.0, 4.0);
}

TEST (ModalEngineModulation, ChannelBendMovesOnlyTheNotesOfItsChannelUnderMpe)
{
    struct Case
    {
        const char* what;
        bool mpe;
        int bendChannel;
        double bend;
        double cents; // against the note unbent; 0 means the very same output
    };
    const Case cases[] = {
        { "its own member channel, 2 of the 48-semitone range", true, 2, 2.0 / 48.0, 200.0 },
        { "another member channel", true, 3, 1.0, 0.0 },
        { "the master channel bends engine-wide", true, 1, 1.0, 200.0 },
        { "without MPE every channel bends engine-wide", false, 3, 1.0, 200.0 },
    };
    const int note = 57;
    for (const auto& c : cases)
    {
        SoundParams p = quietStrikeSound();
        p.mpeEnabled = c.mpe;
        p.pitchBendRange = 2.0;
        auto plain = makeEngine (p);
        auto bent = makeEngine (p);
        // Both engines play the same note with the same settings, so a bend that misses the note
        // leaves the output sample for sample equal, as the 0-cent case checks with EXPECT_EQ.
        const auto unbent = renderPlayedNote (*plain, note, 3.5, 0.4, 2, [] (ModalEngine&) {});
        const auto raised = renderPlayedNote (*bent, note, 3.5, 0.4, 2, [&c] (ModalEngine& e) { e.setChannelBend (c.bendChannel, c.bend); });
        if (c.cents == 0.0)
            EXPECT_EQ (raised, unbent) << c.what;
        else
            EXPECT_NEAR (centsBetween (estimatePitchHz (raised, kRate, 150.0, 400.0), estimatePitchHz (unbent, kRate, 150.0, 400.0)),
                         c.cents, 4.0)
                << c.what;
    }
}

TEST (ModalEngineModulation, ChannelPressureAndSlideReachTheVoicesTheirChannelAddresses)
{
    // Both routed to pitch: a voice reached shows it as its pitch (a released one only takes the target).
    struct Case
    {
        const char* what;
        bool mpe;
        bool slide;
        int channel;
        // Voice 2 is on channel 2 like voice 0 but released. Only a member-channel message
        // addressed to its channel sets its target; master and non-MPE messages reach held voices
        // only.
        bool reached[3]; // voices on channels 2 (held), 3 (held), 2 (released)
    };
    const Case cases[] = {
        { "pressure on a member channel", true, false, 2, { true, false, true } },
        { "pressure on the master channel: every held voice", true, false, 1, { true, true, false } },
        { "pressure without MPE: every held voice", false, false, 3, { true, true, false } },
        { "slide on a member channel", true, true, 3, { false, true, false } },
        { "slide on the master channel: every held voice", true, true, 1, { true, true, false } },
        { "slide without MPE: every held voice", false, true, 2, { true, true, false } },
    };
    constexpr double amount = 0.8;
    // Depth 0.5 and amount 0.8 on pitch give 12 * 0.5 * 0.8 semitones, which is 480 cents for a
    // voice that is reached.
    constexpr double fullCents = 12.0 * 0.5 * amount * 100.0;
    for (const auto& c : cases)
    {
        SoundParams p;
        p.mpeEnabled = c.mpe;
        p.atTarget = p.slideTarget = target (ModTarget::pitch);
        p.atDepth = p.slideDepth = 0.5;
        auto engine = makeEngine (p);
        ModalVoice* voices[3] = { &soundVoice (*engine, 0, 60), &soundVoice (*engine, 1, 64), &soundVoice (*engine, 2, 67) };
        voices[0]->channel = voices[2]->channel = 2;
        voices[1]->channel = 3;
        voices[2]->keyHeld = false;
        // Only the two held voices are probed. The released voice is checked through its stored
        // target, right after the message and before any render.
        const PitchProbe pitch[2] = { PitchProbe (*voices[0]), PitchProbe (*voices[1]) };
        if (c.slide)
            engine->setChannelSlide (c.channel, amount);
        else
            engine->setChannelPressure (c.channel, amount);
        EXPECT_EQ (c.slide ? voices[2]->mpeSlideTarget : voices[2]->mpePressureTarget, c.reached[2] ? amount : 0.0) << c.what;
        renderSilence (*engine, 32 * 300);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR (pitch[k].cents(), c.reached[k] ? fullCents : 0.0, 0.5) << c.what << ", voice " << k;
    }
}

TEST (ModalEngineModulation, NotePressureMovesTheNoteOnItsChannelOnlyUnderMpe)
{
    // Pressure 0.6 at depth 0.5 on pitch gives 360 cents.
    constexpr double full = 12.0 * 0.5 * 0.6 * 100.0;
    for (const bool mpe : { true, false })
    {
        SoundParams p;
        p.mpeEnabled = mpe;
        p.atTarget = target (ModTarget::pitch);
        p.atDepth = 0.5;
        auto engine = makeEngine (p);
        ModalVoice& onChannel = soundVoice (*engine, 0, 60);
        ModalVoice& otherChannel = soundVoice (*engine, 1, 60);
        ModalVoice& otherNote = soundVoice (*engine, 2, 62);
        // Two voices share note 60 on different channels and a third shares channel 2 with another
        // note. Under MPE only note 60 on channel 2 is pressed; without MPE note 60 is matched on
        // any channel; note 62 is never moved.
        onChannel.channel = otherNote.channel = 2;
        otherChannel.channel = 4;
        const PitchProbe pitch[3] = { PitchProbe (onChannel), PitchProbe (otherChannel), PitchProbe (otherNote) };
        engine->setNotePressure (60, 2, 0.6);
        renderSilence (*engine, 32 * 300);
        EXPECT_NEAR (pitch[0].cents(), full, 0.5) << mpe;
        EXPECT_NEAR (pitch[1].cents(), mpe ? 0.0 : full, 0.5) << mpe;
        EXPECT_NEAR (pitch[2].cents(), 0.0, 0.5) << mpe;
    }
}
