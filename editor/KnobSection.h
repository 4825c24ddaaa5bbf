// One titled group of knobs on a page.
#pragma once

#include "editor/widgets/QuietKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tinar
{

/** A page's knob group; `area` is written by the layout of the page shown and stays zero until then. */
struct KnobSection
{
    juce::String title;
    juce::Rectangle<int> area;
    std::vector<std::unique_ptr<QuietKnob>> knobs;

    void setKnobsVisible (bool visible);

    /** Draws every knob of the group in its compact form. */
    void setKnobsCompact();
};

} // namespace tinar
