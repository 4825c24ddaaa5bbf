// Everything the editor shows, laid out in a fixed 960 x 560 design space.
#pragma once

#include "editor/ArpPage.h"
#include "editor/FxPage.h"
#include "editor/InfoPage.h"
#include "editor/KnobSection.h"
#include "editor/ModPage.h"
#include "editor/PageBuilder.h"
#include "editor/PresetBrowser.h"
#include "editor/TuningImportNotice.h"
#include "editor/TunePage.h"
#include "editor/widgets/HeaderPeakMeter.h"
#include "editor/widgets/InstrumentBackdrop.h"
#include "editor/widgets/MinimalPianoStrip.h"
#include "editor/widgets/PitchModWheelsWidget.h"
#include "editor/widgets/QuietKnob.h"
#include "editor/widgets/SaveIconButton.h"
#include "editor/widgets/VelCurveWidget.h"
#include "updater/UpdateManager.h"
#include "updater/UpdatePromptOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tinar
{

class TinarEngineProcessor;
class TinarLookAndFeel;

/**
 * The header (title, update button, preset controls, six page tabs, PANIC, the output knob and
 * meter), the wheels and keyboard along the bottom, and one page of controls at a time. A tab
 * opens its page and a second click on it returns to the main page. The 10 Hz timer delivers the
 * display events JUCE's loop left waiting, refreshes the tuning, fades PANIC and follows the preset
 * and update counters; it does nothing else while the window is hidden or minimised and catches up
 * at the first tick after.
 */
class TinarCanvasView : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        public juce::Timer
{
public:
    static constexpr int kDesignWidth = 960;
    static constexpr int kDesignHeight = 560;

    enum class ViewMode : int { main = 0, engine = 1, mod = 2, fx = 3, arp = 4, tune = 5, info = 6 };

    using KnobSection = tinar::KnobSection;

    /** The knob groups of the main and ENGINE pages, in declaration order. */
    enum class Section { tone, resonance, bodySpace, exciter, geometry, strings, bodyShell, nonlinear, envelope };

    TinarCanvasView (TinarEngineProcessor& processor, TinarLookAndFeel& lookAndFeel);
    ~TinarCanvasView() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    //============================================================================== what tests look at
    ViewMode getViewMode() const noexcept { return viewMode; }
    const KnobSection& getSection (Section s) const noexcept { return *sections()[static_cast<size_t> (s)]; }
    /** The tab of a page (`engine` .. `info`); the ENGINE tab for `main`. */
    juce::TextButton& getTab (ViewMode mode) noexcept;
    juce::TextButton& getPanicButton() noexcept { return panicButton; }
    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::TextButton& getPresetTitleButton() noexcept { return presetTitleButton; }
    QuietKnob* getOutputKnob() noexcept { return outputKnob.get(); }
    juce::ComboBox& getProfileCombo() noexcept { return profileCombo; }
    VelCurveWidget& getVelCurveWidget() noexcept { return velCurveWidget; }
    PitchModWheelsWidget& getWheels() noexcept { return wheels; }
    MinimalPianoStrip& getPianoStrip() noexcept { return pianoStrip; }
    juce::Component& getInstrumentBackdrop() noexcept { return instrumentBackdrop; }
    juce::Component& getPeakMeter() noexcept { return peakMeter; }
    juce::Component& getSaveButton() noexcept { return saveButton; }
    bool isMainPageShownOnBackdrop() const noexcept { return instrumentBackdrop.isMainPageShown(); }
    float getPanicFlash() const noexcept { return panicFlash; }
    const juce::String& getPresetDisplayName() const noexcept { return presetBrowser.getDisplayName(); }
    PresetBrowser& getPresetBrowser() noexcept { return presetBrowser; }
    juce::TextButton& getPreviousPresetButton() noexcept { return previousPresetButton; }
    juce::TextButton& getNextPresetButton() noexcept { return nextPresetButton; }
    const UpdateSnapshot& getLastUpdateSnapshot() const noexcept { return lastUpdateSnapshot; }
    ModPage& getModPage() noexcept { return modPage; }
    FxPage& getFxPage() noexcept { return fxPage; }
    ArpPage& getArpPage() noexcept { return arpPage; }
    TunePage& getTunePage() noexcept { return tunePage; }
    bool isDropHintVisible() const noexcept { return dropHintVisible; }
    const TuningImportNotice& getImportNotice() const noexcept { return importNotice; }
    bool isUpdateOverlayOpen() const noexcept { return updateOverlayOpen; }
    UpdatePromptOverlay& getUpdateOverlay() noexcept { return updateOverlay; }
    InfoPage& getInfoPage() noexcept { return infoPage; }

    /** The resting off-text colour of PANIC. */
    static juce::Colour panicRestColour();

private:
    std::array<const KnobSection*, 9> sections() const noexcept;

    void updateViewModeVisibility();
    void setupTabButton (juce::TextButton& tab, ViewMode mode, juce::Colour onTextColour, const juce::String& tooltip);
    void onTabClicked (juce::TextButton& tab, ViewMode mode);
    void onPanicClicked();
    void onHeaderUpdateClicked();
    void onCheckForUpdatesClicked();
    void onUpdateOverlayClosed();
    void setupPresetControls();
    void applyUpdateSnapshot();

    void buildMainAndEnginePages (PageBuilder& builder);

    void onLoadScaleClicked();
    void onLoadKeyboardMapClicked();
    void browseTuningFile (const juce::String& patterns, const juce::String& title);
    static void onTuningFileChosen (juce::Component::SafePointer<TinarCanvasView> canvas, const juce::FileChooser& chooser);
    /** Hands each path with a tuning file's extension to the processor, in order; a refused one is named in the notice. */
    void importTuningFiles (const juce::StringArray& paths);
    void paintDropHint (juce::Graphics& g) const;

    //==============================================================================
    TinarEngineProcessor& processor;
    TinarLookAndFeel& lookAndFeel;
    ViewMode viewMode = ViewMode::main;
    bool dropHintVisible = false;
    float panicFlash = 0.0f;
    int lastTuningVersion = 0;
    int lastUpdateChangeCounter = 0;
    int lastPresetChangeCounter = 0;
    bool updateOverlayOpen = false;
    UpdateSnapshot lastUpdateSnapshot;
    std::unique_ptr<juce::FileChooser> tuningFileChooser;

    VelCurveWidget velCurveWidget;
    InstrumentBackdrop instrumentBackdrop { velCurveWidget };
    juce::TextButton previousPresetButton { "<" }, presetTitleButton { "Steel Drum (Classic)" }, nextPresetButton { ">" };
    SaveIconButton saveButton;
    PresetBrowser presetBrowser;
    juce::TextButton updateButton { "UPDATE" };
    juce::TextButton engineTab { "ENGINE" }, modTab { "MOD" }, fxTab { "FX" }, arpTab { "ARP" }, tuneTab { "TUNE" }, infoTab { "INFO" };
    juce::TextButton panicButton { "PANIC" };
    std::unique_ptr<QuietKnob> outputKnob;
    HeaderPeakMeter peakMeter;
    PitchModWheelsWidget wheels;
    MinimalPianoStrip pianoStrip;

    KnobSection toneSection, resonanceSection, bodySpaceSection;
    KnobSection exciterSection, geometrySection, stringsSection, bodyShellSection, nonlinearSection, envelopeSection;
    juce::ComboBox profileCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> profileAttachment;
    ModPage modPage;
    FxPage fxPage;

    ArpPage arpPage;
    TunePage tunePage;
    TuningImportNotice importNotice;
    InfoPage infoPage;

    // Last, so it lies over every page and goes first.
    UpdatePromptOverlay updateOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TinarCanvasView)
};

} // namespace tinar
