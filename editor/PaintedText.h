// One text a page paints over its controls: a title or caption in one of the two page styles.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

/**
 * A page's painted text with its box in design units. Pages list them so the painting and the
 * checks that every text fits its box read the same table.
 */
struct PaintedText
{
    enum class Style { section, caption };

    juce::String text;
    juce::Rectangle<int> box;
    Style style = Style::section;
    juce::Justification justification = juce::Justification::centredLeft;

    /** The font the text is drawn with. */
    juce::Font font() const;

    /** Draws the text in its style, ending in an ellipsis when it does not fit its box. */
    void paint (juce::Graphics& g) const;
};

} // namespace tinar
