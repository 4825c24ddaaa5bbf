#include "PresetTestSupport.h"

#include "engine/ParameterTable.h"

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
    const double snapped = start + std::round ((value - start) / interval) * interval;
    return std::clamp (snapped, start, end);
}

} // namespace tinar::test
