/*
 * Keeps one Xlib connection, made by open() and used by every other function without a check, so
 * open() must have returned true first. Through it, the functions fake pointer and key events with
 * XTest and query focus, the window tree, the window manager's check window and the screen's
 * pixels. Each faked event is flushed at once, so the server gets them in the order sent; sync()
 * waits until it has handled them.
 */
#include "common/XTestDevice.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

namespace tinar::test::xtest
{

namespace
{
// Null until open() succeeds, and again after close() or when the display lacks XTest.
Display* display = nullptr;

// Xlib's own handler ends the process. Without a window manager the server lacks some atoms JUCE
// names in window properties; a host keeps running past such errors, and so does the test.
int reportError (Display*, XErrorEvent* error)
{
    // Only the first five errors are printed, so a run that hits many does not flood the log;
    // returning 0 lets Xlib carry on.
    static int reported = 0;
    if (reported++ < 5)
        std::fprintf (stderr, "X error %d (request %d) ignored\n", error->error_code, error->request_code);
    return 0;
}
} // namespace

bool open()
{
    // A second open() keeps the existing connection, so calls need not be paired with close().
    if (display != nullptr)
        return true;
    // Set before connecting, so errors from the very first requests reach reportError too.
    XSetErrorHandler (reportError);
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest no input can be faked, so the connection is dropped and open() fails.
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
    const auto code = XKeysymToKeycode (display, modifier == Modifier::shift ? XK_Shift_L : XK_Alt_L);
    XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
    XFlush (display);
}

bool tapKey (const char* keysymName)
{
    const auto sym = XStringToKeysym (keysymName);
    // An unknown name and a keysym that no key produces both end as keycode 0, which the caller
    // sees as false.
    const auto code = sym == NoSymbol ? 0 : XKeysymToKeycode (display, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XFlush (display);
    return true;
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

namespace
{
/** The window that a window property names, or 0 when it holds none. */
Window windowProperty (Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    // Takes only one 32-bit item of type WINDOW; a property of another type, format or length
    // gives 0 rather than a misread value.
    if (XGetWindowProperty (display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success
        && type == XA_WINDOW && format == 32 && items == 1 && data != nullptr)
        named = *reinterpret_cast<Window*> (data);
    if (data != nullptr)
        XFree (data);
    return named;
}
} // namespace

bool focusedWindowBounds (int& x, int& y, int& width, int& height)
{
    Window focus = 0, child = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    XWindowAttributes attributes {};
    // PointerRoot (focus follows the pointer) and None name no window whose bounds could be read.
    if (focus == None || focus == PointerRoot || XGetWindowAttributes (display, focus, &attributes) == 0)
        return false;
    // Translating the focus window's origin to the root gives its place on the screen, whatever
    // windows it is nested in.
    if (XTranslateCoordinates (display, focus, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool windowManagerRunning()
{
    // With True as the last argument nothing is interned: if no client ever made the atom, no
    // manager ever announced itself.
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    // A manager that has gone may leave the root's property behind; its check window names itself only while it lives.
    const Window child = windowProperty (DefaultRootWindow (display), check);
    return child != 0 && windowProperty (child, check) == child;
}

int viewableTopLevelWindows()
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    int viewable = 0;
    for (unsigned int i = 0; i < count; ++i)
        viewable += isViewable (children[i]) ? 1 : 0;
    if (children != nullptr)
        XFree (children);
    return viewable;
}

bool topmostWindowBounds (int& x, int& y, int& width, int& height)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    // XQueryTree lists the children bottom to top.
    for (unsigned int i = count; i-- > 0 && ! found;)
    {
        // Walking from the top down, the first viewable child ends the loop; a child of the root
        // has root-relative x and y, which are screen coordinates.
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
        {
            x = attributes.x;
            y = attributes.y;
            width = attributes.width;
            height = attributes.height;
            found = true;
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

bool grabScreen (int x, int y, int width, int height, std::vector<unsigned int>& argb)
{
    int screenWidth = 0, screenHeight = 0;
    screenSize (screenWidth, screenHeight);
    // Refuses empty areas and any part off the screen: on a 1024-wide screen, x 1000 with width 30
    // ends at 1030 and is refused.
    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width > screenWidth || y + height > screenHeight)
        return false;
    XSync (display, False);
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, static_cast<unsigned int> (width),
                             static_cast<unsigned int> (height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    argb.resize (static_cast<size_t> (width) * static_cast<size_t> (height));
    // Counts the trailing zero bits of a channel mask: 0xff0000 gives 16, 0xff00 gives 8.
    const auto shiftOf = [] (unsigned long mask) { int s = 0; while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++s; } return s; };
    const int rs = shiftOf (image->red_mask), gs = shiftOf (image->green_mask), bs = shiftOf (image->blue_mask);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            const unsigned long p = XGetPixel (image, col, row);
            // Each channel is shifted down to bit 0 and kept to 8 bits, then repacked as opaque
            // 0xAARRGGBB whatever the server's own pixel layout.
            const unsigned int r = static_cast<unsigned int> ((p & image->red_mask) >> rs) & 0xff;
            const unsigned int g = static_cast<unsigned int> ((p & image->green_mask) >> gs) & 0xff;
            const unsigned int b = static_cast<unsigned int> ((p & image->blue_mask) >> bs) & 0xff;
            argb[static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (col)] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    XDestroyImage (image);
    return true;
}

} // namespace tinar::test::xtest
