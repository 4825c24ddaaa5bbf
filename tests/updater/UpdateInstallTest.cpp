// Installing a verified release: archive extraction, replacing the module in place, the fallback
// to Downloads, the lock between instances and the elevated helper's text.
#include "LoopbackServiceTest.h"
#include "StepHold.h"
#include "TestZipWriter.h"
#include "platform/ExclusiveFileLock.h"
#include "platform/PlatformFiles.h"
#include "updater/ReleaseSignature.h"
#include "updater/UpdateHelperScript.h"
#include "updater/UpdatePromptOverlay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tinar
{
namespace
{

using Access = UpdateManagerTestAccess;
using test::ScriptedReply;
using test::TestZipEntry;

const char* kFilePath = "/files/kivra-tinar-2.8.0.zip";
const char* kModuleEntry = "Kivra Tinar.vst3/Contents/x86_64-linux/Kivra Tinar.so";

std::string patterned (size_t size, char seed)
{
    std::string bytes (size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char> ((i * 31 + static_cast<size_t> (seed)) & 0xff);
    return bytes;
}

void writeBytes (const juce::File& f, const std::string& bytes)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithData (bytes.data(), bytes.size());
}

/** Every path below `folder` (links not followed) with its content or link target. */
std::map<std::string, std::string> tree (const juce::File& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto rel = f.getRelativePathFrom (folder).toStdString();
        if (f.isSymbolicLink())
            files[rel] = "link " + f.getLinkedTarget().getFullPathName().toStdString();
        else
            files[rel] = f.isDirectory() ? "folder" : test::sha256Hex (test::readFileBytes (f)).toStdString();
    }
    return files;
}

juce::File freshFolder (const char* name)
{
    auto f = test::getTestRoot().getChildFile ("install-work").getChildFile (name);
    f.deleteRecursively();
    f.getParentDirectory().createDirectory();
    return f;
}

//============================================================================== extraction
TEST (ZipExtraction, AGoodArchiveIsWrittenInArchiveOrder)
{
    // freshFolder leaves the work folder absent with only its parent made, so every run starts
    // without leftovers from an earlier one; writeBytes below creates it as a side effect.
    const auto work = freshFolder ("good");
    const auto archive = work.getChildFile ("a.zip");
    // 70000 patterned bytes are large enough that a wrong length or offset in the unpacked module
    // would show up when its bytes are compared below.
    const auto module = patterned (70000, 'm');
    writeBytes (archive, test::makeZip ({ { "readme.txt", "hello" },
                                          { "Kivra Tinar.vst3/", "", false, 040755 },
                                          { kModuleEntry, module, true },
                                          { "~home.txt", "inside" } }));

    const auto dest = work.getChildFile ("out");
    juce::Array<juce::File> files;
    ASSERT_TRUE (UpdateManager::extractZipSafely (archive, dest, &files));
    // The folder entry "Kivra Tinar.vst3/" makes a folder but is not reported, so four entries
    // give three files, listed in the order the archive holds them.
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[0], dest.getChildFile ("readme.txt"));
    EXPECT_EQ (files[1].getFullPathName(), dest.getFullPathName() + "/" + kModuleEntry);
    EXPECT_TRUE (test::readFileBytes (files[1]) == module);
    EXPECT_EQ (files[2].getFullPathName(), dest.getFullPathName() + "/~home.txt") << "a leading ~ is just a name";
    EXPECT_EQ (test::readFileBytes (files[2]), "inside");

    // Only into a folder made for it: one with anything in it is refused and kept as it was.
    const auto users = work.getChildFile ("users");
    writeBytes (users.getChildFile ("mine.txt"), "the user's");
    // The same archive goes into a folder that already holds a file of the user's; the call must
    // fail and leave that folder with its single file and unchanged content.
    EXPECT_FALSE (UpdateManager::extractZipSafely (archive, users));
    EXPECT_EQ (tree (users).size(), 1u);
    EXPECT_EQ (test::readFileBytes (users.getChildFile ("mine.txt")), "the user's");
}

TEST (ZipExtraction, HostileArchivesWriteNothingOutsideTheirFolder)
{
    // Each case must fail and leave the victim folder, the home folder and the destination free of
    // anything the archive aimed outside or made as a link.
    const auto work = freshFolder ("hostile");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto victim = work.getChildFile ("victim");
    writeBytes (victim.getChildFile ("secret.txt"), "keep me");

    std::vector<TestZipEntry> many;
    // One entry past ten thousand; the "too many entries" case raises its limit to 64 MiB, so the
    // entry count alone is the reason for refusal.
    for (int i = 0; i < 10001; ++i)
        many.push_back ({ ("f" + juce::String (i)).toStdString(), "x" });

    struct Case
    {
        const char* name;
        std::vector<TestZipEntry> entries;
        // The default budget is 1 << 20 = 1,048,576 bytes. "inflates past the cap" unpacks 3 MiB
        // against it, and "many small past the cap" has two 600,000-byte entries that are each
        // under the cap but 1,200,000 together. "inflates past its claim" gets 64 MiB, so only its
        // claimed size of 1000 is exceeded.
        juce::int64 limit = 1 << 20;
    };
    // The last field of an entry is its Unix mode: 0120777 marks a symbolic link, 010644 a FIFO,
    // 040755 a folder and 0100644 a plain file, so link and special-file cases differ from good
    // entries only in that field.
    const std::vector<Case> cases = {
        { "parent folder", { { "ok.txt", "a" }, { "../victim/secret.txt", "owned" } } },
        { "parent inside", { { "a/../../victim/x", "owned" } } },
        { "backslash parent", { { "..\\victim\\x", "owned" } } },
        { "absolute", { { (victim.getFullPathName() + "/abs.txt").toStdString(), "owned" } } },
        { "backslash absolute", { { "\\tmp\\x", "owned" } } },
        { "drive name", { { "C:evil.txt", "owned" } } },
        { "link to the home folder", { { "home", home.getFullPathName().toStdString(), false, 0120777 }, { "home/.bashrc", "owned" } } },
        { "link to an outside file", { { "s", victim.getChildFile ("secret.txt").getFullPathName().toStdString(), false, 0120777 } } },
        { "FIFO", { { "pipe", "", false, 010644 } } },
        { "inflates past the cap", { { "zeros", std::string (3 << 20, '\0'), true } } },
        { "inflates past its claim", { { "big", std::string (2 << 20, '\0'), true, 0100644, 1000 } }, 64 << 20 },
        { "many small past the cap", { { "a", std::string (600000, 'a'), true }, { "b", std::string (600000, 'b'), true } } },
        { "too many entries", many, 64 << 20 },
        { "empty", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One archive path is rewritten for every case, so each case reads only its own entries.
        const auto archive = work.getChildFile ("case.zip");
        writeBytes (archive, test::makeZip (c.entries));
        const auto dest = work.getChildFile ("out");
        // The destination is removed before each case; otherwise a later case could be refused
        // only because an earlier one left files in it, and the hostile entry would go untested.
        dest.deleteRecursively();

        const auto before = tree (victim);
        EXPECT_FALSE (UpdateManager::extractZipSafely (archive, dest, nullptr, c.limit));
        EXPECT_EQ (tree (victim), before);
        EXPECT_FALSE (home.getChildFile (".bashrc").exists());
        // A name that starts with "link" is a symbolic link in tree's listing, so no case may
        // leave even a partial link behind in the destination.
        for (const auto& [path, what] : tree (dest))
            EXPECT_NE (what.rfind ("link", 0), 0u) << path << " is a link";
    }
}

/** A folder's entry names as bytes, read without JUCE, so a malformed name on disk cannot trip the
    check itself. */
std::set<std::string> rawListing (const juce::File& folder)
{
    std::set<std::string> names;
    if (auto* d = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        // "." and ".." are dropped, so two listings compare on real entries only.
        while (const auto* e = ::readdir (d))
            if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
                names.insert (e->d_name);
        ::closedir (d);
    }
    return names;
}

// repeated builds the deep and long names below; for example repeated ("d/", 3) + "f" gives
// "d/d/f".
std::string repeated (const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

struct NameCase
{
    // Used as the test's name and as its printed value, because the name itself may hold bytes
    // that would garble the output.
    const char* id;
    std::string name;
    // The refusal text is checked only at its end, since the middle may quote part of the name.
    const char* refusal;   // what the unpack says of the name, after "the name of entry 2"
    // The default is a plain file's mode; the folder case passes 040755 so the same checks also
    // cover a refused folder entry.
    uint32_t unixMode = 0100644;
};

// GoogleTest calls PrintTo to show a parameter in failure messages; printing only the id keeps raw
// name bytes out of the output.
void PrintTo (const NameCase& c, std::ostream* out) { *out << c.id; }

class ZipEntryNames : public testing::TestWithParam<NameCase>
{
};

// Each of these once crashed the unpacker, wrote outside its folder, or reached JUCE's text
// functions with bytes they misread; a good entry comes first, so refusing means refusing all.
TEST_P (ZipEntryNames, AMalformedNameIsRefusedBeforeAnythingIsWritten)
{
    const auto work = freshFolder ("names");
    // job is made holding other.txt while dest, inside it, does not exist yet, so the test can
    // tell whether the unpack created dest before refusing.
    const auto job = work.getChildFile ("job");
    const auto dest = job.getChildFile ("out");
    writeBytes (job.getChildFile ("other.txt"), "keep");
    const auto archive = work.getChildFile ("case.zip");
    // The good entry comes first and the malformed one second, so the refusal must name entry 2;
    // entries are counted from 1.
    writeBytes (archive, test::makeZip ({ { "ok.txt", "fine" }, { GetParam().name, "owned", false, GetParam().unixMode } }));

    // A name that climbs out of the destination lands in one of these.
    const std::vector<juce::File> watched { job, work, work.getParentDirectory() };
    // Listings of the job folder, the work folder and the folder above it are taken before the
    // call; a name that climbs one or two levels out of dest would add an entry to one of them.
    std::vector<std::set<std::string>> before;
    for (const auto& f : watched)
        before.push_back (rawListing (f));

    juce::String refusal;
    // The arguments are no file list, a 1 MiB budget, no stop callback, and a string that receives
    // the refusal text.
    EXPECT_FALSE (UpdateManager::extractZipSafely (archive, dest, nullptr, 1 << 20, {}, &refusal));
    EXPECT_FALSE (dest.exists()) << "refused before the destination is made";
    for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ (rawListing (watched[i]), before[i]) << watched[i].getFullPathName();
    EXPECT_TRUE (refusal.startsWith ("the name of entry 2") && refusal.endsWith (GetParam().refusal)) << refusal;
}

// ThirtyThreeLevels is 32 folders plus a file, one more than the 31 the limits test accepts.
// OneByteOverTheLength is 4 × 201 + 221 = 1025 bytes. FiveThousandLevels has 4999 × 2 + 1 = 9999
// bytes and is refused for its length, not its depth, so length is reported first. 32767 × 2 + 1
// and 65535 are both 65535 bytes, the largest length a zip name field's 16 bits can hold.
INSTANTIATE_TEST_SUITE_P (Malformed, ZipEntryNames,
                          testing::Values (NameCase { "ParentsHiddenBehindALoneContinuationByte", "k\x80/../../escaped.txt", "is not valid UTF-8" },
                                           NameCase { "AFolderBehindALoneContinuationByte", "k\x80/../../escaped/", "is not valid UTF-8", 040755 },
                                           NameCase { "ALeadByteThatSwallowsTheSeparator", "\xF0/../escaped.txt", "is not valid UTF-8" },
                                           NameCase { "ASequenceCutShortAtTheEnd", "a/b\xE2\x82", "is not valid UTF-8" },
                                           NameCase { "BytesThatAreNeverUtf8", "\xFF\xFE.txt", "is not valid UTF-8" },
                                           NameCase { "OverlongDots", "\xC0\xAE\xC0\xAE/escaped.txt", "is not valid UTF-8" },
                                           NameCase { "ASurrogate", "\xED\xA0\x80.txt", "is not valid UTF-8" },
                                           NameCase { "PastTheLastCodePoint", "\xF4\x90\x80\x80.txt", "is not valid UTF-8" },
                                           NameCase { "ANulHidingParents", std::string ("x.txt\0/../../escaped.txt", 24), "holds a control character" },
                                           NameCase { "AControlCharacter", "a\x01.txt", "holds a control character" },
                                           NameCase { "ANewLine", "a\nb.txt", "holds a control character" },
                                           NameCase { "ADelete", "a\x7F.txt", "holds a control character" },
                                           NameCase { "AnEightBitControlCharacter", "a\xC2\x85.txt", "holds a control character" },
                                           NameCase { "ThirtyThreeLevels", repeated ("d/", 32) + "f", "is more than 32 folders deep" },
                                           NameCase { "FiveThousandLevels", repeated ("a/", 4999) + "x", "is longer than 1024 bytes" },
                                           NameCase { "TheDeepestNameAZipHolds", repeated ("a/", 32767) + "a", "is longer than 1024 bytes" },
                                           NameCase { "OneByteOverTheLength", repeated (std::string (200, 'n') + "/", 4) + std::string (221, 'n'), "is longer than 1024 bytes" },
                                           NameCase { "TheLongestNameAZipHolds", std::string (65535, 'n'), "is longer than 1024 bytes" }),
                          [] (const testing::TestParamInfo<NameCase>& info) { return std::string (info.param.id); });

// Archives the fuzzer (scripts/fuzz.sh) made: each crashed the unpacker under AddressSanitizer.
TEST (ZipExtraction, ArchivesTheFuzzerFoundAreRefusedWithoutACrash)
{
    // Each archive is built with an explicit length because its bytes hold NULs, which would
    // otherwise end the literal early.
    const std::string archives[] = {
        // A name ending in a lone continuation byte: a copy of size -1 in JUCE's tokeniser.
        std::string ("\x50\x4b\x03\x04\x14\x06\x00\x00\x00\x00\x00\x00\x81\x5d\x00\x00\x78\x74\x50\x4b"
                     "\x05\x06\x00\x00\x00\x00\x03\x00\x03\x00\xda\x00\xc6\x00\x00\x00\x00\x00\x00\x00"
                     "\x00\x00\x2f\x62\x2f\x63\x2e\xaf\x00",
                     49),
        // Invalid UTF-8, control bytes and NULs in a name: JUCE's child check recursed until the stack ran out.
        std::string ("\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x81\x5d\x00\x00\x00\x00\x00\x00"
                     "\x00\x00\x00\x00\x00\x00\x11\x00\x00\x00\x4b\x69\x76\x72\x61\x20\x54\x69\x6e\x61"
                     "\x72\x2e\x76\x73\x74\x33\x2f\x2e\x74\x78\x74\x50\x4b\x05\x06\x00\x00\x00\x00\x03"
                     "\x00\x03\x00\xda\x00\x00\x00\xc6\x00\x00\x00\x00\x00\x4b\x69\x76\x72\x61\x20\x54"
                     "\x69\x6e\x61\x72\x2e\x76\x73\x74\x33\x2f\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00"
                     "\x00\x00\x00\x00\x81\x5d\x53\x5e\xc1\xdb\x0b\x00\x00\x00\x0b\x00\x00\x00\x35\x00"
                     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xed\x81\x2f\x00\x00\x00\x4b\x69\x76\x72"
                     "\x61\x20\x54\x69\x6e\x61\x72\x2e\x76\x73\x74\x33\x2f\x43\x6f\x6e\x74\x65\x6e\x74"
                     "\x73\xdc\x78\x38\x36\x5f\x36\x34\x2d\x6c\x69\x6e\x75\x78\x2f\x4b\x69\x76\x72\x61"
                     "\x20\x11\x00\x00\x00\x60\x00\x00\x00\x00\x00\x00\x00\x00\x50\x4b\x01\x02\x14\x03"
                     "\x14\x00\x00\x00\x00\x00\x00\x00\x81\x5d\x53\x5e\xc1\xdb\x0b\x00\x00\x00\x0b\x00"
                     "\x00\x00\x35\x00\x00\x00\x00\x00\x00\xed\x81\x2f\x00\x00\x00\x4b\x69\x76\x72\x61"
                     "\x20\x54\x69\x6e\x61\x72\x2e\x76\x73\x74\x33\x2f\x43\x6f\x6e\x74\x65\x6e\x74\x73"
                     "\xdc\x78\x38\x36\x5f\x36\x34\x2d\x6c\x69\x6e\x75\x78\x2f\x4b\x69\x76\x72\x61\x20"
                     "\x11\x00\x00\x00\x60\x00\x00\x00\x00\x00\x00\x00\x00",
                     293),
    };
    // Each archive gets a fresh work folder. Afterwards only the archive written before the
    // snapshot may be there: no job folder and no destination.
    for (const auto& bytes : archives)
    {
        const auto work = freshFolder ("fuzzed");
        const auto dest = work.getChildFile ("job").getChildFile ("out");
        const auto archive = work.getChildFile ("case.zip");
        writeBytes (archive, bytes);
        const auto before = rawListing (work);
        EXPECT_FALSE (UpdateManager::extractZipSafely (archive, dest, nullptr, 1 << 20));
        EXPECT_FALSE (dest.exists());
        EXPECT_EQ (rawListing (work), before);
    }
}

TEST (ZipExtraction, NamesAtTheLimitsAndAnyValidTextAreWritten)
{
    const auto work = freshFolder ("limits");
    const auto archive = work.getChildFile ("a.zip");
    // These are the accepted side of the limits in ZipEntryNames: 31 folders plus a file, and 4 ×
    // 201 + 220 = 1024 bytes exactly.
    const std::vector<std::string> names {
        repeated ("d/", 31) + "f",                                                  // 32 levels
        repeated (std::string (200, 'n') + "/", 4) + std::string (220, 'n'),        // 1024 bytes
        "R\xC3\xA9sum\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\xA5\x81.txt",                   // two-, three- and four-byte forms
        "\xC2\xA0\xEF\xBF\xBD\xF4\x8F\xBF\xBF",                                     // just past the controls, U+FFFD, the last code point
    };
    std::vector<TestZipEntry> entries;
    for (const auto& n : names)
        entries.push_back ({ n, "in" });
    writeBytes (archive, test::makeZip (entries));

    const auto dest = work.getChildFile ("out");
    juce::Array<juce::File> files;
    // The written paths must equal dest plus the name byte for byte, so valid text at the edges of
    // UTF-8 is kept as given and not rewritten or rejected.
    ASSERT_TRUE (UpdateManager::extractZipSafely (archive, dest, &files));
    ASSERT_EQ (files.size(), static_cast<int> (names.size()));
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (files[static_cast<int> (i)].getFullPathName().toStdString(), dest.getFullPathName().toStdString() + "/" + names[i]);
        EXPECT_EQ (test::readFileBytes (files[static_cast<int> (i)]), "in");
    }
}

TEST (ZipExtraction, AnEntryStopsAtItsDeclaredSize)
{
    // A header claiming 100,000 bytes over 64 MiB of data, well within the archive budget.
    const auto work = freshFolder ("lying");
    const auto archive = work.getChildFile ("a.zip");
    TestZipEntry lying { "big", "" };
    // The zeros field asks for 64 MiB of data while the header claims only 100,000 bytes.
    lying.zeros = 64 << 20;
    lying.claimedSize = 100000;
    writeBytes (archive, test::makeZip ({ lying }));

    const auto dest = work.getChildFile ("out");
    // A 1 GiB budget is far above the 64 MiB, so the mismatch with the claim is the only reason
    // left to fail.
    EXPECT_FALSE (UpdateManager::extractZipSafely (archive, dest, nullptr, juce::int64 (1) << 30));
    // getSize returns 0 for a missing file, so this passes whether the entry was never created or
    // was cut off at its claim.
    EXPECT_LE (dest.getChildFile ("big").getSize(), 100000) << "nothing written past the declared size";

    // A declared size past what is left of the budget is refused before anything is written.
    TestZipEntry honest { "big", "" };
    honest.zeros = 2 << 20;
    writeBytes (archive, test::makeZip ({ honest }));
    dest.deleteRecursively();
    // A declared size of 2 MiB against a 1 MiB budget: the refusal comes from the header alone,
    // and the file is empty or missing.
    EXPECT_FALSE (UpdateManager::extractZipSafely (archive, dest, nullptr, 1 << 20));
    EXPECT_EQ (dest.getChildFile ("big").getSize(), 0);
    dest.deleteRecursively();
    // A budget of exactly 2 << 20 = 2,097,152 bytes accepts the 2,097,152-byte entry, so a size
    // equal to what is left of the budget fits.
    EXPECT_TRUE (UpdateManager::extractZipSafely (archive, dest, nullptr, 2 << 20));
    EXPECT_EQ (dest.getChildFile ("big").getSize(), 2 << 20);
}

TEST (ZipExtraction, AStopRequestEndsALargeEntryWithinAChunk)
{
    const auto work = freshFolder ("stop");
    const auto archive = work.getChildFile ("a.zip");
    TestZipEntry large { "large", "" };
    // 256 MiB of zeros inflates long enough that a stop checked only between entries would write
    // far more than the 1 MiB bound below.
    large.zeros = 256 << 20;
    writeBytes (archive, test::makeZip ({ large }));

    const auto dest = work.getChildFile ("out");
    const auto written = dest.getChildFile ("large");
    // Stops once the entry's file holds anything at all.
    const auto stopOnceStarted = [&] { return written.getSize() > 0; };
    // The 1 GiB budget keeps the size cap out of the way, so only the stop callback ends the
    // unpack.
    EXPECT_FALSE (UpdateManager::extractZipSafely (archive, dest, nullptr, juce::int64 (1) << 30, stopOnceStarted));
    // A bound of 1 MiB holds only while the unpack checks for a stop at least once per 1 MiB it
    // writes.
    EXPECT_LE (written.getSize(), 1 << 20) << "stopped between chunks, not at the end of the entry";
}

//============================================================================== installVst3
TEST (InstallVst3, AStoppedCopyLeavesTheOldModuleInPlace)
{
    const auto folder = freshFolder ("stopped-copy");
    const auto target = folder.getChildFile ("Kivra Tinar.so");
    // The old module of 4000 bytes and the new one of 8 MiB differ in both size and pattern, so
    // any partial replacement is visible.
    writeBytes (target, patterned (4000, 'o'));
    const auto source = folder.getChildFile ("new.so");
    writeBytes (source, patterned (8 << 20, 'n'));

    int asked = 0;
    juce::String error;
    // The stop callback answers "stop" from its fourth call on. Because the callback is asked more
    // than three times, the copy is shown to run in steps, each of which checks for a stop.
    EXPECT_FALSE (UpdateManager::installVst3 (source, target, error, [&] { return ++asked > 3; }));
    EXPECT_GT (asked, 3);
    EXPECT_EQ (error, "Could not replace VST3 file automatically.");
    EXPECT_TRUE (test::readFileBytes (target) == patterned (4000, 'o'));
    // Only the target and new.so remain, so a stopped copy must remove its temporary file and must
    // not leave a renamed old module.
    EXPECT_EQ (tree (folder).size(), 2u) << "no .old, no temporary";
}

TEST (InstallVst3, AFailedCopyLeavesTheOldModuleAndNoOld)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    // A file system too small for the new module: keeping ".old" needs no space, the copy fails.
    const auto folder = freshFolder ("full");
    folder.createDirectory();
    const auto p = folder.getFullPathName().toRawUTF8();
    // A 64 KiB tmpfs holds the 4000-byte old module but not the 300,000-byte new one, so the copy
    // runs out of space partway through.
    ASSERT_EQ (::mount ("tmpfs", p, "tmpfs", 0, "size=64k,mode=0755"), 0);
    const auto target = folder.getChildFile ("Kivra Tinar.so");
    writeBytes (target, patterned (4000, 'o'));
    // The source is kept outside the small mount so that writing it does not use up the space the
    // copy needs.
    const auto source = test::getTestRoot().getChildFile ("big-source.so");
    writeBytes (source, patterned (300000, 'n'));

    juce::String error;
    // Results are read before umount because unmounting drops the tmpfs and exposes the empty
    // folder underneath.
    const bool ok = UpdateManager::installVst3 (source, target, error);
    const auto bytes = test::readFileBytes (target);
    const auto names = tree (folder);
    ::umount (p);

    EXPECT_FALSE (ok);
    EXPECT_EQ (error, "Could not replace VST3 file automatically.");
    EXPECT_TRUE (bytes == patterned (4000, 'o'));
    EXPECT_EQ (names.size(), 1u) << "no .old, no temporary";

    // An empty File as the target fails at once with its own message, before any copying.
    EXPECT_FALSE (UpdateManager::installVst3 (source, juce::File(), error));
    EXPECT_EQ (error, "Missing target VST3 path");
}

//============================================================================== end to end
class UpdateInstall : public test::LoopbackServiceTest
{
protected:
    void SetUp() override
    {
        // When the loopback service cannot run, the base class skips the test, and none of the
        // home-folder setup below happens.
        LoopbackServiceTest::SetUp();
        if (IsSkipped())
            return;
        home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // The updater's cache folder is cleared so that no working folder or lock from an earlier
        // test decides this one.
        home.getChildFile (".cache/KIVRA").deleteRecursively();
        downloads = home.getChildFile ("Downloads");
        downloads.deleteRecursively();
        writeBytes (downloads.getChildFile ("sentinel.txt"), "the user's own file");
        // A folder of the user's named like the release forces the unpack into Downloads to choose
        // another name; the tests expect "kivra-tinar-2.8.0 (2)".
        writeBytes (downloads.getChildFile ("kivra-tinar-2.8.0/notes.txt"), "a folder of the user's named like the release");

        bundle = home.getChildFile (".vst3/Kivra Tinar.vst3");
        bundle.deleteRecursively();
        // The module path comes from the same platform helper the updater uses, so the tests look
        // at the same file it replaces.
        module = platform::getModuleInBundle (bundle);
        writeBytes (module, oldModule);
        // The installed moduleinfo.json is "{}" while the archive's differs, so the tests can tell
        // that only the module was replaced.
        writeBytes (bundle.getChildFile ("Contents/Resources/moduleinfo.json"), "{}");
        ::chmod (module.getFullPathName().toRawUTF8(), 0755);

        // The default archive holds a moduleinfo.json beside the module; the first end-to-end test
        // expects it to be counted as left out.
        serveArchive ({ { "Kivra Tinar.vst3/Contents/Resources/moduleinfo.json", "{ \"new\": 1 }" },
                        { kModuleEntry, newModule, true } });
    }

    void TearDown() override
    {
        if (! IsSkipped())
            bundle.deleteRecursively();
        LoopbackServiceTest::TearDown();
    }

    // The body is kept in a member because signedRelease hashes and measures it; call this before
    // signedRelease or offer, or the release describes an older archive.
    void serveArchive (const std::vector<TestZipEntry>& entries, ScriptedReply reply = {})
    {
        body = test::makeZip (entries);
        reply.body = body;
        // The reply is captured by value, so the handler stays valid after this call; any path
        // other than kFilePath gets 404.
        server->setHandler ([reply] (const std::string& path)
        {
            if (path == kFilePath)
                return reply;
            ScriptedReply notFound;
            notFound.status = 404;
            return notFound;
        });
    }

    UpdateManager::ReleaseInfo signedRelease() const
    {
        UpdateManager::ReleaseInfo r;
        r.version = "2.8.0";
        // substring (1) drops the leading "/" of kFilePath before it is added to the service's
        // base address.
        r.url = service.getBaseAddress() + juce::String (kFilePath).substring (1);
        r.fileName = "kivra-tinar-2.8.0.zip";
        r.entryKey = "linux";
        r.sha256 = test::sha256Hex (body);
        r.fileSize = static_cast<juce::int64> (body.size());
        // Signing comes last, over the message built from the fields set above; a field changed
        // after this line would no longer match the signature.
        r.signature = signer.sign (ReleaseSignature::buildMessage (r));
        r.valid = true;
        return r;
    }

    // offer puts the manager straight into the available state with a signed release and the
    // prompt shown, without any check against the service.
    void offer (UpdateManager& m) const
    {
        UpdateSnapshot s;
        s.state = UpdateState::available;
        s.release = signedRelease();
        s.promptVisible = true;
        Access::setSnapshot (m, s);
    }

    // Call order: offer, optionally observe, startDownload, then waitForWorker until the job ends.
    UpdateSnapshot install (UpdateManager& m, std::vector<UpdateState>* states = nullptr)
    {
        offer (m);
        // Every state as the job makes it, on its thread.
        if (states != nullptr)
            Access::observeChanges (m, [&m, states]
            {
                const auto st = m.getSnapshot().state;
                // Only changes are recorded, so repeated notifications with the same state
                // collapse into one entry.
                if (states->empty() || states->back() != st)
                    states->push_back (st);
            });
        m.startDownload();
        Access::waitForWorker (m);
        // The observer is cleared before returning, because its lambda points at the caller's
        // vector, which may be gone by the next notification.
        Access::observeChanges (m, {});
        return m.getSnapshot();
    }

    void expectInstalled (const UpdateSnapshot& s)
    {
        EXPECT_EQ (s.state, UpdateState::installed);
        EXPECT_EQ (s.statusText, "Updated to v2.8.0 - restart DAW");
        EXPECT_EQ (s.installedTarget, module.getFullPathName());
        EXPECT_TRUE (s.promptVisible);
        EXPECT_FALSE (s.versionDismissed);
    }

    void expectInstalledFiles()
    {
        EXPECT_TRUE (test::readFileBytes (module) == newModule);
        EXPECT_FALSE (module.getSiblingFile ("Kivra Tinar.so.old").exists());
        EXPECT_EQ (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString(), "{}") << "the rest of the bundle is untouched";
        // Five entries: Contents, Contents/Resources, moduleinfo.json, the architecture folder and
        // the module; a leftover temporary or .old would make six.
        EXPECT_EQ (tree (bundle).size(), 5u) << "nothing left beside the module";
        EXPECT_EQ (tree (downloads), downloadsBefore) << "Downloads unchanged";
        const auto left = tree (UpdateManager::getTempFolder());
        // After a successful install the working folder keeps only install.lock; every job folder
        // must be gone.
        EXPECT_EQ (left.size(), 1u) << "only the lock file is left in the working folder";
        EXPECT_EQ (left.count ("install.lock"), 1u);
    }

    juce::File home, downloads, bundle, module;
    // The two modules differ in length (100,000 against 120,000 bytes) and pattern, so a byte
    // comparison tells them apart.
    const std::string oldModule = patterned (100000, 'o'), newModule = patterned (120000, 'n');
    std::string body;
    // Each test that calls expectInstalledFiles fills this in before installing; it starts out
    // empty.
    std::map<std::string, std::string> downloadsBefore;
};

TEST_F (UpdateInstall, AnArchiveReplacesTheInstalledModuleInPlace)
{
    downloadsBefore = tree (downloads);

    // Mapped the way a host maps the loaded module.
    const int fd = ::open (module.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 0);
    // A private read-only mapping still shows bytes written later into the same file, so its bytes
    // stay old only if the new module arrives as a different file at the same path.
    auto* mapped = static_cast<const char*> (::mmap (nullptr, oldModule.size(), PROT_READ, MAP_PRIVATE, fd, 0));
    ASSERT_NE (mapped, MAP_FAILED);

    UpdateManager m (service);
    std::vector<UpdateState> states;
    const auto s = install (m, &states);
    expectInstalled (s);
    EXPECT_NE (std::find (states.begin(), states.end(), UpdateState::downloading), states.end());
    EXPECT_EQ (states.back(), UpdateState::installed);
    // An installed update saves nothing to Downloads, so no downloaded file is reported.
    EXPECT_EQ (s.downloadedFile, "");
    EXPECT_EQ (s.filesLeftOut, 1) << "the archive's moduleinfo.json is not installed";
    EXPECT_TRUE (std::string (mapped, oldModule.size()) == oldModule) << "the running module keeps its bytes";
    ::munmap (const_cast<char*> (mapped), oldModule.size());
    ::close (fd);
    expectInstalledFiles();

    struct stat info {};
    ASSERT_EQ (::stat (module.getFullPathName().toRawUTF8(), &info), 0);
    // The new module keeps the 0755 mode that SetUp gave the old one.
    EXPECT_EQ (info.st_mode & 0777, 0755u);
}

TEST_F (UpdateInstall, TwoManagersInstallingAtOnceLeaveOneWholeModule)
{
    downloadsBefore = tree (downloads);
    ScriptedReply together;
    // The server holds its replies until two requests have come in, so both managers download at
    // the same time and their installs overlap.
    together.waitForRequests = 2;
    serveArchive ({ { kModuleEntry, newModule, true } }, together);

    // Two managers in one process: both must end installed, with one complete module and no
    // leftovers, whichever of them replaced it.
    UpdateManager a (service), b (service);
    offer (a);
    offer (b);
    a.startDownload();
    b.startDownload();
    Access::waitForWorker (a);
    Access::waitForWorker (b);
    expectInstalled (a.getSnapshot());
    expectInstalled (b.getSnapshot());
    expectInstalledFiles();
}

TEST_F (UpdateInstall, TwoProcessesInstallingAtOnceLeaveOneWholeModule)
{
    downloadsBefore = tree (downloads);
    ScriptedReply together;
    together.waitForRequests = 2;
    serveArchive ({ { kModuleEntry, newModule, true } }, together);
    const auto release = signedRelease();
    const auto result = test::getTestRoot().getChildFile ("child-install-result.txt");
    result.deleteFile();

    // The child is this test binary again, in this process's namespace and home.
    const pid_t child = test::startDownloadChild (service, release, result);
    ASSERT_NE (child, 0);

    UpdateManager m (service);
    const auto s = install (m);
    int status = 0;
    // The parent's own install finishes first; then it waits for the child, which must exit with
    // status 0.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    expectInstalled (s);
    EXPECT_EQ (result.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false).getIntValue(),
               static_cast<int> (UpdateState::installed));
    expectInstalledFiles();
}

TEST_F (UpdateInstall, AReadOnlyBundleFallsBackToDownloads)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    const auto p = bundle.getFullPathName().toRawUTF8();
    // The bundle is bind-mounted onto itself and then remounted read-only, so writes into it fail
    // while the home folder stays writable.
    ASSERT_EQ (::mount (p, p, nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ (::mount (nullptr, p, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    const auto bundleBefore = tree (bundle);

    UpdateManager m (service);
    const auto s = install (m);
    // The listing is taken before umount, since unmounting makes the folder writable again.
    const auto bundleAfter = tree (bundle);
    ::umount (p);

    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_EQ (s.statusText, "Could not replace VST3 file automatically.");
    // The fallback saves and unpacks the archive in Downloads, sets the reason to noPermission,
    // and leaves the prompt showing so the user can be told.
    EXPECT_EQ (s.saveReason, UpdateManager::SaveReason::noPermission);
    EXPECT_TRUE (s.promptVisible);
    EXPECT_FALSE (s.isInstaller);
    EXPECT_EQ (bundleAfter, bundleBefore);
    EXPECT_TRUE (test::readFileBytes (module) == oldModule);

    const auto zip = downloads.getChildFile ("kivra-tinar-2.8.0.zip");
    const auto unpacked = downloads.getChildFile ("kivra-tinar-2.8.0 (2)");
    EXPECT_EQ (s.downloadedFile, zip.getFullPathName());
    EXPECT_EQ (s.revealFolder, unpacked.getFullPathName()) << "the user's folder of that name is left alone";
    EXPECT_TRUE (test::readFileBytes (zip) == body);
    EXPECT_TRUE (test::readFileBytes (unpacked.getChildFile (kModuleEntry)) == newModule);
    EXPECT_EQ (downloads.getChildFile ("kivra-tinar-2.8.0/notes.txt").loadFileAsString(), "a folder of the user's named like the release");
    // The user's folder of the release's name must still hold only notes.txt; nothing was unpacked
    // into it.
    EXPECT_EQ (tree (downloads.getChildFile ("kivra-tinar-2.8.0")).size(), 1u);
}

TEST_F (UpdateInstall, AnArchiveWithNothingInstalledToReplaceIsSavedAndUnpacked)
{
    bundle.deleteRecursively();
    UpdateManager m (service);
    const auto s = install (m);
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    // With no bundle to replace, the status stays at the verified checksum and the reason is
    // nothingInstalled rather than an error.
    EXPECT_EQ (s.statusText, "SHA-256 verified");
    EXPECT_EQ (s.saveReason, UpdateManager::SaveReason::nothingInstalled);
    const auto unpacked = downloads.getChildFile ("kivra-tinar-2.8.0 (2)");
    EXPECT_EQ (s.revealFolder, unpacked.getFullPathName());
    EXPECT_TRUE (test::readFileBytes (unpacked.getChildFile (kModuleEntry)) == newModule);
    EXPECT_FALSE (bundle.exists()) << "nothing is installed where nothing was";
}

TEST_F (UpdateInstall, HostileSignedArchivesInstallNothing)
{
    const auto victim = home.getChildFile ("victim.txt");
    writeBytes (victim, "keep me");

    // An archive the unpack refuses says what of it was refused; one it unpacks that holds no
    // module of ours at its place says that.
    struct Case
    {
        const char* name;
        std::vector<TestZipEntry> entries;
        juce::String refusal;   // empty: the layout was refused
    };
    const auto absolute = victim.getFullPathName().toStdString();
    const std::vector<Case> cases = {
        { "parent folder", { { "../victim.txt", "owned" }, { kModuleEntry, newModule, true } }, "the name of entry 1 (\"../victim.txt\") holds \"..\"" },
        { "absolute", { { absolute, "owned" }, { kModuleEntry, newModule } },
          "the name of entry 1 (\"" + juce::String (absolute.substr (0, 40)) + (absolute.size() > 40 ? "...\")" : "\")") + " is an absolute path" },
        { "drive name", { { "C:/x", "owned" }, { kModuleEntry, newModule } }, "the name of entry 1 (\"C:/x\") holds a \":\"" },
        { "parents hidden behind a byte that is not UTF-8", { { kModuleEntry, newModule }, { "k\x80/../../../../../../../escaped.txt", "owned" } },
          "the name of entry 2 is not valid UTF-8" },
        { "link to the home folder", { { "h", home.getFullPathName().toStdString(), false, 0120777 }, { "h/victim.txt", "owned" }, { kModuleEntry, newModule } },
          "entry 1 (\"h\") is a link or a special file" },
        { "link to an outside file", { { kModuleEntry, victim.getFullPathName().toStdString(), false, 0120777 } },
          "entry 1 (\"Kivra Tinar.vst3/Contents/x86_64-linux/K...\") is a link or a special file" },
        { "past the cap", { { "zeros", std::string (3 << 20, '\0'), true }, { kModuleEntry, newModule } }, "it unpacks to more than 1 MiB" },
        { "too small a module", { { kModuleEntry, patterned (60000, 's') } }, {} },
        { "no module", { { "Kivra Tinar.so", newModule }, { "Kivra Tinar.vst3/Contents/x86_64-win/Kivra Tinar.vst3", newModule } }, {} },
        { "another plug-in's module", { { "Evil.vst3/Contents/x86_64-linux/Evil.so", newModule, true } }, {} },
        { "a module of another name in our bundle", { { "Kivra Tinar.vst3/Contents/x86_64-linux/Evil.so", newModule, true } }, {} },
        { "our module below another folder", { { std::string ("kivra-tinar-2.8.0/") + kModuleEntry, newModule, true } }, {} },
        { "another module before ours", { { "Evil.vst3/Contents/x86_64-linux/Evil.so", newModule }, { kModuleEntry, "short" } }, {} },
    };

    auto svc = service;
    // A copy of the service with a 1 MiB unpack limit lets "past the cap" fail on 3 MiB, while
    // other tests keep the service's own limit.
    svc.unpackLimitBytes = 1 << 20;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serveArchive (c.entries);
        // Zips saved by earlier cases are removed, so each case saves under the plain name checked
        // below rather than a numbered one.
        for (const auto& f : downloads.findChildFiles (juce::File::findFiles, false, "kivra-tinar-2.8.0*.zip"))
            f.deleteFile();
        const auto before = tree (home);

        UpdateManager m (svc);
        const auto s = install (m);
        EXPECT_EQ (s.state, UpdateState::readyToInstall);
        EXPECT_EQ (s.statusText, "SHA-256 verified");
        // An empty expected refusal means the unpack succeeded and the layout check refused the
        // result; any other text means the unpack refused the archive.
        EXPECT_EQ (s.saveReason, c.refusal.isEmpty() ? UpdateManager::SaveReason::layoutRefused : UpdateManager::SaveReason::archiveRefused);
        EXPECT_EQ (s.refusal, c.refusal);
        EXPECT_EQ (s.downloadedFile, downloads.getChildFile ("kivra-tinar-2.8.0.zip").getFullPathName());

        // Only the copy in Downloads is new outside the private folders.
        auto after = tree (home);
        auto expected = before;
        // Entries under the updater's cache folder are dropped from both listings, since its
        // working files may differ between runs.
        for (auto* t : { &after, &expected })
            for (auto it = t->begin(); it != t->end();)
                it = juce::String (it->first).startsWith (".cache/KIVRA") ? t->erase (it) : std::next (it);
        // erase returns 1 only when the saved zip was new; once it is removed, nothing else may
        // differ from the listing taken before.
        EXPECT_EQ (after.erase ("Downloads/kivra-tinar-2.8.0.zip"), 1u);
        EXPECT_EQ (after, expected);
        EXPECT_TRUE (test::readFileBytes (module) == oldModule);
        EXPECT_EQ (victim.loadFileAsString(), "keep me");
    }
}

TEST_F (UpdateInstall, ARefusedEntryNameSaysWhatWasRefusedWhileTheModuleIsInPlace)
{
    // Our module at its place first; then one entry whose name the unpack refuses.
    struct Case
    {
        const char* name;
        std::string entry;
        juce::String refusal;
    };
    const Case cases[] = {
        { "too long", std::string (1100, 'n'), "the name of entry 2 (\"" + juce::String::repeatedString ("n", 40) + "...\") is longer than 1024 bytes" },
        { "too deep", repeated ("d/", 32) + "f", "the name of entry 2 (\"" + juce::String::repeatedString ("d/", 20) + "...\") is more than 32 folders deep" },
        { "a C1 control", "Kivra Tinar.vst3/Contents/Resources/a\xC2\x85.txt", "the name of entry 2 holds a control character" },
        { "overlong UTF-8", "Kivra Tinar.vst3/\xC0\xAE\xC0\xAE/notes.txt", "the name of entry 2 is not valid UTF-8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Our module is the first entry, so these refusals are those of a later entry, not a
        // missing module.
        serveArchive ({ { kModuleEntry, newModule, true }, { c.entry, "notes" } });
        for (const auto& f : downloads.findChildFiles (juce::File::findFiles, false, "kivra-tinar-2.8.0*.zip"))
            f.deleteFile();

        UpdateManager m (service);
        const auto s = install (m);
        EXPECT_EQ (s.state, UpdateState::readyToInstall);
        EXPECT_EQ (s.saveReason, UpdateManager::SaveReason::archiveRefused);
        EXPECT_EQ (s.refusal, c.refusal);
        EXPECT_TRUE (test::readFileBytes (module) == oldModule);

        const auto body = UpdatePromptOverlay::savedBodyText (s);
        // The prompt's saved-file text carries the refusal and says nothing was replaced; the
        // layout message must not appear as well.
        EXPECT_TRUE (body.startsWith ("The archive was refused: " + c.refusal + ", so nothing was replaced.")) << body;
        EXPECT_FALSE (body.contains ("does not hold")) << body;
    }
}

TEST_F (UpdateInstall, AnInstallLockThatIsNotOursIsRefused)
{
    // A null lock file would mean no place to lock at all, so the cases below would test nothing.
    const auto lockFile = UpdateManager::getInstallLockFile();
    ASSERT_NE (lockFile, juce::File());
    const auto victim = home.getChildFile ("victim.txt");
    writeBytes (victim, "keep me");

    struct Case
    {
        const char* name;
        std::function<bool()> plant;
    };
    const auto path = lockFile.getFullPathName().toStdString();
    // Each case leaves something at the lock's path that the install must not use as its lock: a
    // file others can read, a symbolic link, a FIFO, or a file of another owner.
    const std::vector<Case> cases = {
        { "readable by others", [&] { writeBytes (lockFile, "x"); return ::chmod (path.c_str(), 0644) == 0; } },
        { "a link to a file of ours", [&] { return ::symlink (victim.getFullPathName().toRawUTF8(), path.c_str()) == 0; } },
        { "a FIFO", [&] { return ::mkfifo (path.c_str(), 0600) == 0; } },
        // Planted by another user while the folder was open to others.
        { "another user's", [&] { writeBytes (lockFile, "x"); return ::chmod (path.c_str(), 0600) == 0 && ::chown (path.c_str(), 65534, 65534) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Whatever an earlier case planted is removed first, so each case sees only its own kind
        // of file.
        platform::deleteFile (lockFile);
        if (! c.plant())
        {
            std::cout << "[          ] skipped \"" << c.name << "\": " << std::strerror (errno) << "\n";
            continue;
        }
        // Outputs of earlier cases in Downloads are cleared, except the user's own folder;
        // deleteTree fails on a plain file, which deleteFile then removes.
        for (const auto& f : downloads.findChildFiles (juce::File::findFilesAndDirectories, false, "kivra-tinar-2.8.0*"))
            if (f.getFileName() != "kivra-tinar-2.8.0" && ! platform::deleteTree (f))
                platform::deleteFile (f);

        UpdateManager m (service);
        const auto s = install (m);
        EXPECT_EQ (s.state, UpdateState::readyToInstall);
        EXPECT_EQ (s.statusText, "Install lock refused");
        EXPECT_EQ (s.saveReason, UpdateManager::SaveReason::lockRefused);
        EXPECT_EQ (s.refusedLockFile, lockFile.getFullPathName()) << "the message names the file at fault";
        EXPECT_TRUE (test::readFileBytes (module) == oldModule);
        EXPECT_FALSE (module.getSiblingFile ("Kivra Tinar.so.old").exists());
        // A refused lock still leaves the verified archive saved and unpacked in Downloads, while
        // the installed module and its neighbours are untouched.
        EXPECT_TRUE (test::readFileBytes (juce::File (s.downloadedFile)) == body);
        EXPECT_TRUE (test::readFileBytes (juce::File (s.revealFolder).getChildFile (kModuleEntry)) == newModule) << "unpacked beside it";
        EXPECT_EQ (victim.loadFileAsString(), "keep me");
    }
    platform::deleteFile (lockFile);
}

TEST_F (UpdateInstall, AnInstallLockHeldElsewhereIsWaitedForABoundedTime)
{
    std::optional<platform::ExclusiveFileLock> held;
    // A second lock object on the same file stands in for another installation; it stays held
    // until reset.
    held.emplace (UpdateManager::getInstallLockFile());
    ASSERT_TRUE (held->tryLock());

    auto svc = service;
    // A wait of 1500 ms keeps the test short while still letting the waiting status show before
    // the manager gives up.
    svc.installLockWaitMs = 1500;
    UpdateManager m (svc);
    offer (m);
    juce::StringArray texts;
    Access::observeChanges (m, [&]
    {
        // Only changes of status text are kept, so the waiting message appears once however often
        // the state is published.
        if (const auto t = m.getSnapshot().statusText; texts.isEmpty() || texts[texts.size() - 1] != t)
            texts.add (t);
    });
    m.startDownload();
    Access::waitForWorker (m);

    EXPECT_TRUE (texts.contains ("Waiting for another installation to finish...")) << texts.joinIntoString (" | ");
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_EQ (s.statusText, "Another installation is running");
    EXPECT_EQ (s.saveReason, UpdateManager::SaveReason::lockBusy);
    EXPECT_TRUE (test::readFileBytes (module) == oldModule);
    EXPECT_TRUE (test::readFileBytes (juce::File (s.downloadedFile)) == body);

    // Once it is free again the next attempt installs.
    held.reset();
    UpdateManager next (service);
    expectInstalled (install (next));
}

TEST_F (UpdateInstall, AKilledInstallLeavesNothingOfItsOwnAfterTheNextStart)
{
    // The process is killed while its copy of the module is held after the first chunk.
    serveArchive ({ { kModuleEntry, patterned (1 << 20, 'n'), true } });
    const auto release = signedRelease();
    const auto result = test::getTestRoot().getChildFile ("killed-install-result.txt");
    const auto archFolder = module.getParentDirectory();
    const auto work = UpdateManager::getTempFolder();
    ASSERT_NE (work, juce::File());

    // A temporary is a file, not a link, named ".Kivra Tinar.so." followed by exactly six
    // characters; the near names made later differ in their prefix, their length, or their type.
    const auto temporaries = [&]
    {
        juce::Array<juce::File> found;
        for (const auto& f : archFolder.findChildFiles (juce::File::findFiles, false, ".Kivra Tinar.so.*", juce::File::FollowSymlinks::no))
            if (f.getFileName().length() == juce::String (".Kivra Tinar.so.").length() + 6 && ! f.isSymbolicLink())
                found.add (f);
        return found;
    };

    const pid_t child = test::startDownloadChild (service, release, result, "install");
    ASSERT_NE (child, 0);
    // Polls for up to 60,000 ms until a temporary exists and holds at least one byte, which means
    // the child is partway through copying.
    const bool copying = test::waitUntil ([&] { const auto t = temporaries(); return ! t.isEmpty() && t[0].getSize() > 0; }, 60000);
    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (copying) << "the child never got to copying the module";

    const auto halfCopied = temporaries();
    const auto jobs = work.findChildFiles (juce::File::findDirectories, false, "job-*");
    ASSERT_EQ (halfCopied.size(), 1) << "killed mid-copy";
    ASSERT_EQ (jobs.size(), 1);
    // The kill came before any rename, so the installed module still holds the old bytes.
    EXPECT_TRUE (test::readFileBytes (module) == oldModule) << "the old module is still whole";

    // Things beside them that are not the leftovers of a job: near names, links, a folder, a job
    // folder still held by a running job, and one held as the previous release held its own.
    const auto outside = test::getTestRoot().getChildFile ("outside");
    outside.deleteRecursively();
    writeBytes (outside.getChildFile ("kept.txt"), "keep me");
    for (const char* name : { ".Kivra Tinar.so.ABCDEFG", ".Kivra Tinar.so.AB-CD1", "Kivra Tinar.so.ABCDEF", ".Other.so.ABCDEF" })
        writeBytes (archFolder.getChildFile (name), name);
    archFolder.getChildFile (".Kivra Tinar.so.Dir123").createDirectory();
    ASSERT_EQ (::symlink (outside.getChildFile ("kept.txt").getFullPathName().toRawUTF8(),
                          archFolder.getChildFile (".Kivra Tinar.so.Link12").getFullPathName().toRawUTF8()), 0);
    for (const char* name : { "job-abc", "job-abcdefg", "jobs-abcdef" })
        writeBytes (work.getChildFile (name).getChildFile ("inside.txt"), name);
    writeBytes (work.getChildFile ("job-FILE12"), "a file, not a folder");
    writeBytes (work.getChildFile ("notes.txt"), "notes");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), work.getChildFile ("job-Link12").getFullPathName().toRawUTF8()), 0);
    int heldFd = -1, heldFolderFd = -1;
    // makeHeldFolder makes a job folder held through the two descriptors, like one that belongs to
    // a job still running; cleanup must leave it alone.
    const auto running = platform::makeHeldFolder (work, "job-", heldFd, heldFolderFd);
    ASSERT_NE (running, juce::File());
    writeBytes (running.getChildFile ("release.part"), "a download in progress");
    const auto previous = work.getChildFile ("job-HELD01");
    writeBytes (previous.getChildFile ("live.txt"), "a download of the previous release in progress");
    const int previousFd = ::open (previous.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // An exclusive flock on the folder's own descriptor is the other kind of hold these folders
    // can have; it too must keep the folder.
    ASSERT_EQ (::flock (previousFd, LOCK_EX | LOCK_NB), 0);

    auto expectedBundle = tree (bundle);
    auto expectedWork = tree (work);
    const auto expectedOutside = tree (outside);
    // The expected bundle drops the half-copied temporary and any .old; erasing a path that is not
    // there changes nothing.
    expectedBundle.erase (halfCopied[0].getRelativePathFrom (bundle).toStdString());
    expectedBundle.erase (module.getSiblingFile ("Kivra Tinar.so.old").getRelativePathFrom (bundle).toStdString());
    for (auto it = expectedWork.begin(); it != expectedWork.end();)
        it = juce::String (it->first).startsWith (jobs[0].getFileName()) ? expectedWork.erase (it) : std::next (it);

    {
        // Constructing a manager runs the startup cleanup on its worker; the scope ends after the
        // worker finishes, so the trees are compared only once cleanup is done.
        UpdateManager next (service);
        Access::waitForWorker (next);
    }

    EXPECT_EQ (tree (bundle), expectedBundle) << "only the half-copied module and the .old went";
    EXPECT_EQ (tree (work), expectedWork) << "only the killed job's folder went";
    EXPECT_EQ (tree (outside), expectedOutside);
    EXPECT_TRUE (test::readFileBytes (module) == oldModule);
    ::close (heldFd);
    ::close (heldFolderFd);
    ::close (previousFd);
}

TEST_F (UpdateInstall, AKilledUnpackIntoDownloadsLeavesNoFolderUnderTheFinalName)
{
    // Nothing installed to replace: the archive is saved and unpacked in Downloads, and the process
    // is killed while that unpack is held after the module's first chunk.
    bundle.deleteRecursively();
    serveArchive ({ { kModuleEntry, patterned (1 << 20, 'n'), true } });
    const auto release = signedRelease();
    const auto result = test::getTestRoot().getChildFile ("killed-unpack-result.txt");
    downloadsBefore = tree (downloads);

    const auto unpacking = [&]
    {
        // An unpack in progress is any folder other than the user's that holds the module, either
        // at its root or under "bundle"; both places are checked.
        for (const auto& f : downloads.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (f.getFileName() != "kivra-tinar-2.8.0"
                && std::max (f.getChildFile (kModuleEntry).getSize(), f.getChildFile ("bundle").getChildFile (kModuleEntry).getSize()) > 0)
                return true;
        return false;
    };

    const pid_t child = test::startDownloadChild (service, release, result, "unpack");
    ASSERT_NE (child, 0);
    const bool killedInTime = test::waitUntil (unpacking, 60000);
    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (killedInTime) << "the child never got to unpacking into Downloads";

    // Only the saved archive and a hidden folder were added: nothing under a name the user would open.
    auto added = tree (downloads);
    for (const auto& [name, hash] : downloadsBefore)
        added.erase (name);
    juce::StringArray top;
    // Added entries are reduced to their top-level names, so everything inside the unpack folder
    // counts as one entry.
    for (const auto& [name, hash] : added)
        top.addIfNotAlreadyThere (juce::String (name).upToFirstOccurrenceOf ("/", false, false));
    ASSERT_EQ (top.size(), 2) << top.joinIntoString (", ");
    // A case-sensitive sort puts "." before letters, so the hidden unpack folder comes first and
    // the zip second.
    top.sort (false);
    EXPECT_TRUE (top[0].startsWith (".kivra-unpack-")) << top[0];
    EXPECT_EQ (top[1], "kivra-tinar-2.8.0.zip");

    // The next start removes the hidden one, and only it.
    {
        UpdateManager next (service);
        Access::waitForWorker (next);
    }
    // After the next start, Downloads must equal its earlier state plus the saved zip, with the
    // hash of the served body.
    auto expected = downloadsBefore;
    expected["kivra-tinar-2.8.0.zip"] = test::sha256Hex (body).toStdString();
    EXPECT_EQ (tree (downloads), expected);
}

TEST_F (UpdateInstall, ACacheFolderThatIsALinkToAFolderOfTheUsersInstalls)
{
    // The user's cache moved to another disk, reached through a link of theirs.
    downloadsBefore = tree (downloads);
    const auto cache = home.getChildFile (".cache");
    const auto moved = test::getTestRoot().getChildFile ("other-disk/cache");
    moved.deleteRecursively();
    moved.getParentDirectory().createDirectory();
    cache.createDirectory();
    // The user's cache is moved to another folder and replaced by a link to it, so the updater has
    // to go through that link to reach its working folder.
    ASSERT_TRUE (cache.moveFileTo (moved));
    ASSERT_EQ (::symlink (moved.getFullPathName().toRawUTF8(), cache.getFullPathName().toRawUTF8()), 0);

    UpdateManager m (service);
    expectInstalled (install (m));
    expectInstalledFiles();
    // The working folder resolves through the user's link to the moved cache, and the install lock
    // is made there.
    EXPECT_EQ (UpdateManager::getTempFolder(), moved.getChildFile ("KIVRA/kivra-tinar/update"));
    EXPECT_TRUE (moved.getChildFile ("KIVRA/kivra-tinar/update/install.lock").existsAsFile());

    // A link inside the folders the updater makes is still refused, and the download with it.
    writeBytes (module, oldModule);
    const auto elsewhere = test::getTestRoot().getChildFile ("elsewhere-cache");
    elsewhere.createDirectory();
    const auto kivra = moved.getChildFile ("KIVRA");
    // Here the link sits inside the folders the updater makes itself, not above them, so the
    // install is refused outright.
    platform::deleteTree (kivra);
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), kivra.getFullPathName().toRawUTF8()), 0);
    const auto refused = install (m);
    EXPECT_EQ (refused.state, UpdateState::failed);
    EXPECT_EQ (refused.statusText, "Update folder refused: " + kivra.getFullPathName() + " is not a folder of yours");
    // Nothing may be written through the refused link.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (test::readFileBytes (module) == oldModule);

    // The link inside is removed, then the cache link, and then the moved cache is put back under
    // its own name.
    platform::deleteFile (kivra);
    platform::deleteFile (cache);
    ASSERT_TRUE (moved.moveFileTo (cache));
}

/** Thousands of folder entries in our bundle beside the module, which comes first or last. */
std::vector<TestZipEntry> withFolders (const std::string& module, int count, bool moduleFirst)
{
    std::vector<TestZipEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back ({ "Kivra Tinar.vst3/Contents/Resources/f" + std::to_string (i) + "/", "", false, 040755 });
    // With moduleFirst the module precedes all the folders, so the install can finish before they
    // are unpacked; otherwise every folder comes first.
    entries.insert (moduleFirst ? entries.begin() : entries.end(), TestZipEntry { kModuleEntry, module, true });
    return entries;
}

/** The resources folder of the one job folder in `work` that has unpacked any; none when there is none. */
juce::File unpackedResources (const juce::File& work)
{
    for (const auto& job : work.findChildFiles (juce::File::findDirectories, false, "job-*"))
        if (const auto r = job.getChildFile ("unpacked/Kivra Tinar.vst3/Contents/Resources"); r.isDirectory())
            return r;
    return {};
}

TEST_F (UpdateInstall, ClosingDuringTheUnpackOfThousandsOfFoldersEndsAtTheFolderItWasHeldAt)
{
    // Every entry is a step the stop ends, a folder as much as a file: here 3000 folders come
    // before the module, and the unpack is held once ten of them are made.
    serveArchive (withFolders (newModule, 3000, false));
    const auto work = UpdateManager::getTempFolder();
    // f9 is the tenth folder, counted from f0, so the hold starts once ten folders exist.
    const auto tenMade = [&] { const auto r = unpackedResources (work); return r != juce::File() && r.getChildFile ("f9").isDirectory(); };

    // The hold stops the job at the unpack step once tenMade is true, and keeps it there until it
    // is released or the manager is closed.
    test::StepHold hold (UpdateManager::Step::unpack, tenMade);
    auto m = std::make_unique<UpdateManager> (service);
    offer (*m);
    m->startDownload();
    ASSERT_TRUE (hold.waitUntilHeld());

    // closesWhileHeld destroys the manager while its job is held, and reports whether the close
    // finished.
    EXPECT_TRUE (test::closesWhileHeld (m, hold));
    // After the stop the job may ask at most once whether to go on, so it ends at the entry it was
    // held at.
    EXPECT_LE (hold.asksAfterStop(), 1);
    // Exactly ten folders: none of the remaining 2990 folders was made after the stop.
    EXPECT_EQ (unpackedResources (work).getNumberOfChildFiles (juce::File::findDirectories), 10) << "no folder made after the stop";
    EXPECT_TRUE (test::readFileBytes (module) == oldModule);
    EXPECT_FALSE (module.getSiblingFile ("Kivra Tinar.so.old").exists());

    {
        UpdateManager next (service);
        Access::waitForWorker (next);
    }
    // A stopped job's folder stays behind until the next manager's startup cleanup removes it.
    EXPECT_EQ (work.findChildFiles (juce::File::findDirectories, false, "job-*").size(), 0) << "the job's folder goes at the next start";
}

TEST_F (UpdateInstall, ClosingRightAfterAnInstallLeavesTheJobsFolderToTheNextStart)
{
    // Removing the job's folder of 3000 unpacked folders is the clean-up's, held here as it starts.
    downloadsBefore = tree (downloads);
    serveArchive (withFolders (newModule, 3000, true));
    const auto work = UpdateManager::getTempFolder();
    std::atomic<bool> installed { false };

    // The hold waits for the cleanup step, but only after the installed state has been seen, so it
    // catches the cleanup that follows the install.
    test::StepHold hold (UpdateManager::Step::cleanUp, [&] { return installed.load(); });
    auto m = std::make_unique<UpdateManager> (service);
    // Waiting lets the manager's startup work finish before the job is offered and started.
    Access::waitForWorker (*m);
    offer (*m);
    // The observer holds the raw pointer, because closesWhileHeld takes the unique_ptr away; once
    // true, the flag stays true.
    Access::observeChanges (*m, [&installed, raw = m.get()] { installed = installed || raw->getSnapshot().state == UpdateState::installed; });
    m->startDownload();
    ASSERT_TRUE (hold.waitUntilHeld());

    EXPECT_TRUE (test::closesWhileHeld (m, hold));
    // Up to three asks after the stop are allowed, and the install itself is already complete.
    EXPECT_LE (hold.asksAfterStop(), 3);
    EXPECT_TRUE (test::readFileBytes (module) == newModule);
    // All 3000 unpacked folders are still there: closing during cleanup does not finish removing
    // them.
    EXPECT_EQ (unpackedResources (work).getNumberOfChildFiles (juce::File::findDirectories), 3000) << "nothing of it removed on the way out";

    {
        UpdateManager next (service);
        Access::waitForWorker (next);
    }
    // The next start removes the job folder, leaving only the lock, as expectInstalledFiles
    // checks.
    expectInstalledFiles();
}

//============================================================================== helper script
TEST (UpdateHelperScript, QuotesEveryQuoteLikeAndStartsWithAMark)
{
    // The source path holds an apostrophe, the quote-like characters from U+2018 to U+201B, a
    // semicolon, a dollar sign and a backtick, so each kind of character the quoting has to handle
    // occurs once.
    const auto source = juce::String::fromUTF8 ("C:\\Users\\J\xc3\xb6rg O'Neil\\AppData\\Local\\Temp\\KivraTinarUpdate\\unpacked\\a\xe2\x80\x99;calc\xe2\x80\x98\xe2\x80\x9a\xe2\x80\x9b$x`y\\Kivra Tinar.vst3");
    const auto target = juce::String ("C:\\Program Files\\Common Files\\VST3\\Kivra Tinar.vst3");

    const auto text = UpdateHelperScript::makeText (source, target);
    // The text is split on "\n" alone, so each line keeps the "\r" of its CRLF ending, which is
    // checked below.
    const auto lines = juce::StringArray::fromTokens (text, "\n", {});
    EXPECT_TRUE (text.endsWith ("exit 0\r\n"));
    EXPECT_EQ (lines[0], "$ErrorActionPreference = 'Stop'\r");
    // Each apostrophe and each quote-like character in the source appears twice; the semicolon,
    // dollar sign and backtick stay as they are.
    EXPECT_EQ (lines[1], juce::String::fromUTF8 ("$src = 'C:\\Users\\J\xc3\xb6rg O''Neil\\AppData\\Local\\Temp\\KivraTinarUpdate\\unpacked\\a\xe2\x80\x99\xe2\x80\x99;calc"
                                                 "\xe2\x80\x98\xe2\x80\x98\xe2\x80\x9a\xe2\x80\x9a\xe2\x80\x9b\xe2\x80\x9b$x`y\\Kivra Tinar.vst3'\r"));
    // The target holds no quote-like character, so its literal is the path unchanged between
    // single quotes.
    EXPECT_EQ (lines[2], "$dst = '" + target + "'\r");
    for (const auto& line : lines)
        EXPECT_TRUE (line.isEmpty() || line.endsWithChar ('\r')) << line;

    // Each literal, read as PowerShell reads it, is exactly the path again.
    for (const auto& path : { source, target, juce::String ("''"), juce::String::fromUTF8 ("\xe2\x80\x99") })
    {
        const auto quoted = UpdateHelperScript::quote (path);
        juce::String read;
        bool closed = false;
        auto p = quoted.getCharPointer();
        ASSERT_EQ (*p, (juce::juce_wchar) '\'');
        for (++p; ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // U+2018 to U+201B count as quotes here just like the apostrophe.
            const bool isQuote = c == '\'' || (c >= 0x2018 && c <= 0x201b);
            if (isQuote)
            {
                auto next = p + 1;
                const auto n = *next;
                // A quote-like character followed by another one is a single literal character,
                // and the first of the two is the one kept; any other quote ends the literal.
                if (n == '\'' || (n >= 0x2018 && n <= 0x201b))
                {
                    read << juce::String::charToString (c);
                    p = next;
                    continue;
                }
                closed = true;
                // The closing quote has to be the last character, so nothing after it could be
                // read as a command.
                EXPECT_TRUE ((p + 1).isEmpty()) << "the literal ends only at its last character";
                break;
            }
            read << juce::String::charToString (c);
        }
        EXPECT_TRUE (closed);
        EXPECT_EQ (read, path);
    }

    const auto bytes = UpdateHelperScript::makeFileBytes (source, target);
    // More than three bytes: a three-byte mark, then the text.
    ASSERT_GT (bytes.getSize(), 3u);
    // EF BB BF is the UTF-8 byte order mark, which makes Windows PowerShell read the file as UTF-8
    // and not in the system's code page.
    EXPECT_EQ (static_cast<const unsigned char*> (bytes.getData())[0], 0xef);
    EXPECT_EQ (static_cast<const unsigned char*> (bytes.getData())[1], 0xbb);
    EXPECT_EQ (static_cast<const unsigned char*> (bytes.getData())[2], 0xbf);
    // After the mark the bytes decode to exactly the text makeText returned.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 3, static_cast<int> (bytes.getSize()) - 3), text);

    // The program path is built from the given system folder rather than looked up through PATH.
    EXPECT_EQ (UpdateHelperScript::getProgramPath ("C:\\Windows\\System32"), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    // The script path is placed in double quotes, so a path with spaces stays a single argument to
    // -File.
    EXPECT_EQ (UpdateHelperScript::getParameters ("C:\\T\\apply_update.ps1"),
               "-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"C:\\T\\apply_update.ps1\"");
}

} // namespace
} // namespace tinar
