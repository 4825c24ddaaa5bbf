// The release download over the loopback HTTPS service: progress, limits, digest, cancel, Downloads.
#include "LoopbackConnectProxy.h"
#include "LoopbackServiceTest.h"
#include "RefusedCurlOption.h"
#include "StepHold.h"
#include "platform/PlatformFiles.h"
#include "updater/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/mount.h>

// Drives the update manager's release download against a local HTTPS server whose replies each
// test scripts, and checks three things: the snapshot the manager ends in, the files left in the
// user's Downloads folder, and its private working folder. The UpdateDownload fixture resets both
// folders, serves a generated body at one path and builds signed release entries from that body,
// so serveFile must run before signedRelease whenever a test changes the body. Most tests put a
// manager into the offered state, start the download, wait for its worker and compare the final
// snapshot. Others watch every snapshot as the worker makes it, hold a named step, or run a second
// process through runDownloadChild.
extern char** environ;

namespace tinar
{
namespace
{

using Access = UpdateManagerTestAccess;
using test::ScriptedReply;

// The one path the scripted server answers with the release body; serveFile's handler answers
// every other path with 404. The base address ends in a slash, so URLs are built from this path
// without its leading one.
const char* kFilePath = "/files/kivra-tinar-2.8.0.zip";

// Makes size bytes that look random but depend only on size and seed, so the server and the test
// agree on a body and its SHA-256 without storing a file. A 32-bit state is seeded from the seed
// character, shifted and xored once per byte, and each byte takes the state's low eight bits; a
// size of zero returns an empty string.
std::string releaseBytes (size_t size, char seed = 'k')
{
    std::string bytes (size, '\0');
    uint32_t x = static_cast<uint32_t> (seed) * 2654435761u + 1;
    for (auto& b : bytes)
    {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        b = static_cast<char> (x & 0xff);
    }
    return bytes;
}

/** Every file under `folder` with a digest of its content, for before/after comparisons. */
std::map<std::string, std::string> listing (const juce::File& folder)
{
    // Keys are paths relative to folder; values are "folder" for a directory or the content's
    // SHA-256 hex. Two listings are therefore equal only when the same names hold the same bytes,
    // and linked folders are not descended into.
    std::map<std::string, std::string> files;
    // The first pass skips hidden entries; the second drops that filter to pick up names starting
    // with a dot, such as the .cache tree. An entry found by both passes is written under one key,
    // so it counts once.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*",
                                                juce::File::FollowSymlinks::no))
        files[f.getRelativePathFrom (folder).toStdString()] = f.isDirectory() ? "folder" : test::sha256Hex (test::readFileBytes (f)).toStdString();
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, ".*", juce::File::FollowSymlinks::no))
        files[f.getRelativePathFrom (folder).toStdString()] = f.isDirectory() ? "folder" : test::sha256Hex (test::readFileBytes (f)).toStdString();
    return files;
}

// Fixture for every download test here: a fresh Downloads holding one file of the user's, no
// leftover working folder, and a 300000-byte body served at kFilePath. TearDown undoes a tmpfs
// mount made by putDownloadsOnAnotherFileSystem.
class UpdateDownload : public test::LoopbackServiceTest
{
protected:
    void SetUp() override
    {
        LoopbackServiceTest::SetUp();
        // When the base set-up skipped the test, the folders are left as they are and no body is
        // served.
        if (IsSkipped())
            return;
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // Clears any working folder a previous test or killed process left, so counts of its
        // children start from zero.
        home.getChildFile (".cache/KIVRA").deleteRecursively();
        downloads = home.getChildFile ("Downloads");
        downloads.deleteRecursively();
        downloads.createDirectory();
        // Tests check that this file keeps its text, and it is the one file counted in Downloads
        // when a download saves nothing.
        downloads.getChildFile ("sentinel.txt").replaceWithText ("the user's own file");
        // This also sets body, which signedRelease hashes, so a test serving other bytes must call
        // serveFile again before signing.
        serveFile (releaseBytes (300000));
    }

    // Records bytes as the fixture's body. It then installs a handler that answers kFilePath with
    // reply carrying those bytes, and any other path with a bare 404. reply is copied into the
    // handler, so later changes to it have no effect, and the handler replaces any earlier one.
    void serveFile (const std::string& bytes, ScriptedReply reply = {})
    {
        body = bytes;
        reply.body = bytes;
        server->setHandler ([reply] (const std::string& path)
        {
            if (path == kFilePath)
                return reply;
            ScriptedReply notFound;
            notFound.status = 404;
            return notFound;
        });
    }

    /** The offered release as a check would have stored it, signed by the test's key. */
    UpdateManager::ReleaseInfo signedRelease (const juce::String& fileName = "kivra-tinar-2.8.0.zip",
                                              const juce::String& digest = {}) const
    {
        UpdateManager::ReleaseInfo r;
        r.version = "2.8.0";
        r.url = service.getBaseAddress() + juce::String (kFilePath).substring (1);
        r.fileName = fileName;
        r.entryKey = "linux";
        // An empty digest argument means the true SHA-256 of body; a test passes another digest to
        // make verification fail.
        r.sha256 = digest.isNotEmpty() ? digest : test::sha256Hex (body);
        // The signed size is the body's length unless a test overwrites it and signs again.
        r.fileSize = static_cast<juce::int64> (body.size());
        // Signs the message built from the fields above. A field changed afterwards needs a new
        // signature, or the entry no longer matches it, as the tamper case below shows.
        r.signature = signer.sign (ReleaseSignature::buildMessage (r));
        r.valid = true;
        return r;
    }

    // A manager that has found release and shows its prompt; startDownload begins from this state.
    static UpdateSnapshot offering (const UpdateManager::ReleaseInfo& release)
    {
        UpdateSnapshot s;
        s.state = UpdateState::available;
        s.release = release;
        s.statusText = "Update v2.8.0 available";
        s.promptVisible = true;
        return s;
    }

    // Runs one whole download synchronously: sets the offer, starts the job, blocks until its
    // worker ends and returns the final snapshot.
    UpdateSnapshot download (UpdateManager& m, const UpdateManager::ReleaseInfo& release)
    {
        Access::setSnapshot (m, offering (release));
        m.startDownload();
        Access::waitForWorker (m);
        return m.getSnapshot();
    }

    // Asked anew on each call; the tests below see it narrow widened permissions and return an
    // empty File for a link.
    juce::File privateFolder() const { return UpdateManager::getTempFolder(); }

    /** Downloads on a file system of its own, a tmpfs of `mebibytes`, so that the release is
        copied there, not renamed; unmounted when the test ends. */
    bool putDownloadsOnAnotherFileSystem (int mebibytes)
    {
        // Mode 0755 leaves the new root readable by others but writable only by its owner. The
        // mount hides the sentinel SetUp wrote, so tests that need a user's file write it again.
        const auto options = "size=" + std::to_string (mebibytes) + "m,mode=0755";
        // Remembered only on success, so TearDown unmounts only what was mounted.
        downloadsMounted = ::mount ("tmpfs", downloads.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
        return downloadsMounted;
    }

    // Unmounting brings back the Downloads folder beneath, with SetUp's sentinel.
    void TearDown() override
    {
        if (downloadsMounted)
            ::umount (downloads.getFullPathName().toRawUTF8());
    }

    // The user's Downloads under the test's home, recreated by SetUp.
    juce::File downloads;
    bool downloadsMounted = false;
    // Bytes last passed to serveFile; signedRelease hashes and sizes them, and tests compare saved
    // files against them.
    std::string body;
};

// The whole path from a check to a saved file. The manifest and the release come from the same
// server, with each chunk 15 ms apart so progress arrives in several steps.
TEST_F (UpdateDownload, ACheckedReleaseEndsVerifiedInDownloads)
{
    ScriptedReply slow;
    slow.chunkDelayMs = 15;
    const auto bytes = releaseBytes (400000);
    serveFile (bytes, slow);

    auto entry = goodEntry();
    entry.url = service.getBaseAddress() + juce::String (kFilePath).substring (1);
    entry.sha256 = test::sha256Hex (bytes);
    entry.fileSizeJson = juce::String (static_cast<int> (bytes.size()));
    const auto manifest = test::makeManifest (signer, "2.8.0", entry);
    // Replaces serveFile's handler: kFilePath gets the release bytes and every other path the
    // signed manifest, both with the same chunk delay.
    server->setHandler ([manifest, slow, bytes] (const std::string& path)
    {
        ScriptedReply r = slow;
        r.body = path == kFilePath ? bytes : manifest;
        return r;
    });

    UpdateManager m (service);
    m.checkForUpdates (true);
    Access::waitForWorker (m);
    ASSERT_EQ (m.getSnapshot().state, UpdateState::available);
    // Dismissing the version first lets the end of the test show that starting a download clears
    // the dismissal from the settings.
    m.dismissAvailableVersion();

    // Every state as the job makes it, on its thread; read once the worker has ended.
    std::vector<juce::int64> progress;
    std::vector<UpdateState> states;
    std::vector<UpdateSnapshot> downloading;
    // The callback runs on the worker thread, so the vectors are read only after waitForWorker. A
    // state is recorded only when it differs from the last, and progress only when the count
    // changes.
    Access::observeChanges (m, [&]
    {
        const auto s = m.getSnapshot();
        if (states.empty() || states.back() != s.state)
            states.push_back (s.state);
        if (s.state == UpdateState::downloading && (progress.empty() || progress.back() != s.bytesDownloaded))
        {
            progress.push_back (s.bytesDownloaded);
            downloading.push_back (s);
        }
    });
    m.startDownload();
    Access::waitForWorker (m);
    // Every snapshot taken while downloading already shows the signed total and keeps the prompt
    // visible.
    for (const auto& d : downloading)
    {
        EXPECT_EQ (d.bytesTotal, static_cast<juce::int64> (bytes.size()));
        EXPECT_TRUE (d.promptVisible);
    }

    ASSERT_FALSE (states.empty());
    EXPECT_EQ (states.front(), UpdateState::downloading);
    // With 400000 bytes in delayed chunks, the count must change at least three times before the
    // body completes.
    EXPECT_GE (progress.size(), 3u) << "the counts grow while the body arrives";
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_EQ (s.statusText, "SHA-256 verified");
    EXPECT_EQ (s.bytesDownloaded, static_cast<juce::int64> (bytes.size()));
    EXPECT_TRUE (s.promptVisible);
    EXPECT_FALSE (s.versionDismissed);
    EXPECT_FALSE (s.isInstaller);
    const auto saved = downloads.getChildFile ("kivra-tinar-2.8.0.zip");
    EXPECT_EQ (s.downloadedFile, saved.getFullPathName());
    EXPECT_EQ (s.revealFolder, saved.getFullPathName());
    EXPECT_TRUE (test::readFileBytes (saved) == bytes);
    EXPECT_EQ (downloads.getChildFile ("sentinel.txt").loadFileAsString(), "the user's own file");
    const auto requests = server->getRequests();
    // Exactly two requests: the manifest, then the release, whose request line and user agent are
    // checked.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_TRUE (juce::String (requests[1]).startsWith ("GET " + juce::String (kFilePath) + " HTTP/1.1\r\n"));
    EXPECT_TRUE (juce::String (requests[1]).contains (test::kUserAgentLine)) << requests[1];

    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0)
        << "the job's folder is gone";

    // The settings are read under the same lock the manager exposes for them.
    const juce::ScopedLock sl (UpdateManager::getSettingsLock());
    juce::int64 stamp = 0;
    juce::String dismissed;
    UpdateManager::readSettings (stamp, dismissed);
    EXPECT_EQ (dismissed, "") << "an installation attempt clears the dismissed version";
}

TEST_F (UpdateDownload, TheWorkingFolderIsPrivate)
{
    const auto folder = privateFolder();
    // A default File would mean the folder was refused, which a fresh home must not cause.
    ASSERT_NE (folder, juce::File());
    EXPECT_EQ (folder.getFullPathName(), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "/.cache/KIVRA/kivra-tinar/update");
    struct stat info {};
    // Every folder made on the way is private, not only the last.
    for (const auto& f : { folder, folder.getParentDirectory(), folder.getParentDirectory().getParentDirectory() })
    {
        ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << f.getFullPathName();
    }

    // Widened permissions are narrowed again; a link in its place is refused, and so is the download.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // Asking again after the chmod to 0777 returns the same folder, with its mode set back to
    // 0700.
    EXPECT_EQ (privateFolder(), folder);
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    const auto elsewhere = test::getTestRoot().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    folder.deleteRecursively();
    // The working folder is replaced by a link to a folder the test owns; privateFolder must
    // refuse it rather than follow it.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (privateFolder(), juce::File());

    UpdateManager m (service);
    const auto s = download (m, signedRelease());
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Update folder refused: " + folder.getFullPathName() + " is not a folder of yours");
    // The refused download neither wrote through the link nor saved a release.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (downloads.getChildFile ("kivra-tinar-2.8.0.zip").exists());
    // Removes the link so that the next call can make a real folder again.
    platform::deleteFile (folder);

    // A folder on the way that others may write is refused, not narrowed: it is not ours to change.
    const auto parent = folder.getParentDirectory().getParentDirectory();
    // Where chown is allowed, moving the parent to group 65534 makes group write count as writable
    // by others. Without it, the group may be the user's own.
    const bool foreignGroup = ::chown (parent.getFullPathName().toRawUTF8(), static_cast<uid_t> (-1), 65534) == 0;
    // 0777 and 0703 let others write, while 0770 lets only the group write. That mode is tested
    // only once the chown above succeeded.
    for (const auto mode : { 0777, 0703, 0770 })
    {
        SCOPED_TRACE (mode);
        if (mode == 0770 && ! foreignGroup)
            continue; // a group of the user's own may write there too
        ASSERT_EQ (::chmod (parent.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode)), 0);
        const auto refused = download (m, signedRelease());
        EXPECT_EQ (refused.state, UpdateState::failed);
        EXPECT_EQ (refused.statusText, "Update folder refused: " + parent.getFullPathName() + " is writable by other users");
        ASSERT_EQ (::lstat (parent.getFullPathName().toRawUTF8(), &info), 0);
        // The mode is found unchanged after each refusal.
        EXPECT_EQ (info.st_mode & 0777, static_cast<mode_t> (mode));
        EXPECT_FALSE (folder.exists()) << "nothing is made below it";
    }
    ::chmod (parent.getFullPathName().toRawUTF8(), 0755);
    // Back at 0755, the same manager succeeds, so the refusals left nothing behind that blocks a
    // retry.
    EXPECT_EQ (download (m, signedRelease()).state, UpdateState::readyToInstall) << "a folder only others may read is fine";
}

// Each case fails one way. After each one, the release stays offered for a retry, and the home
// folder, less the private tree, lists the same names and digests as before.
TEST_F (UpdateDownload, FailuresKeepTheReleaseAndChangeNothingOutside)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto small = releaseBytes (200000);

    // Fields after text have defaults, so a case lists values only up to the last flag it sets, in
    // the order limit, tamper, wrongDigest, untrusted, readOnlyDownloads, sizeUnknown.
    struct Case
    {
        const char* name;
        ScriptedReply reply;
        juce::String text;
        // The cases' default limit; 536870913 below is one byte more.
        juce::int64 limit = 536870912;
        bool tamper = false;
        bool wrongDigest = false;
        bool untrusted = false;
        bool readOnlyDownloads = false;
        bool sizeUnknown = false;
    };

    std::vector<Case> cases;
    // Builds a reply carrying the small body, then lets the case's lambda adjust it.
    const auto reply = [&] (auto change) { ScriptedReply r; r.body = small; change (r); return r; };
    const juce::String connect = "Download failed (could not connect to server)";
    const juce::String brokeOff = "Download failed (connection broke off)";

    cases.push_back ({ "wrong digest", reply ([] (ScriptedReply&) {}), "SHA-256 verification failed. File deleted for safety.", 536870912, false, true });
    cases.push_back ({ "body stops early, with a length", reply ([] (ScriptedReply& r) { r.ending = ScriptedReply::Ending::closeEarly; r.bytesBeforeEnding = 100000; }), brokeOff });
    cases.push_back ({ "body stops early, without a length", reply ([] (ScriptedReply& r) { r.ending = ScriptedReply::Ending::closeEarly; r.bytesBeforeEnding = 100000; r.sendLength = false; }),
                       brokeOff });
    // With neither a length nor a signed size, the 100000 bytes that arrived cannot be told from a
    // whole body, so only the digest check catches the short file.
    cases.push_back ({ "body stops early, without a length or a signed size", reply ([] (ScriptedReply& r) { r.ending = ScriptedReply::Ending::closeEarly; r.bytesBeforeEnding = 100000; r.sendLength = false; }),
                       "SHA-256 verification failed. File deleted for safety.", 536870912, false, false, false, false, true });
    // The announced length is one byte over the default limit and no signed size is given, so only
    // the server's length can cause the refusal.
    cases.push_back ({ "announced past the limit", reply ([] (ScriptedReply& r) { r.announcedLength = 536870913; r.ending = ScriptedReply::Ending::closeEarly; r.bytesBeforeEnding = 1000; }),
                       "Download rejected (file exceeds safety limit)", 536870912, false, false, false, false, true });
    // The signed size, 200000, exceeds a limit of 100000, so the entry alone is enough to refuse
    // the download.
    cases.push_back ({ "signed past the limit", reply ([] (ScriptedReply&) {}), "Download rejected (file exceeds safety limit)", 100000 });
    // No length and no signed size: the limit is reached only while counting the 200000 bytes as
    // they arrive.
    cases.push_back ({ "runs past the limit without a length", reply ([] (ScriptedReply& r) { r.sendLength = false; }), "Download exceeded safety limit",
                       100000, false, false, false, false, true });
    // A redirect, even to the same server, ends as a connection failure.
    cases.push_back ({ "redirect", reply ([&] (ScriptedReply& r) { r.status = 302; r.headers = { "Location: " + service.getBaseAddress().toStdString() + "x.zip" }; }), connect });
    cases.push_back ({ "not found", reply ([] (ScriptedReply& r) { r.status = 404; }), connect });
    cases.push_back ({ "server error", reply ([] (ScriptedReply& r) { r.status = 500; }), connect });
    // tamper changes the digest after signing, so the entry no longer matches its signature.
    cases.push_back ({ "entry changed after signing", reply ([] (ScriptedReply&) {}), "Invalid download parameters", 536870912, true });
    // untrusted sends the request to a server from startImpostor, whose TLS the download must not
    // accept.
    cases.push_back ({ "TLS without the test certificate", reply ([] (ScriptedReply&) {}), connect, 536870912, false, false, true });
    const juce::String invalid = "Download failed (invalid reply from server)";
    // rawHead replaces the whole head of the reply.
    cases.push_back ({ "a negative length", reply ([] (ScriptedReply& r) { r.rawHead = "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"; }), invalid });
    cases.push_back ({ "a 300 KB header line", reply ([] (ScriptedReply& r) { r.headers = { "X-Big: " + std::string (300000, 'a') }; }), invalid });
    cases.push_back ({ "a status line of 000", reply ([] (ScriptedReply& r) { r.status = 0; }), invalid });
    // Only where the test may bind-mount; that case makes Downloads read-only.
    if (test::canBindMount())
        cases.push_back ({ "Downloads read-only", reply ([] (ScriptedReply&) {}), "Could not save update to Downloads folder", 536870912, false, false, false, true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Holds the impostor server for the untrusted case, alive until the iteration ends.
        std::unique_ptr<test::LoopbackHttpsServer> other;
        // A copy of the fixture's service, so one case's limit or host does not carry over into
        // the next.
        auto svc = service;
        svc.downloadLimitBytes = c.limit;

        if (c.untrusted)
        {
            other = startImpostor (c.reply);
            svc.host = other->getHost();
        }

        // Served again for every case, since each reply differs; this also resets body to small,
        // which signedRelease hashes next.
        serveFile (small, c.reply);

        auto release = signedRelease ("kivra-tinar-2.8.0.zip", c.wrongDigest ? test::sha256Hex ("other bytes") : juce::String());
        // The URL follows svc, which may point at the impostor.
        release.url = svc.getBaseAddress() + juce::String (kFilePath).substring (1);
        if (c.sizeUnknown)
            release.fileSize = 0;
        // Signed again after url and fileSize changed, so that only the tamper case sends an entry
        // that disagrees with its signature.
        release.signature = signer.sign (ReleaseSignature::buildMessage (release));
        if (c.tamper)
            release.sha256 = test::sha256Hex ("swapped");

        if (c.readOnlyDownloads)
        {
            const auto p = downloads.getFullPathName().toRawUTF8();
            // Binds Downloads onto itself, then remounts that binding read-only; writes then fail
            // although the folder's mode allows them.
            ASSERT_EQ (::mount (p, p, nullptr, MS_BIND, nullptr), 0);
            ASSERT_EQ (::mount (nullptr, p, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        }

        // Taken after the mount, so the listing sees the same folders the download does.
        const auto before = listing (home);
        UpdateManager m (svc);
        const auto s = download (m, release);

        // Unmounted before the home is listed again and before the next case.
        if (c.readOnlyDownloads)
            ::umount (downloads.getFullPathName().toRawUTF8());

        EXPECT_EQ (s.state, UpdateState::failed);
        EXPECT_EQ (s.statusText, c.text);
        EXPECT_TRUE (s.release.valid) << "kept for RETRY";
        EXPECT_EQ (s.release.sha256, release.sha256);
        EXPECT_EQ (s.downloadedFile, "");

        // Nothing outside the private working folder changed, and nothing is left inside it.
        auto after = listing (home);
        // The private tree is dropped from both listings; its contents are checked separately just
        // below.
        for (auto it = after.begin(); it != after.end();)
            it = juce::String (it->first).startsWith (".cache/KIVRA") ? after.erase (it) : std::next (it);
        auto expected = before;
        for (auto it = expected.begin(); it != expected.end();)
            it = juce::String (it->first).startsWith (".cache/KIVRA") ? expected.erase (it) : std::next (it);
        EXPECT_EQ (after, expected);
        EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (UpdateDownload, AReleaseNotNewerThanThisOneIsNeverFetched)
{
    // Version 2.7.5, signed afresh so its signature is valid, is still refused before any request
    // reaches the server.
    auto release = signedRelease();
    release.version = "2.7.5";
    release.signature = signer.sign (ReleaseSignature::buildMessage (release));

    UpdateManager m (service);
    const auto s = download (m, release);
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Invalid download parameters");
    EXPECT_EQ (server->getRequestCount(), 0);
}

TEST_F (UpdateDownload, ADownloadBelowTheMinimumRateEnds)
{
    // 3 KB a second, where at least 16 KiB a second over every window are asked for. The window
    // is the connection time-out, shortened here, but long enough for TLS on a slow machine.
    ScriptedReply trickle;
    // At 3000 bytes a second, the 300000-byte body would need 100 s, well past the 30 s wait, so
    // only the rate floor can end it in time.
    trickle.bytesPerSecond = 3000;
    serveFile (releaseBytes (300000), trickle);
    auto svc = service;
    // A 4000 ms window instead of the default, so the test ends sooner.
    svc.downloadConnectTimeoutMs = 4000;

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Downloads before the attempt, to show the failure saved nothing there.
    const auto before = listing (home.getChildFile ("Downloads"));
    UpdateManager m (svc);
    Access::setSnapshot (m, offering (signedRelease()));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    m.startDownload();
    // A bounded wait, so a floor that never applies fails the test instead of hanging it.
    EXPECT_TRUE (test::waitUntil ([&] { return ! Access::isWorkerRunning (m); }, 30000));
    std::cout << "[          ] the download ended after "
              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms\n";

    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Download failed (server too slow)");
    EXPECT_TRUE (s.release.valid) << "kept for RETRY";
    EXPECT_EQ (listing (home.getChildFile ("Downloads")), before);
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A stall after a good start ends at the connection time-out.
    ScriptedReply stall;
    stall.ending = ScriptedReply::Ending::stall;
    // 150000 bytes, then silence with the connection still open.
    stall.bytesBeforeEnding = 150000;
    serveFile (releaseBytes (300000), stall);
    // A fresh manager with the same 4000 ms window.
    UpdateManager stalled (svc);
    const auto t = download (stalled, signedRelease());
    EXPECT_EQ (t.state, UpdateState::failed);
    EXPECT_EQ (t.statusText, "Download failed (server too slow)");
}

TEST_F (UpdateDownload, BehindAProxyAsDirectly)
{
    // Each case sets only https_proxy, to the case's address, for the manager's whole life, and
    // counts tunnels through the proxy and requests at each server.
    test::LoopbackConnectProxy proxy;
    ASSERT_TRUE (proxy.isRunning());
    ScriptedReply same;
    same.body = body;
    // An impostor serving the same body; the download must still refuse it when a tunnel leads
    // there.
    const auto impostor = startImpostor (same);
    ASSERT_TRUE (impostor->isRunning());

    const juce::String connect = "Download failed (could not connect to server)";
    struct Case
    {
        const char* name;
        std::string proxyAddress;
        bool impostorAnswers;
        UpdateState state;
        juce::String text;
        int tunnels, requests;
    };
    // Through the proxy: one tunnel, one request. Diverted: a tunnel is made, but TLS fails before
    // any request is sent. A closed port: no tunnel at all.
    const Case cases[] = {
        { "through the proxy", proxy.getAddress(), false, UpdateState::readyToInstall, "SHA-256 verified", 1, 1 },
        { "a proxy that offers its own certificate", proxy.getAddress(), true, UpdateState::failed, connect, 1, 0 },
        { "a proxy on a closed port", "http://127.0.0.1:1", false, UpdateState::failed, connect, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes the previous case's file, so the check below sees only this case's save.
        downloads.getChildFile ("kivra-tinar-2.8.0.zip").deleteFile();
        proxy.divertTunnelsTo (c.impostorAnswers ? impostor->getPort() : 0);
        const int tunnelsBefore = proxy.getTunnelCount(), requestsBefore = server->getRequestCount();

        UpdateSnapshot s;
        {
            // Scoped so that the variable is set before the manager is made and restored after it
            // is destroyed.
            const test::ScopedEnvironment environment (test::proxyEnvironment ({ { "https_proxy", c.proxyAddress } }));
            UpdateManager m (service);
            s = download (m, signedRelease());
        }
        EXPECT_EQ (s.state, c.state);
        EXPECT_EQ (s.statusText, c.text);
        EXPECT_EQ (proxy.getTunnelCount() - tunnelsBefore, c.tunnels);
        EXPECT_EQ (server->getRequestCount() - requestsBefore, c.requests);
        // No request reaches the impostor in any case, diverted or not.
        EXPECT_EQ (impostor->getRequestCount(), 0);
        // A file is saved exactly when the real server saw a request.
        EXPECT_EQ (downloads.getChildFile ("kivra-tinar-2.8.0.zip").existsAsFile(), c.requests > 0);
        EXPECT_TRUE (s.release.valid);
    }
}

TEST_F (UpdateDownload, ALibraryThatRefusesASafetyOptionSendsNothing)
{
    // Makes libcurl refuse CURLOPT_PROTOCOLS_STR for this scope; the download must stop before any
    // connection, naming the library version in its text.
    const test::RefusedCurlOption older (CURLOPT_PROTOCOLS_STR);
    UpdateManager m (service);
    const auto s = download (m, signedRelease());
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "This system's libcurl (" + HttpsRequest::getLibraryVersion() + ") refused an option updates need");
    EXPECT_TRUE (s.release.valid) << "kept for RETRY";
    EXPECT_EQ (server->getConnectionCount(), 0);
}

// One way a server keeps the head of a reply from ending: ending says what it drips, and everyMs
// how often.
struct HeadersCase
{
    const char* name;
    ScriptedReply::Ending ending;
    int everyMs;
};

// Lets gtest print a case by its name in test names and failure messages.
void PrintTo (const HeadersCase& c, std::ostream* out) { *out << c.name; }

/** One entry per case: each takes the whole connection time-out. */
class UpdateDownloadHeaders : public UpdateDownload, public testing::WithParamInterface<HeadersCase>
{
};

TEST_P (UpdateDownloadHeaders, HeadersThatNeverEndEndTheDownloadAtTheConnectionTimeOut)
{
    // The timing bounds below assume the default 10000 ms.
    ASSERT_EQ (service.downloadConnectTimeoutMs, 10000);
    ScriptedReply r;
    r.ending = GetParam().ending;
    r.dripEveryMs = GetParam().everyMs;
    serveFile (releaseBytes (300000), r);

    UpdateManager m (service);
    Access::setSnapshot (m, offering (signedRelease()));
    m.startDownload();
    // Waits for the request first, so the timing is measured from the server's record of it.
    ASSERT_TRUE (test::waitUntil ([&] { return server->getRequestCount() == 1; }, 30000));
    EXPECT_TRUE (test::waitUntil ([&] { return ! Access::isWorkerRunning (m); }, 60000));
    // Measured from the server's own time of the request, not from startDownload.
    const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - server->getRequestTimes().front()).count();
    std::cout << "[          ] " << GetParam().name << ": ended " << juce::roundToInt (took) << " ms after the request\n";

    // From the connection on; the request is read just after it stands. Past the time-out only a
    // hang detector, many times the longest a loaded machine took to notice it.
    EXPECT_GE (took, service.downloadConnectTimeoutMs - 1000.0) << "not before the time-out";
    EXPECT_LT (took, service.downloadConnectTimeoutMs + 10000.0) << "ended by the time-out";
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Download failed (server too slow)");
    EXPECT_TRUE (s.release.valid) << "kept for RETRY";
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

std::string headersCaseName (const testing::TestParamInfo<HeadersCase>& info)
{
    // Indexed by the parameter's position, so this list must follow the order of the Values below.
    static const char* const names[] = { "AHeaderLineEveryTwoSeconds", "AHeaderLineEveryNineSeconds", "AnInterimReplyEveryTwoSeconds" };
    return names[info.index];
}

// Gaps of 2 s and 9 s both stay under the 10 s time-out, so no single silence is long enough to
// end the download.
INSTANTIATE_TEST_SUITE_P (Drips, UpdateDownloadHeaders,
                          testing::Values (HeadersCase { "a header line every 2 s", ScriptedReply::Ending::dripHeaders, 2000 },
                                           HeadersCase { "a header line every 9 s", ScriptedReply::Ending::dripHeaders, 9000 },
                                           HeadersCase { "a 100 Continue every 2 s", ScriptedReply::Ending::dripInterimReplies, 2000 }),
                          headersCaseName);

TEST_F (UpdateDownload, TheSignedSizeBoundsTheDownload)
{
    // 4 MiB, far more than any signed size below, so each case has excess bytes to refuse.
    const auto big = releaseBytes (4 << 20);
    const juce::String differs = "Download rejected (size differs from the signed release)";

    /** Every state the job passes through, seen on the worker as it is made. */
    struct Seen
    {
        // Only maxima are kept, which is enough to show the total shown never passed the signed
        // size.
        juce::int64 mostShown = 0, mostDone = 0;
    };
    const auto watch = [] (UpdateManager& m, Seen& seen)
    {
        // The callback captures m and seen by reference, so both must outlive the download; each
        // case makes its own.
        Access::observeChanges (m, [&m, &seen]
        {
            const auto s = m.getSnapshot();
            seen.mostShown = std::max (seen.mostShown, s.bytesTotal);
            seen.mostDone = std::max (seen.mostDone, s.bytesDownloaded);
        });
    };

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        juce::int64 signedSize;
    };
    std::vector<Case> cases;
    // Unlike the failure cases' helper, this one leaves the body to serveFile.
    const auto reply = [] (auto change) { ScriptedReply r; change (r); return r; };
    // Thirteen bytes signed against a 4 MiB body sent without a length. The next case signs
    // 300000, so that the count passes a progress step before the excess shows.
    cases.push_back ({ "a longer body without a length", reply ([] (ScriptedReply& r) { r.sendLength = false; }), 13 });
    cases.push_back ({ "a longer body without a length, past a progress step", reply ([] (ScriptedReply& r) { r.sendLength = false; }), 300000 });
    // 400 MiB announced against a signed 300000.
    cases.push_back ({ "a longer announced length", reply ([] (ScriptedReply& r) { r.announcedLength = 400ll << 20; }), 300000 });
    // 100 bytes announced, fewer than signed: a disagreement in either direction fails.
    cases.push_back ({ "a shorter announced length", reply ([] (ScriptedReply& r) { r.announcedLength = 100; }), 300000 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serveFile (big, c.reply);
        auto release = signedRelease();
        release.fileSize = c.signedSize;
        release.signature = signer.sign (ReleaseSignature::buildMessage (release));

        UpdateManager m (service);
        Seen seen;
        watch (m, seen);
        const auto s = download (m, release);
        EXPECT_EQ (s.state, UpdateState::failed);
        EXPECT_EQ (s.statusText, differs);
        EXPECT_EQ (seen.mostShown, c.signedSize) << "only the signed size is ever shown";
        // The count never passes the signed size, so reading stops at the first excess byte it
        // would add.
        EXPECT_LE (seen.mostDone, c.signedSize);
        EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // Only the sentinel remains in Downloads.
        EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles), 1);
    }

    // Without a signed size the server's length is not shown either.
    serveFile (releaseBytes (300000));
    auto unsized = signedRelease();
    unsized.fileSize = 0;
    unsized.signature = signer.sign (ReleaseSignature::buildMessage (unsized));
    UpdateManager m (service);
    Seen seen;
    watch (m, seen);
    const auto s = download (m, unsized);
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_EQ (s.bytesDownloaded, 300000);
    EXPECT_EQ (seen.mostShown, 0);
    EXPECT_EQ (seen.mostDone, 300000);
}

// One server pace: bytes a second, a delay before the first body byte, the body's size and whether
// the floor lets it finish.
struct RateCase
{
    const char* name;
    int bytesPerSecond;
    int firstBodyByteDelayMs;
    size_t size;
    bool completes;
    size_t pieceBytes = 0;   // the body arrives in bursts of this size
};

void PrintTo (const RateCase& c, std::ostream* out) { *out << c.name; }

/** One entry per case: each takes over ten seconds, and separate entries run in parallel. */
class UpdateDownloadRate : public UpdateDownload, public testing::WithParamInterface<RateCase>
{
};

// Runs at the real limits, so each case takes its body's full time. The floor counts from the
// first body byte, so a slow start alone does not end a download.
TEST_P (UpdateDownloadRate, TheFloorCountsFromTheFirstByteOfTheBody)
{
    // The real limits: 16 KiB a second over every ten seconds of the body, ten seconds of silence.
    ASSERT_EQ (service.downloadConnectTimeoutMs, 10000);
    ASSERT_EQ (service.downloadMinBytesPerSecond, 16384);
    const auto& c = GetParam();
    ScriptedReply r;
    r.bytesPerSecond = c.bytesPerSecond;
    r.firstBodyByteDelayMs = c.firstBodyByteDelayMs;
    r.pieceBytes = c.pieceBytes;
    serveFile (releaseBytes (c.size), r);

    UpdateManager m (service);
    Access::setSnapshot (m, offering (signedRelease()));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    m.startDownload();
    EXPECT_TRUE (test::waitUntil ([&] { return ! Access::isWorkerRunning (m); }, 60000));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "[          ] " << c.name << ": ended after " << juce::roundToInt (took) << " ms\n";

    const auto s = m.getSnapshot();
    if (c.completes)
    {
        EXPECT_EQ (s.state, UpdateState::readyToInstall);
        EXPECT_EQ (s.statusText, "SHA-256 verified");
        EXPECT_EQ (s.bytesDownloaded, static_cast<juce::int64> (c.size));
    }
    else
    {
        // A failing case is not ended before one whole ten-second window of body has passed.
        EXPECT_GE (took, 10000.0) << "not before a whole window of the body";
        EXPECT_EQ (s.state, UpdateState::failed);
        EXPECT_EQ (s.statusText, "Download failed (server too slow)");
        EXPECT_TRUE (s.release.valid) << "kept for RETRY";
    }
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

std::string rateCaseName (const testing::TestParamInfo<RateCase>& info)
{
    // Same order as Values. For example, 18432 * 13 bytes at 18432 a second take 13 s after a 1.5
    // s wait. 12288 * 20 bytes at 12288 a second would take 20 s at three quarters of the floor,
    // so that case fails after its first window.
    static const char* const names[] = { "SlowStartAbove", "SteadyJustAbove", "SteadyBelow", "In16KiBBurstsJustAbove",
                                         "In32KiBBurstsAbove", "In64KiBBurstsJustAbove", "In16KiBBurstsBelow" };
    return names[info.index];
}

// Each body lasts longer than one window, so the floor is applied to it in full.
INSTANTIATE_TEST_SUITE_P (Rates, UpdateDownloadRate,
                          testing::Values (RateCase { "18 KiB/s after 1.5 s without a byte", 18432, 1500, 18432 * 13, true },
                                           RateCase { "a steady 16.5 KiB/s", 16896, 0, 16896 * 12, true },
                                           RateCase { "a steady 12 KiB/s", 12288, 0, 12288 * 20, false },
                                           RateCase { "16.5 KiB/s in 16 KiB pieces", 16896, 0, 16384 * 14, true, 16384 },
                                           RateCase { "18 KiB/s in 32 KiB pieces", 18432, 0, 32768 * 8, true, 32768 },
                                           RateCase { "16.5 KiB/s in 64 KiB pieces", 16896, 0, 65536 * 5, true, 65536 },
                                           RateCase { "12 KiB/s in 16 KiB pieces", 12288, 0, 16384 * 20, false, 16384 }),
                          rateCaseName);

TEST_F (UpdateDownload, AServerSendingABurstEachWindowCannotHoldTheBodyBelowTheFloor)
{
    // 100 KiB every 9.5 s: each ten-second window holds one piece, which with the burst forgiven
    // passes the window's 160 KiB. Since the first byte, though, the body must bring 16 KiB a
    // second less one 64 KiB burst: two pieces pay for (200 + 64) / 16 = 16.5 s, and the third
    // comes only at 19 s.
    ASSERT_EQ (service.downloadMinBytesPerSecond, 16384);
    constexpr size_t piece = 100 * 1024;
    constexpr double paidForMs = 16500.0, thirdPieceMs = 19000.0;
    ScriptedReply r;
    r.pieceBytes = piece;
    // 102400 * 2 / 19 is 10778 in integers, so each 100 KiB piece takes about 9.5 s to send and
    // two take about 19 s.
    r.bytesPerSecond = static_cast<int> (piece * 2 / 19);
    // Four pieces, so the body cannot end before the floor is tested against the third.
    serveFile (releaseBytes (piece * 4), r);

    UpdateManager m (service);
    Access::setSnapshot (m, offering (signedRelease()));
    m.startDownload();
    long long sentAtTheEnd = 0;
    // Samples the bytes sent at each poll, so the value kept is the last one seen before the
    // worker ended.
    const bool ended = test::waitUntil ([&] { sentAtTheEnd = server->getBodyBytesSent(); return ! Access::isWorkerRunning (m); }, 60000);
    const auto endedAt = std::chrono::steady_clock::now();

    ASSERT_TRUE (ended);
    ASSERT_EQ (server->getRequestTimes().size(), 1u);
    const auto took = std::chrono::duration<double, std::milli> (endedAt - server->getRequestTimes()[0]).count();
    std::cout << "[          ] ended " << juce::roundToInt (took) << " ms after the request\n";
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Download failed (server too slow)");
    EXPECT_TRUE (s.release.valid) << "kept for RETRY";
    EXPECT_GE (took, paidForMs) << "not before the two pieces' time ran out";
    // Exactly two pieces sent shows the end came between 16.5 s and the third piece at 19 s.
    EXPECT_EQ (sentAtTheEnd, static_cast<long long> (piece * 2)) << "ended before the third piece, due at " << thirdPieceMs << " ms";
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (UpdateDownload, OrdinaryReleaseNamesAreSavedToDownloadsAsTheyAre)
{
    // 251 k and .zip make 255 bytes, the longest the name may be; longExtension is 2 + 253 = 255
    // bytes as well. Those two names appear twice in the list, so their second copies need a
    // shorter free name.
    const auto longest = juce::String::repeatedString ("k", 251) + ".zip";
    const auto longExtension = "k." + juce::String::repeatedString ("e", 253);
    for (const auto& name : { juce::String ("kivra-tinar_2.8.0_amd64.deb"), juce::String ("kivra-tinar-2.8.0.tar.gz"),
                              juce::String ("Kivra Tinar 2.8.0 [Linux].zip"), juce::String::fromUTF8 ("k\xc3\xadvra-tinar-2.8.0.zip"),
                              juce::String ("~kivra.zip"), longest, longest, longExtension, longExtension })
    {
        SCOPED_TRACE (name);
        UpdateManager m (service);
        const auto s = download (m, signedRelease (name));
        EXPECT_EQ (s.state, UpdateState::readyToInstall);
        EXPECT_EQ (s.statusText, "SHA-256 verified");
        // Random bytes are no valid zip, so zip names are refused as archives and other names are
        // simply not archives; both kinds are still saved.
        EXPECT_EQ (s.saveReason, name.endsWith (".zip") ? UpdateManager::SaveReason::archiveRefused : UpdateManager::SaveReason::notAnArchive)
            << "a zip of random bytes is no archive we install";
        EXPECT_EQ (s.refusal, name.endsWith (".zip") ? "its list of entries cannot be read" : "");

        const auto saved = juce::File (s.downloadedFile);
        EXPECT_EQ (saved.getParentDirectory(), downloads);
        EXPECT_TRUE (test::readFileBytes (saved) == body);
        // No saved name exceeds 255 bytes, numbered copies included.
        EXPECT_LE (saved.getFileName().getNumBytesAsUTF8(), 255u);
    }

    // Each under its own name; the second copy of the longest name under a shortened stem, and
    // of the longest extension under a shortened extension that leaves the stem whole.
    for (const auto& name : { juce::String ("kivra-tinar_2.8.0_amd64.deb"), juce::String ("kivra-tinar-2.8.0.tar.gz"),
                              juce::String ("Kivra Tinar 2.8.0 [Linux].zip"), juce::String::fromUTF8 ("k\xc3\xadvra-tinar-2.8.0.zip"),
                              juce::String ("~kivra.zip"), longest, juce::String::repeatedString ("k", 247) + " (2).zip",
                              longExtension, "k (2)." + juce::String::repeatedString ("e", 249) })
        EXPECT_TRUE (test::readFileBytes (platform::childOf (downloads, name)) == body) << name;
    // The second long name becomes 247 k + " (2)" + ".zip" = 255 bytes. The second long extension
    // becomes "k (2)." (6 bytes) + 249 e = 255 bytes, with the stem left whole.
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 10) << "the sentinel and the nine";
    // The leading ~ stays a literal character and is not taken as the home folder.
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("kivra.zip").exists());
}

TEST_F (UpdateDownload, TheUsersDownloadsLinkIsFollowedButNoLinkInsideIt)
{
    // ~/Downloads is the user's own link to a folder elsewhere; inside it, a link named like the
    // release points at a file of the user's.
    const auto elsewhere = test::getTestRoot().getChildFile ("real-downloads");
    elsewhere.deleteRecursively();
    elsewhere.createDirectory();
    const auto victim = test::getTestRoot().getChildFile ("victim.txt");
    victim.replaceWithText ("keep me");
    downloads.deleteRecursively();
    // Downloads becomes a link to a folder elsewhere, and a link named like the release inside it
    // points at victim.txt.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), downloads.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), elsewhere.getChildFile ("kivra-tinar-2.8.0.zip").getFullPathName().toRawUTF8()), 0);

    UpdateManager m (service);
    const auto s = download (m, signedRelease());
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    // The link's name counts as taken, so the release is saved under the " (2)" name, the victim
    // keeps its text and the link stays a link.
    EXPECT_TRUE (test::readFileBytes (elsewhere.getChildFile ("kivra-tinar-2.8.0 (2).zip")) == body);
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_TRUE (elsewhere.getChildFile ("kivra-tinar-2.8.0.zip").isSymbolicLink());

    // Puts back a plain Downloads folder for TearDown and later tests.
    platform::deleteFile (downloads);
    elsewhere.deleteRecursively();
    downloads.createDirectory();
}

TEST_F (UpdateDownload, CancelMidBodyReturnsToTheOffer)
{
    ScriptedReply stall;
    stall.ending = ScriptedReply::Ending::stall;
    stall.bytesBeforeEnding = 150000;
    // 150000 bytes and then silence, so the download is still in its body when cancelled.
    serveFile (releaseBytes (300000), stall);

    UpdateManager m (service);
    Access::setSnapshot (m, offering (signedRelease()));
    m.startDownload();
    ASSERT_TRUE (test::waitUntil ([&] { return m.getSnapshot().bytesDownloaded > 0; }));
    EXPECT_EQ (m.getSnapshot().statusText, "Downloading v2.8.0...");

    m.cancelDownload();
    Access::waitForWorker (m);
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::available);
    EXPECT_EQ (s.statusText, "Update v2.8.0 available");
    // The count goes back to zero with the offer, as if the download had never started.
    EXPECT_EQ (s.bytesDownloaded, 0);
    EXPECT_TRUE (s.promptVisible);
    EXPECT_TRUE (s.release.valid);
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no partial file";
    // Only the sentinel remains in Downloads.
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles), 1);
}

/** Collects what JUCE logs, to see that no thread was killed. */
struct LogCollector : juce::Logger
{
    // Called from whichever thread logs, hence the lock around lines.
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }
    juce::CriticalSection lock;
    juce::StringArray lines;
};

TEST_F (UpdateDownload, DestroyingTheManagerMidBodyEndsTheWorkerByItselfAndTheNextStartRemovesItsFolder)
{
    ScriptedReply stall;
    stall.ending = ScriptedReply::Ending::stall;
    stall.bytesBeforeEnding = 150000;
    serveFile (releaseBytes (300000), stall);

    LogCollector log;
    // Installed before the manager exists and removed after its destruction, so everything logged
    // meanwhile is collected.
    juce::Logger::setCurrentLogger (&log);
    {
        UpdateManager m (service);
        Access::setSnapshot (m, offering (signedRelease()));
        m.startDownload();
        ASSERT_TRUE (test::waitUntil ([&] { return m.getSnapshot().bytesDownloaded > 0; }));
    }
    juce::Logger::setCurrentLogger (nullptr);

    // A worker that had to be forced to stop would show as JUCE's killing-thread message.
    for (const auto& line : log.lines)
        EXPECT_FALSE (line.containsIgnoreCase ("killing thread")) << line;

    // Closing waits on no deletion: the job's folder is the next start's to remove.
    {
        // A new manager's start clears the folder the destroyed one left; its worker is awaited
        // before the count is checked.
        UpdateManager next (service);
        Access::waitForWorker (next);
    }
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (UpdateDownload, ClosingDuringEachLongStepReturnsWhileTheStepIsHeld)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    // Held, a step of a small release lasts as long as any release's, and a close that returns
    // meanwhile did not wait for it. Downloads is on another file system, so the verified file is
    // copied there. (The same steps of a 500 MiB release: tinar_bench_updater.)
    const size_t size = size_t { 3 } << 20;
    ASSERT_TRUE (putDownloadsOnAnotherFileSystem (16));
    serveFile (releaseBytes (size));
    const auto release = signedRelease ("Kivra Tinar Setup 2.8.0.msi");
    // Temporary copies that the save step makes inside Downloads.
    const auto copies = [this] { return downloads.findChildFiles (juce::File::findFiles, false, ".kivra-move-*"); };

    using Step = UpdateManager::Step;
    // Atomic because the predicate may be asked from another thread while the loop replaces the
    // manager for each case.
    std::atomic<UpdateManager*> running { nullptr };
    const auto bodyIsIn = [&] { return running.load()->getSnapshot().bytesDownloaded == static_cast<juce::int64> (size); };
    struct Case { const char* name; Step step; std::function<bool()> when; };
    // Each step is held where its work is under way: once the whole body is in, at the digest
    // right away, and at the copy once it has bytes.
    const Case cases[] = {
        { "the body's end", Step::body, bodyIsIn },
        { "the digest", Step::digest, {} },
        { "the copy into Downloads", Step::save, [&] { const auto c = copies(); return ! c.isEmpty() && c[0].getSize() > 0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::StepHold hold (c.step, c.when);
        auto m = std::make_unique<UpdateManager> (service);
        running = m.get();
        Access::setSnapshot (*m, offering (release));
        m->startDownload();
        ASSERT_TRUE (hold.waitUntilHeld());

        // The manager is closed while its step is still held, so a return here shows that the
        // close did not wait for the step.
        EXPECT_TRUE (test::closesWhileHeld (m, hold));
        // At most one further ask of the hold after the stop shows the step ended where it was
        // held.
        EXPECT_LE (hold.asksAfterStop(), 1) << "the step ended where it was held";
        EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles), 0) << "nothing saved";

        // What the job left goes at the next start.
        {
            // The next start removes both the working folder and any temporary copy in Downloads.
            UpdateManager next (service);
            Access::waitForWorker (next);
        }
        EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (copies().size(), 0);
    }
}

TEST_F (UpdateDownload, ANameAlreadyInDownloadsIsNeverReplaced)
{
    const auto users = downloads.getChildFile ("kivra-tinar-2.8.0.zip");
    users.replaceWithText ("the user's zip");
    // With the plain name and " (2)" both taken, the release must go to " (3)" while the user's
    // files keep their text.
    downloads.getChildFile ("kivra-tinar-2.8.0 (2).zip").replaceWithText ("another of theirs");

    UpdateManager m (service);
    const auto s = download (m, signedRelease());
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_EQ (users.loadFileAsString(), "the user's zip");
    EXPECT_EQ (downloads.getChildFile ("kivra-tinar-2.8.0 (2).zip").loadFileAsString(), "another of theirs");
    const auto saved = downloads.getChildFile ("kivra-tinar-2.8.0 (3).zip");
    EXPECT_EQ (s.downloadedFile, saved.getFullPathName());
    EXPECT_TRUE (test::readFileBytes (saved) == body);
}

TEST_F (UpdateDownload, DownloadsOnAnotherFileSystemGetsACheckedCopy)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    // 8 MiB of tmpfs over Downloads; the release's name is taken there, so the copy lands under "
    // (2)".
    ASSERT_TRUE (putDownloadsOnAnotherFileSystem (8));
    downloads.getChildFile ("kivra-tinar-2.8.0.zip").replaceWithText ("the user's zip");

    UpdateManager m (service);
    const auto s = download (m, signedRelease());
    const auto names = downloads.findChildFiles (juce::File::findFiles, false, "*");
    const auto userFile = downloads.getChildFile ("kivra-tinar-2.8.0.zip").loadFileAsString();
    const auto savedBytes = test::readFileBytes (downloads.getChildFile ("kivra-tinar-2.8.0 (2).zip"));

    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_EQ (s.downloadedFile, downloads.getChildFile ("kivra-tinar-2.8.0 (2).zip").getFullPathName());
    EXPECT_TRUE (savedBytes == body);
    EXPECT_EQ (userFile, "the user's zip");
    // Only the user's zip and the saved copy, since the mount hides SetUp's sentinel.
    EXPECT_EQ (names.size(), 2) << "no temporary copy left beside them";
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (UpdateDownload, CancelWhileTheReleaseIsCopiedIntoDownloadsReturnsToTheOffer)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    // Downloads on another file system: the verified file is copied there in chunks, and CANCEL
    // stops the copy, here held after its first chunk. The job must still end, with the release
    // offered again.
    ASSERT_TRUE (putDownloadsOnAnotherFileSystem (16));
    serveFile (releaseBytes (size_t { 3 } << 20));
    const auto copies = [this] { return downloads.findChildFiles (juce::File::findFiles, false, ".kivra-move-*"); };

    // Held in the save step once the temporary copy in Downloads has bytes.
    test::StepHold hold (UpdateManager::Step::save, [&] { const auto c = copies(); return ! c.isEmpty() && c[0].getSize() > 0; });
    UpdateManager m (service);
    Access::setSnapshot (m, offering (signedRelease ("Kivra Tinar Setup 2.8.0.msi")));
    m.startDownload();
    ASSERT_TRUE (hold.waitUntilHeld()) << "the copy into Downloads was never seen";
    // Cancelled while held; the job must end although the hold is never released.
    m.cancelDownload();
    const bool ended = test::waitUntil ([&] { return ! Access::isWorkerRunning (m); }, 60000);
    const auto left = downloads.findChildFiles (juce::File::findFiles, false, "*");

    ASSERT_TRUE (ended);
    EXPECT_FALSE (hold.wasReleased()) << "CANCEL, not the test, ended the copy";
    EXPECT_LE (hold.asksAfterStop(), 1);
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::available) << s.statusText;
    EXPECT_EQ (s.statusText, "Update v2.8.0 available");
    EXPECT_TRUE (s.release.valid);
    EXPECT_EQ (left.size(), 0) << "no part of the copy stays in Downloads";
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (UpdateDownload, AKilledCopyIntoDownloadsOnAnotherFileSystemLeavesNothingAfterTheNextStart)
{
    if (! test::canBindMount())
        GTEST_SKIP() << "needs a mount namespace of the test's own";

    // The process copying the release into a Downloads on another file system is killed while
    // the copy is held after its first chunk; the user's files beside it, one named nearly like
    // the copy's temporary.
    ASSERT_TRUE (putDownloadsOnAnotherFileSystem (16));
    // The tmpfs hides SetUp's sentinel, so it is written again here.
    downloads.getChildFile ("sentinel.txt").replaceWithText ("the user's own file");
    // Seven characters after the prefix, so the six-character pattern below does not match it, and
    // it must survive the clean-up.
    downloads.getChildFile (".kivra-move-ABCDEFG").replaceWithText ("a near name");
    serveFile (releaseBytes (size_t { 3 } << 20));
    const auto release = signedRelease ("Kivra Tinar Setup 2.8.0.msi");
    const auto result = test::getTestRoot().getChildFile ("killed-copy-result.txt");
    const auto temporaries = [&] { return downloads.findChildFiles (juce::File::findFiles, false, ".kivra-move-??????", juce::File::FollowSymlinks::no); };

    // The child runs the download with its save step held; a result of 0 means it was not started.
    const pid_t child = test::startDownloadChild (service, release, result, "save");
    // Only if the child started, waits until its temporary copy has bytes.
    const bool copying = child != 0 && test::waitUntil ([&] { const auto t = temporaries(); return ! t.isEmpty() && t[0].getSize() > 0; }, 60000);
    // Killed and reaped before any assertion, so a failing test leaves no child running.
    if (child != 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }
    // The expected listing is the current one minus the half-made copy, taken before the next
    // start cleans up.
    const auto halfCopied = temporaries();
    auto expected = listing (downloads);
    if (halfCopied.size() == 1)
        expected.erase (halfCopied[0].getFileName().toStdString());

    {
        // A fresh manager's start clears what the killed job left.
        UpdateManager next (service);
        Access::waitForWorker (next);
    }
    const auto after = listing (downloads);

    ASSERT_NE (child, 0);
    ASSERT_TRUE (copying) << "the child never got to copying into Downloads";
    ASSERT_EQ (halfCopied.size(), 1) << "killed mid-copy";
    EXPECT_EQ (after, expected) << "only the half-made copy went";
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "and the killed job's folder";
}

TEST_F (UpdateDownload, AnInstallerIsSavedButNeverStarted)
{
    UpdateManager m (service);
    const auto s = download (m, signedRelease ("Kivra Tinar Setup 2.8.0.msi"));
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    // isInstaller stays false for an .msi, so nothing offers to run it.
    EXPECT_FALSE (s.isInstaller);
    const auto saved = downloads.getChildFile ("Kivra Tinar Setup 2.8.0.msi");
    EXPECT_EQ (s.downloadedFile, saved.getFullPathName());

    struct stat info {};
    ASSERT_EQ (::stat (saved.getFullPathName().toRawUTF8(), &info), 0);
    // No execute bit for anyone.
    EXPECT_EQ (info.st_mode & 0111, 0u) << "not made executable";

    // RUN INSTALLER starts nothing; OPEN FOLDER shows the folder that holds the file, through
    // xdg-open (a stand-in here) and no shell.
    const auto bin = test::getTestRoot().getChildFile ("bin");
    bin.createDirectory();
    const auto log = test::getTestRoot().getChildFile ("opened.txt");
    const auto ran = test::getTestRoot().getChildFile ("ran.txt");
    // Each script writes its first argument to a file: xdg-open to opened.txt, the other two to
    // ran.txt, so any run of them leaves a trace.
    for (const char* name : { "xdg-open", "wine", "msiexec" })
    {
        const auto f = bin.getChildFile (name);
        f.replaceWithText (juce::String ("#!/bin/sh\nprintf '%s' \"$1\" > \"") + (juce::String (name) == "xdg-open" ? log : ran).getFullPathName() + "\"\n",
                           false, false, "\n");
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    }
    // Neither call may change the manager's state or count a change.
    const int counter = m.getChangeCounter();
    {
        // PATH puts the scripts first for both calls.
        const test::ScopedEnvironment path ({ { "PATH", (bin.getFullPathName() + ":/usr/bin:/bin").toStdString() } });
        m.launchInstaller();
        m.revealDownload();
        EXPECT_TRUE (test::waitUntil ([&] { return log.existsAsFile(); }));
    }

    // The folder holding the file was opened, not the file itself.
    EXPECT_EQ (log.loadFileAsString(), downloads.getFullPathName());
    EXPECT_FALSE (ran.exists());
    EXPECT_EQ (m.getChangeCounter(), counter);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::readyToInstall);
}

TEST_F (UpdateDownload, TwoManagersDownloadingAtOnceEachGetTheirOwnWholeFile)
{
    ScriptedReply together;
    // The reply is held for two requests, so both downloads overlap.
    together.waitForRequests = 2;
    serveFile (releaseBytes (300000), together);

    UpdateManager a (service), b (service);
    Access::setSnapshot (a, offering (signedRelease()));
    Access::setSnapshot (b, offering (signedRelease()));
    a.startDownload();
    b.startDownload();
    Access::waitForWorker (a);
    Access::waitForWorker (b);

    const auto sa = a.getSnapshot(), sb = b.getSnapshot();
    EXPECT_EQ (sa.state, UpdateState::readyToInstall);
    EXPECT_EQ (sb.state, UpdateState::readyToInstall);
    // Different files, each holding the whole body.
    EXPECT_NE (sa.downloadedFile, sb.downloadedFile);
    EXPECT_TRUE (test::readFileBytes (juce::File (sa.downloadedFile)) == body);
    EXPECT_TRUE (test::readFileBytes (juce::File (sb.downloadedFile)) == body);
    EXPECT_EQ (server->getRequestCount(), 2);
}

// The value of an environment variable, or empty when it is unset.
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

/** Where the child holds its step: once that step has written its first bytes. */
std::function<bool()> childHoldPoint (const std::string& step)
{
    // save holds once a temporary copy in Downloads has bytes, and install once a stale temporary
    // beside the installed VST3 has bytes. Any other step holds once an unpacking folder has the
    // bundle's module with bytes.
    const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    const auto holdsBytes = [] (const juce::Array<juce::File>& files) { return ! files.isEmpty() && files[0].getSize() > 0; };
    if (step == "save")
        return [=] { return holdsBytes (downloads.findChildFiles (juce::File::findFiles, false, ".kivra-move-*")); };
    if (step == "install")
        return [=] { return holdsBytes (platform::findStaleTemporaries (UpdateManager::findInstalledVst3())); };
    return [=]
    {
        for (const auto& f : downloads.findChildFiles (juce::File::findDirectories, false, ".kivra-unpack-*"))
            if (f.getChildFile ("bundle").getChildFile (UpdateManager::getArchiveModulePath()).getSize() > 0)
                return true;
        return false;
    };
}

TEST_F (UpdateDownload, TwoProcessesDownloadingAtOnceEachGetTheirOwnWholeFile)
{
    ScriptedReply together;
    together.waitForRequests = 2;
    serveFile (releaseBytes (300000), together);
    // Parent and child download the same signed release at the same time.
    const auto release = signedRelease();
    const auto result = test::getTestRoot().getChildFile ("child-result.txt");

    // The child is this test binary again, in this process's namespace and home.
    const pid_t child = test::startDownloadChild (service, release, result);
    ASSERT_NE (child, 0);

    UpdateManager m (service);
    const auto s = download (m, release);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The child must exit normally with 0, which runDownloadChild returns only after writing its
    // result.
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    // Two result lines: the state as an integer, then the saved path.
    const auto lines = juce::StringArray::fromLines (result.loadFileAsString());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0].getIntValue(), static_cast<int> (UpdateState::readyToInstall));
    EXPECT_EQ (s.state, UpdateState::readyToInstall);
    EXPECT_NE (juce::String (s.downloadedFile), lines[1]);
    EXPECT_TRUE (test::readFileBytes (juce::File (s.downloadedFile)) == body);
    EXPECT_TRUE (test::readFileBytes (juce::File (lines[1])) == body);
    EXPECT_EQ (privateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace

// Entry point for the child process that startDownloadChild makes; everything it needs comes from
// the environment variables read below.
int test::runDownloadChild()
{
    const std::string holdStep = environment ("KIVRA_CHILD_HOLD");
    std::optional<test::StepHold> hold;
    // An empty hold variable holds nothing; save and install map to their steps, and any other
    // value maps to unpack.
    if (! holdStep.empty())
        hold.emplace (holdStep == "save" ? UpdateManager::Step::save : holdStep == "install" ? UpdateManager::Step::install
                                                                                               : UpdateManager::Step::unpack,
                      childHoldPoint (holdStep));

    // Only the host and public key come from the environment; the rest keeps UpdateService's
    // defaults.
    UpdateService svc;
    svc.host = environment ("KIVRA_CHILD_HOST");
    svc.publicKeyHex = environment ("KIVRA_CHILD_KEY");

    // The offer has the same fields as signedRelease's, so the parent's signature applies
    // unchanged.
    UpdateSnapshot offer;
    offer.state = UpdateState::available;
    offer.release.version = "2.8.0";
    offer.release.entryKey = "linux";
    offer.release.url = environment ("KIVRA_CHILD_URL");
    offer.release.fileName = environment ("KIVRA_CHILD_NAME");
    // An unset size gives 0, an unsized release.
    offer.release.fileSize = juce::String (environment ("KIVRA_CHILD_SIZE")).getLargeIntValue();
    offer.release.sha256 = environment ("KIVRA_CHILD_SHA");
    offer.release.signature = environment ("KIVRA_CHILD_SIG");
    offer.release.valid = true;

    UpdateManager m (svc);
    Access::setSnapshot (m, offer);
    m.startDownload();
    Access::waitForWorker (m);
    const auto s = m.getSnapshot();

    // Writes the state number and the saved path on two lines; the exit status is 0 only if that
    // write succeeded, which the parent checks.
    return juce::File (environment ("KIVRA_CHILD_RESULT"))
               .replaceWithText (juce::String (static_cast<int> (s.state)) + "\n" + s.downloadedFile, false, false, "\n")
               ? 0 : 1;
}

} // namespace tinar
