// A lock shared by every plug-in instance of this user, in any process, held on a lock file.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tinar::platform
{

/** An exclusive flock on a file (created 0600 when missing, never through a link). Each object
    is its own holder: two in one process exclude each other like two in two processes. The
    lock file is never deleted, since removing it would let a late comer lock a new file while
    another still holds the old one. A lock file that is not this user's own private regular file
    is refused: whoever else can open it can hold it for ever. Released when the object goes. */
class ExclusiveFileLock
{
public:
    enum class Result
    {
        locked,
        stopped,    // `shouldGiveUp` said so
        timedOut,   // someone else held it for the whole wait
        refused     // not our own private lock file, or it cannot be opened
    };

    explicit ExclusiveFileLock (const juce::File& lockFile);
    ~ExclusiveFileLock();

    /** Takes the lock if nobody holds it; never waits. */
    bool tryLock();

    /** Waits at most `timeoutMs` for the lock, polling `shouldGiveUp` between attempts. */
    Result lock (const std::function<bool()>& shouldGiveUp, int timeoutMs);

    /** True when the lock file is not ours to trust, or could not be opened at all. */
    bool isRefused() const noexcept { return fd < 0; }
    bool isLocked() const noexcept { return locked; }

private:
    int fd = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
};

} // namespace tinar::platform
