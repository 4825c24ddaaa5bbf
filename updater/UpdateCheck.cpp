// The update check: asks the service for the latest release and records what it found.
#include "updater/UpdateManager.h"

#include "updater/BoundedJson.h"
#include "updater/ReleaseSignature.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr size_t kReadChunk = 4096;

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || (*p >= 0x7f && *p < 0xa0))
            return true;
    return false;
}

/** Whether an entry's `fileSize`, when it is a number, is one a release can have: below one byte
    it gives no size; from there on a whole number of bytes the download may fetch. A size of
    another kind is left to the entry's own checks. */
bool isPossibleFileSize (const juce::var& entry, juce::int64 limit)
{
    const auto* object = entry.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("fileSize"))
        return true;

    const auto& size = object->getProperty ("fileSize");
    if (size.isInt() || size.isInt64())
        return static_cast<juce::int64> (size) <= limit;
    if (! size.isDouble())
        return true;

    const double bytes = size;
    return bytes < 1.0 || (bytes == std::floor (bytes) && bytes <= static_cast<double> (limit));
}
} // namespace

bool UpdateManager::Version::isNewerThan (const Version& other) const noexcept
{
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    return patch > other.patch;
}

UpdateManager::Version UpdateManager::parseVersion (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("v"))
        t = t.substring (1).trim();
    if (t.containsChar ('-'))
        t = t.upToFirstOccurrenceOf ("-", false, false);
    if (t.containsChar ('+'))
        t = t.upToFirstOccurrenceOf ("+", false, false);

    juce::StringArray pieces;
    pieces.addTokens (t, ".", {});

    if (pieces.size() < 2 || pieces.size() > 3)
        return {};

    int32_t numbers[3] = { 0, 0, 0 };
    for (int i = 0; i < pieces.size(); ++i)
    {
        const auto& piece = pieces[i];
        if (piece.isEmpty() || ! piece.containsOnly ("0123456789"))
            return {};

        // Read digit by digit so values past int32 are refused rather than wrapped.
        juce::int64 value = 0;
        for (auto p = piece.getCharPointer(); ! p.isEmpty(); ++p)
        {
            value = value * 10 + (*p - '0');
            if (value > std::numeric_limits<int32_t>::max())
                return {};
        }
        numbers[i] = static_cast<int32_t> (value);
    }

    Version v;
    v.major = numbers[0];
    v.minor = numbers[1];
    v.patch = numbers[2];
    v.valid = true;
    return v;
}

juce::String UpdateManager::versionLabel (const juce::String& version)
{
    const auto t = version.trim();
    return "v" + (t.startsWithIgnoreCase ("v") ? t.substring (1).trim() : t);
}

void UpdateManager::runCheck (bool manual)
{
    // The check's stall time is its connection time-out, and its deadline bounds the headers too;
    // a reply longer than the cap is cut one byte past it, which tells an oversized reply from
    // one that just fits.
    LiveRequest live (*this, service.getManifestUrl(), "Accept: application/json",
                      { .connectTimeoutMs = service.checkConnectTimeoutMs,
                        .stallMs = service.checkConnectTimeoutMs,
                        .deadlineMs = service.checkDeadlineMs,
                        .maxBodyBytes = static_cast<juce::int64> (BoundedJson::kMaxBytes) });
    auto& request = live.request;
    const bool connected = live.open();

    if (jobShouldStop())
        return;

    const auto nowMs = juce::Time::currentTimeMillis();
    using Failure = HttpsRequest::Failure;
    if (! connected)
        switch (request.getFailure())
        {
            case Failure::unsafeLibrary:   return finishCheck (CheckOutcome::unsafeLibrary, manual);
            case Failure::tooLarge:
            case Failure::invalidReply:    return finishCheck (CheckOutcome::invalidReply, manual);
            case Failure::none:
            case Failure::cancelled:
            case Failure::couldNotConnect:
            case Failure::tooSlow:
            case Failure::brokenOff:       break;
        }

    const int status = connected ? request.getStatusCode() : 0;
    if (! connected || status != 200)
        return finishCheck (status == 404 ? CheckOutcome::notFound : CheckOutcome::unreachable, manual);

    juce::MemoryBlock body;
    char chunk[kReadChunk];
    for (;;)
    {
        const int got = request.read (chunk, static_cast<int> (sizeof (chunk)));
        if (jobShouldStop())
            return;
        if (got <= 0)
            break;
        body.append (chunk, static_cast<size_t> (got));
    }

    // A reply that stalled or ran past the deadline is no reply, however much of it came; one cut
    // short or too long is an invalid one.
    const auto failure = request.getFailure();
    if (failure == Failure::tooSlow || failure == Failure::couldNotConnect)
        return finishCheck (CheckOutcome::unreachable, manual);

    if (failure != Failure::none)
        return finishCheck (CheckOutcome::invalidReply, manual);
    readCheckReply (body, nowMs, manual);
}

void UpdateManager::readCheckReply (const juce::MemoryBlock& body, juce::int64 nowMs, bool manual)
{
    juce::var manifest;
    if (! BoundedJson::parse (body.getData(), body.getSize(), manifest) || manifest.getDynamicObject() == nullptr)
        return finishCheck (CheckOutcome::invalidReply, manual);

    const auto current = parseVersion (getCurrentVersion());
    juce::String dismissed;
    {
        const juce::ScopedLock sl (getSettingsLock());
        juce::int64 lastChecked = 0;
        readSettings (lastChecked, dismissed);

        // Only a dismissal of a version still ahead of this one means anything.
        if (dismissed.isNotEmpty())
        {
            const auto v = parseVersion (dismissed);
            if (! (v.valid && current.valid && v.isNewerThan (current)))
                dismissed.clear();
        }
        writeSettings (nowMs / 1000, dismissed);
    }

    const auto versionValue = manifest["version"];
    const auto versionText = (versionValue.isObject() || versionValue.isArray()) ? juce::String() : versionValue.toString().trim();
    const auto offered = parseVersion (versionText);

    if (! offered.valid || ! current.valid || ! offered.isNewerThan (current))
        return finishCheck (CheckOutcome::notNewer, manual);

    const auto platforms = manifest["platforms"];
    if (platforms.getDynamicObject() == nullptr)
        return finishCheck (CheckOutcome::noPlatforms, manual);

    // Linux takes its own build or a universal one, never another platform's.
    juce::String entryKey = "linux";
    auto entry = platforms[juce::Identifier (entryKey)];
    if (entry.getDynamicObject() == nullptr)
    {
        entryKey = "universal";
        entry = platforms[juce::Identifier (entryKey)];
    }
    if (entry.getDynamicObject() == nullptr)
        return finishCheck (CheckOutcome::noBuild, manual);

    if (! isPossibleFileSize (entry, service.downloadLimitBytes))
        return finishCheck (CheckOutcome::invalidReply, manual);

    const auto readText = [&manifest] (const char* key)
    {
        juce::String text;
        BoundedJson::getText (manifest, key, text);
        return text.trim();
    };

    ReleaseInfo release;
    release.version = versionText;
    release.slug = readText ("slug");
    release.releasedAt = readText ("releasedAt");

    const auto changelog = manifest["changelog"];
    if (auto* languages = changelog.getDynamicObject())
    {
        juce::String text;
        BoundedJson::getText (changelog, "en", text);
        release.changelog = text.trim();

        for (const auto& property : languages->getProperties())
        {
            if (release.changelog.isNotEmpty())
                break;
            if (property.value.isString())
                release.changelog = property.value.toString().trim();
        }
    }
    else if (changelog.isString())
    {
        release.changelog = changelog.toString().trim();
    }

    // What the prompt shows and what the download fetches must all be signed: otherwise one
    // genuine entry could be replayed with any text beside it.
    if (! readReleaseEntry (entry, entryKey, release))
        return finishCheck (CheckOutcome::rejected, manual);

    {
        const juce::ScopedLock sl (lock);
        snapshot->release = release;
        snapshot->state = UpdateState::available;
        snapshot->statusText = "Update " + versionLabel (versionText) + " available";
        snapshot->versionDismissed = dismissed.isNotEmpty() && dismissed == versionText;
        snapshot->promptVisible = manual || ! snapshot->versionDismissed;
    }
    changed();
}

bool UpdateManager::readReleaseEntry (const juce::var& entry, const juce::String& entryKey, ReleaseInfo& release) const
{
    // Every text field must be a JSON text: JUCE would read an object as "Object 0x...".
    juce::String url, sentName, sha256, signature;
    if (! BoundedJson::getText (entry, "url", url) || ! BoundedJson::getText (entry, "fileName", sentName)
        || ! BoundedJson::getText (entry, "sha256", sha256) || ! BoundedJson::getText (entry, "signature", signature))
        return false;

    url = url.trim();
    sentName = sentName.trim();
    sha256 = sha256.trim().toLowerCase();
    signature = signature.trim().toLowerCase();

    if (! isAcceptableReleaseUrl (url) || ! ReleaseSignature::isHex (sha256, 64) || ! ReleaseSignature::isHex (signature, 128))
        return false;

    // Every signed field before the changelog is one line, so the signed text reads one way only.
    if (! isAcceptableReleaseFileName (sentName) || hasControlCharacter (release.version) || hasControlCharacter (release.releasedAt))
        return false;

    juce::int64 fileSize = 0;
    if (const auto* object = entry.getDynamicObject(); object->hasProperty ("fileSize"))
    {
        const auto& size = object->getProperty ("fileSize");
        if (! (size.isInt() || size.isInt64() || size.isDouble()))
            return false;
        fileSize = std::max<juce::int64> (BoundedJson::toInt64 (size), 0);
    }

    ReleaseInfo read = release;
    read.url = url;
    read.fileName = sentName;
    read.sha256 = sha256;
    read.signature = signature;
    read.entryKey = entryKey;
    read.fileSize = fileSize;

    if (! ReleaseSignature::verify (service.publicKeyHex, ReleaseSignature::buildMessage (read), signature))
        return false;

    read.valid = true;
    release = read;
    return true;
}

bool UpdateManager::isAcceptableReleaseUrl (const juce::String& url) const
{
    // Under the service's base address, so scheme, host and port are the service's own; no
    // blanks or control characters that could end the request line early.
    if (! url.startsWith (service.getBaseAddress()) || url.length() > 2048)
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p >= 0x7f || *p == '\\')
            return false;
    return true;
}

bool UpdateManager::isAcceptableReleaseFileName (const juce::String& name)
{
    // One name within one folder, as Linux allows it: it becomes a file in Downloads (never a
    // path, never hidden). Its extension decides only between installing and saving.
    if (name.isEmpty() || name.getNumBytesAsUTF8() > 255 || name.startsWithChar ('.') || name.contains (".."))
        return false;
    return ! name.containsAnyOf ("/\\") && ! hasControlCharacter (name);
}

void UpdateManager::finishCheck (CheckOutcome outcome, bool manual)
{
    const auto upToDateText = "Up to date (v" + getCurrentVersion() + ")";

    {
        const juce::ScopedLock sl (lock);
        auto& s = *snapshot;

        // Without a usable reply an automatic check only ends its own `checking`.
        const bool silentFailure = ! manual && (outcome == CheckOutcome::unreachable || outcome == CheckOutcome::notFound
                                                || outcome == CheckOutcome::invalidReply || outcome == CheckOutcome::unsafeLibrary);
        if (silentFailure)
        {
            if (s.state == UpdateState::checking)
            {
                s.state = UpdateState::idle;
                s.statusText.clear();
            }
        }
        else
        {
            switch (outcome)
            {
                case CheckOutcome::unreachable:
                    s.state = UpdateState::failed;
                    s.statusText = service.getUnreachableText();
                    break;
                case CheckOutcome::notFound:
                    s.state = UpdateState::upToDate;
                    s.statusText = "Up to date (no newer release published)";
                    break;
                case CheckOutcome::invalidReply:
                    s.state = UpdateState::failed;
                    s.statusText = "Invalid update response";
                    break;
                case CheckOutcome::unsafeLibrary:
                    s.state = UpdateState::failed;
                    s.statusText = getUnsafeLibraryText();
                    break;
                case CheckOutcome::rejected:
                    if (manual)
                    {
                        s.state = UpdateState::failed;
                        s.statusText = "Rejected unsafe or incomplete release manifest";
                    }
                    break;
                case CheckOutcome::notNewer:
                case CheckOutcome::noPlatforms:
                case CheckOutcome::noBuild:
                    s.state = UpdateState::upToDate;
                    s.statusText = ! manual ? juce::String()
                                 : outcome == CheckOutcome::noBuild ? juce::String ("No build available for linux")
                                                                    : upToDateText;
                    s.promptVisible = false;
                    s.versionDismissed = false;
                    if (outcome == CheckOutcome::notNewer)
                        s.release = {};
                    break;
            }
        }
    }
    changed();
}

} // namespace tinar
