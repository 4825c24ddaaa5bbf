#include "updater/UpdateManager.h"

#include "platform/PlatformFiles.h"

namespace tinar
{

namespace
{
constexpr juce::int64 kAutoCheckIntervalSeconds = 300;

bool isTransferState (UpdateState s) noexcept
{
    return s == UpdateState::downloading || s == UpdateState::verifying || s == UpdateState::installing;
}

juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}
} // namespace

//==============================================================================
UpdateManager::WorkerThread::WorkerThread (UpdateManager& ownerToUse)
    : juce::Thread ("KivraTinarUpdater"), owner (ownerToUse)
{
}

void UpdateManager::WorkerThread::run()
{
    // A command given while a job runs is taken next, so the thread ends only with nothing pending.
    // The clean-up runs only while no command waits, and gives way to one that comes.
    for (;;)
    {
        Command command = Command::none;
        bool cleanUp = false;
        {
            const juce::ScopedLock sl (owner.lock);
            const bool exiting = threadShouldExit();
            command = exiting ? Command::none : owner.pending;
            owner.pending = Command::none;
            owner.runningGeneration = owner.jobGeneration.load();
            if (command == Command::none)
            {
                owner.workerBusy = false;
                cleanUp = owner.leftoversPending && ! exiting;
                owner.leftoversPending = false;
                if (! cleanUp)
                {
                    owner.workerRunning = false;
                    return;
                }
            }
        }

        if (cleanUp)
        {
            if (! removeLeftovers (owner.stopCheckFor (Step::cleanUp)))
            {
                const juce::ScopedLock sl (owner.lock);
                owner.leftoversPending = true;
            }
            continue;
        }

        switch (command)
        {
            case Command::autoCheck:          owner.runCheck (false); break;
            case Command::manualCheck:        owner.runCheck (true); break;
            case Command::downloadAndInstall:
            {
                // The job only lets go of its folders: deleting them is the clean-up's, which a
                // close or the next command stops.
                owner.runDownloadAndInstall();
                const juce::ScopedLock sl (owner.lock);
                owner.leftoversPending = true;
                break;
            }
            case Command::none:               break;
        }
    }
}

//==============================================================================
std::atomic<const UpdateManager::StepObserver*> UpdateManager::stepObserver { nullptr };

UpdateManager::UpdateManager (UpdateService serviceToUse)
    : service (std::move (serviceToUse)), snapshot (std::make_unique<UpdateSnapshot>())
{
    // Hosts make plug-ins on their message thread while they load a project: what an earlier
    // update left, however much, is removed on the worker.
    {
        const juce::ScopedLock sl (lock);
        leftoversPending = true;
        workerRunning = true;
    }
    startWorker (juce::Thread::Priority::low);
}

UpdateManager::~UpdateManager()
{
    // The worker is never killed: a killed thread can leave curl's, the heap's or our locks held.
    // Every step of a job polls these flags or waits only in its registered request, which the
    // cancel below wakes, so the wait is short.
    cancelRequested = true;
    worker.signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> sl (requestMutex);
        stopping = true;
    }
    cancelLiveRequest();
    worker.waitForThreadToExit (-1);
}

//==============================================================================
void UpdateManager::checkForUpdates (bool manual)
{
    {
        const juce::ScopedLock sl (lock);
        // A running check is replaced only by the user's own: one that trickles or hangs must not
        // make the button useless.
        if (workerBusy && ! manual)
            return;
        if (isTransferState (snapshot->state))
            return;
        if (! manual && (snapshot->state == UpdateState::installed || snapshot->state == UpdateState::readyToInstall))
            return;
    }

    if (! service.isEnabled())
    {
        // Nothing is sent without a configured service; only a user who asked hears why.
        if (! manual)
            return;

        {
            const juce::ScopedLock sl (lock);
            snapshot->manualCheck = true;
            snapshot->state = UpdateState::failed;
            snapshot->statusText = "Update checks are not available in this build";
        }
        changed();
        return;
    }

    if (! manual)
    {
        juce::int64 lastChecked = 0;
        juce::String dismissed;
        {
            const juce::ScopedLock sl (getSettingsLock());
            readSettings (lastChecked, dismissed);
        }

        const auto now = nowSeconds();
        if (lastChecked > 0 && now >= lastChecked && now - lastChecked < kAutoCheckIntervalSeconds)
        {
            bool flagsChanged = false;
            {
                const juce::ScopedLock sl (lock);
                if (snapshot->state == UpdateState::available && snapshot->release.version.isNotEmpty())
                {
                    const bool dismissedNow = dismissed.isNotEmpty() && dismissed == snapshot->release.version;
                    flagsChanged = dismissedNow != snapshot->versionDismissed;
                    snapshot->versionDismissed = dismissedNow;
                    if (dismissedNow && snapshot->promptVisible)
                    {
                        snapshot->promptVisible = false;
                        flagsChanged = true;
                    }
                }
            }
            if (flagsChanged)
                changed();
            return;
        }
    }

    bool mustStart = false;
    {
        const juce::ScopedLock sl (lock);
        if (isTransferState (snapshot->state))
            return;
        // Before the worker can take it: one cleaning up takes a command at once, and must not
        // see the CANCEL of an earlier job.
        cancelRequested = false;
        mustStart = queueCommand (manual ? Command::manualCheck : Command::autoCheck);
        snapshot->manualCheck = manual;
        if (manual)
        {
            snapshot->state = UpdateState::checking;
            snapshot->statusText = "Checking for updates...";
        }
    }

    cancelReplacedRequest();
    changed();
    if (mustStart)
        startWorker (juce::Thread::Priority::low);
}

void UpdateManager::startDownload()
{
    bool mustStart = false;
    {
        const juce::ScopedLock sl (lock);
        if (workerBusy || ! snapshot->release.valid || snapshot->release.url.isEmpty())
            return;

        cancelRequested = false;   // before the worker can take the command, as for a check
        mustStart = queueCommand (Command::downloadAndInstall);
        snapshot->state = UpdateState::downloading;
        snapshot->bytesDownloaded = 0;
        snapshot->bytesTotal = snapshot->release.fileSize;
        snapshot->statusText = service.getConnectingText();
        snapshot->promptVisible = true;
        snapshot->saveReason = SaveReason::none;
        snapshot->filesLeftOut = 0;
    }

    changed();
    if (mustStart)
        startWorker (juce::Thread::Priority::normal);
}

void UpdateManager::dismissAvailableVersion()
{
    juce::String version;
    {
        const juce::ScopedLock sl (lock);
        snapshot->promptVisible = false;
        snapshot->versionDismissed = true;
        version = snapshot->release.version;
    }

    if (version.isNotEmpty())
    {
        const juce::ScopedLock sl (getSettingsLock());
        juce::int64 lastChecked = 0;
        juce::String dismissed;
        readSettings (lastChecked, dismissed);
        writeSettings (lastChecked < 1 ? nowSeconds() : lastChecked, version);
    }

    changed();
}

void UpdateManager::hidePrompt()
{
    {
        const juce::ScopedLock sl (lock);
        snapshot->promptVisible = false;
    }
    changed();
}

void UpdateManager::cancelDownload()
{
    cancelRequested = true;
    cancelLiveRequest();
}

void UpdateManager::launchInstaller()
{
    // A downloaded file is never run on Linux: nothing marks it as an installer here, and the
    // user starts whatever was saved to Downloads themselves.
}

void UpdateManager::revealDownload()
{
    juce::String folder, file;
    {
        const juce::ScopedLock sl (lock);
        folder = snapshot->revealFolder;
        file = snapshot->downloadedFile;
    }

    const auto toShow = [] (const juce::String& p) { return juce::File::isAbsolutePath (p) ? juce::File (p) : juce::File(); };
    const auto revealed = toShow (folder);

    if (revealed.isDirectory())
        platform::openFolder (revealed);
    else if (const auto downloaded = toShow (file); downloaded.existsAsFile())
        platform::openFolder (downloaded.getParentDirectory());
}

UpdateSnapshot UpdateManager::getSnapshot() const
{
    const juce::ScopedLock sl (lock);
    return *snapshot;
}

juce::File UpdateManager::findInstalledVst3()
{
    const auto running = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    if (platform::isModuleInBundle (running) && platform::isRegularFile (running))
        return running;

    const auto bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".vst3").getChildFile ("Kivra Tinar.vst3");
    const auto module = platform::getModuleInBundle (bundle);
    return platform::isRegularFile (module) ? module : juce::File();
}

//==============================================================================
bool UpdateManager::queueCommand (Command command)
{
    // A job or clean-up that is still running is replaced: it sees the generation move and stops.
    pending = command;
    ++jobGeneration;
    workerBusy = true;
    if (workerRunning)
        return false;
    workerRunning = true;
    return true;
}

void UpdateManager::startWorker (juce::Thread::Priority priority)
{
    const auto notStarted = [this]
    {
        const juce::ScopedLock sl (lock);
        workerBusy = workerRunning = leftoversPending = false;
        pending = Command::none;
    };
    {
        const std::lock_guard<std::mutex> sl (requestMutex);
        if (stopping)
            return notStarted();
    }
    // A worker that found nothing pending is between its last look and its end: a moment.
    worker.waitForThreadToExit (-1);
    if (! worker.startThread (priority))
        notStarted();
}

bool UpdateManager::registerRequest (HttpsRequest& request)
{
    const std::lock_guard<std::mutex> sl (requestMutex);
    if (stopping || jobShouldStop())
        return false;
    liveRequest = &request;
    liveGeneration = runningGeneration;
    return true;
}

void UpdateManager::cancelReplacedRequest()
{
    const std::lock_guard<std::mutex> sl (requestMutex);
    if (liveRequest != nullptr && liveGeneration != jobGeneration.load())
        liveRequest->cancel();
}

void UpdateManager::unregisterRequest()
{
    const std::lock_guard<std::mutex> sl (requestMutex);
    liveRequest = nullptr;
}

void UpdateManager::cancelLiveRequest()
{
    const std::lock_guard<std::mutex> sl (requestMutex);
    if (liveRequest != nullptr)
        liveRequest->cancel();
}

juce::String UpdateManager::getUnsafeLibraryText()
{
    return getUnsafeLibraryText (HttpsRequest::getLibraryVersion(), HttpsRequest::getLibraryVersionNumber());
}

juce::String UpdateManager::getUnsafeLibraryText (const juce::String& version, unsigned int versionNumber)
{
    // An older library lacks an option for certain; a new enough one that refused one was built
    // without it (or without HTTPS), so its version is no reason.
    constexpr auto oldest = HttpsRequest::oldestUsableLibrary;
    if (versionNumber < oldest)
        return "Updates need libcurl " + juce::String (oldest >> 16) + "." + juce::String ((oldest >> 8) & 0xff)
               + " or later with HTTPS (this system has " + version + ")";
    return "This system's libcurl (" + version + ") refused an option updates need";
}

UpdateManager::LiveRequest::LiveRequest (UpdateManager& ownerToUse, const juce::String& url,
                                         const juce::String& extraHeader, HttpsRequest::Limits limits)
    : request (url, extraHeader, "Kivra Tinar/" + getCurrentVersion(), limits), owner (ownerToUse),
      registered (owner.registerRequest (request))
{
}

UpdateManager::LiveRequest::~LiveRequest()
{
    // Before the request goes, so no cancel reaches it afterwards.
    if (registered)
        owner.unregisterRequest();
}

bool UpdateManager::jobShouldStop() const
{
    return cancelRequested.load() || cleanUpShouldStop();
}

bool UpdateManager::cleanUpShouldStop() const
{
    return worker.threadShouldExit() || runningGeneration != jobGeneration.load();
}

std::function<bool()> UpdateManager::stopCheckFor (Step step) const
{
    return [this, step]
    {
        const auto shouldStop = [this, step] { return step == Step::cleanUp ? cleanUpShouldStop() : jobShouldStop(); };
        if (const auto* observer = stepObserver.load (std::memory_order_acquire))
            (*observer) (step, shouldStop);
        return shouldStop();
    };
}

} // namespace tinar
