// The Linux file layer: replacing a mapped module, deleting without following, opening folders
// and web addresses without a shell.
#include "UpdaterTestSupport.h"
#include "../common/RecordingXdgOpen.h"
#include "platform/ExclusiveFileLock.h"
#include "platform/PlatformFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tinar
{
namespace
{

juce::File freshFolder (const char* name)
{
    // Deleting first means each test starts from an empty folder under the test root, whatever an
    // earlier run left behind.
    auto f = test::getTestRoot().getChildFile ("work").getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

juce::StringArray namesIn (const juce::File& folder)
{
    // Two passes: the first skips hidden entries, and the second picks up dot-names, so move
    // temporaries and similar names appear too. addIfNotAlreadyThere keeps an entry found by both
    // passes from being listed twice. The case-sensitive sort lets tests compare against a fixed
    // list.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (f.getFileName());
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (f.getFileName());
    names.sort (false);
    return names;
}

/** From now on every flock on the calling thread fails with ENOLCK, as where a file system's lock
    service is down: a seccomp filter on this thread alone (and threads it starts). Empty when it
    is set, else why not. */
std::string makeLocksFailOnThisThread()
{
    // The classic BPF program loads the system call number. If it is flock, it returns ENOLCK
    // without running the call; any other call is allowed.
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { static_cast<unsigned short> (std::size (filter)), filter };
    // The seccomp call is refused to an unprivileged process unless no_new_privs is set first.
    // With flags 0 the filter binds only the calling thread, so other threads keep working locks.
    if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return std::string ("no seccomp filter: ") + std::strerror (errno);
    return {};
}

// Installs the filter on a throwaway thread that ends at once, so the caller's own locks stay
// intact. This only checks that the filter can be installed here; the text returned is used as a
// skip reason.
std::string whyLocksCannotFail()
{
    std::string why;
    // The join makes the write to `why` visible before it is returned.
    std::thread ([&] { why = makeLocksFailOnThisThread(); }).join();
    return why;
}

/** A second process holding `folder` as the previous release's jobs held theirs: an exclusive
    flock on the folder's own read-only descriptor. It lets go when this is destroyed. */
class PreviousReleaseHolder
{
public:
    // Protocol: the child reports one byte on `ready` (1 if it got the flock), then blocks reading
    // `release` until the parent closes its write end. On EOF the child exits, and the kernel
    // drops the lock. If either pipe cannot be made, no child starts and `holding` stays false.
    explicit PreviousReleaseHolder (const juce::File& folder)
    {
        const auto where = folder.getFullPathName().toStdString();
        int ready[2], release[2];
        if (::pipe2 (ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2 (release, O_CLOEXEC) != 0)
        {
            ::close (ready[0]);
            ::close (ready[1]);
            return;
        }

        // If fork fails, child is -1, so the parent skips the read and `holding` stays false.
        child = ::fork();
        if (child == 0)
        {
            // The test process has threads: only async-signal-safe calls until the child exits.
            const int fd = ::open (where.c_str(), O_RDONLY | O_DIRECTORY);
            // The lock is taken on a descriptor of the folder itself, not on a file inside it, as
            // the older release did.
            char held = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            ::close (release[1]);
            // A failed write ends the child at once. Otherwise the read blocks until EOF, retrying
            // after a signal interrupts it.
            if (::write (ready[1], &held, 1) == 1)
                while (::read (release[0], &held, 1) < 0 && errno == EINTR)
                {
                }
            ::_exit (0);
        }

        ::close (ready[1]);
        ::close (release[0]);
        // The write end is kept open for as long as this object lives; it is the only thing
        // keeping the child and its lock alive.
        releaseFd = release[1];
        char held = 0;
        // Reading `ready` blocks until the child has tried the lock, so the lock is in place, or
        // known to have failed, before the constructor returns.
        holding = child > 0 && ::read (ready[0], &held, 1) == 1 && held == 1;
        ::close (ready[0]);
    }

    // Closing first wakes the child. Waiting for it then means that, once this returns, the lock
    // is gone and the child is reaped.
    ~PreviousReleaseHolder()
    {
        ::close (releaseFd);
        if (child > 0)
            ::waitpid (child, nullptr, 0);
    }

    // True only when the child reported that it holds the exclusive flock.
    bool holding = false;

private:
    pid_t child = -1;
    int releaseFd = -1;
};

// The module is mapped privately, then overwritten. The mapping must still read the old bytes
// while the path reads the new ones, so the path must now name a different file rather than the
// old one rewritten.
TEST (PlatformFiles, CopyOverwriteLeavesAMappedModuleItsBytes)
{
    const auto folder = freshFolder ("copy");
    const auto target = folder.getChildFile ("Kivra Tinar.so");
    const auto source = folder.getChildFile ("new.so");
    // The new content is shorter, 150000 bytes against 200000, so cutting the old file down in
    // place would also cut the tail of the mapping.
    const std::string oldBytes (200000, 'o'), newBytes (150000, 'n');
    target.replaceWithData (oldBytes.data(), oldBytes.size());
    source.replaceWithData (newBytes.data(), newBytes.size());

    // Mapped the way the loader maps a module.
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 0);
    auto* mapped = static_cast<const char*> (::mmap (nullptr, oldBytes.size(), PROT_READ, MAP_PRIVATE, fd, 0));
    ASSERT_NE (mapped, MAP_FAILED);

    ASSERT_TRUE (platform::copyOverwrite (source, target));
    EXPECT_EQ (std::string (mapped, oldBytes.size()), oldBytes);
    EXPECT_EQ (test::readFileBytes (target), newBytes);

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The replaced file must carry mode 0755 whatever the source's mode was.
    EXPECT_EQ (info.st_mode & 0777, 0755u);

    ::munmap (const_cast<char*> (mapped), oldBytes.size());
    ::close (fd);

    // Only the two named files may remain: no temporary made during the copy is left beside the
    // target.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "Kivra Tinar.so", "new.so" }));
}

// Each failing call must return false and leave no temporary behind.
TEST (PlatformFiles, CopyOverwriteLeavesNoTemporaryOnFailure)
{
    const auto folder = freshFolder ("copyfail");
    const auto source = folder.getChildFile ("new.so");
    source.replaceWithText ("new");

    // The target is a folder: the final rename fails after the copy was written.
    const auto folderTarget = folder.getChildFile ("bundle");
    folderTarget.createDirectory();
    EXPECT_FALSE (platform::copyOverwrite (source, folderTarget));
    // The failed rename must not have removed or replaced the existing folder.
    EXPECT_TRUE (folderTarget.isDirectory());

    // A missing or non-regular source.
    EXPECT_FALSE (platform::copyOverwrite (folder.getChildFile ("missing.so"), folder.getChildFile ("t.so")));
    // A folder given as the source is refused like a missing one.
    EXPECT_FALSE (platform::copyOverwrite (folderTarget, folder.getChildFile ("t.so")));

    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "bundle", "new.so" }));
}

// deleteFile works on the name itself: links are removed without touching what they point to, and
// a real folder is refused.
TEST (PlatformFiles, DeleteFileRemovesLinksNotTheirTargetsAndNeverFolders)
{
    const auto folder = freshFolder ("delete");
    const auto file = folder.getChildFile ("kept.txt");
    file.replaceWithText ("keep me");
    const auto sub = folder.getChildFile ("sub");
    sub.getChildFile ("inner.txt").create();

    const auto fileLink = folder.getChildFile ("file-link");
    const auto folderLink = folder.getChildFile ("folder-link");
    const auto dangling = folder.getChildFile ("dangling");
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), fileLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (sub.getFullPathName().toRawUTF8(), folderLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/nonexistent/x", dangling.getFullPathName().toRawUTF8()), 0);

    // A real folder is refused even though it exists; its contents stay.
    EXPECT_FALSE (platform::deleteFile (sub));
    EXPECT_TRUE (sub.getChildFile ("inner.txt").existsAsFile());

    EXPECT_TRUE (platform::deleteFile (fileLink));
    EXPECT_TRUE (platform::deleteFile (folderLink));
    // A link whose target is missing still counts as something to delete, and it succeeds.
    EXPECT_TRUE (platform::deleteFile (dangling));
    EXPECT_EQ (file.loadFileAsString(), "keep me");
    EXPECT_TRUE (sub.getChildFile ("inner.txt").existsAsFile());

    // A name that does not exist reports failure.
    EXPECT_FALSE (platform::deleteFile (folder.getChildFile ("missing")));
    EXPECT_TRUE (platform::deleteFile (file));
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "sub" }));
}

// replaceFile moves the first file over the second, so the second takes the first's content and
// the first name disappears.
TEST (PlatformFiles, ReplaceFileRenamesOver)
{
    const auto folder = freshFolder ("replace");
    folder.getChildFile ("a").replaceWithText ("new");
    folder.getChildFile ("b").replaceWithText ("old");
    EXPECT_TRUE (platform::replaceFile (folder.getChildFile ("a"), folder.getChildFile ("b")));
    EXPECT_EQ (folder.getChildFile ("b").loadFileAsString(), "new");
    EXPECT_FALSE (folder.getChildFile ("a").exists());
    // With the source already gone, a second call fails.
    EXPECT_FALSE (platform::replaceFile (folder.getChildFile ("a"), folder.getChildFile ("b")));
}

// Each name holds shell syntax. If any of it were run, a PWNED file would appear, and the checks
// after the loop would catch it.
TEST (PlatformFiles, OpenFolderPassesHostileNamesAsOneArgumentWithoutAShell)
{
    const auto work = freshFolder ("open");
    const test::RecordingXdgOpen opener (work);

    const char* names[] = { "$(touch PWNED)", "`touch PWNED`", "it's \"quoted\"", "two  blanks here", "semi;touch PWNED" };
    for (const char* name : names)
    {
        SCOPED_TRACE (name);
        const auto folder = work.getChildFile ("presets").getChildFile (name);
        ASSERT_TRUE (folder.createDirectory());

        // The record is cleared before each name, so a call left over from the previous name
        // cannot satisfy the wait.
        opener.forget();
        ASSERT_TRUE (platform::openFolder (folder));
        // Opening runs in the background, so the test polls until the opener has been called.
        ASSERT_TRUE (test::waitUntil ([&] { return opener.wasCalled(); }));
        // The recorded call must match the path passed as a single argument, exactly as given.
        EXPECT_EQ (opener.text(), test::RecordingXdgOpen::calledWith (folder.getFullPathName()));
    }

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    // The whole test root is searched recursively, not only the working directory.
    EXPECT_EQ (test::getTestRoot().findChildFiles (juce::File::findFilesAndDirectories, true, "PWNED").size(), 0);

    // Files and missing folders are not opened.
    opener.forget();
    // An existing regular file, here the opener's own executable, is refused like a missing
    // folder.
    EXPECT_FALSE (platform::openFolder (opener.bin.getChildFile ("xdg-open")));
    EXPECT_FALSE (platform::openFolder (work.getChildFile ("missing")));
    // The pause gives any process started by mistake time to record its call before the check.
    juce::Thread::sleep (200);
    EXPECT_FALSE (opener.wasCalled());
}

TEST (PlatformFiles, OpenUrlPassesTheAddressAsOneArgumentWithoutAShell)
{
    const auto work = freshFolder ("open-url");
    const test::RecordingXdgOpen opener (work);

    // Accepted forms include an upper-case scheme, a port, a query and a fragment. Shell syntax in
    // the path or query is still passed on as plain text.
    const char* opened[] = {
        "https://kivra.example/tinar",
        "HTTP://kivra.example:8080/a?b=c&d=e#f",
        "https://kivra.example/?q=$(touch${IFS}PWNED)",
        "https://kivra.example/`touch${IFS}PWNED`",
        "https://kivra.example/it's\"quoted\";touch${IFS}PWNED",
    };
    for (const char* url : opened)
    {
        SCOPED_TRACE (url);
        opener.forget();
        ASSERT_TRUE (platform::openUrl (url));
        ASSERT_TRUE (test::waitUntil ([&] { return opener.wasCalled(); }));
        EXPECT_EQ (opener.text(), test::RecordingXdgOpen::calledWith (url));
    }

    // Anything but an http or https address naming a host is refused and starts nothing.
    opener.forget();
    // Refused forms: an empty string, no scheme, schemes other than http or https, text starting
    // with a dash that an opener could read as an option, an empty or missing host, and spaces or
    // control characters.
    const char* refused[] = { "", "kivra.example", "file:///etc/passwd", "javascript:alert(1)", "ftp://kivra.example/",
                              "-h", "--help https://kivra.example", "http://", "https:///path", "https://?q",
                              "https://kivra.example/a b", "https://kivra.example/\n", "https://kivra.example/\t" };
    for (const char* url : refused)
        EXPECT_FALSE (platform::openUrl (url)) << url;
    // An address with a non-ASCII character is refused as well.
    EXPECT_FALSE (platform::openUrl (juce::String::fromUTF8 ("https://kivra.example/\xc3\xa9")));
    juce::Thread::sleep (200);
    EXPECT_FALSE (opener.wasCalled());

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    EXPECT_EQ (test::getTestRoot().findChildFiles (juce::File::findFilesAndDirectories, true, "PWNED").size(), 0);
    // Also checked in the opener's own folder, where it would run.
    EXPECT_FALSE (work.getChildFile ("bin").getChildFile ("PWNED").exists());
}

// deleteTree removes a link found inside the tree as a link. It never descends into what the link
// points to.
TEST (PlatformFiles, DeleteTreeNeverFollowsALinkInside)
{
    const auto folder = freshFolder ("tree");
    const auto outside = freshFolder ("tree-outside");
    outside.getChildFile ("kept.txt").replaceWithText ("keep me");
    const auto doomed = folder.getChildFile ("job");
    doomed.getChildFile ("a/b").createDirectory();
    doomed.getChildFile ("a/b/file").replaceWithText ("x");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), doomed.getChildFile ("a/link").getFullPathName().toRawUTF8()), 0);

    // A link in the place of the folder itself is not a folder to empty.
    const auto linkToOutside = folder.getChildFile ("link");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), linkToOutside.getFullPathName().toRawUTF8()), 0);
    // A link given as the root itself is refused rather than emptied.
    EXPECT_FALSE (platform::deleteTree (linkToOutside));

    EXPECT_TRUE (platform::deleteTree (doomed));
    EXPECT_FALSE (doomed.exists());
    EXPECT_EQ (outside.getChildFile ("kept.txt").loadFileAsString(), "keep me");
    // Only the refused root link is left; the whole `job` tree, including its inner link, is gone.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "link" }));
}

// Both objects use the same lock file. `first` sits in an optional so it can be destroyed partway
// through, which frees the lock.
TEST (ExclusiveFileLock, EveryWaitEndsByTimeOrByRequest)
{
    const auto lockFile = freshFolder ("lock").getChildFile ("install.lock");
    std::optional<platform::ExclusiveFileLock> first (std::in_place, lockFile);
    platform::ExclusiveFileLock second (lockFile);
    ASSERT_FALSE (first->isRefused());
    ASSERT_TRUE (first->tryLock());

    struct stat info {};
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    // The lock file is created private to the user, with mode 0600.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    using Result = platform::ExclusiveFileLock::Result;
    EXPECT_FALSE (second.tryLock());
    // The stop predicate never asks to stop, so the 200 ms limit is what ends the wait.
    EXPECT_EQ (second.lock ([] { return false; }, 200), Result::timedOut);
    // A predicate that asks to stop ends the wait with `stopped`, long before the 600000 ms limit.
    EXPECT_EQ (second.lock ([] { return true; }, 600000), Result::stopped);

    // Free again, it is taken at once; no file at all is nothing to wait for.
    first.reset();
    // With the holder gone, the lock is taken at once, well within the limit.
    EXPECT_EQ (second.lock ([] { return false; }, 600000), Result::locked);
    // A default-constructed File names no file. The lock reports itself refused and lock() returns
    // `refused` without waiting.
    platform::ExclusiveFileLock none (juce::File {});
    EXPECT_TRUE (none.isRefused());
    EXPECT_EQ (none.lock ([] { return false; }, 600000), Result::refused);
}

TEST (PlatformFiles, APrivateFolderBelowALinkedBaseLiesWhereTheLinkLeads)
{
    const auto work = freshFolder ("linked-base");
    const auto p = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    const auto mine = work.getChildFile ("disk/cache");
    ASSERT_TRUE (mine.createDirectory());
    ::chmod (p (work.getChildFile ("disk")), 0755);
    ::chmod (p (mine), 0700);
    const auto base = work.getChildFile ("home/.cache");
    ASSERT_TRUE (base.getParentDirectory().createDirectory());
    // The base is a link to `mine`, so the folders must be made in the directory the link leads
    // to.
    ASSERT_EQ (::symlink (p (mine), p (base)), 0);
    const juce::StringArray names { "KIVRA", "kivra-tinar", "update" };

    // The user's own cache moved to another disk: everything is made where the link leads.
    juce::String why;
    const auto made = platform::makePrivateFolder (base, names, &why);
    // The returned path is spelled through the link's target, not through the link.
    EXPECT_EQ (made, mine.getChildFile ("KIVRA/kivra-tinar/update")) << why;
    EXPECT_TRUE (made.isDirectory());
    platform::deleteTree (mine.getChildFile ("KIVRA"));

    // Where someone else could move the folder away or swap it, or it is not the user's, it is
    // refused and nothing is made; so is a link below the base.
    const auto disk = work.getChildFile ("disk");
    const auto other = work.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    // `plant` sets up one unsafe condition and returns false where the test lacks the right to do
    // so, for example changing the owner. `undo` restores the state, and `atFault` plus `why` give
    // the exact expected reason.
    struct Case
    {
        const char* name;
        std::function<bool()> plant;
        std::function<void()> undo;
        juce::File atFault;
        const char* why;
    };
    const std::vector<Case> cases = {
        { "the folder above it writable by others", [&] { return ::chmod (p (disk), 0777) == 0; },
          [&] { ::chmod (p (disk), 0755); }, disk, " is writable by other users" },
        { "the folder itself writable by others", [&] { return ::chmod (p (mine), 0707) == 0; },
          [&] { ::chmod (p (mine), 0700); }, mine, " is writable by other users" },
        { "the folder above it another user's", [&] { return ::chown (p (disk), 65534, 65534) == 0; },
          [&] { ::chown (p (disk), ::geteuid(), ::getegid()); }, disk, " is not a folder of yours" },
        { "the folder itself another user's", [&] { return ::chown (p (mine), 65534, 65534) == 0; },
          [&] { ::chown (p (mine), ::geteuid(), ::getegid()); }, mine, " is not a folder of yours" },
        { "a link where the base leads to", [&] { return ::symlink (p (other), p (mine.getChildFile ("KIVRA"))) == 0; },
          [&] { platform::deleteFile (mine.getChildFile ("KIVRA")); }, mine.getChildFile ("KIVRA"), " is not a folder of yours" },
    };
    // Each case is planted, checked, and undone before the next one, so only one condition is in
    // effect at a time.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! c.plant())
        {
            // A case that cannot be planted is reported in gtest's output style and skipped, not
            // failed.
            std::cout << "[          ] skipped \"" << c.name << "\": " << std::strerror (errno) << "\n";
            continue;
        }
        why.clear();
        // Refusal is signalled by an empty File, with the reason written to `why` as the full path
        // of the folder at fault followed by a fixed phrase.
        EXPECT_EQ (platform::makePrivateFolder (base, names, &why), juce::File());
        EXPECT_EQ (why, c.atFault.getFullPathName() + c.why);
        c.undo();
        // Nothing may have been created in `other`, the target of the planted link.
        EXPECT_EQ (namesIn (other), juce::StringArray());
    }

    // A sticky folder open to all, like /tmp, cannot have the user's folder in it moved or swapped.
    ASSERT_EQ (::chmod (p (disk), 01777), 0);
    // The folders were deleted after the first run, so this call must make them again at the same
    // path.
    EXPECT_EQ (platform::makePrivateFolder (base, names), made);
    ::chmod (p (disk), 0755);
}

TEST (PlatformFiles, AHeldFolderIsHeldThroughAFileOpenForWriting)
{
    const auto parent = freshFolder ("held");
    int fd = -1, folderLockFd = -1;
    // Two descriptors come back: `fd` is a file inside the folder open for writing, and
    // `folderLockFd` is a descriptor of the folder itself.
    const auto held = platform::makeHeldFolder (parent, "job-", fd, folderLockFd);
    ASSERT_NE (held, juce::File());
    ASSERT_GE (fd, 0);
    ASSERT_GE (folderLockFd, 0);

    // Where flock becomes a byte-range lock (NFS), an exclusive one needs a descriptor open for
    // writing. The same lock taken here shows the hold would be had there; on a folder's own
    // descriptor, the former hold, it fails as it would there.
    struct flock range {};
    // Zero-initialised start and length with SEEK_SET cover the whole file. F_WRLCK needs a
    // descriptor opened for writing, which is why the folder's read-only descriptor fails below.
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    EXPECT_EQ (::fcntl (fd, F_OFD_SETLK, &range), 0) << std::strerror (errno);
    const int folderFd = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE (::fcntl (folderFd, F_OFD_SETLK, &range), 0);
    // The previous release's clean-up takes a folder only with a lock on the folder itself.
    EXPECT_NE (::flock (folderFd, LOCK_EX | LOCK_NB), 0) << "the previous release sees the folder held";
    EXPECT_EQ (errno, EWOULDBLOCK);
    ::close (folderFd);

    // A killed job's folder goes, with or without its hold file; the held one stays.
    int killedFd = -1, killedFolderFd = -1;
    // Closing both descriptors at once is how a job killed after making its folder looks.
    const auto killed = platform::makeHeldFolder (parent, "job-", killedFd, killedFolderFd);
    ::close (killedFd);
    ::close (killedFolderFd);
    // A job folder with no hold file at all, standing for a job killed before it made one.
    const auto killedEarly = parent.getChildFile ("job-Early1");
    ASSERT_TRUE (killedEarly.getChildFile ("release.part").create());
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_TRUE (held.getChildFile ("hold.lock").existsAsFile());
    // Both dead folders go; only the held folder remains, with its hold file intact.
    EXPECT_EQ (namesIn (parent), juce::StringArray ({ held.getFileName() }));

    ::close (fd);
    ::close (folderLockFd);
    // Once its descriptors are closed, the held folder is removed too.
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_EQ (namesIn (parent), juce::StringArray());
}

TEST (PlatformFiles, AFolderThePreviousReleaseHoldsIsNoLeftover)
{
    // That release held a job folder by a lock on the folder itself and made no hold file.
    const auto parent = freshFolder ("previous");
    const auto folder = parent.getChildFile ("job-HELD01");
    ASSERT_TRUE (folder.createDirectory() && folder.getChildFile ("live.txt").replaceWithText ("a download in progress"));

    {
        SCOPED_TRACE ("held in this process");
        // A separate open of the folder is a separate open file description, so the clean-up's own
        // attempt to lock the folder conflicts with this one.
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
        platform::removeUnheldFolders (parent, "job-");
        // Besides leaving the folder in place, the clean-up must not add a hold file to a folder
        // held the older way.
        EXPECT_EQ (namesIn (folder), juce::StringArray ({ "live.txt" })) << "nothing taken or added";
        ::close (fd);
    }
    {
        SCOPED_TRACE ("held by a second process");
        // The same check as above, with the lock held by another process, as a running older
        // release would hold it.
        PreviousReleaseHolder holder (folder);
        ASSERT_TRUE (holder.holding);
        platform::removeUnheldFolders (parent, "job-");
        EXPECT_EQ (namesIn (folder), juce::StringArray ({ "live.txt" }));
    }

    // The holder's destructor has released the lock, so the folder is now a leftover.
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_EQ (namesIn (parent), juce::StringArray()) << "gone once nobody holds it";
}

TEST (PlatformFiles, AFolderWhoseJobCouldNotLockIsNeverTakenForALeftover)
{
    // Skips when no filter can be installed, for example under a stricter sandbox.
    const auto why = whyLocksCannotFail();
    if (! why.empty())
        GTEST_SKIP() << why;

    const auto parent = freshFolder ("unlockable");
    // Starting at 0 shows that makeHeldFolder really sets both descriptors to -1 on failure,
    // rather than leaving them untouched.
    int fd = 0, folderLockFd = 0;
    juce::File made;
    // The filter stays on the worker thread, so every flock makeHeldFolder tries there fails with
    // ENOLCK, and it ends when the thread does.
    std::thread ([&]
    {
        makeLocksFailOnThisThread();
        made = platform::makeHeldFolder (parent, "job-", fd, folderLockFd);
    }).join();
    // The folder is still made without a hold, and only one entry appears in the parent.
    ASSERT_NE (made, juce::File());
    EXPECT_EQ (fd, -1) << "unheld";
    EXPECT_EQ (folderLockFd, -1);
    ASSERT_TRUE (made.getChildFile ("release.part").replaceWithText ("a download in progress"));
    EXPECT_EQ (namesIn (parent), juce::StringArray ({ made.getFileName() })) << "no attempt is left beside it";

    // Here locks work: a clean-up would take the folder, were it named as a held one is.
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_EQ (namesIn (made), juce::StringArray ({ "release.part" }));

    // Once its job lets go of it, the next clean-up takes it; only such a folder is renamed so.
    const auto other = parent.getChildFile ("job-ABC123");
    ASSERT_TRUE (other.createDirectory());
    // releaseUnheldFolder returns false for a folder named like an ordinary job folder and leaves
    // it alone.
    EXPECT_FALSE (platform::releaseUnheldFolder (other, "job-"));
    ASSERT_TRUE (platform::releaseUnheldFolder (made, "job-"));
    juce::StringArray expected;
    expected.add ("job-ABC123");
    // The released folder is renamed to the prefix plus "gone-" plus the last six characters of
    // its old name.
    expected.add ("job-gone-" + made.getFileName().getLastCharacters (6));
    EXPECT_EQ (namesIn (parent), expected);
    // Both folders now go: neither is held, and neither keeps the protected name.
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_EQ (namesIn (parent), juce::StringArray());
}

TEST (PlatformFiles, ADeletionToldToStopLeavesTheRest)
{
    const auto folder = freshFolder ("stopped-tree");
    for (int i = 0; i < 50; ++i)
    {
        const auto f = folder.getChildFile ("d" + juce::String (i)).getChildFile ("f");
        ASSERT_TRUE (f.create() && f.replaceWithText ("x"));
    }

    int asked = 0;
    // The predicate returns true on its eleventh call, telling the deletion to stop.
    EXPECT_FALSE (platform::deleteTree (folder, [&] { return ++asked > 10; }));
    // Exactly 11 calls: the predicate is asked before each entry and never again once it has said
    // stop.
    EXPECT_EQ (asked, 11) << "asked before each entry, and not again once told";
    // At most ten entries were handled, so at least 45 of the 50 subfolders remain.
    EXPECT_GE (folder.getNumberOfChildFiles (juce::File::findDirectories), 45);

    // A predicate that never stops lets the rest of the tree go, and the call reports success.
    EXPECT_TRUE (platform::deleteTree (folder, [] { return false; }));
    EXPECT_FALSE (folder.exists());
}

TEST (PlatformFiles, OnlyMoveTemporariesOfOursThatNobodyHoldsAreRemoved)
{
    const auto folder = freshFolder ("temporaries");
    const auto outside = freshFolder ("temporaries-outside").getChildFile ("kept.txt");
    ASSERT_TRUE (outside.replaceWithText ("keep me"));
    const auto p = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };
    // Only `.kivra-move-Gone01` is expected to go. The others differ in suffix length, suffix
    // characters, missing dot, infix or prefix, or, below, in being a folder, a link, a FIFO,
    // another user's file, or held.
    for (const char* name : { ".kivra-move-Gone01", ".kivra-move-Held01", ".kivra-move-ABCDEFG", ".kivra-move-AB-CD1",
                              "kivra-move-ABCDEF", ".kivra-move-unheld-ABCDEF", ".kivra-unpack-ABCDEF" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (name));
    ASSERT_TRUE (folder.getChildFile (".kivra-move-Dir123").createDirectory());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), p (".kivra-move-Link12").c_str()), 0);
    ASSERT_EQ (::mkfifo (p (".kivra-move-Fifo12").c_str(), 0600), 0);
    const auto others = folder.getChildFile (".kivra-move-Other1");
    ASSERT_TRUE (others.replaceWithText ("another user's"));
    // When the test may not change the owner, the file is removed so that the expected list does
    // not depend on it.
    if (::chown (p (".kivra-move-Other1").c_str(), 65534, 65534) != 0)
    {
        std::cout << "[          ] skipped \"another user's\": " << std::strerror (errno) << "\n";
        platform::deleteFile (others);
    }

    // Held as a copy in progress holds it: through a descriptor open for writing.
    const int held = ::open (p (".kivra-move-Held01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ (::flock (held, LOCK_EX | LOCK_NB), 0);
    // The expected list is a snapshot of what exists, minus the one unheld temporary of ours.
    auto expected = namesIn (folder);
    expected.removeString (".kivra-move-Gone01");

    platform::removeUnheldMoveTemporaries (folder);
    EXPECT_EQ (namesIn (folder), expected);
    // The file behind the link is untouched; the link is not followed.
    EXPECT_EQ (outside.loadFileAsString(), "keep me");

    ::close (held);
    // With its lock gone, the formerly held temporary now qualifies for removal.
    platform::removeUnheldMoveTemporaries (folder);
    expected.removeString (".kivra-move-Held01");
    EXPECT_EQ (namesIn (folder), expected) << "once it is let go";
}

TEST (PlatformFiles, ACopyAcrossFileSystemsKeepsItsTemporaryThroughAnotherCleanUp)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    const auto source = freshFolder ("copy-source").getChildFile ("release.zip");
    const auto elsewhere = freshFolder ("copy-elsewhere");
    // 3 << 20 is 3145728 bytes, small enough for the 8 MiB tmpfs but enough for the copy to run in
    // chunks.
    const std::string bytes (3 << 20, 'r');
    // Checked on a throwaway thread before the mount, so the test thread keeps working locks.
    const auto noFailingLocks = whyLocksCannotFail();
    // A fresh tmpfs makes `elsewhere` a different file system from the source, so the move has to
    // copy instead of rename.
    ASSERT_EQ (::mount ("tmpfs", elsewhere.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=8m,mode=0700"), 0);

    struct Case
    {
        const char* name;
        bool locksFail;
    };
    for (const auto& c : { Case { "held by its lock", false }, Case { "where no lock can be had", true } })
    {
        SCOPED_TRACE (c.name);
        if (c.locksFail && ! noFailingLocks.empty())
        {
            std::cout << "[          ] skipped \"" << c.name << "\": " << noFailingLocks << "\n";
            continue;
        }
        ASSERT_TRUE (source.replaceWithData (bytes.data(), bytes.size()));

        // The copy waits at its first chunk until a clean-up has run beside it.
        std::atomic<bool> begun { false }, cleanedUp { false };
        juce::File placed;
        std::thread copier ([&]
        {
            if (c.locksFail)
                makeLocksFailOnThisThread();
            // The callback marks that copying has begun, then waits for the clean-up. It returns
            // false once the clean-up is seen, and true if the wait runs out.
            placed = platform::moveWithoutReplacing (source, elsewhere, "release.zip", [&]
            {
                begun = true;
                return ! test::waitUntil ([&] { return cleanedUp.load(); });
            });
        });
        // The clean-up below runs only while the copy is paused with its temporary in place.
        const bool paused = test::waitUntil ([&] { return begun.load(); });
        const auto during = namesIn (elsewhere);
        // A second clean-up, running while the copy is under way, must leave the temporary.
        platform::removeUnheldMoveTemporaries (elsewhere);
        const auto afterCleanUp = namesIn (elsewhere);
        cleanedUp = true;
        copier.join();

        EXPECT_TRUE (paused);
        EXPECT_EQ (during.size(), 1) << "the temporary";
        // The clean-up removed nothing, even in the case where the copier could take no lock.
        EXPECT_EQ (afterCleanUp.joinIntoString (", "), during.joinIntoString (", "));
        EXPECT_EQ (placed.getFullPathName(), elsewhere.getChildFile ("release.zip").getFullPathName());
        EXPECT_TRUE (test::readFileBytes (placed) == bytes);
        // The move removes the source once the copy is placed, and no temporary is left beside the
        // result.
        EXPECT_FALSE (source.exists());
        EXPECT_EQ (namesIn (elsewhere).joinIntoString (", "), "release.zip");
        platform::deleteFile (placed);
    }
    ::umount (elsewhere.getFullPathName().toRawUTF8());
}

TEST (PlatformFiles, ANumberedNameKeepsAsMuchOfItsStemAsFits)
{
    const auto folder = freshFolder ("numbered");
    const auto source = folder.getParentDirectory().getChildFile ("numbered-source");
    // 251 single-byte characters plus ".zip" make 255 bytes, the limit the checks below assume.
    const juce::String longStem = juce::String::repeatedString ("s", 251);
    const juce::String umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 125);   // 250 bytes
    struct Case
    {
        const char* name;
        juce::String fileName, numbered;
    };
    // Worked numbers: in the long-stem case the stem drops to 247 characters, so 247 + " (2).zip"
    // (8) = 255 bytes. With the early dot, "release (2)." (12) plus 243 characters = 255. In the
    // last case, 125 two-byte characters plus ".zip" make 254 bytes; dropping one character would
    // give 248 + 8 = 256, too long, so two whole characters go, giving 246 + 8 = 254. No character
    // is split.
    const std::vector<Case> cases = {
        { "short", "kivra-tinar-2.8.0.zip", "kivra-tinar-2.8.0 (2).zip" },
        { "a long stem keeps its extension", longStem + ".zip", longStem.dropLastCharacters (4) + " (2).zip" },
        { "an early dot keeps the stem", "release." + longStem.substring (4), "release (2)." + longStem.substring (8) },
        { "cut between characters", umlauts + ".zip", umlauts.dropLastCharacters (2) + " (2).zip" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LE (c.fileName.getNumBytesAsUTF8(), 255u);
        ASSERT_LE (c.numbered.getNumBytesAsUTF8(), 255u);
        ASSERT_TRUE (source.replaceWithText ("first"));
        // The first move takes the plain name; the second finds it taken and must get the numbered
        // one.
        ASSERT_EQ (platform::moveWithoutReplacing (source, folder, c.fileName).getFileName(), c.fileName);
        ASSERT_TRUE (source.replaceWithText ("second"));
        const auto second = platform::moveWithoutReplacing (source, folder, c.fileName);
        EXPECT_EQ (second.getFileName(), c.numbered);
        // The numbered file holds the second content, so the first file was not replaced.
        EXPECT_EQ (second.loadFileAsString(), "second");
    }
}

TEST (PlatformFiles, ModulePathInsideABundle)
{
    const juce::File bundle ("/x/Kivra Tinar.vst3");
    const auto module = platform::getModuleInBundle (bundle);
    // The module sits under the bundle's Contents folder, in a folder ending in "-linux".
    EXPECT_TRUE (module.getFullPathName().startsWith ("/x/Kivra Tinar.vst3/Contents/"));
    EXPECT_TRUE (module.getFullPathName().endsWith ("-linux/Kivra Tinar.so"));
    EXPECT_TRUE (platform::isModuleInBundle (module));
    // A module of the same name inside a bundle with another name is not counted as in the bundle,
    // nor is a library outside any bundle.
    EXPECT_FALSE (platform::isModuleInBundle (juce::File ("/x/Other.vst3/Contents/x86_64-linux/Kivra Tinar.so")));
    EXPECT_FALSE (platform::isModuleInBundle (juce::File ("/usr/lib/libKivra Tinar.so")));
}

} // namespace
} // namespace tinar
