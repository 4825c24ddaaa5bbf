#include "engine/ModMatrix.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tinar;

TEST (ModMatrix, AddsScaledAmountsAndIgnoresTinyOnesAndUnknownTargets)
{
    ModMatrix m;
    ModOffsets o;
    m.addToTarget (static_cast<int> (ModTarget::decay), 1.0, o);
    m.addToTarget (static_cast<int> (ModTarget::pitch), 0.5, o);
    m.addToTarget (static_cast<int> (ModTarget::pitch), 0.25, o); // two modulators add
    m.addToTarget (static_cast<int> (ModTarget::brightness), 5e-6, o);
    m.addToTarget (0, 1.0, o);
    m.addToTarget (19, 1.0, o);
    m.addToTarget (-3, 1.0, o);
    EXPECT_DOUBLE_EQ (o[static_cast<int> (ModTarget::decay)], 0.8);
    EXPECT_DOUBLE_EQ (o[static_cast<int> (ModTarget::pitch)], 9.0);
    EXPECT_EQ (o[static_cast<int> (ModTarget::brightness)], 0.0);
    EXPECT_EQ (o[0], 0.0);
    EXPECT_EQ (o[19], 0.0);
}

TEST (ModMatrix, EngineLevelTargetsAreTheGlobalStages)
{
    for (int t = 0; t < kNumModTargets; ++t)
    {
        const bool expected = t == 9 || t == 10 || t == 12 || t == 13 || t == 14 || t == 15 || t == 18;
        EXPECT_EQ (isEngineLevelModTarget (t), expected) << t;
    }
}

TEST (ModMatrix, EngineWideApplicationClampsAfterSummingAndBendsPitch)
{
    ModelParams plain;
    plain.decaySec = 3.0;
    ModMatrix m;
    ModOffsets o;
    m.addToTarget (static_cast<int> (ModTarget::decay), 1.0, o);
    ModelParams out;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    EXPECT_NEAR (out.decaySec, 3.0 * std::exp2 (1.6), 1e-9);

    plain.decaySec = 20.0;
    applyEngineWideModulation (out, plain, o, 0.0, 2.0);
    EXPECT_DOUBLE_EQ (out.decaySec, 30.0);

    // A full downward bend with the range clamped to 24 semitones.
    ModOffsets none;
    applyEngineWideModulation (out, plain, none, -1.0, 60.0);
    EXPECT_DOUBLE_EQ (out.pitchOffsetSemis, -24.0);
    EXPECT_NEAR (out.brightness, plain.brightness - 0.06, 1e-12);
    EXPECT_NEAR (out.ratioStretch, plain.ratioStretch - 0.035, 1e-12);

    // Engine-level offsets leave the model alone.
    ModOffsets engineLevel;
    m.addToTarget (static_cast<int> (ModTarget::spaceMix), 1.0, engineLevel);
    applyEngineWideModulation (out, plain, engineLevel, 0.0, 2.0);
    EXPECT_TRUE (out == plain);
}

TEST (ModMatrix, PerVoiceApplicationActsOnModelTargetsOnly)
{
    ModelParams m;
    const ModelParams plain;
    applyModulationTarget (m, static_cast<int> (ModTarget::spaceMix), 1.0);
    applyModulationTarget (m, static_cast<int> (ModTarget::brightness), 5e-6);
    applyModulationTarget (m, 0, 1.0);
    EXPECT_TRUE (m == plain);

    applyModulationTarget (m, static_cast<int> (ModTarget::modeDetune), 0.5);
    EXPECT_NEAR (m.detune2, plain.detune2 + 0.425, 1e-12);
    EXPECT_NEAR (m.detune3, plain.detune3 - 0.425, 1e-12);
    applyModulationTarget (m, static_cast<int> (ModTarget::brightness), 1.0);
    EXPECT_DOUBLE_EQ (m.brightness, 1.0);
}

TEST (ModMatrix, ResetStateZeroesTheModulatorsAndDrawsOneRandomTarget)
{
    ModMatrix m;
    m.lfo[0].phase = 0.7;
    m.lfo[1].oneShotLatched = true;
    m.randomPhase = 0.4;
    m.resetState();
    EXPECT_EQ (m.lfo[0].phase, 0.0);
    EXPECT_FALSE (m.lfo[1].oneShotLatched);
    EXPECT_EQ (m.randomPhase, 0.0);
    EXPECT_EQ (m.randomOutput, m.randomTarget);
    EXPECT_GE (m.randomTarget, -1.0);
    EXPECT_LT (m.randomTarget, 1.0);
    EXPECT_NE (m.rng, ModMatrix::kInitialSeed); // the generator runs on
}
