// The X server's test extension: a pointer and keyboard the tests press like a user. Kept apart
// from the JUCE code because the X headers define macros that clash with it.
#pragma once

#include <vector>

namespace tinar::test::xtest
{

/** Opens our own connection to the display; false when there is none or it lacks XTest. */
bool open();
void close();

void motion (int screenX, int screenY);
void button (int number, bool down);
enum class Modifier { shift, alt };
void key (Modifier modifier, bool down);

/** Presses and lets go the key of an X keysym name ("Return", "Escape", "a", "space"); false when
    the display's keyboard has no such key. */
bool tapKey (const char* keysymName);

/** Waits until the server has handled every request sent so far. */
void sync();

/** True when the window is mapped and viewable. */
bool isViewable (unsigned long window);

void screenSize (int& width, int& height);

/** The bounds on the screen of the window that has the keyboard focus; false when none has. */
bool focusedWindowBounds (int& x, int& y, int& width, int& height);

/** True when a window manager announces itself on the display (the EWMH check window on the root). */
bool windowManagerRunning();

/** How many children of the root window are mapped and viewable: the windows on screen. */
int viewableTopLevelWindows();

/** The bounds on the screen of the topmost mapped and viewable top-level window (a menu just
    opened sits above the window it was opened from); false when there is none. */
bool topmostWindowBounds (int& x, int& y, int& width, int& height);

/** The screen's pixels in (x, y, width, height) as 0xAARRGGBB, row by row, alpha opaque; false when
    the area is not all on the screen. */
bool grabScreen (int x, int y, int width, int height, std::vector<unsigned int>& argb);

} // namespace tinar::test::xtest
