// A file drag from another program, spoken over the X drag-and-drop protocol on a display
// connection of its own, so the editor receives it exactly as it receives one from a file manager.
// Like a real source it moves on only after the target has answered every message that asks for
// a status reply (the enter as well as each position): the caller runs the application's loop
// with service() until isAwaitingStatus() is false before the next move or the drop.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tinar::test::xdnd
{

class FileDrag
{
public:
    /** Absolute paths of the files carried. */
    explicit FileDrag (const std::vector<std::string>& paths);
    ~FileDrag();

    /** False when there is no display. */
    bool isOpen() const;

    /** Moves the drag over the screen point: enters the drag-aware window there, leaving the last
        one. Each message has reached the display server when a call returns. */
    void moveTo (int screenX, int screenY);

    /** Leaves the window it is over without dropping. */
    void leave();

    /** Drops on the window it is over. */
    void drop();

    /** Answers the target (its data requests and status replies); call it while the application runs its loop. */
    void service();

    /** The target still owes a status reply to an enter or a position sent to it. */
    bool isAwaitingStatus() const;

    /** The target said it has finished with a drop. */
    bool isFinished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tinar::test::xdnd
