/*
 * Builds and lays out the whole editor canvas: a header with preset controls, page tabs, panic,
 * output gain and an update button, one of seven views below it, and the wheels and keyboard strip
 * along the bottom. The view mode set by the tabs decides which sections and pages are visible,
 * where resized places them and which texts paintOverChildren draws. A 10 Hz timer polls the
 * processor's tuning, preset and update counters and fades the panic highlight. Tuning files reach
 * the processor from a file chooser or by drag and drop, and refused files are reported through
 * the import notice.
 */
#include "editor/TinarCanvasView.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"
#include "platform/DisplayEvents.h"
#include "processor/ParameterLayout.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
// Timer rate; it also paces the panic fade, which loses one step per tick.
constexpr int kTimerHz = 10;
// With a step of 0.25 the highlight goes 1, 0.75, 0.5, 0.25, 0 over four ticks, 0.4 seconds at 10
// Hz.
constexpr float kPanicFadeStep = 0.25f;
// Fading stops at or below this level; the step that reaches 0 paints the plain rest colour last.
constexpr float kPanicFadeFloor = 0.01f;

// The bottom row and the header band, in design units.
constexpr int kHeaderSeparatorY = 45;
// The wheels and keyboard strip start here and take the rest of the height; the update overlay
// ends on this line.
constexpr int kKeyboardTop = 481;
// The wheels take this width at the left, and the keyboard strip the remaining width.
constexpr int kWheelsWidth = 88;

bool isOfferedState (UpdateState s) noexcept
{
    // Relies on enum order: every state from available to readyToInstall, inclusive, counts as an
    // update on offer.
    const auto v = static_cast<int> (s);
    return v >= static_cast<int> (UpdateState::available) && v <= static_cast<int> (UpdateState::readyToInstall);
}

juce::Font titleFont (float height, float kerning)
{
    return makeFont (height, true, kerning);
}
} // namespace

//==============================================================================
juce::Colour TinarCanvasView::panicRestColour()
{
    // Colour of the panic label at rest, and the colour the fade blends back to.
    return Palette::textFaint.brighter (0.25f);
}

//==============================================================================
TinarCanvasView::TinarCanvasView (TinarEngineProcessor& p, TinarLookAndFeel& lf)
    : processor (p),
      lookAndFeel (lf),
      velCurveWidget (p),
      presetBrowser (p, lf, presetTitleButton),
      peakMeter (p),
      wheels (p),
      pianoStrip ([&p] (int note, float velocity) { p.triggerUiNote (note, velocity); },
                  [&p] (int note) { p.releaseUiNote (note); },
                  [&p] (int note) { return juce::isPositiveAndBelow (note, 128) ? p.noteVelocities[static_cast<size_t> (note)].load (std::memory_order_relaxed) : 0.0f; },
                  [&p] (int note) { return juce::isPositiveAndBelow (note, 128) ? p.notePressures[static_cast<size_t> (note)].load (std::memory_order_relaxed) : 0.0f; }),
      modPage (p),
      arpPage (p, *this),
      tunePage (p, *this, [this] { onLoadScaleClicked(); }, [this] { onLoadKeyboardMapClicked(); }),
      infoPage (*this, lastUpdateSnapshot, InfoLinks::fromBuild(), [this] { onCheckForUpdatesClicked(); }),
      updateOverlay (p.updateManager, [this] { onUpdateOverlayClosed(); })
{
    // The canvas never takes keyboard focus, nor does any header control set up below.
    setWantsKeyboardFocus (false);
    // Opaque because paint fills the whole bounds with the background.
    setOpaque (true);

    instrumentBackdrop.setWantsKeyboardFocus (false);
    addAndMakeVisible (instrumentBackdrop);
    addAndMakeVisible (velCurveWidget);
    addAndMakeVisible (wheels);
    addAndMakeVisible (pianoStrip);

    // The title button must be set up before refreshDisplayName writes its text and tooltip.
    setupPresetControls();
    presetBrowser.refreshDisplayName();

    updateButton.setWantsKeyboardFocus (false);
    updateButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    updateButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    updateButton.setColour (juce::TextButton::textColourOffId, Palette::accent);
    updateButton.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    updateButton.getProperties().set (styleProperty::actionUnderline, true);
    updateButton.setTooltip ("Click to review and install new plugin updates");
    updateButton.onClick = [this] { onHeaderUpdateClicked(); };
    // Added hidden; applyUpdateSnapshot shows it when an update is on offer.
    addChildComponent (updateButton);

    // Every tab shows secondary text when off; the arp tab alone lights in the accent colour when
    // on.
    setupTabButton (engineTab, ViewMode::engine, Palette::textPrimary, "Engine: physical modal steelpan/bell shell, exciter, strings & Taraf resonance");
    setupTabButton (modTab, ViewMode::mod, Palette::textPrimary, "Modulation: LFO 1 & 2, Mod Wheel, Aftertouch, Slide, Random & Additive Spectral");
    setupTabButton (fxTab, ViewMode::fx, Palette::textPrimary, "FX Studio Rack: Modal FM/Chaos, ADAA1 Saturation, Granular, Delay & ZRX4 Reverb");
    setupTabButton (arpTab, ViewMode::arp, Palette::accent, "Acoustic Arpeggiator, Two-Mallet Steelpan Roll & 16-Step Performance Sequencer");
    setupTabButton (tuneTab, ViewMode::tune, Palette::textPrimary, "Microtonal Tunings (.scl/.kbm/.tun), Octave Spectrum & MPE Expression Mode");
    setupTabButton (infoTab, ViewMode::info, Palette::textPrimary, "Plugin version, developer credits, updates and license");

    panicButton.setWantsKeyboardFocus (false);
    panicButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    panicButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    // Starts at the rest colour; onPanicClicked switches it to the hot accent and the timer blends
    // it back.
    panicButton.setColour (juce::TextButton::textColourOffId, panicRestColour());
    panicButton.setColour (juce::TextButton::textColourOnId, Palette::hotAccent);
    panicButton.setTooltip ("Instant silence: resets all voices, bowl, grain loop & freeze");
    panicButton.onClick = [this] { onPanicClicked(); };
    addAndMakeVisible (panicButton);

    // The output knob sits in the header, outside any section, on the outputGainDb parameter.
    outputKnob = std::make_unique<QuietKnob> (processor.apvts, "outputGainDb", "OUT", Palette::strikeInk, true, false);
    outputKnob->setCompact (true);
    outputKnob->setTooltip ("Master output gain (-24 to +12 dB)");
    addAndMakeVisible (*outputKnob);
    peakMeter.setWantsKeyboardFocus (false);
    addAndMakeVisible (peakMeter);

    // One builder creates the controls of every page against the same parameter tree.
    PageBuilder builder (*this, processor.apvts);
    infoPage.build (builder);
    buildMainAndEnginePages (builder);
    modPage.build (builder);
    fxPage.build (builder);
    arpPage.build (builder);
    tunePage.build (builder);

    // Added hidden; the header button or a snapshot asking for the prompt shows it.
    addChildComponent (updateOverlay);

    // While this editor lives its timer is the one that rebuilds the tuning.
    processor.setTuningRefreshedByEditor (true);
    startTimerHz (kTimerHz);
    // Applies the starting view mode, which also runs a first layout and repaint.
    updateViewModeVisibility();
    // infoPage holds a reference to lastUpdateSnapshot, so it is filled here before the first
    // tick.
    lastUpdateSnapshot = processor.updateManager.getSnapshot();
    lastUpdateChangeCounter = 0; // the manager's counter starts at 1, so the first tick applies the snapshot
    // Starts a check at once; its outcome arrives through the change counter in timerCallback.
    processor.updateManager.checkForUpdates (false);
}

TinarCanvasView::~TinarCanvasView()
{
    // Stopped first, so no tick runs during teardown.
    stopTimer();
    // A menu left open would outlive the look-and-feel it draws with.
    profileCombo.hidePopup();
    // The pages' popup menus are dismissed for the same reason as the combo's.
    modPage.dismissMenus();
    arpPage.dismissMenus();
    tunePage.dismissMenus();
    // Its dialog goes with it, and a choice made later can no longer reach the processor.
    tuningFileChooser.reset();
    // Closes the preset menu and any preset dialog while the look-and-feel still exists.
    presetBrowser.closeAll();
    // From here on the processor rebuilds its tuning itself again.
    processor.setTuningRefreshedByEditor (false);
}

//==============================================================================
void TinarCanvasView::setupPresetControls()
{
    for (auto* b : { &previousPresetButton, &presetTitleButton, &nextPresetButton })
    {
        // None of the three preset buttons takes keyboard focus.
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }
    previousPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    // Marks the title button for its own styling through the component properties.
    presetTitleButton.getProperties().set (styleProperty::presetTitle, true);
    presetTitleButton.setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    presetTitleButton.setTooltip ("Preset library: click to select or load factory & user presets");
    // Previous and next step the ring by one in each direction; the title button opens the menu.
    previousPresetButton.onClick = [this] { presetBrowser.stepPreset (-1); };
    nextPresetButton.onClick = [this] { presetBrowser.stepPreset (1); };
    presetTitleButton.onClick = [this] { presetBrowser.showPresetMenu(); };
    saveButton.onClick = [this] { presetBrowser.promptSavePreset(); };
    saveButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (saveButton);
}

void TinarCanvasView::setupTabButton (juce::TextButton& tab, ViewMode mode, juce::Colour onTextColour, const juce::String& tooltip)
{
    tab.setWantsKeyboardFocus (false);
    // Tabs toggle on click; onTabClicked then decides which one stays lit.
    tab.setClickingTogglesState (true);
    tab.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    tab.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    tab.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    tab.setColour (juce::TextButton::textColourOnId, onTextColour);
    tab.setTooltip (tooltip);
    tab.onClick = [this, &tab, mode] { onTabClicked (tab, mode); };
    addAndMakeVisible (tab);
}

juce::TextButton& TinarCanvasView::getTab (ViewMode mode) noexcept
{
    // Main has no tab of its own and maps to the engine tab, as does any other value.
    switch (mode)
    {
        case ViewMode::mod:  return modTab;
        case ViewMode::fx:   return fxTab;
        case ViewMode::arp:  return arpTab;
        case ViewMode::tune: return tuneTab;
        case ViewMode::info: return infoTab;
        case ViewMode::main:
        case ViewMode::engine:
        default:             return engineTab;
    }
}

void TinarCanvasView::onTabClicked (juce::TextButton& tab, ViewMode mode)
{
    // Clicking the tab that is already on turns it off, and the view returns to main.
    viewMode = tab.getToggleState() ? mode : ViewMode::main;
    // Tabs are lit by matching viewMode's integer value with 1 to 6 in list order, so the list
    // must follow ViewMode's order from engine to info; a mode whose value is outside 1 to 6
    // leaves every tab off.
    int i = 1;
    for (auto* t : { &engineTab, &modTab, &fxTab, &arpTab, &tuneTab, &infoTab })
        t->setToggleState (static_cast<int> (viewMode) == i++, juce::dontSendNotification);

    const bool mainShown = viewMode == ViewMode::main;
    // The backdrop is only told when its state actually changes.
    if (instrumentBackdrop.isMainPageShown() != mainShown)
        instrumentBackdrop.setMainPageShown (mainShown);
    // Also lays out and repaints for the new mode.
    updateViewModeVisibility();
}

void TinarCanvasView::onPanicClicked()
{
    // The processor performs the reset; here only the label flashes.
    processor.requestPanic();
    panicFlash = 1.0f;
    panicButton.setColour (juce::TextButton::textColourOffId, Palette::hotAccent);
    repaint();
}

void TinarCanvasView::onHeaderUpdateClicked()
{
    // Kept apart from visibility so applyUpdateSnapshot can keep the overlay open across new
    // snapshots.
    updateOverlayOpen = true;
    updateOverlay.setSnapshot (lastUpdateSnapshot);
    updateOverlay.setVisible (true);
    // Raised above the pages without taking keyboard focus.
    updateOverlay.toFront (false);
    repaint();
}

void TinarCanvasView::onCheckForUpdatesClicked()
{
    // With an update already on offer the overlay opens; otherwise a check is requested.
    if (isOfferedState (lastUpdateSnapshot.state))
        onHeaderUpdateClicked();
    else
        processor.updateManager.checkForUpdates (true);
}

void TinarCanvasView::onUpdateOverlayClosed()
{
    // The only place the overlay is closed.
    updateOverlayOpen = false;
    updateOverlay.setVisible (false);
    repaint();
}

//==============================================================================
void TinarCanvasView::updateViewModeVisibility()
{
    const bool onMain = viewMode == ViewMode::main;
    const bool onEngine = viewMode == ViewMode::engine;
    // Main-view sections show their knobs only on main, engine sections only on engine.
    for (auto* s : { &toneSection, &resonanceSection, &bodySpaceSection })
        s->setKnobsVisible (onMain);
    velCurveWidget.setVisible (onMain);
    // One combo serves both main and engine; resized places it differently in each.
    profileCombo.setVisible (onMain || onEngine);
    for (auto* s : { &exciterSection, &geometrySection, &stringsSection, &bodyShellSection, &nonlinearSection, &envelopeSection })
        s->setKnobsVisible (onEngine);
    modPage.setShown (viewMode == ViewMode::mod);
    fxPage.setShown (viewMode == ViewMode::fx);
    arpPage.setShown (viewMode == ViewMode::arp);
    tunePage.setShown (viewMode == ViewMode::tune);
    infoPage.setShown (viewMode == ViewMode::info);
    // Layout depends on the mode, so the new mode's sections and pages are placed at once.
    resized();
    repaint();
}

//==============================================================================
void TinarCanvasView::timerCallback()
{
    // A drag's leave or drop can wait unseen in the display's queue; the hint must not outlive
    // the drag by more than a tick. What it delivers may close the editor.
    const SafePointer<TinarCanvasView> alive (this);
    platform::deliverQueuedDisplayEvents();
    // Returns if the delivered events destroyed this canvas.
    if (alive == nullptr)
        return;

    // Runs even while the canvas is hidden, since the constructor made this timer the one that
    // rebuilds the tuning.
    processor.refreshTuningIfChanged();
    // Everything after this is skipped while the canvas is not showing.
    if (! isShowingOnScreen (*this))
        return;

    // One tick after a click the level is 0.75, so the label colour is three quarters of the way
    // to the hot accent.
    if (panicFlash > kPanicFadeFloor)
    {
        panicFlash = juce::jmax (panicFlash - kPanicFadeStep, 0.0f);
        panicButton.setColour (juce::TextButton::textColourOffId, panicRestColour().interpolatedWith (Palette::hotAccent, panicFlash));
        panicButton.repaint();
        // A slightly larger area around the button is repainted as well, covering anything drawn
        // at its edges.
        repaint (panicButton.getBounds().expanded (4));
    }

    // A new tuning only needs a repaint on the tuning page.
    if (const int v = processor.tuningVersion.load(); v != lastTuningVersion)
    {
        lastTuningVersion = v;
        if (viewMode == ViewMode::tune)
            repaint();
    }

    // A moved counter makes the browser re-read the processor's preset name and clear a user file
    // that no longer matches.
    if (const int v = processor.presetChangeCounter.load(); v != lastPresetChangeCounter)
    {
        lastPresetChangeCounter = v;
        presetBrowser.refreshDisplayName();
    }

    // tick reports when the notice needs repainting, and only its own area is redrawn.
    if (importNotice.tick())
        repaint (TuningImportNotice::area (getWidth()));

    // Compared with 0 on the first tick, so the constructor's snapshot is applied once even when
    // nothing changed.
    if (const int v = processor.updateManager.getChangeCounter(); v != lastUpdateChangeCounter)
    {
        lastUpdateChangeCounter = v;
        lastUpdateSnapshot = processor.updateManager.getSnapshot();
        applyUpdateSnapshot();
    }
}

void TinarCanvasView::applyUpdateSnapshot()
{
    const auto& s = lastUpdateSnapshot;
    const bool offered = isOfferedState (s.state);
    // Shown for any offered state, except an available version whose dismissed flag is set.
    updateButton.setVisible (offered && ! (s.state == UpdateState::available && s.versionDismissed));
    // Button text is RESTART once installed, else the offered version's label when known, else
    // UPDATE.
    if (s.state == UpdateState::installed)
        updateButton.setButtonText ("RESTART");
    else if (offered && s.release.version.isNotEmpty())
        updateButton.setButtonText (UpdateManager::versionLabel (s.release.version));
    else
        updateButton.setButtonText ("UPDATE");

    infoPage.applyUpdateSnapshot (s);

    // A snapshot asking for the prompt while an update is on offer opens the overlay; nothing here
    // closes it.
    if (s.promptVisible && offered)
        updateOverlayOpen = true;
    // A new state never closes the overlay: only its own close callback does.
    updateOverlay.setSnapshot (s);
    updateOverlay.setVisible (updateOverlayOpen);
    // Raised on each snapshot while open, keeping it above the pages.
    if (updateOverlayOpen)
        updateOverlay.toFront (false);
    repaint();
}

//==============================================================================
void TinarCanvasView::paint (juce::Graphics& g)
{
    // Only the background; lines and texts go in paintOverChildren so they sit on top of the
    // backdrop and controls.
    g.fillAll (Palette::background);
}

void TinarCanvasView::paintOverChildren (juce::Graphics& g)
{
    const int width = getWidth();
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // Header separator across the full width.
    g.drawHorizontalLine (kHeaderSeparatorY, 0.0f, static_cast<float> (width));

    g.setColour (Palette::textPrimary);
    g.setFont (titleFont (13.8f, 0.2f));
    g.drawText ("KIVRA TINAR", juce::Rectangle<int> (20, 11, 140, 24), juce::Justification::centredLeft, true);

    // While the overlay is open only the header line and title are drawn: page texts, the import
    // notice and the drop hint are left out.
    if (updateOverlayOpen)
        return;

    if (viewMode == ViewMode::main)
    {
        g.setColour (juce::Colours::white.withAlpha (0.065f));
        // Two short rules at y 264 on the main view, one under each side column.
        g.drawHorizontalLine (264, 36.0f, 214.0f);
        g.drawHorizontalLine (264, 746.0f, 924.0f);
        for (auto* s : { &toneSection, &resonanceSection, &bodySpaceSection })
            pageText::drawSectionTitle (g, *s);
    }
    else if (viewMode == ViewMode::engine)
    {
        for (auto* s : { &exciterSection, &geometrySection, &stringsSection, &bodyShellSection, &nonlinearSection, &envelopeSection })
            pageText::drawSectionTitle (g, *s);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // Engine dividers: one rule between the two rows of sections and vertical rules between
        // the sections of each row.
        g.drawHorizontalLine (260, 20.0f, static_cast<float> (width - 20));
        g.drawVerticalLine (337, 54.0f, 256.0f);
        g.drawVerticalLine (627, 54.0f, 256.0f);
        g.drawVerticalLine (337, 264.0f, 472.0f);
        g.drawVerticalLine (503, 264.0f, 472.0f);
    }
    else if (viewMode == ViewMode::mod)
        modPage.paintTexts (g);
    else if (viewMode == ViewMode::fx)
        fxPage.paintTexts (g);
    else if (viewMode == ViewMode::arp)
        arpPage.paintTexts (g);
    else if (viewMode == ViewMode::tune)
        tunePage.paintTexts (g);
    else if (viewMode == ViewMode::info)
        infoPage.paintTexts (g);

    // The notice is drawn on every view while the overlay is closed.
    importNotice.paint (g, width);
    if (dropHintVisible)
        paintDropHint (g);
}

void TinarCanvasView::paintDropHint (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    // Inset 6 units on each side; width and height clamp at 0 for a canvas narrower or shorter
    // than 12.
    const juce::Rectangle<float> r (bounds.getX() + 6.0f, bounds.getY() + 6.0f,
                                    juce::jmax (0.0f, bounds.getWidth() - 12.0f), juce::jmax (0.0f, bounds.getHeight() - 12.0f));
    g.setColour (Palette::accent.withAlpha (0.12f));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (Palette::accent.withAlpha (0.85f));
    g.drawRoundedRectangle (r, 8.0f, 1.5f);
    g.setColour (Palette::textPrimary);
    g.setFont (titleFont (15.0f, 0.14f));
    // The text is centred over the whole canvas, not the inset box.
    g.drawText ("DROP .SCL / .KBM / .TUN SCALE FILE TO LOAD", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void TinarCanvasView::resized()
{
    // Positions are fixed design units; only the right-hand header items and the bottom row follow
    // width and height.
    const int width = getWidth(), height = getHeight();
    instrumentBackdrop.setBounds (0, 0, width, height);
    // The meter and output knob are anchored from the right edge.
    peakMeter.setBounds (width - 29, 8, 13, 28);
    if (outputKnob != nullptr)
        outputKnob->setBounds (width - 80, 3, 44, 39);
    panicButton.setBounds (826, 8, 46, 26);
    infoTab.setBounds (780, 8, 38, 26);
    tuneTab.setBounds (732, 8, 44, 26);
    arpTab.setBounds (688, 8, 40, 26);
    fxTab.setBounds (648, 8, 36, 26);
    modTab.setBounds (602, 8, 42, 26);
    engineTab.setBounds (540, 8, 58, 26);
    previousPresetButton.setBounds (228, 10, 20, 24);
    saveButton.setBounds (504, 10, 24, 24);
    nextPresetButton.setBounds (478, 10, 20, 24);
    presetTitleButton.setBounds (250, 10, 226, 24);
    updateButton.setBounds (166, 10, 56, 24);
    wheels.setBounds (0, kKeyboardTop, kWheelsWidth, height - kKeyboardTop);
    pianoStrip.setBounds (kWheelsWidth, kKeyboardTop, width - kWheelsWidth, height - kKeyboardTop);
    // 46 plus 435 ends at 481, the keyboard top, so the overlay covers everything between header
    // and keyboard.
    updateOverlay.setBounds (0, 46, width, 435);

    // Only the current mode's sections or page are laid out; hidden ones keep their last bounds.
    if (viewMode == ViewMode::main)
    {
        toneSection.area = { 22, 58, 206, 198 };
        PageBuilder::layoutHeroSection (toneSection);
        resonanceSection.area = { 22, 272, 206, 198 };
        PageBuilder::layoutHeroSection (resonanceSection);
        profileCombo.setBounds (376, 448, 180, 22);
        bodySpaceSection.area = { 732, 58, 206, 198 };
        PageBuilder::layoutSectionGrid (bodySpaceSection, 2, 24, 68, 0, false);
        velCurveWidget.setBounds (742, 276, 186, 190);
    }
    else if (viewMode == ViewMode::engine)
    {
        exciterSection.area = { 18, 54, 312, 202 };
        PageBuilder::layoutSectionGrid (exciterSection, 4, 24, 56, 56, false);
        geometrySection.area = { 344, 54, 276, 202 };
        const auto& g = geometrySection.area;
        // On the engine view the profile combo sits inside the geometry area, 14 units in from
        // each side and 22 below its top.
        profileCombo.setBounds (g.getX() + 14, g.getY() + 22, g.getWidth() - 28, 22);
        PageBuilder::layoutSectionGrid (geometrySection, 3, 50, 54, 54, true);
        stringsSection.area = { 634, 54, 308, 202 };
        PageBuilder::layoutSectionGrid (stringsSection, 3, 24, 58, 58, false);
        bodyShellSection.area = { 18, 266, 312, 206 };
        PageBuilder::layoutSectionGrid (bodyShellSection, 4, 24, 56, 56, false);
        nonlinearSection.area = { 344, 266, 152, 206 };
        PageBuilder::layoutSectionGrid (nonlinearSection, 2, 24, 56, 56, false);
        envelopeSection.area = { 510, 266, 432, 206 };
        PageBuilder::layoutSectionGrid (envelopeSection, 6, 24, 56, 56, false);
    }
    else if (viewMode == ViewMode::mod)
        modPage.layout();
    else if (viewMode == ViewMode::fx)
        fxPage.layout();
    else if (viewMode == ViewMode::arp)
        arpPage.layout();
    else if (viewMode == ViewMode::tune)
        tunePage.layout();
    else if (viewMode == ViewMode::info)
        infoPage.layout();
}

// Fixed order: the three main-view sections, then the six engine sections.
std::array<const TinarCanvasView::KnobSection*, 9> TinarCanvasView::sections() const noexcept
{
    return { &toneSection, &resonanceSection, &bodySpaceSection, &exciterSection, &geometrySection,
             &stringsSection, &bodyShellSection, &nonlinearSection, &envelopeSection };
}

//==============================================================================
void TinarCanvasView::buildMainAndEnginePages (PageBuilder& builder)
{
    const bool bip = true, bz = true, no = false;

    toneSection.title = "TONE";
    builder.addKnob (toneSection, "brightness", "BRIGHT", Palette::strikeInk, no, no, "High-frequency tone brightness and shimmer");
    builder.addKnob (toneSection, "malletHardness", "HARDNESS", Palette::strikeInk, no, no, "Mallet tip: soft felt to hard steel");
    builder.addKnob (toneSection, "bloomQuad", "BLOOM", Palette::driveInk, no, no, "Higher harmonic bloom from hard strikes");

    resonanceSection.title = "RESONANCE";
    builder.addKnob (resonanceSection, "decaySec", "DECAY", Palette::resonanceInk, no, no, "Note ring-out time in seconds");
    builder.addKnob (resonanceSection, "sympathy", "SYMPATHY", Palette::resonanceInk, no, no, "Resonant coupling between notes");
    builder.addKnob (resonanceSection, "resDensity", "DENSITY", Palette::driveInk, no, no, "Resonant mode density and thickness");

    bodySpaceSection.title = "BODY & SPACE";
    builder.addKnob (bodySpaceSection, "shellMix", "BOWL", Palette::resonanceInk, no, no, "Lower bowl cavity resonance volume");
    builder.addKnob (bodySpaceSection, "attackMs", "ATTACK", Palette::resonanceInk, no, bz, "Strike attack swell time (0 = instant strike)");
    builder.addKnob (bodySpaceSection, "spaceMix", "SPACE", Palette::ink, no, bz, "Reverb ambience mix level");
    builder.addKnob (bodySpaceSection, "velocitySens", "VEL SENS", Palette::strikeInk, no, no, "Dynamic strike velocity response");

    // Only the first knob of the tone and resonance sections is marked hero.
    toneSection.knobs.front()->setHero (true);
    resonanceSection.knobs.front()->setHero (true);

    exciterSection.title = "EXCITER";
    // Several parameters, such as malletHardness, get a knob here as well as on the main view.
    builder.addKnob (exciterSection, "malletHardness", "HARD", Palette::strikeInk, no, no, "Mallet tip hardness (soft felt to steel)");
    builder.addKnob (exciterSection, "malletMass", "MASS", Palette::strikeInk, no, no, "Mallet weight: heavier mallets add low end");
    builder.addKnob (exciterSection, "strikePos", "STRIKE POS", Palette::strikeInk, no, no, "Strike position: center is warm, rim is bright");
    builder.addKnob (exciterSection, "malletNoise", "TIP NOISE", Palette::strikeInk, no, no, "Impact contact noise");
    builder.addKnob (exciterSection, "bowDrive", "BOW", Palette::resonanceInk, no, bz, "Sustained bowing friction excitation");
    builder.addKnob (exciterSection, "clapperMetal", "CLAPPER", Palette::strikeInk, no, bz, "Metallic strike transient click");
    builder.addKnob (exciterSection, "velocitySens", "VEL SENS", Palette::strikeInk, no, no, "Velocity sensitivity curve");
    builder.addKnob (exciterSection, "humanize", "HUMANIZE", Palette::strikeInk, no, no, "Subtle timing and velocity humanization");

    // One combo for both views; resized moves it between the main and engine positions.
    builder.setupComboBox (profileCombo, profileChoiceNames(), "profile", "Harmonic ratio template: Steelpan, Handpan, Tongue Drum, Gongs, Bells",
                   profileAttachment);

    geometrySection.title = "GEOMETRY";
    builder.addKnob (geometrySection, "ratioStretch", "DISPERS", Palette::resonanceInk, bip, no, "Stretches or compresses harmonic spacing");
    builder.addKnob (geometrySection, "detune2", "2X TUNE", Palette::resonanceInk, bip, no, "Mode 2 detuning (cents)");
    builder.addKnob (geometrySection, "detune3", "3X TUNE", Palette::resonanceInk, bip, no, "Mode 3 detuning (cents)");
    builder.addKnob (geometrySection, "doubletSplit", "DOUBLETS", Palette::resonanceInk, no, no, "Detunes paired modes for natural beating");
    builder.addKnob (geometrySection, "brightness", "BRIGHT", Palette::strikeInk, no, no, "High-frequency brightness and shimmer");

    stringsSection.title = "STRINGS & TARAF";
    builder.addKnob (stringsSection, "stringMix", "STRING MIX", Palette::accent, no, bz, "Blend hybrid waveguide string (0 = pure modal steel, 100% = full string)");
    builder.addKnob (stringsSection, "stringDamp", "DAMP", Palette::strikeInk, no, no, "Bridge absorption (0% = steel wire, 100% = warm nylon/gut)");
    builder.addKnob (stringsSection, "stringStiff", "STIFFNESS", Palette::driveInk, no, no, "Allpass wire dispersion stiffness (piano / santoor sheen)");
    builder.addKnob (stringsSection, "stringJawari", "JAWARI", Palette::hotAccent, no, bz, "Sitar / Tanpura curved-bridge harmonic buzz shimmer");
    builder.addKnob (stringsSection, "stringShellCouple", "TO SHELL", Palette::resonanceInk, no, no, "Bidirectional string-to-steel-shell bridge resonance coupling");
    builder.addKnob (stringsSection, "tarafMix", "TARAF MIX", Palette::resonanceInk, no, bz, "12 sympathetic open strings automatically tuned to the active scale");

    bodyShellSection.title = "BODY & SHELL";
    builder.addKnob (bodyShellSection, "decaySec", "DECAY", Palette::resonanceInk, no, no, "Decay duration in seconds");
    builder.addKnob (bodyShellSection, "hfDamping", "HF DAMP", Palette::resonanceInk, no, no, "High-frequency absorption damping");
    builder.addKnob (bodyShellSection, "sympathy", "SYMPATHY", Palette::resonanceInk, no, no, "Sympathetic resonance across tone fields");
    builder.addKnob (bodyShellSection, "resDensity", "DENSITY", Palette::driveInk, no, no, "Resonance density and thickness");
    builder.addKnob (bodyShellSection, "shellSize", "SHELL SZ", Palette::resonanceInk, no, no, "Steel bowl diameter and depth");
    builder.addKnob (bodyShellSection, "shellMix", "SHELL MIX", Palette::resonanceInk, no, no, "Lower shell resonance volume");
    builder.addKnob (bodyShellSection, "cavityFreq", "CAVITY HZ", Palette::strikeInk, no, no, "Air cavity resonant frequency (Hz)");
    builder.addKnob (bodyShellSection, "bodyAir", "AIR MIX", Palette::strikeInk, no, no, "Air cavity resonance level");

    nonlinearSection.title = "NONLINEAR";
    builder.addKnob (nonlinearSection, "bloomQuad", "BLOOM", Palette::driveInk, no, no, "Energy transfer into upper harmonics");
    builder.addKnob (nonlinearSection, "pitchGlide", "PITCH SAG", Palette::driveInk, no, no, "Pitch drop on hard strikes");
    builder.addKnob (nonlinearSection, "nonlinearDrive", "NL DRIVE", Palette::driveInk, no, no, "Harmonic drive from hard strikes");
    builder.addKnob (nonlinearSection, "crashShimmer", "CRASH", Palette::hotAccent, no, bz, "Crash shimmer on hard strikes");

    envelopeSection.title = "ENVELOPE, TUNE & I/O";
    builder.addKnob (envelopeSection, "transposeSemis", "PITCH", Palette::accent, bip, no, juce::String::fromUTF8 ("Master pitch shift (\xc2\xb1" "24 semitones)"));
    builder.addKnob (envelopeSection, "fineTuneCents", "FINE", Palette::accent, bip, no, juce::String::fromUTF8 ("Master fine tuning (\xc2\xb1" "100 cents)"));
    builder.addKnob (envelopeSection, "attackMs", "ATTACK", Palette::resonanceInk, no, bz, "Envelope attack swell time (ms)");
    builder.addKnob (envelopeSection, "releaseSec", "RELEASE", Palette::resonanceInk, no, bz, "Release fade time after note-off");
    builder.addKnob (envelopeSection, "velCurve", "VEL CURVE", Palette::strikeInk, bip, no, "Velocity response curve");
    builder.addKnob (envelopeSection, "subBody", "LOW BODY", Palette::driveInk, no, bz, "Deep fundamental body warmth");
    builder.addKnob (envelopeSection, "stereoSpread", "WIDTH", Palette::strikeInk, no, no, "Stereo width");
    builder.addKnob (envelopeSection, "radiationSheen", "SHEEN", Palette::strikeInk, no, no, "Air radiation sheen and shimmer");
    builder.addKnob (envelopeSection, "humanNoise", "HAND", Palette::resonanceInk, no, bz, "Hand contact and rim touch noise");
    builder.addKnob (envelopeSection, "humanHallTone", "AIR FLOOR", Palette::resonanceInk, no, bz, "Room background ambience floor");
    builder.addKnob (envelopeSection, "extAudioDrive", "EXT IN", Palette::driveInk, no, bz, "External audio input drive into shell");
    builder.addKnob (envelopeSection, "dryWet", "DRY/WET", Palette::strikeInk, no, no, "Master dry / wet balance");

    // Only the engine sections are made compact; the main-view sections keep full size.
    for (auto* s : { &exciterSection, &geometrySection, &stringsSection, &bodyShellSection, &nonlinearSection, &envelopeSection })
        s->setKnobsCompact();
}

//============================================================================== tuning files
namespace
{
bool isTuningFilePath (const juce::String& path)
{
    // Lower-cased, so ".SCL" and ".scl" both match; the path is not checked for existence here.
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    return extension == ".scl" || extension == ".kbm" || extension == ".tun";
}
} // namespace

void TinarCanvasView::onLoadScaleClicked()
{
    // Linux names are case-sensitive and so is the dialog's filter: capitals are listed too.
    browseTuningFile ("*.scl;*.tun;*.SCL;*.TUN", "Load Scala (.scl) or AnaMark (.tun) Scale");
}

void TinarCanvasView::onLoadKeyboardMapClicked()
{
    browseTuningFile ("*.kbm;*.KBM", "Load Scala Keyboard Mapping (.kbm)");
}

void TinarCanvasView::browseTuningFile (const juce::String& patterns, const juce::String& title)
{
    // Any chooser still open is deleted before a new one is made.
    tuningFileChooser.reset();
    tuningFileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true, false, nullptr);
    // The callback holds a SafePointer, so a choice made after the canvas is gone is dropped.
    juce::Component::SafePointer<TinarCanvasView> canvas (this);
    tuningFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [canvas] (const juce::FileChooser& chooser) { onTuningFileChosen (canvas, chooser); });
}

void TinarCanvasView::onTuningFileChosen (juce::Component::SafePointer<TinarCanvasView> canvas, const juce::FileChooser& chooser)
{
    if (canvas == nullptr)
        return;
    const auto file = chooser.getResult();
    // A cancelled dialog gives a file that does not exist, and nothing is imported.
    if (! file.existsAsFile())
        return;
    canvas->importTuningFiles (juce::StringArray (file.getFullPathName()));
}

void TinarCanvasView::importTuningFiles (const juce::StringArray& paths)
{
    juce::StringArray refused;
    juce::String reason;
    for (const auto& path : paths)
    {
        // Paths that are not tuning files are skipped without counting as refused.
        if (! isTuningFilePath (path))
            continue;
        const auto file = juce::File::createFileWithoutCheckingPath (path);
        if (! processor.importTuningFile (file))
        {
            refused.add (file.getFileName());
            // Only the last error is kept, so a reason is shown only when exactly one file was
            // refused.
            reason = processor.getLastTuningImportError();
        }
    }
    // A clean import, or one where every path was skipped, clears any earlier notice.
    if (refused.isEmpty())
        importNotice.clear();
    else
        importNotice.show (refused, refused.size() == 1 ? reason : juce::String());
    repaint();
}

bool TinarCanvasView::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The drag is accepted if any one file is a tuning file; the rest are skipped on drop.
    for (const auto& path : files)
        if (isTuningFilePath (path))
            return true;
    return false;
}

void TinarCanvasView::fileDragEnter (const juce::StringArray&, int, int)
{
    // paintOverChildren draws the hint unless the update overlay is open.
    dropHintVisible = true;
    repaint();
}

void TinarCanvasView::fileDragExit (const juce::StringArray&)
{
    dropHintVisible = false;
    repaint();
}

void TinarCanvasView::filesDropped (const juce::StringArray& files, int, int)
{
    // The hint is cleared first, as the drop ends the drag.
    dropHintVisible = false;
    importTuningFiles (files);
}

} // namespace tinar
