// The test seam of the updater's long steps: hold one where it asks whether to stop.
#pragma once

#include "UpdaterTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tinar::test
{

/** Holds `step` where it asks its stop check, from the first ask at which `when` holds (any, without
    one), until the test lets it go or the step is told to stop. However long the step would take,
    it takes no time while held: a close during it returns without the test's release only if the
    close itself ended the hold. That the step then ended there, rather than going on with what is
    left of it, shows in how often it asked again (asksAfterStop) and in what it left behind.
    Process-wide: made before the manager whose step it holds, gone after it; `when` and the hold
    run on the worker. */
class StepHold
{
public:
    explicit StepHold (UpdateManager::Step stepToHold, std::function<bool()> whenToHold = {});
    ~StepHold();

    /** True once the step is held, within `timeoutMs`. */
    bool waitUntilHeld (int timeoutMs = 60000) const;
    void release();

    bool isHeld() const { return held.load(); }
    bool wasReleased() const { return released.load(); }
    /** The thread the step was held on. */
    std::thread::id heldOn() const;
    /** How often the step asked again after its stop came at the hold, until the test let it go:
        once per entry or chunk when it went on, none or a few on its way out when it ended there. */
    int asksAfterStop() const { return afterStop.load(); }
    /** True when the step asked on the thread that made the hold, where it is never held. */
    bool askedOnMakingThread() const { return askedOnMaker.load(); }

private:
    void observe (UpdateManager::Step asking, const std::function<bool()>& shouldStop);

    const UpdateManager::Step step;
    const std::function<bool()> when;
    const UpdateManager::StepObserver observer;
    const std::thread::id maker = std::this_thread::get_id();
    std::atomic<bool> held { false }, released { false }, stopSeen { false }, askedOnMaker { false };
    std::atomic<int> afterStop { 0 };
    mutable std::mutex mutex;
    std::thread::id thread;
};

/** Destroys `manager` on a thread of its own, as a host closes the plug-in, while `hold` holds a
    step; true when that returned before the test let the step go. A close that waits on the held
    step is let go after `hangMs` (a hang detector, no measure of speed), so the test fails rather
    than hangs. */
bool closesWhileHeld (std::unique_ptr<UpdateManager>& manager, StepHold& hold, int hangMs = 60000);

} // namespace tinar::test
