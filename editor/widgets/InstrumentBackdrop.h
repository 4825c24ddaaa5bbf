// The main page's background: a dark gradient, a soft glow and the picture of the instrument.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

class VelCurveWidget;

/**
 * Lies behind the main page's controls and takes no clicks. On other pages it shows only the
 * gradient. Its 30 Hz timer also drives the velocity control's note dot, so that dot fades only
 * while the main page is on screen.
 */
class InstrumentBackdrop : public juce::Component,
                           public juce::Timer
{
public:
    /** With the picture embedded in the plug-in. */
    explicit InstrumentBackdrop (VelCurveWidget& velocityDisplay);
    /** With another picture; an invalid one leaves only the gradient and the glow. */
    InstrumentBackdrop (VelCurveWidget& velocityDisplay, juce::Image picture);
    ~InstrumentBackdrop() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Set by the canvas when the view changes; repaints. */
    void setMainPageShown (bool shown);
    bool isMainPageShown() const noexcept { return mainPageShown; }

    const juce::Image& getPicture() const noexcept { return image; }

    /** The embedded "instrument.png", decoded once through the image cache. */
    static juce::Image loadEmbeddedPicture();

    /** Where the picture goes in a backdrop of `bounds`. */
    static juce::Rectangle<float> pictureArea (juce::Rectangle<float> bounds, const juce::Image& picture);

private:
    VelCurveWidget& velocityDisplay;
    juce::Image image;
    bool mainPageShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentBackdrop)
};

} // namespace tinar
