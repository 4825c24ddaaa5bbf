#include "presets/StateMigration.h"

#include "engine/ParameterTable.h"
#include "presets/StateText.h"

namespace tinar
{

namespace
{
const juce::Identifier kParamType ("PARAM");
const juce::Identifier kIdKey ("id");
const juce::Identifier kValueKey ("value");

// Older states had no low body; a sound that kept both of these nearly shut got its low end
// from them, which the low body now gives.
constexpr float kOldBodyAirBelow = 0.08f;
constexpr float kOldShellMixBelow = 0.1f;

/** A child that holds a usable value, or none at all (which the parameter tree reads as the default). */
bool holdsUsableValue (const juce::ValueTree& child)
{
    return ! child.hasProperty (kValueKey) || readStateNumber (child.getProperty (kValueKey)).has_value();
}

bool hasUsableChild (const juce::ValueTree& state, const juce::String& parameterId)
{
    for (const auto& child : state)
        if (child.getProperty (kIdKey).toString() == parameterId && holdsUsableValue (child))
            return true;
    return false;
}
} // namespace

float readSavedParamValue (const juce::ValueTree& state, const juce::String& parameterId, float defaultValue)
{
    const auto child = state.getChildWithProperty (kIdKey, parameterId);
    if (! child.isValid())
        return defaultValue;
    const auto value = readStateNumber (child.getProperty (kValueKey));
    return value.has_value() ? static_cast<float> (*value) : defaultValue;
}

juce::ValueTree migrateState (const juce::ValueTree& loaded, const juce::AudioProcessor& processor)
{
    auto state = loaded.createCopy();

    const auto subBodyId = juce::String (kParameterIds[ParamIndex::subBody]);
    const bool hadSubBody = hasUsableChild (state, subBodyId);
    const float bodyAir = readSavedParamValue (state, kParameterIds[ParamIndex::bodyAir],
                                               static_cast<float> (kParameterSpecs[ParamIndex::bodyAir].defaultValue));
    const float shellMix = readSavedParamValue (state, kParameterIds[ParamIndex::shellMix],
                                                static_cast<float> (kParameterSpecs[ParamIndex::shellMix].defaultValue));
    const bool lowBodyFromOldSound = ! hadSubBody && bodyAir < kOldBodyAirBelow && shellMix < kOldShellMixBelow;

    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        double fallback = ranged->convertFrom0to1 (ranged->getDefaultValue());
        if (id == subBodyId && lowBodyFromOldSound)
            fallback = ranged->getNormalisableRange().end;

        // Every child the parameter tree would read for this parameter gets a number it reads the
        // same under any locale; JUCE's own text conversion follows the global one.
        bool found = false;
        for (auto child : state)
        {
            if (child.getProperty (kIdKey).toString() != id)
                continue;
            found = true;
            if (! child.hasProperty (kValueKey))
                continue;
            const auto value = readStateNumber (child.getProperty (kValueKey));
            child.setProperty (kValueKey, value.value_or (fallback), nullptr);
        }

        if (! found)
        {
            juce::ValueTree child (kParamType);
            child.setProperty (kIdKey, id, nullptr);
            child.setProperty (kValueKey, fallback, nullptr);
            state.appendChild (child, nullptr);
        }
    }
    return state;
}

} // namespace tinar
