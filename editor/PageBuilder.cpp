/*
 * Sets up each control the same way: style it, bind it to the parameter tree when it has a
 * parameter, then add it visible to the parent. The layout helpers take cell rectangles computed
 * from a section's area and knob count and give cell i to knob i. pageText sets colour and font
 * together for the two text styles.
 */
#include "editor/PageBuilder.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"

namespace tinar
{

// Only references are stored, so the parent and the tree must outlive the builder.
PageBuilder::PageBuilder (juce::Component& parentComponent, juce::AudioProcessorValueTreeState& state)
    : parent (parentComponent), apvts (state)
{
}

// The knob is built with the tree and parameter id, so it binds itself. No separate attachment is
// needed.
std::unique_ptr<QuietKnob> PageBuilder::makeKnob (const char* parameterId, const juce::String& label, juce::Colour colour,
                                                  bool bipolar, bool bypassZero, const juce::String& tooltip)
{
    auto knob = std::make_unique<QuietKnob> (apvts, parameterId, label, colour, bipolar, bypassZero);
    if (tooltip.isNotEmpty())
        knob->setTooltip (tooltip);
    parent.addAndMakeVisible (*knob);
    return knob;
}

// The knob lives behind a unique_ptr, so the returned reference stays valid when the vector grows.
QuietKnob& PageBuilder::addKnob (KnobSection& section, const char* parameterId, const juce::String& label, juce::Colour colour,
                                 bool bipolar, bool bypassZero, const juce::String& tooltip)
{
    section.knobs.push_back (makeKnob (parameterId, label, colour, bipolar, bypassZero, tooltip));
    return *section.knobs.back();
}

void PageBuilder::setupComboBox (juce::ComboBox& box, const juce::StringArray& items, const char* parameterId,
                                 const juce::String& tooltip, std::unique_ptr<ComboAttachment>& holder)
{
    // Ids start at 1 because JUCE reserves id 0 for "nothing selected". The third choice gets id
    // 3.
    box.addItemList (items, 1);
    box.setWantsKeyboardFocus (false);
    box.setTooltip (tooltip);
    // The old attachment is destroyed before the new one binds, so calling this again on the same
    // holder rebinds the box.
    holder.reset();
    holder = std::make_unique<ComboAttachment> (apvts, parameterId, box);
    parent.addAndMakeVisible (box);
}

void PageBuilder::styleTextButton (juce::TextButton& button, const juce::String& tooltip, bool toggles)
{
    button.setWantsKeyboardFocus (false);
    button.setClickingTogglesState (toggles);
    button.setTooltip (tooltip);
    // A flag property the look-and-feel reads to pick the drawing style: LED for toggles,
    // underline for actions.
    button.getProperties().set (toggles ? styleProperty::ledToggle : styleProperty::actionUnderline, true);
    parent.addAndMakeVisible (button);
}

void PageBuilder::setupLedToggle (juce::TextButton& button, const char* parameterId, juce::Colour onTextColour,
                                  const juce::String& tooltip, std::unique_ptr<ButtonAttachment>& holder)
{
    button.setWantsKeyboardFocus (false);
    button.setClickingTogglesState (true);
    // Both fills are transparent, so only the text colour shows whether the toggle is on.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    button.setColour (juce::TextButton::textColourOnId, onTextColour);
    button.getProperties().set (styleProperty::ledToggle, true);
    button.setTooltip (tooltip);
    holder.reset();
    holder = std::make_unique<ButtonAttachment> (apvts, parameterId, button);
    parent.addAndMakeVisible (button);
}

void PageBuilder::setupActionButton (juce::TextButton& button, const juce::String& tooltip)
{
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, Palette::textSecondary.brighter (0.1f));
    button.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    button.getProperties().set (styleProperty::actionUnderline, true);
    button.setTooltip (tooltip);
    parent.addAndMakeVisible (button);
}

void PageBuilder::setupLinkButton (juce::HyperlinkButton& link)
{
    link.setWantsKeyboardFocus (false);
    link.setFont (makeFont (12.2f, false, 0.03f), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, Palette::ink);
    parent.addAndMakeVisible (link);
}

void PageBuilder::layoutSectionGrid (KnobSection& section, int columns, int topInset, int largestKnob, int fixedKnob,
                                     bool centreLastRow)
{
    // Cell order is placement order: the first knob added to the section gets the first cell.
    const auto cells = sectionGridCells (section.area, static_cast<int> (section.knobs.size()),
                                         { columns, topInset, largestKnob, fixedKnob, centreLastRow });
    for (size_t i = 0; i < cells.size(); ++i)
        section.knobs[i]->setBounds (cells[i]);
}

// Same mapping as the grid, with the cells coming from the hero layout instead.
void PageBuilder::layoutHeroSection (KnobSection& section)
{
    const auto cells = heroSectionCells (section.area, static_cast<int> (section.knobs.size()));
    for (size_t i = 0; i < cells.size(); ++i)
        section.knobs[i]->setBounds (cells[i]);
}

//==============================================================================
namespace pageText
{
// The secondary text colour at 96% alpha, with a bold small font.
void useSectionStyle (juce::Graphics& g)
{
    g.setColour (Palette::textSecondary.withAlpha (0.96f));
    g.setFont (makeFont (9.5f, true, 0.18f));
}

void useCaptionStyle (juce::Graphics& g)
{
    g.setColour (Palette::textFaint.brighter (0.22f));
    g.setFont (makeFont (8.6f, false, 0.14f));
}

void drawLeft (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box)
{
    g.drawText (text, box, juce::Justification::centredLeft, true);
}

// The band starts 4 units below the area's top. With area {494, 396, 446, 76}, the title would
// span y 400 to 414.
juce::Rectangle<int> sectionTitleBox (const KnobSection& section)
{
    return { section.area.getX(), section.area.getY() + 4, section.area.getWidth(), 14 };
}

void drawSectionTitle (juce::Graphics& g, const KnobSection& section)
{
    // An area that is still zero means the section was never laid out, so nothing is drawn.
    if (section.area.getWidth() < 1 || section.area.getHeight() < 1)
        return;
    useSectionStyle (g);
    g.drawText (section.title, sectionTitleBox (section), juce::Justification::centred, true);
}
} // namespace pageText

} // namespace tinar
