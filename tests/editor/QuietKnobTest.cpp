// The knob as a user meets it: dragged, double-clicked, hovered, and closed mid-drag.
#include "EditorTestHarness.h"
#include "common/GestureLog.h"

#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/QuietKnob.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

// Shared fixture for the knob tests. The processor is declared first, so it outlives the
// look-and-feel and the stage. Each test's knobs are locals, so they are destroyed before any of
// these members, while the processor's value tree state they are built on still exists.
class QuietKnobTest : public test::EditorTest
{
protected:
    // The lookup result is dereferenced directly, so every id passed here must be one the
    // processor defines. The unknown-id test builds its knob without this helper.
    juce::RangedAudioParameter& param (const char* id) { return *processor.getValueTreeState().getParameter (id); }

    // Tests call this before opening the TestWindow, so the knob is already on the stage when the
    // window first shows it.
    std::unique_ptr<QuietKnob> makeKnob (const char* id, const juce::String& label)
    {
        auto knob = std::make_unique<QuietKnob> (processor.getValueTreeState(), id, label, Palette::strikeInk, false, false);
        stage.place (*knob, { 40, 220, 60, 74 }); // room above for a full-range drag
        return knob;
    }

    // The slider's bounds are in the knob's own coordinates, so this centre can go straight to
    // pointer calls that take the knob as their target.
    static juce::Point<float> ringCentre (QuietKnob& k) { return k.getSlider().getBounds().getCentre().toFloat(); }

    TinarEngineProcessor processor;
    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
};

// Upward travel maps to normalised value at 135 px per full range. 67.5 px from 0 gives 0.5, a
// downward 135 px from 1 returns to 0, and 200 px stops at 1 instead of running past it.
TEST_F (QuietKnobTest, VerticalDragOf135PixelsCoversTheWholeRange)
{
    auto knob = makeKnob ("decaySec", "DECAY");
    test::TestWindow window (stage, 200, 320, &lookAndFeel);
    auto& p = param ("decaySec");

    const struct { float pixelsUp; float from; float to; } cases[] = {
        { 135.0f, 0.0f, 1.0f },
        { 67.5f, 0.0f, 0.5f },
        { -135.0f, 1.0f, 0.0f },
        { 200.0f, 0.0f, 1.0f }, // stops at the end
    };
    for (const auto& c : cases)
    {
        // The pump gives the knob time to take up the new start value from the parameter before
        // the drag begins, so each case starts from its own value and not the previous case's end.
        p.setValueNotifyingHost (c.from);
        test::pumpMessages (20);
        // Upward drags start 25 px below the ring centre and downward ones 25 px above it. The end
        // point is the start moved by exactly pixelsUp, so the travel measured is the case's own.
        const auto start = ringCentre (*knob) + juce::Point<float> (0.0f, c.pixelsUp < 0 ? -25.0f : 25.0f);
        pointer->drag (*knob, start, start - juce::Point<float> (0.0f, c.pixelsUp), 15);
        EXPECT_NEAR (p.getValue(), c.to, 0.01f) << c.pixelsUp << " px up from " << c.from;
    }
    // Normalised 1 converts to 30, so the 135 px of the first case cover the decay parameter's
    // whole real span.
    EXPECT_NEAR (p.convertFrom0to1 (1.0f), 30.0f, 1.0e-4f);
}

// Both gestures start from normalised 0.8 and must land on the parameter's default of 3.2 in real
// units. The gesture log must show every begin matched by an end.
TEST_F (QuietKnobTest, DoubleClickAndAltClickReturnToTheDefault)
{
    auto knob = makeKnob ("decaySec", "DECAY");
    test::TestWindow window (stage, 200, 320, &lookAndFeel);
    auto& p = param ("decaySec");
    test::GestureLog gestures (p);

    p.setValueNotifyingHost (0.8f);
    test::pumpMessages (20);
    pointer->doubleClick (*knob, ringCentre (*knob));
    EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), 3.2f, 0.01f);

    p.setValueNotifyingHost (0.8f);
    test::pumpMessages (20);
    pointer->holdKey (test::Pointer::Key::alt);
    // The single click under alt must reset the value on its own, with no drag involved.
    pointer->click (*knob, ringCentre (*knob));
    pointer->releaseKey (test::Pointer::Key::alt);
    EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), 3.2f, 0.01f);
    EXPECT_TRUE (gestures.balanced());
}

// Hover swaps the label for the value text anywhere over the knob, label strip included, and
// leaving restores the label. For the choice parameter the text is the selected choice's name.
TEST_F (QuietKnobTest, HoverShowsTheValueTextAndLeavingRestoresTheLabel)
{
    auto decay = makeKnob ("decaySec", "DECAY");
    auto profile = std::make_unique<QuietKnob> (processor.getValueTreeState(), "profile", "PROFILE", Palette::strikeInk, false, false);
    stage.place (*profile, { 120, 220, 60, 74 });
    test::TestWindow window (stage, 200, 320, &lookAndFeel);

    // Real value 3 is converted to normalised form so the choice at index 3 is the selected one.
    param ("profile").setValueNotifyingHost (param ("profile").convertTo0to1 (3.0f));
    test::pumpMessages (20);

    EXPECT_EQ (decay->getShownText(), "DECAY");
    pointer->moveTo (*decay, ringCentre (*decay));
    EXPECT_EQ (decay->getShownText(), param ("decaySec").getCurrentValueAsText());
    EXPECT_NE (decay->getShownText(), "DECAY");
    pointer->moveTo (*decay, decay->getLabelArea().getCentre().toFloat()); // over the strip, still the knob
    EXPECT_EQ (decay->getShownText(), param ("decaySec").getCurrentValueAsText());
    pointer->moveAway();
    EXPECT_EQ (decay->getShownText(), "DECAY");

    pointer->moveTo (*profile, ringCentre (*profile));
    EXPECT_EQ (profile->getShownText(), "Steel Tongue Drum"); // the choice's name
    pointer->moveAway();
    EXPECT_EQ (profile->getShownText(), "PROFILE");
}

// While the button is down, the value text stays even after the pointer leaves the knob. Only the
// release brings the label back.
TEST_F (QuietKnobTest, ADragThatLeavesTheKnobKeepsTheValueText)
{
    auto knob = makeKnob ("decaySec", "DECAY");
    test::TestWindow window (stage, 200, 320, &lookAndFeel);
    param ("decaySec").setValueNotifyingHost (0.2f);
    test::pumpMessages (20);

    pointer->moveTo (*knob, ringCentre (*knob));
    pointer->press();
    pointer->moveTo (*knob, ringCentre (*knob) + juce::Point<float> (80.0f, -60.0f)); // off the knob
    // A hard-coded point for the moved-to position. It is asserted to lie outside the knob, so the
    // test really covers a pointer that has left; the later checks mean nothing otherwise.
    ASSERT_FALSE (knob->getLocalBounds().contains (juce::Point<int> (110, -30)));
    EXPECT_EQ (knob->getShownText(), param ("decaySec").getCurrentValueAsText());
    pointer->release();
    EXPECT_EQ (knob->getShownText(), "DECAY");
}

// Worked splits at width 50. Normal at 30 tall gives a 14 px strip at the bottom and a 16 px ring
// above it. Compact gives an 11 px strip at y 19 and a ring from y 2 to 19. When the height cannot
// hold the strip, the ring shrinks to 0 and never goes negative.
TEST_F (QuietKnobTest, LabelStripAndSliderSplitTheHeight)
{
    auto knob = makeKnob ("decaySec", "DECAY");
    const struct { bool compact; int height; juce::Rectangle<int> strip; juce::Rectangle<int> ring; } cases[] = {
        { false, 30, { 0, 16, 50, 14 }, { 0, 0, 50, 16 } },
        { true, 30, { 0, 19, 50, 11 }, { 0, 2, 50, 17 } },
        { false, 10, { 0, 0, 50, 10 }, { 0, 0, 50, 0 } },
        { true, 12, { 0, 1, 50, 11 }, { 0, 2, 50, 0 } },
    };
    for (const auto& c : cases)
    {
        // The first two cases share a height, and JUCE skips resized when the size is unchanged.
        // So the compact case passes only if setCompact itself lays the knob out again.
        knob->setCompact (c.compact);
        knob->setSize (50, c.height);
        EXPECT_EQ (knob->getLabelArea(), c.strip) << c.compact << " " << c.height;
        EXPECT_EQ (knob->getSlider().getBounds(), c.ring) << c.compact << " " << c.height;
    }
}

// A knob whose id matches no parameter still works as a plain slider. Hover shows its value with
// two decimals (3.3 as 3.30), and double-click leaves the value alone because there is no default
// to return to.
TEST_F (QuietKnobTest, AnUnknownParameterShowsTheSliderValueAndHasNoDefault)
{
    QuietKnob knob (processor.getValueTreeState(), "noSuchParameter", "NONE", Palette::strikeInk, false, false);
    stage.place (knob, { 40, 220, 60, 74 });
    test::TestWindow window (stage, 200, 320, &lookAndFeel);
    knob.getSlider().setValue (3.3);

    pointer->moveTo (knob, ringCentre (knob));
    EXPECT_EQ (knob.getShownText(), "3.30");
    pointer->doubleClick (knob, ringCentre (knob));
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 3.3);
    pointer->moveAway();
    EXPECT_EQ (knob.getShownText(), "NONE");
}

// The first drag completes normally as a baseline. The second is cut off by destroying the knob
// while the button is down.
TEST_F (QuietKnobTest, ClosedInTheMiddleOfADragTheKnobEndsItsGesture)
{
    auto knob = makeKnob ("decaySec", "DECAY");
    auto window = std::make_unique<test::TestWindow> (stage, 200, 320, &lookAndFeel);
    test::GestureLog gestures (param ("decaySec"));

    pointer->drag (*knob, ringCentre (*knob), ringCentre (*knob) - juce::Point<float> (0.0f, 20.0f), 4);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_TRUE (gestures.balanced());

    pointer->moveTo (*knob, ringCentre (*knob));
    pointer->press();
    pointer->moveTo (*knob, ringCentre (*knob) - juce::Point<float> (0.0f, 30.0f));
    // The press and move have opened exactly one gesture that has not yet ended.
    EXPECT_EQ (gestures.open, 1);
    knob.reset(); // the host closes the editor with the button still down
    // Right after the reset, the log must count two begins and be balanced, so the knob's
    // destruction itself closed the open gesture.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_TRUE (gestures.balanced()) << "open gestures: " << gestures.open;
    pointer->release(); // reaches the window only, where the knob is gone
    window.reset();
    // Two ends in total, one per drag, show that the late release and the window's destruction add
    // no extra end.
    EXPECT_EQ (gestures.ends, 2);
}

// Five knobs cover the look variants: plain, compact, hero, one built with the first flag set, and
// a narrow knob on the choice parameter with its long names.
TEST_F (QuietKnobTest, PicturesAtRestHoveredAndDragged)
{
    QuietKnob normal (processor.getValueTreeState(), "decaySec", "DECAY", Palette::strikeInk, false, false);
    QuietKnob compact (processor.getValueTreeState(), "brightness", "BRIGHT", Palette::resonanceInk, false, false);
    QuietKnob hero (processor.getValueTreeState(), "malletHardness", "HARDNESS", Palette::strikeInk, false, false);
    QuietKnob bipolar (processor.getValueTreeState(), "detune2", "DETUNE", Palette::driveInk, true, false);
    QuietKnob squeezed (processor.getValueTreeState(), "profile", "PROFILE", Palette::chaosInk, false, false);
    compact.setCompact (true);
    hero.setHero (true);
    stage.place (normal, { 20, 220, 56, 70 });
    stage.place (compact, { 90, 230, 44, 52 });
    stage.place (hero, { 150, 210, 74, 88 });
    stage.place (bipolar, { 240, 220, 56, 70 });
    stage.place (squeezed, { 310, 220, 40, 54 });
    test::TestWindow window (stage, 380, 320, &lookAndFeel);
    QuietKnob* knobs[] = { &normal, &compact, &hero, &bipolar, &squeezed };
    const char* names[] = { "normal", "compact", "hero", "bipolar", "long value" };

    // Each scale gets its own contact sheet with three rows (rest, hover, dragged) and one picture
    // per knob, saved as knob-states@1x and knob-states@2x.
    for (float scale : { 1.0f, 2.0f })
    {
        test::ContactSheet sheet (scale);
        for (int i = 0; i < 5; ++i)
            sheet.add (juce::String (names[i]) + " rest", window.grab (*knobs[i], scale));
        sheet.newRow();
        for (int i = 0; i < 5; ++i)
        {
            pointer->moveTo (*knobs[i], ringCentre (*knobs[i]));
            sheet.add (juce::String (names[i]) + " hover", window.grab (*knobs[i], scale));
        }
        sheet.newRow();
        for (int i = 0; i < 5; ++i)
        {
            pointer->moveTo (*knobs[i], ringCentre (*knobs[i]));
            pointer->press();
            pointer->moveTo (*knobs[i], ringCentre (*knobs[i]) + juce::Point<float> (0.0f, -24.0f));
            // The last move leaves the knob, so the dragged picture shows the state that the leave
            // test checks: value text kept while the pointer is off the knob.
            pointer->moveTo (*knobs[i], ringCentre (*knobs[i]) + juce::Point<float> (70.0f, -40.0f)); // left the knob
            sheet.add (juce::String (names[i]) + " dragged", window.grab (*knobs[i], scale));
            pointer->release();
        }
        // Moving away last keeps the hover state from carrying into the next scale's rest row.
        pointer->moveAway();
        EXPECT_TRUE (test::savePng (sheet.render(), "knob-states@" + juce::String (juce::roundToInt (scale)) + "x"));
    }
}

} // namespace
} // namespace tinar
