// The velocity-curve control: drags, double-clicks, its texts, the note dot and the drawn curve.
#include "EditorTestHarness.h"
#include "common/GestureLog.h"

#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/VelCurveWidget.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tinar
{
namespace
{

// A pixel's brightest channel. The curve, the texts and the handle glow all count as light by this
// measure, whatever their hue, against the darker background.
int lightness (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}

// Each test gets a processor prepared for 48 kHz blocks of 256 and a curve control placed on the
// stage. Members are built in declaration order, so the processor exists before the control that
// is given it.
class VelCurveTest : public test::EditorTest
{
protected:
    VelCurveTest()
    {
        processor.prepareToPlay (48000.0, 256);
        // The control sits at 20,20 and is 186 by 190. The points the tests use, such as x 93, are
        // in the control's own coordinates.
        stage.place (*curve, { 20, 20, 186, 190 });
    }

    ~VelCurveTest() override { processor.releaseResources(); }

    juce::RangedAudioParameter& velCurve() { return *processor.getValueTreeState().getParameter ("velCurve"); }
    void setCurve (float v)
    {
        // The parameter takes a normalised value, so the plain curve value in -1..1 is converted
        // first. The repaint lets the next grab show the new curve.
        velCurve().setValueNotifyingHost (velCurve().convertTo0to1 (v));
        curve->repaint();
    }

    /** One audio block, so notes posted by the editor (or given as MIDI) reach the engine. */
    void renderBlock (juce::MidiBuffer midi = {})
    {
        test::renderBlocks (processor, 256, 48000.0, 256 / 48000.0, std::move (midi));
    }

    TinarEngineProcessor processor;
    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
    // Held through a pointer so that a test can destroy the control in the middle of a gesture.
    std::unique_ptr<VelCurveWidget> curve = std::make_unique<VelCurveWidget> (processor);
};

TEST_F (VelCurveTest, VerticalDragsSetTheCurveAndStopAtItsEnds)
{
    test::TestWindow window (stage, 240, 240, &lookAndFeel);
    // From the expectations, a plain drag moves 0.012 per pixel (50 px gives 0.6) and Shift moves
    // 0.0025 per pixel (50 px gives 0.125, 20 px gives 0.05). Dragging down raises the value, and
    // 600 px in either direction stops at 1 or -1.
    const struct { float pixelsDown; bool shift; float expected; } cases[] = {
        { 50.0f, false, 0.6f },
        { 50.0f, true, 0.125f },
        { -50.0f, false, -0.6f },
        { -20.0f, true, -0.05f },
        { 600.0f, false, 1.0f },
        { -600.0f, false, -1.0f },
    };
    for (const auto& c : cases)
    {
        // Each case starts from linear, so the expected value is the change caused by the drag
        // alone.
        setCurve (0.0f);
        // Downward drags start near the top and upward ones near the bottom, so the 50 px travel
        // stays inside the control.
        const juce::Point<float> start (93.0f, c.pixelsDown > 0 ? 30.0f : 170.0f);
        if (c.shift)
            pointer->holdKey (test::Pointer::Key::shift);
        pointer->drag (*curve, start, start + juce::Point<float> (0.0f, c.pixelsDown), 10);
        if (c.shift)
            pointer->releaseKey (test::Pointer::Key::shift);
        // The parameter keeps steps of 0.01, so 0.125 is stored as a neighbouring step.
        EXPECT_NEAR (velCurve().convertFrom0to1 (velCurve().getValue()), c.expected, 0.0051f)
            << c.pixelsDown << " px down" << (c.shift ? " with Shift" : "");
    }
}

TEST_F (VelCurveTest, DoubleClickAnywhereReturnsToLinearAndEveryGestureIsClosedOnce)
{
    test::TestWindow window (stage, 240, 240, &lookAndFeel);
    test::GestureLog gestures (velCurve());

    // A point near the top, one on the left edge and one near the bottom-right corner: the reset
    // must work wherever the double-click lands.
    for (const auto where : { juce::Point<float> (93.0f, 7.0f), juce::Point<float> (20.0f, 100.0f), juce::Point<float> (170.0f, 182.0f) })
    {
        setCurve (0.7f);
        pointer->doubleClick (*curve, where);
        EXPECT_FLOAT_EQ (curve->getCurveValue(), 0.0f) << where.toString();
        test::pumpMessages (500); // apart, so the next press starts a click of its own
    }
    // One drag is one gesture. The total is then three double-clicks at 3 each, this drag, one
    // more double-click at 3 and the last drag, 14 in all.
    pointer->drag (*curve, { 93.0f, 60.0f }, { 93.0f, 90.0f }, 5);
    test::pumpMessages (500);
    pointer->doubleClick (*curve, { 93.0f, 60.0f });
    test::pumpMessages (500);
    pointer->drag (*curve, { 93.0f, 60.0f }, { 93.0f, 40.0f }, 5);

    // Each double-click is two presses (two gestures) and the double-click's own gesture.
    EXPECT_EQ (gestures.begins, 3 * 3 + 1 + 3 + 1);
    // Equal counts together with the log's own balance check show that no gesture was left open.
    EXPECT_EQ (gestures.ends, gestures.begins);
    EXPECT_TRUE (gestures.balanced());
}

TEST_F (VelCurveTest, DestroyedInTheMiddleOfADragItEndsItsGesture)
{
    auto window = std::make_unique<test::TestWindow> (stage, 240, 240, &lookAndFeel);
    test::GestureLog gestures (velCurve());
    pointer->moveTo (*curve, { 93.0f, 60.0f });
    pointer->press();
    pointer->moveTo (*curve, { 93.0f, 80.0f });
    // After the press and a 20 px move, exactly one gesture is open on the parameter.
    EXPECT_EQ (gestures.open, 1);
    // Destroying the control while the button is still down must close that gesture at once,
    // before the release arrives.
    curve.reset();
    EXPECT_TRUE (gestures.balanced());
    pointer->release(); // reaches the window only, where the control is gone
    window.reset();
    // The orphaned release must not open or close another gesture, so there is one begin and one
    // end in all.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (VelCurveTest, ValueTexts)
{
    // Values within 0.01 of zero read LINEAR. Others read with a sign and two decimals, so 0.125
    // shows +0.13 and 0.02 already shows +0.02.
    const struct { float v; const char* text; } cases[] = {
        { 0.0f, "LINEAR" }, { 0.01f, "LINEAR" }, { -0.01f, "LINEAR" }, { 0.5f, "+0.50" }, { -0.25f, "-0.25" },
        { 1.0f, "+1.00" }, { -1.0f, "-1.00" }, { 0.02f, "+0.02" }, { 0.125f, "+0.13" }, { -0.125f, "-0.13" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VelCurveWidget::valueText (c.v), c.text) << c.v;
}

TEST_F (VelCurveTest, NoteDotFollowsNotesPlayedThroughTheProcessorAndFades)
{
    juce::MidiBuffer softest;
    softest.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (1)), 0); // velocity 1/127
    renderBlock (softest);
    // The engine reports 1/127, about 0.0079, below 0.01; the control raises the dot's velocity to
    // its floor of 0.02.
    ASSERT_LT (processor.lastVelocity.load(), 0.01f);
    curve->pollNoteFlash();
    EXPECT_FLOAT_EQ (curve->getNoteVelocity(), 0.02f) << "clamped";
    EXPECT_FLOAT_EQ (curve->getNoteFlash(), 1.0f);

    // Each later poll multiplies the flash by 0.9. After 43 ticks it is 0.9^43, about 0.0108,
    // still above 0.01. The 44th would give about 0.0097, and the control drops it to 0 instead.
    for (int tick = 1; tick <= 43; ++tick)
    {
        curve->pollNoteFlash();
        EXPECT_NEAR (curve->getNoteFlash(), std::pow (0.9f, static_cast<float> (tick)), 1.0e-5f) << tick;
    }
    EXPECT_GT (curve->getNoteFlash(), 0.01f);
    curve->pollNoteFlash();
    EXPECT_EQ (curve->getNoteFlash(), 0.0f) << "gone after 44 ticks";

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // The note-off ends note 60 before the UI note. The render then passes the UI note on, so the
    // processor records its velocity.
    renderBlock (release);
    processor.triggerUiNote (64, 0.8f);
    renderBlock();
    curve->pollNoteFlash();
    // The first poll picks up the new note at 1; five more give 0.9^5, about 0.59, which is below
    // 0.6.
    for (int tick = 0; tick < 5; ++tick)
        curve->pollNoteFlash();
    EXPECT_LT (curve->getNoteFlash(), 0.6f);
    processor.releaseUiNote (64);
    // Releasing 64 and playing 67 before the flash has faded shows that a new note sets the flash
    // back to 1 and takes over the velocity.
    processor.triggerUiNote (67, 0.5f);
    renderBlock();
    curve->pollNoteFlash();
    EXPECT_FLOAT_EQ (curve->getNoteFlash(), 1.0f) << "a new note restarts the dot while the last one fades";
    EXPECT_FLOAT_EQ (curve->getNoteVelocity(), 0.5f);
}

TEST_F (VelCurveTest, TheDrawnCurveLiesOnInPowerE)
{
    // Pictures are taken at twice the size, so every point in control coordinates is multiplied by
    // scale to find its image pixel.
    constexpr float scale = 2.0f;
    test::TestWindow window (stage, 240, 240, &lookAndFeel);
    const auto plot = curve->getPlotArea().toFloat();

    for (float v : { -1.0f, 0.0f, 1.0f })
    {
        setCurve (v);
        const auto image = window.grab (*curve, scale);
        // The curve is out = in^e with e = 2.5^v. So v = -1 gives e = 0.4, v = 0 gives a straight
        // line and v = 1 gives e = 2.5. expectedY maps out onto the plot, with 0 at the bottom and
        // 1 at the top.
        const float e = std::pow (2.5f, v);
        auto expectedY = [&] (float in) { return plot.getBottom() - plot.getHeight() * std::pow (in, e); };

        int checked = 0;
        // Thirteen columns from 0.2 to 0.8. The bound is 0.81 so that float steps of 0.05 still
        // reach 0.8. With the column at 0.5 skipped, 12 are checked, at least the 10 required.
        for (float in = 0.2f; in <= 0.81f; in += 0.05f)
        {
            const float x = plot.getX() + plot.getWidth() * in;
            // The run of curve pixels in this column (a steep stretch covers several rows).
            int top = -1, bottom = -1;
            // The scan covers rows from 2 px above to 2 px below the plot, in image pixels.
            const int firstRow = static_cast<int> ((plot.getY() - 2.0f) * scale);
            const int lastRow = static_cast<int> ((plot.getBottom() + 2.0f) * scale);
            for (int y = firstRow; y <= lastRow; ++y) // the plot only: the texts above and below are light too
                if (lightness (test::pixelAt (image, static_cast<int> (x * scale), y)) > 120)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            if (std::abs (in - 0.5f) < 0.03f)
                continue; // the handle sits here
            ASSERT_GE (top, 0) << "v " << v << " in " << in;
            // A run shorter than 12 image rows (6 px) is one stroke; a longer run would mean
            // something else light crosses the column.
            EXPECT_LT (bottom - top, 12) << "one stroke, v " << v << " in " << in;
            const float y = expectedY (in) * scale;
            // The expected y may lie 1 row above the run or 2 rows below it, which allows for
            // antialiasing and for truncating positions to pixels.
            EXPECT_GE (y, static_cast<float> (top) - 1.0f) << "v " << v << " in " << in;
            EXPECT_LE (y, static_cast<float> (bottom) + 2.0f) << "v " << v << " in " << in;
            ++checked;
        }
        EXPECT_GE (checked, 10);

        // The handle: a dot at in 0.5 on the curve.
        const juce::Point<float> handle (plot.getCentreX(), expectedY (0.5f));
        // The handle's centre pixel must be within 12 of Palette::ink by channelDistance. A pixel
        // 4 px below it must be lighter than the background by more than 6, which is the glow.
        const auto centre = test::pixelAt (image, static_cast<int> (handle.x * scale), static_cast<int> (handle.y * scale));
        EXPECT_LE (test::channelDistance (centre, Palette::ink), 12) << "handle at v " << v;
        const auto halo = test::pixelAt (image, static_cast<int> (handle.x * scale), static_cast<int> ((handle.y + 4.0f) * scale));
        EXPECT_GT (lightness (halo), lightness (Palette::background) + 6) << "handle glow at v " << v;
    }
}

TEST_F (VelCurveTest, PicturesAtRestHoveredDraggedAndWithTheNoteDot)
{
    test::TestWindow window (stage, 240, 240, &lookAndFeel);
    // Every state is drawn at 1x and at 2x, with one contact sheet per scale saved as
    // velcurve-states@1x and velcurve-states@2x.
    for (float scale : { 1.0f, 2.0f })
    {
        test::ContactSheet sheet (scale);
        // The flash reaches 0 on the 44th poll, so 50 polls are enough.
        for (int i = 0; i < 50; ++i) // let the last pass's note dot fade out
            curve->pollNoteFlash();
        setCurve (0.0f);
        sheet.add ("rest linear", window.grab (*curve, scale));
        setCurve (-0.6f);
        sheet.add ("rest -0.60", window.grab (*curve, scale));
        pointer->moveTo (*curve, { 93.0f, 100.0f });
        sheet.add ("hovered", window.grab (*curve, scale));
        // Pressing at the hover point and moving 80 px down keeps the gesture open while the
        // dragged picture is taken. The release and moving away return the control to rest.
        pointer->press();
        pointer->moveTo (*curve, { 93.0f, 180.0f });
        sheet.add ("dragged", window.grab (*curve, scale));
        pointer->release();
        pointer->moveAway();

        // The note is released and rendered at the end of each pass, so the next pass starts with
        // no note sounding.
        processor.triggerUiNote (60, 0.7f);
        renderBlock();
        curve->pollNoteFlash();
        sheet.add ("note dot", window.grab (*curve, scale));
        for (int i = 0; i < 10; ++i)
            curve->pollNoteFlash();
        sheet.add ("note dot fading", window.grab (*curve, scale));
        processor.releaseUiNote (60);
        renderBlock();
        EXPECT_TRUE (test::savePng (sheet.render(), "velcurve-states@" + juce::String (juce::roundToInt (scale)) + "x"));
    }
}

} // namespace
} // namespace tinar
