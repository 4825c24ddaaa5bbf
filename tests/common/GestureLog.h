// Records a parameter's change gestures, to check each begin is matched by one end.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tinar::test
{

/** Counts a parameter's change gestures and notes any begun inside another or ended twice. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            nested = nested || open > 0;
            ++open;
            ++begins;
        }
        else
        {
            unmatchedEnd = unmatchedEnd || open == 0;
            --open;
            ++ends;
        }
    }

    bool balanced() const { return open == 0 && ! nested && ! unmatchedEnd; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, open = 0;
    bool nested = false, unmatchedEnd = false;
};

} // namespace tinar::test
