// The bundle's own editor as a host shows it: in a window on the display, driven by the real
// pointer through the X test extension, its pixels read back from the screen.
#include "HostEditorSupport.h"
#include "common/GestureLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace tinar::test::host;

struct Tab
{
    const char* name;
    juce::Rectangle<int> bounds; // design units
};

constexpr int kTabCount = 6;
const Tab kTabs[kTabCount] = {
    { "ENGINE", { 540, 8, 58, 26 } }, { "MOD", { 602, 8, 42, 26 } },  { "FX", { 648, 8, 36, 26 } },
    { "ARP", { 688, 8, 40, 26 } },    { "TUNE", { 732, 8, 44, 26 } }, { "INFO", { 780, 8, 38, 26 } },
};
const juce::Rectangle<int> kPageArea { 0, 50, 960, 425 };
const juce::Rectangle<int> kPanic { 826, 8, 46, 26 };
const juce::Point<float> kMainDecaySlider { 125.0f, 327.0f }; // centre of the main page's DECAY ring
const juce::Rectangle<int> kMainDecayKnob { 84, 291, 82, 86 };

class Vst3HostEditor : public LoadedPluginTest {};
} // namespace

TEST_F (Vst3HostEditor, IsTheInstrumentsOwnResizableEditor)
{
    HostWindow window (*plugin.instance);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getWidth(), 960);
    EXPECT_EQ (window.editor->getHeight(), 560);
    // The generic editor would list parameters on a grey background; ours is the palette's near-black.
    const auto image = window.grab();
    ASSERT_TRUE (image.isValid());
    const auto corner = image.getPixelAt (200, 300);
    EXPECT_LT (corner.getBrightness(), 0.15f);
}

TEST_F (Vst3HostEditor, EachTabShowsItsPageAndLightsOnlyItself)
{
    HostWindow window (*plugin.instance);
    ASSERT_TRUE (window.isOnScreen());
    pump (200);
    const auto mainPage = window.grab();
    ASSERT_TRUE (mainPage.isValid());

    juce::Image enginePage;
    for (int t = 0; t < kTabCount; ++t)
    {
        SCOPED_TRACE (kTabs[t].name);
        click (window.screenPoint (kTabs[t].bounds.getCentre().toFloat()));
        moveAway(); // no hover light on any tab
        const auto page = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (p, mainPage, kPageArea) > 400
                                                                            && (t == 0 || differingPixels (p, enginePage, kPageArea) > 400); });
        savePng (page, juce::String ("host-tab-") + kTabs[t].name);
        EXPECT_GT (differingPixels (page, mainPage, kPageArea), 400) << "the main page is still shown";
        // On the main page no tab is lit: a lit tab is one whose text differs from there.
        for (int o = 0; o < kTabCount; ++o)
        {
            const int changed = differingPixels (page, mainPage, kTabs[o].bounds);
            if (o == t)
                EXPECT_GT (changed, 10) << "not lit";
            else
                EXPECT_LT (changed, 3) << "also lit: " << kTabs[o].name;
        }
        if (t == 0)
            enginePage = page;
        else
            EXPECT_GT (differingPixels (page, enginePage, kPageArea), 400) << "the ENGINE page is still shown";
    }

    // A second click on the lit tab returns to the main page, no tab lit.
    click (window.screenPoint (kTabs[kTabCount - 1].bounds.getCentre().toFloat()));
    moveAway();
    const auto back = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (p, mainPage, kPageArea) < 200
                                                                        && differingPixels (p, mainPage, { 540, 8, 278, 26 }) < 10; });
    EXPECT_LT (differingPixels (back, mainPage, kPageArea), 200);
    EXPECT_LT (differingPixels (back, mainPage, { 540, 8, 278, 26 }), 10);
}

TEST_F (Vst3HostEditor, KnobDragIsOneGestureAndAutomationMovesTheKnob)
{
    auto* decay = plugin.parameter ("Decay (s)");
    ASSERT_NE (decay, nullptr);
    HostWindow window (*plugin.instance);
    pump (200);

    tinar::test::GestureLog gestures (*decay);
    const float before = decay->getValue();
    const auto from = window.screenPoint (kMainDecaySlider);
    drag (from, from + juce::Point<int> (0, -40));
    pumpUntil ([&] { return gestures.ends > 0; });
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (gestures.balanced());
    // 40 of the 135 pixels that span the range.
    EXPECT_NEAR (decay->getValue() - before, 40.0f / 135.0f, 0.05f);

    // Automation from the host turns the knob on the screen.
    moveAway();
    decay->setValueNotifyingHost (0.0f);
    pump (300);
    const auto low = window.grab();
    decay->setValueNotifyingHost (1.0f);
    const auto high = window.grabWhen ([&] (const juce::Image& p) { return differingPixels (low, p, kMainDecayKnob) > 15; });
    savePng (high, "host-decay-automated-full");
    EXPECT_GT (differingPixels (low, high, kMainDecayKnob), 15);
    EXPECT_LT (differingPixels (low, high, { 300, 60, 400, 380 }), 10) << "only the knob moves";
}

TEST_F (Vst3HostEditor, PanicFadesTheNextBlockToSilenceAndTurnsModalFreezeOff)
{
    auto* freeze = plugin.parameter ("Modal Freeze");
    ASSERT_NE (freeze, nullptr);
    HostWindow window (*plugin.instance);
    pump (100);

    freeze->setValueNotifyingHost (1.0f);
    juce::MidiBuffer chord;
    for (const int note : { 48, 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (110)), 0);
    const auto sounding = plugin.render (0.5, chord);
    ASSERT_GT (tinar::test::rms (sounding, sounding.size() - kBlock, kBlock), 1.0e-3);

    click (window.screenPoint (kPanic.getCentre().toFloat()));
    EXPECT_TRUE (pumpUntil ([&] { return freeze->getValue() < 0.5f; })) << "modal freeze still on";
    // The chord fades out over the block's first 5 ms, and nothing sounds after them.
    const auto next = plugin.render (static_cast<double> (kBlock) / kRate);
    const auto fade = static_cast<long> (0.005 * kRate);
    EXPECT_LT (tinar::test::peakAbs (Signal (next.begin() + fade, next.end())), 1.0e-4);
}

TEST_F (Vst3HostEditor, ClickOnAKeySoundsThatNote)
{
    auto* humanize = plugin.parameter ("Humanize");
    ASSERT_NE (humanize, nullptr);
    humanize->setValueNotifyingHost (0.0f);
    HostWindow window (*plugin.instance);
    pump (100);

    // Middle C (note 60): the 22nd white key of a keyboard 872 units wide at x 88; low on the key,
    // below the black keys.
    const float step = 872.0f / 43.0f;
    const juce::Point<float> key { 88.0f + 1.0f + 21.0f * step + step / 2.0f, 545.0f };
    moveTo (window.screenPoint (key));
    press();
    // The editor sees the press on the plug-in's own thread, as late as a busy machine lets it.
    EXPECT_TRUE (pumpUntil ([&] {
        const auto block = plugin.render (static_cast<double> (kBlock) / kRate);
        return tinar::test::rms (block, 0, block.size()) > 1.0e-3;
    })) << "the key played no note";
    const auto played = plugin.render (1.5);
    release();
    ASSERT_TRUE (tinar::test::allFinite (played));
    const Signal tail (played.begin() + static_cast<std::ptrdiff_t> (0.7 * kRate), played.end());
    const double expected = 440.0 * std::exp2 ((60.0 - 69.0) / 12.0);
    const double measured = tinar::test::dominantFrequencyHz (tail, kRate, 0.94 * expected, 1.06 * expected);
    EXPECT_NEAR (tinar::test::centsBetween (measured, expected), 0.0, 3.0) << measured << " Hz";
}

TEST_F (Vst3HostEditor, MainAndEnginePagesAtThreeSizes)
{
    HostWindow window (*plugin.instance);
    pump (100);
    for (const auto size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        SCOPED_TRACE (size.toString());
        window.setSize (size.x, size.y);
        ASSERT_EQ (window.editor->getWidth(), size.x);
        ASSERT_EQ (window.editor->getHeight(), size.y);
        const float s = window.scale();
        const auto suffix = juce::String (size.x) + "x" + juce::String (size.y);

        moveAway();
        const auto mainPage = window.grabWhen ([&] (const juce::Image& p) {
            return brightest (p, scaled (kPanic, s)) > 200 && brightest (p, scaled ({ 20, 11, 140, 24 }, s)) > 500;
        });
        ASSERT_EQ (mainPage.getWidth(), size.x);
        ASSERT_EQ (mainPage.getHeight(), size.y);
        EXPECT_TRUE (savePng (mainPage, "host-main-" + suffix));
        // PANIC's text sits where the design puts it, scaled; the title too.
        EXPECT_GT (brightest (mainPage, scaled (kPanic, s)), 200);
        EXPECT_GT (brightest (mainPage, scaled ({ 20, 11, 140, 24 }, s)), 500);

        click (window.screenPoint (kTabs[0].bounds.getCentre().toFloat()));
        moveAway();
        const auto enginePage = window.grabWhen ([&] (const juce::Image& p) {
            return differingPixels (p, mainPage, scaled (kPageArea, s)) > static_cast<int> (400 * s * s);
        });
        EXPECT_TRUE (savePng (enginePage, "host-engine-" + suffix));
        EXPECT_GT (differingPixels (enginePage, mainPage, scaled (kPageArea, s)), static_cast<int> (400 * s * s));

        click (window.screenPoint (kTabs[0].bounds.getCentre().toFloat())); // back to the main page
    }
}

TEST_F (Vst3HostEditor, OpenedAndClosedFiftyTimesWhileAudioRuns)
{
    const int windowsBefore = xtest::viewableTopLevelWindows();
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    auto& instance = *plugin.instance;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        int n = 0;
        while (running.load())
        {
            buffer.clear();
            midi.clear();
            if (n % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (n / 40) % 24, static_cast<juce::uint8> (100)), 0);
            instance.processBlock (buffer, midi);
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    finite = false;
            ++n;
            blocks = n;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 50; ++round)
    {
        HostWindow window (*plugin.instance, { 40 + (round % 5) * 10, 40 });
        ASSERT_NE (window.editor, nullptr) << round;
        pump (20);
    }
    pump (100);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 50);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (xtest::viewableTopLevelWindows(), windowsBefore) << "a window was left behind";
    // The instance still works with its editor gone.
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    EXPECT_GT (tinar::test::rms (plugin.render (0.3, note), 0, static_cast<size_t> (0.3 * kRate) / 2), 1.0e-4);
}
