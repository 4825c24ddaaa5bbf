// The wheels: pitch and modulation dragged with the real pointer, controller 1 taken over, the
// bend-range readout scrolled and its menu chosen from, dismissed and left open at close.
#include "EditorTestHarness.h"

#include "common/AudioAnalysis.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/PitchModWheelsWidget.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tinar
{
namespace
{

// Rendering runs at 48 kHz in 256-sample blocks; the pitch measurements below convert seconds to
// samples with this rate.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// Every pointer position in these tests is in the wheels' local coordinates. The centre of travel
// is (11 + 118) / 2 = 64.5, which is the y of the press points below.
constexpr int kHeight = 140; // wheels from y 8, 113 high; travel 107: y 11 is the top, y 118 the bottom

/** Counts the host notifications of one parameter. */
struct HostNotifications : juce::AudioProcessorListener
{
    // The listener registers in the constructor and deregisters in the destructor, so it must not
    // outlive the processor it holds by reference.
    HostNotifications (juce::AudioProcessor& p, int index) : processor (p), parameterIndex (index) { processor.addListener (this); }
    ~HostNotifications() override { processor.removeListener (this); }
    // Only notifications for the one watched parameter index are counted; every other parameter's
    // change is ignored.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { count += index == parameterIndex ? 1 : 0; }
    // This override is required by the listener interface and deliberately ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::AudioProcessor& processor;
    int parameterIndex;
    int count = 0;
};

// The processor member is declared before the wheels, so the widget is built after the processor
// it refers to and destroyed before it. Each test opens its own window, so a test can destroy the
// widget or the window in whatever order it examines.
class WheelsTest : public test::EditorTest
{
protected:
    WheelsTest()
    {
        processor.prepareToPlay (kRate, kBlock);
        // The widget sits at (10, 10) on the stage, 88 wide and kHeight high.
        stage.place (*wheels, { 10, 10, 88, kHeight });
    }

    ~WheelsTest() override { processor.releaseResources(); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.getValueTreeState().getParameter (id); }
    // Converts the normalised value back into the parameter's own range, for example semitones for
    // pitchBendRange, so expectations can be written in plain numbers.
    float plain (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    // The change goes through setValueNotifyingHost, the same path a host's automation takes.
    void setPlain (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    test::Signal render (double seconds, juce::MidiBuffer midi = {})
    {
        return test::renderBlocks (processor, kBlock, kRate, seconds, std::move (midi));
    }

    /** The pitch the held note sounds at now, measured near `expectedHz`. */
    double soundingHz (double expectedHz)
    {
        // 0.6 s is 28800 samples; dropping the first 0.2 s (9600 samples) keeps the onset out of
        // the measurement. The peak is then searched only within ±3 % of the expected pitch, so
        // for 440 Hz between 426.8 and 453.2 Hz.
        const auto sound = render (0.6);
        const auto tail = test::Signal (sound.begin() + static_cast<long> (0.2 * kRate), sound.end());
        return test::dominantFrequencyHz (tail, kRate, 0.97 * expectedHz, 1.03 * expectedHz);
    }

    // Pumps 150 messages so the widget can pick up parameter values set directly on the processor
    // before it is hovered, grabbed or read.
    void waitForTicks() { test::pumpMessages (150); }

    /** A4 sounding from MIDI with a bend range of 2, and the pitch wheel pushed to the top. */
    void holdA4AndBendFullyUp()
    {
        // With a range of 2, a full upward bend is two semitones.
        setPlain ("pitchBendRange", 2.0f);
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 69, static_cast<juce::uint8> (100)), 0);
        // A short render delivers the note-on, so note 69 is already sounding before the wheel is
        // touched.
        render (0.05, note);
        pointer->moveTo (*wheels, pitchWheel);
        pointer->press();
        EXPECT_NEAR (processor.uiPitchBend.load(), 0.0f, 0.02f) << "pressing the centre does not bend";
        // y 11 is the top of travel, so the bend reads exactly 1.
        pointer->moveTo (*wheels, { 25.0f, 11.0f });
        EXPECT_FLOAT_EQ (processor.uiPitchBend.load(), 1.0f);
    }

    TinarEngineProcessor processor;
    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
    std::unique_ptr<PitchModWheelsWidget> wheels = std::make_unique<PitchModWheelsWidget> (processor);
    // x 25 lies on the pitch wheel and x 63 on the mod wheel; y 64.5 is the middle of their
    // travel.
    const juce::Point<float> pitchWheel { 25.0f, 64.5f }, modWheel { 63.0f, 64.5f };
};

TEST_F (WheelsTest, PitchDragBendsTheSoundAndReleaseSpringsBackAtOnce)
{
    test::TestWindow window (stage, 120, 170, &lookAndFeel);
    holdA4AndBendFullyUp();
    // 440 · 2^(2/12) ≈ 493.9 Hz, and the sound must land within 8 cents of it.
    const double up = 440.0 * std::pow (2.0, 2.0 / 12.0);
    EXPECT_NEAR (test::centsBetween (soundingHz (up), up), 0.0, 8.0);
    // Dragging 30 pixels past the bottom of travel clamps the bend at -1 instead of going further.
    pointer->moveTo (*wheels, { 25.0f, 118.0f + 30.0f }); // past the bottom
    EXPECT_FLOAT_EQ (processor.uiPitchBend.load(), -1.0f);
    EXPECT_FLOAT_EQ (wheels->getPitchValue(), -1.0f);

    pointer->release();
    EXPECT_EQ (processor.uiPitchBend.load(), 0.0f) << "released anywhere: straight back to 0";
    EXPECT_EQ (wheels->getPitchValue(), 0.0f);
    EXPECT_NEAR (test::centsBetween (soundingHz (440.0), 440.0), 0.0, 8.0);
}

TEST_F (WheelsTest, ModDragTakesOverFromMidiNotifiesTheHostAndStaysWhereLeft)
{
    test::TestWindow window (stage, 120, 170, &lookAndFeel);
    // Pretends controller 1 last set the wheel to 0.9 before the mouse grabs it.
    processor.midiModWheel.store (0.9f);
    HostNotifications notified (processor, ParamIndex::modWheel);

    pointer->drag (*wheels, { 63.0f, 100.0f }, { 63.0f, 40.0f }, 6);
    // The value follows the pointer's end point, not the distance dragged. The end at y 40 gives
    // (118 - 40) / 107 = 78 / 107 ≈ 0.729, whereas the 60-pixel drag alone would have given 0.56.
    const float expected = (107.0f + 11.0f - 40.0f) / 107.0f;
    EXPECT_NEAR (plain ("modWheel"), expected, 0.002f);
    EXPECT_EQ (processor.midiModWheel.load(), -1.0f) << "the mouse takes over from controller 1";
    EXPECT_GT (notified.count, 0);
    EXPECT_NEAR (processor.getModWheelValue(), expected, 0.002f);
    EXPECT_NEAR (wheels->getModValue(), expected, 0.002f) << "released, the wheel stays";
    EXPECT_EQ (processor.uiPitchBend.load(), 0.0f) << "the pitch wheel was not touched";
}

TEST_F (WheelsTest, ControllerOneReachesTheParameterWithinATickShownHiddenOrMinimised)
{
    auto window = std::make_unique<test::TestWindow> (stage, 120, 170, &lookAndFeel);
    HostNotifications notified (processor, ParamIndex::modWheel);
    const struct { const char* how; float value; int cc; } cases[] = {
        { "shown", 0.5f, 64 },
        { "hidden", 0.25f, 32 },
        { "minimised", 0.75f, 95 },
    };
    // The cases run in order and their state carries over. The widget stays hidden after the
    // second case until the third makes it visible again, then minimises the window.
    for (const auto& c : cases)
    {
        const juce::String how (c.how);
        if (how == "hidden")
            wheels->setVisible (false);
        if (how == "minimised")
        {
            wheels->setVisible (true);
            // If the host has no peer, the minimising step is skipped.
            if (auto* peer = window->getHost().getPeer())
                peer->setMinimised (true);
        }
        juce::MidiBuffer cc;
        cc.addEvent (juce::MidiMessage::controllerEvent (1, 1, c.cc), 0);
        // 0.01 s is 480 samples, two blocks, which is enough to deliver the controller on the
        // audio side. The parameter then has to catch up on the message thread.
        render (0.01, cc);
        const float expected = static_cast<float> (c.cc) / 127.0f;
        // Guards the table itself, checking that each controller value divided by 127 matches its
        // listed value, for example 64 / 127 ≈ 0.504.
        ASSERT_NEAR (expected, c.value, 0.01f);
        const int before = notified.count;
        EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (plain ("modWheel") - expected) < 0.002f; })) << c.how;
        EXPECT_GT (notified.count, before) << c.how;
        // After the value is applied, the pending controller slot must be back at -1, so the same
        // value is not applied twice.
        EXPECT_EQ (processor.pendingMidiModWheel.load(), -1.0f) << c.how << ": taken once";
    }
}

TEST_F (WheelsTest, ScrollingTheReadoutStepsThroughTheRanges)
{
    test::TestWindow window (stage, 120, 170, &lookAndFeel);
    const auto readout = wheels->getReadoutBounds().getCentre().toFloat();
    // The ranges step through 2, 5, 7, 12 and 24. A scroll past either end stays put, so 24 up
    // stays at 24 and 2 down stays at 2.
    const struct { float from; int notches; float expected; } cases[] = {
        { 12.0f, 1, 24.0f },
        { 24.0f, 1, 24.0f },
        { 2.0f, -1, 2.0f },
        { 2.0f, 1, 5.0f },
        { 3.0f, -1, 2.0f }, // automated to a range the list lacks: counts as the first
        { 7.0f, -1, 5.0f },
    };
    for (const auto& c : cases)
    {
        setPlain ("pitchBendRange", c.from);
        // Waits until the widget itself shows the starting range, so the scroll steps from the
        // intended value.
        ASSERT_TRUE (test::pumpUntil ([&] { return wheels->getBendRange() == static_cast<int> (c.from); }));
        pointer->scroll (*wheels, readout, c.notches);
        EXPECT_FLOAT_EQ (plain ("pitchBendRange"), c.expected) << c.from << " scrolled " << c.notches;
        ASSERT_TRUE (test::pumpUntil ([&] { return wheels->getBendRange() == static_cast<int> (c.expected); }));
    }
    // Over the wheels the scroll is not the readout's.
    setPlain ("pitchBendRange", 12.0f);
    // The same scroll over the pitch wheel, instead of the readout, must leave the range at 12.
    pointer->scroll (*wheels, pitchWheel, 1);
    EXPECT_FLOAT_EQ (plain ("pitchBendRange"), 12.0f);
}

TEST_F (WheelsTest, RightClickOpensTheRangeMenuAndAChoiceSetsTheRange)
{
    test::TestWindow window (stage, 120, 170, &lookAndFeel);
    setPlain ("pitchBendRange", 2.0f);
    waitForTicks();

    // A right click on a wheel opens the range menu as a new top-level window instead of grabbing
    // the wheel.
    pointer->click (*wheels, pitchWheel, test::Pointer::Button::right);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&] { return (menu = test::newestWindowOtherThan (window.getHost())) != nullptr; }));
    EXPECT_EQ (processor.uiPitchBend.load(), 0.0f) << "the wheel did not move";
    EXPECT_EQ (wheels->getActiveWheel(), 0);
    test::pumpMessages (100);

    // Items top to bottom: the header, then 2, 5, 7, 12 and 24.
    juce::Array<juce::Component*> items;
    for (auto* child : menu->getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.add (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    ASSERT_EQ (items.size(), 6);
    // The menu must be at least 116 pixels wide, wider than the 88-pixel widget.
    EXPECT_GE (menu->getWidth(), 116);
    // With the header at index 0 followed by 2, 5, 7, index 3 is the item for 7.
    pointer->moveTo (*items[3], items[3]->getLocalBounds().getCentre().toFloat());
    test::pumpMessages (400); // menus ignore a release within their first quarter second
    pointer->click (*items[3], items[3]->getLocalBounds().getCentre().toFloat());
    // The choice is applied after the menu closes, so the value is polled rather than read at
    // once.
    ASSERT_TRUE (test::pumpUntil ([&] { return test::newestWindowOtherThan (window.getHost()) == nullptr; }));
    EXPECT_TRUE (test::pumpUntil ([&] { return plain ("pitchBendRange") == 7.0f; })) << plain ("pitchBendRange");
}

TEST_F (WheelsTest, ADismissedMenuChangesNothing)
{
    test::TestWindow window (stage, 120, 170, &lookAndFeel);
    setPlain ("pitchBendRange", 12.0f);
    waitForTicks();
    // A left click on the readout opens the same menu.
    pointer->click (*wheels, wheels->getReadoutBounds().getCentre().toFloat());
    ASSERT_TRUE (test::pumpUntil ([&] { return test::newestWindowOtherThan (window.getHost()) != nullptr; }));
    // Waits past the quarter second in which the menu ignores a release, so the click outside is
    // taken as a dismissal.
    test::pumpMessages (400);
    pointer->click (stage, { 5.0f, 160.0f }); // elsewhere in the window, off the menu
    ASSERT_TRUE (test::pumpUntil ([&] { return test::newestWindowOtherThan (window.getHost()) == nullptr; }));
    // Extra messages give any late change the chance to show before the range is checked.
    test::pumpMessages (100);
    EXPECT_FLOAT_EQ (plain ("pitchBendRange"), 12.0f);
}

TEST_F (WheelsTest, DestroyedWithItsMenuOpenItLeavesNoMenuBehind)
{
    auto window = std::make_unique<test::TestWindow> (stage, 120, 170, &lookAndFeel);
    setPlain ("pitchBendRange", 5.0f);
    pointer->click (*wheels, wheels->getReadoutBounds().getCentre().toFloat());
    ASSERT_TRUE (test::pumpUntil ([&] { return test::newestWindowOtherThan (window->getHost()) != nullptr; }));
    // The widget goes first while its menu is still open, then the window; no desktop window, the
    // menu included, may remain afterwards.
    wheels.reset();
    window.reset();
    EXPECT_TRUE (test::pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }))
        << juce::Desktop::getInstance().getNumComponents() << " windows left";
    test::pumpMessages (200);
    // Tearing the widget and menu down must not pick a range, so it stays at 5.
    EXPECT_FLOAT_EQ (plain ("pitchBendRange"), 5.0f);
}

TEST_F (WheelsTest, ClosedWhileThePitchWheelIsHeldTheBendSpringsBack)
{
    auto window = std::make_unique<test::TestWindow> (stage, 120, 170, &lookAndFeel);
    holdA4AndBendFullyUp();

    wheels.reset(); // the host closes the editor with the button still down
    // Destroying the widget while the wheel is held returns the bend straight to 0.
    EXPECT_EQ (processor.uiPitchBend.load(), 0.0f);
    EXPECT_NEAR (test::centsBetween (soundingHz (440.0), 440.0), 0.0, 8.0);
    pointer->release(); // reaches the window only, where the wheels are gone
    window.reset();
}

TEST_F (WheelsTest, TooltipsByZoneAndPictures)
{
    test::TestWindow window (stage, 120, 170, &lookAndFeel);
    // Zone 3 sits at y 132, near the bottom of the widget. x 44 falls between the two wheels, so
    // it has zone 0 and an empty tip.
    const struct { juce::Point<float> at; int zone; const char* tip; } zones[] = {
        { { 25.0f, 60.0f }, 1, "Pitch Bend wheel (bipolar spring-loaded bend)" },
        { { 63.0f, 60.0f }, 2, "Modulation wheel (CC1): destination and depth configured per preset in the MOD tab" },
        { { 25.0f, kHeight - 8.0f }, 3, "Pitch Bend range selector: click or scroll to set range (+/-1 to +/-24 st)" },
        { { 44.0f, 60.0f }, 0, "" },
    };
    for (const auto& z : zones)
    {
        pointer->moveTo (*wheels, z.at);
        EXPECT_EQ (wheels->getHoveredZone(), z.zone) << z.at.toString();
        EXPECT_EQ (wheels->getTooltip(), juce::String (z.tip));
    }
    pointer->moveAway();
    EXPECT_EQ (wheels->getHoveredZone(), 0);

    // The same sequence of states is captured at 1x and 2x scale and saved as "wheels-states@1x"
    // and "wheels-states@2x".
    for (float scale : { 1.0f, 2.0f })
    {
        test::ContactSheet sheet (scale);
        setPlain ("modWheel", 0.0f);
        setPlain ("pitchBendRange", 2.0f);
        waitForTicks();
        sheet.add ("rest", window.grab (*wheels, scale));
        pointer->moveTo (*wheels, zones[2].at);
        sheet.add ("readout hovered", window.grab (*wheels, scale));
        pointer->moveTo (*wheels, pitchWheel);
        pointer->press();
        pointer->moveTo (*wheels, { 25.0f, 30.0f });
        sheet.add ("pitch bent up", window.grab (*wheels, scale));
        pointer->release();
        // Ending at y 50 gives (118 - 50) / 107 ≈ 0.64, the value named in the next snapshot's
        // label.
        pointer->drag (*wheels, { 63.0f, 110.0f }, { 63.0f, 50.0f }, 4);
        setPlain ("pitchBendRange", 12.0f);
        waitForTicks();
        sheet.add ("mod 0.64, range 12", window.grab (*wheels, scale));
        pointer->moveAway();
        sheet.add ("mod left there", window.grab (*wheels, scale));
        EXPECT_TRUE (test::savePng (sheet.render(), "wheels-states@" + juce::String (juce::roundToInt (scale)) + "x"));
    }
}

} // namespace
} // namespace tinar
