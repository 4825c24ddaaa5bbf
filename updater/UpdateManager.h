// The online updater: commands from the editor, one worker thread for the jobs, snapshots back.
#pragma once

#include "updater/HttpsRequest.h"
#include "updater/UpdateService.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tinar
{

/** The manager's state; the values are fixed because the editor compares ranges of them. */
enum class UpdateState : int32_t
{
    idle = 0,
    checking = 1,
    upToDate = 2,
    available = 3,
    downloading = 4,
    verifying = 5,
    installing = 6,
    installed = 7,
    readyToInstall = 8,
    failed = 9
};

struct UpdateSnapshot;

class UpdateManager
{
public:
    /** One release entry from the manifest, as checked for this platform. */
    struct ReleaseInfo
    {
        juce::String slug, version, releasedAt, changelog, url, fileName, sha256, signature;
        juce::int64 fileSize = 0;
        bool valid = false;

        // What the signature covers besides the fields above: the entry it came from.
        juce::String entryKey;
    };

    struct Version
    {
        int32_t major = 0, minor = 0, patch = 0;
        bool valid = false;

        bool isNewerThan (const Version& other) const noexcept;
    };

    enum class Command : int
    {
        none = 0,
        autoCheck = 1,
        manualCheck = 2,
        downloadAndInstall = 3
    };

    /** Why a verified release was left in Downloads rather than installed. */
    enum class SaveReason : int
    {
        none = 0,
        notAnArchive,        // nothing but a ".zip" can bring a module to install
        layoutRefused,       // the archive holds no module of ours at its place
        nothingInstalled,    // no installed module was found to replace
        noPermission,        // the installed module could not be replaced
        lockRefused,         // the install lock is not this user's own private file
        lockBusy,            // another installation held the lock for the whole wait
        archiveRefused       // the unpack refused the archive; the snapshot's `refusal` says why
    };

    /** The long steps of a job, and the clean-up, as the stop checks they poll name them. */
    enum class Step
    {
        body,       // the download's body, to its end
        digest,
        unpack,     // an archive, in the job's folder or in Downloads
        install,    // waiting for the install lock and copying the module
        save,       // the copy into a Downloads on another file system
        cleanUp     // removing what earlier jobs left, and what this one did
    };
    /** What a test may watch the steps with (see `stepObserver`). */
    using StepObserver = std::function<void (Step, const std::function<bool()>& shouldStop)>;

    /** Starts the worker on the clean-up of what earlier updates left: a ".old" or a
        half-copied module beside the installed one, and job folders and hidden unpack folders in
        Downloads that no job holds. Nothing of it runs on the calling thread, which a host may
        be loading a project on. */
    explicit UpdateManager (UpdateService serviceToUse);

    /** Cancels the running job and waits for its worker to end, which is all that runs for it: a
        request in any phase ends within one wake-up of its poll, and every other step of a job
        and of the clean-up polls the exit flag between bounded chunks or entries, so the wait is
        short whatever the network or the disk does. What a step leaves, however large, stays for
        the next start's clean-up. */
    ~UpdateManager();

    //============================================================================== commands (message thread)
    void checkForUpdates (bool manual);
    void startDownload();
    void dismissAvailableVersion();
    void hidePrompt();
    void cancelDownload();
    void launchInstaller();
    void revealDownload();
    UpdateSnapshot getSnapshot() const;

    /** Monotonic counter the editor polls; moves after every change it should see. */
    int getChangeCounter() const noexcept { return changeCounter.load(); }

    static juce::String getCurrentVersion();
    static Version parseVersion (const juce::String& text);

    /** A version as shown: "v" and the version, whether or not the signed text starts with one. */
    static juce::String versionLabel (const juce::String& version);

    //============================================================================== settings file
    static juce::File getSettingsFile();
    static juce::CriticalSection& getSettingsLock();
    /** The caller holds the settings lock. A missing or unreadable file reads as 0 and empty. */
    static void readSettings (juce::int64& lastCheckedTimestamp, juce::String& dismissedVersion);
    /** The caller holds the settings lock. */
    static bool writeSettings (juce::int64 lastCheckedTimestamp, const juce::String& dismissedVersion);
    static void clearDismissedVersion();

    /** The installed plug-in module: the running one when it lies in a bundle, else the
        per-user one; none when neither exists. */
    static juce::File findInstalledVst3();

    /** The updater's private working folder (per user, 0700, reached through no link and through
        no folder others may write); none when it cannot be made safely, and then `whyRefused`
        says why. Each download works in a fresh folder inside it. */
    static juce::File getTempFolder (juce::String* whyRefused = nullptr);

    /** Where verified files are left for the user: ~/Downloads, else Documents/Kivra Studio/Updates. */
    static juce::File getDownloadsFolder();

    /** Extracts `archive` into `destination`, which must be missing or an empty folder made for
        it; nothing else is ever deleted or written into. Every name is checked before anything
        is written: no "..", absolute or drive names, no links or special files, at most 10,000
        entries and `limitBytes` written in all; no entry is written past the size its header
        declares. The regular files written go to `extractedFiles` in archive order. Asks
        `shouldStop` before each entry it reads, checks or writes (folders too) and between chunks.
        False when anything was refused, failed or stopped; what was written then stays and is
        nothing usable. When the archive itself was refused, `refusal` says what of it, as a
        clause that follows "The archive was refused: " ("the name of entry 3 is not valid
        UTF-8", "it has more than 10000 entries"); otherwise it is left empty. */
    static bool extractZipSafely (const juce::File& archive, const juce::File& destination,
                                  juce::Array<juce::File>* extractedFiles = nullptr,
                                  juce::int64 limitBytes = UpdateService().unpackLimitBytes,
                                  const std::function<bool()>& shouldStop = {},
                                  juce::String* refusal = nullptr);

    /** The module an archive must hold, relative to its root, to be installed in place. */
    static juce::String getArchiveModulePath();

    /** Puts `source` in place of the installed module `target`: the new module is written beside
        it and renamed in, so the target always holds a whole module, and a host that has the old
        one mapped keeps its bytes. The caller holds the install lock. On failure, or when
        `shouldStop` ends the copy, `error` says why and the old module is back. */
    static bool installVst3 (const juce::File& source, const juce::File& target, juce::String& error,
                             const std::function<bool()>& shouldStop = {});

    /** The file whose lock serialises installations across instances and processes. */
    static juce::File getInstallLockFile();

    const UpdateService& getService() const noexcept { return service; }

    /** Runs one pending command per start and ends; created with the manager, started only on demand. */
    class WorkerThread : public juce::Thread
    {
    public:
        explicit WorkerThread (UpdateManager& ownerToUse);
        void run() override;

    private:
        UpdateManager& owner;
    };

private:
    friend struct UpdateManagerTestAccess;

    void runCheck (bool manual);
    /** The rest of a check once a whole reply with status 200 came: what its manifest offers. */
    void readCheckReply (const juce::MemoryBlock& body, juce::int64 nowMs, bool manual);
    void runDownloadAndInstall();
    /** The end of every job that leaves the verified file for the user; an archive the plug-in
        could have installed is also unpacked beside it. */
    void leaveInDownloads (const ReleaseInfo& release, const juce::File& verified,
                           const juce::String& statusText, SaveReason reason, const juce::String& refusal = {});
    /** The end of a job that was stopped: the release is offered again. */
    void returnToOffer (const ReleaseInfo& release);
    /** Why nothing was sent when the loaded libcurl refused an option a request needs. */
    static juce::String getUnsafeLibraryText();
    /** The same for a library of this version, named and numbered as curl does. */
    static juce::String getUnsafeLibraryText (const juce::String& version, unsigned int versionNumber);

    /** The worker's clean-up of what earlier jobs left, interrupted or not; never touches anything
        a running job of another instance still uses. False when `shouldStop`, asked before each
        entry it looks at or removes, ended it; the rest then stays for the next clean-up. */
    static bool removeLeftovers (const std::function<bool()>& shouldStop);
    static constexpr const char* jobFolderPrefix = "job-";
    /** The hidden folder in Downloads that an archive is unpacked into before it takes its name. */
    static constexpr const char* unpackFolderPrefix = ".kivra-unpack-";

    /** A request registered with the manager for its whole life, so cancel, exit and a newer
        command end it at once in whatever phase it is. */
    class LiveRequest
    {
    public:
        LiveRequest (UpdateManager& ownerToUse, const juce::String& url, const juce::String& extraHeader,
                     HttpsRequest::Limits limits);
        ~LiveRequest();

        /** False when the job should stop or no reply came. */
        bool open() { return registered && request.open(); }

        HttpsRequest request;

    private:
        UpdateManager& owner;
        const bool registered;

        JUCE_DECLARE_NON_COPYABLE (LiveRequest)
    };

    /** Reads the entry into `release`, which already holds the manifest's version, release
        date and changelog; true only when its signature covers all of them. */
    bool readReleaseEntry (const juce::var& entry, const juce::String& entryKey, ReleaseInfo& release) const;
    bool isAcceptableReleaseUrl (const juce::String& url) const;
    static bool isAcceptableReleaseFileName (const juce::String& name);
    bool isReleaseStillSigned (const ReleaseInfo& release) const;

    enum class CheckOutcome { unreachable, notFound, invalidReply, unsafeLibrary, notNewer, noPlatforms, noBuild, rejected };
    void finishCheck (CheckOutcome outcome, bool manual);

    /** Jobs register their request before it starts, so cancel and exit can end it in any phase;
        false (and nothing registered) once the job should stop. */
    bool registerRequest (HttpsRequest& request);
    void unregisterRequest();
    void cancelLiveRequest();
    /** Ends the request of a job that a newer command replaced. */
    void cancelReplacedRequest();
    /** Worker thread: true once cancel, exit or a newer command asks the running job to end. */
    bool jobShouldStop() const;
    /** Worker thread: true once exit or a command asks the clean-up to give way. */
    bool cleanUpShouldStop() const;
    /** Worker thread: what `step` of the running job or the clean-up polls to know when to stop. */
    std::function<bool()> stopCheckFor (Step step) const;

    // Tests only, through UpdateManagerTestAccess: called on the worker each time a step asks its
    // stop check, just before it asks, so that a test can hold the step there until it lets it go
    // or the stop comes. Process-wide, as the clean-up starts with the manager: set before any
    // manager is made and cleared once none is left.
    static std::atomic<const StepObserver*> stepObserver;

    /** Under the manager lock: hands `command` to the worker; true when the worker must be
        started for it, false when the running one takes it next. */
    bool queueCommand (Command command);
    void startWorker (juce::Thread::Priority priority);
    void changed() noexcept
    {
        ++changeCounter;
        if (changeObserver)
            changeObserver();
    }

    const UpdateService service;

    mutable juce::CriticalSection lock;
    std::unique_ptr<UpdateSnapshot> snapshot;
    Command pending = Command::none;
    // Guarded by `lock`. The clean-up is not a job: a command given while it runs is taken at once.
    bool workerBusy = false;                  // a job is pending or runs
    bool workerRunning = false;               // the worker thread runs or is about to
    bool leftoversPending = false;            // the worker cleans up once no command is pending
    std::atomic<bool> cancelRequested { false };
    std::atomic<int> changeCounter { 1 };
    // Tests only: set before the first command, called after every change on the thread that made it.
    std::function<void()> changeObserver;

    // Moves (under `lock`) whenever a command replaces the running job; the worker notes the
    // value it started its job with, and a job whose value is old stops.
    std::atomic<int> jobGeneration { 0 };
    int runningGeneration = 0;                // worker thread only

    std::mutex requestMutex;                  // guards the three below
    HttpsRequest* liveRequest = nullptr;
    int liveGeneration = 0;                   // the job `liveRequest` belongs to
    bool stopping = false;

    WorkerThread worker { *this };

    JUCE_DECLARE_NON_COPYABLE (UpdateManager)
};

/** The manager's state as the editor sees it. */
struct UpdateSnapshot
{
    UpdateState state = UpdateState::idle;
    UpdateManager::ReleaseInfo release;
    juce::String statusText;
    juce::int64 bytesDownloaded = 0;
    juce::int64 bytesTotal = 0;
    bool promptVisible = false;
    bool versionDismissed = false;
    bool manualCheck = false;
    bool isInstaller = false;
    juce::String downloadedFile;
    juce::String revealFolder;
    juce::String installedTarget;
    UpdateManager::SaveReason saveReason = UpdateManager::SaveReason::none;   // in `readyToInstall`
    juce::String refusedLockFile;             // with `lockRefused`: the lock file at fault
    juce::String refusal;                     // with `archiveRefused`: what of the archive, as a clause
    int filesLeftOut = 0;                     // in `installed`: archive files besides the module
};

} // namespace tinar
