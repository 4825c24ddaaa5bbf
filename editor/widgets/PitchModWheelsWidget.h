// The pitch-bend and modulation wheels at the left of the keyboard, with the bend-range readout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

class TinarEngineProcessor;

/**
 * The spring-back pitch wheel writes the editor's pitch bend; the modulation wheel writes the
 * "modWheel" parameter through the host-notifying path and takes over from MIDI controller 1,
 * whose values the timer moves into that parameter on every tick, shown or not. The readout
 * under the wheels sets "pitchBendRange" by scrolling or from a menu. Both wheels also show
 * bends and modulation arriving by MIDI.
 */
class PitchModWheelsWidget : public juce::Component,
                             public juce::TooltipClient,
                             private juce::Timer
{
public:
    explicit PitchModWheelsWidget (TinarEngineProcessor& processor);
    ~PitchModWheelsWidget() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    /** The bend ranges the readout steps through, in semitones. */
    static constexpr int kBendRanges[] = { 2, 5, 7, 12, 24 };

    enum Zone { none = 0, pitchZone = 1, modZone = 2, readoutZone = 3 };

    /** Where the readout is drawn, in local coordinates. */
    juce::Rectangle<int> getReadoutBounds() const;

    int getActiveWheel() const noexcept { return activeWheel; }
    int getHoveredZone() const noexcept { return hoveredZone; }
    float getPitchValue() const noexcept { return pitchValue; }
    float getModValue() const noexcept { return modValue; }
    int getBendRange() const noexcept { return bendRange; }

    void showBendRangeMenu();
    void onBendRangeChosen (int result);

private:
    void setWheelFromMouse (juce::Point<float> position);
    void setParameter (const char* id, float plainValue);
    void drawWheel (juce::Graphics&, juce::Rectangle<float> area, float value, const juce::String& label,
                    bool centreDetent, bool highlighted);
    void timerCallback() override;

    TinarEngineProcessor& processor;
    int activeWheel = 0;
    int hoveredZone = none;
    float pitchValue = 0.0f;
    float modValue = 0.0f;
    int bendRange = 2;
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchModWheelsWidget)
};

} // namespace tinar
