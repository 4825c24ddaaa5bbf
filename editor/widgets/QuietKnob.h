// The editor's one knob: a rotary slider bound to a parameter, with one line of text under it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tinar
{

/**
 * A labelled rotary control for one parameter of the tree. The ring is drawn by the look-and-feel
 * from the style properties on the inner slider; the knob draws only the line under it: the label
 * at rest, the parameter's value text while hovered or dragged. A drag of 135 pixels covers the
 * whole range; double-click and Alt-click return to the default.
 */
class QuietKnob : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    QuietKnob (juce::AudioProcessorValueTreeState& state, const char* parameterId, const juce::String& label,
               juce::Colour colour, bool bipolar, bool bypassZero);
    ~QuietKnob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void setTooltip (const juce::String& newTooltip) override;

    /** Marks the lead knob of a section: more and larger ring dots. */
    void setHero (bool shouldBeHero);

    /** Smaller strip and fonts; set before layout. */
    void setCompact (bool shouldBeCompact);

    /** The text under the ring as it is drawn now. */
    juce::String getShownText() const;

    juce::Slider& getSlider() noexcept { return slider; }
    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    bool isCompact() const noexcept { return compact; }

private:
    juce::String label;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::Rectangle<int> labelArea;
    bool hovered = false;
    bool dragging = false;
    bool compact = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuietKnob)
};

} // namespace tinar
