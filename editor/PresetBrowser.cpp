/*
 * Runs the header's preset title, menu, previous/next ring, save prompt and user-preset delete
 * against the processor and the user preset folder on disk. The user preset list is rescanned from
 * disk whenever the menu is built, a step is taken, or a save or delete succeeds, and menu ids and
 * ring positions index that latest scan. The current preset is tracked by currentUserPresetFile.
 * It is set when a user file loads or saves, and cleared by a factory load, a delete, or the
 * processor's preset name no longer matching that file. Each successful change ends in
 * updatePresetTitle, which rewrites the button text and tooltip. Async menu and dialog callbacks
 * reach the browser only through the shared self slot, which the destructor clears first.
 */
#include "editor/PresetBrowser.h"

#include "platform/PlatformFiles.h"
#include "presets/FactoryPreset.h"
#include "presets/UserPresetFiles.h"
#include "processor/TinarEngineProcessor.h"

#include <algorithm>

namespace tinar
{

namespace
{
// Minimum popup width passed to showMenuAsync in showPresetMenu.
constexpr int kMenuMinimumWidth = 230;
// updatePresetTitle compares the display name with this exact text and, on a match, shows its own
// short and folder labels instead of a category's.
constexpr const char* kImportedName = "Imported 2.7.4";
// Text put in the save prompt's name field when no user preset is current.
constexpr const char* kDefaultSaveName = "My Tinar Patch";
// Last resort in presetNameFor, used only when both the processor's preset name and the current
// program's name are empty.
constexpr const char* kFallbackPresetName = "Steel Drum (Classic)";

// One row per factory category: the menu entry, the short tag ahead of the preset name in the
// title, and the folder text in the title's tooltip.
struct CategoryLabels
{
    const char* menu;
    const char* shortLabel;
    const char* folder;
};

// Indexed directly by category number 0 to 8, so the row order must match the category values in
// the factory preset table.
constexpr CategoryLabels kCategoryLabels[PresetBrowser::kCategoryCount] = {
    { "Acoustic Steel & Drums", "STEEL", "Acoustic Steel" },
    { "Bells, Gongs & Plates", "BELLS", "Bells, Gongs & Plates" },
    { "Strings, Sitar & Harps", "STRINGS", "Strings, Sitar & Harps" },
    { "FX: Staccato, Plucks & Keys", "FX PLUCK", "FX: Staccato, Plucks & Keys" },
    { "FX: Pads, Bowed & Swells", "FX PADS", "FX: Pads, Bowed & Swells" },
    { "FX: Granular, Delay & Space", "FX SPACE", "FX: Granular, Delay & Space" },
    { "FX: FM, Wavefold & Bass", "FX FM", "FX: FM, Wavefold & Bass" },
    { "FX: Chaos, Glitch & Micro", "FX CHAOS", "FX: Chaos, Glitch & Micro" },
    { "FX: Arp & Mallet Rolls", "FX ARP", "FX: Arp & Mallet Rolls" },
};

const CategoryLabels& labelsFor (int category)
{
    // Out-of-range categories, including the -1 from categoryOf, fall back to row 0, so a program
    // outside the table is labelled as the first category.
    return kCategoryLabels[juce::isPositiveAndBelow (category, PresetBrowser::kCategoryCount) ? category : 0];
}

int categoryOf (int program)
{
    // Returns -1 for a program index outside the factory table, otherwise that preset's category
    // as an int.
    if (! juce::isPositiveAndBelow (program, factoryPresetCount))
        return -1;
    return static_cast<int> (getFactoryPresets()[static_cast<size_t> (program)].category);
}

juce::String folderText()
{
    // The full path of the user preset folder, shown in the save prompt and in failure messages.
    return getUserPresetDirectory().getFullPathName();
}

/** An open AlertWindow in the editor's look-and-feel, owned by `holder`; `onResult` gets the
    button's result unless the browser or the window went first. */
template <typename OnResult>
void enterModal (std::unique_ptr<juce::AlertWindow>& holder, const std::shared_ptr<PresetBrowser*>& self, OnResult onResult)
{
    // The SafePointer becomes null if the window is deleted first, by closeAll or by a
    // replacement, so a late result can tell its window is gone.
    juce::Component::SafePointer<juce::AlertWindow> window (holder.get());
    // Held weakly, so a pending modal callback does not keep the shared slot alive.
    std::weak_ptr<PresetBrowser*> weakSelf = self;
    holder->enterModalState (true, juce::ModalCallbackFunction::create ([weakSelf, window, onResult] (int result) {
                                 const auto browser = weakSelf.lock();
                                 // Three ways out: the slot expired, the destructor cleared it, or
                                 // the window was deleted before its result arrived.
                                 if (browser == nullptr || *browser == nullptr || window == nullptr)
                                     return;
                                 // Each handler also checks that the window is still the holder's
                                 // current one, so results from a replaced dialog are dropped.
                                 onResult (**browser, window.getComponent(), result);
                             }),
                             false);
}
} // namespace

//==============================================================================
PresetBrowser::PresetBrowser (TinarEngineProcessor& p, juce::LookAndFeel& lf, juce::TextButton& title)
    : processor (p), lookAndFeel (lf), titleButton (title)
{
    userPresets = scanUserPresets();
}

// Clears the shared slot before anything else, so menu and dialog callbacks still queued find
// nullptr and return; then closes whatever is open.
PresetBrowser::~PresetBrowser()
{
    *self = nullptr;
    closeAll();
}

void PresetBrowser::closeAll()
{
    // A menu or dialog left open would outlive the look-and-feel it draws with.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    menuOpen = false;
    for (auto* holder : { &saveDialog, &messageWindow })
        if (*holder != nullptr)
        {
            (*holder)->setLookAndFeel (nullptr);
            // The look-and-feel is detached before the window is deleted, so the window never
            // points at it once the browser is gone.
            holder->reset();
        }
}

//==============================================================================
std::vector<PresetBrowser::UserPreset> PresetBrowser::scanUserPresets()
{
    // An empty result when the folder does not exist yet; the menu then shows its placeholder
    // item.
    std::vector<UserPreset> found;
    const auto folder = getUserPresetDirectory();
    if (! folder.isDirectory())
        return found;

    // Non-recursive (false) and files only: presets in subfolders are not listed, and only names
    // ending in the user preset extension match.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + kUserPresetExtension,
                                                            juce::File::findFiles))
        found.push_back ({ entry.getFile().getFileNameWithoutExtension(), entry.getFile().getFullPathName() });

    // Linux keeps "Pad" and "pad" apart, so ties are broken by the exact name: the ring stays stable.
    std::sort (found.begin(), found.end(), [] (const UserPreset& a, const UserPreset& b) {
        // Case-insensitive order first, exact comparison only on a tie, e.g. "bell", "Pad", "pad".
        if (const int c = a.name.compareIgnoreCase (b.name); c != 0)
            return c < 0;
        return a.name.compare (b.name) < 0;
    });
    return found;
}

const std::vector<int>& PresetBrowser::buildFactoryPresetOrder()
{
    // Function-local static: built from the factory table on the first call and reused by every
    // later call.
    static const std::vector<int> order = [] {
        std::vector<int> o;
        const auto& presets = getFactoryPresets();
        // Categories in ascending order, each holding its presets in table order; a preset whose
        // category is outside 0..8 never enters the ring.
        for (int category = 0; category < kCategoryCount; ++category)
            for (int i = 0; i < factoryPresetCount; ++i)
                if (static_cast<int> (presets[static_cast<size_t> (i)].category) == category)
                    o.push_back (i);
        return o;
    }();
    return order;
}

// All three lookups share labelsFor's fallback to category 0.
juce::String PresetBrowser::categoryMenuLabel (int category)   { return labelsFor (category).menu; }
juce::String PresetBrowser::categoryShortLabel (int category)  { return labelsFor (category).shortLabel; }
juce::String PresetBrowser::categoryFolderLabel (int category) { return labelsFor (category).folder; }

juce::String PresetBrowser::presetNameFor (const juce::String& currentPresetName, const juce::String& programName)
{
    // The processor's preset name wins; an empty one falls back to the program name, and both
    // empty give the fixed fallback name.
    if (currentPresetName.isNotEmpty())
        return currentPresetName;
    if (programName.isNotEmpty())
        return programName;
    return kFallbackPresetName;
}

//==============================================================================
bool PresetBrowser::isUserPresetCurrent() const
{
    // Needs a remembered file that is still on disk, so a file removed outside the plugin stops
    // counting as current.
    return currentUserPresetFile != juce::File() && currentUserPresetFile.existsAsFile();
}

int PresetBrowser::currentCategory() const
{
    // -1 while a user preset is current, so no category submenu gets a tick.
    return isUserPresetCurrent() ? -1 : categoryOf (processor.getCurrentProgram());
}

juce::PopupMenu PresetBrowser::buildPresetMenu()
{
    // Rescans, so the user items and the ids handlePresetMenuResult maps back match the folder as
    // it is now.
    userPresets = scanUserPresets();
    const bool userCurrent = isUserPresetCurrent();
    const int program = processor.getCurrentProgram();
    const int category = currentCategory();
    const auto& presets = getFactoryPresets();

    juce::PopupMenu menu;
    // Each PopupMenu carries its own look-and-feel, so submenus are given it too.
    menu.setLookAndFeel (&lookAndFeel);

    const auto addCategory = [&] (int c) {
        juce::PopupMenu sub;
        sub.setLookAndFeel (&lookAndFeel);
        for (int i = 0; i < factoryPresetCount; ++i)
            if (static_cast<int> (presets[static_cast<size_t> (i)].category) == c)
                sub.addItem (factoryBase + i, presets[static_cast<size_t> (i)].name, true, ! userCurrent && i == program);
        // The submenu's own entry is ticked when it holds the current program.
        menu.addSubMenu (categoryMenuLabel (c), sub, true, nullptr, c == category);
    };

    menu.addSectionHeader ("ACOUSTIC INSTRUMENTS");
    // Categories 0 to 2 go under the acoustic header, 3 to 8 under the sound-design header.
    for (int c = 0; c <= 2; ++c)
        addCategory (c);

    menu.addSeparator();
    menu.addSectionHeader ("SOUND DESIGN & FX");
    for (int c = 3; c < kCategoryCount; ++c)
        addCategory (c);

    menu.addSeparator();
    menu.addSectionHeader ("USER PRESETS");
    if (userPresets.empty())
        menu.addItem (noUserPresets, "(No user presets saved yet)", false, false);
    const auto currentPath = currentUserPresetFile.getFullPathName();
    // Item id is userBase plus the position in the sorted scan; the current file is found by full
    // path, not by name.
    for (size_t i = 0; i < userPresets.size(); ++i)
        menu.addItem (userBase + static_cast<int> (i), userPresets[i].name, true,
                      userCurrent && userPresets[i].path == currentPath);

    menu.addSeparator();
    menu.addItem (savePreset, "Save Preset...", true, false);
    // Enabled only while a user preset is current, the same test deleteCurrentUserPreset repeats.
    menu.addItem (deleteUserPreset, "Delete Current User Preset", userCurrent, false);
    menu.addItem (openFolder, "Open Presets Folder", true, false);
    return menu;
}

void PresetBrowser::showPresetMenu()
{
    auto menu = buildPresetMenu();
    // Set before showing so closeAll knows to dismiss the menu; the result callback clears it
    // again.
    menuOpen = true;
    std::weak_ptr<PresetBrowser*> weakSelf = self;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&titleButton).withMinimumWidth (kMenuMinimumWidth),
                        [weakSelf] (int id) {
                            const auto browser = weakSelf.lock();
                            if (browser == nullptr || *browser == nullptr)
                                return;
                            (*browser)->menuOpen = false;
                            (*browser)->handlePresetMenuResult (id);
                        });
}

void PresetBrowser::handlePresetMenuResult (int id)
{
    // Counts the latest scan, which is the one the menu was built from unless a step, save or
    // delete rescanned in between.
    const int userCount = static_cast<int> (userPresets.size());

    // A dismissed menu gives 0 and matches no branch. Factory ids run from factoryBase up to
    // factoryBase plus the program count, e.g. 100 to 199 for 100 programs.
    if (id >= factoryBase && id < factoryBase + processor.getNumPrograms())
    {
        loadFactory (id - factoryBase);
        updatePresetTitle();
    }
    else if (id >= userBase && id < userBase + userCount)
    {
        // Id 503 selects userPresets[3]; a failed load leaves the title as it was, and loadUser
        // shows the message.
        if (loadUser (userPresets[static_cast<size_t> (id - userBase)]))
            updatePresetTitle();
    }
    else if (id == savePreset)
    {
        promptSavePreset();
    }
    else if (id == deleteUserPreset)
    {
        deleteCurrentUserPreset();
    }
    else if (id == openFolder)
    {
        openPresetsFolder();
    }
}

//==============================================================================
void PresetBrowser::loadFactory (int index)
{
    // Cleared first, so the title and the delete item treat the factory program as current.
    currentUserPresetFile = juce::File();
    processor.loadFactoryPreset (index);
    presetDisplayName = processor.getProgramName (index);
}

bool PresetBrowser::loadUser (const UserPreset& preset)
{
    const juce::File file (preset.path);
    // On failure nothing changes: the current file and display name stay as they were.
    if (! processor.loadUserPresetFile (file))
    {
        showMessage ("Preset Not Loaded",
                     "\"" + preset.name + "\" could not be loaded: the file is missing or is not a preset.\n\n" + preset.path);
        return false;
    }
    currentUserPresetFile = file;
    presetDisplayName = preset.name;
    // The processor takes the file name as its preset name, which is the value refreshDisplayName
    // later compares with the file to keep it current.
    processor.setCurrentPresetName (preset.name);
    return true;
}

void PresetBrowser::stepPreset (int delta)
{
    // Rescans, so files added or removed outside the plugin are in the ring.
    userPresets = scanUserPresets();
    const auto& order = buildFactoryPresetOrder();
    const int factoryCount = static_cast<int> (order.size());
    const int total = factoryCount + static_cast<int> (userPresets.size());
    // Nothing to step through when there are no factory presets and no user files.
    if (total < 1)
        return;

    // Stays 0, the ring's first factory preset, when the current preset cannot be found in the
    // list.
    int position = 0;
    if (isUserPresetCurrent())
    {
        const auto currentPath = currentUserPresetFile.getFullPathName();
        const auto it = std::find_if (userPresets.begin(), userPresets.end(), [&] (const UserPreset& u) { return u.path == currentPath; });
        if (it != userPresets.end())
            position = factoryCount + static_cast<int> (it - userPresets.begin());
    }
    else
    {
        const auto it = std::find (order.begin(), order.end(), processor.getCurrentProgram());
        if (it != order.end())
            position = static_cast<int> (it - order.begin());
    }

    // Wraps both ways. With 100 factory and 5 user presets, position 0 and delta -1 give ((105 -
    // 1) % 105 + 105) % 105 = 104, the last user file; position 104 and delta +1 give 0, the first
    // factory preset.
    const int target = ((total + position + delta) % total + total) % total;
    if (target < factoryCount)
        loadFactory (order[static_cast<size_t> (target)]);
    else
        loadUser (userPresets[static_cast<size_t> (target - factoryCount)]);
    // Runs even after a failed user load, which leaves the previous preset current.
    updatePresetTitle();
}

void PresetBrowser::refreshDisplayName()
{
    // Called when the processor's preset counter moves, and once from the canvas constructor.
    const auto name = processor.getCurrentPresetName();
    // The host loaded a program or a project: the user file is no longer the sound, and must not
    // be the one "Delete Current User Preset" removes.
    if (currentUserPresetFile != juce::File() && name != currentUserPresetFile.getFileNameWithoutExtension())
        currentUserPresetFile = juce::File();

    // The name then falls back to the current program's name and after that to the fixed fallback.
    presetDisplayName = presetNameFor (name, processor.getProgramName (processor.getCurrentProgram()));
    updatePresetTitle();
}

void PresetBrowser::updatePresetTitle()
{
    // Three cases, tested in order: a current user file, the imported-state name, then the
    // category of the current program.
    juce::String shortLabel, folderLabel;
    if (isUserPresetCurrent())
    {
        shortLabel = "USER";
        folderLabel = "User Presets";
    }
    else if (presetDisplayName == kImportedName)
    {
        shortLabel = "2.7.4";
        folderLabel = "Imported v2.7.4 Project State";
    }
    else
    {
        // A program outside the table gives -1, which the label lookups turn into category 0.
        const int category = categoryOf (processor.getCurrentProgram());
        shortLabel = categoryShortLabel (category);
        folderLabel = categoryFolderLabel (category);
    }

    // The button shows the short label, a separator and the display name; the tooltip names the
    // folder label and the preset.
    titleButton.setButtonText (shortLabel + juce::String::fromUTF8 (" \xc2\xb7 ") + presetDisplayName);
    titleButton.setTooltip ("Folder: " + folderLabel + "\nPreset: " + presetDisplayName + "\nClick to browse folders");
}

//==============================================================================
void PresetBrowser::promptSavePreset()
{
    // Dismisses the menu, any message and any earlier save prompt first, so this is the only
    // dialog open.
    closeAll();
    saveDialog = std::make_unique<juce::AlertWindow> ("Save User Preset", "Saved to " + folderText(),
                                                      juce::MessageBoxIconType::NoIcon, nullptr);
    saveDialog->setLookAndFeel (&lookAndFeel);
    // JUCE only paints the message; screen readers (and tests) read it here.
    saveDialog->setDescription ("Saved to " + folderText());
    // While a user preset is current its own name is offered; otherwise the default name.
    saveDialog->addTextEditor ("name", isUserPresetCurrent() ? presetDisplayName : juce::String (kDefaultSaveName), "Preset name:", false);
    // Result 1 means Save and Return triggers it; Cancel or Escape gives 0.
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // A window manager gives the dialog the keyboard only after it is shown, and JUCE then hands
    // it to the first in the focus order, where the buttons come first unless the field does.
    for (auto* child : saveDialog->getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            child->setExplicitFocusOrder (2);
    // Focus order 1 puts the name field ahead of the buttons at 2.
    saveDialog->getTextEditor ("name")->setExplicitFocusOrder (1);
    enterModal (saveDialog, self, [] (PresetBrowser& browser, juce::AlertWindow* window, int result) {
        // A result from a prompt that has since been replaced is ignored.
        if (window == browser.saveDialog.get())
            browser.handleSavePresetResult (result);
    });
}

void PresetBrowser::handleSavePresetResult (int result)
{
    // Guards against a result arriving after closeAll already deleted the prompt.
    if (saveDialog == nullptr)
        return;
    saveDialog->setLookAndFeel (nullptr);
    // Read before the prompt is deleted on the next line.
    const auto typed = saveDialog->getTextEditorContents ("name");
    // Deleted here, inside its own modal callback: JUCE no longer touches it once the callback runs.
    saveDialog.reset();
    if (result != 1)
        return;

    // The processor takes the new name before it writes; a failed write must not leave it there.
    const auto previousName = processor.getCurrentPresetName();
    // An empty File from the processor, or a returned path that does not exist, counts as failure.
    const juce::File file (processor.saveUserPreset (typed));
    if (file == juce::File() || ! file.existsAsFile())
    {
        // Restores the name the processor held before the attempt.
        processor.setCurrentPresetName (previousName);
        showMessage ("Preset Not Saved", "\"" + makePresetFileName (typed) + "\" was not saved. The preset folder could not be written:\n\n"
                                             + folderText());
        return;
    }

    // Rescanned so the new file is in the list, the menu and the ring at once.
    userPresets = scanUserPresets();
    currentUserPresetFile = file;
    // Uses the name the written file actually has, which may differ from the typed text; it must
    // equal the file name for refreshDisplayName to keep the file current.
    presetDisplayName = file.getFileNameWithoutExtension();
    processor.setCurrentPresetName (presetDisplayName);
    updatePresetTitle();
}

void PresetBrowser::deleteCurrentUserPreset()
{
    if (! isUserPresetCurrent())
        return;

    const auto file = currentUserPresetFile;
    // Fails if the platform call reports failure or if the file is still there afterwards.
    if (! platform::deleteFile (file) || file.exists())
    {
        showMessage ("Preset Not Deleted", "\"" + file.getFileNameWithoutExtension() + "\" could not be deleted from the preset folder:\n\n"
                                               + file.getParentDirectory().getFullPathName());
        return;
    }

    // The factory program the processor already holds becomes what the title shows; nothing is
    // reloaded.
    currentUserPresetFile = juce::File();
    userPresets = scanUserPresets();
    presetDisplayName = processor.getProgramName (processor.getCurrentProgram());
    // Passed to the processor as well, so its preset name no longer matches the deleted file.
    processor.setCurrentPresetName (presetDisplayName);
    updatePresetTitle();
}

void PresetBrowser::openPresetsFolder()
{
    const auto folder = getUserPresetDirectory();
    // An existing folder skips creation, a missing one is created first; failing to create it or
    // to open it shows the message.
    if (! (folder.isDirectory() || folder.createDirectory().wasOk()) || ! platform::openFolder (folder))
        showMessage ("Folder Not Opened", "The preset folder could not be opened:\n\n" + folder.getFullPathName());
}

void PresetBrowser::showMessage (const juce::String& title, const juce::String& text)
{
    // Kept for getLastMessage after the window has closed.
    lastMessage = text;
    // An open message is replaced; its look-and-feel is detached before the assignment below
    // deletes it.
    if (messageWindow != nullptr)
        messageWindow->setLookAndFeel (nullptr);
    messageWindow = std::make_unique<juce::AlertWindow> (title, text, juce::MessageBoxIconType::NoIcon, nullptr);
    messageWindow->setLookAndFeel (&lookAndFeel);
    messageWindow->setDescription (text);
    // Return and Escape both press OK, result 0.
    messageWindow->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    enterModal (messageWindow, self, [] (PresetBrowser& browser, juce::AlertWindow* window, int) {
        // Only the window still held is deleted; a replaced one went with the assignment in
        // showMessage.
        if (window == browser.messageWindow.get())
        {
            browser.messageWindow->setLookAndFeel (nullptr);
            browser.messageWindow.reset();
        }
    });
}

} // namespace tinar
