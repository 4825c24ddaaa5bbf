// The preset browser of the bundle's editor as a host shows it: stepping, the save prompt, delete
// and "Open Presets Folder" through the real pointer and keyboard, in a home folder of the test's
// own (whose name carries shell syntax), the editor closed with its menu or dialog open, and the
// save dialog's keyboard under a window manager.
#include "HostEditorSupport.h"
#include "common/PresetTestFolders.h"
#include "common/ScopedWindowManager.h"
#include "presets/FactoryPreset.h"

#include <gtest/gtest.h>

namespace
{
using namespace tinar::test::host;

// Header controls, in design units.
const juce::Rectangle<int> kPrevious { 228, 10, 20, 24 }, kTitle { 250, 10, 226, 24 }, kNext { 478, 10, 20, 24 },
    kSave { 504, 10, 24, 24 };

const juce::String kHostileHome = "home $(touch PWNED) `touch PWNED2` 'single' \"double\"";

std::vector<int> factoryOrder()
{
    std::vector<int> order;
    const auto& presets = tinar::getFactoryPresets();
    for (int c = 0; c < 9; ++c)
        for (int i = 0; i < tinar::factoryPresetCount; ++i)
            if (static_cast<int> (presets[static_cast<size_t> (i)].category) == c)
                order.push_back (i);
    return order;
}

/** Alike but for faint shading: a few pixels of the title's surroundings may differ by a level or
    two between grabs on a loaded machine; another text differs by far more. */
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && differingPixels (a, b, a.getBounds(), 12) == 0;
}

void key (const char* name)
{
    xtest::tapKey (name);
    xtest::sync();
    pump (60);
}

juce::Array<juce::File> presetFiles (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.tinarpreset");
}

/** A base of its own so that the home is in place before the plug-in loads and gone only after it unloads. */
struct HostileHome
{
    tinar::test::ScratchPresetHome home { kHostileHome };
};

class Vst3HostEditorPresetBrowser : protected HostileHome, public LoadedPluginTest
{
protected:
    void SetUp() override
    {
        LoadedPluginTest::SetUp();
        if (HasFatalFailure())
            return;
        windowsBefore = xtest::viewableTopLevelWindows();
    }

    /** From here on windowsOpen counts the windows beyond those on screen now. */
    void countWindowsNow()
    {
        pump (100);
        windowsBefore = xtest::viewableTopLevelWindows();
    }

    /** Waits for `n` more windows than were counted (menus, dialogs). */
    bool windowsOpen (int n) { return pumpUntil ([&] { return xtest::viewableTopLevelWindows() == windowsBefore + n; }); }

    /** Where the topmost window is: the newest menu or dialog. */
    static juce::Rectangle<int> topmostWindow()
    {
        int x = 0, y = 0, w = 0, h = 0;
        xtest::topmostWindowBounds (x, y, w, h);
        return { x, y, w, h };
    }

    /** Waits until the one window beyond those counted is another than the one at `closing`: the
        message that follows a dialog or menu, which the count alone cannot tell from it. */
    bool windowReplaces (juce::Rectangle<int> closing)
    {
        return pumpUntil ([&] { return xtest::viewableTopLevelWindows() == windowsBefore + 1 && topmostWindow() != closing; });
    }

    /** The title with the pointer away from it: no hover light, and no tooltip (a window of
        its own, which a loaded machine may still show over the title), once two grabs agree. */
    juce::Image grabTitle (const HostWindow& window)
    {
        moveAway();
        pump (125);
        pumpUntil ([&] { return xtest::viewableTopLevelWindows() <= windowsBefore; });
        auto image = window.grab (kTitle);
        for (int i = 0; i < 20; ++i)
        {
            pump (100);
            auto next = window.grab (kTitle);
            if (sameImage (image, next))
                break;
            image = next;
        }
        return image;
    }

    int windowsBefore = 0;
};

/** The same under a window manager: it maps the dialog and gives it the keyboard only after JUCE asked for it. */
class Vst3HostEditorPresetBrowserManaged : public Vst3HostEditorPresetBrowser
{
protected:
    void SetUp() override
    {
        Vst3HostEditorPresetBrowser::SetUp();
        if (HasFatalFailure())
            return;
        windowManager = std::make_unique<tinar::test::ScopedWindowManager>();
        if (! windowManager->running())
            GTEST_SKIP() << "no window manager: scripts/install-deps.sh installs " << tinar::test::ScopedWindowManager::kProgram;
        countWindowsNow();
    }

    void TearDown() override
    {
        Vst3HostEditorPresetBrowser::TearDown();
        windowManager.reset();
    }

    /** True when the keyboard focus lies in the topmost window (the newest dialog). */
    static bool topmostWindowHasTheKeyboard()
    {
        int x = 0, y = 0, w = 0, h = 0;
        return xtest::focusedWindowBounds (x, y, w, h) && topmostWindow().contains (juce::Rectangle<int> { x, y, w, h });
    }

    std::unique_ptr<tinar::test::ScopedWindowManager> windowManager;
};
} // namespace

TEST_F (Vst3HostEditorPresetBrowser, NextLoadsTheNextProgramInCategoryOrderAndTheHostFollows)
{
    auto& proc = *plugin.instance;
    const auto order = factoryOrder();
    proc.setCurrentProgram (order[3]);
    const auto before = plugin.renderNote (0.6);

    HostWindow window (proc);
    ASSERT_TRUE (window.isOnScreen());
    countWindowsNow();
    const auto titleBefore = grabTitle (window);
    click (window.screenPoint (kNext.getCentre()));
    pumpUntil ([&] { return proc.getCurrentProgram() == order[4]; });
    EXPECT_EQ (proc.getCurrentProgram(), order[4]);
    const auto after = plugin.renderNote (0.6);
    ASSERT_TRUE (tinar::test::allFinite (after));
    Signal difference (before.size());
    for (size_t i = 0; i < before.size(); ++i)
        difference[i] = before[i] - after[i];
    EXPECT_GT (tinar::test::rms (difference), 0.1 * tinar::test::rms (before)) << "the sound did not change";
    EXPECT_TRUE (pumpUntil ([&] { return ! sameImage (titleBefore, grabTitle (window)); })) << "the title did not change";

    click (window.screenPoint (kPrevious.getCentre()));
    click (window.screenPoint (kPrevious.getCentre()));
    pumpUntil ([&] { return proc.getCurrentProgram() == order[2]; });
    EXPECT_EQ (proc.getCurrentProgram(), order[2]);
}

TEST_F (Vst3HostEditorPresetBrowser, SaveDialogProposesANameReturnSavesEscapeCancels)
{
    auto& proc = *plugin.instance;
    HostWindow window (proc);
    countWindowsNow();
    const auto folder = home.presetFolder();

    // A factory sound: Return saves "My Tinar Patch" into the real folder.
    click (window.screenPoint (kSave.getCentre()));
    ASSERT_TRUE (windowsOpen (1)) << "no dialog";
    pump (200);
    savePng (grabScreen(), "host-preset-save-dialog");
    key ("Return");
    const auto patch = folder.getChildFile ("My Tinar Patch.tinarpreset");
    ASSERT_TRUE (pumpUntil ([&] { return patch.existsAsFile(); }));
    EXPECT_TRUE (windowsOpen (0));
    EXPECT_TRUE (patch.loadFileAsString().contains ("presetName=\"My Tinar Patch\""));

    // A second user preset, made current by stepping back from the first: its own name is proposed.
    ASSERT_TRUE (patch.copyFileTo (folder.getChildFile ("Copper Bowl.tinarpreset")));
    click (window.screenPoint (kPrevious.getCentre())); // ring: ... "Copper Bowl", "My Tinar Patch"
    pump (100);
    const auto copper = folder.getChildFile ("Copper Bowl.tinarpreset");
    const auto copperBefore = copper.loadFileAsString();
    click (window.screenPoint (kSave.getCentre()));
    ASSERT_TRUE (windowsOpen (1));
    key ("Return");
    ASSERT_TRUE (pumpUntil ([&] { return copper.loadFileAsString() != copperBefore; }));
    EXPECT_TRUE (copper.loadFileAsString().contains ("presetName=\"Copper Bowl\""));
    EXPECT_EQ (presetFiles (folder).size(), 2) << "saved under another name";

    // Escape writes nothing.
    const auto copperSaved = copper.loadFileAsString();
    click (window.screenPoint (kSave.getCentre()));
    ASSERT_TRUE (windowsOpen (1));
    key ("Escape");
    EXPECT_TRUE (windowsOpen (0));
    pump (200);
    EXPECT_EQ (copper.loadFileAsString(), copperSaved);
    EXPECT_EQ (presetFiles (folder).size(), 2);
}

TEST_F (Vst3HostEditorPresetBrowserManaged, SaveDialogTakesTheTypedNameWithoutAClick)
{
    HostWindow window (*plugin.instance);
    countWindowsNow();
    click (window.screenPoint (kSave.getCentre()));
    ASSERT_TRUE (windowsOpen (1)) << "no dialog";
    ASSERT_TRUE (pumpUntil (topmostWindowHasTheKeyboard)) << "the window manager gave the dialog no focus";
    pump (200);
    savePng (grabScreen(), "host-preset-save-dialog-managed");

    // The proposed name is selected: what is typed replaces it.
    for (const char* k : { "g", "o", "n", "g", "space", "t", "w", "o" })
        key (k);
    savePng (grabScreen(), "host-preset-save-dialog-typed");
    key ("Return");
    const auto folder = home.presetFolder();
    const auto typed = folder.getChildFile ("gong two.tinarpreset");
    EXPECT_TRUE (pumpUntil ([&] { return typed.existsAsFile(); })) << [&] {
        juce::StringArray saved;
        for (const auto& file : presetFiles (folder))
            saved.add (file.getFileName());
        return "saved instead: " + saved.joinIntoString (", ").toStdString();
    }();
    EXPECT_TRUE (windowsOpen (0));
    EXPECT_TRUE (typed.loadFileAsString().contains ("presetName=\"gong two\""));
    EXPECT_EQ (presetFiles (folder).size(), 1);
}

TEST_F (Vst3HostEditorPresetBrowser, ReadOnlyFolderGivesTheFailureMessageAndDeleteOnlyWhenItCan)
{
    auto& proc = *plugin.instance;
    HostWindow window (proc);
    countWindowsNow();
    const auto folder = home.presetFolder();

    click (window.screenPoint (kSave.getCentre()));
    ASSERT_TRUE (windowsOpen (1));
    key ("Return");
    const auto patch = folder.getChildFile ("My Tinar Patch.tinarpreset");
    ASSERT_TRUE (pumpUntil ([&] { return patch.existsAsFile(); }));
    ASSERT_TRUE (windowsOpen (0));
    pump (200);
    const auto savedTitle = grabTitle (window);

    {
        tinar::test::ScopedReadOnlyFolder readOnly (folder);
        ASSERT_TRUE (readOnly.holds());

        // Save into the read-only folder under another name: the dialog goes, a message stays.
        click (window.screenPoint (kSave.getCentre()));
        ASSERT_TRUE (windowsOpen (1));
        const auto saveDialog = topmostWindow();
        for (const char* k : { "BackSpace", "x" })
            key (k);
        key ("Return");
        EXPECT_TRUE (windowReplaces (saveDialog)) << "no failure message";
        savePng (grabScreen(), "host-preset-save-failed");
        key ("Return"); // OK
        EXPECT_TRUE (windowsOpen (0));
        pump (200);
        EXPECT_TRUE (sameImage (savedTitle, grabTitle (window))) << "the title changed after a failed save";
        EXPECT_EQ (presetFiles (folder).size(), 1);

        // Delete from the menu (Up twice from the end: "Delete Current User Preset") cannot remove it.
        click (window.screenPoint (kTitle.getCentre()));
        ASSERT_TRUE (windowsOpen (1));
        const auto menu = topmostWindow();
        key ("Up");
        key ("Up");
        key ("Return");
        EXPECT_TRUE (windowReplaces (menu)) << "no message that the file stays";
        savePng (grabScreen(), "host-preset-delete-failed");
        key ("Return");
        EXPECT_TRUE (windowsOpen (0));
        pump (200);
        EXPECT_TRUE (patch.existsAsFile());
        EXPECT_TRUE (sameImage (savedTitle, grabTitle (window)));
    }

    // Now it can: the file goes and the program's name shows again.
    click (window.screenPoint (kTitle.getCentre()));
    ASSERT_TRUE (windowsOpen (1));
    key ("Up");
    key ("Up");
    key ("Return");
    EXPECT_TRUE (pumpUntil ([&] { return ! patch.exists(); }));
    EXPECT_TRUE (windowsOpen (0));
    EXPECT_TRUE (pumpUntil ([&] { return ! sameImage (savedTitle, grabTitle (window)); })) << "the program's name does not show again";
}

TEST_F (Vst3HostEditorPresetBrowser, OpenPresetsFolderGivesTheHostilePathAsOneArgument)
{
    HostWindow window (*plugin.instance);
    countWindowsNow();
    const auto folder = home.presetFolder();
    ASSERT_TRUE (folder.getFullPathName().contains ("$(touch PWNED)"));

    click (window.screenPoint (kTitle.getCentre()));
    ASSERT_TRUE (windowsOpen (1));
    pump (150);
    savePng (grabScreen(), "host-preset-menu");
    key ("Up"); // "Open Presets Folder"
    key ("Return");
    ASSERT_TRUE (pumpUntil ([&] { return home.xdgOpen().wasCalled(); }));
    EXPECT_EQ (home.xdgOpen().text(), tinar::test::RecordingXdgOpen::calledWith (folder.getFullPathName()));
    EXPECT_TRUE (folder.isDirectory());
    pump (300);
    for (const auto& where : { juce::File::getCurrentWorkingDirectory(), home.root, home.home, folder })
    {
        EXPECT_FALSE (where.getChildFile ("PWNED").exists()) << where.getFullPathName();
        EXPECT_FALSE (where.getChildFile ("PWNED2").exists()) << where.getFullPathName();
    }
    EXPECT_TRUE (windowsOpen (0));
}

TEST_F (Vst3HostEditorPresetBrowser, ClosedWithTheMenuOrDialogOpenThenUnloaded)
{
    for (const bool dialog : { false, true })
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE ((dialog ? "dialog " : "menu ") + juce::String (round));
            auto window = std::make_unique<HostWindow> (*plugin.instance);
            ASSERT_TRUE (window->isOnScreen());
            click (window->screenPoint ((dialog ? kSave : kTitle).getCentre()));
            ASSERT_TRUE (windowsOpen (2));
            window.reset();
            pump (30);
        }
    EXPECT_TRUE (windowsOpen (0)) << "a menu or dialog outlived its editor";

    plugin.unload();
    pump (500); // the message loop runs on with the module gone
    EXPECT_EQ (xtest::viewableTopLevelWindows(), windowsBefore);
    EXPECT_EQ (presetFiles (home.presetFolder()).size(), 0);
}
