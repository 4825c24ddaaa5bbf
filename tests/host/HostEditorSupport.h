// The bundle loaded as a host loads it, its editor in a window of the host, the display's real
// pointer and the screen's pixels: what the host tests that drive the editor share.
#pragma once

#include "HostSupport.h"
#include "common/AudioAnalysis.h"
#include "common/XTestDevice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace tinar::test::host
{
namespace xtest = tinar::test::xtest;
using tinar::test::Signal;

inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;
inline constexpr int kDesignWidth = 960, kDesignHeight = 560;

//============================================================================== the host's loop
/** Runs the host's message loop for `ms` milliseconds. */
void pump (int ms);

/** Runs the host's message loop until `condition` holds; false when it still fails after `timeoutMs`. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 20000)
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

//============================================================================== the plug-in
/** The plug-in's own state chunk inside the hosting layer's state (kept as base64 in a document of its own); empty when there is none. */
juce::MemoryBlock componentChunk (const juce::MemoryBlock& hostState);

/** The same for the state the instance gives the host now. */
juce::MemoryBlock componentChunk (juce::AudioPluginInstance& plugin);

/** The XML document inside the plug-in's state chunk (magic, length, text); null when it is not there. */
std::unique_ptr<juce::XmlElement> stateXml (juce::AudioPluginInstance& plugin);

/** The same inside a state the host saved. */
std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& hostState);

/** A prepared instance of the bundle, loaded the way a host loads it; null when it would not load. */
struct LoadedPlugin
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    LoadedPlugin();
    ~LoadedPlugin();

    /** Stops and deletes the instance, as a host unloads the plug-in; the module may go with it. */
    void unload();

    /**
     * The host's parameter for one of the plug-in's ids (the plug-in's own come first, in table
     * order) or, failing that, the one the host shows under that name; null when there is none.
     */
    juce::AudioProcessorParameter* parameter (const juce::String& idOrName) const;

    /** The parameter's plain value as the host shows it; NaN for an unknown id. */
    double plain (const char* id) const;

    /** Renders `seconds` of the left channel in host blocks, `midi` in the first block. */
    Signal render (double seconds, juce::MidiBuffer midi = {});

    /** Middle C held for `seconds` (left channel), then let ring out so the next render starts from silence. */
    Signal renderNote (double seconds);

    /** The XML document of the plug-in's own chunk inside the hosting layer's state. */
    std::unique_ptr<juce::XmlElement> stateXml() const;

    /** One of the chunk's comma-separated lists of 16 values ("lfo1Curve", "additiveBars", ...). */
    std::vector<double> stateList (const char* key) const;
};

/** Counts the notices by which the plug-in marks the host's project unsaved (its dirty flag). */
struct DirtyNotices final : juce::AudioProcessorListener
{
    explicit DirtyNotices (juce::AudioProcessor& p);
    ~DirtyNotices() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioProcessor& processor;
    int count = 0;
};

//============================================================================== the window
/** The plug-in's editor in a top-level window of the host at a fixed place on the screen. */
struct HostWindow
{
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    /** Opens the editor and waits until the window is on screen and has painted. */
    explicit HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft = { 40, 40 });
    ~HostWindow();

    bool isOnScreen() const;

    /** Resizes the editor as a host does; the frame follows what the plug-in accepted. */
    void setSize (int width, int height);

    /** The editor's width over the canvas's design width. */
    float scale() const;

    /** A point of the canvas's design space on the screen. */
    juce::Point<int> screenPoint (juce::Point<float> design) const;

    /** The same for a whole-unit point (a template, so that a braced `{ x, y }` still means floats). */
    template <typename Int, std::enable_if_t<std::is_integral_v<Int>, int> = 0>
    juce::Point<int> screenPoint (juce::Point<Int> design) const
    {
        return screenPoint (design.toFloat());
    }

    /** The centre of an area of the design space on the screen. */
    juce::Point<int> screenCentre (juce::Rectangle<int> design) const;

    /** What the screen shows of the window. */
    juce::Image grab() const;

    /** What the screen shows of an area of the design space. */
    juce::Image grab (juce::Rectangle<int> design) const;

    /**
     * What the screen shows of the window once `shows` holds for it: the plug-in paints on a
     * thread of its own, as late as a busy machine lets it. The last grab when the deadline passed first.
     */
    template <typename Shows>
    juce::Image grabWhen (Shows shows, int timeoutMs = 20000) const
    {
        juce::Image image;
        pumpUntil ([&] { image = grab(); return shows (image); }, timeoutMs);
        return image;
    }
};

//============================================================================== the real pointer
/** Moves the display's pointer and lets the editor see it. */
void moveTo (juce::Point<int> screen);

/** Moves the pointer to the screen's far corner, away from every window (no hover light). */
void moveAway();

/** The left button down or up where the pointer is. */
void press();
void release();

/** A left click at `screen`, then a moment for what it set off (a menu, a dialog, a repaint). */
void click (juce::Point<int> screen);

/** A left-button drag from `from` to `to` in `steps` moves. */
void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12);

/**
 * Clicks the tab at `screenTab` (of a page other than the one shown), moves the pointer off it and
 * waits until the page area shows another page.
 */
void showPage (const HostWindow& window, juce::Point<int> screenTab);

/**
 * Opens a combo box's menu with a click at `boxCentre` and picks item `index` (0-based) of its
 * `itemCount` equal rows, found from the menu window's place on the screen. False when no menu opened.
 */
bool chooseFromMenu (juce::Point<int> boxCentre, int index, int itemCount);

//============================================================================== the fixture
/** A test of the bundle loaded as a host loads it, with the pointer away from every window before and after. */
class LoadedPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xtest::open()) << "no X display with the XTest extension";
        ASSERT_NE (plugin.instance, nullptr) << "could not load " << bundlePath();
        moveAway();
    }

    void TearDown() override { moveAway(); }

    LoadedPlugin plugin;
};

//============================================================================== pixels
/** Where PNGs go: the render directory, or the temporary folder when none was given. */
juce::File renderFolder();

/** Writes `image` as `name`.png into the render folder, replacing an older one. */
bool savePng (const juce::Image& image, const juce::String& name);

/** What the screen shows in `area` (screen coordinates); invalid when it is not all on the screen. */
juce::Image grabScreen (juce::Rectangle<int> area);

/** The whole screen, with any menus and dialogs on it. */
juce::Image grabScreen();

/** Pixels in `area` that differ between the images by more than `threshold` in some channel. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int threshold = 24);

/** The brightest pixel's channel sum in `area`: how light a text drawn there is. */
int brightest (const juce::Image& image, juce::Rectangle<int> area);

/** An area of the design space at scale `s`, grown to whole pixels. */
juce::Rectangle<int> scaled (juce::Rectangle<int> design, float s);

} // namespace tinar::test::host
