// The ARP and TUNE pages as a host shows them: the bundle's editor in a window, clicked with the
// real pointer, its parameters read back through the host and its sound rendered.
#include "HostEditorSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
using namespace tinar::test::host;
using Rect = juce::Rectangle<int>;
using Point = juce::Point<float>;

// Tab and control positions are in the 960-wide design space; screenPoint and scaled multiply them
// by the editor's current scale.
const Point kArpTab { 708.0f, 21.0f }, kTuneTab { 754.0f, 21.0f };
const Point kArpOn { 62.0f, 88.0f }, kLatch { 152.0f, 88.0f }, kHostSync { 243.0f, 88.0f };
const Rect kModeBox { 20, 124, 266, 22 }, kDivisionBox { 20, 168, 266, 22 };
const Point kInit { 690.0f, 226.0f }, kRoll { 739.0f, 226.0f };
const Rect kLane { 20, 240, 920, 232 };
const Rect kScaleBox { 20, 104, 220, 24 }, kRootBox { 252, 104, 76, 24 }, kReferenceKnob { 348, 80, 72, 74 };
// The three areas the tuning test expects to change when scale, root and reference move, and to
// match the standard grab again after RESET.
const Rect kTuneControls[] = { kScaleBox, kRootBox, kReferenceKnob };
const Point kReset { 604.0f, 138.0f }, kPanic { 849.0f, 21.0f };
const Rect kMpeButton { 762, 84, 178, 24 }, kRangeBox { 762, 136, 178, 24 };

// Equal temperament with note 69 at 440 Hz; for example, note 60 gives 440·2^(−9/12) ≈ 261.6 Hz.
double equalTemperedHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

class Vst3HostArpTune : public LoadedPluginTest
{
protected:
    juce::AudioProcessorParameter& parameter (const char* name)
    {
        auto* p = plugin.parameter (name);
        // A missing parameter is recorded as a failure naming it, so the test log shows which
        // lookup failed.
        if (p == nullptr)
            ADD_FAILURE() << "no parameter " << name;
        return *p;
    }

    /** Opens a box's menu with a click and clicks its item `index` (0-based), found on the screen. */
    void chooseItem (HostWindow& window, Rect box, int index, int itemCount)
    {
        int w = 0, h = 0;
        xtest::screenSize (w, h);
        const auto below = window.screenPoint (box.getBottomLeft().toFloat());
        // A strip as wide as the box on screen, reaching from the box's bottom edge to one row
        // above the screen's bottom, where a menu opening downward appears. At scale 1 the mode
        // box gives a 266-pixel-wide strip.
        const Rect strip (below.x, below.y, juce::roundToInt (box.getWidth() * window.scale()), h - below.y - 1);
        const auto grabStrip = [&strip]
        {
            std::vector<unsigned int> pixels;
            xtest::grabScreen (strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight(), pixels);
            return pixels;
        };
        // The strip before the click; every later grab is compared with it row by row.
        const auto closed = grabStrip();
        click (window.screenPoint (box.getCentre().toFloat()));
        // The menu is the run of rows under the box that changed; it is read once it has stopped growing.
        int top = -1, bottom = -1;
        const auto findMenu = [&]
        {
            const auto open = grabStrip();
            top = bottom = -1;
            for (int y = 0; y < strip.getHeight(); ++y)
            {
                int changed = 0;
                for (int x = 0; x < strip.getWidth(); ++x)
                    if (open[(size_t) (y * strip.getWidth() + x)] != closed[(size_t) (y * strip.getWidth() + x)])
                        ++changed;
                // A row belongs to the menu when more than half its pixels changed (134 of 266 at
                // scale 1). top and bottom end up as the first and last such rows.
                if (changed > strip.getWidth() / 2)
                {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            }
        };
        // Starting at −2 means the first pass can never match, since bottom is at least −1. The
        // loop ends once a menu is found and its bottom row is the same in two grabs in a row.
        int lastBottom = -2;
        pumpUntil ([&] {
            const int previous = lastBottom;
            findMenu();
            lastBottom = bottom;
            return top >= 0 && bottom == previous;
        });
        // An ASSERT in this helper returns only from chooseItem, and the caller goes on to its own
        // checks.
        ASSERT_GE (top, 0) << "no menu opened";
        pump (400); // menus ignore a release within their first quarter second
        // Items are taken as equal rows. For example, 260 menu rows with 10 items give 26 each,
        // and index 7 is clicked at top + round(7.5·26) = top + 195.
        const double itemHeight = (bottom - top + 1) / static_cast<double> (itemCount);
        click ({ strip.getCentreX(), strip.getY() + top + juce::roundToInt ((index + 0.5) * itemHeight) });
        // The pointer leaves the box so no hover light remains in later grabs.
        moveAway();
        pump (100);
    }

    /** The pitch of `note` struck alone after PANIC, near its 12-TET frequency (+-5 %). */
    double soundingHz (HostWindow& window, int note)
    {
        // A voice still ringing with the note would be struck again at the pitch it started with.
        click (window.screenPoint (kPanic));
        // The pointer is moved off PANIC so its hover does not change later screen grabs.
        moveAway();
        // The click reaches the plug-in on a thread of its own: play on until PANIC has silenced it.
        pumpUntil ([&] { return tinar::test::peakAbs (plugin.render (0.05)) < 1.0e-4; });
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
        // The note is held for 0.8 s, then released in a render of its own so the voice stops.
        const auto sound = plugin.render (0.8, midi);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        plugin.render (0.05, off);
        // Only the sound from 0.2 s on is measured (from sample 9600 at 48 kHz).
        const auto tail = Signal (sound.begin() + static_cast<long> (0.2 * kRate), sound.end());
        const double et = equalTemperedHz (note);
        // The search band is ±5 % of the equal-tempered pitch: 418–462 Hz for note 69.
        return tinar::test::dominantFrequencyHz (tail, kRate, 0.95 * et, 1.05 * et);
    }

    double centsFromStandard (HostWindow& window, int note)
    {
        // Each call clicks PANIC and renders about 0.85 s of audio, so polling it is slow.
        return tinar::test::centsBetween (soundingHz (window, note), equalTemperedHz (note));
    }
};
} // namespace

TEST_F (Vst3HostArpTune, ArpSwitchesAndBoxesReachTheirParameters)
{
    HostWindow window (*plugin.instance);
    ASSERT_TRUE (window.isOnScreen());
    showPage (window, window.screenPoint (kArpTab));

    struct Toggle { Point at; const char* name; };
    for (const auto& t : { Toggle { kArpOn, "Arp On" }, Toggle { kLatch, "Arp Latch" }, Toggle { kHostSync, "Arp Host Sync" } })
    {
        auto& p = parameter (t.name);
        const float before = p.getValue();
        click (window.screenPoint (t.at));
        // Each switch must flip its normalised value to 1 − before, whichever state the instance
        // started in.
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (p.getValue() - (1.0f - before)) < 1e-4f; })) << t.name;
    }

    auto& mode = parameter ("Arp Mode");
    // Ten choices map to normalised steps of 1/9, so item 7 is 7/9 ≈ 0.778, which the check
    // multiplies back by 9.
    chooseItem (window, kModeBox, 7, 10); // "Pan Roll"
    // A timeout here is not reported; the EXPECT_NEAR below shows the final value.
    pumpUntil ([&] { return std::abs (mode.getValue() * 9.0f - 7.0f) < 1e-3f; });
    EXPECT_NEAR (mode.getValue() * 9.0f, 7.0f, 1e-3f);
    auto& division = parameter ("Arp Division");
    // Thirteen choices map to steps of 1/12, so item 3 is 0.25.
    chooseItem (window, kDivisionBox, 3, 13); // "1/4"
    pumpUntil ([&] { return std::abs (division.getValue() * 12.0f - 3.0f) < 1e-3f; });
    EXPECT_NEAR (division.getValue() * 12.0f, 3.0f, 1e-3f);
}

TEST_F (Vst3HostArpTune, PatternButtonsRewriteTheLaneAndTheRunningStepIsLit)
{
    HostWindow window (*plugin.instance);
    showPage (window, window.screenPoint (kArpTab));
    const float s = window.scale();

    // INIT's lane is not the one a new instance has: it is on the screen once the lane has changed.
    const auto fresh = window.grab();
    click (window.screenPoint (kInit));
    moveAway();
    // More than 300 changed lane pixels count as a rewritten lane.
    const auto init = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (fresh, p, scaled (kLane, s)) > 300; });
    ASSERT_GT (differingPixels (fresh, init, scaled (kLane, s)), 300) << "INIT did not rewrite the lane";
    click (window.screenPoint (kRoll));
    moveAway();
    const auto roll = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (init, p, scaled (kLane, s)) > 300; });
    EXPECT_GT (differingPixels (init, roll, scaled (kLane, s)), 300) << "ROLL did not rewrite the lane";
    click (window.screenPoint (kInit));
    moveAway();
    // Compared with the first INIT grab, not with ROLL: fewer than 20 differing pixels means INIT
    // produced the same lane twice.
    const auto again = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (init, p, scaled (kLane, s)) < 20; });
    EXPECT_LT (differingPixels (init, again, scaled (kLane, s)), 20) << "INIT is not the same lane again";

    // Running: internal clock, a held chord; the lit step moves along the lane.
    parameter ("Arp Host Sync").setValueNotifyingHost (0.0f);
    parameter ("Arp On").setValueNotifyingHost (1.0f);
    juce::MidiBuffer chord;
    for (const int note : { 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
    // The chord is only switched on, never off, so it stays held for all the renders below.
    plugin.render (0.2, chord);
    // The arpeggiator moves on between the editor's repaints, however few a busy machine gives it.
    auto frame = window.grab();
    int moved = 0;
    EXPECT_TRUE (pumpUntil ([&] {
        // Each poll renders 0.12 s more, so the arpeggiator advances between grabs.
        plugin.render (0.12);
        auto next = window.grab();
        // A change of more than 30 lane pixels from the previous grab counts as one move of the
        // lit step.
        if (differingPixels (next, frame, scaled (kLane, s)) > 30)
            ++moved;
        frame = next;
        // It ends after three moves, and only while the current frame still differs from the idle
        // INIT lane, i.e. a step is lit.
        return moved >= 3 && differingPixels (frame, init, scaled (kLane, s)) > 30;
    })) << "the lit step does not follow the arpeggiator (" << moved << " moves)";
    savePng (frame, "host-arp-running");
    EXPECT_GT (differingPixels (frame, init, scaled (kLane, s)), 30) << "no step is lit";

    parameter ("Arp On").setValueNotifyingHost (0.0f);
    // The render lets the processor act on the switch-off before the lane is expected to return to
    // its INIT look.
    plugin.render (0.3);
    const auto stopped = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (p, init, scaled (kLane, s)) < 20; });
    EXPECT_LT (differingPixels (stopped, init, scaled (kLane, s)), 20) << "a step stays lit after the arpeggiator stopped";
}

TEST_F (Vst3HostArpTune, ResetBringsTheTuneControlsAndTheSoundBackTo440)
{
    parameter ("Humanize").setValueNotifyingHost (0.0f); // no random detune of the strikes measured
    HostWindow window (*plugin.instance);
    showPage (window, window.screenPoint (kTuneTab));
    const float s = window.scale();
    const auto standard = window.grab();

    auto& scale = parameter ("Tuning Scale");
    auto& root = parameter ("Tuning Root");
    auto& reference = parameter ("A4 Ref (Hz)");
    // Seventeen scale choices give steps of 1/16, so 7/16 is choice 7. Root steps are 1/11 over
    // twelve choices.
    scale.setValueNotifyingHost (7.0f / 16.0f); // 31-EDO
    root.setValueNotifyingHost (2.0f / 11.0f);  // D
    // The reference is set as (Hz − 380)/100, so 450 Hz is 0.7; RESET below is expected to give
    // 0.6, i.e. 440 Hz.
    reference.setValueNotifyingHost ((450.0f - 380.0f) / 100.0f);
    const auto moved = window.grabWhen ([&] (const juce::Image& p) {
        return std::all_of (std::begin (kTuneControls), std::end (kTuneControls),
                            [&] (Rect r) { return differingPixels (standard, p, scaled (r, s)) > 8; });
    });
    savePng (moved, "host-tune-31edo-moved");
    for (const auto& r : kTuneControls)
        EXPECT_GT (differingPixels (standard, moved, scaled (r, s)), 8) << r.toString();
    // The plug-in rebuilds its tuning on a timer tick of its own thread, whenever a busy machine gives one.
    const double raised = 1200.0 * std::log2 (450.0 / 440.0);
    pumpUntil ([&] { return std::abs (centsFromStandard (window, 69) - raised) < 4.0; });
    EXPECT_NEAR (centsFromStandard (window, 69), raised, 4.0);

    click (window.screenPoint (kReset));
    moveAway();
    // RESET's target: first scale choice, first root, reference 0.6 (440 Hz).
    pumpUntil ([&] { return scale.getValue() < 1e-4f && root.getValue() < 1e-4f && std::abs (reference.getValue() - 0.6f) < 1e-4f; });
    EXPECT_NEAR (scale.getValue(), 0.0f, 1e-4f);
    EXPECT_NEAR (root.getValue(), 0.0f, 1e-4f);
    EXPECT_NEAR (reference.getValue(), 0.6f, 1e-4f);
    const auto back = window.grabWhen ([&] (const juce::Image& p) {
        return std::all_of (std::begin (kTuneControls), std::end (kTuneControls),
                            [&] (Rect r) { return differingPixels (standard, p, scaled (r, s)) < 8; });
    });
    for (const auto& r : kTuneControls)
        EXPECT_LT (differingPixels (standard, back, scaled (r, s)), 8) << "not back on the screen: " << r.toString();
    // Waits until A4 is back within 3 cents, then checks A4, E4 and C4 against 12-TET.
    pumpUntil ([&] { return std::abs (centsFromStandard (window, 69)) < 3.0; });
    for (const int note : { 69, 64, 60 })
        EXPECT_NEAR (centsFromStandard (window, note), 0.0, 3.0) << note;
}

TEST_F (Vst3HostArpTune, MpeModeRepaintsAndTheRangeBoxShowsItsChoice)
{
    HostWindow window (*plugin.instance);
    showPage (window, window.screenPoint (kTuneTab));
    const float s = window.scale();
    auto& mpe = parameter ("MPE Mode");
    // The starting state is kept so the button can be checked to flip the value and then flip it
    // back.
    const float was = mpe.getValue();
    const auto before = window.grab();
    moveTo (window.screenPoint (kMpeButton.getCentre().toFloat()));
    press();
    release();
    // That it repaints without waiting for a tick the editor's own test shows in process; here the
    // plug-in's thread answers as soon as a busy machine lets it.
    pumpUntil ([&] { return std::abs (mpe.getValue() - (1.0f - was)) < 1e-4f; });
    EXPECT_NEAR (mpe.getValue(), 1.0f - was, 1e-4f);
    // More than 10 changed pixels on the button count as a repaint.
    const auto after = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (before, p, scaled (kMpeButton, s)) > 10; });
    EXPECT_GT (differingPixels (before, after, scaled (kMpeButton, s)), 10) << "the button did not repaint";
    click (window.screenPoint (kMpeButton.getCentre().toFloat()));
    pumpUntil ([&] { return std::abs (mpe.getValue() - was) < 1e-4f; });
    EXPECT_NEAR (mpe.getValue(), was, 1e-4f);
    moveAway();

    // Items 1..3 for the choices 0..2: each choice shows its own text, and choosing an item sets its choice.
    auto& range = parameter ("MPE Bend Range");
    std::vector<juce::Image> shown;
    const auto rangeBox = [&] (const juce::Image& full) { return full.getClippedImage (scaled (kRangeBox, s)); };
    for (int choice = 0; choice < 3; ++choice)
    {
        // Three choices give normalised values 0, 0.5 and 1.
        range.setValueNotifyingHost (choice / 2.0f);
        // With no earlier box image to compare, the first grab is accepted at once; the pause
        // gives the box time to show choice 0.
        if (choice == 0)
            pump (150);
        const auto image = window.grabWhen ([&] (const juce::Image& p) {
            // Later choices wait until the box differs by more than 5 pixels from the previous
            // choice's image.
            return choice == 0 || differingPixels (rangeBox (p), shown.back(), { 0, 0, shown[0].getWidth(), shown[0].getHeight() }) > 5;
        });
        shown.push_back (rangeBox (image));
    }
    const Rect all (0, 0, shown[0].getWidth(), shown[0].getHeight());
    EXPECT_GT (differingPixels (shown[0], shown[1], all), 5);
    EXPECT_GT (differingPixels (shown[1], shown[2], all), 5);
    for (int item = 0; item < 3; ++item)
    {
        chooseItem (window, kRangeBox, item, 3);
        pumpUntil ([&] { return std::abs (range.getValue() * 2.0f - static_cast<float> (item)) < 1e-3f; });
        EXPECT_NEAR (range.getValue() * 2.0f, static_cast<float> (item), 1e-3f) << "item " << item + 1;
        // After choosing an item, the box must show, within 5 pixels, the image recorded for that
        // choice when it was set through the host.
        const auto image = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (rangeBox (p), shown[(size_t) item], all) < 5; });
        EXPECT_LT (differingPixels (rangeBox (image), shown[(size_t) item], all), 5);
    }
}

TEST_F (Vst3HostArpTune, PagesAsPictures)
{
    HostWindow window (*plugin.instance);
    // The design size at 0.7, 1 and 2 times: 672×392, 960×560, 1920×1120.
    for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        window.setSize (size.x, size.y);
        const auto suffix = juce::String (size.x) + "x" + juce::String (size.y);
        click (window.screenPoint (kArpTab));
        moveAway();
        pump (200);
        const auto arp = window.grab();
        EXPECT_TRUE (savePng (arp, "host-arp-" + suffix));
        click (window.screenPoint (kTuneTab));
        moveAway();
        for (const float scale : { 0.0f, 7.0f })
        {
            // Choices 0 and 7 of the 17 scales; they give the 12tet and 31edo names of the saved
            // pictures.
            parameter ("Tuning Scale").setValueNotifyingHost (scale / 16.0f);
            pump (300);
            // The TUNE page must differ from the ARP grab by more than 400 pixels in the page area
            // before the picture is saved.
            const auto tune = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (arp, p, scaled ({ 0, 50, 960, 425 }, window.scale())) > 400; });
            EXPECT_GT (differingPixels (arp, tune, scaled ({ 0, 50, 960, 425 }, window.scale())), 400);
            EXPECT_TRUE (savePng (tune, juce::String ("host-tune-") + (scale == 0.0f ? "12tet-" : "31edo-") + suffix));
        }
        click (window.screenPoint (kTuneTab)); // back to the main page for the next size
        moveAway();
    }
}
