// The bundle loaded as a host loads it, its editor in a window of the host, the display's real
// pointer and the screen's pixels: what the host tests of the editor's pages share.
#pragma once

#include "HostSupport.h"
#include "common/AudioAnalysis.h"
#include "common/XTestDevice.h"
#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tinar::test::host
{

inline constexpr double kHostRate = 48000.0;
inline constexpr int kHostBlock = 512;
inline constexpr int kCanvasWidth = 960;

inline void pump (int ms)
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

/** A prepared instance of the bundle. */
struct HostedInstance
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    HostedInstance()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat().findAllTypesForFile (found, bundlePath());
        if (found.isEmpty())
            return;
        juce::String error;
        instance = formats.createPluginInstance (*found[0], kHostRate, kHostBlock, error);
        if (instance != nullptr)
            instance->prepareToPlay (kHostRate, kHostBlock);
    }

    ~HostedInstance()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** The host's parameter for one of the plug-in's ids: the plug-in's own come first, in table order. */
    juce::AudioProcessorParameter* parameter (const char* id) const
    {
        for (int i = 0; i < tinar::kNumParameters; ++i)
            if (juce::String (tinar::kParameterIds[i]) == id)
                return instance->getParameters()[i];
        return nullptr;
    }

    /** The parameter's plain value as the host shows it. */
    double plain (const char* id) const
    {
        for (int i = 0; i < tinar::kNumParameters; ++i)
            if (juce::String (tinar::kParameterIds[i]) == id)
            {
                const auto& spec = tinar::kParameterSpecs[i];
                const auto range = juce::NormalisableRange<double> (spec.start, spec.end, spec.interval, spec.skew);
                return range.convertFrom0to1 (instance->getParameters()[i]->getValue());
            }
        return std::nan ("");
    }

    /** Renders `seconds` of the left channel in host blocks, `midi` in the first block. */
    Signal render (double seconds, juce::MidiBuffer midi = {})
    {
        Signal out;
        juce::AudioBuffer<float> buffer (2, kHostBlock);
        const int blocks = static_cast<int> (std::ceil (seconds * kHostRate / kHostBlock));
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();
            for (int i = 0; i < kHostBlock; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }

    /** The XML document of the plug-in's own chunk inside the hosting layer's state. */
    std::unique_ptr<juce::XmlElement> stateXml() const
    {
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        juce::MemoryBlock chunk;
        if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr
            || ! chunk.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()) || chunk.getSize() < 9)
            return {};
        const auto* bytes = static_cast<const char*> (chunk.getData());
        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length == 0 || length > chunk.getSize() - 8)
            return {};
        return juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (length)));
    }

    /** One of the chunk's comma-separated lists of 16 values ("lfo1Curve", "additiveBars", ...). */
    std::vector<double> stateList (const char* key) const
    {
        std::vector<double> values;
        if (const auto xml = stateXml())
            for (const auto& piece : juce::StringArray::fromTokens (xml->getStringAttribute (key), ",", ""))
                values.push_back (piece.getDoubleValue());
        return values;
    }
};

/** Counts the notices by which the plug-in marks the host's project unsaved (its dirty flag). */
struct DirtyNotices final : juce::AudioProcessorListener
{
    explicit DirtyNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~DirtyNotices() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    juce::AudioProcessor& processor;
    int count = 0;
};

/** The plug-in's editor in a top-level window of the host at a fixed place on the screen. */
struct HostEditorWindow
{
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit HostEditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft = { 40, 40 })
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

    ~HostEditorWindow()
    {
        editor.reset();
        frame.removeFromDesktop();
    }

    bool isOnScreen() const
    {
        auto* peer = frame.getPeer();
        return peer != nullptr && xtest::isViewable (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
    }

    void setSize (int width, int height)
    {
        editor->setSize (width, height);
        frame.setSize (editor->getWidth(), editor->getHeight());
        pump (150);
    }

    float scale() const { return static_cast<float> (editor->getWidth()) / kCanvasWidth; }

    /** A point of the canvas's design space on the screen. */
    juce::Point<int> screenPoint (juce::Point<float> design) const
    {
        return frame.getScreenPosition() + (design * scale()).roundToInt();
    }

    juce::Point<int> screenCentre (juce::Rectangle<int> design) const { return screenPoint (design.getCentre().toFloat()); }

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

/**
 * Opens a combo box's menu with a click at `boxCentre` and picks item `index` (0-based) of its
 * `itemCount` equal rows, found from the menu window's place on the screen. False when no menu opened.
 */
inline bool chooseFromMenu (juce::Point<int> boxCentre, int index, int itemCount)
{
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    xtest::topmostWindowBounds (x0, y0, w0, h0);
    click (boxCentre);
    int x = 0, y = 0, w = 0, h = 0;
    if (! pumpUntil ([&] { return xtest::topmostWindowBounds (x, y, w, h) && (x != x0 || y != y0 || w != w0 || h != h0); }))
        return false;
    pump (100);
    const juce::Point<int> item { x + w / 2, y + static_cast<int> ((static_cast<float> (index) + 0.5f) * static_cast<float> (h) / static_cast<float> (itemCount)) };
    moveTo (item);
    pump (400); // menus ignore a release within their first quarter second
    click (item);
    return pumpUntil ([&] { return xtest::topmostWindowBounds (x, y, w, h) && x == x0 && y == y0 && w == w0 && h == h0; });
}

//============================================================================== pixels
inline juce::File renderFolder()
{
    auto dir = renderDirectory();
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

/** Pixels in `area` that differ between the images by more than `threshold` in some channel. */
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

inline juce::Rectangle<int> scaled (juce::Rectangle<int> design, float s)
{
    return design.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
}

} // namespace tinar::test::host
