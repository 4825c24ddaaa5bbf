// The MOD page's additive partial gains: 16 bars 0..2, drawn with the mouse or set from five shapes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Shows the 16 additive bars, dimmed while "additiveMix" is low; a press or drag sets the bar under
 * the mouse to the mouse height. A 20 Hz timer repaints when the processor's state counter moved.
 */
class AdditiveBarsWidget : public juce::Component,
                           private juce::Timer
{
public:
    enum Shape { flat = 0, odd, vowel, octaves, random };

    explicit AdditiveBarsWidget (TinarEngineProcessor& processor);
    ~AdditiveBarsWidget() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Writes one of the preset shapes (anything above `random` is `random`) and makes the layer heard. */
    void applyShape (int shape);

    /** Where the bars stand: left, top, width and the height from the top to the base line (gain 0). */
    juce::Rectangle<float> getPlotArea() const;

private:
    void applyMouseAt (juce::Point<float> position);

    TinarEngineProcessor& processor;
    int32_t shownStateCounter = 0;
    uint32_t randomState = 0xc0ffee11u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdditiveBarsWidget)
};

} // namespace tinar
