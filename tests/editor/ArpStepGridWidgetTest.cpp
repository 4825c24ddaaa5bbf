// The arpeggiator's step lane editor: drawn velocities and rests, ratchet clicks, patterns, the lit step, and the levels heard.
#include "DrawingEditorFixture.h"

#include "editor/Palette.h"
#include "editor/widgets/ArpStepGridWidget.h"

#include <gtest/gtest.h>

#include <set>

namespace tinar
{
namespace
{

// 560 x 130: slots of 33.875 from x 9; cells from y 9, 84 high; velocity v at y 93 - 70 v; ratchet boxes 97..121.
constexpr int kWidth = 560, kHeight = 130;

// The fixture places the grid at 10,10, and the helpers below use the grid's own coordinates from
// the layout comment above.
class ArpStepGridTest : public test::DrawingEditorTest
{
protected:
    ArpStepGridTest() { stage.place (*grid, { 10, 10, kWidth, kHeight }); }

    // Slot centre: step 0 is at 25.94 and step 15 at 534.06, so the 16 slots of 33.875 span x
    // 9..551.
    static float stepX (int i) { return 9.0f + 33.875f * (static_cast<float> (i) + 0.5f); }
    // y = 93 - 70v: a velocity of 1 gives y 23, 0.5 gives 58, and 0 gives the cell bottom at 93.
    static juce::Point<float> at (int i, float v) { return { stepX (i), 93.0f - 70.0f * v }; }
    // y 109 is the middle of the 97..121 ratchet boxes.
    static juce::Point<float> ratchetOf (int i) { return { stepX (i), 109.0f }; }

    float velocity (int i) const { return processor->getArpStepVelocity (i); }

    /** Arpeggiator on at 120 bpm in sixteenths (6000 samples a step), steady: no swing, no humanize. */
    void steadyArp()
    {
        setPlain ("arpEnabled", 1.0f);
        setPlain ("arpSync", 0.0f);
        setPlain ("arpBpm", 120.0f);
        setPlain ("arpHumanize", 0.0f);
        setPlain ("arpSwing", 0.0f);
    }

    std::unique_ptr<ArpStepGridWidget> grid = std::make_unique<ArpStepGridWidget> (*processor);
};

TEST_F (ArpStepGridTest, DrawingSetsVelocitiesLowOnesAndRightDragsAreRests)
{
    test::TestWindow window (stage, 580, 150, &lookAndFeel);
    test::StateNoticeLog notices (*processor);

    // A click sets the velocity at its height and raises one notice.
    pointer->click (*grid, at (3, 0.5f));
    EXPECT_NEAR (velocity (3), 0.5f, 1.0e-5f);
    EXPECT_EQ (notices.notices, 1);

    // A ten-move drag across steps 0..5 at a constant height writes all six steps but counts as a
    // single notice.
    pointer->drag (*grid, at (0, 0.8f), at (5, 0.8f), 10);
    for (int i = 0; i <= 5; ++i)
        EXPECT_NEAR (velocity (i), 0.8f, 1.0e-5f) << i;
    EXPECT_EQ (notices.notices, 2);

    // Velocity is (93 - y) / 70: y 87 gives 0.086, which is kept, while y 89 gives 0.057 and y 92
    // gives 0.014, which become rests. y 12 gives 1.16, clamped to 1.
    const struct { float y; float expected; } heights[] = {
        { 87.0f, 6.0f / 70.0f },          // 0.086: just above the rest threshold
        { 89.0f, 0.0f },                  // 0.057: a rest
        { 92.0f, 0.0f },
        { 12.0f, 1.0f },                  // above the top: full
    };
    for (const auto& h : heights)
    {
        pointer->click (*grid, { stepX (7), h.y });
        EXPECT_NEAR (velocity (7), h.expected, 2.0e-3f) << "y " << h.y;
    }

    pointer->moveTo (*grid, at (8, 0.6f));
    // A right-button stroke rests every step it crosses, whatever its height, so steps 8..12 all
    // become 0.
    pointer->press (test::Pointer::Button::right);
    for (int i = 9; i <= 12; ++i)
        pointer->moveTo (*grid, at (i, 0.3f + 0.1f * static_cast<float> (i - 9)));
    pointer->release (test::Pointer::Button::right);
    for (int i = 8; i <= 12; ++i)
        EXPECT_EQ (velocity (i), 0.0f) << i << " rested";
    // Step 13 lies beyond the stroke and keeps its value.
    EXPECT_GT (velocity (13), 0.5f) << "untouched";

    auto copy = restoredCopy();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (copy->getArpStepVelocity (i), velocity (i), 6.0e-4f) << i; // the state keeps three decimals
}

TEST_F (ArpStepGridTest, RatchetClicksCycleAndAStoredFourStepsToTwo)
{
    test::TestWindow window (stage, 580, 150, &lookAndFeel);
    test::StateNoticeLog notices (*processor);
    // The notice count is read after the preset load, so only the clicks below are measured.
    processor->loadFactoryPreset (98); // stores 4 at steps 7 and 16
    ASSERT_EQ (processor->getArpStepRatchet (6), 4);
    const int noticesBefore = notices.notices;

    // Starting from 1, clicks cycle the ratchet through 2, 3, 1, 2.
    const int expected[] = { 2, 3, 1, 2 };
    // The test's total of five notices allows one per click and none for this direct set.
    processor->setArpStepRatchet (2, 1);
    const float velocityBefore = velocity (2);
    for (int e : expected)
    {
        pointer->click (*grid, ratchetOf (2));
        test::pumpMessages (400); // no double-clicks
        EXPECT_EQ (processor->getArpStepRatchet (2), e);
    }
    pointer->click (*grid, ratchetOf (6));
    // A stored 4 is outside the click cycle and steps on to 2.
    EXPECT_EQ (processor->getArpStepRatchet (6), 2) << "4 steps on to 2";
    EXPECT_EQ (notices.notices, noticesBefore + 5);
    EXPECT_FLOAT_EQ (velocity (2), velocityBefore) << "a ratchet click leaves the velocity";

    auto copy = restoredCopy();
    EXPECT_EQ (copy->getArpStepRatchet (2), 2);
    EXPECT_EQ (copy->getArpStepRatchet (6), 2);
    // Step 15 is never clicked, so its stored 4 is loaded back as 3.
    EXPECT_EQ (copy->getArpStepRatchet (15), 3) << "the stored 4 restores as 3";
}

TEST_F (ArpStepGridTest, PatternsWriteTheirLanes)
{
    test::StateNoticeLog notices (*processor);
    const float cascade[16] = { 1.0f, 0.86f, 0.72f, 0.56f, 0.0f, 0.92f, 0.78f, 0.62f, 0.0f, 0.96f, 0.84f, 0.7f, 0.54f, 0.4f, 0.0f, 0.82f };
    struct Step { float velocity; int ratchet; };
    // Expected values are computed per pattern. In pattern 0, step 0 gets 0.96, step 1 gets 0.72
    // and step 2 gets 0.84. In pattern 3 the %3 test comes first, so step 15 gets 0.98 while steps
    // 5 and 10 are rests.
    auto expectedStep = [&] (int pattern, int i) -> Step
    {
        switch (pattern)
        {
            case 0: return { i % 4 == 0 ? 0.96f : (i % 2 != 0 ? 0.72f : 0.84f), 1 };
            case 1: return { i % 2 == 0 ? 0.95f : 0.76f, (i == 3 || i == 11 || i == 15) ? 2 : 1 };
            case 2: return { cascade[i], i == 9 ? 2 : 1 };
            default: return { i % 3 == 0 ? 0.98f : (i % 5 == 0 ? 0.0f : 0.68f), (i == 6 || i == 14) ? 3 : 1 };
        }
    };
    for (int pattern = 0; pattern <= 3; ++pattern)
    {
        grid->applyPattern (pattern);
        for (int i = 0; i < 16; ++i)
        {
            const auto e = expectedStep (pattern, i);
            EXPECT_FLOAT_EQ (velocity (i), e.velocity) << "pattern " << pattern << " step " << i;
            EXPECT_EQ (processor->getArpStepRatchet (i), e.ratchet) << "pattern " << pattern << " step " << i;
        }
    }

    // Pattern 4 is applied twice and the out-of-range 17 once; each must give rests or velocities
    // in 0.35..1, with ratchets of 1..3.
    for (int pattern : { 4, 4, 17 })
    {
        grid->applyPattern (pattern);
        for (int i = 0; i < 16; ++i)
        {
            const float v = velocity (i);
            EXPECT_TRUE (v == 0.0f || (v >= 0.35f && v <= 1.0f)) << "pattern " << pattern << " step " << i << ": " << v;
            EXPECT_GE (processor->getArpStepRatchet (i), 1);
            EXPECT_LE (processor->getArpStepRatchet (i), 3);
        }
    }
    // Seven notices: four fixed patterns plus three random applications.
    EXPECT_EQ (notices.notices, 7);
}

TEST_F (ArpStepGridTest, TheLitStepFollowsTheArpeggiatorWithinOneTickAndOnlyOnScreen)
{
    test::TestWindow window (stage, 580, 150, &lookAndFeel);
    steadyArp();
    // A note held from the first block starts the arpeggiator.
    render (blockSize, noteOn (60));
    std::set<int> seen;
    for (int block = 0; block < 450; ++block) // a little over two passes of the lane
    {
        render (blockSize);
        // Ticks the grid directly after every block, so the test requires the lit step to match
        // within one tick, independent of the grid's own timer.
        grid->timerCallback();
        ASSERT_EQ (grid->getPlayingStep(), processor->arpeggiator.playingStep) << "block " << block;
        seen.insert (grid->getPlayingStep());
    }
    EXPECT_EQ (seen.size(), 16u);

    grid->setVisible (false);
    const int shown = grid->getPlayingStep();
    // Renders more than one step of 6000 samples, so the arpeggiator has surely moved on while the
    // grid is hidden.
    render (6000 + blockSize * 4);
    grid->timerCallback();
    EXPECT_EQ (grid->getPlayingStep(), shown) << "hidden: no work";
    grid->setVisible (true);

    test::setWindowIconic (window.getHost(), true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.getHost().getPeer()->isMinimised(); }));
    grid->timerCallback();
    EXPECT_EQ (grid->getPlayingStep(), shown) << "minimised: no work";
    test::setWindowIconic (window.getHost(), false);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! window.getHost().getPeer()->isMinimised(); }));
    // One tick after restoring, the grid catches up with the arpeggiator's step, which has moved
    // on since.
    grid->timerCallback();
    EXPECT_EQ (grid->getPlayingStep(), processor->arpeggiator.playingStep);
    EXPECT_NE (grid->getPlayingStep(), shown);

    // Off: nothing lit.
    setPlain ("arpEnabled", 0.0f);
    // Two blocks give the processor time to clear its playing step once the arpeggiator is off.
    render (blockSize * 2);
    grid->timerCallback();
    EXPECT_EQ (grid->getPlayingStep(), -1);
    pointer->moveAway();
    const auto image = window.grab (*grid, 1.0f);
    int tinted = 0;
    for (int i = 0; i < 16; ++i)
    {
        // Samples y 14 near the top of each cell; a blue channel more than 12 above green counts
        // as the accent tint.
        const auto c = test::pixelAt (image, static_cast<int> (stepX (i)), 14);
        tinted += c.getBlue() > c.getGreen() + 12 ? 1 : 0;
    }
    EXPECT_EQ (tinted, 0);
}

TEST_F (ArpStepGridTest, ThePlayingCellIsLitAndRestsAndRatchetsAreDrawnAsStored)
{
    test::TestWindow window (stage, 580, 150, &lookAndFeel);
    pointer->moveAway();
    steadyArp();
    grid->applyPattern (ArpStepGridWidget::init);
    processor->setArpStepVelocity (5, 0.0f);
    render (blockSize, noteOn (60));
    // Renders one block at a time until the arpeggiator stands on step 2.
    while (processor->arpeggiator.playingStep != 2)
        render (blockSize);
    grid->timerCallback();
    ASSERT_EQ (grid->getPlayingStep(), 2);
    const auto image = window.grab (*grid, 1.0f);

    auto accentness = [] (juce::Colour c) { return static_cast<int> (c.getBlue()) - static_cast<int> (c.getGreen()); };
    // In the init lane the lowest velocity is 0.72, so bar tops are at 93 - 50.4 = 42.6 or above,
    // and y 60 lies inside every bar.
    const auto litBar = test::pixelAt (image, static_cast<int> (stepX (2)), 60);
    const auto plainBar = test::pixelAt (image, static_cast<int> (stepX (3)), 60);
    EXPECT_LE (test::channelDistance (litBar, Palette::accent.withAlpha (1.0f)), 60) << "the playing bar is in the accent";
    EXPECT_GT (accentness (litBar), accentness (plainBar) + 20);

    // The rest: no bar, only the faint "REST" text in the middle of the cell.
    const auto restCell = grid->getCellArea (5).toNearestInt();
    // Below the cell's top 14 units, a rest must show no bright pixels.
    const int lit = test::countPixels (image, restCell.withTrimmedTop (14), [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
    EXPECT_EQ (lit, 0);
    // The faint text must appear in a 12-unit band through the cell's middle.
    const int text = test::countPixels (image, restCell.withSizeKeepingCentre (restCell.getWidth(), 12),
                                        [] (juce::Colour c) { return c.getBrightness() > 0.12f; });
    EXPECT_GT (text, 4);
}

TEST_F (ArpStepGridTest, ADrawnLaneChangesTheLevelsOfTheArpeggiatedNotes)
{
    test::TestWindow window (stage, 580, 150, &lookAndFeel);
    steadyArp();
    setPlain ("decaySec", 0.35f);

    // Peak of each step's first 30 ms, steps 1..7 against steps 9..15 of the first pass.
    auto halves = [this]
    {
        // Resets the processor, so each measurement starts from the same point in the lane.
        processor->prepareToPlay (sampleRate, blockSize);
        const auto x = render (16 * 6000 + blockSize, noteOn (60));
        double quiet = 0.0, loud = 0.0;
        for (int i = 1; i < 16; ++i)
        {
            // Each step starts at i × 6000 samples. The 1440 samples taken there are the step's
            // first 30 ms at the 48 kHz these numbers imply.
            const auto from = static_cast<size_t> (i * 6000);
            const test::Signal hit (x.begin() + static_cast<long> (from), x.begin() + static_cast<long> (from + 1440));
            // Dividing by 7 averages steps 1..7 into quiet and steps 9..15 into loud.
            if (i != 8) // the jump itself
                (i < 8 ? quiet : loud) += test::peakAbs (hit) / 7.0;
        }
        return std::make_pair (quiet, loud);
    };

    grid->applyPattern (ArpStepGridWidget::roll);
    // A ratchet of 1 on every step gives exactly one hit per step, so peaks compare like with
    // like.
    for (int i = 0; i < 16; ++i)
        processor->setArpStepRatchet (i, 1);
    const auto [evenQuiet, evenLoud] = halves();

    // The lane fills no gaps: the stroke passes over every step.
    pointer->moveTo (*grid, at (0, 0.25f));
    pointer->press();
    for (int i = 1; i < 16; ++i)
        pointer->moveTo (*grid, at (i, i < 8 ? 0.25f : 1.0f));
    pointer->release();
    for (int i = 0; i < 16; ++i)
        ASSERT_NEAR (velocity (i), i < 8 ? 0.25f : 1.0f, 0.01f) << i;
    const auto [drawnQuiet, drawnLoud] = halves();

    // Ensures the reference lane actually makes sound before the ratios below are taken.
    ASSERT_GT (evenQuiet, 1.0e-4);
    EXPECT_NEAR (evenLoud / evenQuiet, 1.0, 0.3) << "an even lane plays both halves alike";
    EXPECT_GT (drawnLoud / drawnQuiet, 1.8) << "quiet " << drawnQuiet << " loud " << drawnLoud;
    // The quiet half must also be quieter in absolute terms, not only relative to the loud half.
    EXPECT_LT (drawnQuiet, evenQuiet * 0.7);
}

TEST_F (ArpStepGridTest, PicturesWithRestsRatchetsAndAPlayingStep)
{
    processor->loadFactoryPreset (98); // rests, 2x, 3x and stored 4x
    steadyArp();
    for (const auto size : { juce::Point<int> (kWidth, kHeight), juce::Point<int> (400, 96) })
    {
        stage.place (*grid, { 10, 10, size.x, size.y });
        test::TestWindow window (stage, size.x + 20, size.y + 20, &lookAndFeel);
        pointer->moveAway();
        for (float scale : { 1.0f, 2.0f })
        {
            test::ContactSheet sheet (scale);
            // Resets before each scale so every picture starts with the lane's playback from the
            // beginning.
            processor->prepareToPlay (sampleRate, blockSize);
            render (blockSize); // takes the preset load's reset request
            render (blockSize, noteOn (60));
            // Three steps of 6000 samples leave the arpeggiator on step 2 or later.
            render (6000 * 3);
            grid->timerCallback();
            EXPECT_GE (grid->getPlayingStep(), 2);
            // The label shows the step counted from 1.
            sheet.add ("preset 98, playing step " + juce::String (grid->getPlayingStep() + 1), window.grab (*grid, scale));
            sheet.newRow();
            grid->applyPattern (ArpStepGridWidget::cascade);
            // Adds a 3x ratchet on step 3, so the cascade picture also shows a ratchet.
            processor->setArpStepRatchet (3, 3);
            // A tick updates the lit step before the grab.
            grid->timerCallback();
            sheet.add ("cascade", window.grab (*grid, scale));
            sheet.newRow();
            pointer->moveTo (*grid, { 40.0f, 40.0f });
            sheet.add ("hovered", window.grab (*grid, scale));
            pointer->moveAway();
            // Reloads the preset so the next scale starts from the stored lane rather than the
            // cascade.
            processor->loadFactoryPreset (98);
            EXPECT_TRUE (test::savePng (sheet.render(), "arp-steps-" + juce::String (size.x) + "x" + juce::String (size.y) + "@"
                                                            + juce::String (juce::roundToInt (scale)) + "x"));
        }
    }
}

} // namespace
} // namespace tinar
