// The short note the canvas shows when a tuning file it was given could not be loaded.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

/**
 * Names the refused file and says it was not loaded, for a few seconds of the canvas's timer,
 * so a failed import does not look like a successful one. It changes nothing else.
 */
class TuningImportNotice
{
public:
    static constexpr int kTicksShown = 60; // 6 s of the canvas's 10 Hz timer

    /** Replaces any notice shown; the reason is given for a single file only. */
    void show (const juce::StringArray& fileNames, const juce::String& reason);
    void clear() noexcept;

    /** One tick of the canvas's timer; true when the notice just went away. */
    bool tick() noexcept;

    bool isShown() const noexcept { return ticksLeft > 0; }
    const juce::String& getText() const noexcept { return text; }

    /** The box it takes, in the canvas's design units, centred under the header. */
    static juce::Rectangle<int> area (int canvasWidth);

    void paint (juce::Graphics& g, int canvasWidth) const;

    static juce::String messageFor (const juce::StringArray& fileNames, const juce::String& reason);

private:
    juce::String text;
    int ticksLeft = 0;
};

} // namespace tinar
