// The header's save button, drawn as a small disk.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

/** A button named "Save Preset" that draws a disk icon; its owner connects the click. */
class SaveIconButton : public juce::Button
{
public:
    SaveIconButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The icon's outline, shutter and label around `centre`, as one path of three sub-paths. */
    static juce::Path iconPath (juce::Point<float> centre);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveIconButton)
};

} // namespace tinar
