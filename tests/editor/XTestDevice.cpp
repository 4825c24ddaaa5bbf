/*
 * Drives the X server's test extension through one connection held in a file-level display
 * pointer, which keeps the X headers apart from the JUCE code. open() must succeed before any
 * other call, because the other calls use that pointer without checking it; close() drops it. Each
 * faked event is flushed so that it leaves at once, and sync() waits until the server has handled
 * it. X errors are logged, at most five of them, and are otherwise ignored.
 */
#include "XTestDevice.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

namespace tinar::test::xtest
{

namespace
{
Display* display = nullptr;

// Xlib's own handler ends the process. Without a window manager the server lacks some atoms JUCE
// names in window properties; a host keeps running past such errors, and so does the test.
int reportError (Display*, XErrorEvent* error)
{
    static int reported = 0;
    // Only the first five errors are printed, so a run that hits many does not flood stderr;
    // returning 0 lets the process go on.
    if (reported++ < 5)
        std::fprintf (stderr, "X error %d (request %d) ignored\n", error->error_code, error->request_code);
    return 0;
}
} // namespace

bool open()
{
    if (display != nullptr)
        return true;
    // The handler is process-wide in Xlib, so it also covers JUCE's own connection, and it stays
    // installed even if the open then fails.
    XSetErrorHandler (reportError);
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest no fake input is possible, so the connection is closed again and open()
    // reports false.
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
        return false;
    }
    return true;
}

void close()
{
    if (display != nullptr)
        XCloseDisplay (display);
    display = nullptr;
}

void motion (int screenX, int screenY)
{
    // Screen -1 means the screen the pointer is on, and the position is in absolute screen
    // coordinates.
    XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
    XFlush (display);
}

void button (int number, bool down)
{
    XTestFakeButtonEvent (display, static_cast<unsigned int> (number), down ? True : False, CurrentTime);
    XFlush (display);
}

void key (Modifier modifier, bool down)
{
    // Shift and Alt map to the left-hand keys, looked up as keycodes on this server.
    const auto code = XKeysymToKeycode (display, modifier == Modifier::shift ? XK_Shift_L : XK_Alt_L);
    XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
    XFlush (display);
}

void sync()
{
    XSync (display, False);
}

bool isViewable (unsigned long window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, static_cast<Window> (window), &attributes) == 0)
        return false;
    return attributes.map_state == IsViewable;
}

void screenSize (int& width, int& height)
{
    width = DisplayWidth (display, DefaultScreen (display));
    height = DisplayHeight (display, DefaultScreen (display));
}

} // namespace tinar::test::xtest
