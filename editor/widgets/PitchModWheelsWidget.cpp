/*
 * Draws a spring-loaded pitch wheel, a mod wheel and a bend-range readout, and maps the mouse onto
 * them. mouseMove keeps hoveredZone for the cursor, highlight and tooltip. mouseDown picks
 * activeWheel, which mouseDrag and setWheelFromMouse then follow until mouseUp springs the pitch
 * wheel back to 0. Mod and bend-range changes go through setParameter to the host, while pitch
 * bend goes through the processor. The 30 Hz timer forwards pending controller-1 values and copies
 * the processor's pitch, mod and range into pitchValue, modValue and bendRange for paint.
 */
#include "editor/widgets/PitchModWheelsWidget.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "processor/TinarEngineProcessor.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr int kTimerHz = 30;
constexpr float kChange = 0.005f; // smaller moves from MIDI are not redrawn
// Wheel layout in pixels: the pitch wheel spans x 16..34 and the mod wheel 54..72, both starting
// at y 8. The hit tests below widen these by a few pixels.
constexpr int kPitchX = 16, kModX = 54, kWheelTop = 8, kWheelWidth = 18;

const char* modWheelId() { return kParameterIds[ParamIndex::modWheel]; }
const char* bendRangeId() { return kParameterIds[ParamIndex::pitchBendRange]; }

juce::String plusMinus()
{
    return juce::String::fromUTF8 ("\xc2\xb1");
}
} // namespace

PitchModWheelsWidget::PitchModWheelsWidget (TinarEngineProcessor& p) : processor (p)
{
    setWantsKeyboardFocus (false);
    setOpaque (true);
    startTimerHz (kTimerHz);
}

PitchModWheelsWidget::~PitchModWheelsWidget()
{
    stopTimer();
    // Closed while the pitch wheel is held there is no mouse-up: spring it back, or the bend stays.
    if (activeWheel == pitchZone)
        processor.setUiPitchBend (0.0f);
    // The menu would outlive the widget otherwise (a menu only checks its target when the mouse
    // moves); its callback then finds no widget.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

juce::Rectangle<int> PitchModWheelsWidget::getReadoutBounds() const
{
    // The readout sits 2 px in from the left and bottom. The hover, click and scroll tests each
    // use a slightly larger box around it.
    return { 2, juce::roundToInt (static_cast<float> (getHeight()) - 17.0f), 46, 15 };
}

juce::String PitchModWheelsWidget::getTooltip()
{
    // The text follows the zone mouseMove last stored, so it is empty off the wheels and the
    // readout.
    switch (hoveredZone)
    {
        case pitchZone: return "Pitch Bend wheel (bipolar spring-loaded bend)";
        case modZone: return "Modulation wheel (CC1): destination and depth configured per preset in the MOD tab";
        case readoutZone: return "Pitch Bend range selector: click or scroll to set range (+/-1 to +/-24 st)";
        default: return {};
    }
}

void PitchModWheelsWidget::setParameter (const char* id, float plainValue)
{
    // convertTo0to1 turns the plain value into the parameter's normalised range. An unknown id
    // does nothing.
    if (auto* parameter = processor.getValueTreeState().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

//==============================================================================
void PitchModWheelsWidget::mouseMove (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y, h = static_cast<float> (getHeight());
    int zone = none;
    // The readout box is tested first, so it wins where it overlaps the bottom of the wheel zones.
    if (x >= 0.0f && x < 50.0f && y >= h - 19.0f && y < h)
        zone = readoutZone;
    else if (y < juce::jmax (h - 23.0f, 0.0f) + 6.0f && y >= 6.0f)
        zone = (x >= 14.0f && x < 36.0f) ? pitchZone : ((x >= 52.0f && x < 74.0f) ? modZone : none);

    if (zone == hoveredZone)
        return;
    hoveredZone = zone;
    setMouseCursor (zone == readoutZone ? juce::MouseCursor::PointingHandCursor
                                        : (zone == none ? juce::MouseCursor::NormalCursor : juce::MouseCursor::UpDownResizeCursor));
    repaint();
}

void PitchModWheelsWidget::mouseExit (const juce::MouseEvent&)
{
    if (hoveredZone == none)
        return;
    hoveredZone = none;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void PitchModWheelsWidget::mouseDown (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y, h = static_cast<float> (getHeight());
    if (x >= -1.0f && x < 51.0f && y >= h - 20.0f && y < h + 1.0f)
    {
        showBendRangeMenu();
        return;
    }

    // below is true under the wheels, from h - 16 down (for heights of 21 and more), where the MOD
    // label sits.
    const bool below = y >= juce::jmax (h - 21.0f, 0.0f) + 5.0f;
    const bool onPitch = x >= 13.0f && x < 37.0f && y >= 5.0f;
    const bool onMod = x >= 51.0f && x < 75.0f && y >= 5.0f;
    if (e.mods.isRightButtonDown() && onPitch && ! below)
    {
        showBendRangeMenu();
        return;
    }

    // Cleared first so that a press away from the wheels leaves a later drag with nothing to move.
    activeWheel = none;
    if (! below && (onPitch || onMod))
    {
        activeWheel = onPitch ? pitchZone : modZone;
        setWheelFromMouse (e.position);
    }
}

void PitchModWheelsWidget::mouseDrag (const juce::MouseEvent& e)
{
    setWheelFromMouse (e.position);
}

void PitchModWheelsWidget::mouseUp (const juce::MouseEvent&)
{
    if (activeWheel == pitchZone)
    {
        processor.setUiPitchBend (0.0f);
        pitchValue = 0.0f;
        repaint();
    }
    activeWheel = none;
}

void PitchModWheelsWidget::setWheelFromMouse (juce::Point<float> position)
{
    if (activeWheel == none)
        return;

    const float travel = juce::jmax (static_cast<float> (getHeight()) - 33.0f, 0.0f);
    // travel is the usable height: y 11 gives 1 and y = travel + 11 gives 0. With a height of 100,
    // travel is 67 and y 44.5 gives 0.5, which the pitch wheel turns into a bend of 0.
    const float v = juce::jlimit (0.0f, 1.0f, (travel + 11.0f - position.y) / juce::jmax (travel, 1.0f));
    if (activeWheel == pitchZone)
    {
        processor.setUiPitchBend (2.0f * v - 1.0f);
        pitchValue = 2.0f * v - 1.0f;
    }
    else
    {
        processor.midiModWheel.store (-1.0f, std::memory_order_relaxed); // the mouse takes over from controller 1
        setParameter (modWheelId(), v);
        modValue = v;
    }
    repaint();
}

void PitchModWheelsWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float x = e.position.x, y = e.position.y, h = static_cast<float> (getHeight());
    const bool overReadout = x >= -2.0f && x < 52.0f && y >= h - 21.0f && y < h + 2.0f;
    if (! overReadout || std::abs (wheel.deltaY) <= 0.01f)
    {
        // Away from the readout, or with a negligible vertical delta, the event goes on to the
        // base class.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    int i = 0;
    // If bendRange matches no entry, stepping starts from the first one.
    for (int k = 0; k < static_cast<int> (std::size (kBendRanges)); ++k)
        if (kBendRanges[k] == bendRange)
            i = k;
    // Moves one entry per wheel event whatever the delta size, held at both ends of the list.
    i = juce::jlimit (0, static_cast<int> (std::size (kBendRanges)) - 1, i + (wheel.deltaY > 0.0f ? 1 : -1));
    setParameter (bendRangeId(), static_cast<float> (kBendRanges[i]));
}

//==============================================================================
void PitchModWheelsWidget::showBendRangeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("PITCH BEND RANGE");
    for (int v : kBendRanges)
        menu.addItem (v, plusMinus() + juce::String (v) + " st", true, v == bendRange);

    const auto area = localAreaToGlobal (getReadoutBounds());
    // Set before showing so the destructor knows to dismiss the menu; the callback clears it.
    menuOpen = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area).withMinimumWidth (116),
                        [safe = juce::Component::SafePointer<PitchModWheelsWidget> (this)] (int result)
                        {
                            // The SafePointer is null if the widget was deleted first, and the
                            // result is then dropped.
                            if (auto* widget = safe.getComponent())
                            {
                                widget->menuOpen = false;
                                widget->onBendRangeChosen (result);
                            }
                        });
}

void PitchModWheelsWidget::onBendRangeChosen (int result)
{
    // 0 means the menu closed with no choice.
    if (result > 0)
        setParameter (bendRangeId(), static_cast<float> (result));
}

//==============================================================================
void PitchModWheelsWidget::timerCallback()
{
    // Controller 1 reaches the parameter and the host on every tick, shown or not.
    const float m = processor.pendingMidiModWheel.exchange (-1.0f, std::memory_order_relaxed);
    if (m >= 0.0f)
        setParameter (modWheelId(), m);

    if (! isShowingOnScreen (*this))
        return;

    const float p = processor.uiPitchBend.load (std::memory_order_relaxed);
    const float m2 = processor.getModWheelValue();
    int r = 2;
    // Falls back to 2 semitones when the range parameter has no raw value.
    if (const auto* raw = processor.rawParameterValues[ParamIndex::pitchBendRange])
        r = static_cast<int> (std::lround (raw->load (std::memory_order_relaxed)));

    // Repaints only when a wheel moved more than 0.005 or the range changed.
    if (std::abs (p - pitchValue) > kChange || std::abs (m2 - modValue) > kChange || r != bendRange)
    {
        pitchValue = p;
        modValue = m2;
        bendRange = r;
        repaint();
    }
}

//==============================================================================
void PitchModWheelsWidget::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Below 44 by 32, nothing is drawn.
    if (w < 44.0f || h < 32.0f)
        return;

    g.setColour (juce::Colour (0xff0a0c10));
    g.fillRect (getLocalBounds());
    g.setColour (juce::Colour (0xff1e222b));
    g.fillRect (0.0f, 0.0f, w, 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.38f), 0.0f, 1.0f,
                                             juce::Colours::transparentBlack, 0.0f, 6.0f, false));
    g.fillRect (0.0f, 1.0f, w, 5.0f);

    const float wheelHeight = h - 27.0f;
    drawWheel (g, { static_cast<float> (kPitchX), static_cast<float> (kWheelTop), static_cast<float> (kWheelWidth), wheelHeight },
               0.5f + 0.5f * pitchValue, {}, true, hoveredZone == pitchZone || activeWheel == pitchZone);
    drawWheel (g, { static_cast<float> (kModX), static_cast<float> (kWheelTop), static_cast<float> (kWheelWidth), wheelHeight },
               modValue, "MOD", false, hoveredZone == modZone || activeWheel == modZone);

    g.setColour (hoveredZone == readoutZone ? Palette::accent : Palette::textSecondary.withAlpha (0.84f));
    g.setFont (makeFont (8.4f, false, 0.08f));
    g.drawText ("PB " + plusMinus() + juce::String (bendRange), getReadoutBounds(), juce::Justification::centred, false);
}

void PitchModWheelsWidget::drawWheel (juce::Graphics& g, juce::Rectangle<float> a, float value, const juce::String& label,
                                      bool centreDetent, bool highlighted)
{
    g.setColour (juce::Colour (0xff06070a));
    g.fillRoundedRectangle (a, 2.5f);

    const juce::Rectangle<float> i (a.getX() + 2.0f, a.getY() + 2.0f, juce::jmax (a.getWidth() - 4.0f, 0.0f),
                                    juce::jmax (a.getHeight() - 4.0f, 0.0f));
    juce::ColourGradient cylinder (juce::Colour (0xff0c0e13), i.getX(), i.getY(), juce::Colour (0xff0c0e13), i.getX(), i.getBottom(), false);
    cylinder.addColour (0.22, juce::Colour (0xff1a1e27));
    cylinder.addColour (0.5, highlighted ? juce::Colour (0xff282e3b) : juce::Colour (0xff222732));
    cylinder.addColour (0.78, juce::Colour (0xff171b23));
    g.setGradientFill (cylinder);
    g.fillRoundedRectangle (i, 1.8f);

    g.setColour (juce::Colours::black.withAlpha (0.28f));
    // Five ridges at sixths of the inner height.
    for (int n = 1; n <= 5; ++n)
        g.drawHorizontalLine (static_cast<int> (i.getY() + i.getHeight() * static_cast<float> (n) / 6.0f), i.getX() + 2.0f, i.getRight() - 2.0f);

    // The pitch wheel shows a centre line; the mod wheel shows a fill rising from the bottom by
    // its value.
    if (centreDetent)
    {
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawHorizontalLine (static_cast<int> (i.getY() + i.getHeight() / 2.0f), i.getX() + 1.0f, i.getRight() - 1.0f);
    }
    else if (value > 0.01f)
    {
        g.setColour (Palette::ink.withAlpha (0.16f));
        g.fillRoundedRectangle (i.getX(), i.getBottom() - i.getHeight() * value, i.getWidth(), i.getHeight() * value, 1.5f);
    }

    // The marker's top edge, placed so a 3.2 px marker touches the inner top at value 1 and sits
    // on the inner bottom at 0.
    const float my = (i.getBottom() - 3.2f) - juce::jlimit (0.0f, 1.0f, value) * (i.getHeight() - 3.2f);
    // Rest is the middle for the pitch wheel and 0 for the mod wheel, within 0.015. A wheel away
    // from rest gets a halo and a white marker.
    const bool atRest = (centreDetent ? std::abs (value - 0.5f) : value) <= 0.015f;
    if (atRest)
    {
        g.setColour (highlighted ? juce::Colours::white : Palette::ink.withAlpha (0.85f));
    }
    else
    {
        g.setColour (Palette::ink.withAlpha (0.22f));
        g.fillRoundedRectangle (i.getX() - 0.5f, my - 1.5f, i.getWidth() + 1.0f, 6.2f, 2.0f);
        g.setColour (juce::Colours::white);
    }
    g.fillRoundedRectangle (i.getX() + 1.0f, my, i.getWidth() - 2.0f, 3.2f, 1.2f);

    g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.16f : 0.07f));
    g.drawRoundedRectangle (a.getX() + 0.4f, a.getY() + 0.4f, juce::jmax (a.getWidth() - 0.8f, 0.0f),
                            juce::jmax (a.getHeight() - 0.8f, 0.0f), 2.5f, 0.75f);

    if (label.isNotEmpty())
    {
        g.setColour (highlighted ? Palette::textPrimary : Palette::textSecondary.withAlpha (0.84f));
        g.setFont (makeFont (8.6f, false, 0.14f));
        // The label box is 20 px wider than the wheel and 3 px below it, with its edges truncated
        // to whole pixels.
        g.drawText (label,
                    juce::Rectangle<float> (std::trunc (a.getX() - 10.0f), std::trunc (a.getY() + a.getHeight() + 3.0f),
                                            std::trunc (a.getWidth() + 20.0f), 12.0f),
                    juce::Justification::centred, true);
    }
}

} // namespace tinar
