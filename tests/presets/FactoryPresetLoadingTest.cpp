// Loading a factory preset into the processor: what it writes, what it leaves, and its edge cases.
#include "PresetTestSupport.h"
#include "engine/ParameterTable.h"
#include "presets/FactoryPreset.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace tinar;
using namespace tinar::test;

namespace
{
// Reads the parameter's plain value in its own units, not the normalised 0..1 value, so checks can
// compare with the numbers stored in a preset record.
float plain (TinarEngineProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Converts the plain value to 0..1 through the parameter's own range before setting it, so skewed
// and stepped ranges are handled as a host change would handle them.
void setPlain (TinarEngineProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What a load may change, taken before and compared after. */
struct Observed
{
    int program, presetCounter, stateCounter;
    std::string name;
    float decay, additiveBar3;
    uint8_t ratchet7;

    // Takes the state a bad load could disturb: the program, both change counters and the name,
    // plus decay, additive bar 3 and the ratchet of step index 6, which are exactly the values the
    // out-of-range cases change beforehand.
    static Observed of (TinarEngineProcessor& p)
    {
        return { p.getCurrentProgram(), p.presetChangeCounter.load(), p.stateChangeCounter.load(),
                 p.getCurrentPresetName().toStdString(), plain (p, "decaySec"), p.additiveBars[3].load(),
                 p.arpStepRatchets[6].load() };
    }
    // The defaulted comparison checks every member, floats exactly, so "changes nothing" means the
    // counters did not move and the values are bit-equal.
    bool operator== (const Observed&) const = default;
};
} // namespace

// Each case gets a fresh processor, runs its setup, takes a snapshot, loads the index, then
// checks, so no case sees what an earlier one left behind.
TEST (FactoryPresetLoading, EdgeCases)
{
    struct Case
    {
        const char* what;
        std::function<void (TinarEngineProcessor&)> before;
        int index;
        std::function<void (TinarEngineProcessor&, const Observed& earlier)> check;
    };
    const Case cases[] = {
        { "an index above the table changes nothing",
          [] (auto& p) { setPlain (p, "decaySec", 7.0f); p.setAdditiveBar (3, 0.25f); },
          100, [] (auto& p, const Observed& earlier) { EXPECT_TRUE (Observed::of (p) == earlier); } },
        { "a negative index changes nothing",
          [] (auto& p) { p.setArpStepRatchet (6, 2); },
          -1, [] (auto& p, const Observed& earlier) { EXPECT_TRUE (Observed::of (p) == earlier); } },
        { "freeze is switched off; effects quality and MPE settings stay the user's",
          [] (auto& p) {
              // Freeze is turned on so its reset to 0 shows; the other three are set to 0 and must
              // still read 0 after loading preset 12.
              setPlain (p, "modalFreeze", 1.0f);
              setPlain (p, "fxHqMode", 0.0f);
              setPlain (p, "mpeEnabled", 0.0f);
              setPlain (p, "mpePitchRange", 0.0f);
          },
          12, [] (auto& p, const Observed&) {
              EXPECT_EQ (plain (p, "modalFreeze"), 0.0f);
              EXPECT_EQ (plain (p, "fxHqMode"), 0.0f);
              EXPECT_EQ (plain (p, "mpeEnabled"), 0.0f);
              EXPECT_EQ (plain (p, "mpePitchRange"), 0.0f);
          } },
        { "an imported tuning file gives way to the preset's scale",
          [] (auto& p) {
              // Scale 16 together with the four custom texts stands for an imported tuning file;
              // preset 3 must set scale 0 and empty every text.
              setPlain (p, "tuningScale", 16.0f);
              p.customSclText = "! my.scl\nMine\n1\n2/1\n";
              p.customKbmText = "! my.kbm";
              p.customTunText = "; my.tun";
              p.customScaleName = "Mine";
          },
          3, [] (auto& p, const Observed&) {
              EXPECT_EQ (plain (p, "tuningScale"), 0.0f);
              EXPECT_TRUE (p.customSclText.isEmpty() && p.customKbmText.isEmpty() && p.customTunText.isEmpty()
                           && p.customScaleName.isEmpty());
              // The state tree is checked as well, so a later save cannot bring the old tuning
              // file back.
              EXPECT_EQ (p.apvts.state.getProperty ("customSclText").toString(), "");
          } },
        { "Bohlen-Pierce comes with its preset", [] (auto& p) { setPlain (p, "tuningScale", 16.0f); },
          67, [] (auto& p, const Observed&) { EXPECT_EQ (plain (p, "tuningScale"), 11.0f); } },
        { "a mod wheel from MIDI stops overriding the preset's wheel",
          [] (auto& p) { p.midiModWheel = 0.7f; setPlain (p, "modWheel", 0.4f); },
          21, [] (auto& p, const Observed&) {
              // -1 means no MIDI wheel value is held, so the wheel value reported afterwards comes
              // from the preset's parameter, here 0.
              EXPECT_EQ (p.midiModWheel.load(), -1.0f);
              EXPECT_EQ (plain (p, "modWheel"), 0.0f);
              EXPECT_EQ (p.getModWheelValue(), 0.0f);
          } },
        { "preset 0 sets the base where it has no value of its own",
          [] (auto& p) { setPlain (p, "cavityFreq", 400.0f); setPlain (p, "brightness", 0.1f); p.loadFactoryPreset (5); },
          0, [] (auto& p, const Observed&) {
              // Preset 5 is loaded first, so these values show that preset 0 writes the base
              // values 245 and 0.82 over what preset 5 left.
              EXPECT_EQ (plain (p, "cavityFreq"), 245.0f);
              EXPECT_FLOAT_EQ (plain (p, "brightness"), 0.82f);
          } },
        { "loading the current preset again runs every step",
          [] (auto& p) { p.loadFactoryPreset (9); p.resetRequested = false; setPlain (p, "decaySec", 1.0f); },
          9, [] (auto& p, const Observed& earlier) {
              // Each counter rises by exactly one and the reset flag, cleared during setup, is
              // raised again, so loading the current index again is not skipped; decay also
              // returns from 1.0 to the preset's 9.5.
              EXPECT_EQ (p.presetChangeCounter.load(), earlier.presetCounter + 1);
              EXPECT_EQ (p.stateChangeCounter.load(), earlier.stateCounter + 1);
              EXPECT_TRUE (p.resetRequested.load());
              EXPECT_FLOAT_EQ (plain (p, "decaySec"), 9.5f);
          } },
        { "preset 98's ratchet count 4 is copied as it is",
          [] (auto&) {},
          98, [] (auto& p, const Observed&) {
              // The count of 4 reaches both the atomic lane and the comma-separated state
              // property, one entry for each of the 16 steps, without clamping.
              EXPECT_EQ (p.arpStepRatchets[6].load(), 4);
              EXPECT_EQ (p.arpStepRatchets[15].load(), 4);
              EXPECT_EQ (p.apvts.state.getProperty ("arpStepRatchet").toString(), "1,3,1,2,1,1,4,1,2,1,1,3,1,1,2,4");
              // A state restore reads the count back within the arpeggiator's bounds.
              juce::MemoryBlock chunk;
              // The state is saved and then restored into a second processor, where both counts of
              // 4 come back as 3.
              p.getStateInformation (chunk);
              TinarEngineProcessor restored;
              restored.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
              EXPECT_EQ (restored.arpStepRatchets[6].load(), 3);
              EXPECT_EQ (restored.arpStepRatchets[15].load(), 3);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TinarEngineProcessor p;
        c.before (p);
        const auto earlier = Observed::of (p);
        p.loadFactoryPreset (c.index);
        c.check (p, earlier);
    }
}

// One processor loads every designed preset in turn, so each load must overwrite every value the
// previous preset left.
TEST (FactoryPresetLoading, EveryDesignedPresetReadsBackItsRecord)
{
    const auto& table = getFactoryPresets();
    TinarEngineProcessor p;
    // The three parameters a load leaves to the user.
    setPlain (p, "fxHqMode", 0.0f);
    setPlain (p, "mpeEnabled", 0.0f);
    // These three are set to known values and then checked after every load, because a load must
    // leave them alone.
    setPlain (p, "mpePitchRange", 1.0f);

    for (const int index : designedPresets())
    {
        const auto& preset = table[static_cast<size_t> (index)];
        SCOPED_TRACE (std::to_string (index) + " " + preset.name);
        p.loadFactoryPreset (index);

        for (int i = 0; i < kNumParameters; ++i)
        {
            const char* id = kParameterIds[i];
            double expected = 0.0;
            // The tuning values come from the preset record itself rather than from its sound, so
            // they are looked up separately.
            if (i == ParamIndex::tuningScale)
                expected = preset.tuningScale;
            else if (i == ParamIndex::tuningRefHz)
                expected = preset.tuningRefHz;
            else if (i == ParamIndex::tuningRoot)
                expected = preset.tuningRoot;
            else if (i == ParamIndex::fxHqMode || i == ParamIndex::mpeEnabled || i == ParamIndex::mpePitchRange)
                continue;
            else
                ASSERT_TRUE (getMemberById (preset.sound, id, expected)) << id;
            // Values are on their steps, so the parameter holds them up to float rounding of skewed ranges.
            EXPECT_NEAR (plain (p, id), expected, 1.0e-4 * std::max (1.0, std::abs (expected))) << id;
        }
        EXPECT_EQ (plain (p, "fxHqMode"), 0.0f);
        EXPECT_EQ (plain (p, "mpeEnabled"), 0.0f);
        EXPECT_EQ (plain (p, "mpePitchRange"), 1.0f);

        // The step arrays are copied into atomics without conversion, so exact equality with the
        // record is expected.
        for (size_t s = 0; s < kArpSteps; ++s)
        {
            EXPECT_EQ (p.lfo1Curve[s].load(), preset.sound.lfo1.curve[s]) << s;
            EXPECT_EQ (p.lfo2Curve[s].load(), preset.sound.lfo2.curve[s]) << s;
            EXPECT_EQ (p.additiveBars[s].load(), preset.sound.model.additiveBars[s]) << s;
            EXPECT_EQ (p.arpStepVelocities[s].load(), preset.sound.arp.stepVel[s]) << s;
            EXPECT_EQ (p.arpStepRatchets[s].load(), preset.sound.arp.stepRatchet[s]) << s;
        }
        EXPECT_EQ (p.getCurrentProgram(), index);
        EXPECT_EQ (p.getCurrentPresetName(), juce::String (preset.name));
    }
}
