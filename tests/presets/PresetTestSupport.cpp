/*
 * Support code for the preset tests. The designed-preset helpers filter the factory range against
 * an empty not-designed list. A renderer loads a factory program into a fresh processor and plays
 * a timed phrase through it block by block. Accessors read or write a SoundParams member or step
 * array by parameter id or state key. The by-id accessors look the id up in kParameterIds, take
 * modWheel apart, and otherwise walk the members with forEachParameterField until that index comes
 * up.
 */
#include "PresetTestSupport.h"

#include "engine/ParameterTable.h"
#include "processor/TinarEngineProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace tinar::test
{

const std::vector<int>& presetsNotDesignedYet()
{
    static const std::vector<int> list {
        // 0-35: all designed
        // 36-67: all designed
        // 68-99: all designed
    };
    return list;
}

StereoSignal renderProgramPhrase (int index, const std::vector<PhraseNote>& phrase, double rate, double seconds)
{
    constexpr int kBlock = 512;
    TinarEngineProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, kBlock);
    processor.prepareToPlay (rate, kBlock);
    processor.loadFactoryPreset (index);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    // The block that takes the preset's reset request.
    processor.processBlock (buffer, midi);

    StereoSignal out;
    // Samples asked for, truncated. Whole blocks are rendered, so the output can run up to kBlock
    // - 1 samples past this, which is why the reserve adds kBlock. At 44100 Hz, 1 s is 44100
    // samples, rendered as 87 blocks or 44544 samples.
    const auto total = static_cast<size_t> (seconds * rate);
    out.left.reserve (total + kBlock);
    out.right.reserve (total + kBlock);
    for (size_t start = 0; start < total; start += kBlock)
    {
        midi.clear();
        for (const auto& n : phrase)
        {
            // Note times become absolute sample positions by truncation, and a block sends only
            // the events inside [start, start + kBlock), at their offset there. A note at 0.5 s
            // and 48000 Hz is sample 24000, so block start 23552 and offset 448. An on or off at
            // or past the last block's end is never sent.
            const auto on = static_cast<size_t> (n.startSec * rate);
            const auto off = static_cast<size_t> ((n.startSec + n.lengthSec) * rate);
            if (on >= start && on < start + kBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, n.note, n.velocity), static_cast<int> (on - start));
            if (off >= start && off < start + kBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.note), static_cast<int> (off - start));
        }
        // Cleared so that no samples from the previous block are in it when processBlock runs.
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < kBlock; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}

bool isDesignedPreset (int index)
{
    const auto& list = presetsNotDesignedYet();
    return std::find (list.begin(), list.end(), index) == list.end();
}

std::vector<int> designedPresets()
{
    std::vector<int> indices;
    for (int i = 0; i < factoryPresetCount; ++i)
        if (isDesignedPreset (i))
            indices.push_back (i);
    return indices;
}

namespace
{
// Returns -1 for an id that is not listed. That matches no index in the member walks, so the
// accessors then report false.
int parameterIndexOf (const char* parameterId)
{
    for (int i = 0; i < kNumParameters; ++i)
        if (std::strcmp (kParameterIds[i], parameterId) == 0)
            return i;
    return -1;
}
} // namespace

bool setMemberById (SoundParams& sound, const char* parameterId, double value)
{
    const int target = parameterIndexOf (parameterId);
    if (target == ParamIndex::modWheel)
    {
        sound.modWheel = value;
        return true;
    }
    bool found = false;
    // Only the member whose index equals target is written, converted by its own type. A bool
    // becomes true for any nonzero value. Other types take a static_cast, so an integral member
    // truncates.
    forEachParameterField (sound, [&] (int i, auto& member) {
        if (i != target)
            return;
        using Member = std::remove_reference_t<decltype (member)>;
        if constexpr (std::is_same_v<Member, bool>)
            member = value != 0.0;
        else
            member = static_cast<Member> (value);
        found = true;
    });
    return found;
}

bool getMemberById (const SoundParams& sound, const char* parameterId, double& value)
{
    const int target = parameterIndexOf (parameterId);
    if (target == ParamIndex::modWheel)
    {
        value = sound.modWheel;
        return true;
    }
    bool found = false;
    forEachParameterField (sound, [&] (int i, const auto& member) {
        if (i != target)
            return;
        // Every member, bool included, comes out as a double, so a bool reads as 0.0 or 1.0.
        value = static_cast<double> (member);
        found = true;
    });
    return found;
}

std::vector<double> arrayByKey (const SoundParams& sound, const char* stateKey)
{
    const auto toVector = [] (const auto& steps) { return std::vector<double> (std::begin (steps), std::end (steps)); };
    const std::string key (stateKey);
    if (key == "lfo1Curve")
        return toVector (sound.lfo1.curve);
    if (key == "lfo2Curve")
        return toVector (sound.lfo2.curve);
    if (key == "additiveBars")
        return toVector (sound.model.additiveBars);
    if (key == "arpStepVel")
        return toVector (sound.arp.stepVel);
    if (key == "arpStepRatchet")
        return toVector (sound.arp.stepRatchet);
    return {};
}

double legalParameterValue (int parameterIndex, double value)
{
    const auto& spec = kParameterSpecs[parameterIndex];
    const double start = spec.start, end = spec.end, interval = spec.interval;
    // Snaps to the nearest step counted from start, then clamps. With start 0, end 1 and interval
    // 0.25, 0.6 gives 0.5, and 1.3 gives 1.25, clamped to 1.0.
    const double snapped = start + std::round ((value - start) / interval) * interval;
    return std::clamp (snapped, start, end);
}

} // namespace tinar::test
