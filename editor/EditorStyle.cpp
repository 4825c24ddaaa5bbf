/*
 * Provides the shared styling helpers. It reads boolean style flags from component properties,
 * builds fonts by typeface name, tests whether a component is really on screen, and draws corner
 * brackets. makeFont and makeMonoFont each choose one of two names from typefaceNames and pass it
 * through makeNamedFont.
 */
#include "editor/EditorStyle.h"

#include "platform/BundledTypefaces.h"

namespace tinar
{

bool hasStyle (const juce::Component& component, const char* property)
{
    // The property's var is cast to bool, and an unset property falls back to false.
    return static_cast<bool> (component.getProperties().getWithDefault (property, false));
}

juce::Font makeNamedFont (const char* typefaceName, float height, float extraKerning)
{
    juce::Font font (typefaceName, height, juce::Font::plain);
    // A factor of zero or below leaves the font's default kerning untouched.
    if (extraKerning > 0.0f)
        font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font makeFont (float height, bool semiBold, float extraKerning)
{
    return makeNamedFont (semiBold ? typefaceNames::labelSemiBold : typefaceNames::labelLight, height, extraKerning);
}

juce::Font makeMonoFont (float height, bool semiBold, float extraKerning)
{
    return makeNamedFont (semiBold ? typefaceNames::monoSemiBold : typefaceNames::monoLight, height, extraKerning);
}

bool isShowingOnScreen (const juce::Component& component)
{
    // isShowing already covers the parent chain. The peer test adds the case of an open window
    // that is minimised.
    if (! component.isShowing())
        return false;
    auto* peer = component.getPeer();
    return peer != nullptr && ! peer->isMinimised();
}

void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> area, float length, float alpha)
{
    g.setColour (juce::Colours::white.withAlpha (alpha));
    const float l = area.getX(), t = area.getY(), r = area.getRight(), b = area.getBottom();
    // Each corner gets two 1-pixel lines running inward. For area (0,0,100,50) with length 6, the
    // top-left lines go from (0,0) to (6,0) and from (0,0) to (0,6).
    g.drawLine (l, t, l + length, t, 1.0f);
    g.drawLine (l, t, l, t + length, 1.0f);
    g.drawLine (r - length, t, r, t, 1.0f);
    g.drawLine (r, t, r, t + length, 1.0f);
    g.drawLine (l, b, l + length, b, 1.0f);
    g.drawLine (l, b - length, l, b, 1.0f);
    g.drawLine (r - length, b, r, b, 1.0f);
    g.drawLine (r, b - length, r, b, 1.0f);
}

} // namespace tinar
