/*
 * Host-side helpers for the editor tests. They run JUCE's message loop, dig the plug-in's XML out
 * of the state blob the hosting layer saves, load the VST3 bundle into an instance prepared at 48
 * kHz with 512-sample blocks, and put its editor in a bare desktop window. That window maps the
 * 960-wide design space to screen pixels. The helpers also drive the X pointer through xtest and
 * compare grabbed pixels. The pointer helpers each sync X and then pump the loop, so the editor
 * has seen one event before the next is sent. Everything here assumes the fixture has opened xtest
 * and loaded an instance.
 */
#include "HostEditorSupport.h"

#include "common/PngFile.h"
#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace tinar::test::host
{

void pump (int ms)
{
    // Handles queued messages (repaints, timers, pointer events) for `ms` milliseconds; it is the
    // only way the editor gets to run between test steps.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

//==============================================================================
juce::MemoryBlock componentChunk (const juce::MemoryBlock& hostState)
{
    // The host state is JUCE's binary-wrapped XML. Its IComponent child holds the plug-in's chunk
    // as base64 text. A missing wrapper, a missing child or bad base64 each give an empty block.
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    juce::MemoryBlock chunk;
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr
        || ! chunk.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return chunk;
}

juce::MemoryBlock componentChunk (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return componentChunk (hostState);
}

std::unique_ptr<juce::XmlElement> stateXml (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return stateXml (hostState);
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& hostState)
{
    const auto chunk = componentChunk (hostState);
    // The chunk needs at least 9 bytes: 4 leading bytes, a 4-byte little-endian length at offset
    // 4, and at least one byte of text from offset 8.
    if (chunk.getSize() < 9)
        return {};
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // A zero length or one that runs past the chunk is rejected. For example, a 108-byte chunk
    // accepts lengths 1 to 100.
    if (length == 0 || length > chunk.getSize() - 8)
        return {};
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (length)));
}

//==============================================================================
LoadedPlugin::LoadedPlugin()
{
    // The manager needs the format registered to create instances. A separate VST3PluginFormat
    // only scans the bundle, and the first description found is used.
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundlePath());
    // When nothing is found or creation fails, `instance` stays null; LoadedPluginTest asserts on
    // that before any test body runs.
    if (found.isEmpty())
        return;
    juce::String error;
    instance = formats.createPluginInstance (*found[0], kRate, kBlock, error);
    if (instance != nullptr)
        instance->prepareToPlay (kRate, kBlock);
}

LoadedPlugin::~LoadedPlugin()
{
    unload();
}

void LoadedPlugin::unload()
{
    // With a null instance this only resets, so the destructor's call after an explicit unload
    // does nothing more.
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();
}

juce::AudioProcessorParameter* LoadedPlugin::parameter (const juce::String& idOrName) const
{
    // The plug-in's id at table index i is taken as the host's parameter i; this relies on the
    // host listing the plug-in's own parameters first, in table order.
    for (int i = 0; i < tinar::kNumParameters; ++i)
        if (idOrName == tinar::kParameterIds[i])
            return instance->getParameters()[i];
    for (auto* p : instance->getParameters())
        if (p->getName (100) == idOrName)
            return p;
    return nullptr;
}

double LoadedPlugin::plain (const char* id) const
{
    for (int i = 0; i < tinar::kNumParameters; ++i)
        if (juce::String (tinar::kParameterIds[i]) == id)
        {
            const auto& spec = tinar::kParameterSpecs[i];
            // The range is rebuilt from the table's start, end, interval and skew, so the host's
            // normalised value converts to the plain value the plug-in uses.
            const auto range = juce::NormalisableRange<double> (spec.start, spec.end, spec.interval, spec.skew);
            return range.convertFrom0to1 (instance->getParameters()[i]->getValue());
        }
    return std::nan ("");
}

Signal LoadedPlugin::render (double seconds, juce::MidiBuffer midi)
{
    Signal out;
    juce::AudioBuffer<float> buffer (2, kBlock);
    // Whole blocks only, so the output can be longer than asked: 0.05 s is 2400 samples, which is
    // 4.69 blocks, so 5 blocks and 2560 samples. 0.8 s is exactly 75 blocks.
    const int blocks = static_cast<int> (std::ceil (seconds * kRate / kBlock));
    for (int b = 0; b < blocks; ++b)
    {
        // Each block starts silent, so what is kept is only what the plug-in wrote.
        buffer.clear();
        instance->processBlock (buffer, midi);
        // Clearing after the first block means the events are delivered once, at their sample
        // positions in block 0.
        midi.clear();
        for (int i = 0; i < kBlock; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

Signal LoadedPlugin::renderNote (double seconds)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    const auto out = render (seconds, midi);
    juce::MidiBuffer off;
    // All-notes-off, then 4 discarded blocks (2048 samples, about 43 ms) for the release, so the
    // next render starts near silence.
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int b = 0; b < 4; ++b)
    {
        buffer.clear();
        instance->processBlock (buffer, off);
        off.clear();
    }
    return out;
}

std::unique_ptr<juce::XmlElement> LoadedPlugin::stateXml() const
{
    return host::stateXml (*instance);
}

std::vector<double> LoadedPlugin::stateList (const char* key) const
{
    std::vector<double> values;
    if (const auto xml = stateXml())
        for (const auto& piece : juce::StringArray::fromTokens (xml->getStringAttribute (key), ",", ""))
            values.push_back (piece.getDoubleValue());
    return values;
}

//==============================================================================
DirtyNotices::DirtyNotices (juce::AudioProcessor& p) : processor (p)
{
    processor.addListener (this);
}

DirtyNotices::~DirtyNotices()
{
    processor.removeListener (this);
}

void DirtyNotices::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Only non-parameter changes count; parameter edits also reach this listener but are ignored.
    if (details.nonParameterStateChanged)
        ++count;
}

//==============================================================================
HostWindow::HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft)
{
    editor.reset (plugin.createEditor());
    // Without an editor the frame is never put on the desktop.
    if (editor == nullptr)
        return;
    frame.setOpaque (true);
    frame.addAndMakeVisible (*editor);
    frame.setBounds (topLeft.x, topLeft.y, editor->getWidth(), editor->getHeight());
    // With no style flags the frame becomes a bare top-level window without a title bar, so the
    // editor starts exactly at topLeft.
    frame.addToDesktop (0);
    frame.setVisible (true);
    // Waits until X reports the native window viewable, then gives 100 ms for the first paint.
    pumpUntil ([this] { return isOnScreen(); });
    pump (100);
}

HostWindow::~HostWindow()
{
    editor.reset();
    frame.removeFromDesktop();
}

bool HostWindow::isOnScreen() const
{
    auto* peer = frame.getPeer();
    // On X the peer's native handle is the window id that xtest::isViewable queries.
    return peer != nullptr && xtest::isViewable (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
}

void HostWindow::setSize (int width, int height)
{
    editor->setSize (width, height);
    // The frame takes the editor's size after the call, not the requested one, since the editor
    // may constrain it.
    frame.setSize (editor->getWidth(), editor->getHeight());
    pump (200);
}

float HostWindow::scale() const
{
    // For example, a 1920-wide editor gives 2.0 and a 672-wide one gives 0.7.
    return static_cast<float> (editor->getWidth()) / kDesignWidth;
}

juce::Point<int> HostWindow::screenPoint (juce::Point<float> design) const
{
    // For example, with the frame at (40, 40) and scale 2, design (708, 21) maps to (1456, 82).
    return frame.getScreenPosition() + (design * scale()).roundToInt();
}

juce::Point<int> HostWindow::screenCentre (juce::Rectangle<int> design) const
{
    return screenPoint (design.getCentre().toFloat());
}

juce::Image HostWindow::grab() const
{
    return grabScreen (frame.getScreenBounds());
}

juce::Image HostWindow::grab (juce::Rectangle<int> design) const
{
    return grabScreen ({ screenPoint (design.getTopLeft().toFloat()), screenPoint (design.getBottomRight().toFloat()) });
}

//==============================================================================
void moveTo (juce::Point<int> screen)
{
    xtest::motion (screen.x, screen.y);
    // Sync makes the X server process the motion before the loop runs, so the editor's hover state
    // is settled after 25 ms.
    xtest::sync();
    pump (25);
}

void moveAway()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    // Two pixels inside the bottom-right corner, still on the screen.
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
    pump (20);
}

void showPage (const HostWindow& window, juce::Point<int> screenTab)
{
    const auto before = window.grab();
    // The same page area PagesAsPictures uses. More than 400 changed pixels means another page
    // shows; a timeout is not reported here.
    const auto pageArea = scaled ({ 0, 50, 960, 425 }, window.scale());
    click (screenTab);
    moveAway();
    window.grabWhen ([&] (const juce::Image& p) { return differingPixels (p, before, pageArea) > 400; });
}

void drag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    moveTo (from);
    press();
    for (int i = 1; i <= steps; ++i)
        moveTo (from + (to - from) * i / steps);
    release();
}

bool chooseFromMenu (juce::Point<int> boxCentre, int index, int itemCount)
{
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    // The topmost window before the click is the baseline; a menu is recognised as that topmost
    // window changing its bounds.
    xtest::topmostWindowBounds (x0, y0, w0, h0);
    click (boxCentre);
    int x = 0, y = 0, w = 0, h = 0;
    if (! pumpUntil ([&] { return xtest::topmostWindowBounds (x, y, w, h) && (x != x0 || y != y0 || w != w0 || h != h0); }))
        return false;
    pump (100);
    // Rows are taken as equal. For example, h = 78 with 3 items puts index 1 at y + 39.
    const juce::Point<int> item { x + w / 2, y + static_cast<int> ((static_cast<float> (index) + 0.5f) * static_cast<float> (h) / static_cast<float> (itemCount)) };
    moveTo (item);
    pump (400); // menus ignore a release within their first quarter second
    click (item);
    // Success means the topmost window is back to its earlier bounds, i.e. the menu closed.
    return pumpUntil ([&] { return xtest::topmostWindowBounds (x, y, w, h) && x == x0 && y == y0 && w == w0 && h == h0; });
}

//==============================================================================
juce::File renderFolder()
{
    auto dir = renderDirectory();
    // A default-constructed File from renderDirectory means no directory was given.
    return dir == juce::File() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : dir;
}

bool savePng (const juce::Image& image, const juce::String& name)
{
    return tinar::test::savePng (image, renderFolder(), name);
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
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

juce::Image grabScreen()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    return grabScreen ({ 0, 0, w, h });
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int threshold)
{
    int n = 0;
    // Clipped to both images, so images of different sizes are compared only where they overlap.
    // Alpha is never compared.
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

int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The sum runs from 0 to 765 for white.
            best = std::max (best, p.getRed() + p.getGreen() + p.getBlue());
        }
    return best;
}

juce::Rectangle<int> scaled (juce::Rectangle<int> design, float s)
{
    // Rounds outward. For example, the lane {20, 240, 920, 232} at 0.7 becomes {14, 168, 644,
    // 163}, because its bottom 330.4 grows to 331.
    return design.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
}

} // namespace tinar::test::host
