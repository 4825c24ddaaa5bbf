// The bundle's editor in a host window for the host tests that drive it: the loaded plug-in,
// the window at a fixed place on the screen, the real pointer and the screen's pixels.
#pragma once

#include "HostSupport.h"
#include "common/AudioAnalysis.h"
#include "common/XTestDevice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace tinar::test::hostui
{
namespace xtest = tinar::test::xtest;
using tinar::test::Signal;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kDesignWidth = 960, kDesignHeight = 560;

inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

template <typename Condition>
inline bool pumpUntil (Condition condition, int timeoutMs = 3000)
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
inline void moveTo (juce::Point<int> screen)
{
    xtest::motion (screen.x, screen.y);
    xtest::sync();
    pump (25);
}

inline void moveAway()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    moveTo ({ w - 2, h - 2 });
}

inline void press()
{
    xtest::button (1, true);
    xtest::sync();
    pump (40);
}

inline void release()
{
    xtest::button (1, false);
    xtest::sync();
    pump (40);
}

inline void click (juce::Point<int> screen)
{
    moveTo (screen);
    press();
    release();
}

inline void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
{
    moveTo (from);
    press();
    for (int i = 1; i <= steps; ++i)
        moveTo (from + (to - from) * i / steps);
    release();
}

//============================================================================== pixels
inline juce::File renderFolder()
{
    auto dir = tinar::test::host::renderDirectory();
    return dir == juce::File() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : dir;
}

inline bool savePng (const juce::Image& image, const juce::String& name)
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
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int threshold = 24)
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
inline int brightest (const juce::Image& image, juce::Rectangle<int> area)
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

inline juce::Rectangle<int> scaled (juce::Rectangle<int> design, float s)
{
    return design.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
}

} // namespace tinar::test::hostui
