// The rules that hold across the whole factory table, checked on every designed preset.
#include "PresetTestSupport.h"
#include "engine/ParameterTable.h"
#include "presets/FactoryPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
bool contains (const std::set<int>& set, int i) { return set.count (i) != 0; }

// Each set lists the presets expected to have a feature; the checks compare in both directions, so
// a preset outside a set must also lack that feature.
const std::set<int> kArpPresets { 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99 };
// The arpeggiated presets whose ratchet lane differs from the base lane.
const std::set<int> kOwnRatchets { 84, 85, 87, 89, 90, 91, 94, 96, 98, 99 };
const std::set<int> kLfo1Draw { 28, 55, 59, 63, 65, 72, 83 };
const std::set<int> kLfo2Draw { 60, 98 };
const std::set<int> kAdditive { 21, 22, 23, 24, 27, 28, 31, 33, 34, 35, 38, 39, 51, 52, 54, 56, 57, 59, 62, 63, 65, 96 };
// Preset 28 mixes in the additive layer but keeps the base bars.
const std::set<int> kFlatBarsWithAdditive { 28 };
const std::set<int> kNoModulation { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18 };
// Presets whose brightness, or below whose trim, stays equal to the base value.
const std::set<int> kBaseBrightness { 79, 92 };
const std::set<int> kBaseTrim { 0, 4 };

// The expected transpose for each index: nine presets an octave down, 62 down by seven semitones,
// 70 an octave up, and 0 for every other preset.
double transposeOf (int i)
{
    static const std::set<int> down12 { 49, 50, 51, 52, 56, 58, 81, 96, 97 };
    if (contains (down12, i))
        return -12.0;
    if (i == 62)
        return -7.0;
    if (i == 70)
        return 12.0;
    return 0.0;
}

// Parameters that no factory preset moves from the base, so a load resets them.
constexpr ParamIndex::Index kFixedMembers[] = {
    ParamIndex::extAudioDrive, ParamIndex::dryWet, ParamIndex::modalFreeze, ParamIndex::velCurve,
    ParamIndex::humanNoise, ParamIndex::humanFingerSlide, ParamIndex::humanMicroTouch, ParamIndex::humanHallTone,
    ParamIndex::pitchBendRange, ParamIndex::modWheel, ParamIndex::lfo2OneShot, ParamIndex::slideTarget,
    ParamIndex::slideDepth, ParamIndex::fineTuneCents, ParamIndex::grainFreeze, ParamIndex::arpSync, ParamIndex::arpLatch,
};

// The length N comes from the array type, so both arrays have the same size and are compared
// element by element.
template <typename T, size_t N>
bool sameSteps (const T (&a)[N], const T (&b)[N])
{
    return std::equal (std::begin (a), std::end (a), std::begin (b));
}

// True when any of the eight target members is non-zero, where 0 means no target.
bool routesModulation (const SoundParams& s)
{
    return s.lfo1.targetA != 0 || s.lfo1.targetB != 0 || s.lfo2.targetA != 0 || s.lfo2.targetB != 0
           || s.atTarget != 0 || s.slideTarget != 0 || s.mwTarget != 0 || s.rndModTarget != 0;
}
} // namespace

TEST (FactoryPresetProperties, DesignedSoundsKeepTheTableRules)
{
    const auto& table = getFactoryPresets();
    // A default-constructed record serves as the base that every "moved" or "kept" check compares
    // against.
    const SoundParams base;
    ASSERT_FALSE (designedPresets().empty());

    for (const int i : designedPresets())
    {
        const auto& preset = table[static_cast<size_t> (i)];
        const auto& s = preset.sound;
        SCOPED_TRACE (std::to_string (i) + " " + preset.name);

        // Every designed preset must set its own decay, within 0.36 to 11 seconds.
        EXPECT_NE (s.model.decaySec, base.model.decaySec);
        EXPECT_GE (s.model.decaySec, 0.36);
        EXPECT_LE (s.model.decaySec, 11.0);
        EXPECT_EQ (s.model.brightness == base.model.brightness, contains (kBaseBrightness, i));
        EXPECT_EQ (s.outputGainDb == base.outputGainDb, contains (kBaseTrim, i));
        EXPECT_GE (s.outputGainDb, -6.5);
        EXPECT_LE (s.outputGainDb, 0.5);

        // The arpeggiator and its step lane.
        EXPECT_EQ (s.arp.enabled, contains (kArpPresets, i));
        EXPECT_EQ (! sameSteps (s.arp.stepVel, base.arp.stepVel), contains (kArpPresets, i));
        EXPECT_EQ (! sameSteps (s.arp.stepRatchet, base.arp.stepRatchet), contains (kOwnRatchets, i));
        if (! contains (kArpPresets, i))
        {
            auto arp = s.arp;
            // A preset without the arpeggiator must leave the whole arpeggiator record at the
            // base, not only its step lane.
            EXPECT_TRUE (arp == base.arp) << "an arpeggiator member moved";
        }

        // Drawn curves exactly where the shape draws.
        EXPECT_EQ (s.lfo1.shape == 5, contains (kLfo1Draw, i));
        EXPECT_EQ (s.lfo2.shape == 5, contains (kLfo2Draw, i));
        EXPECT_EQ (! sameSteps (s.lfo1.curve, base.lfo1.curve), contains (kLfo1Draw, i));
        EXPECT_EQ (! sameSteps (s.lfo2.curve, base.lfo2.curve), contains (kLfo2Draw, i));

        // Additive layer and its bars.
        const bool flatBars = sameSteps (s.model.additiveBars, base.model.additiveBars);
        EXPECT_EQ (s.model.additiveMix > 0.0, contains (kAdditive, i));
        // The bars move from the base exactly for additive presets, except those listed as keeping
        // flat bars.
        EXPECT_EQ (! flatBars, contains (kAdditive, i) && ! contains (kFlatBarsWithAdditive, i));

        EXPECT_EQ (routesModulation (s), ! contains (kNoModulation, i));
        EXPECT_EQ (s.slideTarget, 0);
        EXPECT_EQ (s.model.transposeSemis, transposeOf (i));

        // Tuning lives in the record's own members; what loading never applies stays at the base.
        EXPECT_EQ (s.tuningRoot, base.tuningRoot);
        EXPECT_EQ (s.mpeEnabled, base.mpeEnabled);
        EXPECT_EQ (s.mpePitchRange, base.mpePitchRange);
        EXPECT_EQ (s.fxHqMode, base.fxHqMode);
        EXPECT_EQ (s.model.pitchOffsetSemis, base.model.pitchOffsetSemis);
        // Each fixed member is found through its parameter id; ASSERT stops the preset if the id
        // does not name a member.
        for (const auto p : kFixedMembers)
        {
            double value = 0.0, baseValue = 0.0;
            ASSERT_TRUE (getMemberById (s, kParameterIds[p], value));
            ASSERT_TRUE (getMemberById (base, kParameterIds[p], baseValue));
            EXPECT_EQ (value, baseValue) << kParameterIds[p];
        }

        // On range and step: clamping and snapping as the parameter does leaves the value alone.
        auto copy = s;
        // The callback gets each parameter index with a reference to its member;
        // legalParameterValue clamps and snaps the value, so the value must already sit on a step.
        // For example, an interval of 0.01 allows a difference of 1e-5.
        forEachParameterField (copy, [] (int p, auto& member) {
            const double value = static_cast<double> (member);
            // A thousandth of a step: float rounding passes, a value off its step does not.
            EXPECT_NEAR (legalParameterValue (p, value), value, 1.0e-3 * kParameterSpecs[p].interval) << kParameterIds[p];
        });
        EXPECT_NEAR (legalParameterValue (ParamIndex::modWheel, s.modWheel), s.modWheel, 1.0e-6);

        // Array bounds: one known exception, preset 98's two counts of 4.
        for (size_t step = 0; step < 16; ++step)
        {
            EXPECT_TRUE (s.lfo1.curve[step] >= 0.0f && s.lfo1.curve[step] <= 1.0f) << step;
            EXPECT_TRUE (s.lfo2.curve[step] >= 0.0f && s.lfo2.curve[step] <= 1.0f) << step;
            EXPECT_TRUE (s.model.additiveBars[step] >= 0.0f && s.model.additiveBars[step] <= 2.0f) << step;
            EXPECT_TRUE (s.arp.stepVel[step] >= 0.0f && s.arp.stepVel[step] <= 1.0f) << step;
            // These two counts of 4 are the ones the loading test copies as they are and that a
            // state restore reads back as 3.
            const bool knownFour = i == 98 && (step == 6 || step == 15);
            if (knownFour)
            {
                EXPECT_EQ (s.arp.stepRatchet[step], 4);
            }
            else
            {
                EXPECT_TRUE (s.arp.stepRatchet[step] >= 1 && s.arp.stepRatchet[step] <= 3) << step;
            }
        }
    }
}

TEST (FactoryPresetProperties, OwnArraysAreNotSharedBetweenPresets)
{
    // "Of its own": no two designed presets carry the same drawn curve, bars or step lane.
    const auto& table = getFactoryPresets();
    const SoundParams base;
    // For each array kind, a lane equal to the base is skipped, because many presets keep it; a
    // lane that fails to insert into the set matches one already seen.
    for (const auto* key : kArrayKeys)
    {
        std::set<std::vector<double>> seen;
        for (const int i : designedPresets())
        {
            const auto steps = arrayByKey (table[static_cast<size_t> (i)].sound, key);
            if (steps == arrayByKey (base, key))
                continue;
            EXPECT_TRUE (seen.insert (steps).second) << key << " of preset " << i << " repeats another preset's";
        }
    }
}

TEST (FactoryPresetProperties, DecayAndTrimSpanTheirRanges)
{
    const auto& table = getFactoryPresets();
    // The start values lie outside any legal range, so the first designed preset sets all four.
    double shortest = 1.0e9, longest = 0.0, lowestTrim = 1.0e9, highestTrim = -1.0e9;
    for (const int i : designedPresets())
    {
        const auto& s = table[static_cast<size_t> (i)].sound;
        shortest = std::min (shortest, s.model.decaySec);
        longest = std::max (longest, s.model.decaySec);
        lowestTrim = std::min (lowestTrim, s.outputGainDb);
        highestTrim = std::max (highestTrim, s.outputGainDb);
    }
    // The longest decay is checked at once; the other ends wait until the batch that holds them is
    // designed.
    EXPECT_EQ (longest, 11.0);
    // Each end lies in some batch; it is checked once that batch is designed.
    bool firstBatchDesigned = true;
    for (int i = 0; i <= 35; ++i)
        firstBatchDesigned = firstBatchDesigned && isDesignedPreset (i);
    if (firstBatchDesigned)
    {
        EXPECT_EQ (shortest, 0.36);
    }
    // The lowest and highest trim are checked only once no preset remains undesigned.
    if (presetsNotDesignedYet().empty())
    {
        EXPECT_EQ (lowestTrim, -6.5);
        EXPECT_EQ (highestTrim, 0.5);
    }
}
