#include "platform/PlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tinar::platform
{

namespace
{
#if defined(__x86_64__)
constexpr const char* kBundleArch = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* kBundleArch = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* kBundleArch = "i386-linux";
#else
constexpr const char* kBundleArch = "unknown-linux";
#endif

constexpr size_t kCopyChunk = 65536;
// Written data is pushed to the disk every few MiB, so the final flush of a copy stays short on a
// slow disk and a stop between chunks takes effect soon.
constexpr size_t kSyncInterval = 4 << 20;

const char* path (const juce::File& f)
{
    return f.getFullPathName().toRawUTF8();
}

/** Copies all of `from` to `to` and flushes it to the disk; false on failure or when stopped. */
bool copyContents (int from, int to, const StopCheck& shouldStop)
{
    std::vector<char> buffer (kCopyChunk);
    size_t unsynced = 0;

    for (;;)
    {
        if (shouldStop && shouldStop())
            return false;
        if (unsynced >= kSyncInterval)
        {
            if (::fdatasync (to) != 0)
                return false;
            unsynced = 0;
        }

        const auto n = ::read (from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return ::fsync (to) == 0;
        if (! writeAll (to, buffer.data(), static_cast<size_t> (n)))
            return false;
        unsynced += static_cast<size_t> (n);
    }
}

/** A program found on PATH as a regular executable file; empty parts of PATH (the current
    folder) are not searched. */
std::string findOnPath (const char* program)
{
    const char* pathVariable = std::getenv ("PATH");
    const std::string paths = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;

    while (start <= paths.size())
    {
        const auto end = std::min (paths.find (':', start), paths.size());
        const auto folder = paths.substr (start, end - start);
        start = end + 1;

        if (folder.empty() || folder[0] != '/')
            continue;

        const auto candidate = folder + "/" + program;
        struct stat info {};
        if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }

    return {};
}
} // namespace

bool replaceFile (const juce::File& source, const juce::File& target)
{
    return ::rename (path (source), path (target)) == 0;
}

bool copyOverwrite (const juce::File& source, const juce::File& target, const StopCheck& shouldStop)
{
    const int from = ::open (path (source), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0)
        return false;

    struct stat info {};
    if (::fstat (from, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (from);
        return false;
    }

    // The temporary lies beside the target, so the final rename stays on one file system.
    auto tempPattern = target.getParentDirectory().getChildFile ("." + target.getFileName() + ".XXXXXX")
                           .getFullPathName().toStdString();
    const int to = ::mkostemp (tempPattern.data(), O_CLOEXEC);
    if (to < 0)
    {
        ::close (from);
        return false;
    }

    bool ok = ::fchmod (to, 0755) == 0 && copyContents (from, to, shouldStop);
    ok = (::close (to) == 0) && ok;
    ::close (from);
    ok = ok && ::rename (tempPattern.c_str(), path (target)) == 0;

    if (! ok)
        ::unlink (tempPattern.c_str());

    return ok;
}

bool deleteFile (const juce::File& file)
{
    struct stat info {};
    if (::lstat (path (file), &info) != 0 || S_ISDIR (info.st_mode))
        return false;

    return ::unlink (path (file)) == 0;
}

namespace
{
/** Starts xdg-open with `argument` as its one argument, from an argument vector (no shell), and
    reaps the process it forked; false when nothing could be started. */
bool startXdgOpen (const std::string& argument)
{
    const auto program = findOnPath ("xdg-open");
    if (program.empty())
        return false;

    // Everything the children use is prepared before fork: between fork and exec only
    // async-signal-safe calls run.
    const char* const argv[] = { program.c_str(), argument.c_str(), nullptr };

    const pid_t child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        // The middle process exits at once, so xdg-open (which may run as long as the file
        // browser) is adopted and reaped by init, and the caller reaps only this one.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execv (argv[0], const_cast<char* const*> (argv));
            ::_exit (127);
        }
        ::_exit (grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

bool openFolder (const juce::File& folder)
{
    struct stat info {};
    if (folder == juce::File() || ::stat (path (folder), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    return startXdgOpen (folder.getFullPathName().toStdString());
}

bool isOpenableUrl (const juce::String& url)
{
    const auto lower = url.toLowerCase();
    const int schemeLength = lower.startsWith ("https://") ? 8 : lower.startsWith ("http://") ? 7 : 0;
    if (schemeLength == 0 || url.length() <= schemeLength || url.length() > 2048)
        return false;

    // Printable ASCII only: blanks, control characters and anything else must arrive percent-encoded.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p >= 0x7f)
            return false;

    // Something must name a host before any path, query or fragment.
    const auto rest = url.substring (schemeLength);
    return ! (rest.startsWithChar ('/') || rest.startsWithChar ('?') || rest.startsWithChar ('#'));
}

bool openUrl (const juce::String& url)
{
    if (! isOpenableUrl (url))
        return false;

    return startXdgOpen (url.toStdString());
}

juce::File getModuleInBundle (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents").getChildFile (kBundleArch)
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool isModuleInBundle (const juce::File& module)
{
    const auto archFolder = module.getParentDirectory();
    const auto contents = archFolder.getParentDirectory();
    const auto bundle = contents.getParentDirectory();

    return module.hasFileExtension (".so") && archFolder.getFileName() == kBundleArch
           && contents.getFileName() == "Contents"
           && bundle.getFileName() == module.getFileNameWithoutExtension() + ".vst3";
}

juce::File makePrivateFolder (const juce::File& base, const juce::StringArray& names)
{
    auto folder = base;
    const auto owner = ::geteuid();

    for (int i = -1; i < names.size(); ++i)
    {
        if (i >= 0)
            folder = folder.getChildFile (names[i]);

        if (::mkdir (path (folder), 0700) != 0 && errno != EEXIST)
            return {};

        struct stat info {};
        if (::lstat (path (folder), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != owner)
            return {};

        if (i == names.size() - 1 && (info.st_mode & 0777) != 0700 && ::chmod (path (folder), 0700) != 0)
            return {};
    }

    return folder;
}

juce::File makeUniqueFolder (const juce::File& parent, const juce::String& prefix)
{
    auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

namespace
{
/** Places `from` at `to` only if nothing is there: rename without replacing, or a hard link
    where the file system has no such rename. */
int placeWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link (from, to) != 0)
        return errno;
    ::unlink (from);
    return 0;
}

constexpr size_t kMaxNameBytes = 255;

juce::String candidateName (const juce::String& fileName, int n, bool keepExtension = true)
{
    if (n == 1)
        return fileName;

    const auto f = juce::File::createFileWithoutCheckingPath (fileName);
    auto stem = keepExtension ? f.getFileNameWithoutExtension() : fileName;
    const auto tail = " (" + juce::String (n) + ")" + (keepExtension ? f.getFileExtension() : juce::String());

    // Whole characters come off the stem until the name fits the file system's limit again.
    while (stem.isNotEmpty() && stem.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8() > kMaxNameBytes)
        stem = stem.dropLastCharacters (1);
    return stem + tail;
}

constexpr int kMaxNameVariants = 1000;
} // namespace

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}

juce::File moveWithoutReplacing (const juce::File& source, const juce::File& folder, const juce::String& fileName,
                                 const StopCheck& shouldStop)
{
    // Across file systems the copy is made once, beside the destination, then placed like a rename.
    juce::File staged = source;
    std::string tempPath;

    for (int n = 1; n <= kMaxNameVariants; ++n)
    {
        const auto target = childOf (folder, candidateName (fileName, n));
        const int error = placeWithoutReplacing (path (staged), path (target));

        if (error == 0)
        {
            if (staged != source)
                ::unlink (path (source));
            return target;
        }

        if (error == EEXIST)
            continue;

        if (error != EXDEV || staged != source)
            break;

        tempPath = folder.getChildFile (".kivra-move-XXXXXX").getFullPathName().toStdString();
        const int to = ::mkostemp (tempPath.data(), O_CLOEXEC);
        const int from = to >= 0 ? ::open (path (source), O_RDONLY | O_CLOEXEC) : -1;
        bool ok = from >= 0 && ::fchmod (to, 0644) == 0 && copyContents (from, to, shouldStop);
        if (from >= 0)
            ::close (from);
        if (to >= 0)
            ok = (::close (to) == 0) && ok;
        if (to < 0)
            break;
        staged = juce::File (juce::String::fromUTF8 (tempPath.c_str()));
        if (! ok)
            break;
        --n; // try the same name again with the staged copy
    }

    if (staged != source)
        ::unlink (path (staged));
    return {};
}

juce::File makeNewFolder (const juce::File& parent, const juce::String& name)
{
    for (int n = 1; n <= kMaxNameVariants; ++n)
    {
        const auto folder = childOf (parent, candidateName (name, n, false));
        if (::mkdir (path (folder), 0755) == 0)
            return folder;
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool keepAsOld (const juce::File& file, const juce::File& old)
{
    if (::link (path (file), path (old)) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return false;
    return ::rename (path (file), path (old)) == 0;
}

bool restoreOld (const juce::File& old, const juce::File& file)
{
    struct stat oldInfo {}, fileInfo {};
    if (::lstat (path (old), &oldInfo) != 0)
        return false;

    // Still the same file under both names (the replacement never landed): drop the spare name.
    if (::lstat (path (file), &fileInfo) == 0 && fileInfo.st_dev == oldInfo.st_dev && fileInfo.st_ino == oldInfo.st_ino)
        return ::unlink (path (old)) == 0;

    return ::rename (path (old), path (file)) == 0;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t> (n);
    }
    return true;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (path (file), &info) == 0 && S_ISREG (info.st_mode);
}

} // namespace tinar::platform
