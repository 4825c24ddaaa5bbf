#include "platform/SmallFileReading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar::platform
{

namespace
{
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

SmallFileRead readSmallRegularFile (const juce::File& file, size_t maxBytes, std::string& bytes)
{
    Descriptor in;
    in.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENXIO ? SmallFileRead::notRegularFile : SmallFileRead::unreadable;

    struct stat info {};
    if (::fstat (in.fd, &info) != 0)
        return SmallFileRead::unreadable;
    if (! S_ISREG (info.st_mode))
        return SmallFileRead::notRegularFile;
    if (static_cast<std::uintmax_t> (info.st_size) > maxBytes)
        return SmallFileRead::tooLarge;

    // Sized for what the file holds now; a file that grows while it is read is followed up to one
    // byte past the cap, which tells it is too large.
    std::string data (static_cast<size_t> (info.st_size) + 1, '\0');
    size_t got = 0;
    for (;;)
    {
        if (got == data.size())
        {
            if (data.size() > maxBytes)
                break;
            data.resize (std::min (data.size() * 2, maxBytes + 1));
        }
        const auto n = ::read (in.fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SmallFileRead::unreadable;
        if (n == 0)
            break;
        got += static_cast<size_t> (n);
    }
    if (got > maxBytes)
        return SmallFileRead::tooLarge;
    data.resize (got);
    bytes = std::move (data);
    return SmallFileRead::ok;
}

} // namespace tinar::platform
