/*
 * Keeps a timed one-line notice about tuning files that were not loaded. show builds the text and
 * arms a tick count, the owner's timer calls tick until the count runs out, and paint draws the
 * box only while ticks remain.
 */
#include "editor/TuningImportNotice.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"

namespace tinar
{

juce::String TuningImportNotice::messageFor (const juce::StringArray& fileNames, const juce::String& reason)
{
    // Two names and a reason give "a.scl, b.scl were not loaded: bad header"; a single name takes
    // "was".
    auto message = fileNames.joinIntoString (", ") + (fileNames.size() == 1 ? " was not loaded" : " were not loaded");
    if (reason.isNotEmpty())
        message << ": " << reason;
    return message;
}

void TuningImportNotice::show (const juce::StringArray& fileNames, const juce::String& reason)
{
    text = messageFor (fileNames, reason);
    ticksLeft = kTicksShown;
}

void TuningImportNotice::clear() noexcept
{
    ticksLeft = 0;
}

bool TuningImportNotice::tick() noexcept
{
    if (ticksLeft <= 0)
        return false;
    // True only on the tick that takes the count from 1 to 0; an idle notice always returns false.
    return --ticksLeft == 0;
}

juce::Rectangle<int> TuningImportNotice::area (int canvasWidth)
{
    // A canvas 1000 units wide puts the box at x 250 to 750, 50 units down.
    return { canvasWidth / 2 - 250, 50, 500, 20 };
}

void TuningImportNotice::paint (juce::Graphics& g, int canvasWidth) const
{
    if (! isShown())
        return;
    const auto box = area (canvasWidth).toFloat();
    g.setColour (Palette::background.withAlpha (0.94f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (Palette::hotAccent.withAlpha (0.85f));
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (Palette::textPrimary);
    g.setFont (makeFont (11.0f, false, 0.04f));
    // Text is inset 10 units on each side and ends in an ellipsis when it does not fit.
    g.drawText (text, area (canvasWidth).reduced (10, 0), juce::Justification::centred, true);
}

} // namespace tinar
