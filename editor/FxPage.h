// The FX page: the studio rack of modal effects, saturation, grains, delay and reverb.
#pragma once

#include "editor/KnobSection.h"
#include "editor/PageBuilder.h"
#include "editor/PaintedText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tinar
{

/**
 * Five knob sections side by side, the STUDIO HQ toggle in the header band and the two freeze
 * toggles between their section's title and its first row of knobs.
 */
class FxPage
{
public:
    enum class Section { modalFx, saturation, granular, delay, reverb };
    static constexpr int kNumSections = 5;

    FxPage() = default;

    void build (PageBuilder& builder);
    void setShown (bool shown);
    void layout();
    void paintTexts (juce::Graphics& g) const;

    /** The titles in painting order (separators follow them); a section never laid out has none. */
    std::vector<PaintedText> texts() const;

    //============================================================================== what tests look at
    const KnobSection& getSection (Section s) const noexcept { return *sections()[static_cast<size_t> (s)]; }
    juce::TextButton& getHqModeButton() noexcept { return hqModeButton; }
    juce::TextButton& getModalFreezeButton() noexcept { return modalFreezeButton; }
    juce::TextButton& getGrainFreezeButton() noexcept { return grainFreezeButton; }

private:
    std::array<const KnobSection*, kNumSections> sections() const noexcept;

    juce::TextButton hqModeButton { "STUDIO HQ" };
    std::unique_ptr<PageBuilder::ButtonAttachment> hqModeAttachment;
    juce::TextButton modalFreezeButton { "MODAL FREEZE" };
    std::unique_ptr<PageBuilder::ButtonAttachment> modalFreezeAttachment;
    juce::TextButton grainFreezeButton { "FREEZE" };
    std::unique_ptr<PageBuilder::ButtonAttachment> grainFreezeAttachment;
    KnobSection modalFxSection, saturationSection, granularSection, delaySection, reverbSection;

    JUCE_DECLARE_NON_COPYABLE (FxPage)
};

} // namespace tinar
