// A lock shared by every plug-in instance of this user, in any process, held on a lock file.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tinar::platform
{

/** An exclusive flock on a file (created 0600 when missing, never through a link). Each object
    is its own holder: two in one process exclude each other like two in two processes. The
    lock file is never deleted, since removing it would let a late comer lock a new file while
    another still holds the old one. Released when the object goes. */
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock (const juce::File& lockFile);
    ~ExclusiveFileLock();

    /** Takes the lock if nobody holds it; never waits. */
    bool tryLock();

    /** Waits for the lock, polling `shouldGiveUp` between attempts; false when it gave up or
        the lock file cannot be opened. */
    bool lock (const std::function<bool()>& shouldGiveUp);

    bool isLocked() const noexcept { return locked; }

private:
    int fd = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
};

} // namespace tinar::platform
