// The X11 declarations JUCE keeps behind this switch: its display and its table of Xlib calls.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DisplayEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tinar::platform
{

void deliverQueuedDisplayEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued (display, QueuedAlready);
    }
    // The callback the loop runs when the connection is readable: it delivers every queued event
    // and never waits for the display.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
#endif
}

} // namespace tinar::platform
