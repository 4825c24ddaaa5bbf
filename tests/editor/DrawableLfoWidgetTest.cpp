// The LFO curve editor: strokes, smoothing, randomising, the shapes it draws, its timer, and what is heard and kept.
#include "DrawingEditorFixture.h"

#include "editor/Palette.h"
#include "editor/widgets/DrawableLfoWidget.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tinar
{
namespace
{

// The 16 points fill the plot's width: 16 * 13 = 208, so the plot runs from 11 to 219.
constexpr int kWidth = 230, kHeight = 96; // plot 11..219 x 8..88: 13 units per point, 80 units of height

class DrawableLfoTest : public test::DrawingEditorTest
{
protected:
    // The member initialiser has already built the widget by this point; it sits at (10, 10) on
    // the stage.
    DrawableLfoTest() { stage.place (*lfo, { 10, 10, kWidth, kHeight }); }

    /** The centre of point i's column and the height of value v, in the widget's coordinates. */
    static juce::Point<float> at (int i, float v) { return { 11.0f + 13.0f * static_cast<float> (i) + 6.0f, 88.0f - 80.0f * v }; }

    // Writes LFO 0's points from index 0 upward; points beyond the list keep their values.
    void setCurve (std::initializer_list<float> values)
    {
        int i = 0;
        for (float v : values)
            processor->setLfoCurvePoint (0, i++, v);
    }
    void fillCurve (float v)
    {
        for (int i = 0; i < 16; ++i)
            processor->setLfoCurvePoint (0, i, v);
    }
    float point (int i) const { return processor->getLfoCurvePoint (0, i); }

    // Edits LFO index 0, finding its shape and one-shot parameters by these IDs.
    std::unique_ptr<DrawableLfoWidget> lfo = std::make_unique<DrawableLfoWidget> (*processor, 0, "lfo1Shape", "lfo1OneShot");
};

TEST_F (DrawableLfoTest, StrokesWriteThePointsUnderTheMouseAndFillSkippedOnesOnAStraightLine)
{
    test::TestWindow window (stage, 260, 120, &lookAndFeel);
    // A steps value of 1 is a single jump, so the widget itself must fill the skipped points. The
    // slower cases are checked only for untouched points outside the span and for the final point.
    const struct { const char* what; int from; float vFrom; int to; float vTo; int steps; } cases[] = {
        { "fast 2 to 9", 2, 0.25f, 9, 0.75f, 1 },
        { "fast 9 to 2", 9, 0.25f, 2, 0.75f, 1 },
        { "slow 4 to 5", 4, 0.8f, 5, 0.2f, 6 },
        { "within one point", 7, 0.1f, 7, 0.9f, 5 },
    };
    for (const auto& c : cases)
    {
        fillCurve (0.5f);
        pointer->drag (*lfo, at (c.from, c.vFrom), at (c.to, c.vTo), c.steps);
        const int lo = juce::jmin (c.from, c.to), hi = juce::jmax (c.from, c.to);
        for (int i = 0; i < 16; ++i)
        {
            if (i < lo || i > hi)
            {
                EXPECT_FLOAT_EQ (point (i), 0.5f) << c.what << ": point " << i << " untouched";
                continue;
            }
            // Values run linearly from the start point to the end point. For "fast 2 to 9", point
            // 5 has t = 3/7, giving 0.25 + 3/7 * 0.5 ≈ 0.464. The reversed case uses the same
            // formula from point 9.
            if (c.steps == 1)
            {
                const float t = static_cast<float> (i - c.from) / static_cast<float> (c.to - c.from);
                EXPECT_NEAR (point (i), c.vFrom + t * (c.vTo - c.vFrom), 1.0e-5f) << c.what << ": point " << i;
            }
        }
        EXPECT_NEAR (point (c.to), c.vTo, 1.0e-5f) << c.what << ": the point under the mouse at the end";
        // Shape 5 is the drawn shape, "draw" in the picture names below.
        EXPECT_EQ (juce::roundToInt (raw ("lfo1Shape")), 5) << c.what;
    }
}

TEST_F (DrawableLfoTest, AStrokeOnASineSwitchesToDrawBeforeTheFirstPoint)
{
    test::TestWindow window (stage, 260, 120, &lookAndFeel);
    setPlain ("lfo1Shape", 0.0f);
    fillCurve (0.5f);

    // On each change of the shape parameter, the listener records point 3. The initial -1 shows if
    // it was never called.
    struct ShapeWatch : juce::AudioProcessorParameter::Listener
    {
        explicit ShapeWatch (TinarEngineProcessor& p) : processor (p) {}
        void parameterValueChanged (int, float) override { pointAtSwitch = processor.getLfoCurvePoint (0, 3); ++changes; }
        void parameterGestureChanged (int, bool) override {}
        TinarEngineProcessor& processor;
        float pointAtSwitch = -1.0f;
        int changes = 0;
    } watch (*processor);
    parameter ("lfo1Shape").addListener (&watch);
    pointer->click (*lfo, at (3, 0.9f));
    parameter ("lfo1Shape").removeListener (&watch);

    EXPECT_EQ (watch.changes, 1);
    EXPECT_FLOAT_EQ (watch.pointAtSwitch, 0.5f) << "the shape moved before the point was written";
    EXPECT_EQ (juce::roundToInt (raw ("lfo1Shape")), 5);
    EXPECT_NEAR (point (3), 0.9f, 1.0e-5f);

    // Already on Draw: no parameter write at all.
    parameter ("lfo1Shape").addListener (&watch);
    pointer->click (*lfo, at (4, 0.2f));
    parameter ("lfo1Shape").removeListener (&watch);
    EXPECT_EQ (watch.changes, 1);
}

TEST_F (DrawableLfoTest, SmoothAveragesAroundTheLoopAndRandomizeStaysInRange)
{
    // A single 1 at point 15 among zeros gives 0.5 there and 0.25 at points 14 and 0. This matches
    // 1/4, 1/2, 1/4 weights that wrap from the last point to the first.
    fillCurve (0.0f);
    processor->setLfoCurvePoint (0, 15, 1.0f);
    lfo->smooth();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (point (i), i == 15 ? 0.5f : (i == 14 || i == 0 ? 0.25f : 0.0f)) << i;
    EXPECT_EQ (juce::roundToInt (raw ("lfo1Shape")), 5);

    // Moving off the drawn shape first lets the test see randomize switch it back to 5.
    setPlain ("lfo1Shape", 2.0f);
    float before[16], first[16];
    for (int i = 0; i < 16; ++i)
        before[i] = point (i);
    lfo->randomize();
    int moved = 0;
    for (int i = 0; i < 16; ++i)
    {
        first[i] = point (i);
        EXPECT_GE (first[i], 0.0f);
        EXPECT_LE (first[i], 1.0f);
        moved += first[i] != before[i] ? 1 : 0;
    }
    // 12 of 16 leaves room for a few points that randomly keep their old value.
    EXPECT_GE (moved, 12);
    lfo->randomize();
    int differ = 0;
    for (int i = 0; i < 16; ++i)
        differ += point (i) != first[i] ? 1 : 0;
    EXPECT_GE (differ, 12) << "a second press gives a new curve";
    for (int i = 0; i < 16; ++i)
        first[i] = point (i);
    EXPECT_EQ (juce::roundToInt (raw ("lfo1Shape")), 5);

    // LFO 2's widget edits LFO 2 only.
    DrawableLfoWidget second (*processor, 1, "lfo2Shape", "lfo2OneShot");
    second.randomize();
    int lfo2Moved = 0;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ (point (i), first[i]) << i;
        lfo2Moved += processor->getLfoCurvePoint (1, i) != kDefaultLfoCurve[i] ? 1 : 0;
    }
    EXPECT_GE (lfo2Moved, 12);
    EXPECT_EQ (juce::roundToInt (raw ("lfo2Shape")), 5);
}

TEST_F (DrawableLfoTest, EveryFinishedEditReachesTheHostStateAndTellsTheHost)
{
    test::TestWindow window (stage, 260, 120, &lookAndFeel);
    test::StateNoticeLog notices (*processor);

    pointer->moveTo (*lfo, at (1, 0.1f));
    pointer->press();
    pointer->moveTo (*lfo, at (6, 0.6f));
    EXPECT_EQ (notices.notices, 0) << "nothing is finished while the button is down";
    pointer->release();
    // The release finishes the stroke and gives exactly one notice for the whole drag.
    EXPECT_EQ (notices.notices, 1);

    auto copy = restoredCopy();
    for (int i = 1; i <= 6; ++i)
        EXPECT_NEAR (copy->getLfoCurvePoint (0, i), 0.1f + 0.1f * static_cast<float> (i - 1), 6.0e-4f) << i; // the state keeps three decimals
    EXPECT_EQ (juce::roundToInt (copy->getValueTreeState().getRawParameterValue ("lfo1Shape")->load()), 5);

    lfo->smooth();
    EXPECT_EQ (notices.notices, 2);
    lfo->randomize();
    EXPECT_EQ (notices.notices, 3);
    copy = restoredCopy();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (copy->getLfoCurvePoint (0, i), point (i), 6.0e-4f) << i; // the state keeps three decimals
}

TEST_F (DrawableLfoTest, ADrawnCurveOnAPitchRoutedLfoMovesTheRenderedPitch)
{
    test::TestWindow window (stage, 260, 120, &lookAndFeel);
    // One stroke: the first half of the loop at the top, the second half at the bottom.
    pointer->moveTo (*lfo, at (0, 1.0f));
    pointer->press();
    pointer->moveTo (*lfo, at (7, 1.0f));
    pointer->moveTo (*lfo, at (8, 0.0f));
    pointer->moveTo (*lfo, at (15, 0.0f));
    pointer->release();
    for (int i = 0; i < 16; ++i)
        ASSERT_FLOAT_EQ (point (i), i < 8 ? 1.0f : 0.0f) << i;

    setPlain ("lfo1Rate", 2.0f);     // a 0.5 s loop
    setPlain ("lfo1TargetA", 3.0f);  // Pitch (+/-12 st)
    setPlain ("decaySec", 6.0f);
    setPlain ("lfo1DepthA", 0.0f);   // the same note unmodulated is the reference pitch
    // 24000 samples at 48 kHz is 0.5 s, one full loop at this rate.
    const auto plain = render (24000, noteOn (69));

    // Preparing again resets the phase, so both renders start at phase 0.
    processor->prepareToPlay (sampleRate, blockSize); // silence, phase 0
    setPlain ("lfo1DepthA", 0.25f);  // +/-3 semitones
    const auto drawn = render (24000, noteOn (69));

    // Phase 0..7/16 is the top (t 0..0.219 s), 8/16..15/16 the bottom (t 0.25..0.469 s).
    auto window_ = [] (const test::Signal& x, double from, double to)
    {
        return test::Signal (x.begin() + static_cast<long> (from * sampleRate), x.begin() + static_cast<long> (to * sampleRate));
    };
    // The analysis windows skip the first 40 ms and stay inside each half of the loop. The search
    // bands contain the expected ratios: ×1.189 for +300 cents falls inside 0.9..1.5, and ×0.841
    // for -300 cents inside 0.66..1.1.
    const double reference = test::dominantFrequencyHz (window_ (plain, 0.04, 0.2), sampleRate, 80.0, 6000.0);
    const double high = test::dominantFrequencyHz (window_ (drawn, 0.04, 0.2), sampleRate, reference * 0.9, reference * 1.5);
    const double low = test::dominantFrequencyHz (window_ (drawn, 0.29, 0.45), sampleRate, reference * 0.66, reference * 1.1);
    EXPECT_NEAR (test::centsBetween (high, reference), 300.0, 25.0) << reference << " Hz reference";
    EXPECT_NEAR (test::centsBetween (low, reference), -300.0, 25.0) << reference << " Hz reference";
    EXPECT_TRUE (test::allFinite (drawn));
}

TEST_F (DrawableLfoTest, TheMarkerFollowsThePhaseOnlyWhileOnScreenInAWindowThatIsNotMinimised)
{
    test::TestWindow window (stage, 260, 120, &lookAndFeel);
    setPlain ("lfo1Rate", 1.0f);
    // render works in whole blocks: 38 blocks of 256 give 9728 samples, about 0.203 s, which at 1
    // Hz is phase 0.2 within the 0.01 tolerance.
    render (9600); // 0.2 s
    lfo->timerCallback();
    EXPECT_NEAR (lfo->getShownPhase(), 0.2f, 0.01f);

    lfo->setVisible (false);
    render (9600);
    lfo->timerCallback();
    EXPECT_NEAR (lfo->getShownPhase(), 0.2f, 0.01f) << "hidden: no work";
    lfo->setVisible (true);
    lfo->timerCallback();
    // The audio kept running while the widget was hidden, so the first update after showing it
    // jumps straight to the current phase.
    EXPECT_NEAR (lfo->getShownPhase(), 0.4f, 0.01f);

    // The X WM_STATE property marks the window iconic; the test then waits until JUCE's peer
    // reports it minimised.
    test::setWindowIconic (window.getHost(), true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.getHost().getPeer()->isMinimised(); }));
    render (9600);
    lfo->timerCallback();
    EXPECT_NEAR (lfo->getShownPhase(), 0.4f, 0.01f) << "minimised: no work";
    test::setWindowIconic (window.getHost(), false);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! window.getHost().getPeer()->isMinimised(); }));
    lfo->timerCallback();
    EXPECT_NEAR (lfo->getShownPhase(), 0.6f, 0.01f);
}

TEST_F (DrawableLfoTest, TheCurveAndTheMarkerLieWhereTheShapeSays)
{
    constexpr float scale = 2.0f;
    test::TestWindow window (stage, 260, 120, &lookAndFeel);
    const auto plot = lfo->getPlotArea();
    setCurve ({ 0.1f, 0.3f, 0.9f, 0.9f, 0.5f, 0.2f, 0.0f, 0.6f, 1.0f, 0.7f, 0.4f, 0.4f, 0.8f, 0.25f, 0.15f, 0.5f });
    for (int shape = 0; shape <= 5; ++shape)
    {
        setPlain ("lfo1Shape", static_cast<float> (shape));
        lfo->repaint();
        const auto image = window.grab (*lfo, scale);
        for (float u : { 0.19f, 0.44f, 0.69f, 0.94f }) // clear of the S&H steps
        {
            const float x = plot.getX() + plot.getWidth() * u;
            const float y = plot.getBottom() - plot.getHeight() * lfo->shapeValue (shape, u);
            // The brightest pixel of the column near the expected height is the stroke.
            int best = -1, bestRow = -1;
            for (int row = static_cast<int> ((y - 5.0f) * scale); row <= static_cast<int> ((y + 5.0f) * scale); ++row)
            {
                const auto c = test::pixelAt (image, static_cast<int> (x * scale), row);
                const int light = c.getRed() + c.getGreen() + c.getBlue();
                if (light > best)
                    best = light, bestRow = row;
            }
            // The sum of channels must exceed 360, an average above 120 per channel, so a dark
            // background pixel cannot pass as the stroke.
            EXPECT_GT (best, 3 * 120) << "shape " << shape << " u " << u;
            EXPECT_NEAR (static_cast<float> (bestRow) / scale, y, 2.5f) << "shape " << shape << " u " << u;
        }
    }
}

TEST_F (DrawableLfoTest, PicturesOfEveryShapeLoopedAndOneShotWithTheMarker)
{
    setCurve ({ 0.1f, 0.3f, 0.9f, 0.9f, 0.5f, 0.2f, 0.0f, 0.6f, 1.0f, 0.7f, 0.4f, 0.4f, 0.8f, 0.25f, 0.15f, 0.5f });
    setPlain ("lfo1Rate", 1.0f);
    for (const auto size : { juce::Point<int> (kWidth, kHeight), juce::Point<int> (170, 70) })
    {
        // The widget is placed before the window is made for this size, so the window sizes match
        // each layout.
        stage.place (*lfo, { 10, 10, size.x, size.y });
        test::TestWindow window (stage, size.x + 20, size.y + 20, &lookAndFeel);
        for (float scale : { 1.0f, 2.0f })
        {
            test::ContactSheet sheet (scale);
            const char* names[] = { "sine", "triangle", "saw", "s&h", "chaos", "draw" };
            for (int oneShot = 0; oneShot < 2; ++oneShot)
            {
                setPlain ("lfo1OneShot", static_cast<float> (oneShot));
                for (int shape = 0; shape <= 5; ++shape)
                {
                    setPlain ("lfo1Shape", static_cast<float> (shape));
                    processor->prepareToPlay (sampleRate, blockSize); // phase back to 0
                    render (blockSize * (7 + 9 * shape));             // a different phase per picture
                    lfo->timerCallback();
                    // The caption shows the phase the widget displays, to two decimals. For shape
                    // 5 that is 52 blocks, 13312 samples, about 0.28 at 1 Hz.
                    sheet.add (juce::String (names[shape]) + (oneShot ? " one-shot" : " loop") + " @"
                                   + juce::String (lfo->getShownPhase(), 2),
                               window.grab (*lfo, scale));
                }
                sheet.newRow();
            }
            // Reset so the hover picture shows the looped sine.
            setPlain ("lfo1OneShot", 0.0f);
            setPlain ("lfo1Shape", 0.0f);
            // (40, 30) is inside the plot, so the widget draws its points for the hover picture.
            pointer->moveTo (*lfo, { 40.0f, 30.0f });
            sheet.add ("sine hovered: points", window.grab (*lfo, scale));
            pointer->moveAway();
            // Names come out as, for example, "lfo-shapes-230x96@2x".
            EXPECT_TRUE (test::savePng (sheet.render(), "lfo-shapes-" + juce::String (size.x) + "x" + juce::String (size.y) + "@"
                                                            + juce::String (juce::roundToInt (scale)) + "x"));
        }
    }
}

} // namespace
} // namespace tinar
