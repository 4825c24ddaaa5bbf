// Fonts, style properties and small drawing helpers shared by every editor drawing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

/** Boolean component properties that choose how the look-and-feel draws a control. */
namespace styleProperty
{
    inline constexpr const char* bipolar = "bipolar";                 // knob slider: value drawn from the centre
    inline constexpr const char* bypassZero = "bypassZero";           // knob slider: drawn off near the minimum
    inline constexpr const char* hero = "hero";                       // knob slider: lead knob of a section
    inline constexpr const char* ledToggle = "ledToggle";             // text button drawn as an LED toggle
    inline constexpr const char* ledLeftAlign = "ledLeftAlign";       // LED at the button's left edge
    inline constexpr const char* actionUnderline = "actionUnderline"; // text button with an underline
    inline constexpr const char* presetTitle = "presetTitle";         // header title button font
}

/** The property's value on the component, false when it is not set. */
bool hasStyle (const juce::Component& component, const char* property);

/** Every editor font is made here: the typeface by name, plain, extra kerning only when > 0. */
juce::Font makeNamedFont (const char* typefaceName, float height, float extraKerning);

/** The label family ("Bahnschrift SemiLight" / "Bahnschrift SemiBold"). */
juce::Font makeFont (float height, bool semiBold, float extraKerning);

/** The number family ("Cascadia Mono SemiLight" / "Cascadia Mono SemiBold"). */
juce::Font makeMonoFont (float height, bool semiBold, float extraKerning);

/** True while the component shows in a window that is not minimised: when editor timers do their work. */
bool isShowingOnScreen (const juce::Component& component);

/** Two white lines of `length` at each corner of `area`, at `alpha`; nothing else. */
void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> area, float length, float alpha);

} // namespace tinar
