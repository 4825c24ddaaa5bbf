#include "platform/PlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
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

constexpr int kUniqueSuffixLength = 6;   // the XXXXXX of mkdtemp and mkostemp
constexpr int kHoldAttempts = 8;

/** True for `prefix` followed by exactly the letters and digits mkdtemp and mkostemp put there. */
bool isUniqueName (const char* name, const std::string& prefix)
{
    if (std::strncmp (name, prefix.c_str(), prefix.size()) != 0 || std::strlen (name) != prefix.size() + kUniqueSuffixLength)
        return false;
    for (const char* p = name + prefix.size(); *p != 0; ++p)
        if (! ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
            return false;
    return true;
}

/** The name copyOverwrite gives its temporary beside `target`, without the unique suffix. */
std::string temporaryPrefixFor (const juce::File& target)
{
    return ("." + target.getFileName() + ".").toStdString();
}

/** True for the user's own group where each user has a group of their own (named after them, and
    with nobody else in it): a folder that group may write is still written by this user alone. */
bool isOwnPrivateGroup (gid_t gid)
{
    if (gid != ::getegid())
        return false;

    std::vector<char> userBuffer (16384), groupBuffer (16384);
    passwd user {};
    struct group entry {};
    passwd* foundUser = nullptr;
    struct group* foundGroup = nullptr;
    if (::getpwuid_r (::geteuid(), &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0 || foundUser == nullptr
        || ::getgrgid_r (gid, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || foundGroup == nullptr
        || std::strcmp (entry.gr_name, user.pw_name) != 0)
        return false;

    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (std::strcmp (*member, user.pw_name) != 0)
            return false;
    return true;
}

/** True when a user other than the owner may write into the folder `info` describes. */
bool isWritableByOthers (const struct stat& info)
{
    return (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && ! isOwnPrivateGroup (info.st_gid));
}

// nftw takes no context: the deletion's stop check is the calling thread's own.
thread_local const StopCheck* treeStop = nullptr;

int removeTreeEntry (const char* entry, const struct stat*, int, struct FTW*)
{
    if (treeStop != nullptr && (*treeStop)())
        return 1;   // ends the walk, and what is left stays
    return ::remove (entry);
}

/** Calls `visit` with the open folder and the name of each entry in `folder` that is named
    `prefix` and a unique suffix, is itself (not through a link) of `type` (S_IFDIR, S_IFREG) and
    is this user's. Ends early once `shouldStop` says so; it is asked before each entry. */
template <typename Visit>
void forEachOwnUniqueEntry (const juce::File& folder, const std::string& prefix, mode_t type, Visit&& visit,
                            const StopCheck& shouldStop = {})
{
    DIR* dir = ::opendir (path (folder));
    if (dir == nullptr)
        return;
    const auto owner = ::geteuid();
    while (const auto* entry = ::readdir (dir))
    {
        if (shouldStop && shouldStop())
            break;
        struct stat info {};
        if (isUniqueName (entry->d_name, prefix) && ::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && (info.st_mode & S_IFMT) == type && info.st_uid == owner)
            visit (::dirfd (dir), entry->d_name);
    }
    ::closedir (dir);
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
    auto tempPattern = target.getParentDirectory().getFullPathName().toStdString() + "/" + temporaryPrefixFor (target) + "XXXXXX";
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

namespace
{
/** For a base that is a link: the folder it leads to, when no other user can move that folder or
    one above it away and put their own in its place. Every folder from "/" down is root's or this
    user's and not writable by others, or sticky (like /tmp) with the next step root's or this
    user's. None, with `refused` naming the folder at fault, otherwise. */
juce::File resolveLinkedBase (const juce::File& link, juce::File& refused, const char*& why)
{
    refused = link;
    why = " is not a folder of yours";
    char* real = ::realpath (path (link), nullptr);
    if (real == nullptr)
        return {};
    const std::string resolved (real);
    std::free (real);

    const auto owner = ::geteuid();
    const auto isOwnOrRoot = [owner] (const struct stat& info) { return info.st_uid == 0 || info.st_uid == owner; };
    std::string parent = "/";
    struct stat above {};
    if (::lstat (parent.c_str(), &above) != 0)
        return {};

    for (auto end = resolved.find ('/', 1);; end = resolved.find ('/', end + 1))
    {
        const auto step = resolved.substr (0, end);
        struct stat info {};
        refused = juce::File (juce::String::fromUTF8 (parent.c_str()));
        why = " is not a folder of yours";
        if (::lstat (step.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || ! isOwnOrRoot (above))
            return {};
        why = " is writable by other users";
        if (isWritableByOthers (above) && ((above.st_mode & S_ISVTX) == 0 || ! isOwnOrRoot (info)))
            return {};
        if (end == std::string::npos)
            break;
        parent = step;
        above = info;
    }
    return juce::File (juce::String::fromUTF8 (resolved.c_str()));
}
} // namespace

juce::File makePrivateFolder (const juce::File& base, const juce::StringArray& names, juce::String* whyRefused)
{
    auto folder = base;
    const auto owner = ::geteuid();
    const auto refuse = [&] (const char* why)
    {
        if (whyRefused != nullptr)
            *whyRefused = folder.getFullPathName() + why;
        return juce::File();
    };

    for (int i = -1; i < names.size(); ++i)
    {
        if (i >= 0)
            folder = folder.getChildFile (names[i]);

        if (::mkdir (path (folder), 0700) != 0 && errno != EEXIST)
            return refuse (" cannot be made");

        struct stat info {};
        // A base the user has made a link (a cache moved to another disk) is followed once, to a
        // place as safe as a folder of theirs; a link below the base is never ours.
        if (i < 0 && ::lstat (path (folder), &info) == 0 && S_ISLNK (info.st_mode))
        {
            const char* why = nullptr;
            juce::File refused;
            const auto resolved = resolveLinkedBase (base, refused, why);
            folder = resolved != juce::File() ? resolved : refused;
            if (resolved == juce::File())
                return refuse (why);
        }

        if (::lstat (path (folder), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != owner)
            return refuse (" is not a folder of yours");

        // Whoever may write a folder on the way can swap what lies below it between our checks and
        // our use, since later steps go by path; the last one is ours alone and is narrowed.
        if (i < names.size() - 1 && isWritableByOthers (info))
            return refuse (" is writable by other users");

        if (i == names.size() - 1 && (info.st_mode & 0777) != 0700 && ::chmod (path (folder), 0700) != 0)
            return refuse (" cannot be made private");
    }

    return folder;
}

bool deleteTree (const juce::File& folder, const StopCheck& shouldStop)
{
    struct stat info {};
    if (folder == juce::File() || ::lstat (path (folder), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;
    // Depth first and physical: a link inside is removed itself, never what it points at.
    treeStop = shouldStop ? &shouldStop : nullptr;
    const int result = ::nftw (path (folder), removeTreeEntry, 16, FTW_DEPTH | FTW_PHYS);
    treeStop = nullptr;
    return result == 0;
}

namespace
{
// Held through a file opened for writing, not the folder itself: where flock becomes a byte-range
// lock (NFS), an exclusive one needs a descriptor open for writing, which a folder never has.
constexpr const char* kHoldFileName = "hold.lock";
// Between the prefix and the unique suffix of what is made where no hold can be had: no clean-up
// matches such a name.
constexpr const char* kUnheldMark = "unheld-";
constexpr const char* kMoveTemporaryPrefix = ".kivra-move-";
// In place of kUnheldMark once the job that made such a folder let go of it: every clean-up takes it.
constexpr const char* kGoneMark = "gone-";

bool isSameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** Locks `fd` exclusively without waiting: 1 when held, 0 when someone else holds it, -1 when
    the lock cannot be had for another reason (the file system cannot lock, its lock service fails). */
int tryHold (int fd)
{
    int result = 0;
    while ((result = ::flock (fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    return result == 0 ? 1 : errno == EWOULDBLOCK ? 0 : -1;
}

/** A fresh file (0600) in `folder` named `prefix` and six letters or digits, open for writing
    through the descriptor returned, which holds a lock on it until closed. Where no lock can be
    had, it is made unheld, with kUnheldMark in its name. `made` is its path; -1 on failure. */
int makeHeldFile (const juce::File& folder, const char* prefix, std::string& made)
{
    const auto start = folder.getFullPathName().toStdString() + "/" + prefix;
    for (int attempt = 0; attempt < kHoldAttempts; ++attempt)
    {
        made = start + "XXXXXX";
        const int fd = ::mkostemp (made.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;

        // Another instance's clean-up may take the fresh file for a leftover before it is held: it
        // is ours only once held and still the file of that name.
        const int held = tryHold (fd);
        struct stat opened {}, named {};
        if (held == 1 && ::fstat (fd, &opened) == 0 && ::lstat (made.c_str(), &named) == 0 && isSameFile (opened, named))
            return fd;
        if (held < 0)
            ::unlink (made.c_str());
        ::close (fd);
        if (held < 0)
        {
            made = start + kUnheldMark + "XXXXXX";
            return ::mkostemp (made.data(), O_CLOEXEC);
        }
    }
    return -1;
}
} // namespace

juce::File makeHeldFolder (const juce::File& parent, const juce::String& prefix, int& lockFd, int& folderLockFd)
{
    lockFd = folderLockFd = -1;
    for (int attempt = 0; attempt < kHoldAttempts; ++attempt)
    {
        auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return {};

        // Another instance's clean-up may take the fresh folder for a leftover before it is held:
        // it makes the hold file itself then, so ours is the one made new, and the folder is ours
        // only once held and still the folder of that name with that file in it.
        const int dirFd = ::open (pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The previous release's clean-up knows only a lock on the folder itself, so that is held
        // too, and first, as every clean-up takes it first. Where folders cannot be locked, the
        // hold file alone decides; one that a clean-up has now is given up to it.
        const int folderHeld = dirFd >= 0 ? tryHold (dirFd) : 0;
        const int fd = folderHeld != 0 ? ::openat (dirFd, kHoldFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
        const int held = fd >= 0 ? tryHold (fd) : 0;
        struct stat folder {}, named {}, hold {}, holdNamed {};
        if (held == 1 && ::fstat (dirFd, &folder) == 0 && ::lstat (pattern.c_str(), &named) == 0
            && isSameFile (folder, named) && ::fstat (fd, &hold) == 0
            && ::fstatat (dirFd, kHoldFileName, &holdNamed, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (hold, holdNamed))
        {
            lockFd = fd;
            if (folderHeld == 1)
                folderLockFd = dirFd;
            else
                ::close (dirFd);
            return juce::File (juce::String::fromUTF8 (pattern.c_str()));
        }

        // A hold that cannot be had at all may be had by a later clean-up (the lock service back),
        // which would take the folder under the job: the job works unheld under a name that no
        // clean-up matches instead, and the download goes on.
        if (held < 0)
        {
            ::unlinkat (dirFd, kHoldFileName, 0);
            ::rmdir (pattern.c_str());
        }
        if (fd >= 0)
            ::close (fd);
        if (dirFd >= 0)
            ::close (dirFd);
        if (held < 0)
        {
            auto unheld = parent.getChildFile (prefix + kUnheldMark + "XXXXXX").getFullPathName().toStdString();
            return ::mkdtemp (unheld.data()) != nullptr ? juce::File (juce::String::fromUTF8 (unheld.c_str())) : juce::File();
        }
    }
    return {};
}

bool removeUnheldFolders (const juce::File& parent, const juce::String& prefix, const StopCheck& shouldStop)
{
    const auto owner = ::geteuid();
    const auto remove = [&] (const char* name) { deleteTree (childOf (parent, juce::String::fromUTF8 (name)), shouldStop); };

    // Nothing works in a folder its job let go of.
    forEachOwnUniqueEntry (parent, (prefix + kGoneMark).toStdString(), S_IFDIR, [&] (int, const char* name) { remove (name); },
                           shouldStop);

    forEachOwnUniqueEntry (parent, prefix.toStdString(), S_IFDIR, [&] (int dirFd, const char* name)
    {
        // The folder of a job that still runs is held by it, through its hold file, or by a lock on
        // the folder itself where the previous release made it; a killed job's hold went with it.
        // The folder's own lock comes first, so a folder of the previous release's gets no hold
        // file. One whose job was killed before it made its hold file gets one here, so a job that
        // is only now making its own finds it taken and starts again elsewhere. A lock that cannot
        // be had at all tells nothing about the job: its folder stays.
        const int folderFd = ::openat (dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int fd = folderFd >= 0 && tryHold (folderFd) == 1
                           ? ::openat (folderFd, kHoldFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)
                           : -1;
        struct stat hold {};
        if (fd >= 0 && ::fstat (fd, &hold) == 0 && S_ISREG (hold.st_mode) && hold.st_uid == owner && tryHold (fd) == 1)
            remove (name);
        if (fd >= 0)
            ::close (fd);
        if (folderFd >= 0)
            ::close (folderFd);
    }, shouldStop);

    // A stop, once asked for, stays asked for.
    return ! (shouldStop && shouldStop());
}

bool removeUnheldMoveTemporaries (const juce::File& folder, const StopCheck& shouldStop)
{
    const auto owner = ::geteuid();

    forEachOwnUniqueEntry (folder, kMoveTemporaryPrefix, S_IFREG, [&] (int dirFd, const char* name)
    {
        // A copy in progress holds its temporary until it is placed or gone; a killed one's hold
        // went with it. Opened for writing, as an exclusive lock needs on NFS.
        const int fd = ::openat (dirFd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat held {}, named {};
        if (fd >= 0 && tryHold (fd) == 1 && ::fstat (fd, &held) == 0 && S_ISREG (held.st_mode) && held.st_uid == owner
            && ::fstatat (dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (held, named))
            ::unlinkat (dirFd, name, 0);
        if (fd >= 0)
            ::close (fd);
    }, shouldStop);
    return ! (shouldStop && shouldStop());
}

juce::Array<juce::File> findStaleTemporaries (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    juce::Array<juce::File> found;

    forEachOwnUniqueEntry (folder, temporaryPrefixFor (target), S_IFREG, [&] (int, const char* name)
    {
        found.add (childOf (folder, juce::String::fromUTF8 (name)));
    });
    return found;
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

    // A folder cannot be linked: the name is first taken by an empty folder of ours, which a
    // rename replaces only while it is still empty.
    struct stat info {};
    if (::lstat (from, &info) == 0 && S_ISDIR (info.st_mode))
    {
        if (::mkdir (to, 0700) != 0)
            return errno;
        if (::rename (from, to) == 0)
            return 0;
        const int error = errno;
        ::rmdir (to);
        return error;
    }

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
    auto extension = keepExtension ? f.getFileExtension() : juce::String();
    const auto number = " (" + juce::String (n) + ")";
    const auto bytes = [&] { return stem.getNumBytesAsUTF8() + number.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8(); };

    // Whole characters come off the end of the longer of the stem and the extension until the name
    // fits the file system's limit again: a long stem keeps a short extension, and a long
    // "extension" (a name with an early dot) leaves the stem in place.
    while (bytes() > kMaxNameBytes && (stem.isNotEmpty() || extension.isNotEmpty()))
    {
        auto& longer = stem.getNumBytesAsUTF8() >= extension.getNumBytesAsUTF8() ? stem : extension;
        longer = longer.dropLastCharacters (1);
    }
    return stem + number + extension;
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
    juce::File staged = source, placed;
    int hold = -1;

    for (int n = 1; n <= kMaxNameVariants; ++n)
    {
        const auto target = childOf (folder, candidateName (fileName, n));
        const int error = placeWithoutReplacing (path (staged), path (target));

        if (error == 0)
        {
            placed = target;
            break;
        }

        if (error == EEXIST)
            continue;

        if (error != EXDEV || staged != source)
            break;

        std::string tempPath;
        hold = makeHeldFile (folder, kMoveTemporaryPrefix, tempPath);
        if (hold < 0)
            break;
        staged = juce::File (juce::String::fromUTF8 (tempPath.c_str()));
        const int from = ::open (path (source), O_RDONLY | O_CLOEXEC);
        const bool ok = from >= 0 && ::fchmod (hold, 0644) == 0 && copyContents (from, hold, shouldStop);
        if (from >= 0)
            ::close (from);
        if (! ok)
            break;
        --n; // try the same name again with the staged copy
    }

    if (staged != source && placed != juce::File())
        ::unlink (path (source));
    if (staged != source && placed == juce::File())
        ::unlink (path (staged));
    // Let go only now, so no clean-up takes the temporary while it is placed; copyContents' final
    // flush has reported any write error.
    if (hold >= 0)
        ::close (hold);
    return placed;
}

bool releaseUnheldFolder (const juce::File& folder, const juce::String& prefix)
{
    const auto name = folder.getFileName().toStdString();
    const auto unheld = (prefix + kUnheldMark).toStdString();
    if (! isUniqueName (name.c_str(), unheld))
        return false;
    const auto gone = folder.getSiblingFile (prefix + kGoneMark + juce::String (name.substr (unheld.size())));
    return placeWithoutReplacing (path (folder), path (gone)) == 0;
}

juce::File moveFolderWithoutReplacing (const juce::File& source, const juce::File& parent, const juce::String& name)
{
    for (int n = 1; n <= kMaxNameVariants; ++n)
    {
        const auto folder = childOf (parent, candidateName (name, n, false));
        const int error = placeWithoutReplacing (path (source), path (folder));
        if (error == 0)
            return folder;
        if (error != EEXIST && error != ENOTEMPTY)
            break;
    }
    return {};
}

bool writePrivateFile (const juce::File& file, const char* data, size_t size)
{
    auto tempPath = file.getParentDirectory().getFullPathName().toStdString() + "/" + temporaryPrefixFor (file) + "XXXXXX";
    const int fd = ::mkostemp (tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod (fd, 0600) == 0 && writeAll (fd, data, size) && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (tempPath.c_str(), path (file)) == 0;
    if (! ok)
        ::unlink (tempPath.c_str());
    return ok;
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
