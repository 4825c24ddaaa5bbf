// The Linux file layer: replacing a mapped module, deleting without following, opening folders
// and web addresses without a shell.
#include "UpdaterTestSupport.h"
#include "../common/RecordingXdgOpen.h"
#include "platform/ExclusiveFileLock.h"
#include "platform/PlatformFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar
{
namespace
{

juce::File freshFolder (const char* name)
{
    auto f = test::getTestRoot().getChildFile ("work").getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (f.getFileName());
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (f.getFileName());
    names.sort (false);
    return names;
}

TEST (PlatformFiles, CopyOverwriteLeavesAMappedModuleItsBytes)
{
    const auto folder = freshFolder ("copy");
    const auto target = folder.getChildFile ("Kivra Tinar.so");
    const auto source = folder.getChildFile ("new.so");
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
    EXPECT_EQ (info.st_mode & 0777, 0755u);

    ::munmap (const_cast<char*> (mapped), oldBytes.size());
    ::close (fd);

    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "Kivra Tinar.so", "new.so" }));
}

TEST (PlatformFiles, CopyOverwriteLeavesNoTemporaryOnFailure)
{
    const auto folder = freshFolder ("copyfail");
    const auto source = folder.getChildFile ("new.so");
    source.replaceWithText ("new");

    // The target is a folder: the final rename fails after the copy was written.
    const auto folderTarget = folder.getChildFile ("bundle");
    folderTarget.createDirectory();
    EXPECT_FALSE (platform::copyOverwrite (source, folderTarget));
    EXPECT_TRUE (folderTarget.isDirectory());

    // A missing or non-regular source.
    EXPECT_FALSE (platform::copyOverwrite (folder.getChildFile ("missing.so"), folder.getChildFile ("t.so")));
    EXPECT_FALSE (platform::copyOverwrite (folderTarget, folder.getChildFile ("t.so")));

    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "bundle", "new.so" }));
}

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

    EXPECT_FALSE (platform::deleteFile (sub));
    EXPECT_TRUE (sub.getChildFile ("inner.txt").existsAsFile());

    EXPECT_TRUE (platform::deleteFile (fileLink));
    EXPECT_TRUE (platform::deleteFile (folderLink));
    EXPECT_TRUE (platform::deleteFile (dangling));
    EXPECT_EQ (file.loadFileAsString(), "keep me");
    EXPECT_TRUE (sub.getChildFile ("inner.txt").existsAsFile());

    EXPECT_FALSE (platform::deleteFile (folder.getChildFile ("missing")));
    EXPECT_TRUE (platform::deleteFile (file));
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "sub" }));
}

TEST (PlatformFiles, ReplaceFileRenamesOver)
{
    const auto folder = freshFolder ("replace");
    folder.getChildFile ("a").replaceWithText ("new");
    folder.getChildFile ("b").replaceWithText ("old");
    EXPECT_TRUE (platform::replaceFile (folder.getChildFile ("a"), folder.getChildFile ("b")));
    EXPECT_EQ (folder.getChildFile ("b").loadFileAsString(), "new");
    EXPECT_FALSE (folder.getChildFile ("a").exists());
    EXPECT_FALSE (platform::replaceFile (folder.getChildFile ("a"), folder.getChildFile ("b")));
}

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

        opener.forget();
        ASSERT_TRUE (platform::openFolder (folder));
        ASSERT_TRUE (test::waitUntil ([&] { return opener.wasCalled(); }));
        EXPECT_EQ (opener.text(), test::RecordingXdgOpen::calledWith (folder.getFullPathName()));
    }

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    EXPECT_EQ (test::getTestRoot().findChildFiles (juce::File::findFilesAndDirectories, true, "PWNED").size(), 0);

    // Files and missing folders are not opened.
    opener.forget();
    EXPECT_FALSE (platform::openFolder (opener.bin.getChildFile ("xdg-open")));
    EXPECT_FALSE (platform::openFolder (work.getChildFile ("missing")));
    juce::Thread::sleep (200);
    EXPECT_FALSE (opener.wasCalled());
}

TEST (PlatformFiles, OpenUrlPassesTheAddressAsOneArgumentWithoutAShell)
{
    const auto work = freshFolder ("open-url");
    const test::RecordingXdgOpen opener (work);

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
    const char* refused[] = { "", "kivra.example", "file:///etc/passwd", "javascript:alert(1)", "ftp://kivra.example/",
                              "-h", "--help https://kivra.example", "http://", "https:///path", "https://?q",
                              "https://kivra.example/a b", "https://kivra.example/\n", "https://kivra.example/\t" };
    for (const char* url : refused)
        EXPECT_FALSE (platform::openUrl (url)) << url;
    EXPECT_FALSE (platform::openUrl (juce::String::fromUTF8 ("https://kivra.example/\xc3\xa9")));
    juce::Thread::sleep (200);
    EXPECT_FALSE (opener.wasCalled());

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    EXPECT_EQ (test::getTestRoot().findChildFiles (juce::File::findFilesAndDirectories, true, "PWNED").size(), 0);
    EXPECT_FALSE (work.getChildFile ("bin").getChildFile ("PWNED").exists());
}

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
    EXPECT_FALSE (platform::deleteTree (linkToOutside));

    EXPECT_TRUE (platform::deleteTree (doomed));
    EXPECT_FALSE (doomed.exists());
    EXPECT_EQ (outside.getChildFile ("kept.txt").loadFileAsString(), "keep me");
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "link" }));
}

TEST (ExclusiveFileLock, EveryWaitEndsByTimeOrByRequest)
{
    const auto lockFile = freshFolder ("lock").getChildFile ("install.lock");
    std::optional<platform::ExclusiveFileLock> first (std::in_place, lockFile);
    platform::ExclusiveFileLock second (lockFile);
    ASSERT_FALSE (first->isRefused());
    ASSERT_TRUE (first->tryLock());

    struct stat info {};
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    using Result = platform::ExclusiveFileLock::Result;
    EXPECT_FALSE (second.tryLock());
    EXPECT_EQ (second.lock ([] { return false; }, 200), Result::timedOut);
    EXPECT_EQ (second.lock ([] { return true; }, 600000), Result::stopped);

    // Free again, it is taken at once; no file at all is nothing to wait for.
    first.reset();
    EXPECT_EQ (second.lock ([] { return false; }, 600000), Result::locked);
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
    ASSERT_EQ (::symlink (p (mine), p (base)), 0);
    const juce::StringArray names { "KIVRA", "kivra-tinar", "update" };

    // The user's own cache moved to another disk: everything is made where the link leads.
    juce::String why;
    const auto made = platform::makePrivateFolder (base, names, &why);
    EXPECT_EQ (made, mine.getChildFile ("KIVRA/kivra-tinar/update")) << why;
    EXPECT_TRUE (made.isDirectory());
    platform::deleteTree (mine.getChildFile ("KIVRA"));

    // Where someone else could move the folder away or swap it, or it is not the user's, it is
    // refused and nothing is made; so is a link below the base.
    const auto disk = work.getChildFile ("disk");
    const auto other = work.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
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
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! c.plant())
        {
            std::cout << "[          ] skipped \"" << c.name << "\": " << std::strerror (errno) << "\n";
            continue;
        }
        why.clear();
        EXPECT_EQ (platform::makePrivateFolder (base, names, &why), juce::File());
        EXPECT_EQ (why, c.atFault.getFullPathName() + c.why);
        c.undo();
        EXPECT_EQ (namesIn (other), juce::StringArray());
    }

    // A sticky folder open to all, like /tmp, cannot have the user's folder in it moved or swapped.
    ASSERT_EQ (::chmod (p (disk), 01777), 0);
    EXPECT_EQ (platform::makePrivateFolder (base, names), made);
    ::chmod (p (disk), 0755);
}

TEST (PlatformFiles, AHeldFolderIsHeldThroughAFileOpenForWriting)
{
    const auto parent = freshFolder ("held");
    int fd = -1;
    const auto held = platform::makeHeldFolder (parent, "job-", fd);
    ASSERT_NE (held, juce::File());
    ASSERT_GE (fd, 0);

    // Where flock becomes a byte-range lock (NFS), an exclusive one needs a descriptor open for
    // writing. The same lock taken here shows the hold would be had there; on a folder's own
    // descriptor, the former hold, it fails as it would there.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    EXPECT_EQ (::fcntl (fd, F_OFD_SETLK, &range), 0) << std::strerror (errno);
    const int folderFd = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE (::fcntl (folderFd, F_OFD_SETLK, &range), 0);
    ::close (folderFd);

    // A killed job's folder goes, with or without its hold file; the held one stays.
    int killedFd = -1;
    const auto killed = platform::makeHeldFolder (parent, "job-", killedFd);
    ::close (killedFd);
    const auto killedEarly = parent.getChildFile ("job-Early1");
    ASSERT_TRUE (killedEarly.getChildFile ("release.part").create());
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_TRUE (held.getChildFile ("hold.lock").existsAsFile());
    EXPECT_EQ (namesIn (parent), juce::StringArray ({ held.getFileName() }));

    ::close (fd);
    platform::removeUnheldFolders (parent, "job-");
    EXPECT_EQ (namesIn (parent), juce::StringArray());
}

TEST (PlatformFiles, ANumberedNameKeepsAsMuchOfItsStemAsFits)
{
    const auto folder = freshFolder ("numbered");
    const auto source = folder.getParentDirectory().getChildFile ("numbered-source");
    const juce::String longStem = juce::String::repeatedString ("s", 251);
    const juce::String umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 125);   // 250 bytes
    struct Case
    {
        const char* name;
        juce::String fileName, numbered;
    };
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
        ASSERT_EQ (platform::moveWithoutReplacing (source, folder, c.fileName).getFileName(), c.fileName);
        ASSERT_TRUE (source.replaceWithText ("second"));
        const auto second = platform::moveWithoutReplacing (source, folder, c.fileName);
        EXPECT_EQ (second.getFileName(), c.numbered);
        EXPECT_EQ (second.loadFileAsString(), "second");
    }
}

TEST (PlatformFiles, ModulePathInsideABundle)
{
    const juce::File bundle ("/x/Kivra Tinar.vst3");
    const auto module = platform::getModuleInBundle (bundle);
    EXPECT_TRUE (module.getFullPathName().startsWith ("/x/Kivra Tinar.vst3/Contents/"));
    EXPECT_TRUE (module.getFullPathName().endsWith ("-linux/Kivra Tinar.so"));
    EXPECT_TRUE (platform::isModuleInBundle (module));
    EXPECT_FALSE (platform::isModuleInBundle (juce::File ("/x/Other.vst3/Contents/x86_64-linux/Kivra Tinar.so")));
    EXPECT_FALSE (platform::isModuleInBundle (juce::File ("/usr/lib/libKivra Tinar.so")));
}

} // namespace
} // namespace tinar
