// The TUNE page: the microtonal scale, the tuning-file buttons, the MPE settings and the scale spectrum.
#pragma once

#include "editor/PageBuilder.h"
#include "editor/widgets/QuietKnob.h"
#include "editor/widgets/TuningSpectrumWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tinar
{

class TinarEngineProcessor;

class TunePage
{
public:
    /** The two load buttons call the canvas back, which owns the file chooser. */
    TunePage (TinarEngineProcessor& processor, juce::Component& canvas,
              std::function<void()> onLoadScaleClicked, std::function<void()> onLoadKeyboardMapClicked);

    void build (PageBuilder& builder);
    void setShown (bool shown);
    /** Closes an open list box menu, which would otherwise outlive the page. */
    void dismissMenus();
    void layout();
    void paintTexts (juce::Graphics& g) const;

    /** The heading above the spectrum: its caption, or the plain title while there is none. */
    static juce::String spectrumHeading (const juce::String& caption);

    //============================================================================== what tests look at
    juce::ComboBox& getScaleCombo() noexcept { return scaleCombo; }
    juce::ComboBox& getRootCombo() noexcept { return rootCombo; }
    QuietKnob* getReferenceKnob() noexcept { return referenceKnob.get(); }
    juce::TextButton& getLoadScaleButton() noexcept { return loadScaleButton; }
    juce::TextButton& getLoadKeyboardMapButton() noexcept { return loadKeyboardMapButton; }
    juce::TextButton& getResetTuningButton() noexcept { return resetTuningButton; }
    juce::TextButton& getMpeButton() noexcept { return mpeButton; }
    juce::ComboBox& getBendRangeCombo() noexcept { return bendRangeCombo; }
    TuningSpectrumWidget& getSpectrumWidget() noexcept { return spectrumWidget; }

private:
    void onResetTuningClicked();

    TinarEngineProcessor& processor;
    juce::Component& canvas;
    std::function<void()> loadScaleClicked, loadKeyboardMapClicked;

    juce::ComboBox scaleCombo, rootCombo;
    std::unique_ptr<PageBuilder::ComboAttachment> scaleAttachment, rootAttachment;
    std::unique_ptr<QuietKnob> referenceKnob;
    juce::TextButton loadScaleButton { "LOAD .SCL / .TUN" }, loadKeyboardMapButton { "LOAD .KBM" },
        resetTuningButton { "RESET 12-TET" };
    TuningSpectrumWidget spectrumWidget;
    juce::TextButton mpeButton { "MPE MODE" };
    std::unique_ptr<PageBuilder::ButtonAttachment> mpeAttachment;
    juce::ComboBox bendRangeCombo;
    std::unique_ptr<PageBuilder::ComboAttachment> bendRangeAttachment;

    JUCE_DECLARE_NON_COPYABLE (TunePage)
};

} // namespace tinar
