// A file drag from another program, spoken over the X drag-and-drop protocol on a display
// connection of its own, so the editor receives it exactly as it receives one from a file manager.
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

    /** Moves the drag over the screen point: enters the drag-aware window there, leaving the last one. */
    void moveTo (int screenX, int screenY);

    /** Leaves the window it is over without dropping. */
    void leave();

    /** Drops on the window it is over. */
    void drop();

    /** Answers the target (its data requests and status replies); call it while the application runs its loop. */
    void service();

    /** The target said it has finished with a drop. */
    bool isFinished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tinar::test::xdnd
