// The X server's test extension: a pointer and keyboard the tests press like a user. Kept apart
// from the JUCE code because the X headers define macros that clash with it.
#pragma once

namespace tinar::test::xtest
{

/** Opens our own connection to the display; false when there is none or it lacks XTest. */
bool open();
void close();

void motion (int screenX, int screenY);
void button (int number, bool down);
enum class Modifier { shift, alt };
void key (Modifier modifier, bool down);

/** Waits until the server has handled every request sent so far. */
void sync();

/** True when the window is mapped and viewable. */
bool isViewable (unsigned long window);

void screenSize (int& width, int& height);

} // namespace tinar::test::xtest
