// The main page's velocity-response control: the curve itself, bent by dragging.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Shows out = in^(2.5^v) for the "velCurve" value v and changes v by vertical drags (down bends the
 * curve down); a double-click returns it to the straight line. A fading dot marks where the last
 * note's velocity fell; its owner's timer drives it through `pollNoteFlash`.
 */
class VelCurveWidget : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    explicit VelCurveWidget (TinarEngineProcessor& processor);
    ~VelCurveWidget() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Follows the processor's note-on counter and fades the note dot; call 30 times a second. */
    void pollNoteFlash();

    /** The parameter's plain value, 0 without a parameter. */
    float getCurveValue() const;

    /** The text under the curve for a value: "LINEAR" near 0, else signed with 2 decimals. */
    static juce::String valueText (float v);

    /** Where the curve is plotted, in local coordinates. */
    juce::Rectangle<int> getPlotArea() const;

    float getNoteFlash() const noexcept { return noteFlash; }
    float getNoteVelocity() const noexcept { return noteVelocity; }

private:
    struct Layout
    {
        juce::Rectangle<int> title, value, plot;
    };
    Layout layout() const;

    TinarEngineProcessor& processor;
    juce::RangedAudioParameter* parameter = nullptr;
    bool hovered = false;
    bool dragging = false;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    int lastNoteOnCount = 0;
    float noteVelocity = 0.75f;
    float noteFlash = 0.0f;
    bool flashDirty = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelCurveWidget)
};

} // namespace tinar
