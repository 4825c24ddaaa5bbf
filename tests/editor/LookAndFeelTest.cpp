// What the look-and-feel draws, checked on rendered pixels of controls in a real window.
#include "EditorTestHarness.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tinar
{
namespace
{

using test::channelDistance;
using test::pixelAt;

// Every rotary grab is rendered at twice the slider's size, so `at` multiplies slider coordinates
// by this factor before it reads a pixel.
constexpr float kProbeScale = 2.0f;

/** Brightest channel of the pixel: the palette's inks are near grey, so this reads how light it is. */
int lightness (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}

/** A rotary slider drawn by the look-and-feel, and where its ring lies in a grab at kProbeScale. */
struct KnobUnderTest
{
    // Rotary drag with no text box and a 0..1 range, so the value given to `set` is also the
    // fraction of the arc, and the slider fills its whole size-by-size square.
    explicit KnobUnderTest (int size) : size (size)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setSize (size, size);
    }

    // All three style flags are written on every call, so a flag left on by an earlier call is
    // cleared again when it is omitted. The value goes in without notification, and the repaint
    // makes the next grab show it.
    void set (double value, bool bipolar = false, bool bypassZero = false, bool hero = false)
    {
        slider.getProperties().set (styleProperty::bipolar, bipolar);
        slider.getProperties().set (styleProperty::bypassZero, bypassZero);
        slider.getProperties().set (styleProperty::hero, hero);
        slider.setValue (value, juce::dontSendNotification);
        slider.repaint();
    }

    // These radii are the test's model of where the ring and knob body fall. For size 64: R = 30,
    // ringR = 28.6, and knobR = 28.6 - jlimit (2.5, 6.2, 6.3) = 22.4. For size 16: R = 6, ringR =
    // 4.6, and 4.6 - 2.5 = 2.1 is raised to the floor of 4.
    float R() const { return static_cast<float> (size - 4) / 2.0f; }
    float ringR() const { return R() - 1.4f; }
    float knobR() const { return juce::jmax (ringR() - juce::jlimit (2.5f, 6.2f, R() * 0.21f), 4.0f); }
    float start() const { return slider.getRotaryParameters().startAngleRadians; }
    float end() const { return slider.getRotaryParameters().endAngleRadians; }
    // Linear between the slider's own rotary start and end angles, so 0 is the first dot, 1 the
    // last and 0.5 the middle.
    float angleOf (float position) const { return start() + position * (end() - start()); }

    /** The grabbed pixel at `radius` (slider units) and `angle`. */
    juce::Colour at (const juce::Image& grab, float radius, float angle) const
    {
        // Angles run clockwise from 12 o'clock. Sine moves x to the right and cosine is subtracted
        // because screen y grows downward. For example, angle 0 at radius 10 on a 64-pixel knob
        // reads slider point (32, 22), which is pixel (64, 44) of the grab.
        const float c = static_cast<float> (size) / 2.0f;
        const float x = (c + radius * std::sin (angle)) * kProbeScale;
        const float y = (c - radius * std::cos (angle)) * kProbeScale;
        return pixelAt (grab, static_cast<int> (std::floor (x)), static_cast<int> (std::floor (y)));
    }

    /** Separate marks along the ring: runs of pixels standing out from the background. */
    int marksOnRing (const juce::Image& grab) const
    {
        int runs = 0;
        bool inside = false;
        const int steps = 2000;
        for (int i = 0; i <= steps; ++i)
        {
            // The sweep overshoots each end of the arc by 0.08 radians so the first and last marks
            // are seen whole. 2001 samples keep neighbouring probes far closer than the gap
            // between two dots.
            const float a = start() - 0.08f + (end() - start() + 0.16f) * static_cast<float> (i) / steps;
            const bool mark = channelDistance (at (grab, ringR(), a), Palette::background) > 8;
            // A run is counted only on a background-to-mark step. `inside` carries the previous
            // sample, so a long mark counts once however many samples land on it.
            if (mark && ! inside)
                ++runs;
            inside = mark;
        }
        return runs;
    }

    /** Indices of the ring dots drawn lit (ink or accent, not the faint unlit white). */
    std::vector<int> litDots (const juce::Image& grab, int count) const
    {
        std::vector<int> lit;
        for (int i = 0; i < count; ++i)
        {
            // Dot i of `count` is taken to sit at i / (count - 1) of the arc. With 15 dots, dot 7
            // is at exactly the midpoint and neighbouring dots are 1/14 apart.
            const float a = start() + (end() - start()) * static_cast<float> (i) / static_cast<float> (count - 1);
            // Above 140 the dot is drawn in ink or accent. The unlit dots are a faint white that
            // stays below this.
            if (lightness (at (grab, ringR(), a)) > 140)
                lit.push_back (i);
        }
        return lit;
    }

    int size;
    juce::Slider slider;
};

// Each test owns its look-and-feel and hands it to TestWindow, so every control drawn here uses
// it.
class LookAndFeelTest : public test::EditorTest
{
protected:
    TinarLookAndFeel lookAndFeel;
};

//============================================================================== rotary sliders
TEST_F (LookAndFeelTest, RotarySliderBelowSixteenPixelsDrawsNothing)
{
    // One pixel below 16, the smallest size the next test expects to be drawn.
    KnobUnderTest knob (15);
    knob.set (0.6);
    test::TestWindow window (knob.slider, 15, 15, &lookAndFeel);
    const auto grab = knob.slider.createComponentSnapshot (knob.slider.getLocalBounds(), true, kProbeScale);
    // Any pixel with nonzero alpha fails this, so even a faint track would be caught.
    EXPECT_EQ (test::countPixels (grab, grab.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST_F (LookAndFeelTest, SmallRotarySliderShowsTrackValueArcAndTipButNoDotsOrPointer)
{
    // R = (size - 4) / 2 gives the radii noted beside the sizes.
    for (int size : { 16, 24, 33 }) // R = 6, 10 and 14.5
    {
        KnobUnderTest knob (size);
        knob.set (0.75);
        test::TestWindow window (knob.slider, size, size, &lookAndFeel);
        const auto grab = window.grab (knob.slider, kProbeScale);

        // A single run means the value arc and the faint track join into one continuous ring, with
        // no gaps that would read as dots.
        EXPECT_EQ (knob.marksOnRing (grab), 1) << size << ": one unbroken track, no separate dots";
        // At value 0.75, position 0.4 lies on the value arc and 0.9 lies on the unfilled track
        // beyond it.
        const auto value = knob.at (grab, knob.ringR(), knob.angleOf (0.4f));
        const auto track = knob.at (grab, knob.ringR(), knob.angleOf (0.9f));
        EXPECT_GT (lightness (value), 150) << size << ": value arc in ink";
        EXPECT_LT (lightness (track), 90) << size << ": the rest of the track is faint";
        EXPECT_GT (lightness (track), lightness (Palette::background) + 8) << size << ": track drawn";

        const float tipRadius = knob.knobR() * 0.56f;
        EXPECT_GT (lightness (knob.at (grab, tipRadius, knob.angleOf (0.75f))), 150) << size << ": tip dot";
        // No pointer line: between centre and tip the body looks the same as its mirror image
        // (on the smallest knob the tip dot itself reaches the centre).
        if (size == 16)
            continue;
        // Negating the angle mirrors the probe across the vertical axis. A pointer line toward
        // 0.75 would brighten `along` but not `mirror`.
        const float mid = knob.knobR() * 0.22f;
        const auto along = knob.at (grab, mid, knob.angleOf (0.75f));
        const auto mirror = knob.at (grab, mid, -knob.angleOf (0.75f));
        EXPECT_LE (channelDistance (along, mirror), 6) << size;
    }
}

TEST_F (LookAndFeelTest, LargeRotarySliderShowsFifteenDotsOrSeventeenForAHeroAndThePointer)
{
    for (bool hero : { false, true })
        for (int size : { 34, 64 }) // R = 15 and 30
        {
            KnobUnderTest knob (size);
            knob.set (0.5, false, false, hero);
            test::TestWindow window (knob.slider, size, size, &lookAndFeel);
            const auto grab = window.grab (knob.slider, kProbeScale);

            // From size 34 upward the ring is made of separate dots, each a run for marksOnRing:
            // 15 normally, 17 when the hero flag is set.
            EXPECT_EQ (knob.marksOnRing (grab), hero ? 17 : 15) << size << (hero ? " hero" : "");
            if (size == 64)
            {
                // At 0.4 of the knob radius, the probe along the value direction must be clearly
                // brighter than one turned 1.2 radians aside, which is where the pointer line
                // shows.
                const float r = knob.knobR() * 0.4f;
                const auto along = knob.at (grab, r, knob.angleOf (0.5f));
                const auto across = knob.at (grab, r, knob.angleOf (0.5f) + 1.2f);
                EXPECT_GT (lightness (along), lightness (across) + 10) << "pointer line" << (hero ? " hero" : "");
            }
        }
}

TEST_F (LookAndFeelTest, BypassZeroKnobIsOffBelowTwoThousandthsAndLightsNoDotUntilFourThousandths)
{
    KnobUnderTest knob (64);
    test::TestWindow window (knob.slider, 64, 64, &lookAndFeel);
    // Angle 0 is 12 o'clock, so this probe lies on the body straight above the centre.
    const float bodyProbe = knob.knobR() * 0.8f; // between cap and rim

    // Three states grabbed from the same window: 0.5 without bypass, 0.001 with bypassZero (off,
    // below 0.002), and 0.003 with bypassZero (on, yet below the 0.004 where a dot lights).
    knob.set (0.5);
    const auto normal = window.grab (knob.slider, kProbeScale);
    knob.set (0.001, false, true);
    const auto off = window.grab (knob.slider, kProbeScale);
    knob.set (0.003, false, true);
    const auto onButDark = window.grab (knob.slider, kProbeScale);

    EXPECT_TRUE (knob.litDots (off, 15).empty());
    EXPECT_TRUE (knob.litDots (onButDark, 15).empty());
    // At 0.5, dots 0 to 7 are lit, because dot 7 sits at 7/14 = 0.5. That makes 8.
    EXPECT_EQ (knob.litDots (normal, 15).size(), 8u);

    const auto offBody = knob.at (off, bodyProbe, 0.0f);
    const auto onBody = knob.at (onButDark, bodyProbe, 0.0f);
    EXPECT_LT (lightness (offBody) + 3, lightness (onBody)) << "the off body is dimmer";
    EXPECT_LE (channelDistance (onBody, knob.at (normal, bodyProbe, 0.0f)), 2) << "at 0.003 the body is the normal one";

    // Under the mouse a large knob shows its value arc, except when it is off.
    pointer->moveTo (knob.slider, { 32.0f, 32.0f });
    // The hover checks below mean nothing unless the slider really reports the mouse over it, so
    // the test stops here otherwise.
    ASSERT_TRUE (test::pumpUntil ([&] { return knob.slider.isMouseOver(); }));
    // Between dots 0 and 1 no dot is drawn, so anything seen there is the hover value arc.
    const float between = knob.angleOf (0.5f / 14.0f); // halfway from dot 0 to dot 1
    knob.set (0.5);
    const auto hotOn = window.grab (knob.slider, kProbeScale);
    knob.set (0.001, false, true);
    const auto hotOff = window.grab (knob.slider, kProbeScale);
    EXPECT_GT (channelDistance (knob.at (hotOn, knob.ringR(), between), Palette::background), 20) << "value arc";
    EXPECT_LT (channelDistance (knob.at (hotOff, knob.ringR(), between), Palette::background), 4) << "no arc when off";
    pointer->moveAway();
}

TEST_F (LookAndFeelTest, BipolarKnobLightsFromTheCentreDot)
{
    KnobUnderTest knob (64);
    test::TestWindow window (knob.slider, 64, 64, &lookAndFeel);
    // Bipolar lighting runs from the centre dot 7 toward the value. At 0.5 only dot 7 is lit. At
    // 1.0 dots 7 to 14 are lit, and at 0.0 dots 0 to 7. One step of 1/14 above centre reaches dot
    // 8.
    const struct { double value; std::vector<int> lit; } cases[] = {
        { 0.5, { 7 } },
        { 1.0, { 7, 8, 9, 10, 11, 12, 13, 14 } },
        { 0.0, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 0.5 + 1.0 / 14.0, { 7, 8 } },
    };
    for (const auto& c : cases)
    {
        knob.set (c.value, true);
        // Vector equality checks both which dots are lit and that no others are.
        EXPECT_EQ (knob.litDots (window.grab (knob.slider, kProbeScale), 15), c.lit) << c.value;
    }
}

//============================================================================== buttons
TEST_F (LookAndFeelTest, LeftAlignedLedSitsFourPixelsFromTheLeftWhateverTheText)
{
    // At 4x, the lambda resolves the LED edge to a quarter of a button pixel, well inside the 0.3
    // tolerance.
    constexpr float scale = 4.0f;
    auto ledLeft = [&] (const juce::String& text, bool leftAlign)
    {
        juce::TextButton button (text);
        button.setClickingTogglesState (true);
        button.setToggleState (true, juce::dontSendNotification);
        button.getProperties().set (styleProperty::ledToggle, true);
        button.getProperties().set (styleProperty::ledLeftAlign, leftAlign);
        test::TestWindow window (button, 140, 20, &lookAndFeel);
        const auto grab = window.grab (button, scale);
        // Scans the middle row from the left for the first pixel close to the accent colour and
        // returns its x in button units. It returns -1 if the LED is never found.
        const int row = grab.getHeight() / 2;
        for (int x = 0; x < grab.getWidth(); ++x)
            if (channelDistance (pixelAt (grab, x, row), Palette::accent) < 24)
                return static_cast<float> (x) / scale;
        return -1.0f;
    };

    for (const auto* text : { "A", "SYNC", "A MUCH LONGER LABEL" })
        EXPECT_NEAR (ledLeft (text, true), 4.0f, 0.3f) << text;
    // Without left alignment the LED moves with the label, so a short label puts it more than 20
    // pixels further right than a long one.
    EXPECT_GT (ledLeft ("A", false), ledLeft ("A MUCH LONGER LABEL", false) + 20.0f) << "centred LEDs follow the text";
}

//============================================================================== menus
TEST_F (LookAndFeelTest, TickedMenuItemShowsTheAccentDotAndASeparatorOnlyItsLine)
{
    constexpr float scale = 4.0f;
    auto drawItem = [&] (bool separator, bool ticked)
    {
        // The image starts cleared to transparent, so every pixel with alpha comes from the item's
        // drawing.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (200 * scale), juce::roundToInt (24 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Arguments in order: the 200 by 24 item area, separator flag, active, not highlighted,
        // ticked flag, no submenu, text, no shortcut, no icon and no text colour.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, separator, true, false, ticked, false, "Item", {}, nullptr, nullptr);
        return image;
    };

    const auto ticked = drawItem (false, true);
    // The tick is found as opaque pixels near the accent. In item units it must be about 4.8
    // pixels square and centred at (13, 12).
    const auto dot = test::boundsOfPixels (ticked, [] (juce::Colour c) { return c.getAlpha() > 200 && channelDistance (c, Palette::accent) < 40; });
    EXPECT_NEAR (dot.getWidth() / scale, 4.8f, 0.6f);
    EXPECT_NEAR (dot.getHeight() / scale, 4.8f, 0.6f);
    EXPECT_NEAR (dot.toFloat().getCentreX() / scale, 13.0f, 0.3f); // r.x + 9
    EXPECT_NEAR (dot.toFloat().getCentreY() / scale, 12.0f, 0.5f);

    const auto unticked = drawItem (false, false);
    EXPECT_TRUE (test::boundsOfPixels (unticked, [] (juce::Colour c) { return c.getAlpha() > 200 && channelDistance (c, Palette::accent) < 40; }).isEmpty());
    const auto inked = [] (juce::Colour c) { return c.getAlpha() > 60; };
    const juce::Rectangle<int> textArea (juce::roundToInt (24 * scale), 0, juce::roundToInt (170 * scale), juce::roundToInt (24 * scale));
    // Integer arithmetic: the ticked label must ink more than 110% of the unticked label's pixels
    // in the text area.
    EXPECT_GT (test::countPixels (ticked, textArea, inked), test::countPixels (unticked, textArea, inked) * 11 / 10)
        << "ticked text is semibold";

    const auto separator = drawItem (true, false);
    const auto line = test::boundsOfPixels (separator, [] (juce::Colour c) { return c.getAlpha() > 0; });
    // The separator is one item pixel high at y 12, the item's middle, and runs from x 10 to 190,
    // which is 10 pixels in from each side of the 200-pixel item.
    EXPECT_EQ (line.getY(), juce::roundToInt (12 * scale));
    EXPECT_EQ (line.getHeight(), juce::roundToInt (scale));
    EXPECT_EQ (line.getX(), juce::roundToInt (10 * scale));
    EXPECT_EQ (line.getRight(), juce::roundToInt (190 * scale));
}

TEST_F (LookAndFeelTest, IdealMenuItemWidthHoldsTheLongestNameTickedWithASubmenuArrow)
{
    for (const juce::String name : { "Item", "Steel Drum (Super Resonant Classic)", "WWWWWWWWWWWWWWWWWWWWWWWWWWWW" })
    {
        int width = 0, height = 0;
        // No standard item height is given (0), so the size comes from the look-and-feel's own
        // measurement of the name.
        lookAndFeel.getIdealPopupMenuItemSize (name, false, 0, width, height);
        // Drawn ticked with an arrow at exactly that width, the text must end before the arrow column.
        constexpr float scale = 2.0f;
        juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (24 * scale), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            // Drawn ticked and with a submenu arrow, which is the widest case the ideal width must
            // hold.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, 24 }, false, true, false, true, true, name, {}, nullptr, nullptr);
        }
        // The test's model of where the text ends: the name's width in the 12.2 semibold font,
        // plus a 24-pixel left inset.
        const float textEnd = makeFont (12.2f, true, 0.03f).getStringWidthFloat (name) + 24.0f;
        // The arrow column takes the last 18 pixels, with a further 4 pixels of margin before it.
        EXPECT_LE (textEnd, static_cast<float> (width - 4 - 18)) << name;
        // No ellipsis: the last glyph's ink reaches near where the whole text ends.
        const auto ink = test::boundsOfPixels (image.getClippedImage ({ 0, 0, juce::roundToInt ((width - 22) * scale), image.getHeight() }),
                                               [] (juce::Colour c) { return c.getAlpha() > 60 && channelDistance (c, Palette::accent) >= 40; });
        EXPECT_NEAR (ink.getRight() / scale, textEnd, 3.0f) << name;
    }

    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, width, height);
    // For a separator the look-and-feel reports JUCE's own width of 50.
    EXPECT_EQ (width, 50) << "a separator keeps JUCE's size";
}

//============================================================================== corner brackets
TEST_F (LookAndFeelTest, CornerBracketsDrawTwoLinesAtEachCornerAndNothingElse)
{
    juce::Image image (juce::Image::ARGB, 120, 100, true);
    {
        juce::Graphics g (image);
        // Brackets 6 pixels long, at half alpha, on the rectangle from (10, 20) to (90, 80).
        drawCornerBrackets (g, { 10.0f, 20.0f, 80.0f, 60.0f }, 6.0f, 0.5f);
    }
    const auto drawn = [] (juce::Colour c) { return c.getAlpha() > 0; };
    // Every drawn pixel is within the bracket length (plus half the line) of a corner.
    const juce::Rectangle<int> corners[] = { { 9, 19, 8, 8 }, { 83, 19, 8, 8 }, { 9, 73, 8, 8 }, { 83, 73, 8, 8 } };
    int inCorners = 0;
    for (const auto& c : corners)
    {
        const int n = test::countPixels (image, c, drawn);
        EXPECT_GE (n, 10) << c.toString();
        inCorners += n;
    }
    // If the whole image has no more drawn pixels than the four corner boxes, nothing was drawn
    // between the corners.
    EXPECT_EQ (test::countPixels (image, image.getBounds(), drawn), inCorners);
    // A 1-pixel line on a pixel edge covers half of the two rows beside it.
    const auto above = test::pixelAt (image, 13, 19), below = test::pixelAt (image, 13, 20);
    EXPECT_NEAR (above.getFloatAlpha() + below.getFloatAlpha(), 0.5f, 0.04f) << "white at the given alpha";
    EXPECT_GT (below.getRed(), 250);
}

//============================================================================== tooltips
TEST_F (LookAndFeelTest, TooltipBoundsFollowTheTextLengthAndStayInsideTheParent)
{
    const juce::Rectangle<int> parent (0, 0, 960, 560);
    // 106 characters with no spaces, and 60 characters broken by spaces, giving three and two
    // wrapped lines.
    const juce::String chars106 = juce::String::repeatedString ("ab", 53);
    const juce::String chars60 = juce::String::repeatedString ("abc ", 15);
    const struct { juce::String text; juce::Point<int> mouse; int lines; bool leftOfMouse; bool aboveMouse; } cases[] = {
        { chars106, { 100, 100 }, 3, false, false },
        { chars60, { 100, 100 }, 2, false, false },
        { "Decay", { 100, 100 }, 1, false, false },
        { "Decay", { 950, 100 }, 1, true, false },
        { "Decay", { 950, 550 }, 1, true, true },
        { "Decay", { 300, 550 }, 1, false, true },
    };
    for (const auto& c : cases)
    {
        const auto r = lookAndFeel.getTooltipBounds (c.text, c.mouse, parent);
        // Height is 18 pixels per wrapped line plus 12, so three lines give 66. The width is
        // capped at 380.
        EXPECT_EQ (r.getHeight(), 18 * c.lines + 12) << c.text.length() << " chars at " << c.mouse.toString();
        EXPECT_LE (r.getWidth(), 380);
        EXPECT_TRUE (parent.contains (r)) << r.toString();
        // Near the right or bottom edge of the parent, the tip flips to the left of or above the
        // mouse so that it stays inside.
        EXPECT_EQ (r.getRight() <= c.mouse.x, c.leftOfMouse) << r.toString();
        EXPECT_EQ (r.getBottom() <= c.mouse.y, c.aboveMouse) << r.toString();
    }
    EXPECT_EQ (lookAndFeel.getTooltipBounds (chars106, { 100, 100 }, parent).getHeight(), 66);

    const auto right = lookAndFeel.getTooltipBounds ("Decay", { 950, 100 }, parent);
    const int width = static_cast<int> (makeFont (12.5f, false, 0.015f).getStringWidthFloat ("Decay")) + 24;
    // At (950, 100) the tip flips left. Its right edge sits 10 pixels left of the mouse, its top
    // 16 pixels below it, and it is 30 pixels tall for one line, with the text width plus 24 as
    // its width.
    EXPECT_EQ (right, juce::Rectangle<int> (950 - width - 10, 116, width, 30));
}

} // namespace
} // namespace tinar
