#include "DrawingEditorFixture.h"

// After JUCE: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tinar::test
{

namespace
{
// Without a window manager the server has no WM_STATE atom, and JUCE, which only looks the atom up,
// could never see a window as minimised. Made before JUCE starts, the atom lets a test mark one so.
// The connection stays open: a server whose last client leaves resets and forgets its atoms.
Display* const atomKeeper = []
{
    Display* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        XInternAtom (display, "WM_STATE", False);
    return display;
}();
} // namespace

void setWindowIconic (juce::Component& topLevel, bool iconic)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const Atom wmState = XInternAtom (display, "WM_STATE", False);
    const auto window = static_cast<::Window> (reinterpret_cast<uintptr_t> (peer->getNativeHandle()));
    unsigned long state[2] = { static_cast<unsigned long> (iconic ? IconicState : NormalState), 0 };
    XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*> (state), 2);
    XSync (display, False);
    XCloseDisplay (display);
}

} // namespace tinar::test
