/*
 * Builds a rotary slider bound to one tree parameter and draws one line of text beneath it. The
 * constructor styles the inner slider through its properties, which the look-and-feel reads, and
 * binds it with a SliderAttachment only when the id resolves. The knob also listens to the
 * slider's mouse events, so the ring and the text strip both count as the knob. The hovered and
 * dragging flags, set by those events and by the slider's drag callbacks, decide what getShownText
 * returns and which font paint uses. resized splits the bounds into the slider and a bottom strip
 * whose height depends on compact.
 */
#include "editor/widgets/QuietKnob.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"

namespace tinar
{

QuietKnob::QuietKnob (juce::AudioProcessorValueTreeState& state, const char* parameterId, const juce::String& labelText,
                      juce::Colour colour, bool bipolar, bool bypassZero)
    : label (labelText), parameter (state.getParameter (parameterId))
{
    setWantsKeyboardFocus (false);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.getProperties().set (styleProperty::bipolar, bipolar);
    slider.getProperties().set (styleProperty::bypassZero, bypassZero);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseDragSensitivity (135);

    // The default comes normalised and is converted to the plain range that the attached slider
    // works in.
    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

    // Each callback repaints the knob, so the text under the ring follows the value. Because
    // dragging is set for the whole drag, the value text stays shown even when the pointer leaves
    // the knob.
    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this] { dragging = true; repaint(); };
    slider.onDragEnd = [this] { dragging = false; repaint(); };

    // The slider's enter and exit events reach mouseEnter and mouseExit here, so hovering the ring
    // sets hovered as well.
    slider.addMouseListener (this, false);
    addAndMakeVisible (slider);

    // Attaching to an id the tree lacks would dereference a null parameter: such a knob stays unbound.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
}

QuietKnob::~QuietKnob()
{
    slider.removeMouseListener (this);
    // Closed in the middle of a drag, the slider never sees its mouse-up and neither it nor the
    // attachment ends the change gesture: the host would keep the parameter touched.
    if (dragging && parameter != nullptr)
        parameter->endChangeGesture();
    dragging = false;
    // The attachment is released first, while the slider it is bound to still exists.
    attachment.reset();
}

void QuietKnob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void QuietKnob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

juce::String QuietKnob::getShownText() const
{
    if (! (hovered || dragging))
        return label;
    if (parameter != nullptr)
        return parameter->getCurrentValueAsText();
    // An unbound slider shows its own value with two decimals, for example 0.5 as "0.50".
    return juce::String (slider.getValue(), 2);
}

void QuietKnob::paint (juce::Graphics& g)
{
    if (hovered || dragging)
    {
        g.setColour (Palette::textPrimary);
        g.setFont (makeMonoFont (compact ? 8.8f : 9.6f, false, 0.01f));
    }
    else
    {
        g.setColour (Palette::textSecondary.withAlpha (compact ? 0.88f : 0.82f));
        g.setFont (makeFont (compact ? 8.4f : 8.8f, false, compact ? 0.14f : 0.11f));
    }
    // The text stays on one line and is squeezed down to 82% width before it is truncated.
    g.drawFittedText (getShownText(), labelArea, juce::Justification::centred, 1, 0.82f);
}

// A compact knob with h = 50 gets an 11 px strip at y 39 and a slider at (0, 2, w, 37). A normal
// knob gets a 14 px strip and a slider 36 px tall. jmin keeps the strip inside very short knobs.
void QuietKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    if (compact)
    {
        const int strip = juce::jmin (h, 11);
        labelArea = { 0, h - strip, w, strip };
        slider.setBounds (0, 2, w, juce::jmax (h - strip - 2, 0));
    }
    else
    {
        const int strip = juce::jmin (h, 14);
        labelArea = { 0, h - strip, w, strip };
        slider.setBounds (0, 0, w, h - strip);
    }
}

// The slider covers most of the knob and is what sits under the pointer, so it needs the tooltip
// too.
void QuietKnob::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    slider.setTooltip (newTooltip);
}

void QuietKnob::setHero (bool shouldBeHero)
{
    // The ring is painted by the slider, so it is the slider that must repaint.
    slider.getProperties().set (styleProperty::hero, shouldBeHero);
    slider.repaint();
}

void QuietKnob::setCompact (bool shouldBeCompact)
{
    // Compact changes both the layout and the fonts, so the bounds are recomputed and the knob
    // redrawn at once.
    compact = shouldBeCompact;
    resized();
    repaint();
}

} // namespace tinar
