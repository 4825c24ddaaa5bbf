// Opens editor components in real windows on the display, drives them with the real pointer and
// grabs what they show as images and PNG files.
#pragma once

#include "common/AudioAnalysis.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tinar::test
{

//============================================================================== message loop
/** Runs the message loop for `ms` milliseconds. */
void pumpMessages (int ms);

/** Runs the message loop until `condition` holds; false when `timeoutMs` passed first (generous by default, for busy 2-core machines). */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

//============================================================================== images
/** Where the editor tests write their PNG files (in the build tree). */
juce::File renderDirectory();

/** Writes the image as `name`.png into the render folder; false when it could not be written. */
bool savePng (const juce::Image& image, const juce::String& name);

/** The pixel, or transparent black outside the image. */
juce::Colour pixelAt (const juce::Image& image, int x, int y);

/** Number of pixels in `area` (clipped to the image) for which `test` holds. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test);

/** The smallest rectangle holding every pixel for which `test` holds; empty when none does. */
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& test);

/** Largest difference of one colour channel (0..255), alpha included. */
int channelDistance (juce::Colour a, juce::Colour b);

/** Several images side by side in rows, each with a caption above it, on the palette background. */
class ContactSheet
{
public:
    explicit ContactSheet (float scale) : sheetScale (scale) {}
    void add (const juce::String& caption, const juce::Image& image);
    void newRow();
    juce::Image render() const;
    float scale() const noexcept { return sheetScale; }

private:
    struct Cell { juce::String caption; juce::Image image; int row; };
    float sheetScale;
    int row = 0;
    std::vector<Cell> cells;
};

//============================================================================== windows
/**
 * A real top-level window at a fixed place on the screen, holding one component, with the
 * palette background behind it. The look-and-feel, when given, is set on the window so the
 * component and its children inherit it; it is cleared again before the window goes.
 */
class TestWindow
{
public:
    TestWindow (juce::Component& content, int width, int height, juce::LookAndFeel* lookAndFeel = nullptr);
    ~TestWindow();

    /** Resizes the window and the component. */
    void setContentSize (int width, int height);

    /** True once the window is mapped and can receive pointer events. */
    bool isOnScreen() const;

    /** The window's own top-level component. */
    juce::Component& getHost();

    /** What the window shows of `component` (a child of it), rendered at `scale`, background included. */
    juce::Image grab (juce::Component& component, float scale = 1.0f);

    /** The whole content area at `scale`. */
    juce::Image grab (float scale = 1.0f);

private:
    struct Host;
    std::unique_ptr<Host> host;
    juce::Component& content;
};

/** A plain component that holds others at fixed places, to set controls out in one window. */
struct Stage : juce::Component
{
    void place (juce::Component& child, juce::Rectangle<int> bounds)
    {
        addAndMakeVisible (child);
        child.setBounds (bounds);
    }
};

/** The newest visible desktop window other than `except`: a menu or tooltip just opened. */
juce::Component* newestWindowOtherThan (juce::Component& except);

//============================================================================== audio
/**
 * Runs the prepared processor for `seconds` in blocks of `blockSize` (notes the editor posted reach
 * it at the first block, `midi` too) and returns the left channel.
 */
Signal renderBlocks (juce::AudioProcessor& processor, int blockSize, double sampleRate, double seconds,
                     juce::MidiBuffer midi = {});

//============================================================================== pointer
/**
 * The display's real pointer and keyboard modifiers, moved and pressed through the XTest extension,
 * so every event reaches the components the way a user's does. Each call waits until JUCE has
 * delivered the resulting event. Buttons and keys still held are let go on destruction.
 */
class Pointer
{
public:
    enum class Button { left = 1, middle = 2, right = 3 };
    enum class Key { shift, alt };

    Pointer();
    ~Pointer();

    bool isAvailable() const;

    /** Moves the pointer to a point in `component`'s local coordinates. */
    void moveTo (juce::Component& component, juce::Point<float> local);
    void moveToScreen (juce::Point<int> screen);

    /** Moves the pointer to a corner of the screen, away from every test window. */
    void moveAway();

    void press (Button button = Button::left);
    void release (Button button = Button::left);
    void holdKey (Key key);
    void releaseKey (Key key);

    void click (juce::Component& component, juce::Point<float> local, Button button = Button::left);
    /** Two clicks close enough in time for a double-click. */
    void doubleClick (juce::Component& component, juce::Point<float> local);

    /** Press at `from`, move to `to` in `steps` steps, release there. */
    void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 12);

    /** Wheel notches over the point: positive scrolls up, negative down. */
    void scroll (juce::Component& component, juce::Point<float> local, int notches);

    /** Mouse events JUCE delivered so far (any component). */
    int eventCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

//============================================================================== fixture
/** Base fixture of editor tests: fails clearly when no display is available. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Pointer> pointer;
};

} // namespace tinar::test
