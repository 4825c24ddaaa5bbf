// The release download: a private working folder, size limits, SHA-256, hand-off to Downloads.
#include "updater/UpdateManager.h"

#include "platform/ExclusiveFileLock.h"
#include "platform/PlatformFiles.h"
#include "updater/ReleaseSignature.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace tinar
{

namespace
{
// Small, so the watcher sees progress often: a read returns only once its whole chunk came.
constexpr int kReadChunk = 8192;
constexpr size_t kOutputBuffer = 32768;
constexpr juce::int64 kProgressInterval = 65536;
constexpr size_t kHashChunk = 1 << 20;
constexpr juce::int64 kSmallestModule = 65536;
const char* const kTooSlowText = "Download failed (server too slow)";

/** Removes the job's own folder, whatever the job left in it, when the job ends. */
struct JobFolder
{
    juce::File folder;
    ~JobFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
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

juce::File UpdateManager::getTempFolder()
{
    // Per user and private: a shared temporary folder lets another local user create it first,
    // plant links in it or swap the verified file.
    const char* cache = std::getenv ("XDG_CACHE_HOME");
    const auto base = (cache != nullptr && cache[0] == '/')
                          ? juce::File (juce::String::fromUTF8 (cache))
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return platform::makePrivateFolder (base, { "KIVRA", "kivra-tinar", "update" });
}

juce::File UpdateManager::getDownloadsFolder()
{
    const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    if (downloads.isDirectory() || downloads.createDirectory().wasOk())
        if (downloads.isDirectory())
            return downloads;

    const auto updates = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile ("Kivra Studio").getChildFile ("Updates");
    updates.createDirectory();
    return updates;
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

    const auto fail = [this] (const juce::String& text)
    {
        {
            const juce::ScopedLock sl (lock);
            snapshot->state = UpdateState::failed;
            snapshot->statusText = text;
        }
        changed();
    };

    const auto backToOffer = [this, &release]
    {
        {
            const juce::ScopedLock sl (lock);
            snapshot->state = UpdateState::available;
            snapshot->bytesDownloaded = 0;
            snapshot->statusText = "Update v" + release.version + " available";
        }
        changed();
    };

    // The digest checked below binds the file to the signed entry, so the entry is checked again.
    if (! isReleaseStillSigned (release))
        return fail ("Invalid download parameters");

    Request request (*this, release.url, {}, { service.downloadConnectTimeoutMs, 0, service.downloadMinBytesPerSecond });
    const bool connected = request.open();
    if (jobShouldStop())
        return backToOffer();
    if (request.hasTimedOut())
        return fail (kTooSlowText);
    // 0 is what a transport without HTTP status codes reports.
    const int status = connected ? request.getStatusCode() : -1;
    if (! connected || (status != 0 && status != 200))
        return fail ("Download failed (could not connect to server)");

    auto& stream = request.getStream();
    const auto limit = service.downloadLimitBytes;
    const auto announced = stream.getTotalLength();
    const auto expected = announced > 0 ? announced : release.fileSize;
    if (expected > limit)
        return fail ("Download rejected (file exceeds safety limit)");

    JobFolder job;
    if (const auto workFolder = getTempFolder(); workFolder != juce::File())
        job.folder = platform::makeUniqueFolder (workFolder, "job-");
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
        juce::int64 lastReported = 0;

        const auto report = [&]
        {
            {
                const juce::ScopedLock sl (lock);
                snapshot->bytesDownloaded = total;
                snapshot->bytesTotal = std::max (expected, total);
                snapshot->statusText = "Downloading v" + release.version + "...";
            }
            changed();
            lastReported = total;
        };

        while (! stream.isExhausted())
        {
            if (jobShouldStop())
                return backToOffer();

            const int got = request.read (chunk.get(), kReadChunk);
            if (jobShouldStop())
                return backToOffer();
            if (got <= 0)
                break;

            if (! out.write (chunk.get(), static_cast<size_t> (got)))
                return fail ("Disk write failed while downloading update");

            total += got;
            if (total > limit)
                return fail ("Download exceeded safety limit");

            if (total - lastReported >= kProgressInterval || stream.isExhausted())
                report();
        }

        if (total != lastReported)
            report();

        out.flush();
        if (out.getStatus().failed())
            return fail ("Disk write failed while downloading update");
    }

    // A dropped connection or a body shorter than announced is no download, whatever it hashes to.
    if (request.hasTimedOut())
        return fail (kTooSlowText);
    if (stream.isError() || (announced > 0 && total != announced))
        return fail ("Download failed (could not connect to server)");

    {
        const juce::ScopedLock sl (lock);
        snapshot->state = UpdateState::verifying;
        snapshot->statusText = "Verifying SHA-256 checksum...";
    }
    changed();

    switch (hashFile (partial, release.sha256, [this] { return jobShouldStop(); }))
    {
        case HashResult::matches:    break;
        case HashResult::stopped:    return backToOffer();
        case HashResult::differs:
        case HashResult::unreadable: return fail ("SHA-256 verification failed. File deleted for safety.");
    }

    const auto verified = job.folder.getChildFile ("release");
    if (! platform::replaceFile (partial, verified))
        return fail ("Could not finalize verified update file");

    const auto shouldStop = [this] { return jobShouldStop(); };

    // A Linux bundle is a folder, so only an archive can bring a module to install in place, and
    // only our own module at its place in our own bundle: any other layout goes to Downloads.
    juce::File source;
    if (juce::File::createFileWithoutCheckingPath (release.fileName).hasFileExtension (".zip"))
    {
        const auto unpacked = job.folder.getChildFile ("unpacked");
        const auto ours = unpacked.getChildFile (getArchiveModulePath());
        juce::Array<juce::File> extracted;
        if (extractZipSafely (verified, unpacked, &extracted, service.unpackLimitBytes, shouldStop)
            && extracted.contains (ours) && platform::isRegularFile (ours) && ours.getSize() > kSmallestModule)
            source = ours;
    }

    if (jobShouldStop())
        return backToOffer();

    const auto target = findInstalledVst3();
    if (source != juce::File() && target != juce::File())
    {
        {
            const juce::ScopedLock sl (lock);
            snapshot->state = UpdateState::installing;
            snapshot->statusText = "Installing Kivra Tinar v" + release.version + "...";
        }
        changed();

        // Another instance replacing the same module at once would delete the ".old" this one
        // rolls back to, and leave no module at all.
        juce::String error;
        bool installed = false;
        {
            platform::ExclusiveFileLock installLock (getInstallLockFile());
            if (! installLock.lock ([this] { return jobShouldStop(); }))
            {
                if (jobShouldStop())
                    return backToOffer();
                error = "Could not replace VST3 file automatically.";
            }
            else
            {
                installed = installVst3 (source, target, error, shouldStop);
            }
        }

        // Stopped mid-copy: the old module is back in place, and nothing more is done.
        if (! installed && jobShouldStop())
            return backToOffer();

        if (installed)
        {
            clearDismissedVersion();
            {
                const juce::ScopedLock sl (lock);
                snapshot->state = UpdateState::installed;
                snapshot->installedTarget = target.getFullPathName();
                snapshot->statusText = "Updated to v" + release.version + " - restart DAW";
                snapshot->promptVisible = true;
                snapshot->versionDismissed = false;
            }
            changed();
            return;
        }

        return leaveInDownloads (release, verified, error.isNotEmpty() ? error : juce::String ("Saved to Downloads"), true);
    }

    leaveInDownloads (release, verified, "SHA-256 verified", false);
}

void UpdateManager::leaveInDownloads (const ReleaseInfo& release, const juce::File& verified,
                                      const juce::String& statusText, bool unpackArchive)
{
    // Nothing in Downloads is ever replaced: the file takes the first free name there.
    const auto shouldStop = [this] { return jobShouldStop(); };
    const auto downloads = getDownloadsFolder();
    const auto saved = platform::moveWithoutReplacing (verified, downloads, release.fileName, shouldStop);
    if (saved == juce::File() && jobShouldStop())
        return;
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

    // An archive that could not be installed is also unpacked, into a folder made new for it.
    auto reveal = saved;
    if (unpackArchive && juce::File::createFileWithoutCheckingPath (release.fileName).hasFileExtension (".zip"))
    {
        const auto stem = juce::File::createFileWithoutCheckingPath (release.fileName).getFileNameWithoutExtension();
        if (const auto folder = platform::makeNewFolder (downloads, stem); folder != juce::File())
        {
            if (extractZipSafely (saved, folder, nullptr, service.unpackLimitBytes, shouldStop))
                reveal = folder;
            else
                folder.deleteRecursively();
        }
    }

    clearDismissedVersion();
    {
        const juce::ScopedLock sl (lock);
        snapshot->state = UpdateState::readyToInstall;
        snapshot->downloadedFile = saved.getFullPathName();
        snapshot->revealFolder = reveal.getFullPathName();
        snapshot->isInstaller = false;   // nothing downloaded is ever run on Linux
        snapshot->statusText = statusText;
        snapshot->promptVisible = true;
        snapshot->versionDismissed = false;
    }
    changed();
}

} // namespace tinar
