/*
 * Shows and edits the velocity-curve parameter as a response curve, with input velocity across the
 * plot and output up it. The curve is drawn as the input raised to 2.5 to the power of the
 * parameter value. A vertical drag between mouseDown and mouseUp moves the value from where the
 * press found it, inside one change gesture; the destructor ends that gesture if the widget closes
 * mid-drag. A double-click resets the value to 0. pollNoteFlash reads the processor's note-on
 * counter and last velocity and keeps a fading flash, which paint draws as a dot on the curve at
 * that velocity.
 */
#include "editor/widgets/VelCurveWidget.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "processor/TinarEngineProcessor.h"

#include <cmath>

namespace tinar
{

namespace
{
// Pointer travel per pixel in parameter units: 50 px moves the value by 0.6, or by 0.125 with
// Shift held.
constexpr float kDragPerPixel = 0.012f;
constexpr float kFineDragPerPixel = 0.0025f; // with Shift
// Each poll multiplies the flash by 0.9. From 1 it drops below kFlashVisible after 44 polls, and
// pollNoteFlash then snaps it to 0.
constexpr float kFlashFade = 0.9f;           // per tick
constexpr float kFlashVisible = 0.01f;
constexpr float kLinearBelow = 0.015f;       // shown as "LINEAR"

// Over the range -1 to 1 the exponent runs from 0.4 to 2.5. At 0 it is 1, which draws the
// diagonal.
float exponentFor (float v)
{
    return std::pow (2.5f, v);
}
} // namespace

VelCurveWidget::VelCurveWidget (TinarEngineProcessor& p)
    : processor (p), parameter (p.getValueTreeState().getParameter (kParameterIds[ParamIndex::velCurve]))
{
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTooltip ("Dynamic velocity curve: drag up/down to morph from soft logarithmic to aggressive exponential strike response");
}

VelCurveWidget::~VelCurveWidget()
{
    // Closed in the middle of a drag there is no mouse-up: end the gesture the press began.
    if (dragging && parameter != nullptr)
        parameter->endChangeGesture();
}

float VelCurveWidget::getCurveValue() const
{
    // The parameter holds a normalised value, converted here to the plain range used for dragging
    // and text; with no parameter the curve reads as 0.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

juce::String VelCurveWidget::valueText (float v)
{
    if (std::abs (v) < kLinearBelow)
        return "LINEAR";
    // Half away from zero, and no locale: the text is always "+0.50" or "-0.25".
    const long hundredths = std::lround (std::abs (v) * 100.0f);
    // For example, -0.256 rounds to 26 hundredths and gives "-0.26", and 1.0 gives "+1.00".
    const auto fraction = juce::String (hundredths % 100).paddedLeft ('0', 2);
    return juce::String (v < 0.0f ? "-" : "+") + juce::String (hundredths / 100) + "." + fraction;
}

VelCurveWidget::Layout VelCurveWidget::layout() const
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // From the top down: a title row up to 14 px, a gap up to 8 px and, at the bottom, a value row
    // up to 16 px. The plot takes what is left, inset 16 px on each side. For h = 120 the value
    // row sits at y + 104, and the plot starts at y + 26 and is 68 px tall.
    const int t = juce::jmin (h, 14);
    int r = h - t;
    const int g = juce::jmin (r, 8);
    r -= g;
    const int a = juce::jmin (r, 16);

    Layout l;
    l.title = { x, y, w, t };
    l.value = { x, y + t + g + r - a, w, a };
    const int pl = x + 16, pw = juce::jmax (w - 32, 0), pt = y + t + g + 4;
    const int ph = juce::jmax ((r - a) - juce::jmin (r - a, 6) - 8, 0);
    l.plot = { pl, pt, pw, ph };
    return l;
}

juce::Rectangle<int> VelCurveWidget::getPlotArea() const
{
    // The layout is recomputed from the current bounds on each call.
    return layout().plot;
}

//==============================================================================
void VelCurveWidget::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VelCurveWidget::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VelCurveWidget::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    dragStartY = e.position.y;
    // The start value is read from the parameter, so a drag is relative to wherever the value
    // already was.
    dragStartValue = getCurveValue();
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    repaint();
}

void VelCurveWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;
    const float k = e.mods.isShiftDown() ? kFineDragPerPixel : kDragPerPixel;
    // Screen y grows downward, so moving the pointer down raises the value; the result is clamped
    // to the range -1 to 1.
    const float v = juce::jlimit (-1.0f, 1.0f, dragStartValue + (e.position.y - dragStartY) * k);
    // The host-notifying setter takes a normalised value, hence the conversion.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    repaint();
}

void VelCurveWidget::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    if (parameter != nullptr)
        parameter->endChangeGesture();
    repaint();
}

void VelCurveWidget::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    // The reset is its own complete gesture, so the host records it as one change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
    parameter->endChangeGesture();
    repaint();
}

void VelCurveWidget::pollNoteFlash()
{
    // Relaxed loads are enough here because only a change in the counter matters. Several notes
    // between polls show only the last velocity.
    const int count = processor.noteOnCounter.load (std::memory_order_relaxed);
    if (count != lastNoteOnCount)
    {
        lastNoteOnCount = count;
        // The velocity is clamped to at least 0.02, so the dot never lands at the plot's corner.
        noteVelocity = juce::jlimit (0.02f, 1.0f, processor.lastVelocity.load (std::memory_order_relaxed));
        noteFlash = 1.0f;
        flashDirty = true;
    }
    else if (noteFlash > kFlashVisible)
    {
        noteFlash *= kFlashFade;
        // The fade snaps to 0 so that it ends and the repaints stop.
        if (! (noteFlash > kFlashVisible))
            noteFlash = 0.0f;
        flashDirty = true;
    }

    // Repainting happens only when the flash changed, so an idle widget is not redrawn on each
    // poll.
    if (flashDirty)
    {
        flashDirty = false;
        repaint();
    }
}

//==============================================================================
void VelCurveWidget::paint (juce::Graphics& g)
{
    const auto l = layout();
    const bool active = hovered || dragging;
    const float v = getCurveValue();
    const float e = exponentFor (v);
    const float pl = static_cast<float> (l.plot.getX()), pt = static_cast<float> (l.plot.getY());
    const float pw = static_cast<float> (l.plot.getWidth()), ph = static_cast<float> (l.plot.getHeight());
    const float pb = pt + ph, pr = pl + pw;
    // With e = 2.5, an input of 0.5 maps to about 0.18 of the plot height above the bottom.
    auto curveY = [&] (float in) { return pb - ph * std::pow (in, e); };

    g.setColour (Palette::textSecondary.withAlpha (0.96f));
    g.setFont (makeFont (9.5f, true, 0.18f));
    g.drawText ("VEL CURVE", l.title, juce::Justification::centred, true);

    // The brackets sit 3 px outside the plot and brighten while the widget is hovered or dragged.
    drawCornerBrackets (g, { pl - 3.0f, pt - 3.0f, juce::jmax (pw + 6.0f, 0.0f), juce::jmax (ph + 6.0f, 0.0f) }, 5.0f,
                        active ? 0.36f : 0.18f);

    g.setColour (juce::Colours::white.withAlpha (0.045f));
    // The three inner lines each way divide the plot into quarters.
    for (int i = 1; i <= 3; ++i)
    {
        g.drawVerticalLine (static_cast<int> (pl + pw * static_cast<float> (i) / 4.0f), pt, pb);
        g.drawHorizontalLine (static_cast<int> (pt + ph * static_cast<float> (i) / 4.0f), pl, pr);
    }

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The diagonal marks the linear response for comparison with the curve.
    g.drawLine (pl, pb, pr, pt, 0.85f);

    juce::Path curve, area;
    // The fill starts at the bottom-left, follows the same 33 points as the curve and closes along
    // the bottom edge.
    area.startNewSubPath (pl, pb);
    for (int j = 0; j <= 32; ++j)
    {
        const float in = juce::jmax (static_cast<float> (j) / 32.0f, 0.00001f);
        const juce::Point<float> p (pl + pw * in, curveY (in));
        if (j == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
        area.lineTo (p);
    }
    area.lineTo (pr, pb);
    area.closeSubPath();
    g.setColour (Palette::ink.withAlpha (0.065f));
    g.fillPath (area);
    g.setColour (active ? juce::Colours::white : Palette::ink);
    g.strokePath (curve, juce::PathStrokeType (1.75f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    auto dot = [&g] (juce::Point<float> centre, float radius)
    {
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    };
    // The handle marks where the curve passes at half input velocity, so it moves as the value
    // changes.
    const juce::Point<float> handle (pl + pw / 2.0f, curveY (0.5f));
    const auto c = active ? Palette::accent : Palette::ink;
    g.setColour (c.withAlpha (active ? 0.28f : 0.14f));
    dot (handle, 5.5f);
    g.setColour (c);
    dot (handle, 2.3f);

    if (noteFlash > kFlashVisible)
    {
        // The last note's velocity is placed on the current curve, and its alpha follows the
        // fading flash.
        const juce::Point<float> note (pl + pw * noteVelocity, curveY (noteVelocity));
        g.setColour (Palette::accent.withAlpha (0.28f * noteFlash));
        dot (note, 5.5f);
        g.setColour (Palette::accent.withAlpha (noteFlash));
        dot (note, 2.3f);
    }

    g.setColour (active ? Palette::textPrimary : Palette::textSecondary.withAlpha (0.85f));
    g.setFont (makeMonoFont (9.4f, false, 0.04f));
    g.drawText (valueText (v), l.value, juce::Justification::centred, true);
}

} // namespace tinar
