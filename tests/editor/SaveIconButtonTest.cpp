// The header's save button: its name, tooltip and click, and the disk drawn at rest, hovered and down.
#include "EditorTestHarness.h"

#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/SaveIconButton.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

class SaveIconButtonTest : public test::EditorTest
{
protected:
    SaveIconButtonTest() { stage.place (button, { 20, 20, 26, 24 }); }

    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
    SaveIconButton button;
};

TEST_F (SaveIconButtonTest, StatesAsTheUserMeetsThem)
{
    EXPECT_EQ (button.getName(), "Save Preset");
    EXPECT_EQ (button.getTooltip(), "Save current sound as a user preset");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    test::TestWindow window (stage, 80, 70, &lookAndFeel);
    const juce::Point<float> centre (13.0f, 12.0f);
    const auto corner = [] (const juce::Image& image) { return image.getPixelAt (16, 60); }; // inside the rounded fill, off the icon
    const auto iconInk = [] (const juce::Image& image) {
        // The brightest pixel of the disk's left edge, at x = centre - 5.
        juce::Colour best;
        for (int y = 30; y < 50; ++y)
            if (image.getPixelAt (32, y).getBrightness() > best.getBrightness())
                best = image.getPixelAt (32, y);
        return best;
    };

    pointer->moveAway();
    test::pumpMessages (50);
    const auto rest = window.grab (button, 4.0f);
    pointer->moveTo (button, centre);
    ASSERT_TRUE (test::pumpUntil ([&] { return button.isOver(); }));
    const auto hovered = window.grab (button, 4.0f);
    pointer->press();
    ASSERT_TRUE (test::pumpUntil ([&] { return button.isDown(); }));
    const auto down = window.grab (button, 4.0f);
    pointer->release();
    ASSERT_TRUE (test::pumpUntil ([&] { return clicks == 1; }));

    // At rest nothing behind the icon; hovered a faint fill, pressed a stronger one.
    const auto ground = corner (rest);
    EXPECT_LT (ground.getBrightness(), corner (hovered).getBrightness());
    EXPECT_LT (corner (hovered).getBrightness(), corner (down).getBrightness());
    EXPECT_LT (test::channelDistance (ground, Palette::background), 4);
    // The icon is the secondary text colour at rest and the primary one under the pointer.
    EXPECT_LT (test::channelDistance (iconInk (rest), Palette::textSecondary), 40);
    EXPECT_GT (iconInk (hovered).getBrightness(), iconInk (rest).getBrightness() + 0.2f);

    test::ContactSheet sheet (1.0f);
    sheet.add ("rest", rest);
    sheet.add ("hovered", hovered);
    sheet.add ("down", down);
    EXPECT_TRUE (test::savePng (sheet.render(), "save-icon@4x"));
}

} // namespace
} // namespace tinar
