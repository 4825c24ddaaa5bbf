// The header's preset title, menu, stepping ring, save prompt and delete.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Picks, steps through, saves and deletes presets from the header's four controls, which the
 * canvas owns and places. One ring holds the factory presets in category order, then the user
 * preset files sorted by name. The menu and the dialogs use the editor's look-and-feel; whatever
 * of them is open when the browser goes is dismissed or deleted first, so nothing outlives it.
 * Failures (a file that will not load, save or delete, a folder that will not open) change
 * nothing and are told in a message that names the preset folder. Message thread only.
 */
class PresetBrowser
{
public:
    struct UserPreset
    {
        juce::String name; // the file name without extension
        juce::String path; // the full path
    };

    /** Menu item ids. */
    enum MenuId : int
    {
        factoryBase = 100,
        userBase = 500,
        savePreset = 9001,
        deleteUserPreset = 9002,
        openFolder = 9003,
        noUserPresets = 9999
    };

    static constexpr int kCategoryCount = 9;

    PresetBrowser (TinarEngineProcessor& processor, juce::LookAndFeel& lookAndFeel, juce::TextButton& titleButton);
    ~PresetBrowser();

    //==============================================================================
    /** The preset files directly in the user preset folder, by name ignoring case, ties by exact name. */
    static std::vector<UserPreset> scanUserPresets();

    /** The 100 factory indices, category 0 to 8, each category in table order; built once. */
    static const std::vector<int>& buildFactoryPresetOrder();

    static juce::String categoryMenuLabel (int category);
    static juce::String categoryShortLabel (int category);
    static juce::String categoryFolderLabel (int category);

    /** The name the title shows: the processor's preset name, else the current program's, else the first preset's. */
    static juce::String presetNameFor (const juce::String& currentPresetName, const juce::String& programName);

    //==============================================================================
    /** The menu as showPresetMenu shows it (rescans the user presets). */
    juce::PopupMenu buildPresetMenu();
    void showPresetMenu();
    void handlePresetMenuResult (int id);
    void stepPreset (int delta);
    void updatePresetTitle();
    void promptSavePreset();
    void handleSavePresetResult (int result);

    /** The name shown, from the processor's preset name; follows the processor when the counter moves. */
    void refreshDisplayName();

    /** Dismisses the menu and deletes any dialog, with no result. */
    void closeAll();

    //============================================================================== what tests look at
    bool isUserPresetCurrent() const;
    const juce::File& getCurrentUserPresetFile() const noexcept { return currentUserPresetFile; }
    const juce::String& getDisplayName() const noexcept { return presetDisplayName; }
    const std::vector<UserPreset>& getUserPresets() const noexcept { return userPresets; }
    bool isMenuOpen() const noexcept { return menuOpen; }
    /** The save prompt while it is open. */
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    /** The failure message while it is open. */
    juce::AlertWindow* getMessageWindow() const noexcept { return messageWindow.get(); }
    /** The text of the last failure message (kept after it is closed). */
    const juce::String& getLastMessage() const noexcept { return lastMessage; }

private:
    /** -1 when a user preset is current or the program is outside the table. */
    int currentCategory() const;
    void loadFactory (int index);
    bool loadUser (const UserPreset& preset);
    void deleteCurrentUserPreset();
    void openPresetsFolder();
    void showMessage (const juce::String& title, const juce::String& text);

    TinarEngineProcessor& processor;
    juce::LookAndFeel& lookAndFeel;
    juce::TextButton& titleButton;

    std::vector<UserPreset> userPresets;
    juce::File currentUserPresetFile;
    juce::String presetDisplayName;
    bool menuOpen = false;
    std::unique_ptr<juce::AlertWindow> saveDialog, messageWindow;
    juce::String lastMessage;

    // Callbacks that arrive after the browser went find this cleared.
    std::shared_ptr<PresetBrowser*> self = std::make_shared<PresetBrowser*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace tinar
