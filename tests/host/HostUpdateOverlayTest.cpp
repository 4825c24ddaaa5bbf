// The default build's editor as a host opens it: its updater stays quiet (nothing is written in
// the user's config or cache folders) and its INFO page as the window shows it.
#include "HostEditorSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tinar::test::host;

/** What was written under one of the fresh home's folders, as paths inside the home. */
juce::String writtenUnder (const juce::File& home, const char* sub)
{
    juce::StringArray names;
    for (const auto& f : home.getChildFile (sub).findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                                 juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (home));
    return names.joinIntoString (", ");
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
    // The environment can only be changed before any thread runs, so the home comes from main.
    const auto home = freshHome();
    ASSERT_NE (home, juce::File()) << "needs the host test started with --fresh-home";
    {
        LoadedPlugin plugin;
        ASSERT_NE (plugin.instance, nullptr) << "could not load " << bundlePath();
        for (int round = 0; round < 3; ++round)
        {
            HostWindow window (*plugin.instance);
            ASSERT_NE (window.editor, nullptr);
            ASSERT_TRUE (window.isOnScreen());
            pump (400); // the automatic check and a few timer ticks
            if (round == 0)
            {
                // A manual check of a build without an update service only says so.
                click (window.screenPoint (kInfoTab));
                click (window.screenPoint (kCheckForUpdates));
                pump (300);
            }
        }
    }

    EXPECT_EQ (writtenUnder (home, ".config"), "");
    EXPECT_EQ (writtenUnder (home, ".cache"), "");
}

TEST_F (Vst3HostEditorUpdate, InfoPageAtThreeSizes)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    {
        HostWindow window (*plugin.instance);
        ASSERT_NE (window.editor, nullptr);
        click (window.screenPoint (kInfoTab));
        for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
        {
            window.setSize (size.x, size.y);
            const auto image = window.grab();
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), size.x);
            EXPECT_TRUE (savePng (image, "host-info-" + juce::String (size.x) + "x" + juce::String (size.y)));
            const float s = static_cast<float> (size.x) / kDesignWidth;
            EXPECT_GT (brightPixels (image, scaled ({ 260, 74, 440, 30 }, s)), 30) << "KIVRA TINAR at " << size.x;
            // The default build has no links, so the licence stands in their place below the button.
            EXPECT_GT (brightPixels (image, scaled ({ 220, 252, 520, 96 }, s)), 30) << "the licence at " << size.x;
        }
    }
}
