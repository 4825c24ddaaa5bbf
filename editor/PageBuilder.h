// How every page makes and places its controls and paints its texts.
#pragma once

#include "editor/KnobSection.h"
#include "editor/SectionLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tinar
{

/**
 * Makes the controls of a page on one parent component and binds them to the parameter tree.
 * No control takes the keyboard focus; each is added visible and the page's visibility rule
 * hides it afterwards. An attachment goes into the holder the page declares next to its control.
 */
class PageBuilder
{
public:
    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    PageBuilder (juce::Component& parent, juce::AudioProcessorValueTreeState& apvts);

    /** A knob on `parameterId` appended to `section`; an empty tooltip stays unset. */
    QuietKnob& addKnob (KnobSection& section, const char* parameterId, const juce::String& label, juce::Colour colour,
                        bool bipolar, bool bypassZero, const juce::String& tooltip);

    /** A knob owned by the page itself rather than by a section. */
    std::unique_ptr<QuietKnob> makeKnob (const char* parameterId, const juce::String& label, juce::Colour colour,
                                         bool bipolar, bool bypassZero, const juce::String& tooltip);

    /** Items get the ids 1, 2, ... before the attachment, so it selects the parameter's current choice. */
    void setupComboBox (juce::ComboBox& box, const juce::StringArray& items, const char* parameterId,
                        const juce::String& tooltip, std::unique_ptr<ComboAttachment>& holder);

    /** Focus, toggling, tooltip and the LED or underline style; no colours. */
    void styleTextButton (juce::TextButton& button, const juce::String& tooltip, bool toggles);

    void setupLedToggle (juce::TextButton& button, const char* parameterId, juce::Colour onTextColour,
                         const juce::String& tooltip, std::unique_ptr<ButtonAttachment>& holder);

    void setupActionButton (juce::TextButton& button, const juce::String& tooltip);

    void setupLinkButton (juce::HyperlinkButton& link);

    juce::AudioProcessorValueTreeState& getState() noexcept { return apvts; }
    /** The component the controls are made on, for a page's own widgets. */
    juce::Component& getParent() noexcept { return parent; }

    static void layoutSectionGrid (KnobSection& section, int columns, int topInset, int largestKnob, int fixedKnob,
                                   bool centreLastRow);
    static void layoutHeroSection (KnobSection& section);

private:
    juce::Component& parent;
    juce::AudioProcessorValueTreeState& apvts;
};

/** The two text styles of the pages: section titles and the small captions under them. */
namespace pageText
{
    void useSectionStyle (juce::Graphics& g);
    void useCaptionStyle (juce::Graphics& g);

    /** Text drawn centred-left in the current style, ending in an ellipsis when it does not fit. */
    void drawLeft (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box);

    /** Where a section's title goes: a 14-unit band at the top of its area. */
    juce::Rectangle<int> sectionTitleBox (const KnobSection& section);

    /** The section's title in section style above its area; nothing for a section never laid out. */
    void drawSectionTitle (juce::Graphics& g, const KnobSection& section);
}

} // namespace tinar
