// The bundle's own editor as a host shows it: in a window on the display, driven by the real
// pointer through the X test extension, its pixels read back from the screen.
#include "HostSupport.h"
#include "common/AudioAnalysis.h"
#include "common/GestureLog.h"
#include "common/XTestDevice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace xtest = tinar::test::xtest;
using tinar::test::Signal;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kDesignWidth = 960, kDesignHeight = 560;

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (10);
    }
    return true;
}

/** A prepared instance of the bundle, loaded the way a host loads it. */
struct LoadedPlugin
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    LoadedPlugin()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat().findAllTypesForFile (found, tinar::test::host::bundlePath());
        if (found.isEmpty())
            return;
        juce::String error;
        instance = formats.createPluginInstance (*found[0], kRate, kBlock, error);
        if (instance != nullptr)
            instance->prepareToPlay (kRate, kBlock);
    }

    ~LoadedPlugin()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    juce::AudioProcessorParameter* parameter (const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    /** Renders `seconds` of the left channel in host blocks, `midi` in the first block. */
    Signal render (double seconds, juce::MidiBuffer midi = {})
    {
        Signal out;
        juce::AudioBuffer<float> buffer (2, kBlock);
        const int blocks = static_cast<int> (std::ceil (seconds * kRate / kBlock));
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();
            for (int i = 0; i < kBlock; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }
};

/** The plug-in's editor in a top-level window of the host at a fixed place on the screen. */
struct HostWindow
{
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft = { 40, 40 })
    {
        editor.reset (plugin.createEditor());
        if (editor == nullptr)
            return;
        frame.setOpaque (true);
        frame.addAndMakeVisible (*editor);
        frame.setBounds (topLeft.x, topLeft.y, editor->getWidth(), editor->getHeight());
        frame.addToDesktop (0);
        frame.setVisible (true);
        pumpUntil ([this] { return isOnScreen(); });
    }

    ~HostWindow()
    {
        editor.reset();
        frame.removeFromDesktop();
    }

    bool isOnScreen() const
    {
        auto* peer = frame.getPeer();
        return peer != nullptr && xtest::isViewable (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
    }

    /** Resizes the editor as a host does; the frame follows what the plug-in accepted. */
    void setSize (int width, int height)
    {
        editor->setSize (width, height);
        frame.setSize (editor->getWidth(), editor->getHeight());
        pump (150);
    }

    float scale() const { return static_cast<float> (editor->getWidth()) / kDesignWidth; }

    /** A point of the canvas's design space on the screen. */
    juce::Point<int> screenPoint (juce::Point<float> design) const
    {
        return frame.getScreenPosition() + (design * scale()).roundToInt();
    }

    /** What the screen shows of the window. */
    juce::Image grab() const
    {
        const auto area = frame.getScreenBounds();
        std::vector<unsigned int> pixels;
        if (! xtest::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels))
            return {};
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                data.setPixelColour (x, y, juce::Colour (pixels[static_cast<size_t> (y * area.getWidth() + x)]));
        return image;
    }
};

//============================================================================== the real pointer
void moveTo (juce::Point<int> screen)
{
    xtest::motion (screen.x, screen.y);
    xtest::sync();
    pump (25);
}

void moveAway()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    moveTo ({ w - 2, h - 2 });
}

void press()
{
    xtest::button (1, true);
    xtest::sync();
    pump (40);
}

void release()
{
    xtest::button (1, false);
    xtest::sync();
    pump (40);
}

void click (juce::Point<int> screen)
{
    moveTo (screen);
    press();
    release();
}

void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
{
    moveTo (from);
    press();
    for (int i = 1; i <= steps; ++i)
        moveTo (from + (to - from) * i / steps);
    release();
}

//============================================================================== pixels
juce::File renderFolder()
{
    auto dir = tinar::test::host::renderDirectory();
    return dir == juce::File() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : dir;
}

bool savePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = renderFolder();
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Pixels in `area` that differ from the other image by more than `threshold` in some channel. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int threshold = 24)
{
    int n = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > threshold || std::abs (p.getGreen() - q.getGreen()) > threshold
                || std::abs (p.getBlue() - q.getBlue()) > threshold)
                ++n;
        }
    return n;
}

/** The brightest pixel's channel sum in `area`: how light a text drawn there is. */
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            best = std::max (best, p.getRed() + p.getGreen() + p.getBlue());
        }
    return best;
}

juce::Rectangle<int> scaled (juce::Rectangle<int> design, float s)
{
    return design.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
}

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

class Vst3HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xtest::open()) << "no X display with the XTest extension";
        ASSERT_NE (plugin.instance, nullptr) << "could not load " << tinar::test::host::bundlePath();
        moveAway();
    }

    void TearDown() override { moveAway(); }

    LoadedPlugin plugin;
};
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
        pump (150);
        const auto page = window.grab();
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
    pump (150);
    const auto back = window.grab();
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
    pumpUntil ([&] { return gestures.ends > 0; }, 1000);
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
    pump (300);
    const auto high = window.grab();
    savePng (high, "host-decay-automated-full");
    EXPECT_GT (differingPixels (low, high, kMainDecayKnob), 15);
    EXPECT_LT (differingPixels (low, high, { 300, 60, 400, 380 }), 10) << "only the knob moves";
}

TEST_F (Vst3HostEditor, PanicSilencesTheNextBlockAndTurnsModalFreezeOff)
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
    EXPECT_TRUE (pumpUntil ([&] { return freeze->getValue() < 0.5f; }, 1000)) << "modal freeze still on";
    const auto next = plugin.render (static_cast<double> (kBlock) / kRate);
    EXPECT_LT (tinar::test::peakAbs (next), 1.0e-4);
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
    const auto played = plugin.render (1.5);
    release();
    ASSERT_TRUE (tinar::test::allFinite (played));
    EXPECT_GT (tinar::test::rms (played, 0, static_cast<size_t> (0.3 * kRate)), 1.0e-3);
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
        pump (150);
        const auto mainPage = window.grab();
        ASSERT_EQ (mainPage.getWidth(), size.x);
        ASSERT_EQ (mainPage.getHeight(), size.y);
        EXPECT_TRUE (savePng (mainPage, "host-main-" + suffix));
        // PANIC's text sits where the design puts it, scaled; the title too.
        EXPECT_GT (brightest (mainPage, scaled (kPanic, s)), 200);
        EXPECT_GT (brightest (mainPage, scaled ({ 20, 11, 140, 24 }, s)), 500);

        click (window.screenPoint (kTabs[0].bounds.getCentre().toFloat()));
        moveAway();
        pump (150);
        const auto enginePage = window.grab();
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
