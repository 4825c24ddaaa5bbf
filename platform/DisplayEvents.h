// X events that JUCE's loop would leave waiting.
#pragma once

namespace tinar::platform
{

/**
    Delivers the events Xlib has already read off the editor's display connection. JUCE delivers
    X events when its loop sees the connection readable, but any request of its message thread
    that waits for a reply (the pointer position the tooltip window asks for at every tick, a
    window property) also reads the events that arrived before the reply into Xlib's queue; they
    then wait there until something else comes from the display, which after a drag from another
    program has left the window may be never. Call it from a timer on the message thread; it does
    nothing when the queue is empty or there is no display.
*/
void deliverQueuedDisplayEvents();

} // namespace tinar::platform
