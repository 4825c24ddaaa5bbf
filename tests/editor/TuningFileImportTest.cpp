// Tuning files reaching the processor from the open editor: browsed in the file dialog (driven by
// the real pointer) and dropped on the canvas; the drop hint; a refused file named in a notice
// that changes nothing; and the editor closed with the dialog open.
#include "PageEditorFixture.h"

#include "editor/Palette.h"
#include "common/XdndSource.h"
#include "editor/TuningImportNotice.h"
#include "updater/UpdaterTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tinar::test
{

using ViewMode = TinarCanvasView::ViewMode;
using Rect = juce::Rectangle<int>;

namespace
{
/** A twelve-note scale, 12-TET but for one degree moved 50 cents down. */
juce::String flatDegreeScale (const juce::String& name, int flatDegree)
{
    juce::String text = "! " + name + "\n" + name + " sketch\n 12\n!\n";
    for (int d = 1; d < 12; ++d)
        text << " " << juce::String (d * 100 - (d == flatDegree ? 50 : 0)) << ".0\n";
    return text + " 2/1\n";
}

/** Every key 50 cents above 12-TET. */
juce::String raisedTuning()
{
    juce::String text = "; raised.tun\n[Scale Begin]\nFormat= \"AnaMark-TUN\"\nFormatVersion= 200\n\n[Tuning]\n";
    for (int k = 0; k < 128; ++k)
        text << "note " << k << "= " << (k * 100 + 50) << "\n";
    return text + "\n[Scale End]\n";
}

/** Linear mapping, A4 tuned to 450 Hz. */
const char* const kHighMapping = "! high.kbm\n0\n0\n127\n60\n69\n450.0\n0\n";

const double kCentsAt450 = 1200.0 * std::log2 (450.0 / 440.0);

/** The state a refused import must leave alone. */
struct TuningState
{
    juce::String scl, kbm, tun, name, label;
    float scale = 0.0f;
    int version = 0;
    juce::MemoryBlock chunk;
    bool operator== (const TuningState& o) const
    {
        return scl == o.scl && kbm == o.kbm && tun == o.tun && name == o.name && label == o.label && scale == o.scale
               && version == o.version && chunk == o.chunk;
    }
};

juce::FileChooserDialogBox* openDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

int openDialogs()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
            ++n;
    return n;
}

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}

juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* b = buttonWithText (*child, text))
            return b;
    }
    return nullptr;
}
} // namespace

class TuningFileImportTest : public PageEditorFixture
{
protected:
    void SetUp() override
    {
        PageEditorFixture::SetUp();
        ASSERT_TRUE (folder.createDirectory());
        write ("quarter.scl", flatDegreeScale ("quarter", 4));  // E 50 cents flat
        write ("CAPS.SCL", flatDegreeScale ("CAPS", 7));        // G 50 cents flat
        write ("high.kbm", kHighMapping);
        write ("raised.tun", raisedTuning());
        write ("broken.scl", "! broken.scl\nBroken\n 3\n 100.0\n");
        write ("notes.txt", "not a tuning\n");
        write ("picture.png", "not really a picture\n");
        previousDirectory = juce::File::getCurrentWorkingDirectory();
    }

    void TearDown() override
    {
        previousDirectory.setAsCurrentWorkingDirectory();
        PageEditorFixture::TearDown();
        folder.deleteRecursively();
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }
    juce::StringArray paths (std::initializer_list<const char*> names) const
    {
        juce::StringArray out;
        for (auto* n : names)
            out.add (path (n));
        return out;
    }

    /** A drag as JUCE delivers it: asked, entered, dropped. */
    void drop (const juce::StringArray& files)
    {
        if (canvas().isInterestedInFileDrag (files))
        {
            canvas().fileDragEnter (files, 480, 280);
            pumpMessages (20);
            canvas().filesDropped (files, 480, 280);
        }
        pumpMessages (30);
    }

    /** The paths as a drag from another program carries them. */
    std::vector<std::string> nativePaths (std::initializer_list<const char*> names) const
    {
        std::vector<std::string> out;
        for (auto* n : names)
            out.push_back (path (n).toStdString());
        return out;
    }

    /** Runs the message loop, the drag source answering the editor, until `condition` holds. */
    static bool serviceUntil (xdnd::FileDrag& drag, const std::function<bool()>& condition)
    {
        return pumpUntil ([&] { drag.service(); return condition(); }, kDragDeadlineMs);
    }

    /** Moves the drag to a point of the canvas and waits for the status reply, as a source must
        before it moves on. The real pointer stays away: during a drag the source holds it and the
        canvas sees no hover. */
    bool dragOver (xdnd::FileDrag& drag, juce::Point<int> local)
    {
        const auto screen = canvas().localPointToGlobal (local);
        drag.moveTo (screen.x, screen.y);
        return serviceUntil (drag, [&] { return ! drag.isAwaitingStatus(); });
    }

    /** Moves the drag on in small steps, as a hand does, until `until` holds after a reply; false
        when it never does. JUCE fetches the file list at the first position and asks the canvas
        from a later one on. */
    bool glide (xdnd::FileDrag& drag, juce::Point<int> from, const std::function<bool()>& until)
    {
        for (int i = 0; i < 20; ++i)
        {
            if (! dragOver (drag, from + juce::Point<int> (6 * i, 4 * i)))
                return false;
            if (until())
                return true;
        }
        return false;
    }

    /** Waits for the editor to finish a drop and then for what it posted on delivering it. */
    static bool finishDrop (xdnd::FileDrag& drag)
    {
        if (! serviceUntil (drag, [&] { return drag.isFinished(); }))
            return false;
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return serviceUntil (drag, [&] { return *delivered; });
    }

    static constexpr int kDragDeadlineMs = 10000;

    TuningState state()
    {
        TuningState s { processor.customSclText, processor.customKbmText, processor.customTunText, processor.customScaleName,
                        processor.getTuningDisplayName(), plain ("tuningScale"), processor.tuningVersion.load(), {} };
        processor.getStateInformation (s.chunk);
        return s;
    }

    /** Opens the dialog with a click on `button`, the folder holding only `fileName` as its start. */
    juce::FileChooserDialogBox* browse (juce::TextButton& button, const juce::String& fileName)
    {
        auto sub = folder.getChildFile ("browse-" + fileName);
        sub.deleteRecursively();
        sub.createDirectory();
        folder.getChildFile (fileName).copyFileTo (sub.getChildFile (fileName));
        sub.setAsCurrentWorkingDirectory(); // where a chooser without a start folder opens
        clickOn (button);
        pumpUntil ([] { return openDialog() != nullptr; });
        return openDialog();
    }

    /** Double-clicks the first file of the open dialog with the real pointer. */
    void chooseFirstFile (juce::FileChooserDialogBox& dialog)
    {
        auto* list = findChild<juce::FileListComponent> (dialog);
        ASSERT_NE (list, nullptr);
        ASSERT_TRUE (pumpUntil ([list] { return list->getModel()->getNumRows() > 0; }));
        pumpMessages (50);
        pointer->doubleClick (*list, list->getRowPosition (0, true).getCentre().toFloat());
        pumpUntil ([] { return openDialog() == nullptr; });
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tinar-tuning-import", "", false);
    juce::File previousDirectory;
};

TEST_F (TuningFileImportTest, OnlyTuningFilesAreOfInterest)
{
    struct Case { std::initializer_list<const char*> files; bool interested; };
    const Case cases[] = {
        { { "picture.png" }, false },          { { "notes.txt", "picture.png" }, false },
        { { "quarter.scl" }, true },           { { "high.kbm" }, true },
        { { "raised.tun" }, true },            { { "CAPS.SCL" }, true },
        { { "raised.tun", "notes.txt" }, true }, { { "notes.txt", "raised.tun" }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (canvas().isInterestedInFileDrag (paths (c.files)), c.interested) << paths (c.files).joinIntoString (" ");
}

TEST_F (TuningFileImportTest, DroppedFilesRetuneTheSoundInDragOrder)
{
    showPage (ViewMode::tune);
    const auto before = state();
    drop (paths ({ "picture.png" }));
    EXPECT_TRUE (state() == before) << "a lone picture reached the processor";
    EXPECT_FALSE (canvas().isDropHintVisible());

    drop (paths ({ "quarter.scl" }));
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter");
    EXPECT_FLOAT_EQ (plain ("tuningScale"), 16.0f);
    EXPECT_NEAR (centsFromStandard (64), -50.0, 4.0);
    EXPECT_NEAR (centsFromStandard (69), 0.0, 3.0);
    pumpMessages (150);
    savePng (window->grab (canvas()), "tune-page-imported-scale");

    drop (paths ({ "high.kbm" }));
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter +KBM");
    EXPECT_NEAR (centsFromStandard (69), kCentsAt450, 3.0);

    // A .tun with a text file after it: the .tun is taken, the text file passes unnoticed.
    drop (paths ({ "raised.tun", "notes.txt" }));
    EXPECT_EQ (processor.getTuningDisplayName(), "raised +KBM");
    EXPECT_TRUE (processor.customSclText.isEmpty());
    EXPECT_FALSE (canvas().getImportNotice().isShown());
    EXPECT_NEAR (centsFromStandard (69), 50.0, 3.0); // a .tun is not mapped

    drop (paths ({ "CAPS.SCL" }));
    EXPECT_EQ (processor.getTuningDisplayName(), "CAPS +KBM");
    EXPECT_TRUE (processor.customTunText.isEmpty());
    EXPECT_NEAR (centsFromStandard (67), kCentsAt450 - 50.0, 4.0);

    // A scale and a mapping in one drag, both taken in their order: the scale replaces the .tun's name.
    processor.resetTuning();
    drop (paths ({ "high.kbm", "quarter.scl" }));
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter +KBM");
    EXPECT_NEAR (centsFromStandard (64), kCentsAt450 - 50.0, 4.0);
}

TEST_F (TuningFileImportTest, ARefusedFileIsNamedAndChangesNothing)
{
    showPage (ViewMode::tune);
    drop (paths ({ "quarter.scl" }));
    pumpMessages (150);
    const auto before = state();
    const auto shownBefore = window->grab (canvas());

    drop (paths ({ "broken.scl" }));
    EXPECT_TRUE (state() == before);
    const auto& notice = canvas().getImportNotice();
    ASSERT_TRUE (notice.isShown());
    EXPECT_TRUE (notice.getText().startsWith ("broken.scl was not loaded")) << notice.getText();
    const auto shown = window->grab (canvas());
    savePng (shown, "tune-page-refused-file");
    const auto area = TuningImportNotice::area (960);
    EXPECT_GT (countPixels (shown, area, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 30) << "no text in the notice";
    // Nothing else on the canvas moved.
    int elsewhere = 0;
    for (int y = 0; y < 560; ++y)
        for (int x = 0; x < 960; ++x)
            if (! area.contains (x, y) && channelDistance (shown.getPixelAt (x, y), shownBefore.getPixelAt (x, y)) > 40)
                ++elsewhere;
    EXPECT_LT (elsewhere, 10);
    EXPECT_NEAR (centsFromStandard (64), -50.0, 4.0) << "the last good scale still sounds";

    // It goes by itself after a few seconds of the timer, and a good import clears it at once.
    for (int i = 0; i < TuningImportNotice::kTicksShown; ++i)
        canvas().timerCallback();
    EXPECT_FALSE (notice.isShown());
    drop (paths ({ "broken.scl" }));
    EXPECT_TRUE (notice.isShown());
    drop (paths ({ "raised.tun" }));
    EXPECT_FALSE (notice.isShown());

    // Mixed with a good file, only the refused one is named; a text file alone says nothing.
    drop (paths ({ "broken.scl", "quarter.scl" }));
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter");
    EXPECT_TRUE (notice.getText().startsWith ("broken.scl was not loaded"));
    for (int i = 0; i < TuningImportNotice::kTicksShown; ++i)
        canvas().timerCallback();
    const auto quiet = state();
    drop (paths ({ "notes.txt" }));
    EXPECT_FALSE (notice.isShown());
    EXPECT_TRUE (state() == quiet);
}

TEST_F (TuningFileImportTest, DropHintCoversTheWholeCanvasUntilTheDragLeaves)
{
    showPage (ViewMode::tune);
    pumpMessages (150);
    const auto plainCanvas = window->grab (canvas());
    const auto files = paths ({ "raised.tun", "notes.txt" });
    ASSERT_TRUE (canvas().isInterestedInFileDrag (files));
    canvas().fileDragEnter (files, 100, 100);
    pumpMessages (30);
    const auto hinted = window->grab (canvas());
    savePng (hinted, "tune-page-drop-hint");
    EXPECT_TRUE (canvas().isDropHintVisible());

    // The outline runs 6 units in from every edge, the tint covers the rest, the text sits in the middle.
    const auto changedIn = [&] (Rect r, int threshold)
    {
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (channelDistance (hinted.getPixelAt (x, y), plainCanvas.getPixelAt (x, y)) > threshold)
                    ++n;
        return n;
    };
    EXPECT_GT (changedIn ({ 20, 4, 920, 4 }, 40), 880) << "top edge";
    EXPECT_GT (changedIn ({ 20, 552, 920, 4 }, 40), 880) << "bottom edge";
    EXPECT_GT (changedIn ({ 4, 20, 4, 520 }, 40), 500) << "left edge";
    EXPECT_GT (changedIn ({ 952, 20, 4, 520 }, 40), 500) << "right edge";
    EXPECT_GT (changedIn ({ 30, 300, 900, 40 }, 4), 20000) << "no tint inside";
    EXPECT_EQ (changedIn ({ 0, 0, 3, 560 }, 4), 0) << "the hint reaches beyond its inset";
    EXPECT_GT (countPixels (hinted, { 300, 270, 360, 20 }, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }), 150);

    canvas().fileDragExit (files);
    pumpMessages (30);
    EXPECT_FALSE (canvas().isDropHintVisible());
    const auto after = window->grab (canvas());
    int changed = 0;
    for (int y = 0; y < 560; y += 2)
        for (int x = 0; x < 960; x += 2)
            if (channelDistance (after.getPixelAt (x, y), plainCanvas.getPixelAt (x, y)) > 30)
                ++changed;
    EXPECT_LT (changed, 10) << "the hint stayed";

    // A drop ends the hint too.
    drop (files);
    EXPECT_FALSE (canvas().isDropHintVisible());
}

TEST_F (TuningFileImportTest, ADragFromAnotherProgramShowsTheHintAndDrops)
{
    showPage (ViewMode::tune);
    pointer->moveAway();

    // Over the canvas and out again: the hint comes and goes, nothing is imported.
    const auto before = state();
    {
        xdnd::FileDrag drag (nativePaths ({ "raised.tun", "notes.txt" }));
        ASSERT_TRUE (drag.isOpen());
        ASSERT_TRUE (glide (drag, { 480, 200 }, [&] { return canvas().isDropHintVisible(); })) << "no hint";
        savePng (window->grab (canvas()), "tune-page-drop-hint-from-outside");
        drag.leave();
        EXPECT_TRUE (serviceUntil (drag, [&] { return ! canvas().isDropHintVisible(); })) << "the hint stayed";
    }
    EXPECT_TRUE (state() == before);

    // Dropped: the .tun is imported, the text file passes, the hint is gone.
    {
        xdnd::FileDrag drag (nativePaths ({ "raised.tun", "notes.txt" }));
        ASSERT_TRUE (glide (drag, { 300, 300 }, [&] { return canvas().isDropHintVisible(); })) << "no hint";
        drag.drop();
        EXPECT_TRUE (serviceUntil (drag, [&] { return processor.getTuningDisplayName() == "raised"; })) << processor.getTuningDisplayName();
        EXPECT_FALSE (canvas().isDropHintVisible());
    }
    EXPECT_NEAR (centsFromStandard (69), 50.0, 3.0);

    // A picture alone: no hint, refused, nothing changes.
    const auto imported = state();
    {
        xdnd::FileDrag drag (nativePaths ({ "picture.png" }));
        EXPECT_FALSE (glide (drag, { 480, 200 }, [&] { return canvas().isDropHintVisible(); })) << "a picture shows the hint";
        drag.drop();
        EXPECT_TRUE (finishDrop (drag));
    }
    EXPECT_TRUE (state() == imported);
    pointer->moveAway();
}

// Between two polls of its display connection the editor's thread also asks the display server
// things (the tooltip window asks where the pointer is at every tick, the canvas whether its
// window is minimised). A message from the drag source that arrives meanwhile is read off the
// connection together with the reply and waits in Xlib's queue, where the poll cannot see it;
// after a drag has left, nothing else may come from the display for a long time. Here the thread
// asks right after each message and at every turn of its loop, so nothing else wakes the poll.
TEST_F (TuningFileImportTest, ADragEndsEvenWhenItsLastMessageArrivesDuringARoundTrip)
{
    showPage (ViewMode::tune);
    pointer->moveAway();
    const auto roundTrip = [] { juce::Desktop::getMousePosition(); };

    const auto before = state();
    {
        xdnd::FileDrag drag (nativePaths ({ "raised.tun" }));
        ASSERT_TRUE (glide (drag, { 480, 200 }, [&] { return canvas().isDropHintVisible(); })) << "no hint";
        drag.leave(); // on its way to the editor's connection when this returns
        roundTrip();
        EXPECT_TRUE (serviceUntil (drag, [&] { roundTrip(); return ! canvas().isDropHintVisible(); })) << "the hint stayed";
    }
    EXPECT_TRUE (state() == before);

    {
        xdnd::FileDrag drag (nativePaths ({ "raised.tun" }));
        ASSERT_TRUE (glide (drag, { 300, 300 }, [&] { return canvas().isDropHintVisible(); })) << "no hint";
        drag.drop();
        roundTrip();
        EXPECT_TRUE (serviceUntil (drag, [&] { roundTrip(); return processor.getTuningDisplayName() == "raised"; })) << "the drop was lost";
        EXPECT_FALSE (canvas().isDropHintVisible());
    }
}

TEST_F (TuningFileImportTest, WhileTheUpdateOverlayIsOpenADropIsImportedWithoutAHint)
{
    showPage (ViewMode::tune);
    UpdateSnapshot offer;
    offer.state = UpdateState::available;
    offer.release.version = "9.9.9";
    offer.promptVisible = true;
    processor.updateManager.hidePrompt(); // moves the change counter, then the offer is what the tick reads
    UpdateManagerTestAccess::setSnapshot (processor.updateManager, offer);
    canvas().timerCallback();
    ASSERT_TRUE (canvas().isUpdateOverlayOpen());
    pumpMessages (30);
    const auto overlay = window->grab (canvas());
    // Only the header is painted: no page title.
    EXPECT_EQ (countPixels (overlay, { 20, 56, 200, 16 }, [] (juce::Colour c) { return c.getBrightness() > 0.4f; }), 0);

    const auto files = paths ({ "quarter.scl" });
    canvas().fileDragEnter (files, 100, 100);
    pumpMessages (30);
    const auto dragging = window->grab (canvas());
    int changed = 0;
    for (int y = 0; y < 560; y += 2)
        for (int x = 0; x < 960; x += 2)
            if (channelDistance (dragging.getPixelAt (x, y), overlay.getPixelAt (x, y)) > 4)
                ++changed;
    EXPECT_LT (changed, 10) << "the hint is painted over the overlay";
    canvas().filesDropped (files, 100, 100);
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter");
    EXPECT_NEAR (centsFromStandard (64), -50.0, 4.0);
}

TEST_F (TuningFileImportTest, BrowsedFilesThroughTheDialog)
{
    showPage (ViewMode::tune);
    auto& page = canvas().getTunePage();

    auto* dialog = browse (page.getLoadScaleButton(), "quarter.scl");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Load Scala (.scl) or AnaMark (.tun) Scale");
    chooseFirstFile (*dialog);
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter");
    EXPECT_NEAR (centsFromStandard (64), -50.0, 4.0);

    dialog = browse (page.getLoadKeyboardMapButton(), "high.kbm");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Load Scala Keyboard Mapping (.kbm)");
    chooseFirstFile (*dialog);
    EXPECT_EQ (processor.getTuningDisplayName(), "quarter +KBM");
    EXPECT_NEAR (centsFromStandard (69), kCentsAt450, 3.0);

    dialog = browse (page.getLoadScaleButton(), "raised.tun");
    ASSERT_NE (dialog, nullptr);
    chooseFirstFile (*dialog);
    EXPECT_EQ (processor.getTuningDisplayName(), "raised +KBM");
    EXPECT_NEAR (centsFromStandard (69), 50.0, 3.0);

    // The dialog lists a name in capitals too.
    dialog = browse (page.getLoadScaleButton(), "CAPS.SCL");
    ASSERT_NE (dialog, nullptr);
    chooseFirstFile (*dialog);
    EXPECT_EQ (processor.getTuningDisplayName(), "CAPS +KBM");

    // A broken file chosen in the dialog is named like a dropped one.
    dialog = browse (page.getLoadScaleButton(), "broken.scl");
    ASSERT_NE (dialog, nullptr);
    const auto before = state();
    chooseFirstFile (*dialog);
    EXPECT_TRUE (state() == before);
    EXPECT_TRUE (canvas().getImportNotice().getText().startsWith ("broken.scl was not loaded"));

    // Cancelled: nothing happens.
    dialog = browse (page.getLoadScaleButton(), "quarter.scl");
    ASSERT_NE (dialog, nullptr);
    auto* cancel = buttonWithText (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    pointer->click (*cancel, cancel->getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (pumpUntil ([] { return openDialog() == nullptr; }));
    EXPECT_TRUE (state() == before);

    // A second browse forgets the first chooser and its dialog (the first is modal, so the
    // second comes from the button itself rather than a click): the first dialog is deleted, not
    // hidden, and the one on screen imports what is chosen in it.
    processor.resetTuning();
    const juce::Component::SafePointer<juce::FileChooserDialogBox> firstDialog (browse (page.getLoadKeyboardMapButton(), "high.kbm"));
    ASSERT_NE (firstDialog, nullptr);
    page.getLoadKeyboardMapButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return firstDialog == nullptr && openDialog() != nullptr; })) << "the second dialog did not replace the first";
    EXPECT_EQ (openDialogs(), 1);
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Load Scala Keyboard Mapping (.kbm)");
    chooseFirstFile (*dialog);
    EXPECT_EQ (processor.getTuningDisplayName(), "12-TET +KBM");
    EXPECT_NEAR (centsFromStandard (69), kCentsAt450, 3.0);
}

TEST_F (TuningFileImportTest, ClosingTheEditorWithTheDialogOpenIsSafeAndImportsNothing)
{
    const auto before = state();
    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        if (editor == nullptr)
            openEditor();
        showPage (ViewMode::tune);
        auto* dialog = browse (canvas().getTunePage().getLoadScaleButton(), "quarter.scl");
        ASSERT_NE (dialog, nullptr);
        if (i % 2 == 1) // half the time with the list already filled
            pumpUntil ([dialog] { auto* l = findChild<juce::FileListComponent> (*dialog); return l != nullptr && l->getModel()->getNumRows() > 0; });
        closeEditor();
        pumpMessages (30);
        EXPECT_EQ (openDialogs(), 0) << "the dialog outlived the editor";
    }
    pumpMessages (100);
    EXPECT_TRUE (processor.customSclText.isEmpty());
    EXPECT_EQ (processor.getTuningDisplayName(), "12-TET");
    EXPECT_FLOAT_EQ (plain ("tuningScale"), 0.0f);
    EXPECT_EQ (before.scl, processor.customSclText);
}

} // namespace tinar::test
