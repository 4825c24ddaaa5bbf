#include "platform/ExclusiveFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tinar::platform
{

namespace
{
constexpr int kPollMs = 20;
}

ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile)
{
    if (lockFile != juce::File())
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (fd >= 0)
        ::close (fd);   // also releases the lock
}

bool ExclusiveFileLock::tryLock()
{
    if (! locked && fd >= 0)
    {
        int result = 0;
        while ((result = ::flock (fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
        {
        }
        locked = result == 0;
    }
    return locked;
}

bool ExclusiveFileLock::lock (const std::function<bool()>& shouldGiveUp)
{
    // Polled rather than blocking, so a job asked to stop is never held here by another holder.
    while (fd >= 0 && ! tryLock())
    {
        if (shouldGiveUp())
            return false;
        juce::Thread::sleep (kPollMs);
    }
    return locked;
}

} // namespace tinar::platform
