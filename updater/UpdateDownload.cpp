// The release download: a private working folder, size limits, SHA-256, hand-off to Downloads.
#include "updater/UpdateManager.h"

#include "platform/ExclusiveFileLock.h"
#include "platform/PlatformFiles.h"
#include "updater/ReleaseSignature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar
{

namespace
{
constexpr int kReadChunk = 16384;
constexpr size_t kOutputBuffer = 32768;
constexpr juce::int64 kProgressInterval = 65536;
constexpr size_t kHashChunk = 1 << 20;
// The body is pushed to the disk as it comes, so the flush at its end is short and a stop is not
// held up by writing out half a gigabyte at once.
constexpr juce::int64 kSyncInterval = 4 << 20;
constexpr juce::int64 kSmallestModule = 65536;
const char* const kTooSlowText = "Download failed (server too slow)";
const char* const kConnectFailedText = "Download failed (could not connect to server)";
const char* const kBrokenOffText = "Download failed (connection broke off)";
const char* const kInvalidReplyText = "Download failed (invalid reply from server)";
const char* const kSizeDiffersText = "Download rejected (size differs from the signed release)";
// Announced or signed past the limit; a body without a size that runs past it.
const char* const kExceedsLimitText = "Download rejected (file exceeds safety limit)";
const char* const kExceededLimitText = "Download exceeded safety limit";

const juce::StringArray& workFolderNames()
{
    static const juce::StringArray names { "KIVRA", "kivra-tinar", "update" };
    return names;
}

juce::File cacheFolder()
{
    const char* cache = std::getenv ("XDG_CACHE_HOME");
    return (cache != nullptr && cache[0] == '/')
               ? juce::File (juce::String::fromUTF8 (cache))
               : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

/** Where the user's downloads go, made or not. */
juce::File downloadsLocation()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
}

/** Where they go when that cannot be a folder, made or not. */
juce::File fallbackDownloadsLocation()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Kivra Studio").getChildFile ("Updates");
}

/** The job's own folder, held while the job runs so that no other instance's clean-up takes it
    for a leftover, and let go of with whatever the job left in it when the job ends: deleting it
    is the clean-up's, which the worker runs next and a close stops, leaving the rest for the next
    start's, as it does one a kill left. */
struct JobFolder
{
    juce::File folder;
    juce::String prefix;
    int lockFd = -1, folderLockFd = -1;

    ~JobFolder()
    {
        // One that no lock could hold is matched by no clean-up until it is named as let go of.
        if (folder != juce::File() && lockFd < 0)
            platform::releaseUnheldFolder (folder, prefix);
        for (const int fd : { lockFd, folderLockFd })
            if (fd >= 0)
                ::close (fd);
    }
};

enum class HashResult { matches, differs, stopped, unreadable };

HashResult hashFile (const juce::File& file, const juce::String& expectedHex, const std::function<bool()>& shouldStop)
{
    juce::FileInputStream in (file);
    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> ctx (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (! in.openedOk() || ctx == nullptr || EVP_DigestInit_ex (ctx.get(), EVP_sha256(), nullptr) != 1)
        return HashResult::unreadable;

    // In chunks, polling the stop flags: half a gigabyte takes seconds to hash.
    juce::HeapBlock<char> chunk (kHashChunk);
    for (;;)
    {
        if (shouldStop())
            return HashResult::stopped;

        const int got = in.read (chunk.get(), static_cast<int> (kHashChunk));
        if (got < 0 || in.getStatus().failed())
            return HashResult::unreadable;
        if (got == 0)
            break;
        if (EVP_DigestUpdate (ctx.get(), chunk.get(), static_cast<size_t> (got)) != 1)
            return HashResult::unreadable;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex (ctx.get(), digest, &size) != 1)
        return HashResult::unreadable;

    return juce::String::toHexString (digest, static_cast<int> (size), 0) == expectedHex.toLowerCase()
               ? HashResult::matches
               : HashResult::differs;
}
} // namespace

juce::File UpdateManager::getTempFolder (juce::String* whyRefused)
{
    // Per user and private: a shared temporary folder lets another local user create it first,
    // plant links in it or swap the verified file.
    return platform::makePrivateFolder (cacheFolder(), workFolderNames(), whyRefused);
}

bool UpdateManager::removeLeftovers (const std::function<bool()>& shouldStop)
{
    // Nothing is made for this: a plug-in that never updated leaves no folder behind.
    auto work = cacheFolder();
    for (const auto& name : workFolderNames())
        work = work.getChildFile (name);
    if (work.isDirectory())
        if (const auto made = getTempFolder(); made != juce::File())
            if (! platform::removeUnheldFolders (made, jobFolderPrefix, shouldStop))
                return false;

    // The unpack into Downloads leaves its hidden folder, never a bundle by name; a kill during a
    // copy into a Downloads on another file system leaves its hidden temporary.
    for (const auto& downloads : { downloadsLocation(), fallbackDownloadsLocation() })
        if (downloads.isDirectory()
            && ! (platform::removeUnheldFolders (downloads, unpackFolderPrefix, shouldStop)
                  && platform::removeUnheldMoveTemporaries (downloads, shouldStop)))
            return false;

    // A host that had the previous module mapped during an update leaves it as ".old"; a killed
    // copy leaves its hidden temporary.
    const auto installed = findInstalledVst3();
    if (installed == juce::File())
        return true;
    const auto old = installed.getSiblingFile (installed.getFileName() + ".old");
    if (! platform::isRegularFile (old) && platform::findStaleTemporaries (installed).isEmpty())
        return true;

    // Never while another instance installs: that one may still roll back to ".old", and its
    // copy in progress is named like a leftover.
    platform::ExclusiveFileLock installLock (getInstallLockFile());
    if (! installLock.tryLock())
        return true;
    if (platform::isRegularFile (old))
        platform::deleteFile (old);
    for (const auto& file : platform::findStaleTemporaries (installed))
        platform::deleteFile (file);
    return true;
}

juce::File UpdateManager::getDownloadsFolder()
{
    // A link the user made in its place is followed: it is the user's own choice of folder.
    const auto downloads = downloadsLocation();
    if (downloads.isDirectory() || ::mkdir (downloads.getFullPathName().toRawUTF8(), 0700) == 0)
        if (downloads.isDirectory())
            return downloads;

    return platform::makePrivateFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                        { "Kivra Studio", "Updates" });
}

bool UpdateManager::isReleaseStillSigned (const ReleaseInfo& r) const
{
    const auto offered = parseVersion (r.version), current = parseVersion (getCurrentVersion());
    return r.valid && offered.valid && current.valid && offered.isNewerThan (current)
           && isAcceptableReleaseUrl (r.url) && ReleaseSignature::isHex (r.sha256, 64) && isAcceptableReleaseFileName (r.fileName)
           && ReleaseSignature::verify (service.publicKeyHex, ReleaseSignature::buildMessage (r), r.signature);
}

juce::String UpdateManager::getArchiveModulePath()
{
    const auto bundle = juce::File ("/Kivra Tinar.vst3");
    return platform::getModuleInBundle (bundle).getRelativePathFrom (bundle.getParentDirectory());
}

void UpdateManager::runDownloadAndInstall()
{
    ReleaseInfo release;
    {
        const juce::ScopedLock sl (lock);
        release = snapshot->release;
    }

    const auto setStatus = [this] (UpdateState state, const juce::String& text)
    {
        {
            const juce::ScopedLock sl (lock);
            snapshot->state = state;
            snapshot->statusText = text;
        }
        changed();
    };

    const auto fail = [&setStatus] (const juce::String& text) { setStatus (UpdateState::failed, text); };

    const auto backToOffer = [this, &release] { returnToOffer (release); };

    // The digest checked below binds the file to the signed entry, so the entry is checked again.
    if (! isReleaseStillSigned (release))
        return fail ("Invalid download parameters");

    // A signed size is the size: the server's own length is never shown, a different one is
    // refused before anything is read, and a body is read one byte past the signed size at most.
    const auto limit = service.downloadLimitBytes;
    const auto signedSize = release.fileSize;
    if (signedSize > limit)
        return fail (kExceedsLimitText);
    const auto cap = signedSize > 0 ? signedSize : limit;
    const auto tooLargeText = juce::String (signedSize > 0 ? kSizeDiffersText : kExceedsLimitText);

    // What each way a request can end short reads as; `none` and `cancelled` never get here.
    using Failure = HttpsRequest::Failure;
    const auto failureText = [&tooLargeText] (Failure failure)
    {
        switch (failure)
        {
            case Failure::tooSlow:       return juce::String (kTooSlowText);
            case Failure::tooLarge:      return tooLargeText;
            case Failure::invalidReply:  return juce::String (kInvalidReplyText);
            case Failure::unsafeLibrary: return getUnsafeLibraryText();
            case Failure::brokenOff:     return juce::String (kBrokenOffText);
            case Failure::none:
            case Failure::cancelled:
            case Failure::couldNotConnect: break;
        }
        return juce::String (kConnectFailedText);
    };

    // Ended as soon as the body is in: the connection is not kept open through the long steps
    // after. From the connection on, the headers must be in within the connection time-out.
    std::optional<LiveRequest> live;
    live.emplace (*this, release.url, juce::String(),
                  HttpsRequest::Limits { .connectTimeoutMs = service.downloadConnectTimeoutMs,
                                         .headersTimeoutMs = service.downloadConnectTimeoutMs,
                                         .stallMs = service.downloadConnectTimeoutMs,
                                         .maxBodyBytes = cap,
                                         .minBytesPerSecond = service.downloadMinBytesPerSecond });
    auto* request = &live->request;
    const bool connected = live->open();
    if (jobShouldStop())
        return backToOffer();
    if (! connected)
        return fail (failureText (request->getFailure()));
    if (request->getStatusCode() != 200)
        return fail (kConnectFailedText);

    const auto announced = request->getContentLength();
    if (signedSize > 0 && announced >= 0 && announced != signedSize)
        return fail (kSizeDiffersText);

    JobFolder job;
    job.prefix = jobFolderPrefix;
    juce::String whyRefused;
    if (const auto workFolder = getTempFolder (&whyRefused); workFolder != juce::File())
        job.folder = platform::makeHeldFolder (workFolder, jobFolderPrefix, job.lockFd, job.folderLockFd);
    if (whyRefused.isNotEmpty())
        return fail ("Update folder refused: " + whyRefused);
    if (job.folder == juce::File())
        return fail ("Cannot write to temporary folder");

    // Fixed names inside the job's folder: the release's own name may be 255 bytes long.
    const auto partial = job.folder.getChildFile ("release.part");
    juce::int64 total = 0;
    {
        juce::FileOutputStream out (partial, kOutputBuffer);
        if (! out.openedOk())
            return fail ("Cannot write to temporary folder");

        juce::HeapBlock<char> chunk (kReadChunk);
        juce::int64 lastReported = 0, lastSynced = 0;
        const auto bodyShouldStop = stopCheckFor (Step::body);

        const auto report = [&]
        {
            {
                const juce::ScopedLock sl (lock);
                snapshot->bytesDownloaded = total;
                snapshot->bytesTotal = signedSize;
                snapshot->statusText = "Downloading " + versionLabel (release.version) + "...";
            }
            changed();
            lastReported = total;
        };

        for (;;)
        {
            if (bodyShouldStop())
                return backToOffer();

            const int got = request->read (chunk.get(), kReadChunk);
            if (bodyShouldStop())
                return backToOffer();
            if (got <= 0)
                break;

            if (! out.write (chunk.get(), static_cast<size_t> (got)))
                return fail ("Disk write failed while downloading update");

            total += got;
            if (total > cap)
                return fail (signedSize > 0 ? kSizeDiffersText : kExceededLimitText);

            if (total - lastReported >= kProgressInterval)
                report();
            if (total - lastSynced >= kSyncInterval)
            {
                out.flush();
                lastSynced = total;
            }
        }

        if (total != lastReported)
            report();

        // The last flush waits for the disk; a stop at the body's end does not.
        if (bodyShouldStop())
            return backToOffer();
        out.flush();
        if (out.getStatus().failed())
            return fail ("Disk write failed while downloading update");
    }

    // A dropped connection or a body shorter than announced or signed is no download, whatever
    // it hashes to.
    switch (const auto failure = request->getFailure())
    {
        case Failure::none:            break;
        case Failure::cancelled:       return backToOffer();
        case Failure::couldNotConnect: return fail (kBrokenOffText);
        case Failure::unsafeLibrary:
        case Failure::invalidReply:
        case Failure::tooSlow:
        case Failure::tooLarge:
        case Failure::brokenOff:       return fail (failureText (failure));
    }
    if ((announced >= 0 && total != announced) || (signedSize > 0 && total != signedSize))
        return fail (kBrokenOffText);
    live.reset();

    setStatus (UpdateState::verifying, "Verifying SHA-256 checksum...");

    switch (hashFile (partial, release.sha256, stopCheckFor (Step::digest)))
    {
        case HashResult::matches:    break;
        case HashResult::stopped:    return backToOffer();
        case HashResult::differs:
        case HashResult::unreadable: return fail ("SHA-256 verification failed. File deleted for safety.");
    }

    const auto verified = job.folder.getChildFile ("release");
    if (! platform::replaceFile (partial, verified))
        return fail ("Could not finalize verified update file");

    // A Linux bundle is a folder, so only an archive can bring a module to install in place, and
    // only our own module at its place in our own bundle: any other layout goes to Downloads.
    juce::File source;
    int filesLeftOut = 0;
    auto reason = SaveReason::notAnArchive;
    juce::String refusal;
    if (juce::File::createFileWithoutCheckingPath (release.fileName).hasFileExtension (".zip"))
    {
        const auto unpacked = job.folder.getChildFile ("unpacked");
        const auto ours = unpacked.getChildFile (getArchiveModulePath());
        juce::Array<juce::File> extracted;
        const bool whole = extractZipSafely (verified, unpacked, &extracted, service.unpackLimitBytes,
                                             stopCheckFor (Step::unpack), &refusal);
        reason = refusal.isNotEmpty() ? SaveReason::archiveRefused : SaveReason::layoutRefused;
        if (whole && extracted.contains (ours) && platform::isRegularFile (ours) && ours.getSize() > kSmallestModule)
        {
            source = ours;
            filesLeftOut = extracted.size() - 1;
        }
    }

    if (jobShouldStop())
        return backToOffer();

    if (source == juce::File())
        return leaveInDownloads (release, verified, "SHA-256 verified", reason, refusal);

    const auto target = findInstalledVst3();
    if (target == juce::File())
        return leaveInDownloads (release, verified, "SHA-256 verified", SaveReason::nothingInstalled);

    setStatus (UpdateState::installing, "Installing Kivra Tinar " + versionLabel (release.version) + "...");

    // Another instance replacing the same module at once would delete the ".old" this one rolls
    // back to, and leave no module at all; one that holds the lock is waited for a bounded time.
    juce::String error;
    auto failure = SaveReason::none;
    {
        platform::ExclusiveFileLock installLock (getInstallLockFile());
        if (! installLock.isRefused() && ! installLock.tryLock())
            setStatus (UpdateState::installing, "Waiting for another installation to finish...");

        const auto shouldStop = stopCheckFor (Step::install);
        switch (installLock.lock (shouldStop, service.installLockWaitMs))
        {
            case platform::ExclusiveFileLock::Result::stopped:
                return backToOffer();
            case platform::ExclusiveFileLock::Result::refused:
                failure = SaveReason::lockRefused;
                error = "Install lock refused";
                break;
            case platform::ExclusiveFileLock::Result::timedOut:
                failure = SaveReason::lockBusy;
                error = "Another installation is running";
                break;
            case platform::ExclusiveFileLock::Result::locked:
                // Stopped mid-copy: the old module is back in place, and nothing more is done.
                if (! installVst3 (source, target, error, shouldStop))
                {
                    if (jobShouldStop())
                        return backToOffer();
                    failure = SaveReason::noPermission;
                }
                break;
        }
    }

    if (failure != SaveReason::none)
        return leaveInDownloads (release, verified, error.isNotEmpty() ? error : juce::String ("Saved to Downloads"), failure);

    clearDismissedVersion();
    {
        const juce::ScopedLock sl (lock);
        snapshot->state = UpdateState::installed;
        snapshot->installedTarget = target.getFullPathName();
        snapshot->statusText = "Updated to " + versionLabel (release.version) + " - restart DAW";
        snapshot->promptVisible = true;
        snapshot->versionDismissed = false;
        snapshot->filesLeftOut = filesLeftOut;
    }
    changed();
}

void UpdateManager::returnToOffer (const ReleaseInfo& release)
{
    {
        const juce::ScopedLock sl (lock);
        snapshot->state = UpdateState::available;
        snapshot->bytesDownloaded = 0;
        snapshot->statusText = "Update " + versionLabel (release.version) + " available";
    }
    changed();
}

void UpdateManager::leaveInDownloads (const ReleaseInfo& release, const juce::File& verified,
                                      const juce::String& statusText, SaveReason reason, const juce::String& refusal)
{
    // Nothing in Downloads is ever replaced: the file takes the first free name there.
    const auto downloads = getDownloadsFolder();
    const auto saved = platform::moveWithoutReplacing (verified, downloads, release.fileName, stopCheckFor (Step::save));
    // CANCEL can come while an install that gave up is saving the file: the job then ends as any
    // stopped one does, with the release offered again.
    if (saved == juce::File() && jobShouldStop())
        return returnToOffer (release);
    if (saved == juce::File())
    {
        {
            const juce::ScopedLock sl (lock);
            snapshot->state = UpdateState::failed;
            snapshot->statusText = "Could not save update to Downloads folder";
        }
        changed();
        return;
    }

    // An archive that holds our module but could not be installed is also unpacked, so the bundle
    // is there to copy: into a hidden folder of its own first, which takes a name of the user's
    // kind only once whole. A kill leaves the hidden one, which the next start removes.
    auto reveal = saved;
    if (reason != SaveReason::notAnArchive && reason != SaveReason::layoutRefused && reason != SaveReason::archiveRefused)
    {
        const auto stem = juce::File::createFileWithoutCheckingPath (release.fileName).getFileNameWithoutExtension();
        JobFolder unpacking;
        unpacking.prefix = unpackFolderPrefix;
        unpacking.folder = platform::makeHeldFolder (downloads, unpackFolderPrefix, unpacking.lockFd, unpacking.folderLockFd);
        const auto whole = unpacking.folder.getChildFile ("bundle");
        if (unpacking.folder != juce::File()
            && extractZipSafely (saved, whole, nullptr, service.unpackLimitBytes, stopCheckFor (Step::unpack)))
            if (const auto folder = platform::moveFolderWithoutReplacing (whole, downloads, stem); folder != juce::File())
                reveal = folder;
    }

    clearDismissedVersion();
    {
        const juce::ScopedLock sl (lock);
        snapshot->state = UpdateState::readyToInstall;
        snapshot->downloadedFile = saved.getFullPathName();
        snapshot->revealFolder = reveal.getFullPathName();
        snapshot->isInstaller = false;   // nothing downloaded is ever run on Linux
        snapshot->statusText = statusText;
        snapshot->saveReason = reason;
        snapshot->refusedLockFile = reason == SaveReason::lockRefused ? getInstallLockFile().getFullPathName() : juce::String();
        snapshot->refusal = refusal;
        snapshot->promptVisible = true;
        snapshot->versionDismissed = false;
    }
    changed();
}

} // namespace tinar
