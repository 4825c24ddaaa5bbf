/*
 * Draws the save button as a hover or press backing with a disk icon stroked on top. iconPath
 * builds the cut-corner outline, the open shutter and the open label around a centre, all within 5
 * units either way. paintButton strokes that path at the centre of the bounds.
 */
#include "editor/widgets/SaveIconButton.h"

#include "editor/Palette.h"

namespace tinar
{

SaveIconButton::SaveIconButton() : juce::Button ("Save Preset")
{
    setWantsKeyboardFocus (false);
    setTooltip ("Save current sound as a user preset");
}

juce::Path SaveIconButton::iconPath (juce::Point<float> c)
{
    const float x = c.x, y = c.y;
    juce::Path p;
    p.startNewSubPath (x - 5.0f, y - 5.0f); // the disk, its top right corner cut
    p.lineTo (x + 2.6f, y - 5.0f);
    p.lineTo (x + 5.0f, y - 2.6f);
    p.lineTo (x + 5.0f, y + 5.0f);
    p.lineTo (x - 5.0f, y + 5.0f);
    p.closeSubPath();
    p.startNewSubPath (x - 2.5f, y - 5.0f); // the shutter
    p.lineTo (x - 2.5f, y - 1.6f);
    p.lineTo (x + 1.8f, y - 1.6f);
    p.lineTo (x + 1.8f, y - 5.0f);
    p.startNewSubPath (x - 2.6f, y + 5.0f); // the label
    p.lineTo (x - 2.6f, y + 1.2f);
    p.lineTo (x + 2.6f, y + 1.2f);
    p.lineTo (x + 2.6f, y + 5.0f);
    return p;
}

void SaveIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    // The half-pixel inset keeps the rounded backing inside the bounds; jmax stops the size going
    // negative on bounds under 1 px.
    const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (b.getHeight() - 1.0f, 0.0f));
    if (highlighted || down)
    {
        // A press is brighter than a hover: 0.1 alpha against 0.06.
        g.setColour (juce::Colours::white.withAlpha (down ? 0.1f : 0.06f));
        g.fillRoundedRectangle (r, 6.0f);
    }

    g.setColour (highlighted ? Palette::textPrimary : Palette::textSecondary);
    // Mitered joins keep the disk's corners sharp. Square caps extend the open ends of the shutter
    // and label strokes.
    g.strokePath (iconPath (r.getCentre()),
                  juce::PathStrokeType (1.15f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

} // namespace tinar
