// The preset browser of the bundle's editor as a host shows it: stepping, the save prompt, delete
// and "Open Presets Folder" through the real pointer and keyboard, in a home folder of the test's
// own (whose name carries shell syntax), and the editor closed with its menu or dialog open.
#include "HostSupport.h"
#include "common/AudioAnalysis.h"
#include "common/PresetTestFolders.h"
#include "common/XTestDevice.h"
#include "presets/FactoryPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
namespace xtest = tinar::test::xtest;
using tinar::test::Signal;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kDesignWidth = 960;

// Header controls, in design units.
const juce::Rectangle<int> kPrevious { 228, 10, 20, 24 }, kTitle { 250, 10, 226, 24 }, kNext { 478, 10, 20, 24 },
    kSave { 504, 10, 24, 24 };

const juce::String kHostileHome = "home $(touch PWNED) `touch PWNED2` 'single' \"double\"";

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (10);
    }
    return true;
}

/** Program changes are echoed to the host on its next loop tick. */
void letTheHostRunItsLoop (int ms = 200)
{
    pump (ms);
}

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

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

struct LoadedPlugin
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    LoadedPlugin()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat().findAllTypesForFile (found, tinar::test::host::bundlePath());
        if (found.isEmpty())
            return;
        juce::String error;
        instance = formats.createPluginInstance (*found[0], kRate, kBlock, error);
        if (instance != nullptr)
            instance->prepareToPlay (kRate, kBlock);
    }

    ~LoadedPlugin() { unload(); }

    void unload()
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    /** One note held for `seconds`, left channel. */
    Signal renderNote (double seconds)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
        Signal out;
        juce::AudioBuffer<float> buffer (2, kBlock);
        const int blocks = static_cast<int> (std::ceil (seconds * kRate / kBlock));
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();
            for (int i = 0; i < kBlock; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        // Let it ring out so the next render starts from silence.
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, off);
            off.clear();
        }
        return out;
    }
};

struct HostWindow
{
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit HostWindow (juce::AudioPluginInstance& plugin)
    {
        editor.reset (plugin.createEditor());
        if (editor == nullptr)
            return;
        frame.setOpaque (true);
        frame.addAndMakeVisible (*editor);
        frame.setBounds (40, 40, editor->getWidth(), editor->getHeight());
        frame.addToDesktop (0);
        frame.setVisible (true);
        pumpUntil ([this] { return isOnScreen(); });
        pump (100);
    }

    ~HostWindow()
    {
        editor.reset();
        frame.removeFromDesktop();
    }

    bool isOnScreen() const
    {
        auto* peer = frame.getPeer();
        return peer != nullptr && xtest::isViewable (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
    }

    juce::Point<int> screenPoint (juce::Point<int> design) const
    {
        const float s = static_cast<float> (editor->getWidth()) / kDesignWidth;
        return frame.getScreenPosition() + (design.toFloat() * s).roundToInt();
    }

    juce::Image grab (juce::Rectangle<int> area) const
    {
        std::vector<unsigned int> pixels;
        if (! xtest::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels))
            return {};
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                data.setPixelColour (x, y, juce::Colour (pixels[static_cast<size_t> (y * area.getWidth() + x)]));
        return image;
    }

    /** The title with the pointer away from it (no hover light). */
    juce::Image grabTitle() const
    {
        int w = 0, h = 0;
        xtest::screenSize (w, h);
        xtest::motion (w - 2, h - 2);
        xtest::sync();
        pump (150);
        // Once two grabs agree the hover light and any repaint have settled.
        const juce::Rectangle<int> area { screenPoint (kTitle.getTopLeft()), screenPoint (kTitle.getBottomRight()) };
        auto image = grab (area);
        for (int i = 0; i < 20; ++i)
        {
            pump (100);
            auto next = grab (area);
            if (sameImage (image, next))
                break;
            image = next;
        }
        return image;
    }
};

void moveTo (juce::Point<int> screen)
{
    xtest::motion (screen.x, screen.y);
    xtest::sync();
    pump (25);
}

void click (juce::Point<int> screen)
{
    moveTo (screen);
    xtest::button (1, true);
    xtest::sync();
    pump (40);
    xtest::button (1, false);
    xtest::sync();
    pump (60);
}

void key (const char* name)
{
    xtest::tapKey (name);
    xtest::sync();
    pump (60);
}

bool savePng (const juce::Image& image, const juce::String& name)
{
    auto folder = tinar::test::host::renderDirectory();
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image grabScreen()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    std::vector<unsigned int> pixels;
    if (! xtest::grabScreen (0, 0, w, h, pixels))
        return {};
    juce::Image image (juce::Image::RGB, w, h, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels[static_cast<size_t> (y * w + x)]));
    return image;
}

juce::Array<juce::File> presetFiles (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.tinarpreset");
}

class Vst3HostEditorPresetBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xtest::open()) << "no X display with the XTest extension";
        ASSERT_NE (plugin.instance, nullptr) << "could not load " << tinar::test::host::bundlePath();
        int w = 0, h = 0;
        xtest::screenSize (w, h);
        moveTo ({ w - 2, h - 2 });
        windowsBefore = xtest::viewableTopLevelWindows();
    }

    /** From here on windowsOpen counts the windows beyond those on screen now. */
    void countWindowsNow()
    {
        pump (100);
        windowsBefore = xtest::viewableTopLevelWindows();
    }

    /** Waits for `n` more windows than were counted (menus, dialogs). */
    bool windowsOpen (int n) { return pumpUntil ([&] { return xtest::viewableTopLevelWindows() == windowsBefore + n; }, 6000); }

    tinar::test::ScratchPresetHome home { kHostileHome };
    LoadedPlugin plugin;
    int windowsBefore = 0;
};
} // namespace

TEST_F (Vst3HostEditorPresetBrowser, NextLoadsTheNextProgramInCategoryOrderAndTheHostFollows)
{
    auto& proc = *plugin.instance;
    const auto order = factoryOrder();
    proc.setCurrentProgram (order[3]);
    letTheHostRunItsLoop();
    const auto before = plugin.renderNote (0.6);

    HostWindow window (proc);
    ASSERT_TRUE (window.isOnScreen());
    countWindowsNow();
    const auto titleBefore = window.grabTitle();
    click (window.screenPoint (kNext.getCentre()));
    letTheHostRunItsLoop();
    EXPECT_EQ (proc.getCurrentProgram(), order[4]);
    const auto after = plugin.renderNote (0.6);
    ASSERT_TRUE (tinar::test::allFinite (after));
    Signal difference (before.size());
    for (size_t i = 0; i < before.size(); ++i)
        difference[i] = before[i] - after[i];
    EXPECT_GT (tinar::test::rms (difference), 0.1 * tinar::test::rms (before)) << "the sound did not change";
    EXPECT_FALSE (sameImage (titleBefore, window.grabTitle())) << "the title did not change";

    click (window.screenPoint (kPrevious.getCentre()));
    click (window.screenPoint (kPrevious.getCentre()));
    letTheHostRunItsLoop();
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
    const auto savedTitle = window.grabTitle();

    {
        tinar::test::ScopedReadOnlyFolder readOnly (folder);
        ASSERT_TRUE (readOnly.holds());

        // Save into the read-only folder under another name: the dialog goes, a message stays.
        click (window.screenPoint (kSave.getCentre()));
        ASSERT_TRUE (windowsOpen (1));
        for (const char* k : { "BackSpace", "x" })
            key (k);
        key ("Return");
        pump (300);
        EXPECT_TRUE (windowsOpen (1)) << "no failure message";
        savePng (grabScreen(), "host-preset-save-failed");
        key ("Return"); // OK
        EXPECT_TRUE (windowsOpen (0));
        pump (200);
        EXPECT_TRUE (sameImage (savedTitle, window.grabTitle())) << "the title changed after a failed save";
        EXPECT_EQ (presetFiles (folder).size(), 1);

        // Delete from the menu (Up twice from the end: "Delete Current User Preset") cannot remove it.
        click (window.screenPoint (kTitle.getCentre()));
        ASSERT_TRUE (windowsOpen (1));
        key ("Up");
        key ("Up");
        key ("Return");
        EXPECT_TRUE (windowsOpen (1)) << "no message that the file stays";
        savePng (grabScreen(), "host-preset-delete-failed");
        key ("Return");
        EXPECT_TRUE (windowsOpen (0));
        pump (200);
        EXPECT_TRUE (patch.existsAsFile());
        EXPECT_TRUE (sameImage (savedTitle, window.grabTitle()));
    }

    // Now it can: the file goes and the program's name shows again.
    click (window.screenPoint (kTitle.getCentre()));
    ASSERT_TRUE (windowsOpen (1));
    key ("Up");
    key ("Up");
    key ("Return");
    EXPECT_TRUE (pumpUntil ([&] { return ! patch.exists(); }));
    EXPECT_TRUE (windowsOpen (0));
    pump (200);
    EXPECT_FALSE (sameImage (savedTitle, window.grabTitle()));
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
    ASSERT_TRUE (pumpUntil ([&] { return home.openLog.existsAsFile(); }));
    EXPECT_EQ (home.openLogText(), "1\n" + folder.getFullPathName() + "\n");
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
