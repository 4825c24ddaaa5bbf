// The editor window and its canvas: layout in design units, the one scale transform, page
// switching, PANIC, the title and the header's update button, in a real window on the display.
#include "EditorTestHarness.h"

#include "common/GestureLog.h"
#include "editor/EditorStyle.h"

#include "editor/Palette.h"
#include "editor/SectionLayout.h"
#include "editor/TinarEngineEditor.h"
#include "processor/TinarEngineProcessor.h"
#include "updater/UpdaterTestSupport.h"

namespace tinar::test
{

using ViewMode = TinarCanvasView::ViewMode;
using Section = TinarCanvasView::Section;
using Rect = juce::Rectangle<int>;

namespace
{
// Knob bounds in section order, in the canvas's design coordinates, since each knob is a canvas
// child.
std::vector<Rect> knobBounds (const TinarCanvasView::KnobSection& s)
{
    std::vector<Rect> out;
    for (const auto& k : s.knobs)
        out.push_back (k->getBounds());
    return out;
}

/** The processor and its editor in a window at the editor's own size. */
struct OpenEditor
{
    // The processor is declared before the editor and window, so it is destroyed after both. A
    // JUCE editor refers to its processor until it is deleted.
    TinarEngineProcessor processor;
    std::unique_ptr<TinarEngineEditor> editor;
    std::unique_ptr<TestWindow> window;

    // Defaults to the 960 by 560 design size, where the canvas scale is 1.
    explicit OpenEditor (int width = TinarCanvasView::kDesignWidth, int height = TinarCanvasView::kDesignHeight)
    {
        // createEditor returns the base editor type; the tests rely on it being a
        // TinarEngineEditor to reach getCanvas.
        editor.reset (static_cast<TinarEngineEditor*> (processor.createEditor()));
        window = std::make_unique<TestWindow> (*editor, width, height);
    }

    // The window goes first because it shows the editor, then the editor, both while the processor
    // still exists.
    ~OpenEditor()
    {
        window.reset();
        editor.reset();
    }

    TinarCanvasView& canvas() { return editor->getCanvas(); }

    /** The centre of a canvas child in the canvas's (design) coordinates. */
    juce::Point<float> centreOf (juce::Component& c) { return c.getBounds().getCentre().toFloat(); }
};
} // namespace

//==============================================================================
TEST (SectionLayout, WorkedCells)
{
    // TONE: the hero over two small knobs.
    EXPECT_EQ (heroSectionCells ({ 22, 58, 206, 198 }, 3),
               (std::vector<Rect> { { 84, 77, 82, 86 }, { 41, 178, 64, 70 }, { 144, 178, 64, 70 } }));
    // BODY & SPACE: four 74 x 74 cells from a computed knob size limited to 68.
    EXPECT_EQ (sectionGridCells ({ 732, 58, 206, 198 }, 4, { 2, 24, 68, 0, false }),
               (std::vector<Rect> { { 746, 88, 74, 74 }, { 849, 88, 74, 74 }, { 746, 175, 74, 74 }, { 849, 175, 74, 74 } }));
    // GEOMETRY: a row of three and a centred row of two, 74 x 60 cells on rows 76 apart.
    EXPECT_EQ (sectionGridCells ({ 344, 54, 276, 202 }, 5, { 3, 50, 54, 54, true }),
               (std::vector<Rect> { { 353, 112, 74, 60 }, { 445, 112, 74, 60 }, { 537, 112, 74, 60 },
                                    { 399, 188, 74, 60 }, { 491, 188, 74, 60 } }));
    // STRINGS & TARAF: six 74 x 64 cells from (648, 90).
    const auto strings = sectionGridCells ({ 634, 54, 308, 202 }, 6, { 3, 24, 58, 58, false });
    // The sizes are checked with ASSERT so the indexing below stays in range.
    ASSERT_EQ (strings.size(), 6u);
    EXPECT_EQ (strings[0], Rect (648, 90, 74, 64));
    for (const auto& r : strings)
        EXPECT_EQ (r.getWidth() * 1000 + r.getHeight(), 74064);
}

// heroSectionCells needs at least three knobs and places only the first three. A grid with zero
// knobs or zero columns yields no cells at all.
TEST (SectionLayout, EdgeCases)
{
    EXPECT_TRUE (heroSectionCells ({ 0, 0, 200, 200 }, 2).empty());
    EXPECT_EQ (heroSectionCells ({ 0, 0, 200, 200 }, 4).size(), 3u); // only the first three are placed
    EXPECT_TRUE (sectionGridCells ({ 0, 0, 200, 200 }, 0, { 2, 0, 60, 0, false }).empty());
    EXPECT_TRUE (sectionGridCells ({ 0, 0, 200, 200 }, 3, { 0, 0, 60, 0, false }).empty());

    // A computed knob is never below 42 (cell height 48) unless the largest size is smaller.
    struct Case { int width, largest, cellHeight; };
    // Each cell height is the computed knob size plus 6. Width 60 hits the 42 floor (48), width
    // 100 gives 46 (52), width 400 reaches the largest 68 (74), and a largest size of 30 overrides
    // the floor (36).
    for (const auto& c : { Case { 60, 68, 48 }, Case { 100, 68, 52 }, Case { 400, 68, 74 }, Case { 100, 30, 36 } })
    {
        const auto cells = sectionGridCells ({ 0, 0, c.width, 200 }, 2, { 2, 0, c.largest, 0, false });
        ASSERT_EQ (cells.size(), 2u);
        EXPECT_EQ (cells[0].getHeight(), c.cellHeight) << c.width << " wide, largest " << c.largest;
    }
}

// The scale is the smaller of width/960 and height/560. For 1000 x 560 that is min(1.04, 1) = 1;
// for 960 x 700 it is min(1, 1.25) = 1.
TEST (TinarEngineEditor, ScaleIsTheSmallerAxisFactor)
{
    EXPECT_FLOAT_EQ (TinarEngineEditor::scaleFor (1920, 1120), 2.0f);
    EXPECT_FLOAT_EQ (TinarEngineEditor::scaleFor (672, 392), 0.7f);
    EXPECT_FLOAT_EQ (TinarEngineEditor::scaleFor (1000, 560), 1.0f);
    EXPECT_FLOAT_EQ (TinarEngineEditor::scaleFor (960, 700), 1.0f);
}

// Fallback order: the program name first, then the preset name, then the first preset when both
// are empty.
TEST (TinarEngineEditor, TitleFallsBackToProgramThenFirstPreset)
{
    EXPECT_EQ (PresetBrowser::presetNameFor ("My Sound", "Tam-Tam Gong"), "My Sound");
    EXPECT_EQ (PresetBrowser::presetNameFor ("", "Tam-Tam Gong"), "Tam-Tam Gong");
    EXPECT_EQ (PresetBrowser::presetNameFor ("", ""), "Steel Drum (Classic)");
}

//==============================================================================
class TinarEngineEditorWindow : public EditorTest {};

// The constrainer fixes the design aspect between 0.7x (672 x 392) and 2x (1920 x 1120). Across
// sizes, the canvas keeps its 960 x 560 design bounds and only its transform changes.
TEST_F (TinarEngineEditorWindow, EditorSizesAndScalesTheCanvas)
{
    OpenEditor open;
    auto& editor = *open.editor;
    EXPECT_EQ (editor.getWidth(), 960);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 960.0 / 560.0, 1e-12);
    EXPECT_EQ (constrainer->getMinimumWidth(), 672);
    EXPECT_EQ (constrainer->getMinimumHeight(), 392);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1120);

    struct Case { int w, h; float scale; };
    for (const auto& c : { Case { 1920, 1120, 2.0f }, Case { 672, 392, 0.7f }, Case { 1000, 560, 1.0f } })
    {
        open.window->setContentSize (c.w, c.h);
        EXPECT_EQ (open.canvas().getBounds(), Rect (0, 0, 960, 560));
        const auto t = open.canvas().getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ (t.mat11, c.scale);
        // Zero translation pins the canvas to the top-left corner. At 1000 x 560 the extra 40 px
        // of width stays empty rather than centring the canvas.
        EXPECT_FLOAT_EQ (t.mat02, 0.0f);
        EXPECT_FLOAT_EQ (t.mat12, 0.0f);
    }
}

// Header and frame children sit at fixed design-unit bounds, and none of them takes keyboard
// focus.
TEST_F (TinarEngineEditorWindow, HeaderAndFixedLayout)
{
    OpenEditor open;
    auto& c = open.canvas();
    struct Row { const char* what; juce::Component* child; Rect bounds; };
    const Row rows[] = {
        { "backdrop", &c.getInstrumentBackdrop(), { 0, 0, 960, 560 } },
        { "meter", &c.getPeakMeter(), { 931, 8, 13, 28 } },
        { "OUT", c.getOutputKnob(), { 880, 3, 44, 39 } },
        { "PANIC", &c.getPanicButton(), { 826, 8, 46, 26 } },
        { "INFO", &c.getTab (ViewMode::info), { 780, 8, 38, 26 } },
        { "TUNE", &c.getTab (ViewMode::tune), { 732, 8, 44, 26 } },
        { "ARP", &c.getTab (ViewMode::arp), { 688, 8, 40, 26 } },
        { "FX", &c.getTab (ViewMode::fx), { 648, 8, 36, 26 } },
        { "MOD", &c.getTab (ViewMode::mod), { 602, 8, 42, 26 } },
        { "ENGINE", &c.getTab (ViewMode::engine), { 540, 8, 58, 26 } },
        { "save", &c.getSaveButton(), { 504, 10, 24, 24 } },
        { "title", &c.getPresetTitleButton(), { 250, 10, 226, 24 } },
        { "update", &c.getUpdateButton(), { 166, 10, 56, 24 } },
        { "wheels", &c.getWheels(), { 0, 481, 88, 79 } },
        { "keyboard", &c.getPianoStrip(), { 88, 481, 872, 79 } },
        { "profile (main)", &c.getProfileCombo(), { 376, 448, 180, 22 } },
        { "velocity curve", &c.getVelCurveWidget(), { 742, 276, 186, 190 } },
    };
    for (const auto& r : rows)
    {
        ASSERT_NE (r.child, nullptr) << r.what;
        EXPECT_EQ (r.child->getBounds(), r.bounds) << r.what;
        EXPECT_FALSE (r.child->getWantsKeyboardFocus()) << r.what;
    }
    // With the fresh processor's update state nothing is on offer, so the button starts hidden.
    EXPECT_FALSE (c.getUpdateButton().isVisible()); // nothing is on offer

    // Main page sections as laid out in the canvas.
    EXPECT_EQ (knobBounds (c.getSection (Section::tone)),
               (std::vector<Rect> { { 84, 77, 82, 86 }, { 41, 178, 64, 70 }, { 144, 178, 64, 70 } }));
    EXPECT_EQ (knobBounds (c.getSection (Section::bodySpace)),
               (std::vector<Rect> { { 746, 88, 74, 74 }, { 849, 88, 74, 74 }, { 746, 175, 74, 74 }, { 849, 175, 74, 74 } }));
    // Only the first TONE knob carries the hero property on its slider.
    EXPECT_TRUE (c.getSection (Section::tone).knobs[0]->getSlider().getProperties()["hero"]);
    EXPECT_FALSE (c.getSection (Section::tone).knobs[1]->getSlider().getProperties()["hero"]);
    // The ENGINE page is not laid out until it is first shown.
    EXPECT_TRUE (c.getSection (Section::strings).area.isEmpty());

    c.getTab (ViewMode::engine).triggerClick();
    pumpMessages (20);
    // Showing ENGINE moves the shared profile combo from its main-page spot at 376,448 and widens
    // it from 180 to 248.
    EXPECT_EQ (c.getProfileCombo().getBounds(), Rect (358, 76, 248, 22));
    EXPECT_EQ (knobBounds (c.getSection (Section::geometry)),
               (std::vector<Rect> { { 353, 112, 74, 60 }, { 445, 112, 74, 60 }, { 537, 112, 74, 60 },
                                    { 399, 188, 74, 60 }, { 491, 188, 74, 60 } }));
    const auto strings = knobBounds (c.getSection (Section::strings));
    ASSERT_EQ (strings.size(), 6u);
    EXPECT_EQ (strings[0], Rect (648, 90, 74, 64));
    EXPECT_EQ (c.getSection (Section::exciter).knobs.size(), 8u);
    EXPECT_EQ (c.getSection (Section::envelope).knobs.size(), 12u);
    for (auto s : { Section::exciter, Section::geometry, Section::strings, Section::bodyShell, Section::nonlinear, Section::envelope })
        for (const auto& k : c.getSection (s).knobs)
            EXPECT_TRUE (k->isCompact());
    // The main page keeps its last areas while hidden.
    EXPECT_EQ (c.getSection (Section::tone).area, Rect (22, 58, 206, 198));
}

// Each tab click switches straight from one page to the next. Only the clicked tab is lit, the
// frame stays visible, and the backdrop shows the main page only in main mode.
TEST_F (TinarEngineEditorWindow, TabsShowTheirPagesAndLightOnlyThemselves)
{
    OpenEditor open;
    auto& c = open.canvas();
    const auto visibleKnobs = [&c] (std::initializer_list<Section> list) {
        int n = 0;
        for (auto s : list)
            for (const auto& k : c.getSection (s).knobs)
                n += k->isVisible() ? 1 : 0;
        return n;
    };
    const auto mainKnobs = [&] { return visibleKnobs ({ Section::tone, Section::resonance, Section::bodySpace }); };
    const auto engineKnobs = [&] {
        return visibleKnobs ({ Section::exciter, Section::geometry, Section::strings, Section::bodyShell, Section::nonlinear, Section::envelope });
    };

    EXPECT_EQ (c.getViewMode(), ViewMode::main);
    // Ten knobs across TONE, RESONANCE and BODY & SPACE. ENGINE's six sections hold 43 in all, 8
    // of them in EXCITER and 12 in ENVELOPE.
    EXPECT_EQ (mainKnobs(), 10);
    EXPECT_EQ (engineKnobs(), 0);

    struct Page { ViewMode mode; int main, engine; bool profile, velocity; };
    const Page pages[] = {
        { ViewMode::engine, 0, 43, true, false }, { ViewMode::mod, 0, 0, false, false },  { ViewMode::fx, 0, 0, false, false },
        { ViewMode::arp, 0, 0, false, false },    { ViewMode::tune, 0, 0, false, false }, { ViewMode::info, 0, 0, false, false },
    };
    for (const auto& p : pages)
    {
        SCOPED_TRACE (static_cast<int> (p.mode));
        auto& tab = c.getTab (p.mode);
        // The click goes through the pointer rather than triggerClick, so the real mouse path to
        // the tab is exercised.
        pointer->click (tab, tab.getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (c.getViewMode(), p.mode);
        for (auto m : { ViewMode::engine, ViewMode::mod, ViewMode::fx, ViewMode::arp, ViewMode::tune, ViewMode::info })
            EXPECT_EQ (c.getTab (m).getToggleState(), m == p.mode);
        EXPECT_EQ (mainKnobs(), p.main);
        EXPECT_EQ (engineKnobs(), p.engine);
        EXPECT_EQ (c.getProfileCombo().isVisible(), p.profile);
        EXPECT_EQ (c.getVelCurveWidget().isVisible(), p.velocity);
        EXPECT_FALSE (c.isMainPageShownOnBackdrop());
        // The frame never changes with the page.
        EXPECT_TRUE (c.getWheels().isVisible() && c.getPianoStrip().isVisible() && c.getPanicButton().isVisible());
    }

    // A second click on the lit tab returns to the main page with no tab lit.
    auto& info = c.getTab (ViewMode::info);
    pointer->click (info, info.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (c.getViewMode(), ViewMode::main);
    for (auto m : { ViewMode::engine, ViewMode::mod, ViewMode::fx, ViewMode::arp, ViewMode::tune, ViewMode::info })
        EXPECT_FALSE (c.getTab (m).getToggleState());
    EXPECT_TRUE (c.isMainPageShownOnBackdrop());
    EXPECT_EQ (mainKnobs(), 10);
    EXPECT_TRUE (c.getVelCurveWidget().isVisible());
}

// Both knobs are bound to decaySec. A drag on either must move the parameter in one balanced
// gesture and bring the other knob's slider to the same value.
TEST_F (TinarEngineEditorWindow, TwoKnobsOnOneParameterFollowEachOther)
{
    OpenEditor open;
    auto& c = open.canvas();
    auto& mainDecay = *c.getSection (Section::resonance).knobs[0];
    auto& engineDecay = *c.getSection (Section::bodyShell).knobs[0];
    auto* decay = open.processor.apvts.getParameter ("decaySec");
    ASSERT_NE (decay, nullptr);
    GestureLog gestures (*decay);

    const float before = decay->getValue();
    const auto centre = mainDecay.getSlider().getBounds().getCentre().toFloat();
    pointer->drag (mainDecay, centre, centre + juce::Point<float> (0.0f, -40.0f));
    // The pumps give the other knob time to take up the parameter's new value before the
    // comparison.
    pumpMessages (50);
    EXPECT_GT (decay->getValue(), before + 0.1f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_TRUE (gestures.balanced());
    EXPECT_NEAR (engineDecay.getSlider().getValue(), mainDecay.getSlider().getValue(), 1e-9);

    // And back the other way from the ENGINE page.
    c.getTab (ViewMode::engine).triggerClick();
    pumpMessages (20);
    const auto engineCentre = engineDecay.getSlider().getBounds().getCentre().toFloat();
    // The 60 px downward drag must end below the value the test started from, undoing the earlier
    // rise.
    pointer->drag (engineDecay, engineCentre, engineCentre + juce::Point<float> (0.0f, 60.0f));
    pumpMessages (50);
    EXPECT_LT (decay->getValue(), before);
    EXPECT_NEAR (mainDecay.getSlider().getValue(), engineDecay.getSlider().getValue(), 1e-9);
}

TEST_F (TinarEngineEditorWindow, PanicFadesOverFourTicksAndRestartsOnASecondClick)
{
    OpenEditor open;
    auto& c = open.canvas();
    // With the timer stopped, each timerCallback call is exactly one tick, so the fade steps can
    // be counted.
    c.stopTimer(); // the test takes the ticks itself
    auto& panic = c.getPanicButton();
    const auto colour = [&panic] { return panic.findColour (juce::TextButton::textColourOffId); };
    EXPECT_EQ (colour(), TinarCanvasView::panicRestColour());

    open.processor.apvts.getParameter ("modalFreeze")->setValueNotifyingHost (1.0f);
    pointer->click (panic, panic.getLocalBounds().getCentre().toFloat());
    // A click requests a reset from the processor and switches modalFreeze off, shown as a value
    // below 0.5.
    EXPECT_TRUE (open.processor.resetRequested.load());
    EXPECT_LT (open.processor.apvts.getParameter ("modalFreeze")->getValue(), 0.5f);
    EXPECT_EQ (colour(), Palette::hotAccent);
    EXPECT_FLOAT_EQ (c.getPanicFlash(), 1.0f);

    // Each tick lowers the flash by 0.25 from 1. The text colour blends from the rest colour
    // toward the hot accent by the flash amount, so it reaches the rest colour at 0.
    const float expected[] = { 0.75f, 0.5f, 0.25f, 0.0f };
    for (const float f : expected)
    {
        c.timerCallback();
        EXPECT_FLOAT_EQ (c.getPanicFlash(), f);
        EXPECT_EQ (colour(), TinarCanvasView::panicRestColour().interpolatedWith (Palette::hotAccent, f));
    }
    EXPECT_EQ (colour(), TinarCanvasView::panicRestColour());
    c.timerCallback();
    // A further tick keeps the flash at 0 instead of going negative.
    EXPECT_FLOAT_EQ (c.getPanicFlash(), 0.0f);

    // A second click during a fade starts again at full.
    pointer->click (panic, panic.getLocalBounds().getCentre().toFloat());
    c.timerCallback();
    c.timerCallback();
    // Two ticks after a new click leave 0.5 mid-fade; a second click jumps back to the full 1 and
    // the hot accent.
    EXPECT_FLOAT_EQ (c.getPanicFlash(), 0.5f);
    pointer->click (panic, panic.getLocalBounds().getCentre().toFloat());
    EXPECT_FLOAT_EQ (c.getPanicFlash(), 1.0f);
    EXPECT_EQ (colour(), Palette::hotAccent);
}

TEST_F (TinarEngineEditorWindow, HostPresetChangeWhileHiddenShowsAtTheFirstTickAfter)
{
    OpenEditor open;
    auto& c = open.canvas();
    c.stopTimer();
    // One tick while showing sets the title to the current category and preset.
    c.timerCallback();
    EXPECT_EQ (c.getPresetTitleButton().getButtonText(), juce::String::fromUTF8 ("STEEL \xc2\xb7 Steel Drum (Classic)"));

    auto* peer = open.window->getHost().getPeer();
    ASSERT_NE (peer, nullptr);
    peer->setMinimised (true);
    pumpMessages (100);
    const bool minimised = peer->isMinimised();
    // Minimising may not be honoured; hiding the host window then stands in as the not-showing
    // case for the timer.
    if (! minimised) // no window manager to iconify it: hidden is the same case for the timer
        open.window->getHost().setVisible (false);

    // The program change while hidden must not reach the title, because the tick does nothing
    // while the editor is not on screen.
    open.processor.setCurrentProgram (8);
    c.timerCallback();
    EXPECT_EQ (c.getPresetTitleButton().getButtonText(), juce::String::fromUTF8 ("STEEL \xc2\xb7 Steel Drum (Classic)")) << "a hidden editor does no work";

    if (minimised)
        peer->setMinimised (false);
    else
        open.window->getHost().setVisible (true);
    pumpUntil ([&] { return isShowingOnScreen (c); });
    // The first tick once showing again picks up the program change.
    c.timerCallback();
    EXPECT_EQ (c.getPresetTitleButton().getButtonText(), juce::String::fromUTF8 ("BELLS \xc2\xb7 Tam-Tam Gong"));
    EXPECT_EQ (c.getPresetDisplayName(), "Tam-Tam Gong");
}

// The processor has an empty preset name and an out-of-range program. No window is opened and no
// tick is run, so the fallback name must already be in place when the editor is built.
TEST_F (TinarEngineEditorWindow, EmptyNamesShowTheFirstPreset)
{
    TinarEngineProcessor processor;
    processor.currentPresetName = {};
    processor.currentProgram = 150; // no such program: its name is empty too
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& canvas = static_cast<TinarEngineEditor&> (*editor).getCanvas();
    EXPECT_EQ (canvas.getPresetDisplayName(), "Steel Drum (Classic)");
    EXPECT_EQ (canvas.getPresetTitleButton().getButtonText(), juce::String::fromUTF8 ("STEEL \xc2\xb7 Steel Drum (Classic)"));
}

// The button is shown for an offered version that was not dismissed, and for any download,
// verification, install or ready state even after a dismissal. It is hidden when idle, checking,
// up to date, or failed. The text is "v" plus the version, RESTART once installed, or UPDATE when
// there is no version or the check failed.
TEST_F (TinarEngineEditorWindow, HeaderUpdateButtonFollowsTheUpdateState)
{
    OpenEditor open;
    auto& c = open.canvas();
    c.stopTimer();
    auto& manager = open.processor.updateManager;
    auto& button = c.getUpdateButton();

    c.timerCallback();
    EXPECT_FALSE (button.isVisible());

    struct Case { UpdateState state; bool dismissed; const char* version; bool visible; const char* text; };
    const Case cases[] = {
        { UpdateState::idle, false, "", false, "UPDATE" },
        { UpdateState::checking, false, "", false, "UPDATE" },
        { UpdateState::upToDate, false, "", false, "UPDATE" },
        { UpdateState::available, false, "2.8.0", true, "v2.8.0" },
        { UpdateState::available, true, "2.8.0", false, "v2.8.0" },   // dismissed with NOT NOW
        { UpdateState::downloading, true, "2.8.0", true, "v2.8.0" },  // a later download shows it again
        { UpdateState::verifying, false, "2.8.0", true, "v2.8.0" },
        { UpdateState::installing, false, "", true, "UPDATE" },
        { UpdateState::installed, false, "2.8.0", true, "RESTART" },
        { UpdateState::readyToInstall, false, "2.8.0", true, "v2.8.0" },
        { UpdateState::failed, false, "2.8.0", false, "UPDATE" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (static_cast<int> (k.state));
        UpdateSnapshot s;
        s.state = k.state;
        s.versionDismissed = k.dismissed;
        s.release.version = k.version;
        UpdateManagerTestAccess::setSnapshot (manager, s);
        // The canvas takes over a new snapshot only when the manager's change counter has moved.
        // hidePrompt moves it, so each case's snapshot is read on the next tick.
        manager.hidePrompt(); // moves the change counter
        c.timerCallback();
        EXPECT_EQ (button.isVisible(), k.visible);
        EXPECT_EQ (button.getButtonText(), k.text);
        EXPECT_EQ (c.getLastUpdateSnapshot().state, k.state);
    }

    // Without a change of the counter nothing is taken over.
    UpdateSnapshot s;
    s.state = UpdateState::available;
    s.release.version = "9.9.9";
    UpdateManagerTestAccess::setSnapshot (manager, s);
    c.timerCallback();
    EXPECT_EQ (button.getButtonText(), "UPDATE");
}

// Each size and page is rendered and saved. For every picture, the scaled title box must hold more
// than 20 pixels brighter than 0.6.
TEST_F (TinarEngineEditorWindow, PagesAsPictures)
{
    OpenEditor open;
    auto& c = open.canvas();
    pumpMessages (100);
    for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        open.window->setContentSize (size.x, size.y);
        for (auto mode : { ViewMode::main, ViewMode::engine })
        {
            // The ENGINE tab toggles, so one click moves between main and ENGINE whichever page is
            // current.
            if (c.getViewMode() != mode)
                c.getTab (ViewMode::engine).triggerClick(); // toggles between the main and ENGINE pages
            pumpMessages (30);
            const auto image = open.window->grab();
            EXPECT_EQ (image.getWidth(), size.x);
            EXPECT_EQ (image.getHeight(), size.y);
            const juce::String name = juce::String ("editor-") + (mode == ViewMode::main ? "main" : "engine") + "-"
                                      + juce::String (size.x) + "x" + juce::String (size.y);
            EXPECT_TRUE (savePng (image, name));
            // The title's ink lies in the header's title box, scaled.
            const float s = TinarEngineEditor::scaleFor (size.x, size.y);
            // The box is given in design units and mapped through the same scale factor as the
            // canvas; at 2x it becomes 40,22 with size 280 by 48.
            const auto titleBox = juce::Rectangle<float> (20, 11, 140, 24).transformedBy (juce::AffineTransform::scale (s)).toNearestInt();
            EXPECT_GT (countPixels (image, titleBox, [] (juce::Colour p) { return p.getBrightness() > 0.6f; }), 20);
        }
    }
}

} // namespace tinar::test
