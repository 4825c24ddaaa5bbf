// The additive bars editor: drawing bars, the five shapes, the mix it raises, its timer and its pictures.
#include "DrawingEditorFixture.h"

#include "editor/Palette.h"
#include "editor/widgets/AdditiveBarsWidget.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

constexpr int kWidth = 340, kHeight = 120; // plot 10..330 (20 per bar) x 8..96: 88 units for gains 0..2

// The fixture places the bars editor at 10,10 on the stage once, so every test shares the same
// layout and the point helpers below hold in every test.
class AdditiveBarsTest : public test::DrawingEditorTest
{
protected:
    AdditiveBarsTest() { stage.place (*bars, { 10, 10, kWidth, kHeight }); }

    // Points are in the widget's own coordinates: the centre of bar i is 10 + 20i + 10, and the
    // height is 96 - 44 × gain. Gain 1.5 gives y 30, gain 0 gives the plot bottom at 96, and gain
    // 2 gives its top at 8.
    static juce::Point<float> at (int i, float gain) { return { 10.0f + 20.0f * static_cast<float> (i) + 10.0f, 96.0f - 44.0f * gain }; }

    // Declared in the fixture body, so it is built after the base class has made the processor it
    // reads and writes.
    std::unique_ptr<AdditiveBarsWidget> bars = std::make_unique<AdditiveBarsWidget> (*processor);
};

TEST_F (AdditiveBarsTest, PressAndDragSetTheBarUnderTheMouse)
{
    // A real window is needed so the pointer's events reach the widget through its peer.
    test::TestWindow window (stage, 360, 140, &lookAndFeel);
    test::StateNoticeLog notices (*processor);

    // A single click writes the bar directly under it and raises exactly one state notice.
    pointer->click (*bars, at (3, 1.5f));
    EXPECT_NEAR (processor->getAdditiveBar (3), 1.5f, 1.0e-5f);
    EXPECT_EQ (notices.notices, 1);

    // A drag over bars 5..9 ends at gain 0.5 on bar 9; above the plot counts as 2, below as 0.
    pointer->drag (*bars, at (5, 0.25f), at (9, 0.5f), 8);
    EXPECT_NEAR (processor->getAdditiveBar (9), 0.5f, 1.0e-5f);
    for (int i = 5; i < 9; ++i)
        EXPECT_GT (processor->getAdditiveBar (i), 0.2f) << i;
    EXPECT_EQ (notices.notices, 2);
    // y 2 is above the plot top at 8, so bar 12 is clamped to the full gain of 2.
    pointer->click (*bars, { at (12, 0.0f).x, 2.0f });
    // y 112 is below the plot bottom at 96, so bar 13 is clamped to 0.
    pointer->click (*bars, { at (13, 0.0f).x, 112.0f });
    EXPECT_FLOAT_EQ (processor->getAdditiveBar (12), 2.0f);
    EXPECT_FLOAT_EQ (processor->getAdditiveBar (13), 0.0f);
    // Bars never touched keep the flat default of 1.0.
    for (int i : { 0, 1, 2, 4, 10, 11, 14, 15 })
        EXPECT_FLOAT_EQ (processor->getAdditiveBar (i), 1.0f) << i << " untouched";

    // Round-trips the processor's state into a second instance, so every bar must survive saving
    // and loading.
    auto copy = restoredCopy();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (copy->getAdditiveBar (i), processor->getAdditiveBar (i), 6.0e-4f) << i; // the state keeps three decimals
}

TEST_F (AdditiveBarsTest, ShapesWriteTheirGainsAndRaiseAnInaudibleMix)
{
    test::StateNoticeLog notices (*processor);
    const float vowel[16] = { 1.4f, 1.0f, 0.35f, 0.2f, 1.6f, 1.3f, 0.3f, 0.15f, 0.25f, 1.45f, 1.15f, 0.25f, 0.12f, 0.7f, 0.45f, 0.18f };
    const float oct[16] = { 1.6f, 1.35f, 0.12f, 1.25f, 0.1f, 0.18f, 0.1f, 1.15f, 0.08f, 0.12f, 0.08f, 0.95f, 0.08f, 0.08f, 0.08f, 0.85f };

    // With the mix at zero the bars would be silent, which is what the following shape must
    // correct.
    setPlain ("additiveMix", 0.0f);
    bars->applyShape (AdditiveBarsWidget::odd);
    EXPECT_FLOAT_EQ (processor->getAdditiveBar (0), 1.5f);
    EXPECT_FLOAT_EQ (processor->getAdditiveBar (1), 0.06f);
    // The odd shape gives even bars 1.5 / (1 + 0.14 i): bar 4 gets 1.5 / 1.56, and odd bars get
    // 0.06.
    EXPECT_NEAR (processor->getAdditiveBar (4), 1.5f / 1.56f, 1.0e-6f);
    // Applying a shape while the mix is zero raises the mix to 0.75, so the new shape can be
    // heard.
    EXPECT_FLOAT_EQ (raw ("additiveMix"), 0.75f);

    setPlain ("additiveMix", 0.3f);
    for (int shape = 0; shape <= 3; ++shape)
    {
        bars->applyShape (shape);
        for (int i = 0; i < 16; ++i)
        {
            // Expected gains are chosen per shape: flat is all 1, odd follows the formula above,
            // vowel and oct come from the tables.
            const float expected = shape == 0 ? 1.0f : shape == 1 ? (i % 2 == 0 ? 1.5f / (1.0f + 0.14f * static_cast<float> (i)) : 0.06f)
                                 : shape == 2 ? vowel[i] : oct[i];
            EXPECT_FLOAT_EQ (processor->getAdditiveBar (i), expected) << "shape " << shape << " bar " << i;
        }
    }
    EXPECT_FLOAT_EQ (raw ("additiveMix"), 0.3f) << "an audible mix is left alone";

    // The test expects both the random shape and the out-of-range index 9 to give values inside
    // 0.05..1.7.
    for (int shape : { 4, 9 })
    {
        bars->applyShape (shape);
        int flat = 0;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_GE (processor->getAdditiveBar (i), 0.05f);
            EXPECT_LE (processor->getAdditiveBar (i), 1.7f);
            // Counts bars still equal to the oct table; fewer than four matches shows that the
            // lane was rewritten.
            flat += processor->getAdditiveBar (i) == oct[i] ? 1 : 0;
        }
        EXPECT_LT (flat, 4) << "shape " << shape << " is random";
    }
    // Seven notices, one for each applyShape call: odd, the four shapes in the loop, then 4 and 9.
    // The setPlain calls add none.
    EXPECT_EQ (notices.notices, 7);
}

TEST_F (AdditiveBarsTest, ItsTimerRepaintsOnlyForAMovedCounterAndNotWhileMinimised)
{
    struct Counting : AdditiveBarsWidget
    {
        using AdditiveBarsWidget::AdditiveBarsWidget;
        // Counts actual paints so that shows() can tell that a requested repaint reached the
        // screen.
        void paint (juce::Graphics& g) override { ++paints; AdditiveBarsWidget::paint (g); }
        int paints = 0;
    } counting (*processor);
    // Counts the repaints the widget asks for as it asks: on a loaded machine the window may
    // paint one asked for before it was minimised only after, and paints of its own (an exposed
    // area) are none of the widget's doing.
    struct Requests : juce::CachedComponentImage
    {
        explicit Requests (juce::Component& c) : owner (c) {}
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        // Every invalidation lands in this image instead of the peer, so count records what the
        // widget asked for, separately from paints the window makes on its own.
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        juce::Component& owner;
        int count = 0;
    };
    auto* requests = new Requests (counting);
    counting.setCachedComponentImage (requests); // the widget owns it
    stage.place (counting, { 10, 10, kWidth, kHeight });
    // Hides the fixture's own bars, which sit on the same spot, so only the counting widget draws
    // there.
    bars->setVisible (false);
    test::TestWindow window (stage, 360, 140, &lookAndFeel);
    // Keeps hover changes from producing repaints of their own.
    pointer->moveAway();
    test::pumpMessages (100);

    // The widget's own 20 Hz timer runs while the messages are pumped; a tick is also called
    // here, so a quiet stretch cannot pass without one.
    const auto requestsWithin = [&] (int ms)
    {
        const int before = requests->count;
        test::pumpMessages (ms);
        // The explicit tick makes sure at least one timer check falls inside every measured
        // stretch.
        counting.timerCallback();
        return requests->count - before;
    };
    const auto shows = [&]
    {
        const int asked = requests->count, painted = counting.paints;
        // First waits for a request, then for the paint that follows it, allowing up to ten
        // seconds for each on a slow machine.
        return test::pumpUntil ([&] { return requests->count > asked; }, 10000)
               && test::pumpUntil ([&] { return counting.paints > painted; }, 10000);
    };
    // Discards whatever requests were still pending from the window first showing.
    requestsWithin (200);
    EXPECT_EQ (requestsWithin (300), 0) << "nothing moved";
    // The bar is changed through the processor rather than the widget, so only the timer's change
    // check can notice it.
    processor->setAdditiveBar (2, 0.4f);
    EXPECT_TRUE (shows()) << "a change made elsewhere shows";
    processor->loadFactoryPreset (12);
    EXPECT_TRUE (shows()) << "so does a preset load";

    test::setWindowIconic (window.getHost(), true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.getHost().getPeer()->isMinimised(); }));
    for (int i = 0; i < 5; ++i)
    {
        processor->setAdditiveBar (2, 0.1f * static_cast<float> (i));
        // Each pass changes a bar and then runs a tick, yet the minimised widget must ask for
        // nothing.
        EXPECT_EQ (requestsWithin (120), 0) << "minimised";
    }
    test::setWindowIconic (window.getHost(), false);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! window.getHost().getPeer()->isMinimised(); }));
    // After the window is restored, the change made while it was minimised must still be drawn.
    EXPECT_TRUE (shows()) << "back on screen, the change shows";
    EXPECT_EQ (requestsWithin (300), 0);
}

TEST_F (AdditiveBarsTest, BarsStandAtTheirGainsAndDimWithTheMix)
{
    constexpr float scale = 2.0f;
    test::TestWindow window (stage, 360, 140, &lookAndFeel);
    pointer->moveAway();
    // The vowel shape gives a spread of heights, so each bar's top is tested at a different y.
    bars->applyShape (AdditiveBarsWidget::vowel);
    const auto plot = bars->getPlotArea();

    int dimBrightness = 0;
    for (float mix : { 0.0f, 1.0f })
    {
        setPlain ("additiveMix", mix);
        // Repaints so the grab reflects the newly set mix.
        bars->repaint();
        const auto image = window.grab (*bars, scale);
        int total = 0;
        for (int i = 0; i < 16; ++i)
        {
            const float gain = processor->getAdditiveBar (i);
            const float x = plot.getX() + 20.0f * static_cast<float> (i) + 10.0f;
            // The plot spans gains 0..2, so a gain of 1 stands at half the plot's height.
            const float top = plot.getBottom() - gain * 0.5f * plot.getHeight();
            // Samples 4 units inside the bar's top and 3 units above it, in the image's pixels at
            // scale 2.
            const auto inside = test::pixelAt (image, static_cast<int> (x * scale), static_cast<int> ((top + 4.0f) * scale));
            const auto above = test::pixelAt (image, static_cast<int> (x * scale), static_cast<int> ((top - 3.0f) * scale));
            EXPECT_GT (inside.getBrightness(), above.getBrightness() + 0.03f) << "bar " << i << " mix " << mix;
            total += inside.getRed() + inside.getGreen() + inside.getBlue();
        }
        if (mix == 0.0f)
            dimBrightness = total;
        else
            EXPECT_GT (total, dimBrightness + 16 * 30) << "mixed in, the bars are brighter";
    }
}

TEST_F (AdditiveBarsTest, PicturesAtMixZeroAndOne)
{
    for (const auto size : { juce::Point<int> (kWidth, kHeight), juce::Point<int> (240, 90) })
    {
        stage.place (*bars, { 10, 10, size.x, size.y });
        test::TestWindow window (stage, size.x + 20, size.y + 20, &lookAndFeel);
        pointer->moveAway();
        for (float scale : { 1.0f, 2.0f })
        {
            test::ContactSheet sheet (scale);
            const char* names[] = { "flat", "odd", "vowel", "oct", "random" };
            for (float mix : { 0.0f, 1.0f })
            {
                for (int shape = 0; shape <= 4; ++shape)
                {
                    bars->applyShape (shape);
                    setPlain ("additiveMix", mix);
                    bars->repaint();
                    // juce::String (mix, 0) prints no decimals, so the labels read "mix 0" and
                    // "mix 1".
                    sheet.add (juce::String (names[shape]) + " mix " + juce::String (mix, 0), window.grab (*bars, scale));
                }
                sheet.newRow();
            }
            // Adds one hovered picture after the two rows of shapes.
            pointer->moveTo (*bars, { 30.0f, 30.0f });
            sheet.add ("hovered", window.grab (*bars, scale));
            pointer->moveAway();
            EXPECT_TRUE (test::savePng (sheet.render(), "additive-bars-" + juce::String (size.x) + "x" + juce::String (size.y) + "@"
                                                            + juce::String (juce::roundToInt (scale)) + "x"));
        }
    }
}

} // namespace
} // namespace tinar
