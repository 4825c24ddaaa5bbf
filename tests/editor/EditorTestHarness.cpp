/*
 * Implements the editor-test harness: message-loop helpers, pixel queries on grabbed images, a
 * contact sheet that tiles captioned images, a real desktop window hosting one component, an
 * offline block renderer for a processor, and a pointer driven through the XTest wrapper. Each
 * pointer action sends its X request, flushes it with xtest::sync, then pumps the message loop
 * until a global mouse listener has counted the resulting JUCE event. Tests therefore see
 * component state after the event has been handled. EditorTest creates the Pointer in SetUp and
 * moves it off every window. It destroys the Pointer in TearDown, which lets go of anything still
 * held.
 */
#include "EditorTestHarness.h"

#include "common/MessagePump.h"
#include "common/PngFile.h"
#include "common/XTestDevice.h"
#include "editor/Palette.h"

namespace tinar::test
{

//==============================================================================
void pumpMessages (int ms)
{
    runMessageLoopFor (ms);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // Returns runMessageLoopUntil's result unchanged: true when the condition held before the
    // timeout.
    return runMessageLoopUntil (condition, timeoutMs);
}

//==============================================================================
juce::File renderDirectory()
{
    // The folder comes from the TINAR_EDITOR_RENDER_DIR preprocessor definition.
    return juce::File (TINAR_EDITOR_RENDER_DIR);
}

bool savePng (const juce::Image& image, const juce::String& name)
{
    // Delegates to the three-argument overload from common/PngFile.h with the render folder filled
    // in.
    return savePng (image, renderDirectory(), name);
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    // Invalid images and out-of-range points give transparent black, so a caller cannot tell such
    // a point from a real fully transparent black pixel.
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return juce::Colours::transparentBlack;
    return image.getPixelAt (x, y);
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    // Clipping first keeps every BitmapData read inside the image; an area wholly outside gives an
    // empty rectangle and a count of 0.
    const auto clipped = area.getIntersection (image.getBounds());
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (test (data.getPixelColour (x, y)))
                ++count;
    return count;
}

juce::Rectangle<int> boundsOfPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    // Starts with an inverted box (left and top at the far edge, right and bottom at -1) so the
    // first match sets all four. Example: matches at (3,5) and (7,2) end with left 3, right 7, top
    // 2, bottom 5, giving {3, 2, 5, 4} since the edges are inclusive.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (data.getPixelColour (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    // right stays -1 only when nothing matched, which includes an empty image.
    if (right < 0)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    // Example: (255,0,0,255) against (250,10,0,255) differs by 5, 10, 0 and 0, so the result is
    // 10.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

//==============================================================================
void ContactSheet::add (const juce::String& caption, const juce::Image& image)
{
    // Each cell records the row current when it is added; newRow only changes where later cells
    // go.
    cells.push_back ({ caption, image, row });
}

void ContactSheet::newRow()
{
    ++row;
}

juce::Image ContactSheet::render() const
{
    // All spacing scales with the sheet: at scale 2 the gap is 24, the caption band 28 and the
    // minimum cell width 120.
    const int gap = juce::roundToInt (12.0f * sheetScale);
    const int captionHeight = juce::roundToInt (14.0f * sheetScale);

    // Lay the cells out row by row.
    std::vector<juce::Rectangle<int>> places;
    // Starting from the first cell's row means no empty band appears if newRow was called before
    // the first add, and several newRow calls in a row still start only one new line.
    int x = gap, y = gap, rowHeight = 0, width = 0, currentRow = cells.empty() ? 0 : cells.front().row;
    for (const auto& cell : cells)
    {
        if (cell.row != currentRow)
        {
            y += rowHeight + gap;
            x = gap;
            rowHeight = 0;
            currentRow = cell.row;
        }
        // A cell is at least 60 units wide so a narrow image still leaves room for its caption.
        // Example at scale 1: images 100 and 50 wide in one row sit at x 12 and 124, the second
        // widened to 60, leaving width 196.
        const int w = juce::jmax (cell.image.getWidth(), juce::roundToInt (60.0f * sheetScale));
        places.emplace_back (x, y, w, captionHeight + cell.image.getHeight());
        x += w + gap;
        // width includes the trailing gap after the last cell of the widest row, which forms the
        // right margin.
        width = juce::jmax (width, x);
        rowHeight = juce::jmax (rowHeight, captionHeight + cell.image.getHeight());
    }
    // With no cells this is gap + gap and width stays 0; the jmax below turns that into a
    // 1-pixel-wide image.
    const int height = y + rowHeight + gap;

    juce::Image sheet (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    juce::Graphics g (sheet);
    g.fillAll (Palette::background);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f * sheetScale, juce::Font::plain));
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& place = places[i];
        g.setColour (juce::Colours::grey);
        // Captions sit in the band above each image and are shortened with an ellipsis when wider
        // than the cell.
        g.drawText (cells[i].caption, place.withHeight (captionHeight), juce::Justification::centredLeft, true);
        g.drawImageAt (cells[i].image, place.getX(), place.getY() + captionHeight);
    }
    return sheet;
}

//==============================================================================
struct TestWindow::Host : juce::Component
{
    // Holds the caller's component by reference; it is added as a child, never owned.
    explicit Host (juce::Component& c) : content (c) { addAndMakeVisible (content); }
    // The host is marked opaque, so it must fill every pixel itself.
    void paint (juce::Graphics& g) override { g.fillAll (Palette::background); }
    // Keeps the content filling the window, so setContentSize resizes both.
    void resized() override { content.setBounds (getLocalBounds()); }
    juce::Component& content;
};

namespace
{
constexpr int kWindowLeft = 40, kWindowTop = 40;
}

TestWindow::TestWindow (juce::Component& c, int width, int height, juce::LookAndFeel* lookAndFeel)
    : host (std::make_unique<Host> (c)), content (c)
{
    // The look-and-feel is set before the window reaches the desktop so the first paint already
    // uses it; children inherit it from the host.
    host->setLookAndFeel (lookAndFeel);
    host->setOpaque (true);
    host->setBounds (kWindowLeft, kWindowTop, width, height);
    host->addToDesktop (0);
    host->setVisible (true);
    host->toFront (false);
    // Waits, up to pumpUntil's default timeout, for the window to be mapped, then gives the first
    // paints 30 ms before a test grabs or clicks.
    pumpUntil ([this] { return isOnScreen(); });
    pumpMessages (30);
}

TestWindow::~TestWindow()
{
    // The content belongs to the caller and outlives this window, so it is detached before the
    // host goes.
    host->removeChildComponent (&content);
    host->removeFromDesktop();
    // Cleared after leaving the desktop so the host keeps no pointer to a look-and-feel the caller
    // may destroy next.
    host->setLookAndFeel (nullptr);
    pumpMessages (10);
}

void TestWindow::setContentSize (int width, int height)
{
    host->setSize (width, height);
    // Resizing goes through the host, whose resized() sizes the content; the pump lets layout and
    // repaint finish.
    pumpMessages (30);
}

bool TestWindow::isOnScreen() const
{
    auto* peer = host->getPeer();
    // All three must hold: a native peer exists, JUCE considers the host showing, and
    // xtest::isViewable accepts the peer's native handle passed as an unsigned long.
    return peer != nullptr && host->isShowing()
           && xtest::isViewable (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
}

juce::Component& TestWindow::getHost()
{
    return *host;
}

juce::Image TestWindow::grab (juce::Component& component, float scale)
{
    // Converts the component's bounds into host coordinates so the snapshot covers exactly it,
    // painted by the host with the background and all children.
    const auto area = host->getLocalArea (&component, component.getLocalBounds());
    return host->createComponentSnapshot (area, true, scale);
}

juce::Image TestWindow::grab (float scale)
{
    return host->createComponentSnapshot (host->getLocalBounds(), true, scale);
}

juce::Component* newestWindowOtherThan (juce::Component& except)
{
    auto& desktop = juce::Desktop::getInstance();
    // Scans desktop components from the last index down and returns the first visible one that is
    // not except; nullptr when there is none.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &except && c->isVisible())
            return c;
    return nullptr;
}

//==============================================================================
Signal renderBlocks (juce::AudioProcessor& processor, int blockSize, double sampleRate, double seconds, juce::MidiBuffer midi)
{
    Signal out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    // The block count rounds up, so the output can be longer than asked: 0.1 s at 48000 Hz in
    // 512-sample blocks is 4800 / 512 = 9.375, so 10 blocks and 5120 samples.
    const int blocks = static_cast<int> (std::ceil (seconds * sampleRate / blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        // Cleared every block so the processor starts each block from silence rather than its
        // previous output.
        buffer.clear();
        processor.processBlock (buffer, midi);
        // midi goes out with the first block only; later blocks get an empty buffer. Only channel
        // 0 is kept, blockSize samples per block.
        midi.clear();
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

//==============================================================================
struct Pointer::Impl : juce::MouseListener
{
    Impl()
    {
        // When xtest::open fails no listener is registered, and the destructor removes it only in
        // the matching case.
        available = xtest::open();
        if (available)
            juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    ~Impl() override
    {
        if (available)
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    // Called for every mouse event JUCE delivers anywhere on the desktop; the counters are what
    // Pointer's waits compare against, and lastScreen is what moveToScreen waits for.
    void record (const juce::MouseEvent& e, int kind)
    {
        ++events;
        lastKind = kind;
        lastScreen = e.getScreenPosition();
        if (kind == down) ++downs;
        if (kind == up) ++ups;
        if (kind == wheel) ++wheels;
    }

    void mouseMove (const juce::MouseEvent& e) override { record (e, move); }
    // Enter and drag count as moves so a move that crosses into a component or happens with a
    // button held still satisfies moveToScreen's wait.
    void mouseEnter (const juce::MouseEvent& e) override { record (e, move); }
    void mouseDrag (const juce::MouseEvent& e) override { record (e, move); }
    void mouseDown (const juce::MouseEvent& e) override { record (e, down); }
    void mouseUp (const juce::MouseEvent& e) override { record (e, up); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { record (e, wheel); }

    enum { move, down, up, wheel };
    bool available = false;
    // lastKind stays -1 until the first event arrives.
    int events = 0, downs = 0, ups = 0, wheels = 0, lastKind = -1;
    juce::Point<int> lastScreen;
    // The last point sent to the display, not read back; -1,-1 lets a first move to any on-screen
    // point go out.
    juce::Point<int> position { -1, -1 };
    // Indexed by the Button value 1..3; index 0 is unused.
    std::array<bool, 4> held {};
    // Index 0 is shift, 1 is alt.
    std::array<bool, 2> keys {};
};

Pointer::Pointer() : impl (std::make_unique<Impl>()) {}

Pointer::~Pointer()
{
    if (! impl->available)
        return;
    // Lets go of buttons and keys a test left down so the next test does not start with one held;
    // releaseKey returns at once for keys not held.
    for (int b = 1; b <= 3; ++b)
        if (impl->held[static_cast<size_t> (b)])
            release (static_cast<Button> (b));
    releaseKey (Key::shift);
    releaseKey (Key::alt);
    // Flushes and pumps so the releases reach the components before they are destroyed.
    xtest::sync();
    pumpMessages (20);
}

bool Pointer::isAvailable() const
{
    return impl->available;
}

void Pointer::moveToScreen (juce::Point<int> screen)
{
    // A repeat of the last point sent would produce no event, so waiting for one would only run
    // into the timeout.
    if (screen == impl->position)
        return;
    impl->position = screen;
    xtest::motion (screen.x, screen.y);
    xtest::sync();
    // Over one of our windows JUCE reports the move; elsewhere there is nothing to wait for.
    const bool overOurs = juce::Desktop::getInstance().findComponentAt (screen) != nullptr;
    // Waits up to 2 s for the listener to record exactly this screen point.
    if (overOurs)
        pumpUntil ([this, screen] { return impl->lastScreen == screen; }, 2000);
    pumpMessages (5);
}

void Pointer::moveTo (juce::Component& component, juce::Point<float> local)
{
    // Example: local (10.4, 3.6) in a component whose origin is at screen (100, 200) goes to (110,
    // 204).
    moveToScreen (component.localPointToGlobal (local).roundToInt());
}

void Pointer::moveAway()
{
    int w = 0, h = 0;
    xtest::screenSize (w, h);
    // Two pixels in from the bottom-right corner keeps the point on the screen.
    moveToScreen ({ w - 2, h - 2 });
    pumpMessages (20);
}

void Pointer::press (Button button)
{
    const int before = impl->downs;
    // Marked held before sending, so the destructor still releases it if the wait below times out.
    impl->held[static_cast<size_t> (button)] = true;
    xtest::button (static_cast<int> (button), true);
    xtest::sync();
    // The count is captured before sending, so an earlier down event cannot satisfy the wait.
    pumpUntil ([this, before] { return impl->downs > before; }, 2000);
    pumpMessages (5);
}

void Pointer::release (Button button)
{
    const int before = impl->ups;
    impl->held[static_cast<size_t> (button)] = false;
    xtest::button (static_cast<int> (button), false);
    xtest::sync();
    pumpUntil ([this, before] { return impl->ups > before; }, 2000);
    pumpMessages (5);
}

void Pointer::holdKey (Key key)
{
    // Key events do not reach the global mouse listener, so there is nothing to count; a fixed
    // pump stands in for the wait.
    impl->keys[key == Key::shift ? 0 : 1] = true;
    xtest::key (key == Key::shift ? xtest::Modifier::shift : xtest::Modifier::alt, true);
    xtest::sync();
    pumpMessages (10);
}

void Pointer::releaseKey (Key key)
{
    auto& held = impl->keys[key == Key::shift ? 0 : 1];
    // Makes the destructor's unconditional calls harmless for keys never held.
    if (! held)
        return;
    held = false;
    xtest::key (key == Key::shift ? xtest::Modifier::shift : xtest::Modifier::alt, false);
    xtest::sync();
    pumpMessages (10);
}

void Pointer::click (juce::Component& component, juce::Point<float> local, Button button)
{
    moveTo (component, local);
    press (button);
    release (button);
}

void Pointer::doubleClick (juce::Component& component, juce::Point<float> local)
{
    moveTo (component, local);
    // Button 1 is the left button; held is left untouched because each press is released at once.
    const int before = impl->ups;
    // Sent together, so the server stamps them well inside the double-click interval.
    for (int i = 0; i < 2; ++i)
    {
        xtest::button (1, true);
        xtest::button (1, false);
    }
    xtest::sync();
    // Both ups must arrive, so the component has seen the complete double-click.
    pumpUntil ([this, before] { return impl->ups >= before + 2; }, 2000);
    pumpMessages (20);
}

void Pointer::drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps)
{
    moveTo (component, from);
    press();
    for (int i = 1; i <= steps; ++i)
        moveTo (component, from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)));
    release();
}

void Pointer::scroll (juce::Component& component, juce::Point<float> local, int notches)
{
    moveTo (component, local);
    // X reports wheel notches as presses of buttons 4 (up) and 5 (down); with notches 0 the loop
    // does not run.
    const int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs (notches); ++i)
    {
        const int before = impl->wheels;
        xtest::button (button, true);
        xtest::button (button, false);
        xtest::sync();
        // Each notch waits for its own wheel event before the next one is sent.
        pumpUntil ([this, before] { return impl->wheels > before; }, 2000);
    }
    pumpMessages (5);
}

int Pointer::eventCount() const
{
    // Counts moves, downs, ups and wheels together.
    return impl->events;
}

//==============================================================================
void EditorTest::SetUp()
{
    pointer = std::make_unique<Pointer>();
    // A fatal assertion in SetUp fails the test and skips its body when XTest cannot be opened.
    ASSERT_TRUE (pointer->isAvailable()) << "No X display with the XTest extension: run the editor tests under "
                                            "xvfb-run -a (scripts/test.sh does)";
    // Starts each test with the pointer clear of the test windows, so no hover state carries over.
    pointer->moveAway();
}

void EditorTest::TearDown()
{
    // Destroying the Pointer releases anything still held and removes the global listener.
    pointer.reset();
}

} // namespace tinar::test
