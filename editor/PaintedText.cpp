#include "editor/PaintedText.h"

#include "editor/PageBuilder.h"

namespace tinar
{

juce::Font PaintedText::font() const
{
    // The page styles set colour and font together on a context: read the font back from a scratch one.
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (scratch);
    if (style == Style::section)
        pageText::useSectionStyle (g);
    else
        pageText::useCaptionStyle (g);
    return g.getCurrentFont();
}

void PaintedText::paint (juce::Graphics& g) const
{
    if (style == Style::section)
        pageText::useSectionStyle (g);
    else
        pageText::useCaptionStyle (g);
    g.drawText (text, box, justification, true);
}

} // namespace tinar
