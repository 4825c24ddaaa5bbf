// The ARP page: the arpeggiator's switches, clock knobs, pattern buttons and 16-step lane.
#pragma once

#include "editor/KnobSection.h"
#include "editor/PageBuilder.h"
#include "editor/widgets/ArpStepGridWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tinar
{

class TinarEngineProcessor;

class ArpPage
{
public:
    /** `canvas` is the component the page's controls live on. */
    ArpPage (TinarEngineProcessor& processor, juce::Component& canvas);

    void build (PageBuilder& builder);
    void setShown (bool shown);
    /** Closes an open list box menu, which would otherwise outlive the page. */
    void dismissMenus();
    void layout();
    void paintTexts (juce::Graphics& g) const;

    //============================================================================== what tests look at
    juce::TextButton& getEnableButton() noexcept { return arpEnableButton; }
    juce::TextButton& getLatchButton() noexcept { return arpLatchButton; }
    juce::TextButton& getSyncButton() noexcept { return arpSyncButton; }
    juce::ComboBox& getModeCombo() noexcept { return arpModeCombo; }
    juce::ComboBox& getDivisionCombo() noexcept { return arpDivisionCombo; }
    const KnobSection& getSection() const noexcept { return arpSection; }
    KnobSection& getSection() noexcept { return arpSection; }
    /** The pattern buttons INIT, ROLL, CASCADE, POLY, RND by `ArpStepGridWidget::Pattern`. */
    juce::TextButton& getPatternButton (int pattern) noexcept;
    ArpStepGridWidget& getStepGrid() noexcept { return stepGrid; }

private:
    juce::Component& canvas;

    juce::TextButton arpEnableButton { "ARP ON" }, arpLatchButton { "LATCH" }, arpSyncButton { "HOST SYNC" };
    std::unique_ptr<PageBuilder::ButtonAttachment> arpEnableAttachment, arpLatchAttachment, arpSyncAttachment;
    juce::ComboBox arpModeCombo, arpDivisionCombo;
    std::unique_ptr<PageBuilder::ComboAttachment> arpModeAttachment, arpDivisionAttachment;
    KnobSection arpSection;
    juce::TextButton arpInitButton { "INIT" }, arpRollButton { "ROLL" }, arpCascadeButton { "CASCADE" },
        arpPolyButton { "POLY" }, arpRandomButton { "RND" };
    ArpStepGridWidget stepGrid;

    JUCE_DECLARE_NON_COPYABLE (ArpPage)
};

} // namespace tinar
