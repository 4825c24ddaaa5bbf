/*
 * Tests that buildSoundParams copies the processor's parameter values and its extra arrays into a
 * SoundParams snapshot. The first test moves each parameter, one at a time, to the far end of its
 * range. It then checks that the snapshot changes and that the matching member holds the new plain
 * value. The other tests cover integer and switch rounding, the mpePitchRange choice mapping, the
 * tuning parameters staying out of the snapshot, copying of the arrays, and which of the parameter
 * and the MIDI mod-wheel value wins.
 */
#include "processor/TinarEngineProcessor.h"

#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

using namespace tinar;

namespace
{
/** Reads the member a parameter fills as a double, so every kind can be compared alike. */
double memberValue (SoundParams& s, int index)
{
    // NaN marks an index that forEachParameterField never visits, so the caller can tell unmapped
    // parameters from mapped ones.
    double value = std::nan ("");
    // The lambda is called with each index and its member; the cast lets bool, int and floating
    // members come back as the same type.
    forEachParameterField (s, [&] (int i, auto& member) {
        if (i == index)
            value = static_cast<double> (member);
    });
    return value;
}

void setPlain (TinarEngineProcessor& p, int index, float value)
{
    // The index picks the same parameter as in ParamIndex, and convertTo0to1 turns the plain value
    // into the normalized one the host interface takes.
    auto* parameter = p.apvts.getParameter (kParameterIds[index]);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (SoundSnapshot, EveryParameterReachesItsMember)
{
    TinarEngineProcessor p;
    SoundParams base;
    p.buildSoundParams (base);

    int mapped = 0;
    for (int i = 0; i < kNumParameters; ++i)
    {
        SCOPED_TRACE (kParameterIds[i]);
        SoundParams probe;
        // A default probe is enough, because only whether the index is visited matters, not its
        // value.
        if (std::isnan (memberValue (probe, i)))
            continue; // tuningScale, tuningRefHz, mpePitchRange and modWheel have rules of their own
        ++mapped;

        auto* parameter = p.apvts.getParameter (kParameterIds[i]);
        const float before = parameter->getValue();
        // Jumping to 0 or 1 moves the value by at least half the normalized range, so even a
        // stepped or boolean parameter lands on a different value.
        const float moved = before > 0.5f ? 0.0f : 1.0f; // to the far end of the range
        parameter->setValueNotifyingHost (moved);
        // The raw atomic holds the plain value after any snapping to the range's steps, which is
        // what the snapshot must copy.
        const float expectedPlain = p.rawParameterValues[static_cast<size_t> (i)]->load();

        SoundParams s;
        p.buildSoundParams (s);
        EXPECT_NE (s, base);
        // A bool member casts to 0 or 1, so the expected value is the plain value thresholded at
        // 0.5.
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            EXPECT_EQ (memberValue (s, i), expectedPlain > 0.5f ? 1.0 : 0.0);
        else
            EXPECT_DOUBLE_EQ (memberValue (s, i), static_cast<double> (expectedPlain));

        // Restoring the value keeps the next iteration's difference from base down to its own
        // parameter alone.
        parameter->setValueNotifyingHost (before);
    }
    // The count of visited indices, so adding a parameter to the field list or dropping one
    // changes this total.
    EXPECT_EQ (mapped, 127);

    SoundParams again;
    p.buildSoundParams (again);
    // With every parameter put back, a fresh snapshot must equal the first one exactly.
    EXPECT_EQ (again, base);
}

TEST (SoundSnapshot, ChoicesRoundSwitchesAndBendRanges)
{
    TinarEngineProcessor p;
    SoundParams s;

    setPlain (p, ParamIndex::arpOctaves, 4.0f);
    setPlain (p, ParamIndex::modalFreeze, 1.0f);
    setPlain (p, ParamIndex::arpDiv, 12.0f);
    p.buildSoundParams (s);
    EXPECT_EQ (s.arp.octaves, 4);
    EXPECT_EQ (s.model.modalFreeze, 1.0);
    EXPECT_EQ (s.arp.div, 12);

    // Choice indices 0, 1 and 2 must become bend ranges of 12, 24 and 48.
    const double expected[] = { 12.0, 24.0, 48.0 };
    for (int index = 0; index < 3; ++index)
    {
        setPlain (p, ParamIndex::mpePitchRange, static_cast<float> (index));
        p.buildSoundParams (s);
        EXPECT_EQ (s.mpePitchRange, expected[index]);
    }

    // tuningScale and tuningRefHz reach the engine only through the tuning rebuild.
    SoundParams before;
    p.buildSoundParams (before);
    setPlain (p, ParamIndex::tuningScale, 5.0f);
    setPlain (p, ParamIndex::tuningRefHz, 432.0f);
    p.buildSoundParams (s);
    // The whole snapshot is compared, so a tuning value leaking into any member fails here.
    EXPECT_EQ (s, before);
}

TEST (SoundSnapshot, ArraysAreCopiedSoAnEditMakesTheSnapshotDiffer)
{
    TinarEngineProcessor p;
    SoundParams a, b;
    p.buildSoundParams (a);
    p.buildSoundParams (b);
    EXPECT_EQ (a, b);

    // The bars live outside the parameter tree, so b picks up the edit only because
    // buildSoundParams copies the array, while a keeps its older copy.
    p.setAdditiveBar (5, 0.25f);
    p.buildSoundParams (b);
    EXPECT_NE (a, b);
    EXPECT_FLOAT_EQ (b.model.additiveBars[5], 0.25f);

    p.setAdditiveBar (5, 1.0f);
    p.setArpStepRatchet (2, 3);
    p.buildSoundParams (b);
    EXPECT_NE (a, b);
    EXPECT_EQ (b.arp.stepRatchet[2], 3);

    // LFO index 1 addresses the second LFO, so the point must land in lfo2.curve.
    p.setLfoCurvePoint (1, 0, 0.9f);
    p.setArpStepVelocity (9, 0.1f);
    p.buildSoundParams (b);
    EXPECT_FLOAT_EQ (b.lfo2.curve[0], 0.9f);
    EXPECT_FLOAT_EQ (b.arp.stepVel[9], 0.1f);
}

TEST (SoundSnapshot, ModWheelOverrideRules)
{
    TinarEngineProcessor p;
    SoundParams s;
    setPlain (p, ParamIndex::modWheel, 0.2f);
    p.buildSoundParams (s);
    // Building the snapshot records the parameter's current value as the reference against which a
    // later MIDI value is judged.
    EXPECT_NEAR (p.modWheelParamAtCc.load(), 0.2f, 1e-6);

    // A MIDI mod-wheel value wins while the parameter stays at its recorded reference.
    p.midiModWheel = 0.7f;
    p.buildSoundParams (s);
    EXPECT_DOUBLE_EQ (s.modWheel, static_cast<double> (0.7f));

    // A drift of 0.00005 keeps the MIDI value in force.
    p.apvts.getRawParameterValue ("modWheel")->store (0.20005f);
    p.buildSoundParams (s);
    EXPECT_DOUBLE_EQ (s.modWheel, static_cast<double> (0.7f));

    // A real move from 0.2 to 0.3 gives control back to the parameter and clears the MIDI value to
    // -1.
    setPlain (p, ParamIndex::modWheel, 0.3f);
    p.buildSoundParams (s);
    EXPECT_NEAR (s.modWheel, 0.3, 1e-6);
    EXPECT_EQ (p.midiModWheel.load(), -1.0f);

    // After a state load clears the reference, the first snapshot only records the parameter.
    p.modWheelParamAtCc = -1.0f;
    p.midiModWheel = 0.9f;
    p.buildSoundParams (s);
    EXPECT_DOUBLE_EQ (s.modWheel, static_cast<double> (0.9f));
    EXPECT_NEAR (p.modWheelParamAtCc.load(), 0.3f, 1e-6);
}
