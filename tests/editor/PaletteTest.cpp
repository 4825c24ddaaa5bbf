// The palette's values and the colours the look-and-feel sets.
#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

// Each palette entry is checked against its exact ARGB value, so changing any colour fails with
// that entry's name. This includes the aliases and the four ink copies, which must stay equal to
// the values of the colours they copy.
TEST (Palette, HoldsItsTwentyFourValuesWithCopiesMatchingTheirSources)
{
    // Each row holds a reference to the palette colour rather than a copy, so the check reads what
    // the palette itself holds. The name is streamed into the failure message.
    const struct { const char* name; const juce::Colour& colour; juce::uint32 argb; } table[] = {
        { "background", Palette::background, 0xff0e1015 },
        { "dialogBackground", Palette::dialogBackground, 0xff151820 },
        { "panelFill", Palette::panelFill, 0xff191d26 },
        { "outline", Palette::outline, 0xff282d3a },
        { "tooltipOutline", Palette::tooltipOutline, 0xff232833 },
        { "ink", Palette::ink, 0xffebe8e1 },
        { "accent", Palette::accent, 0xff848ef5 },
        { "strikeInk", Palette::strikeInk, 0xffebe8e1 },
        { "resonanceInk", Palette::resonanceInk, 0xffebe8e1 },
        { "driveInk", Palette::driveInk, 0xffebe8e1 },
        { "chaosInk", Palette::chaosInk, 0xffebe8e1 },
        { "hotAccent", Palette::hotAccent, 0xffe55b4d },
        { "backgroundAlias", Palette::backgroundAlias, 0xff0e1015 },
        { "panelFillAlias", Palette::panelFillAlias, 0xff191d26 },
        { "outlineAlias", Palette::outlineAlias, 0xff282d3a },
        { "inkAlias1", Palette::inkAlias1, 0xffebe8e1 },
        { "inkAlias2", Palette::inkAlias2, 0xffebe8e1 },
        { "textPrimary", Palette::textPrimary, 0xfff2f0ea },
        { "textSecondary", Palette::textSecondary, 0xff969daa },
        { "textFaint", Palette::textFaint, 0xff606776 },
        { "shade1", Palette::shade1, 0xff0a0c10 },
        { "shade2", Palette::shade2, 0xff242934 },
        { "shade3", Palette::shade3, 0xff222632 },
        { "shade4", Palette::shade4, 0xff181b24 },
    };
    // The count is pinned at compile time, so adding or dropping a row also forces the count and
    // the test name to change.
    static_assert (std::size (table) == 24);
    // The comparison is on the packed 32-bit ARGB integer, so a difference in alpha alone fails as
    // surely as one in red, green or blue.
    for (const auto& row : table)
        EXPECT_EQ (row.colour.getARGB(), row.argb) << row.name;
}

// Each colour ID the look-and-feel is expected to set is checked against the palette entry or
// literal it should hold.
TEST (TinarLookAndFeelColours, SetsTheTwentyTwoControlColours)
{
    // findColour is const, so a const instance is enough to read the colours back.
    const TinarLookAndFeel lookAndFeel;
    // Several combo and button fills are expected to be fully transparent; comparing by ARGB means
    // any non-zero alpha there fails.
    const auto transparent = juce::Colours::transparentBlack;
    // Expected colours are held by value here because two of them are built on the spot, the menu
    // background literal and white at 0.06 alpha, rather than taken from the palette.
    const struct { int id; juce::Colour colour; const char* name; } table[] = {
        { juce::ResizableWindow::backgroundColourId, Palette::background, "window background" },
        { juce::ComboBox::backgroundColourId, transparent, "combo background" },
        { juce::ComboBox::outlineColourId, transparent, "combo outline" },
        { juce::ComboBox::textColourId, Palette::textPrimary, "combo text" },
        { juce::ComboBox::arrowColourId, Palette::textSecondary, "combo arrow" },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xff12141c), "menu background" },
        { juce::PopupMenu::textColourId, Palette::textPrimary, "menu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha (0.06f), "menu highlight" },
        { juce::PopupMenu::highlightedTextColourId, Palette::textPrimary, "menu highlighted text" },
        { juce::PopupMenu::headerTextColourId, Palette::textFaint, "menu header" },
        { juce::TextButton::buttonColourId, transparent, "button" },
        { juce::TextButton::buttonOnColourId, transparent, "button on" },
        { juce::TextButton::textColourOffId, Palette::textSecondary, "button text off" },
        { juce::TextButton::textColourOnId, Palette::textPrimary, "button text on" },
        { juce::Label::textColourId, Palette::textFaint, "label text" },
        { juce::AlertWindow::backgroundColourId, Palette::dialogBackground, "alert background" },
        { juce::AlertWindow::textColourId, Palette::textPrimary, "alert text" },
        { juce::AlertWindow::outlineColourId, Palette::outline, "alert outline" },
        { juce::TextEditor::backgroundColourId, Palette::background, "text editor background" },
        { juce::TextEditor::textColourId, Palette::textPrimary, "text editor text" },
        { juce::TextEditor::outlineColourId, Palette::outline, "text editor outline" },
        { juce::TextEditor::focusedOutlineColourId, Palette::accent, "text editor focused outline" },
    };
    // Pins the number of checked IDs so the table and the test name cannot drift apart.
    static_assert (std::size (table) == 22);
    // Packed ARGB is compared, so the 0.06-alpha menu highlight must match in alpha as well as
    // colour.
    for (const auto& row : table)
        EXPECT_EQ (lookAndFeel.findColour (row.id).getARGB(), row.colour.getARGB()) << row.name;
}

} // namespace
} // namespace tinar
