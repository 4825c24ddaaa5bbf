// The default build's editor as a host opens it: its updater stays quiet (nothing is written in
// the user's config or cache folders) and its INFO page as the window shows it.
#include "HostSupport.h"
#include "common/XTestDevice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
namespace xtest = tinar::test::xtest;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kDesignWidth = 960;

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, tinar::test::host::bundlePath());
    if (found.isEmpty())
        return {};
    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], kRate, kBlock, error);
    if (instance != nullptr)
        instance->prepareToPlay (kRate, kBlock);
    return instance;
}

/** HOME and the XDG config and cache folders point at fresh, empty folders while it lives. The
    runtime folder is set as a desktop session sets it: without one, the gsettings query JUCE
    makes for the display scale leaves dconf's flag file in the cache folder instead. */
struct ScopedHome
{
    juce::File root;
    std::vector<std::pair<const char*, juce::String>> saved;

    ScopedHome()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kivra-host-home", "");
        for (const char* sub : { ".config", ".cache", ".local/share", "runtime" })
            root.getChildFile (sub).createDirectory();
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR" })
        {
            const char* v = std::getenv (name);
            saved.emplace_back (name, v != nullptr ? juce::String (v) : juce::String());
        }
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        ::chmod (root.getChildFile ("runtime").getFullPathName().toRawUTF8(), 0700);
        ::setenv ("XDG_RUNTIME_DIR", root.getChildFile ("runtime").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        for (const auto& [name, value] : saved)
            if (value.isNotEmpty())
                ::setenv (name, value.toRawUTF8(), 1);
            else
                ::unsetenv (name);
        root.deleteRecursively();
    }

    juce::StringArray writtenUnder (const char* sub) const
    {
        juce::StringArray names;
        for (const auto& f : root.getChildFile (sub).findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                                     juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (root));
        return names;
    }
};

/** The editor in a top-level window at a fixed place, its pixels read back from the screen. */
struct Window
{
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit Window (juce::AudioPluginInstance& plugin)
    {
        editor.reset (plugin.createEditor());
        if (editor == nullptr)
            return;
        frame.setOpaque (true);
        frame.addAndMakeVisible (*editor);
        frame.setBounds (40, 40, editor->getWidth(), editor->getHeight());
        frame.addToDesktop (0);
        frame.setVisible (true);
        for (int i = 0; i < 300 && ! isOnScreen(); ++i)
            pump (10);
    }

    ~Window()
    {
        editor.reset();
        frame.removeFromDesktop();
    }

    bool isOnScreen() const
    {
        auto* peer = frame.getPeer();
        return peer != nullptr && xtest::isViewable (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
    }

    void setSize (int width, int height)
    {
        editor->setSize (width, height);
        frame.setSize (editor->getWidth(), editor->getHeight());
        pump (200);
    }

    void clickDesign (juce::Point<float> design)
    {
        const auto p = frame.getScreenPosition() + (design * (static_cast<float> (editor->getWidth()) / kDesignWidth)).roundToInt();
        xtest::motion (p.x, p.y);
        xtest::sync();
        pump (30);
        xtest::button (1, true);
        xtest::sync();
        pump (40);
        xtest::button (1, false);
        xtest::sync();
        pump (60);
    }

    juce::Image grab() const
    {
        const auto area = frame.getScreenBounds();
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
};

void moveAway()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    xtest::motion (w - 2, h - 2);
    xtest::sync();
    pump (25);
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

int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.35f ? 1 : 0;
    return n;
}

const juce::Point<float> kInfoTab { 799.0f, 21.0f };
const juce::Point<float> kCheckForUpdates { 480.0f, 163.0f };

class Vst3HostEditorUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xtest::open()) << "no X display with the XTest extension";
        moveAway();
    }

    void TearDown() override { moveAway(); }
};
} // namespace

TEST_F (Vst3HostEditorUpdate, TheDefaultEditorWritesNothingInTheUsersConfigOrCache)
{
    const ScopedHome home;
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "could not load " << tinar::test::host::bundlePath();
        for (int round = 0; round < 3; ++round)
        {
            Window window (*plugin);
            ASSERT_NE (window.editor, nullptr);
            ASSERT_TRUE (window.isOnScreen());
            pump (400); // the automatic check and a few timer ticks
            if (round == 0)
            {
                // A manual check of a build without an update service only says so.
                window.clickDesign (kInfoTab);
                window.clickDesign (kCheckForUpdates);
                pump (300);
            }
        }
        plugin->releaseResources();
    }

    EXPECT_EQ (home.writtenUnder (".config").joinIntoString (", "), "");
    EXPECT_EQ (home.writtenUnder (".cache").joinIntoString (", "), "");
}

TEST_F (Vst3HostEditorUpdate, InfoPageAtThreeSizes)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    {
        Window window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        window.clickDesign (kInfoTab);
        for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
        {
            window.setSize (size.x, size.y);
            const auto image = window.grab();
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), size.x);
            EXPECT_TRUE (savePng (image, "host-info-" + juce::String (size.x) + "x" + juce::String (size.y)));
            const float s = static_cast<float> (size.x) / kDesignWidth;
            const auto scaled = [s] (juce::Rectangle<int> r) { return r.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer(); };
            EXPECT_GT (brightPixels (image, scaled ({ 260, 74, 440, 30 })), 30) << "KIVRA TINAR at " << size.x;
            EXPECT_GT (brightPixels (image, scaled ({ 220, 372, 520, 96 })), 30) << "the licence at " << size.x;
        }
    }
    plugin->releaseResources();
}
