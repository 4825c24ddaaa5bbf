#include "platform/ExclusiveFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar::platform
{

namespace
{
constexpr int kPollMs = 20;
}

ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile)
{
    if (lockFile == juce::File())
        return;

    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);

    // Planted by another user while the folder was open to others, or opened wider since: whoever
    // can open it can also hold it, so it is not trusted at all.
    struct stat info {};
    if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0))
    {
        ::close (fd);
        fd = -1;
    }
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

ExclusiveFileLock::Result ExclusiveFileLock::lock (const std::function<bool()>& shouldGiveUp, int timeoutMs)
{
    if (fd < 0)
        return Result::refused;

    // Polled rather than blocking, so a job asked to stop is never held here by another holder.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! tryLock())
    {
        if (shouldGiveUp())
            return Result::stopped;
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return Result::timedOut;
        juce::Thread::sleep (kPollMs);
    }
    return Result::locked;
}

} // namespace tinar::platform
