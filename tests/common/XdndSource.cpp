/*
 * Plays the source side of an XDND file drag over a connection of its own. The constructor makes a
 * hidden source window, interns the protocol's atoms, builds the text/uri-list of the files and
 * owns XdndSelection. moveTo enters, leaves and sends positions as the point crosses drag-aware
 * windows, and drop hands the data to the current target. service must be polled to answer the
 * target's selection request and to count its status and finished replies.
 */
#include "common/XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <cstring>

namespace tinar::test::xdnd
{

namespace
{
constexpr long kVersion = 3; // what JUCE 7 speaks; it refuses newer sources

std::string fileUri (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path)
    {
        if (std::isalnum (c) || std::strchr ("/-_.~", c) != nullptr)
            uri += static_cast<char> (c);
        else
        {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}
} // namespace

struct FileDrag::Impl
{
    Display* display = nullptr;
    Window source = 0, target = 0;
    Atom aware = 0, selection = 0, enter = 0, position = 0, status = 0, leaveAtom = 0, dropAtom = 0, finished = 0,
         actionCopy = 0, uriList = 0;
    std::string data;
    bool done = false;
    int repliesOwed = 0; // JUCE answers the enter as well as every position with a status reply

    // Every message carries the source window first, which the target answers and asks for the
    // selection through.
    void send (Window to, Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = to;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long> (source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent (display, to, False, NoEventMask, &e);
        XSync (display, False); // the server has passed it on to the target's connection
    }

    bool isAware (Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        const bool has = XGetWindowProperty (display, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &value) == Success
                         && type != None && count > 0;
        if (value != nullptr)
            XFree (value);
        return has;
    }

    /** The drag-aware window at a root point, searched from the top-level window down. */
    Window awareWindowAt (int x, int y)
    {
        Window from = DefaultRootWindow (display), child = 0;
        int localX = 0, localY = 0;
        // Descends at most eight levels, each time asking which child of `from` holds the point;
        // stops at the first aware one, or with None where no child holds it.
        for (int depth = 0; depth < 8; ++depth)
        {
            if (! XTranslateCoordinates (display, DefaultRootWindow (display), from, x, y, &localX, &localY, &child) || child == None)
                return None;
            if (isAware (child))
                return child;
            from = child;
        }
        return None;
    }
};

FileDrag::FileDrag (const std::vector<std::string>& paths) : impl (std::make_unique<Impl>())
{
    auto& d = *impl;
    d.display = XOpenDisplay (nullptr);
    if (d.display == nullptr)
        return;
    // Off the screen and never mapped: it exists only to own the selection and to receive replies.
    d.source = XCreateSimpleWindow (d.display, DefaultRootWindow (d.display), -10, -10, 1, 1, 0, 0, 0);
    const auto atom = [&d] (const char* name) { return XInternAtom (d.display, name, False); };
    d.aware = atom ("XdndAware");
    d.selection = atom ("XdndSelection");
    d.enter = atom ("XdndEnter");
    d.position = atom ("XdndPosition");
    d.status = atom ("XdndStatus");
    d.leaveAtom = atom ("XdndLeave");
    d.dropAtom = atom ("XdndDrop");
    d.finished = atom ("XdndFinished");
    d.actionCopy = atom ("XdndActionCopy");
    d.uriList = atom ("text/uri-list");
    // One URI a line, each ended by CRLF as text/uri-list requires.
    for (const auto& p : paths)
        d.data += fileUri (p) + "\r\n";
    XSetSelectionOwner (d.display, d.selection, d.source, CurrentTime);
    XFlush (d.display);
}

FileDrag::~FileDrag()
{
    if (impl->display == nullptr)
        return;
    XDestroyWindow (impl->display, impl->source);
    XCloseDisplay (impl->display);
}

bool FileDrag::isOpen() const { return impl->display != nullptr; }
bool FileDrag::isAwaitingStatus() const { return impl->repliesOwed > 0; }
bool FileDrag::isFinished() const { return impl->done; }

void FileDrag::moveTo (int x, int y)
{
    auto& d = *impl;
    if (d.display == nullptr)
        return;
    const Window w = d.awareWindowAt (x, y);
    // Crossing into another window, or off every aware one, leaves the old target first; a new one
    // is entered with the version in the top byte and the URI list as the only type.
    if (w != d.target)
    {
        leave();
        d.target = w;
        if (w != None)
        {
            d.send (w, d.enter, kVersion << 24, static_cast<long> (d.uriList), 0, 0);
            // Each enter and position awaits one status reply, so isAwaitingStatus tells when the
            // target has caught up.
            ++d.repliesOwed;
        }
    }
    if (d.target != None)
    {
        // The root point packs x into the high 16 bits and y into the low: (100, 50) gives
        // 0x00640032.
        d.send (d.target, d.position, 0, (static_cast<long> (x) << 16) | (y & 0xffff), CurrentTime, static_cast<long> (d.actionCopy));
        ++d.repliesOwed;
    }
}

void FileDrag::leave()
{
    auto& d = *impl;
    if (d.display == nullptr || d.target == None)
        return;
    d.send (d.target, d.leaveAtom, 0, 0, 0, 0);
    d.target = None;
    d.repliesOwed = 0;
}

void FileDrag::drop()
{
    auto& d = *impl;
    if (d.display == nullptr || d.target == None)
        return;
    // The target then asks for the selection and, once done, replies XdndFinished; service handles
    // both.
    d.send (d.target, d.dropAtom, 0, CurrentTime, 0, 0);
}

void FileDrag::service()
{
    auto& d = *impl;
    if (d.display == nullptr)
        return;
    // Handles only what is already queued, never blocking, so it can be polled beside the test's
    // message loop.
    while (XPending (d.display) > 0)
    {
        XEvent e {};
        XNextEvent (d.display, &e);
        if (e.type == SelectionRequest)
        {
            const auto& r = e.xselectionrequest;
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d.display;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // A reply with no property tells the requestor the conversion was refused; only the
            // URI list of XdndSelection is offered.
            reply.xselection.property = None;
            if (r.selection == d.selection && r.target == d.uriList)
            {
                // A requestor may name no property; the target atom then serves as the property,
                // as ICCCM allows.
                const Atom property = r.property != None ? r.property : r.target;
                XChangeProperty (d.display, r.requestor, property, d.uriList, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (d.data.data()), static_cast<int> (d.data.size()));
                reply.xselection.property = property;
            }
            XSendEvent (d.display, r.requestor, False, NoEventMask, &reply);
            XFlush (d.display);
        }
        else if (e.type == ClientMessage && e.xclient.message_type == d.status)
        {
            // Statuses from any window but the current target, or beyond those owed, are ignored.
            if (static_cast<Window> (e.xclient.data.l[0]) == d.target && d.repliesOwed > 0)
                --d.repliesOwed;
        }
        else if (e.type == ClientMessage && e.xclient.message_type == d.finished)
        {
            d.done = true;
            d.target = None;
            d.repliesOwed = 0;
        }
    }
}

} // namespace tinar::test::xdnd
