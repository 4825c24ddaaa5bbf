/*
 * Holds the chosen step of the updater's worker at its stop check. The constructor installs
 * `observer` for the whole process, and the destructor releases the hold before removing it.
 * `observe` holds once at most, polling every millisecond until released or told to stop, and
 * records which of the two ended it. Asks after a stop are then counted until release.
 * `closesWhileHeld` destroys the manager on a thread of its own and reports whether that returned
 * before release.
 */
#include "StepHold.h"

#include <chrono>

namespace tinar::test
{

StepHold::StepHold (UpdateManager::Step stepToHold, std::function<bool()> whenToHold)
    : step (stepToHold), when (std::move (whenToHold)),
      observer ([this] (UpdateManager::Step asking, const std::function<bool()>& shouldStop) { observe (asking, shouldStop); })
{
    UpdateManagerTestAccess::setStepObserver (&observer);
}

StepHold::~StepHold()
{
    // Released before the observer goes, so a held worker leaves its loop.
    release();
    UpdateManagerTestAccess::setStepObserver (nullptr);
}

void StepHold::observe (UpdateManager::Step asking, const std::function<bool()>& shouldStop)
{
    if (asking != step)
        return;
    if (std::this_thread::get_id() == maker)
    {
        askedOnMaker = true;   // held there, it would never be let go
        return;
    }
    if (stopSeen)
    {
        if (! released)
            ++afterStop;
        return;
    }
    if (held || released || (when && ! when()))
        return;

    {
        const std::lock_guard<std::mutex> sl (mutex);
        thread = std::this_thread::get_id();
    }
    held = true;
    while (! released && ! shouldStop())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // True only when `shouldStop`, not the test, ended the hold.
    stopSeen = ! released.load();
}

bool StepHold::waitUntilHeld (int timeoutMs) const
{
    return waitUntil ([this] { return held.load(); }, timeoutMs);
}

void StepHold::release()
{
    released = true;
}

std::thread::id StepHold::heldOn() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    return thread;
}

bool closesWhileHeld (std::unique_ptr<UpdateManager>& manager, StepHold& hold, int hangMs)
{
    std::atomic<bool> closed { false };
    std::thread closer ([&] { manager.reset(); closed = true; });
    const bool returned = waitUntil ([&] { return closed.load(); }, hangMs);
    const bool whileHeld = returned && ! hold.wasReleased();
    // Lets a close that waits on the step go on, so `join` can return.
    hold.release();
    closer.join();
    return whileHeld;
}

} // namespace tinar::test
