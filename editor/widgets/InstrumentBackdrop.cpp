/*
 * Paints the main page's backdrop and drives the velocity control's note flash. paint always fills
 * a radial gradient over the whole bounds, which lets the component declare itself opaque. Only
 * while mainPageShown does it add the glow and the picture placed by pictureArea. Each timer tick
 * calls pollNoteFlash on the VelCurveWidget, but only while the main page is set and the backdrop
 * is on screen.
 */
#include "editor/widgets/InstrumentBackdrop.h"

#include "editor/EditorStyle.h"
#include "editor/widgets/VelCurveWidget.h"

#include <TinarPictureData.h>

namespace tinar
{

namespace
{
constexpr int kTimerHz = 30;
constexpr float kCentreY = 0.468f;        // of the height
constexpr float kGlowShiftX = 14.0f;      // the glow and the picture sit a little left of centre
constexpr float kGlowRadius = 0.66f;      // of the height
constexpr float kPictureHeight = 0.685f;  // of the height
constexpr float kPictureOpacity = 0.98f;

const juce::Colour kCentreShade { 0xff13151b };
const juce::Colour kEdgeShade { 0xff0b0d12 };
const juce::Colour kGlow { 0xfff2f5fa };
const juce::Colour kGlowMiddle { 0xffe6ecf6 };
} // namespace

InstrumentBackdrop::InstrumentBackdrop (VelCurveWidget& display) : InstrumentBackdrop (display, loadEmbeddedPicture())
{
}

InstrumentBackdrop::InstrumentBackdrop (VelCurveWidget& display, juce::Image picture)
    : velocityDisplay (display), image (std::move (picture))
{
    setWantsKeyboardFocus (false);
    // Neither this component nor its children take clicks, so presses on bare backdrop pass to
    // whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
    startTimerHz (kTimerHz);
}

InstrumentBackdrop::~InstrumentBackdrop()
{
    stopTimer();
    image = {};
}

juce::Image InstrumentBackdrop::loadEmbeddedPicture()
{
    return juce::ImageCache::getFromMemory (TinarPictureData::instrument_png, TinarPictureData::instrument_pngSize);
}

void InstrumentBackdrop::setMainPageShown (bool shown)
{
    mainPageShown = shown;
    repaint();
}

void InstrumentBackdrop::timerCallback()
{
    // The note dot belongs to the main page: it is left as it is while another page shows.
    if (mainPageShown && isShowingOnScreen (*this))
        velocityDisplay.pollNoteFlash();
}

juce::Rectangle<float> InstrumentBackdrop::pictureArea (juce::Rectangle<float> b, const juce::Image& picture)
{
    const float gx = b.getCentreX() - kGlowShiftX, cy = b.getY() + kCentreY * b.getHeight();
    const float ih = kPictureHeight * b.getHeight();
    // The picture keeps its aspect ratio at 0.685 of the height. A 200 by 100 picture in a 300 px
    // tall backdrop comes out 205.5 tall and 411 wide. The jmax guards against an image of height
    // 0.
    const float iw = (float) picture.getWidth() / (float) juce::jmax (picture.getHeight(), 1) * ih;
    return { gx - iw / 2.0f, cy - ih / 2.0f, iw, ih };
}

void InstrumentBackdrop::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float h = b.getHeight();
    const float cx = b.getCentreX(), cy = b.getY() + kCentreY * h;

    // A radial gradient, from the centre shade at the focal point to the edge shade on a circle
    // through (cx, 0.98 h).
    g.setGradientFill (juce::ColourGradient (kCentreShade, cx, cy, kEdgeShade, cx, 0.98f * h, true));
    g.fillRect (b);

    if (! mainPageShown)
        return;

    const float gx = cx - kGlowShiftX, gr = kGlowRadius * h;
    // The glow fades to full transparency at radius gr, so the ellipse filled below shows no hard
    // edge.
    juce::ColourGradient glow (kGlow.withAlpha (0.075f), gx, cy, kGlow.withAlpha (0.0f), gx + gr, cy, true);
    glow.addColour (0.45, kGlowMiddle.withAlpha (0.025f));
    g.setGradientFill (glow);
    g.fillEllipse (gx - gr, cy - gr, 2.0f * gr, 2.0f * gr);

    if (image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (kPictureOpacity);
        g.drawImage (image, pictureArea (b, image), juce::RectanglePlacement::stretchToFit);
        // Restores full opacity so later drawing with this context is not dimmed.
        g.setOpacity (1.0f);
    }
}

} // namespace tinar
