// The preset browser in the editor's header: the menu as a tree, the stepping ring over real
// preset folders, titles and tooltips, the save prompt, delete, opening the folder, and closing
// the editor with a menu or dialog open. Every test has its own home folder.
#include "EditorTestHarness.h"

#include "common/PresetTestFolders.h"
#include "common/XTestDevice.h"
#include "editor/PresetBrowser.h"
#include "editor/TinarEngineEditor.h"
#include "presets/FactoryPreset.h"
#include "presets/UserPresetFiles.h"
#include "processor/TinarEngineProcessor.h"

#include <set>

namespace tinar::test
{

namespace
{
// Separator placed between the folder label and the preset name in every expected title, so
// strings built here compare equal to what the browser shows.
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Category of a factory program as an int; program must lie in 0..factoryPresetCount-1, since it
// indexes the factory table without a check.
int categoryOf (int program)
{
    return static_cast<int> (getFactoryPresets()[static_cast<size_t> (program)].category);
}

/** The factory indices of one category, in table order. */
std::vector<int> programsOf (int category)
{
    std::vector<int> out;
    // Walks the whole table, so the result keeps table order; the menu's submenus and the stepping
    // order are compared against that order.
    for (int i = 0; i < factoryPresetCount; ++i)
        if (categoryOf (i) == category)
            out.push_back (i);
    return out;
}

/** One entry of a menu, flattened for comparison. */
struct Entry
{
    juce::String text;
    int id = 0;
    bool header = false, separator = false, enabled = true, ticked = false;
    std::vector<Entry> sub;
    // Set whenever the item had a submenu, so an empty submenu still counts; sub.empty() alone
    // could not tell that apart from a plain item.
    bool hasSub = false;
};

// Flattens a PopupMenu into Entry values, recursing into each submenu, so a whole menu tree can be
// checked with plain indexing and equality.
std::vector<Entry> treeOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Entry e;
        e.text = item.text;
        e.id = item.itemID;
        e.header = item.isSectionHeader;
        e.separator = item.isSeparator;
        e.enabled = item.isEnabled;
        e.ticked = item.isTicked;
        if (item.subMenu != nullptr)
        {
            e.hasSub = true;
            e.sub = treeOf (*item.subMenu);
        }
        out.push_back (std::move (e));
    }
    return out;
}

/** The processor, its editor in a window, and a home of its own; the timer is stopped so only the test moves things. */
struct BrowserFixture
{
    ScratchPresetHome home;
    TinarEngineProcessor processor;
    std::unique_ptr<TinarEngineEditor> editor;
    std::unique_ptr<TestWindow> window;

    // The scratch home, named by the argument, is built before the processor, and the editor opens
    // straight away.
    explicit BrowserFixture (const juce::String& homeName = "home") : home (homeName) { open(); }

    // Closing here drops the window and the editor while the processor and the home still exist.
    ~BrowserFixture() { close(); }

    void open()
    {
        // createEditor returns the base type; the cast relies on this processor making a
        // TinarEngineEditor, and the unique_ptr then owns it.
        editor.reset (static_cast<TinarEngineEditor*> (processor.createEditor()));
        window = std::make_unique<TestWindow> (*editor, TinarCanvasView::kDesignWidth, TinarCanvasView::kDesignHeight);
        // With the timer stopped, the title changes only through tick() or the browser's own
        // calls, so a check made right after an action sees no stray refresh.
        canvas().stopTimer();
        // Waits until the window is mapped, so clicks and popup placement work with real screen
        // positions.
        pumpUntil ([this] { return window->isOnScreen(); });
    }

    void close()
    {
        // The window is dropped before the editor it was built around.
        window.reset();
        editor.reset();
    }

    TinarCanvasView& canvas() { return editor->getCanvas(); }
    PresetBrowser& browser() { return canvas().getPresetBrowser(); }
    juce::String title() { return canvas().getPresetTitleButton().getButtonText(); }
    juce::String tooltip() { return canvas().getPresetTitleButton().getTooltip(); }

    /** Writes a user preset file of the current sound without touching the processor's name. */
    juce::File writeUserPreset (const juce::String& name)
    {
        // A fresh processor at its default state, so every file written here holds the same sound,
        // and the fixture's processor keeps its own name and program.
        TinarEngineProcessor maker;
        return juce::File (writePresetFile (name, maker.apvts));
    }

    /** The canvas's timer tick as the title would see it. */
    void tick() { canvas().timerCallback(); }
};

/** A step from a known place: what it loads. */
struct StepCase
{
    const char* what;
    std::function<void (BrowserFixture&)> from;
    int delta;
    juce::String expectedTitle;
};

// Ends of the factory stepping ring: stepping next from the last entry or previous from the first
// is where the user presets come in.
int lastOfOrder() { return PresetBrowser::buildFactoryPresetOrder().back(); }
int firstOfOrder() { return PresetBrowser::buildFactoryPresetOrder().front(); }

// Expected title of a factory program: the category's short label, the separator, then the table
// name; for program 5 that is the short label of categoryOf(5) followed by program 5's name.
juce::String factoryTitle (int program)
{
    return PresetBrowser::categoryShortLabel (categoryOf (program)) + kDot + getFactoryPresets()[static_cast<size_t> (program)].name;
}

// Expected title of a user preset, labelled USER whatever sound the file holds.
juce::String userTitle (const juce::String& name) { return "USER" + kDot + name; }

// Counts visible top-level desktop components; a menu, a submenu or a dialog each add one, which
// is how the tests see them open and close.
int visibleDesktopWindows()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->isVisible())
            ++n;
    return n;
}

// Empty subclass, so the TEST_F cases share EditorTest's setup, including the pointer used for
// clicks.
class PresetBrowserTest : public EditorTest
{
};
} // namespace

//==============================================================================
TEST (PresetBrowserOrder, CategoriesInTurnEachInTableOrder)
{
    // A reference to the shared order; its address is compared again at the end.
    const auto& order = PresetBrowser::buildFactoryPresetOrder();
    ASSERT_EQ (order.size(), 100u);
    // A set drops duplicates, so 100 distinct values alongside 100 entries means each program
    // appears exactly once.
    EXPECT_EQ (std::set<int> (order.begin(), order.end()).size(), 100u) << "every program once";
    std::vector<int> expected;
    // Expected order: category 0's programs in table order, then category 1's, and so on up to
    // kCategoryCount-1.
    for (int c = 0; c < PresetBrowser::kCategoryCount; ++c)
        for (const int i : programsOf (c))
            expected.push_back (i);
    EXPECT_EQ (order, expected);
    // The same address on a second call shows the order is kept rather than rebuilt.
    EXPECT_EQ (&order, &PresetBrowser::buildFactoryPresetOrder()) << "built once";
}

TEST (PresetBrowserScan, SortedByNameIgnoringCaseTiesByExactNameOnlyPresetFiles)
{
    // Only the home is set up here; the preset folder itself does not exist yet.
    ScratchPresetHome home;
    EXPECT_TRUE (PresetBrowser::scanUserPresets().empty()) << "a missing folder is an empty list";

    const auto folder = home.presetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The names test case-insensitive ordering and a pair that differs only in case.
    for (const char* name : { "b", "pad", "A", "c", "Pad" })
        folder.getChildFile (juce::String (name) + ".tinarpreset").replaceWithText ("x");
    // A file without the preset extension and a directory with it must both be left out of the
    // scan.
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("folder.tinarpreset").createDirectory();

    const auto found = PresetBrowser::scanUserPresets();
    juce::StringArray names;
    for (const auto& u : found)
    {
        names.add (u.name);
        // Each entry's path is the full path of its name plus the extension inside the folder.
        EXPECT_EQ (u.path, folder.getChildFile (u.name + ".tinarpreset").getFullPathName());
    }
    // A, b and c come in case-insensitive order; Pad and pad are equal ignoring case and are then
    // ordered by exact name, uppercase first.
    EXPECT_EQ (names, juce::StringArray ({ "A", "b", "c", "Pad", "pad" }));
}

//==============================================================================
TEST_F (PresetBrowserTest, MenuTreeWithFactoryPresetFiveCurrent)
{
    BrowserFixture f;
    // Menu id 100 + n selects factory program n, so 105 makes program 5 current.
    f.browser().handlePresetMenuResult (105);
    ASSERT_EQ (f.processor.getCurrentProgram(), 5);

    const auto tree = treeOf (f.browser().buildPresetMenu());
    // Headers, the nine submenus and the user and action items, in order.
    juce::StringArray shape;
    for (const auto& e : tree)
        shape.add (e.separator ? "---" : (e.header ? "[" + e.text + "]" : e.text));
    EXPECT_EQ (shape, juce::StringArray ({ "[ACOUSTIC INSTRUMENTS]", "Acoustic Steel & Drums", "Bells, Gongs & Plates",
                                           "Strings, Sitar & Harps", "---", "[SOUND DESIGN & FX]",
                                           "FX: Staccato, Plucks & Keys", "FX: Pads, Bowed & Swells",
                                           "FX: Granular, Delay & Space", "FX: FM, Wavefold & Bass",
                                           "FX: Chaos, Glitch & Micro", "FX: Arp & Mallet Rolls", "---",
                                           "[USER PRESETS]", "(No user presets saved yet)", "---", "Save Preset...",
                                           "Delete Current User Preset", "Open Presets Folder" }));

    // category counts submenus in menu order, and each must carry the label for that category
    // index.
    int category = 0, tickedItems = 0;
    for (const auto& e : tree)
    {
        // Only submenu items are factory folders; headers, separators and action items are
        // skipped.
        if (! e.hasSub)
            continue;
        SCOPED_TRACE (e.text);
        EXPECT_EQ (e.text, PresetBrowser::categoryMenuLabel (category));
        // Only the folder holding the current program is ticked.
        EXPECT_EQ (e.ticked, category == categoryOf (5));
        EXPECT_TRUE (e.enabled);
        const auto programs = programsOf (category);
        ASSERT_EQ (e.sub.size(), programs.size());
        for (size_t i = 0; i < programs.size(); ++i)
        {
            // Submenu items carry id 100 + program, in the category's table order.
            EXPECT_EQ (e.sub[i].id, 100 + programs[i]);
            EXPECT_EQ (e.sub[i].text, juce::String (getFactoryPresets()[static_cast<size_t> (programs[i])].name));
            EXPECT_TRUE (e.sub[i].enabled);
            if (e.sub[i].ticked)
            {
                ++tickedItems;
                EXPECT_EQ (e.sub[i].id, 105);
            }
        }
        ++category;
    }
    EXPECT_EQ (category, 9);
    // Across all folders exactly one factory item, id 105, is ticked.
    EXPECT_EQ (tickedItems, 1);

    // Finds a top-level item by id and returns a copy; an id not in the menu yields a default
    // Entry, whose enabled is true.
    const auto item = [&] (int id) {
        for (const auto& e : tree)
            if (e.id == id)
                return e;
        return Entry {};
    };
    // 9999 is the placeholder under the user header when no user presets exist and must not be
    // selectable; 9001 saves, 9002 deletes, 9003 opens the folder.
    EXPECT_FALSE (item (9999).enabled);
    EXPECT_TRUE (item (9001).enabled);
    EXPECT_FALSE (item (9002).enabled) << "no user preset is current";
    EXPECT_TRUE (item (9003).enabled);
}

TEST_F (PresetBrowserTest, MenuTreeWithAUserPresetCurrent)
{
    BrowserFixture f;
    f.browser().handlePresetMenuResult (105);
    for (const char* name : { "b", "A", "c" })
        f.writeUserPreset (name);

    // Ids from 500 up refer to the list from the last menu build, so the menu is built after the
    // files are written and before one is picked.
    f.browser().buildPresetMenu();
    f.browser().handlePresetMenuResult (501); // "b", the second by name
    ASSERT_TRUE (f.browser().isUserPresetCurrent());

    const auto tree = treeOf (f.browser().buildPresetMenu());
    juce::StringArray users;
    for (const auto& e : tree)
    {
        // With user presets present, the placeholder item is gone.
        EXPECT_NE (e.id, 9999);
        if (e.hasSub)
        {
            // A current user preset unticks every factory folder and item, even though a program
            // is still loaded underneath.
            EXPECT_FALSE (e.ticked) << e.text;
            for (const auto& s : e.sub)
                EXPECT_FALSE (s.ticked) << s.text;
        }
        // User presets take id 500 + their position in the scanned list.
        if (e.id >= 500 && e.id < 600)
        {
            users.add (e.text);
            EXPECT_TRUE (e.enabled);
            EXPECT_EQ (e.ticked, e.text == "b") << e.text;
        }
        if (e.id == 9002)
        {
            EXPECT_TRUE (e.enabled) << "a user preset is current";
        }
    }
    EXPECT_EQ (users, juce::StringArray ({ "A", "b", "c" }));
}

TEST_F (PresetBrowserTest, MenuResultIds)
{
    BrowserFixture f;
    f.writeUserPreset ("First");
    f.writeUserPreset ("Second");
    f.browser().buildPresetMenu(); // the scan the ids refer to

    struct Case
    {
        int id;
        int program;           // the current program after it (-1: unchanged)
        const char* userName;  // the user preset current after it (nullptr: none)
        bool dialog;           // the save prompt opened
    };
    // The cases run in order on one browser, and each starts from the state the one before left:
    // for example 502 lies past the two files, so Second stays current.
    const Case cases[] = {
        { 0, -1, nullptr, false },   { 99, -1, nullptr, false },      { 100, 0, nullptr, false },
        { 150, 50, nullptr, false }, { 199, 99, nullptr, false },     { 200, -1, nullptr, false },
        // A user file brings back the program that was current when it was written (0 here).
        { 499, -1, nullptr, false }, { 500, 0, "First", false },      { 501, 0, "Second", false },
        { 502, -1, "Second", false }, { 9999, -1, "Second", false },  { -1, -1, "Second", false },
        { 9001, -1, "Second", true }, { 9003, -1, "Second", false },  { 9002, -1, nullptr, false },
        { 9002, -1, nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const int programBefore = f.processor.getCurrentProgram();
        f.browser().handlePresetMenuResult (c.id);
        // A negative program means the id must leave the current program as it was.
        EXPECT_EQ (f.processor.getCurrentProgram(), c.program < 0 ? programBefore : c.program);
        if (c.userName == nullptr)
            EXPECT_FALSE (f.browser().isUserPresetCurrent());
        else
            EXPECT_EQ (f.browser().getCurrentUserPresetFile().getFileNameWithoutExtension(), c.userName);
        EXPECT_EQ (f.browser().getSaveDialog() != nullptr, c.dialog);
        // Closes the save dialog and any message window, so the next case starts with neither
        // open.
        f.browser().closeAll();
    }
    // 9003 opened the folder; the first 9002 deleted "Second", the second found nothing current.
    EXPECT_TRUE (pumpUntil ([&] { return f.home.xdgOpen().wasCalled(); }));
    // The opener is given the preset folder's full path.
    EXPECT_EQ (f.home.xdgOpen().text(), test::RecordingXdgOpen::calledWith (f.home.presetFolder().getFullPathName()));
    EXPECT_FALSE (f.home.presetFolder().getChildFile ("Second.tinarpreset").exists());
    EXPECT_TRUE (f.home.presetFolder().getChildFile ("First.tinarpreset").existsAsFile());
    EXPECT_EQ (f.title(), factoryTitle (0)) << "after the delete the program's name shows again";
    // The processor's name returns to program 0's table name once no user file is current.
    EXPECT_EQ (f.processor.getCurrentPresetName(), juce::String (getFactoryPresets()[0].name));
}

//==============================================================================
TEST_F (PresetBrowserTest, SteppingRingOverRealFolders)
{
    // Positions are taken once from the shared order and reused for every folder layout.
    const int last8 = lastOfOrder(), first0 = firstOfOrder();
    struct Folder
    {
        const char* what;
        std::vector<const char*> files;
        std::vector<const char*> listed;
    };
    // files is the order the files are written in; listed is the order the browser must present
    // them in.
    const Folder folders[] = {
        { "none", {}, {} },
        { "b, A, c", { "b", "A", "c" }, { "A", "b", "c" } },
        { "Pad and pad", { "pad", "Pad" }, { "Pad", "pad" } },
    };

    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.what);
        // A new fixture for each layout gives it its own empty home.
        BrowserFixture f;
        for (const char* name : folder.files)
            f.writeUserPreset (name);
        auto& b = f.browser();

        // Next from the last preset of category 8: the first user preset, or category 0's first.
        b.handlePresetMenuResult (100 + last8);
        b.stepPreset (1);
        if (folder.listed.empty())
        {
            EXPECT_EQ (f.processor.getCurrentProgram(), first0);
            EXPECT_EQ (f.title(), factoryTitle (first0));
        }
        else
            EXPECT_EQ (f.title(), userTitle (folder.listed.front()));

        // Through the user presets in listed order (a tie of names never stalls), then round.
        for (size_t i = 1; i < folder.listed.size(); ++i)
        {
            b.stepPreset (1);
            EXPECT_EQ (f.title(), userTitle (folder.listed[i])) << i;
            EXPECT_EQ (b.getCurrentUserPresetFile().getFileNameWithoutExtension(), folder.listed[i]);
        }
        if (! folder.listed.empty())
        {
            b.stepPreset (1);
            EXPECT_EQ (f.processor.getCurrentProgram(), first0);
            EXPECT_EQ (f.title(), factoryTitle (first0));
            EXPECT_FALSE (b.isUserPresetCurrent());
        }

        // Previous from category 0's first: the last user preset, or category 8's last.
        b.stepPreset (-1);
        if (folder.listed.empty())
            EXPECT_EQ (f.title(), factoryTitle (last8));
        else
        {
            EXPECT_EQ (f.title(), userTitle (folder.listed.back()));
            EXPECT_EQ (f.processor.getCurrentPresetName(), folder.listed.back());
            b.stepPreset (-1);
            // Second to last of the listed user presets, one step further back.
            EXPECT_EQ (f.title(), userTitle (folder.listed.size() > 1 ? folder.listed[folder.listed.size() - 2] : ""))
                << "previous walks the user presets backwards";
        }
    }
}

TEST_F (PresetBrowserTest, AFileThatWillNotLoadLeavesTheTitleAndSaysSo)
{
    BrowserFixture f;
    const auto last8 = lastOfOrder();
    f.writeUserPreset ("Good");
    // Text that cannot load as a preset; by name it sorts before Good, so it is the first user
    // preset.
    f.home.presetFolder().getChildFile ("Broken.tinarpreset").replaceWithText ("not a preset");
    auto& b = f.browser();

    b.handlePresetMenuResult (100 + last8);
    const auto before = f.title();
    b.stepPreset (1); // "Broken" is first by name
    EXPECT_EQ (f.title(), before);
    // A failed load leaves no user preset current and the program untouched.
    EXPECT_FALSE (b.isUserPresetCurrent());
    EXPECT_EQ (f.processor.getCurrentProgram(), last8);
    ASSERT_NE (b.getMessageWindow(), nullptr);
    EXPECT_TRUE (b.getLastMessage().contains ("Broken"));
    b.closeAll();

    // A file that went after the menu listed it fails the same way.
    b.buildPresetMenu();
    ASSERT_TRUE (f.home.presetFolder().getChildFile ("Good.tinarpreset").deleteFile());
    b.handlePresetMenuResult (501);
    EXPECT_EQ (f.title(), before);
    EXPECT_FALSE (b.isUserPresetCurrent());
    EXPECT_TRUE (b.getLastMessage().contains ("Good"));
    b.closeAll();

    // The current user file deleted from outside no longer counts: stepping goes on from the program.
    f.writeUserPreset ("Gone");
    b.buildPresetMenu();
    b.handlePresetMenuResult (500); // "Broken" fails again
    b.closeAll();
    b.buildPresetMenu();
    b.handlePresetMenuResult (501); // "Gone"
    ASSERT_TRUE (b.isUserPresetCurrent());
    // Gone brings back the program stored by the writer's default processor; it is read here
    // because the title below uses its category.
    const int program = f.processor.getCurrentProgram();
    ASSERT_TRUE (f.home.presetFolder().getChildFile ("Gone.tinarpreset").deleteFile());
    // Whether a user preset is current depends on its file still existing, checked with no rescan
    // or menu build.
    EXPECT_FALSE (b.isUserPresetCurrent());
    b.updatePresetTitle();
    // The processor's name still reads Gone, but with no current user file the label comes from
    // the program's category.
    EXPECT_EQ (f.title(), PresetBrowser::categoryShortLabel (categoryOf (program)) + kDot + "Gone");
    b.stepPreset (1);
    const auto& order = PresetBrowser::buildFactoryPresetOrder();
    // Position of that program in the ring; next is the following entry, wrapping to order[0] when
    // the program is at position 99.
    const auto at = std::find (order.begin(), order.end(), program) - order.begin();
    EXPECT_EQ (f.processor.getCurrentProgram(), order[static_cast<size_t> ((at + 1) % 100)]);
}

//==============================================================================
TEST_F (PresetBrowserTest, TitlesAndTooltips)
{
    BrowserFixture f;
    auto& b = f.browser();
    // Short labels and tooltip folder names for categories 0..8, indexed by c.
    const char* shortLabels[] = { "STEEL", "BELLS", "STRINGS", "FX PLUCK", "FX PADS", "FX SPACE", "FX FM", "FX CHAOS", "FX ARP" };
    const char* folderLabels[] = { "Acoustic Steel", "Bells, Gongs & Plates", "Strings, Sitar & Harps",
                                   "FX: Staccato, Plucks & Keys", "FX: Pads, Bowed & Swells", "FX: Granular, Delay & Space",
                                   "FX: FM, Wavefold & Bass", "FX: Chaos, Glitch & Micro", "FX: Arp & Mallet Rolls" };
    for (int c = 0; c < PresetBrowser::kCategoryCount; ++c)
    {
        SCOPED_TRACE (c);
        const int program = programsOf (c).back();
        b.handlePresetMenuResult (100 + program);
        const juce::String name = getFactoryPresets()[static_cast<size_t> (program)].name;
        EXPECT_EQ (f.title(), shortLabels[c] + kDot + name);
        EXPECT_EQ (f.tooltip(), juce::String ("Folder: ") + folderLabels[c] + "\nPreset: " + name + "\nClick to browse folders");
    }

    // A name given as UTF-8 bytes checks that non-ASCII text reaches the title and the tooltip
    // unchanged.
    f.writeUserPreset (juce::String::fromUTF8 ("Kl\xc3\xa4nge"));
    b.buildPresetMenu();
    // The only user preset, so its id is 500.
    b.handlePresetMenuResult (500);
    EXPECT_EQ (f.title(), "USER" + kDot + juce::String::fromUTF8 ("Kl\xc3\xa4nge"));
    EXPECT_EQ (f.tooltip(), "Folder: User Presets\nPreset: " + juce::String::fromUTF8 ("Kl\xc3\xa4nge") + "\nClick to browse folders");

    // A restored state of the old version without a schema.
    b.handlePresetMenuResult (101);
    // A name of the form "Imported " plus a version string; on the next tick the title takes the
    // version as its label and the tooltip names an imported-state folder.
    f.processor.setCurrentPresetName ("Imported 2.7.4");
    // With the timer stopped, the new name shows only after this manual tick.
    f.tick();
    EXPECT_EQ (f.title(), "2.7.4" + kDot + "Imported 2.7.4");
    EXPECT_EQ (f.tooltip(), "Folder: Imported v2.7.4 Project State\nPreset: Imported 2.7.4\nClick to browse folders");

    // A host program change while a user preset is current: the title follows, the file is no longer current.
    b.handlePresetMenuResult (500);
    ASSERT_TRUE (b.isUserPresetCurrent());
    // The program is changed on the processor directly, not through the browser.
    f.processor.setCurrentProgram (12);
    f.tick();
    EXPECT_FALSE (b.isUserPresetCurrent());
    EXPECT_EQ (f.title(), factoryTitle (12));
}

//==============================================================================
TEST_F (PresetBrowserTest, PointerStepsOpensTheMenuAndItsSubmenu)
{
    BrowserFixture f;
    auto& c = f.canvas();
    f.writeUserPreset ("Mine");
    const int first0 = firstOfOrder();
    f.browser().handlePresetMenuResult (100 + first0);

    // A click on the next button steps from first0 to order[1].
    pointer->click (c.getNextPresetButton(), c.getNextPresetButton().getLocalBounds().getCentre().toFloat());
    const int second = PresetBrowser::buildFactoryPresetOrder()[1];
    EXPECT_EQ (f.processor.getCurrentProgram(), second);
    EXPECT_EQ (f.title(), factoryTitle (second));
    // Two previous steps: back to first0, then across the ring's seam to the last user preset,
    // here the only one.
    pointer->click (c.getPreviousPresetButton(), c.getPreviousPresetButton().getLocalBounds().getCentre().toFloat());
    pointer->click (c.getPreviousPresetButton(), c.getPreviousPresetButton().getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (f.title(), userTitle ("Mine"));

    auto& title = c.getPresetTitleButton();
    // The baseline includes the editor's window; the menu must add one more.
    const int before = visibleDesktopWindows();
    pointer->click (title, title.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (pumpUntil ([&] { return visibleDesktopWindows() > before; }));
    // Lets the menu finish showing before it is measured and captured.
    pumpMessages (150);
    // The newest top-level window that is not the editor's host is taken to be the menu.
    auto* menu = newestWindowOtherThan (f.window->getHost());
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (f.browser().isMenuOpen());
    EXPECT_GE (menu->getWidth(), 230);
    // Below the title, in screen space.
    EXPECT_GE (menu->getScreenY(), title.getScreenBounds().getY());
    savePng (menu->createComponentSnapshot (menu->getLocalBounds()), "preset-menu");

    // Hover the first submenu's row (below its section header) until the submenu opens.
    pointer->moveToScreen (menu->getScreenPosition() + juce::Point<int> (menu->getWidth() / 2, 38));
    // This wait may time out without failing the test; the submenu snapshot below is taken only if
    // a new window did appear.
    pumpUntil ([&] { return visibleDesktopWindows() > before + 1; }, 2000);
    pumpMessages (300);
    if (auto* sub = newestWindowOtherThan (f.window->getHost()); sub != nullptr && sub != menu)
        savePng (sub->createComponentSnapshot (sub->getLocalBounds()), "preset-menu-submenu");

    // A click outside dismisses it with no result.
    const int program = f.processor.getCurrentProgram();
    // A point on the canvas outside the menu; the click ends the menu with no selection, so
    // program and title must stay as they were.
    pointer->click (c, { 600.0f, 300.0f });
    EXPECT_TRUE (pumpUntil ([&] { return ! f.browser().isMenuOpen(); }));
    EXPECT_TRUE (pumpUntil ([&] { return visibleDesktopWindows() == before; }));
    EXPECT_EQ (f.processor.getCurrentProgram(), program);
    EXPECT_EQ (f.title(), userTitle ("Mine"));
}

TEST_F (PresetBrowserTest, SaveDialogProposesANameReturnSavesEscapeCancels)
{
    BrowserFixture f;
    auto& c = f.canvas();
    auto& save = c.getSaveButton();
    // 107 selects factory program 7, so the dialog proposes its default name rather than a user
    // preset's.
    f.browser().handlePresetMenuResult (107);

    // A factory sound: "My Tinar Patch", in the real folder shown in the dialog.
    pointer->click (save, save.getLocalBounds().getCentre().toFloat());
    auto* dialog = f.browser().getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    pumpMessages (150);
    EXPECT_EQ (dialog->getName(), "Save User Preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "My Tinar Patch");
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    // The name field must not be a password field.
    EXPECT_FALSE (field->getProperties().contains ("password"));
    EXPECT_EQ (dialog->getDescription(), "Saved to " + f.home.presetFolder().getFullPathName());
    savePng (dialog->createComponentSnapshot (dialog->getLocalBounds()), "preset-save-dialog");

    // Return confirms the dialog through the real X keyboard; sync flushes the key events before
    // pumping.
    xtest::tapKey ("Return");
    xtest::sync();
    const auto patch = f.home.presetFolder().getChildFile ("My Tinar Patch.tinarpreset");
    // The save is awaited by polling for the file, then for the dialog to go away.
    ASSERT_TRUE (pumpUntil ([&] { return patch.existsAsFile(); }));
    pumpUntil ([&] { return f.browser().getSaveDialog() == nullptr; });
    EXPECT_EQ (f.title(), userTitle ("My Tinar Patch"));
    EXPECT_EQ (f.browser().getCurrentUserPresetFile(), patch);
    EXPECT_EQ (f.processor.getCurrentPresetName(), "My Tinar Patch");

    // A user preset current: its own name is proposed; Escape changes nothing.
    pointer->click (save, save.getLocalBounds().getCentre().toFloat());
    dialog = f.browser().getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "My Tinar Patch");
    // The name is changed before Escape, so a cancel that still saved would leave Never Written on
    // disk.
    dialog->getTextEditor ("name")->setText ("Never Written");
    // Recorded so that an overwrite of the existing file would also show.
    const auto written = patch.getLastModificationTime();
    xtest::tapKey ("Escape");
    xtest::sync();
    ASSERT_TRUE (pumpUntil ([&] { return f.browser().getSaveDialog() == nullptr; }));
    pumpMessages (100);
    EXPECT_FALSE (f.home.presetFolder().getChildFile ("Never Written.tinarpreset").exists());
    EXPECT_EQ (patch.getLastModificationTime(), written);
    EXPECT_EQ (f.title(), userTitle ("My Tinar Patch"));

    // Typed with the keyboard, trimmed on the way to the file name.
    pointer->click (save, save.getLocalBounds().getCentre().toFloat());
    dialog = f.browser().getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    // The field is set to two spaces and then focused by a click, so the typed text ends up with
    // spaces around it that the file name must not keep.
    dialog->getTextEditor ("name")->setText ("  ");
    pointer->click (*dialog->getTextEditor ("name"), { 4.0f, 8.0f });
    for (const char* k : { "g", "o", "n", "g", "space", "space" })
        xtest::tapKey (k);
    xtest::sync();
    // Compared trimmed, because the field itself keeps the spaces.
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getTextEditorContents ("name").trim() == "gong"; }));
    xtest::tapKey ("Return");
    xtest::sync();
    EXPECT_TRUE (pumpUntil ([&] { return f.home.presetFolder().getChildFile ("gong.tinarpreset").existsAsFile(); }));
    EXPECT_EQ (f.title(), userTitle ("gong"));
}

TEST_F (PresetBrowserTest, AFailedSaveSaysSoAndTheTitleDoesNotPretend)
{
    BrowserFixture f;
    // 103 selects factory program 3.
    f.browser().handlePresetMenuResult (103);
    const auto before = f.title();
    const auto nameBefore = f.processor.getCurrentPresetName();
    ASSERT_TRUE (f.home.presetFolder().createDirectory().wasOk());
    // The folder is read-only for this scope; holds() false means it could still be written, and
    // the test stops rather than pass without a real failure.
    ScopedReadOnlyFolder readOnly (f.home.presetFolder());
    ASSERT_TRUE (readOnly.holds()) << "the folder could still be written";

    f.browser().promptSavePreset();
    ASSERT_NE (f.browser().getSaveDialog(), nullptr);
    f.browser().getSaveDialog()->getTextEditor ("name")->setText ("Lost");
    // Result 1 confirms the save; the handler is called directly instead of pressing Return.
    f.browser().handleSavePresetResult (1);
    // A tick refreshes the title as the timer would, so a title taken from the processor's name
    // would show here.
    f.tick();
    EXPECT_EQ (f.title(), before);
    EXPECT_EQ (f.processor.getCurrentPresetName(), nameBefore);
    EXPECT_FALSE (f.browser().isUserPresetCurrent());
    EXPECT_FALSE (f.home.presetFolder().getChildFile ("Lost.tinarpreset").exists());
    auto* message = f.browser().getMessageWindow();
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (f.browser().getLastMessage().contains ("not saved"));
    // The message window shows the same text that getLastMessage returns.
    EXPECT_EQ (message->getDescription(), f.browser().getLastMessage());
    EXPECT_TRUE (f.browser().getLastMessage().contains (f.home.presetFolder().getFullPathName()));
    pumpUntil ([&] { return message->isShowing(); });
    pumpMessages (150);
    savePng (message->createComponentSnapshot (message->getLocalBounds()), "preset-save-failed");

    // Its OK button closes it.
    juce::Button* ok = nullptr;
    // The OK button is found by its text among the message window's direct children.
    for (auto* child : message->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "OK")
            ok = b;
    ASSERT_NE (ok, nullptr);
    pointer->click (*ok, ok->getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (pumpUntil ([&] { return f.browser().getMessageWindow() == nullptr; }));
}

TEST_F (PresetBrowserTest, DeleteRemovesTheFileOrChangesNothing)
{
    BrowserFixture f;
    // 140 selects factory program 40, the program the title falls back to later.
    f.browser().handlePresetMenuResult (140);
    f.browser().promptSavePreset();
    f.browser().getSaveDialog()->getTextEditor ("name")->setText ("Keep");
    f.browser().handleSavePresetResult (1);
    const auto keep = f.home.presetFolder().getChildFile ("Keep.tinarpreset");
    ASSERT_TRUE (keep.existsAsFile());
    ASSERT_EQ (f.title(), userTitle ("Keep"));
    // A parameter value kept to show that deleting the file does not reload a sound.
    const float decay = f.processor.apvts.getRawParameterValue ("decaySec")->load();

    {
        // Read-only only for this block; leaving it restores writing, so the second delete
        // succeeds.
        ScopedReadOnlyFolder readOnly (f.home.presetFolder());
        ASSERT_TRUE (readOnly.holds());
        // 9002 deletes the current user preset's file.
        f.browser().handlePresetMenuResult (9002);
        EXPECT_TRUE (keep.existsAsFile());
        EXPECT_TRUE (f.browser().isUserPresetCurrent());
        EXPECT_EQ (f.title(), userTitle ("Keep"));
        EXPECT_EQ (f.processor.getCurrentPresetName(), "Keep");
        ASSERT_NE (f.browser().getMessageWindow(), nullptr);
        EXPECT_TRUE (f.browser().getLastMessage().contains ("could not be deleted"));
        EXPECT_TRUE (f.browser().getLastMessage().contains (f.home.presetFolder().getFullPathName()));
        f.browser().closeAll();
    }

    // Outside the read-only block the same delete succeeds.
    f.browser().handlePresetMenuResult (9002);
    EXPECT_FALSE (keep.exists());
    EXPECT_FALSE (f.browser().isUserPresetCurrent());
    EXPECT_TRUE (f.browser().getUserPresets().empty());
    // The title falls back to the loaded program 40.
    EXPECT_EQ (f.title(), factoryTitle (40));
    EXPECT_EQ (f.processor.getCurrentPresetName(), getFactoryPresets()[40].name);
    EXPECT_EQ (f.processor.apvts.getRawParameterValue ("decaySec")->load(), decay) << "the sound stays";
    EXPECT_EQ (f.browser().getMessageWindow(), nullptr);
}

TEST_F (PresetBrowserTest, OpenFolderPassesAHostilePathAsOneArgument)
{
    // The home folder name holds command substitution, backticks and both kinds of quote; if any
    // part reached a shell, a PWNED or PWNED2 file would appear.
    const juce::String hostile = "docs $(touch PWNED) `touch PWNED2` 'single' \"double\"";
    // This name becomes part of the preset folder's path.
    BrowserFixture f (hostile);
    const auto folder = f.home.presetFolder();
    ASSERT_FALSE (folder.exists());
    // 9003 opens the folder, creating it first when it is missing.
    f.browser().handlePresetMenuResult (9003);
    EXPECT_TRUE (folder.isDirectory()) << "made when missing";
    ASSERT_TRUE (pumpUntil ([&] { return f.home.xdgOpen().wasCalled(); }));
    // The recorded call must carry the full path as a single argument.
    EXPECT_EQ (f.home.xdgOpen().text(), test::RecordingXdgOpen::calledWith (folder.getFullPathName()));
    EXPECT_TRUE (folder.getFullPathName().contains ("$(touch PWNED)"));
    // Gives any stray command time to run before the checks.
    pumpMessages (200);
    // Each place a shell might have created the files: the working directory, the scratch root and
    // home, and the preset folder.
    for (const auto& where : { juce::File::getCurrentWorkingDirectory(), f.home.root, f.home.home, folder })
    {
        EXPECT_FALSE (where.getChildFile ("PWNED").exists()) << where.getFullPathName();
        EXPECT_FALSE (where.getChildFile ("PWNED2").exists()) << where.getFullPathName();
    }
    // A successful open shows no message.
    EXPECT_EQ (f.browser().getMessageWindow(), nullptr);

    // Without any xdg-open the user is told, with the folder named.
    {
        // PATH set to a folder that does not exist leaves no opener to find; the old PATH comes
        // back when the block ends.
        const ScopedEnvironment noOpener ({ { "PATH", f.home.root.getChildFile ("nothing-here").getFullPathName().toStdString() } });
        f.browser().handlePresetMenuResult (9003);
    }
    ASSERT_NE (f.browser().getMessageWindow(), nullptr);
    EXPECT_TRUE (f.browser().getLastMessage().contains (folder.getFullPathName()));
}

TEST_F (PresetBrowserTest, ClosingWithTheMenuOrADialogOpenLeavesNothing)
{
    // The timer is not stopped here, and the same processor makes every editor.
    ScratchPresetHome home;
    TinarEngineProcessor processor;
    const int before = visibleDesktopWindows();
    // Three rounds of three cases, each leaving one kind of window open: the menu (0), the save
    // dialog (1) or a failure message (2).
    for (int round = 0; round < 3; ++round)
        for (int what = 0; what < 3; ++what)
        {
            SCOPED_TRACE (juce::String (round) + "/" + juce::String (what));
            std::unique_ptr<TinarEngineEditor> editor (static_cast<TinarEngineEditor*> (processor.createEditor()));
            auto window = std::make_unique<TestWindow> (*editor, 960, 560);
            pumpUntil ([&] { return window->isOnScreen(); });
            auto& canvas = editor->getCanvas();
            auto& title = canvas.getPresetTitleButton();
            if (what == 0)
            {
                pointer->click (title, title.getLocalBounds().getCentre().toFloat());
                // before was counted with no editor, so before + 1 is the editor's own window and
                // more means the popup is up.
                ASSERT_TRUE (pumpUntil ([&] { return visibleDesktopWindows() > before + 1; }));
            }
            else if (what == 1)
            {
                auto& save = canvas.getSaveButton();
                pointer->click (save, save.getLocalBounds().getCentre().toFloat());
                ASSERT_TRUE (pumpUntil ([&] { return visibleDesktopWindows() > before + 1; }));
            }
            else
            {
                // A failure message left open.
                {
                    // With no opener on this PATH, opening the folder fails and leaves a message
                    // window open.
                    const ScopedEnvironment noOpener (ScopedEnvironment::Values { { "PATH", "/nonexistent" } });
                    canvas.getPresetBrowser().handlePresetMenuResult (9003);
                }
                ASSERT_NE (canvas.getPresetBrowser().getMessageWindow(), nullptr);
                ASSERT_TRUE (pumpUntil ([&] { return visibleDesktopWindows() > before + 1; }));
            }
            // The window and the editor are destroyed while the popup is still open.
            window.reset();
            editor.reset();
            pumpMessages (50);
        }
    pumpMessages (200);
    // After all nine cases, only the windows visible at the start may remain.
    EXPECT_EQ (visibleDesktopWindows(), before) << "a menu or dialog outlived its editor";
}

} // namespace tinar::test
