// The manager's commands: which state lets which command through, and what each changes; how
// quickly cancel, exit and a replacing check end a request stuck in the network.
#include "FullBacklogPort.h"
#include "LoopbackServiceTest.h"
#include "SilentNameServer.h"
#include "StepHold.h"
#include "UpdaterTestSupport.h"
#include "platform/PlatformFiles.h"
#include "updater/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <optional>

namespace tinar
{
namespace
{

using Access = UpdateManagerTestAccess;

UpdateManager::ReleaseInfo offeredRelease()
{
    UpdateManager::ReleaseInfo r;
    r.version = "2.8.0";
    r.url = "https://127.0.0.1:1/files/kivra-tinar-2.8.0.zip";
    r.fileName = "kivra-tinar-2.8.0.zip";
    r.sha256 = juce::String::repeatedString ("ab", 32);
    r.fileSize = 1234;
    r.valid = true;
    return r;
}

UpdateSnapshot snapshotIn (UpdateState state)
{
    UpdateSnapshot s;
    s.state = state;
    s.release = offeredRelease();
    s.statusText = "before";
    s.promptVisible = true;
    return s;
}

enum class Cmd { autoCheck, manualCheck, download };

struct Outcome
{
    bool started = false;
    UpdateSnapshot seen;
    UpdateManager::Command pending = UpdateManager::Command::none;
    int counterMoves = 0;
};

/** Issues one command while holding the manager lock, so a started job waits until the test has
    looked at what the command itself did. */
Outcome issue (UpdateManager& m, Cmd cmd)
{
    // After the clean-up the manager starts with, the worker runs only for a command.
    Access::waitForWorker (m);
    Outcome o;
    const int before = m.getChangeCounter();
    {
        const juce::ScopedLock hold (Access::getLock (m));
        switch (cmd)
        {
            case Cmd::autoCheck:   m.checkForUpdates (false); break;
            case Cmd::manualCheck: m.checkForUpdates (true); break;
            case Cmd::download:    m.startDownload(); break;
        }
        o.started = Access::isWorkerRunning (m);
        o.pending = Access::getPending (m);
        o.seen = m.getSnapshot();
        o.counterMoves = m.getChangeCounter() - before;
    }
    Access::waitForWorker (m);
    return o;
}

// Builds a fresh manager for each state and each command, issues the command through issue, and
// checks two things: whether a job started, and exactly what the command changed before that job
// could run.
TEST (UpdateManagerCommands, EachStateLetsThroughOnlyTheCommandsThatApply)
{
    using S = UpdateState;
    struct Row { S state; bool autoRuns, manualRuns; };
    // An automatic check is turned away in downloading, verifying, installing, installed and
    // readyToInstall. A manual check is turned away only in the first three of those, so the user
    // can still ask again once something is installed or ready.
    const Row rows[] = {
        { S::idle, true, true },          { S::checking, true, true },
        { S::upToDate, true, true },      { S::available, true, true },
        { S::downloading, false, false }, { S::verifying, false, false },
        { S::installing, false, false },  { S::installed, false, true },
        { S::readyToInstall, false, true }, { S::failed, true, true },
    };

    for (const auto& row : rows)
    {
        // The state's number is the only trace, so a failure names its row by position in the
        // enum.
        SCOPED_TRACE (static_cast<int> (row.state));

        for (const Cmd cmd : { Cmd::autoCheck, Cmd::manualCheck, Cmd::download })
        {
            // A new manager per command keeps one command's changes to the snapshot from becoming
            // the next command's starting state.
            UpdateManager m (test::refusedLoopbackService());
            Access::setSnapshot (m, snapshotIn (row.state));
            const auto o = issue (m, cmd);

            // For example, row readyToInstall with Cmd::autoCheck gives false, so no job may start
            // and the snapshot must stay as snapshotIn left it.
            const bool runs = cmd == Cmd::autoCheck ? row.autoRuns : cmd == Cmd::manualCheck ? row.manualRuns : true;
            EXPECT_EQ (o.started, runs);

            // A refused command leaves the state, the marker text "before" and the change counter
            // exactly as they were.
            if (! runs)
            {
                EXPECT_EQ (o.seen.state, row.state);
                EXPECT_EQ (o.seen.statusText, "before");
                EXPECT_EQ (o.counterMoves, 0);
                continue;
            }

            // Each accepted command is one change, whatever it rewrites; a second increment would
            // mean a duplicate notification.
            EXPECT_EQ (o.counterMoves, 1);
            switch (cmd)
            {
                case Cmd::autoCheck:
                    EXPECT_EQ (o.pending, UpdateManager::Command::autoCheck);
                    EXPECT_EQ (o.seen.state, row.state); // automatic checks never show `checking`
                    EXPECT_FALSE (o.seen.manualCheck);
                    break;
                case Cmd::manualCheck:
                    EXPECT_EQ (o.pending, UpdateManager::Command::manualCheck);
                    // Only the user's own check switches the visible state to checking and sets
                    // manualCheck.
                    EXPECT_EQ (o.seen.state, S::checking);
                    EXPECT_EQ (o.seen.statusText, "Checking for updates...");
                    EXPECT_TRUE (o.seen.manualCheck);
                    break;
                case Cmd::download:
                    EXPECT_EQ (o.pending, UpdateManager::Command::downloadAndInstall);
                    EXPECT_EQ (o.seen.state, S::downloading);
                    // The download's first text names the host and port it connects to, before any
                    // byte arrives.
                    EXPECT_EQ (o.seen.statusText, "Connecting to 127.0.0.1:1...");
                    EXPECT_EQ (o.seen.bytesDownloaded, 0);
                    // The total comes from the release's fileSize, 1234 in offeredRelease, and the
                    // count of received bytes restarts at zero.
                    EXPECT_EQ (o.seen.bytesTotal, 1234);
                    // Starting a download keeps the prompt on screen so its progress can be shown
                    // there.
                    EXPECT_TRUE (o.seen.promptVisible);
                    break;
            }
        }
    }
}

// Tries two ways a release can be unfit: invalid with its address intact, and valid with an empty
// address. startDownload must refuse both, without a job or a counter move.
TEST (UpdateManagerCommands, DownloadNeedsAValidReleaseWithAnAddress)
{
    for (const bool valid : { false, true })
    {
        UpdateManager m (test::refusedLoopbackService());
        auto s = snapshotIn (UpdateState::available);
        s.release.valid = valid;
        // Clearing the address only when valid is true means each pass breaks exactly one of the
        // two conditions.
        if (valid)
            s.release.url.clear();
        Access::setSnapshot (m, s);

        const auto o = issue (m, Cmd::download);
        EXPECT_FALSE (o.started);
        EXPECT_EQ (o.seen.state, UpdateState::available);
        EXPECT_EQ (o.counterMoves, 0);
    }
}

// Holds the manager's lock for the whole test, so the first manual check's job cannot get past it
// and the worker stays busy while the other commands arrive. hold is declared after m, so it is
// released before the manager is destroyed.
TEST (UpdateManagerCommands, NoCommandStartsASecondJob)
{
    UpdateManager m (test::refusedLoopbackService());
    Access::waitForWorker (m);
    const juce::ScopedLock hold (Access::getLock (m));
    m.checkForUpdates (true);
    ASSERT_TRUE (Access::isWorkerRunning (m));
    // The counter after the first check is the baseline that the refused commands must leave as it
    // is.
    const int counter = m.getChangeCounter();

    auto s = snapshotIn (UpdateState::available);
    // The snapshot now offers a release, so the refusals below can only come from the running job
    // and not from the state.
    Access::setSnapshot (m, s);
    m.checkForUpdates (false);
    m.startDownload();
    EXPECT_EQ (m.getChangeCounter(), counter);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::available);
    // Neither refused command overwrote the pending manual check.
    EXPECT_EQ (Access::getPending (m), UpdateManager::Command::manualCheck);

    // The user's own check replaces the running one, which the same worker then runs.
    m.checkForUpdates (true);
    // The replacing check counts as one change and shows checking again; pending stays manualCheck
    // because the replacement is of the same kind.
    EXPECT_EQ (m.getChangeCounter(), counter + 1);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::checking);
    EXPECT_EQ (Access::getPending (m), UpdateManager::Command::manualCheck);
}

TEST (UpdateManagerCommands, PromptFlagsAndCancelTouchNoState)
{
    UpdateManager m (test::refusedLoopbackService());
    Access::setSnapshot (m, snapshotIn (UpdateState::available));

    int counter = m.getChangeCounter();
    // Hiding the prompt changes only the flag, but still counts as one change so listeners redraw.
    m.hidePrompt();
    EXPECT_FALSE (m.getSnapshot().promptVisible);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::available);
    EXPECT_EQ (m.getChangeCounter(), counter + 1);

    counter = m.getChangeCounter();
    // With no download running, cancel neither changes the state nor moves the counter.
    m.cancelDownload();
    EXPECT_EQ (m.getChangeCounter(), counter);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::available);

    // Nothing was downloaded, so there is nothing to start or show, and neither call does anything.
    m.launchInstaller();
    m.revealDownload();
    EXPECT_EQ (m.getChangeCounter(), counter);
}

TEST (UpdateManagerCommands, NotNowRemembersTheVersionAndKeepsTheCheckTime)
{
    // stored is the settings text written before the run, and an empty one means no file at all.
    // An expectedStamp of -1 means no stamp existed, so the one written must be close to now.
    struct Case { std::string stored; juce::int64 expectedStamp; };
    const auto now = juce::Time::currentTimeMillis() / 1000;

    for (const auto& c : { Case { "{\"lastCheckedTimestamp\": 1700000000, \"dismissedVersion\": \"\"}", 1700000000 },
                           Case { "", -1 } })
    {
        // Deleting the file first makes each case start only from what it writes itself.
        UpdateManager::getSettingsFile().deleteFile();
        if (! c.stored.empty())
            test::writeSettingsText (c.stored);

        UpdateManager m (test::refusedLoopbackService());
        Access::setSnapshot (m, snapshotIn (UpdateState::available));
        const int counter = m.getChangeCounter();
        // Dismissing the offered version hides the prompt, marks the version as dismissed and
        // saves the version to the settings.
        m.dismissAvailableVersion();

        const auto s = m.getSnapshot();
        EXPECT_FALSE (s.promptVisible);
        EXPECT_TRUE (s.versionDismissed);
        EXPECT_EQ (m.getChangeCounter(), counter + 1);

        // The settings are read under the lock the manager exposes for them, the same way the
        // manager's own readers take it.
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        juce::int64 stamp = 0;
        juce::String dismissed;
        UpdateManager::readSettings (stamp, dismissed);
        EXPECT_EQ (dismissed, "2.8.0");
        // The first case must keep its stored stamp unchanged. The second, which had none, must
        // have one within five seconds of the time taken at the start of the test.
        if (c.expectedStamp > 0)
            EXPECT_EQ (stamp, c.expectedStamp);
        else
            EXPECT_NEAR (static_cast<double> (stamp), static_cast<double> (now), 5.0);
    }
}

TEST (UpdateManagerCommands, AutomaticCheckWaitsFiveMinutesAfterAValidReply)
{
    const auto now = juce::Time::currentTimeMillis() / 1000;
    // sends says whether the automatic check starts a job. hidden says whether the release offered
    // by snapshotIn, version 2.8.0, is instead marked as dismissed with its prompt hidden.
    struct Case { const char* name; juce::int64 stamp; const char* dismissed; bool sends; bool hidden; };
    // Ten seconds ago lies inside the 300-second wait and 301 seconds just outside it. A stamp in
    // the future does not hold a check back, and a stamp of 0 counts as never checked.
    const Case cases[] = {
        { "inside", now - 10, "", false, false },
        { "inside, dismissed", now - 10, "2.8.0", false, true },
        { "inside, other version dismissed", now - 10, "2.9.0", false, false },
        { "just past", now - 301, "2.8.0", true, false },
        { "in the future", now + 1000, "", true, false },
        { "never", 0, "", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The settings file is rewritten for each case, so no case depends on what an earlier one
        // left behind.
        test::writeSettingsText ("{\"lastCheckedTimestamp\": " + std::to_string (c.stamp)
                                 + ", \"dismissedVersion\": \"" + c.dismissed + "\"}");

        UpdateManager m (test::refusedLoopbackService());
        Access::setSnapshot (m, snapshotIn (UpdateState::available));
        const auto o = issue (m, Cmd::autoCheck);

        EXPECT_EQ (o.started, c.sends);
        // A check held back by the wait leaves the state alone. It hides the prompt and marks the
        // version only when the dismissed version equals the offered one, and only that change
        // moves the counter.
        if (! c.sends)
        {
            EXPECT_EQ (o.seen.state, UpdateState::available);
            EXPECT_EQ (o.seen.versionDismissed, c.hidden);
            EXPECT_EQ (o.seen.promptVisible, ! c.hidden);
            EXPECT_EQ (o.counterMoves, c.hidden ? 1 : 0);
        }
    }

    // A manual check always sends.
    test::writeSettingsText ("{\"lastCheckedTimestamp\": " + std::to_string (now - 10) + ", \"dismissedVersion\": \"\"}");
    // With a check ten seconds ago stored, a manual check still starts a job, so the wait applies
    // only to automatic checks.
    UpdateManager m (test::refusedLoopbackService());
    EXPECT_TRUE (issue (m, Cmd::manualCheck).started);
}

TEST (UpdateManagerDisabledBuild, ChecksSendNothingAndAManualOneSaysWhy)
{
    // The whole test assumes a build whose own service is disabled. The default service used below
    // has an empty host, which isEnabled rejects according to the table in the UpdateService test.
    EXPECT_FALSE (UpdateService::fromBuild().isEnabled()) << "test builds carry no update service";
    UpdateManager::getSettingsFile().deleteFile();

    UpdateManager m (UpdateService {});
    // Waiting for the start-up clean-up to finish means any worker seen afterwards would have come
    // from a check.
    Access::waitForWorker (m);
    const int counter = m.getChangeCounter();

    // An automatic check in a disabled build is silent: no job, no change and the state stays
    // idle.
    m.checkForUpdates (false);
    EXPECT_FALSE (Access::isWorkerRunning (m));
    EXPECT_EQ (m.getChangeCounter(), counter);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::idle);

    // A manual check gives no job either, but it fails visibly with a reason, as one change.
    m.checkForUpdates (true);
    EXPECT_FALSE (Access::isWorkerRunning (m));
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Update checks are not available in this build");
    EXPECT_TRUE (s.manualCheck);
    EXPECT_EQ (m.getChangeCounter(), counter + 1);

    // Neither check touched the settings file: nothing was received.
    EXPECT_FALSE (UpdateManager::getSettingsFile().exists());

    // A download in progress is not interrupted by the message.
    Access::setSnapshot (m, snapshotIn (UpdateState::downloading));
    // The disabled-build message is not allowed to replace a download's state.
    m.checkForUpdates (true);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::downloading);
}

TEST (UpdateService, HostShapesAndTheTextsThatNameIt)
{
    struct Case { const char* host; bool ok; };
    const Case cases[] = {
        { "updates.example.org", true }, { "127.0.0.1:8443", true }, { "[::1]:443", true }, { "[::1]", true },
        { "", false }, { "https://x.org", false }, { "x.org/api", false }, { "user@x.org", false },
        { "x .org", false }, { "x.org:", false }, { "x.org:80a", false }, { " x.org", false }, { "-x.org", false },
    };
    for (const auto& c : cases)
    {
        UpdateService s;
        s.host = c.host;
        EXPECT_EQ (s.isEnabled(), c.ok) << c.host;
    }

    UpdateService s;
    s.host = "127.0.0.1:8443";
    EXPECT_EQ (s.getBaseAddress(), "https://127.0.0.1:8443/");
    EXPECT_EQ (s.getManifestUrl(), "https://127.0.0.1:8443/api/plugins/kivra-tinar/latest.json");
    EXPECT_EQ (s.getUnreachableText(), "Unable to reach 127.0.0.1:8443");
    EXPECT_EQ (s.getConnectingText(), "Connecting to 127.0.0.1:8443...");
}

TEST (UpdateManagerTexts, ALibraryThatRefusedAnOptionIsCalledTooOldOnlyWhenItIs)
{
    struct Case { const char* version; unsigned int number; const char* text; };
    // Each version string is paired with its number. The texts switch between 7.86.0 and 7.87.0:
    // below that point the library is called too old, and from it on only the refused option is
    // blamed.
    const Case cases[] = {
        { "7.80.0", 0x075000, "Updates need libcurl 7.87 or later with HTTPS (this system has 7.80.0)" },
        { "7.86.0", 0x075600, "Updates need libcurl 7.87 or later with HTTPS (this system has 7.86.0)" },
        { "7.87.0", 0x075700, "This system's libcurl (7.87.0) refused an option updates need" },
        { "7.88.1", 0x075801, "This system's libcurl (7.88.1) refused an option updates need" },
        { "8.11.1-DEV", 0x080b01, "This system's libcurl (8.11.1-DEV) refused an option updates need" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateManagerTestAccess::unsafeLibraryText (c.version, c.number), c.text);
}

TEST (UpdateManagerLifetime, AnOldModuleLeftByAnUpdateIsRemovedAtStart)
{
    const auto bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Kivra Tinar.vst3");
    EXPECT_EQ (UpdateManager::findInstalledVst3(), juce::File()) << "nothing is installed in a fresh home";

    // The architecture folder is this machine's; the test finds it by trying the ones there are.
    const auto module = [&] {
        for (const char* a : { "x86_64-linux", "aarch64-linux", "i386-linux" })
        {
            const auto f = bundle.getChildFile ("Contents").getChildFile (a).getChildFile ("Kivra Tinar.so");
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("module");
            if (UpdateManager::findInstalledVst3() == f)
                return f;
            f.getParentDirectory().deleteRecursively();
        }
        return juce::File();
    }();
    ASSERT_NE (module, juce::File());

    // The left-over is a sibling of the module whose name ends in .old.
    const auto old = module.getSiblingFile ("Kivra Tinar.so.old");
    old.replaceWithText ("previous module");
    {
        // Constructing a manager and waiting for its worker runs the start-up clean-up. The inner
        // scope also destroys the manager before the files are checked.
        UpdateManager m (UpdateService {});
        Access::waitForWorker (m);
    }
    // The left-over is gone, and the current module next to it is kept.
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (module.existsAsFile());

    // A folder of that name is not a left-over module and stays.
    old.createDirectory();
    {
        UpdateManager m (UpdateService {});
        Access::waitForWorker (m);
    }
    // The clean-up removed only a file with that name and left a folder of the same name alone.
    EXPECT_TRUE (old.isDirectory());
}

/** A job folder as a killed job leaves it, of `count` folders. */
juce::File plantLeftover (int count)
{
    // The job folder is made in the manager's own temporary folder, which is where the start-up
    // clean-up looks.
    const auto work = UpdateManager::getTempFolder();
    int fd = -1, folderFd = -1;
    // makeHeldFolder returns the folder and fills two descriptors. Both are closed below, so
    // nothing holds the folder any more.
    const auto left = platform::makeHeldFolder (work, "job-", fd, folderFd);
    const auto unpacked = left.getChildFile ("unpacked");
    unpacked.createDirectory();
    // Adds count empty subfolders, d0 up to d(count-1), each with mode 0700, which gives the
    // deletion that many entries to walk.
    for (int i = 0; i < count; ++i)
        ::mkdir (unpacked.getChildFile ("d" + juce::String (i)).getFullPathName().toRawUTF8(), 0700);
    ::close (fd);
    ::close (folderFd);
    return left;
}

int foldersIn (const juce::File& folder)
{
    // Counts only the direct subfolders, so the test sees how far the deletion of unpacked has
    // got.
    return folder.getNumberOfChildFiles (juce::File::findDirectories);
}

TEST (UpdateManagerLifetime, ALeftoverOfThousandsOfFoldersGoesOnTheWorkerNotInTheConstructor)
{
    // Hosts make the plug-in on their message thread while a project loads.
    const auto left = plantLeftover (3000);
    // The leftover must be complete before the manager exists, or a lower count later would prove
    // nothing.
    ASSERT_EQ (foldersIn (left.getChildFile ("unpacked")), 3000);

    // The hold stops whichever thread reaches the cleanUp step, so the test can see where the
    // clean-up runs.
    test::StepHold hold (UpdateManager::Step::cleanUp);
    auto m = std::make_unique<UpdateManager> (UpdateService {});
    // askedOnMakingThread is false when the step was never reached on the thread that built the
    // manager.
    EXPECT_FALSE (hold.askedOnMakingThread()) << "the constructor cleaned up itself";
    EXPECT_EQ (foldersIn (left.getChildFile ("unpacked")), 3000) << "nothing removed by the constructor";
    ASSERT_TRUE (hold.waitUntilHeld());
    // The thread that is held is not the test's own, so the clean-up runs on the worker.
    EXPECT_NE (hold.heldOn(), std::this_thread::get_id());

    // Let go, the worker removes it while the manager lives.
    hold.release();
    // Up to 60 seconds are allowed to remove the 3000 folders once the hold is released.
    EXPECT_TRUE (test::waitUntil ([&] { return ! left.exists(); }, 60000));
    // m is still alive at this point, so the removal happened while the manager lived and not
    // inside its destructor.
    EXPECT_NE (m, nullptr);
}

TEST (UpdateManagerLifetime, ClosingDuringTheCleanUpLeavesTheRestForTheNextStart)
{
    // Held a hundred entries in: a few to find the leftover, the rest inside its deletion.
    const auto left = plantLeftover (3000);
    // The predicate counts the step's asks and first returns true on the 101st, so the clean-up
    // gets a hundred entries into its work before it is held.
    test::StepHold hold (UpdateManager::Step::cleanUp, [asks = 0] () mutable { return ++asks > 100; });
    auto m = std::make_unique<UpdateManager> (UpdateService {});
    ASSERT_TRUE (hold.waitUntilHeld());
    EXPECT_TRUE (test::closesWhileHeld (m, hold));
    // No more than three asks after the stop means the clean-up noticed the close where it was
    // held.
    EXPECT_LE (hold.asksAfterStop(), 3) << "the clean-up ended where it was held";
    const int kept = foldersIn (left.getChildFile ("unpacked"));
    // Fewer than 3000 folders shows the hold fell inside the deletion. At least 2900 means that
    // only about the first hundred asks removed anything.
    EXPECT_LT (kept, 3000) << "held inside the deletion";
    EXPECT_GE (kept, 2900) << "and nothing more removed once it was told to stop";

    {
        // The next manager's start-up clean-up finishes the rest, and waiting for its worker lets
        // it end before the folder is checked.
        UpdateManager next (UpdateService {});
        Access::waitForWorker (next);
    }
    EXPECT_FALSE (left.exists());
}


// The fixture supplies service, signer, serveManifest and goodEntry, and its service points at a
// loopback server.
class UpdateManagerCleanUp : public test::LoopbackServiceTest
{
};

TEST_F (UpdateManagerCleanUp, ACommandDuringTheCleanUpRunsAtOnceAndTheCleanUpGoesOnAfterIt)
{
    const auto left = plantLeftover (3000);
    // The server will answer with a signed manifest offering 2.8.0, so a check that runs can end
    // in available.
    serveManifest (test::makeManifest (signer, "2.8.0", goodEntry()));
    test::StepHold hold (UpdateManager::Step::cleanUp);
    // The manager uses the fixture's service, so a check reaches the manifest above.
    UpdateManager m (service);
    ASSERT_TRUE (hold.waitUntilHeld());

    // The automatic check the editor asks for as it opens is no job the clean-up could be taken for.
    m.checkForUpdates (false);
    // Reaching available while the clean-up is held means the check ran past the held clean-up
    // instead of waiting behind it.
    EXPECT_TRUE (test::waitUntil ([&] { return m.getSnapshot().state == UpdateState::available; }));
    EXPECT_FALSE (hold.wasReleased()) << "the check, not the test, ended the hold";

    // After the check, the worker goes back to the clean-up and ends only once the leftover is
    // gone.
    Access::waitForWorker (m);
    EXPECT_FALSE (left.exists()) << "the clean-up went on after the check";
}

//==============================================================================
/** Threads of this process, as the kernel counts them. */
size_t countThreads()
{
    // Each entry in /proc/self/task is one thread of this process, so the count includes threads
    // left behind by curl or by the servers.
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++n;
    return n;
}

class UpdateManagerStuckNetwork : public test::LoopbackServiceTest
{
protected:
    // Each phase is one place in a request where the test makes it wait with no end.
    enum class Phase { nameLookup, tcpHandshake, tlsHandshake, headers, body };
    enum class Job { check, download };
    // The three ways a wait is ended: destroying the manager, cancelling, or issuing a new manual
    // check.
    enum class Ending { destroy, cancel, replace };

    static const char* nameOf (Phase p)
    {
        switch (p)
        {
            case Phase::nameLookup:   return "name lookup never answered";
            case Phase::tcpHandshake: return "TCP handshake never completes";
            case Phase::tlsHandshake: return "TLS never starts";
            case Phase::headers:      return "headers stall";
            case Phase::body:         return "body stalls";
        }
        return "";
    }
    static const char* nameOf (Job j) { return j == Job::check ? "check" : "download"; }
    static const char* nameOf (Ending e)
    {
        return e == Ending::destroy ? "destroying the manager" : e == Ending::cancel ? "CANCEL" : "a replacing manual check";
    }

    // Builds a release on the given service's base address whose digest and size match the
    // 300000-byte body the stuck server sends. The signature is made by the fixture's signer over
    // buildMessage of the same fields.
    UpdateManager::ReleaseInfo releaseAt (const UpdateService& svc) const
    {
        UpdateManager::ReleaseInfo r;
        r.version = "2.8.0";
        r.url = svc.getBaseAddress() + "files/kivra-tinar-2.8.0.zip";
        r.fileName = "kivra-tinar-2.8.0.zip";
        r.entryKey = "linux";
        r.sha256 = test::sha256Hex (std::string (300000, 'k'));
        r.fileSize = 300000;
        r.signature = signer.sign (ReleaseSignature::buildMessage (r));
        r.valid = true;
        return r;
    }
};

TEST_F (UpdateManagerStuckNetwork, CancelExitAndAReplacingCheckEndARequestStuckInAnyPhase)
{
    // Nothing here ends by itself: every time-out is minutes, so only the command can end the wait.
    // The bound is no measure of speed, only a hang detector far below those time-outs and many
    // times the slowest end seen on a loaded machine.
    constexpr int kHangMs = 30000;
    struct Case { Phase phase; Job job; Ending ending; };
    // Five phases, each with both jobs and both of destroy and cancel, plus one replacing check
    // per phase, give 25 cases.
    std::vector<Case> cases;
    for (const auto phase : { Phase::nameLookup, Phase::tcpHandshake, Phase::tlsHandshake, Phase::headers, Phase::body })
    {
        for (const auto job : { Job::check, Job::download })
            for (const auto ending : { Ending::destroy, Ending::cancel })
                cases.push_back ({ phase, job, ending });
        cases.push_back ({ phase, Job::check, Ending::replace });
    }

    for (const auto& c : cases)
    {
        const auto name = std::string (nameOf (c.phase)) + ", " + nameOf (c.job) + ", " + nameOf (c.ending);
        SCOPED_TRACE (name);
        // Taken before any server is created, so the final check covers every thread the case
        // started.
        const auto threadsBefore = countThreads();
        {
            const auto* certs = test::getTestCertificates();
            // This server is the one used for the TLS, header and body phases.
            test::LoopbackHttpsServer stuck (certs->trustedCert, certs->trustedKey);
            // This port is the one used for the TCP phase, and only that phase requires its queue
            // to be full.
            test::FullBacklogPort silent;
            if (c.phase == Phase::tcpHandshake)
                ASSERT_TRUE (silent.isReady()) << "the port's queue did not fill";
            std::optional<test::SilentNameServer> names;
            if (c.phase == Phase::nameLookup)
            {
                names.emplace();
                // A name server that could not be set up skips its own cases with a printed reason
                // instead of failing them.
                if (! names->isReady())
                {
                    std::cout << "[          ] " << name << ": not run, " << names->whyNot() << "\n";
                    continue;
                }
            }

            auto svc = service;
            // Every phase except the name lookup reaches a server it can resolve; the lookup uses
            // a name only the silent name server is asked for.
            svc.host = c.phase == Phase::nameLookup ? test::SilentNameServer::getHost()
                     : c.phase == Phase::tcpHandshake ? silent.getHost() : stuck.getHost();
            // 300000 ms is five minutes and 600000 ms is ten, both far longer than kHangMs, so no
            // time-out can end a case early.
            svc.checkConnectTimeoutMs = svc.downloadConnectTimeoutMs = 300000;
            svc.checkDeadlineMs = 600000;

            test::ScriptedReply reply;
            // A check is sent a real manifest and a download 300000 bytes, each cut off by the
            // stall below.
            reply.body = c.job == Job::check ? test::makeManifest (signer, "2.8.0", goodEntry()) : std::string (300000, 'k');
            // The header phase stops inside the reply's head, and the body phase after some of the
            // body has gone out.
            reply.ending = c.phase == Phase::headers ? test::ScriptedReply::Ending::stallInHead : test::ScriptedReply::Ending::stall;
            // A check gets 20 bytes before the stall, and a download 150000, half of its file.
            reply.bytesBeforeEnding = c.job == Job::check ? 20 : 150000;
            stuck.setReply (reply);
            // For the TLS phase the server accepts the connection but never answers the hello.
            stuck.setHandshakeEnabled (c.phase != Phase::tlsHandshake);

            // Counted once the servers exist, so the check after the manager is gone looks only at
            // threads added on top of these.
            const auto threadsWithServers = countThreads();
            auto m = std::make_unique<UpdateManager> (svc);
            if (c.job == Job::check)
            {
                m->checkForUpdates (true);
            }
            else
            {
                UpdateSnapshot offer;
                offer.state = UpdateState::available;
                offer.release = releaseAt (svc);
                // A download needs an offered release, so one pointing at this case's host is
                // placed in the snapshot first.
                Access::setSnapshot (*m, offer);
                m->startDownload();
            }

            // Each phase has its own sign that the request is now waiting: a query seen, a connect
            // left pending, a hello left unanswered, or a stall reached.
            const auto isStuck = [&]
            {
                switch (c.phase)
                {
                    case Phase::nameLookup:   return names->hasQuery();
                    case Phase::tcpHandshake: return silent.getWaitingConnectCount() > 0;
                    case Phase::tlsHandshake: return stuck.getUnansweredHelloCount() > 0;
                    case Phase::headers:
                    case Phase::body:         return stuck.getStallCount() > 0;
                }
                return false;
            };
            // Ending the request is timed only after it is really stuck, so the time measures the
            // end and not the setup.
            ASSERT_TRUE (test::waitUntil (isStuck)) << "the request never got stuck";

            const auto start = juce::Time::getMillisecondCounterHiRes();
            switch (c.ending)
            {
                case Ending::destroy:
                    m.reset();
                    break;
                case Ending::cancel:
                    // The same cancel is used for a check as for a download, and the case is over
                    // once the worker is no longer running.
                    m->cancelDownload();
                    EXPECT_TRUE (test::waitUntil ([&] { return ! Access::isWorkerRunning (*m); }, kHangMs));
                    break;
                case Ending::replace:
                    // The worker takes the new command only once the stuck job has ended.
                    m->checkForUpdates (true);
                    // pending becomes none when the worker takes the replacing check, which it
                    // does only after the stuck one has ended.
                    EXPECT_TRUE (test::waitUntil ([&] { return Access::getPending (*m) == UpdateManager::Command::none; }, kHangMs));
                    break;
            }
            // Printing the time of each case shows how close the ends come to the bound.
            const auto took = juce::Time::getMillisecondCounterHiRes() - start;
            std::cout << "[          ] " << name << ": " << juce::roundToInt (took) << " ms\n";
            EXPECT_LT (took, kHangMs);

            // A cancelled download returns to available, so the same release can be downloaded
            // again.
            if (c.ending == Ending::cancel && c.job == Job::download)
                EXPECT_EQ (m->getSnapshot().state, UpdateState::available) << "CANCEL offers the release again";
            if (c.ending == Ending::replace)
                EXPECT_EQ (m->getSnapshot().state, UpdateState::checking);

            const auto goStart = juce::Time::getMillisecondCounterHiRes();
            // Destroying the manager is bounded too. In the destroy case m is already empty here
            // and reset does nothing.
            m.reset();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - goStart, kHangMs);

            // With the manager gone, only the server's own thread for each connection is new. The
            // worker's thread leaves the kernel's list a moment after it said it ended. A lookup
            // is left to curl's own resolver thread, which ends once the name server has gone.
            const auto serverThreads = static_cast<size_t> (stuck.getConnectionCount());
            // This check is skipped for the name lookup, whose resolver thread ends only after the
            // name server goes away at the end of the scope.
            if (c.phase != Phase::nameLookup)
                EXPECT_TRUE (test::waitUntil ([&] { return countThreads() <= threadsWithServers + serverThreads; }))
                    << countThreads() << " threads, " << threadsWithServers << " before the manager";
        }
        // After the servers are gone as well, the thread count must fall back to where it was
        // before the case, within 30 seconds.
        EXPECT_TRUE (test::waitUntil ([&] { return countThreads() <= threadsBefore; }, 30000))
            << countThreads() << " threads, " << threadsBefore << " before";
    }
}

} // namespace
} // namespace tinar
