// The update dialog's buttons driving a real manager over the loopback HTTPS service: each
// state's buttons call the commands that fit it, and only the closing ones end the dialog.
#include "LoopbackServiceTest.h"
#include "TestZipWriter.h"
#include "platform/ExclusiveFileLock.h"
#include "platform/PlatformFiles.h"
#include "updater/UpdatePromptOverlay.h"

#include "../common/MessagePump.h"
#include "../common/RecordingXdgOpen.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace tinar
{
namespace
{

using Access = UpdateManagerTestAccess;
using test::ScriptedReply;

const char* kManifestPath = "/api/plugins/kivra-tinar/latest.json";
const char* kFilePath = "/files/kivra-tinar-2.8.0.zip";
// Path of the module inside the release archive; the install tests zip fresh bytes under this
// entry, so installing replaces the module that `platform::getModuleInBundle` finds in `~/.vst3`.
const char* kModuleEntry = "Kivra Tinar.vst3/Contents/x86_64-linux/Kivra Tinar.so";

// Reads the persisted settings under the manager's settings lock and returns only the dismissed
// version, discarding the stamp. An empty result means no version has been remembered.
juce::String dismissedVersion()
{
    const juce::ScopedLock sl (UpdateManager::getSettingsLock());
    juce::int64 stamp = 0;
    juce::String dismissed;
    UpdateManager::readSettings (stamp, dismissed);
    return dismissed;
}

// Each test gets a home with no `.cache/KIVRA` and no `.vst3`, and an empty `Downloads`. A
// loopback server answers the manifest and file paths from the replies below, and every other path
// with 404.
class UpdatePromptOverlayActions : public test::LoopbackServiceTest
{
protected:
    void SetUp() override
    {
        LoopbackServiceTest::SetUp();
        // A skipped base leaves `home` unset, so nothing below runs, and TearDown checks the same
        // flag before deleting anything.
        if (IsSkipped())
            return;
        home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // Removes cached state and earlier installs so that no run sees what an earlier one left
        // behind.
        home.getChildFile (".cache/KIVRA").deleteRecursively();
        home.getChildFile (".vst3").deleteRecursively();
        home.getChildFile ("Downloads").deleteRecursively();
        home.getChildFile ("Downloads").createDirectory();
        // The default release is 300000 bytes of 'r', which is not an archive. That is enough for
        // the download paths, while the install tests call serveRelease again with a real zip.
        serveRelease (std::string (300000, 'r'));
        // The handler runs on the server's thread. It takes `replyMutex` and returns a copy of the
        // reply, so a test can change replies between requests without racing a response in
        // progress.
        server->setHandler ([this] (const std::string& path)
        {
            const std::lock_guard<std::mutex> sl (replyMutex);
            if (path == kManifestPath)
                return manifestReply;
            if (path == kFilePath)
                return fileReply;
            ScriptedReply notFound;
            notFound.status = 404;
            return notFound;
        });
    }

    // Only `.vst3` is cleaned here; SetUp already clears the rest at the start of the next test.
    void TearDown() override
    {
        if (! IsSkipped())
            home.getChildFile (".vst3").deleteRecursively();
        LoopbackServiceTest::TearDown();
    }

    /** Offers `bytes` as release 2.8.0 and serves them whole from the next request on. */
    void serveRelease (const std::string& bytes)
    {
        // Starts from the known-good entry and overrides url, hash and size so the signed manifest
        // describes exactly `bytes`. For the default release the size is the text "300000".
        auto entry = goodEntry();
        // `substring (1)` drops the leading slash of kFilePath before it is appended to the
        // service's base address.
        entry.url = service.getBaseAddress() + juce::String (kFilePath).substring (1);
        entry.sha256 = test::sha256Hex (bytes);
        entry.fileSizeJson = juce::String (static_cast<int> (bytes.size()));
        const std::lock_guard<std::mutex> sl (replyMutex);
        // Resetting both replies to their defaults also clears any status or ending set earlier.
        // For example, the 404 from the first case in
        // ACheckEndingWithNothingToOfferLeavesACloseButton is undone when the next iteration calls
        // serveRelease.
        manifestReply = {};
        manifestReply.body = test::makeManifest (signer, "2.8.0", entry);
        fileReply = {};
        fileReply.body = bytes;
    }

    // Changes only how the file body ends. In the tests, `stall` after 150000 bytes keeps a
    // download running, `closeEarly` after 1000 bytes makes it fail, and `complete` with 0 sends
    // the file whole.
    void setFileReply (ScriptedReply::Ending ending, size_t bytesBeforeEnding)
    {
        const std::lock_guard<std::mutex> sl (replyMutex);
        fileReply.ending = ending;
        fileReply.bytesBeforeEnding = bytesBeforeEnding;
    }

    void setManifestBody (const std::string& body)
    {
        const std::lock_guard<std::mutex> sl (replyMutex);
        manifestReply.body = body;
    }

    /** A manual check run to its end, the dialog showing its result. */
    UpdateSnapshot checkAndShow (UpdateManager& m, UpdatePromptOverlay& overlay)
    {
        // Waiting for the worker makes the snapshot final before the overlay sees it; the snapshot
        // is read again for the return value.
        m.checkForUpdates (true);
        Access::waitForWorker (m);
        overlay.setSnapshot (m.getSnapshot());
        return m.getSnapshot();
    }

    /** Clicks a shown button the way a press ends, then lets the message loop deliver it. */
    static void click (juce::TextButton& button, const char* expectedText)
    {
        // A failed ASSERT here returns only from this helper, so the calling test goes on with its
        // own checks.
        ASSERT_TRUE (button.isVisible()) << expectedText;
        ASSERT_EQ (button.getButtonText(), expectedText);
        button.triggerClick();
        // `triggerClick` posts the click rather than running it, so the message loop must run for
        // the handler and the manager command to happen.
        test::runMessageLoopFor (30);
    }

    // In these tests the overlay changes its buttons only on setSnapshot, so after any click that
    // starts work the result is pushed to it by hand.
    void finishJob (UpdateManager& m, UpdatePromptOverlay& overlay)
    {
        Access::waitForWorker (m);
        overlay.setSnapshot (m.getSnapshot());
    }

    /** Only CLOSE is offered, in its slot; it hides the prompt and asks the server nothing more. */
    void closeByTheOnlyButton (UpdateManager& m, UpdatePromptOverlay& overlay)
    {
        // With close-only, the secondary button is centred at the usual width: 424 + 112 / 2 =
        // 480, which is half of 960.
        EXPECT_FALSE (overlay.getPrimaryButton().isVisible());
        EXPECT_FALSE (overlay.getCloseButton().isVisible());
        EXPECT_EQ (overlay.getSecondaryButton().getBounds(), juce::Rectangle<int> (424, 336, 112, 26));

        // Comparing the request count before and after proves that closing sends nothing to the
        // server.
        const int requests = server->getRequestCount();
        click (overlay.getSecondaryButton(), "CLOSE");
        EXPECT_EQ (closes, 1);
        EXPECT_FALSE (m.getSnapshot().promptVisible);
        EXPECT_EQ (server->getRequestCount(), requests);
    }

    juce::File home;
    std::mutex replyMutex;
    ScriptedReply manifestReply, fileReply;
    // Counts calls of the overlay's close callback; tests compare it against 0 or 1.
    int closes = 0;
};

TEST_F (UpdatePromptOverlayActions, UpdateCancelFailRetryOpenFolderAndClose)
{
    UpdateManager m (service);
    UpdatePromptOverlay overlay (m, [this] { ++closes; });
    overlay.setSize (960, 435);

    // Every later step depends on starting from an offered release.
    auto s = checkAndShow (m, overlay);
    ASSERT_EQ (s.state, UpdateState::available);

    // YES, UPDATE starts the download; a stalled body keeps it running.
    setFileReply (ScriptedReply::Ending::stall, 150000);
    click (overlay.getPrimaryButton(), "YES, UPDATE");
    ASSERT_EQ (m.getSnapshot().state, UpdateState::downloading);
    // Waiting for the first bytes ensures the stalled transfer is really in flight before CANCEL
    // is pressed, so the cancel interrupts a live download.
    ASSERT_TRUE (test::waitUntil ([&] { return m.getSnapshot().bytesDownloaded > 0; }));
    overlay.setSnapshot (m.getSnapshot());
    EXPECT_FALSE (overlay.getPrimaryButton().isVisible());

    // CANCEL mid-download returns to the offer with the dialog still open.
    click (overlay.getSecondaryButton(), "CANCEL");
    // The cancel is carried out by the worker; waiting for it lets the state settle back to
    // available.
    finishJob (m, overlay);
    s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::available);
    EXPECT_TRUE (s.promptVisible);
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (overlay.getPrimaryButton().getButtonText(), "YES, UPDATE");
    EXPECT_EQ (overlay.getSecondaryButton().getButtonText(), "NOT NOW");

    // A download that breaks off fails with the release kept, so RETRY is offered.
    setFileReply (ScriptedReply::Ending::closeEarly, 1000);
    click (overlay.getPrimaryButton(), "YES, UPDATE");
    finishJob (m, overlay);
    ASSERT_EQ (m.getSnapshot().state, UpdateState::failed);
    // A kept, valid release is what makes the primary button read RETRY;
    // AFailedCheckOffersOnlyClose shows the case without one.
    EXPECT_TRUE (m.getSnapshot().release.valid);
    EXPECT_EQ (overlay.getSecondaryButton().getButtonText(), "CLOSE");

    // RETRY starts again and this time the whole file arrives.
    setFileReply (ScriptedReply::Ending::complete, 0);
    const int requestsBefore = server->getRequestCount();
    click (overlay.getPrimaryButton(), "RETRY");
    // The state leaves `failed` as soon as the click is handled, before the worker finishes.
    EXPECT_NE (m.getSnapshot().state, UpdateState::failed);
    finishJob (m, overlay);
    // More requests show that RETRY fetched the file again instead of reusing the broken one.
    EXPECT_GT (server->getRequestCount(), requestsBefore);
    s = m.getSnapshot();
    ASSERT_EQ (s.state, UpdateState::readyToInstall) << s.statusText;
    // A download that is not an installer makes the primary button OPEN FOLDER, as the block below
    // relies on.
    EXPECT_FALSE (s.isInstaller);
    EXPECT_EQ (closes, 0);

    // OPEN FOLDER shows where the file went and leaves the dialog open; CLOSE ends it.
    {
        // The recorder stands in for xdg-open only within this block.
        test::RecordingXdgOpen fake (test::getTestRoot().getChildFile ("overlay-open"));
        click (overlay.getPrimaryButton(), "OPEN FOLDER");
        ASSERT_TRUE (test::waitUntil ([&] { return fake.wasCalled(); }));
        // The folder opened is the parent directory of the downloaded file.
        EXPECT_EQ (fake.text(), test::RecordingXdgOpen::calledWith (juce::File (s.downloadedFile).getParentDirectory().getFullPathName()));
    }
    EXPECT_EQ (closes, 0);
    click (overlay.getSecondaryButton(), "CLOSE");
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (m.getSnapshot().promptVisible);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::readyToInstall);
    // CLOSE in readyToInstall hides the prompt but keeps the state and stores no dismissed
    // version.
    EXPECT_EQ (dismissedVersion(), "") << "CLOSE remembers nothing";
}

TEST_F (UpdatePromptOverlayActions, NotNowHidesThePromptAndRemembersTheVersion)
{
    UpdateManager m (service);
    UpdatePromptOverlay overlay (m, [this] { ++closes; });
    overlay.setSize (960, 435);
    ASSERT_EQ (checkAndShow (m, overlay).state, UpdateState::available);
    ASSERT_EQ (dismissedVersion(), "");

    // NOT NOW closes the dialog without starting any job.
    click (overlay.getSecondaryButton(), "NOT NOW");
    EXPECT_EQ (closes, 1);
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::available);
    EXPECT_FALSE (s.promptVisible);
    EXPECT_TRUE (s.versionDismissed);
    // The remembered version is the one serveRelease put in the manifest.
    EXPECT_EQ (dismissedVersion(), "2.8.0");
    EXPECT_FALSE (Access::isWorkerRunning (m)) << "nothing was started";
}

TEST_F (UpdatePromptOverlayActions, AFailedCheckOffersOnlyClose)
{
    UpdateManager m (service);
    UpdatePromptOverlay overlay (m, [this] { ++closes; });
    overlay.setSize (960, 435);
    // An unparsable manifest makes the check fail with no release to retry.
    setManifestBody ("this is not a manifest");
    const auto s = checkAndShow (m, overlay);
    ASSERT_EQ (s.state, UpdateState::failed);
    EXPECT_FALSE (s.release.valid);
    EXPECT_FALSE (overlay.getPrimaryButton().isVisible()) << "no RETRY without a release";
    closeByTheOnlyButton (m, overlay);
    EXPECT_EQ (dismissedVersion(), "");
}

TEST_F (UpdatePromptOverlayActions, ACheckEndingWithNothingToOfferLeavesACloseButton)
{
    struct Case { const char* name; int status; const char* version; };
    // Each case builds a fresh manager and overlay and resets `closes`, so counts from the first
    // case do not leak into the second.
    for (const auto& k : { Case { "no release published", 404, "" }, Case { "not newer", 200, "2.7.5" } })
    {
        SCOPED_TRACE (k.name);
        serveRelease (std::string (300000, 'r'));
        UpdateManager m (service);
        UpdatePromptOverlay overlay (m, [this] { ++closes; });
        overlay.setSize (960, 435);
        closes = 0;
        // A first check shows a release; the replies are changed only afterwards, so the second
        // check goes from an offer to nothing to offer.
        ASSERT_EQ (checkAndShow (m, overlay).state, UpdateState::available);

        {
            const std::lock_guard<std::mutex> sl (replyMutex);
            // The 404 case keeps the manifest body but answers with status 404. The 200 case
            // serves a signed manifest for 2.7.5, the version the case name calls not newer.
            manifestReply.status = k.status;
            if (k.status == 200)
            {
                auto entry = goodEntry();
                // A hash of different content, so this entry does not describe the release served
                // earlier.
                entry.sha256 = test::sha256Hex ("old release");
                manifestReply.body = test::makeManifest (signer, k.version, entry);
            }
        }

        // While the check runs the dialog says so and can already be closed.
        {
            const juce::ScopedLock held (Access::getLock (m)); // keeps the job from finishing
            m.checkForUpdates (true);
            overlay.setSnapshot (m.getSnapshot());
        }
        // The overlay already shows `checking`, because the held lock keeps the job from
        // finishing.
        EXPECT_EQ (overlay.getSnapshot().state, UpdateState::checking);
        // Only the start of the text is fixed here; the rest is not checked.
        EXPECT_TRUE (overlay.nothingToOfferText().startsWith ("Kivra Tinar is asking " + service.host + " for a newer release."))
            << overlay.nothingToOfferText();
        EXPECT_EQ (overlay.getSecondaryButton().getButtonText(), "CLOSE");
        EXPECT_TRUE (overlay.getSecondaryButton().isVisible());

        finishJob (m, overlay);
        const auto s = m.getSnapshot();
        ASSERT_EQ (s.state, UpdateState::upToDate) << s.statusText;
        EXPECT_EQ (closes, 0) << "the check's end does not close the dialog";
        EXPECT_EQ (overlay.nothingToOfferText(), "Kivra Tinar is up to date.\n\nVersion " + UpdateManager::getCurrentVersion()
                                                      + " is the newest release for this system.");
        // Nothing-to-offer states end only through the single CLOSE, which leaves the state as
        // upToDate.
        closeByTheOnlyButton (m, overlay);
        EXPECT_EQ (m.getSnapshot().state, UpdateState::upToDate);
        EXPECT_EQ (dismissedVersion(), "");
    }
}

TEST_F (UpdatePromptOverlayActions, GotItAfterAnInstallRemembersNothing)
{
    // An installed module for the update to replace, and a release archive holding a new one.
    const auto bundle = home.getChildFile (".vst3/Kivra Tinar.vst3");
    const auto module = platform::getModuleInBundle (bundle);
    ASSERT_TRUE (module.getParentDirectory().createDirectory());
    ASSERT_TRUE (module.replaceWithText ("old module"));
    ::chmod (module.getFullPathName().toRawUTF8(), 0755);
    serveRelease (test::makeZip ({ { kModuleEntry, std::string (120000, 'n'), true } }));

    UpdateManager m (service);
    UpdatePromptOverlay overlay (m, [this] { ++closes; });
    // At width 700 a lone primary button is centred: 700 / 2 − 128 / 2 = 350 − 64.
    overlay.setSize (700, 435);
    ASSERT_EQ (checkAndShow (m, overlay).state, UpdateState::available);

    click (overlay.getPrimaryButton(), "YES, UPDATE");
    finishJob (m, overlay);
    ASSERT_EQ (m.getSnapshot().state, UpdateState::installed) << m.getSnapshot().statusText;
    EXPECT_EQ (closes, 0) << "a state change never closes the dialog";
    EXPECT_EQ (overlay.getPrimaryButton().getBounds(), juce::Rectangle<int> (350 - 64, 336, 128, 26));

    // GOT IT is the closing button for `installed`, and it remembers no version.
    click (overlay.getPrimaryButton(), "GOT IT");
    EXPECT_EQ (closes, 1);
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::installed);
    EXPECT_FALSE (s.promptVisible);
    EXPECT_FALSE (s.versionDismissed);
    EXPECT_EQ (dismissedVersion(), "");
}

TEST_F (UpdatePromptOverlayActions, CancelEndsAnInstallThatWaitsForAnotherOnesLock)
{
    const auto bundle = home.getChildFile (".vst3/Kivra Tinar.vst3");
    const auto module = platform::getModuleInBundle (bundle);
    ASSERT_TRUE (module.getParentDirectory().createDirectory());
    ASSERT_TRUE (module.replaceWithText ("old module"));
    serveRelease (test::makeZip ({ { kModuleEntry, std::string (120000, 'n'), true } }));

    // Another instance installs, and goes on for longer than anyone would wait here.
    std::optional<platform::ExclusiveFileLock> held;
    // The test takes the install lock as another instance would, and holds it until the optional
    // is destroyed at the end of the test.
    held.emplace (UpdateManager::getInstallLockFile());
    ASSERT_TRUE (held->tryLock());
    // A wait of 600000 ms means only CANCEL can end the wait within the test's time.
    service.installLockWaitMs = 600000;

    UpdateManager m (service);
    UpdatePromptOverlay overlay (m, [this] { ++closes; });
    overlay.setSize (960, 435);
    ASSERT_EQ (checkAndShow (m, overlay).state, UpdateState::available);
    click (overlay.getPrimaryButton(), "YES, UPDATE");
    // The state alone does not show that the install is blocked, so the status text is polled.
    ASSERT_TRUE (test::waitUntil ([&] { return m.getSnapshot().statusText == "Waiting for another installation to finish..."; }));
    overlay.setSnapshot (m.getSnapshot());
    EXPECT_EQ (overlay.getSnapshot().state, UpdateState::installing);

    click (overlay.getSecondaryButton(), "CANCEL");
    finishJob (m, overlay);
    const auto s = m.getSnapshot();
    EXPECT_EQ (s.state, UpdateState::available);
    EXPECT_TRUE (s.promptVisible);
    EXPECT_EQ (closes, 0) << "the dialog stays open and offers the update again";
    EXPECT_EQ (overlay.getPrimaryButton().getButtonText(), "YES, UPDATE");
    // The module is unchanged and no `.old` sibling was made, so the cancel ended the install
    // before any file was moved.
    EXPECT_EQ (module.loadFileAsString(), "old module");
    EXPECT_FALSE (module.getSiblingFile ("Kivra Tinar.so.old").exists());
}

TEST (UpdatePromptOverlay, InstallerRowRunsNothingHereAndKeepsTheDialogOpenUntilClose)
{
    // Linux never marks a download as an installer; the row is still reachable through a snapshot.
    const auto folder = test::getTestRoot().getChildFile ("installer-row");
    folder.createDirectory();
    const auto installer = folder.getChildFile ("KivraTinarSetup.exe");
    installer.replaceWithText ("not a program");

    // The manager cannot reach a server; the state comes only from the snapshot injected below,
    // which the manager and the overlay share.
    UpdateManager m (test::refusedLoopbackService());
    int closes = 0;
    UpdatePromptOverlay overlay (m, [&closes] { ++closes; });
    overlay.setSize (960, 435);
    UpdateSnapshot s;
    s.state = UpdateState::readyToInstall;
    s.isInstaller = true;
    s.promptVisible = true;
    s.downloadedFile = installer.getFullPathName();
    s.revealFolder = folder.getFullPathName();
    Access::setSnapshot (m, s);
    overlay.setSnapshot (s);

    test::RecordingXdgOpen fake (test::getTestRoot().getChildFile ("installer-open"));
    overlay.getPrimaryButton().triggerClick(); // RUN INSTALLER
    test::runMessageLoopFor (30);
    // The extra sleep gives any asynchronous launch time to reach the recorder before asserting
    // that none happened.
    juce::Thread::sleep (200);
    EXPECT_FALSE (fake.wasCalled()) << "nothing downloaded is ever started";
    EXPECT_EQ (closes, 0);

    // In the installer row, the secondary button opens `revealFolder` and a separate close button
    // ends the dialog.
    overlay.getSecondaryButton().triggerClick(); // OPEN FOLDER
    test::runMessageLoopFor (30);
    ASSERT_TRUE (test::waitUntil ([&] { return fake.wasCalled(); }));
    EXPECT_EQ (fake.text(), test::RecordingXdgOpen::calledWith (folder.getFullPathName()));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (m.getSnapshot().promptVisible);

    // The close button is checked by its text before it is clicked.
    ASSERT_EQ (overlay.getCloseButton().getButtonText(), "CLOSE");
    overlay.getCloseButton().triggerClick();
    test::runMessageLoopFor (30);
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (m.getSnapshot().promptVisible);
}

TEST (UpdatePromptOverlay, ButtonsWithoutACloseCallbackStillCallTheManager)
{
    UpdateManager m (test::refusedLoopbackService());
    // A null close callback must not stop the button from reaching the manager.
    UpdatePromptOverlay overlay (m, nullptr);
    overlay.setSize (960, 435);
    UpdateSnapshot s;
    s.state = UpdateState::installed;
    s.promptVisible = true;
    Access::setSnapshot (m, s);
    overlay.setSnapshot (s);
    // A higher change counter after the click shows the manager recorded the change, not just the
    // overlay.
    const int counter = m.getChangeCounter();
    // In `installed` the primary button is GOT IT, which hides the prompt.
    overlay.getPrimaryButton().triggerClick();
    test::runMessageLoopFor (30);
    EXPECT_FALSE (m.getSnapshot().promptVisible);
    EXPECT_GT (m.getChangeCounter(), counter);
}

} // namespace
} // namespace tinar
