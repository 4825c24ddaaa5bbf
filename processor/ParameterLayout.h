// The 131 automatable parameters of the instrument.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tinar
{

/** Builds the parameter layout from kParameterSpecs, in its order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Item texts of the choice parameters, in index order. */
juce::StringArray profileChoiceNames();
juce::StringArray lfoShapeChoiceNames();
juce::StringArray modTargetChoiceNames();
juce::StringArray tuningScaleChoiceNames();
juce::StringArray tuningRootChoiceNames();
juce::StringArray mpeBendRangeChoiceNames();
juce::StringArray arpDivisionChoiceNames();
juce::StringArray arpModeChoiceNames();

} // namespace tinar
