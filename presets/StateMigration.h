// Bringing a state saved by an older version up to the current parameter set.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tinar
{

/**
    A copy of `loaded` in which every ranged parameter of `processor` has a "PARAM" child with a
    finite number as its "value"; `loaded` itself is not changed. Missing children are appended
    in parameter order with the parameter's default, except that a missing `subBody` becomes 1.0
    when the saved `bodyAir` is below 0.08 and the saved `shellMix` below 0.1 (the older sound
    the low body replaced). A child whose value is not a finite number ("nan", "inf", "abc")
    counts as missing and takes the same value in its place. Existing values are kept as
    numbers, even out of range; a child with no value, and children of unknown identifiers,
    stay as they are.
*/
juce::ValueTree migrateState (const juce::ValueTree& loaded, const juce::AudioProcessor& processor);

/** The value of the child whose "id" is `parameterId`; `defaultValue` when there is none, it has no value or the value is not a finite number. */
float readSavedParamValue (const juce::ValueTree& state, const juce::String& parameterId, float defaultValue);

} // namespace tinar
