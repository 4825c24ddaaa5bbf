// Installing a verified release: safe archive extraction and in-place replacement of the module.
#include "updater/UpdateManager.h"

#include "platform/PlatformFiles.h"
#include "updater/ZipEntryNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tinar
{

namespace
{
constexpr size_t kMaxEntries = 10000;
constexpr int kExtractChunk = 65536;
constexpr size_t kShownNameBytes = 40;   // of a refused entry's name, in the message

// Unix file types in the top bits of an entry's external attributes.
constexpr juce::uint32 kTypeNone = 0x0, kTypeFolder = 0x4, kTypeRegular = 0x8;

struct PlannedEntry
{
    int index = 0;
    juce::StringArray parts;   // path components below the destination
    bool isFolder = false;
    juce::String label;        // how a refusal names it
};

/** An entry as a refusal names it: its place in the archive and, when it is plain printable
    ASCII, its name, the start of it for a long one. */
juce::String entryLabel (int index, const std::string& name)
{
    auto label = "entry " + juce::String (index + 1);
    if (! name.empty() && std::all_of (name.begin(), name.end(), [] (char c) { return c >= 0x20 && c < 0x7f; }))
        label << " (\"" << juce::String (name.substr (0, kShownNameBytes)) << (name.size() > kShownNameBytes ? "...\")" : "\")");
    return label;
}

juce::String nameRefusal (ZipEntryNames::Refusal refusal, const juce::String& label)
{
    using Refusal = ZipEntryNames::Refusal;
    const auto name = "the name of " + label;
    switch (refusal)
    {
        case Refusal::empty:     return label + " has no name";
        case Refusal::tooLong:   return name + " is longer than " + juce::String (ZipEntryNames::kMaxNameBytes) + " bytes";
        case Refusal::notUtf8:   return name + " is not valid UTF-8";
        case Refusal::control:   return name + " holds a control character";
        case Refusal::absolute:  return name + " is an absolute path";
        case Refusal::parent:    return name + " holds \"..\"";
        case Refusal::drive:     return name + " holds a \":\"";
        case Refusal::emptyPart: return name + " has an empty or \".\" folder in it";
        case Refusal::tooDeep:   return name + " is more than " + juce::String (ZipEntryNames::kMaxLevels) + " folders deep";
        case Refusal::none:      break;
    }
    return {};
}

/** Takes an entry of a plain type whose name, as the archive holds it, splits into safe
    components; otherwise says why it is refused. */
juce::String planEntry (const juce::ZipFile::ZipEntry& entry, const std::string& name, PlannedEntry& planned)
{
    planned.label = entryLabel (planned.index, name);
    const auto type = (entry.externalFileAttributes >> 28) & 0xf;
    if (type != kTypeNone && type != kTypeFolder && type != kTypeRegular)
        return planned.label + " is a link or a special file";   // links, FIFOs, devices and sockets

    std::vector<std::string> parts;
    bool endsWithSeparator = false;
    if (const auto refusal = ZipEntryNames::split (name, parts, endsWithSeparator); refusal != ZipEntryNames::Refusal::none)
        return nameRefusal (refusal, planned.label);

    planned.isFolder = endsWithSeparator || type == kTypeFolder;
    for (const auto& part : parts)
        planned.parts.add (juce::String::fromUTF8 (part.data(), static_cast<int> (part.size())));
    return {};
}

/** The path joined as text: getChildFile would read a leading "~" as the home folder. */
juce::File childOf (const juce::File& folder, const juce::StringArray& parts, int count)
{
    auto p = folder.getFullPathName();
    for (int i = 0; i < count; ++i)
        p << "/" << parts[i];
    return juce::File (p);
}

bool isRealFolder (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

/** Creates each missing folder of the first `count` parts; every one must be a real folder, and
    `refused` is set when an earlier entry's file lies in the way. */
bool makeFolders (const juce::File& root, const PlannedEntry& planned, int count, bool& refused)
{
    for (int i = 1; i <= count; ++i)
    {
        const auto folder = childOf (root, planned.parts, i);
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0 && errno != EEXIST)
            return false;
        if (! isRealFolder (folder))
        {
            refused = true;
            return false;
        }
    }
    return true;
}

/** Writes one entry's bytes as read, counting them against the archive's budget; never more
    than its header declares. `refusal` says why when the archive is at fault. */
bool extractFile (juce::ZipFile& zip, const PlannedEntry& planned, const juce::File& target, juce::int64& budget,
                  juce::int64 limitBytes, const std::function<bool()>& shouldStop, juce::String& refusal)
{
    const auto* entry = zip.getEntry (planned.index);
    const auto* p = target.getFullPathName().toRawUTF8();

    // A later entry of the same name replaces an earlier one; a folder is never replaced.
    struct stat info {};
    if (::lstat (p, &info) == 0 && S_ISDIR (info.st_mode))
    {
        refusal = planned.label + " would write a file over one of its folders";
        return false;
    }
    if (::lstat (p, &info) == 0 && ::unlink (p) != 0)
        return false;

    const auto declared = entry->uncompressedSize;
    if (declared > budget)
    {
        refusal = "it unpacks to more than " + juce::String (limitBytes >> 20) + " MiB";
        return false;
    }

    const std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (planned.index));
    if (in == nullptr)
        return false;

    const int fd = ::open (p, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    std::vector<char> chunk (kExtractChunk);
    juce::int64 written = 0;
    bool ok = true, lying = false;

    // One byte past the declared size is asked for, to tell a lying header from one that fits.
    while (ok)
    {
        if (shouldStop && shouldStop())
        {
            ok = false;
            break;
        }

        const auto wanted = static_cast<int> (std::min<juce::int64> (kExtractChunk, declared + 1 - written));
        const int got = in->read (chunk.data(), wanted);
        if (got <= 0)
            break;
        if (written + got > declared)
        {
            ok = false;   // the data runs past what the header declares: damaged or lying
            lying = true;
            break;
        }
        if (! platform::writeAll (fd, chunk.data(), static_cast<size_t> (got)))
            ok = false;
        written += got;
    }

    ok = (::close (fd) == 0) && ok;
    budget -= written;

    // An entry that inflates to less than its header says is damaged too.
    if (lying || (ok && written != declared))
        refusal = planned.label + " holds other data than its header says";
    return ok && written == declared;
}
} // namespace

bool UpdateManager::extractZipSafely (const juce::File& archive, const juce::File& destination,
                                      juce::Array<juce::File>* extractedFiles, juce::int64 limitBytes,
                                      const std::function<bool()>& shouldStop, juce::String* refusal)
{
    const auto refuse = [refusal] (const juce::String& text)
    {
        if (refusal != nullptr)
            *refusal = text;
        return false;
    };
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    if (refusal != nullptr)
        refusal->clear();
    if (! platform::isRegularFile (archive) || destination == juce::File())
        return false;

    // Every name is checked as bytes before anything is written, and before JUCE reads it as text.
    std::vector<std::string> names;
    if (! ZipEntryNames::read (archive, names, shouldStop))
        return stopped() ? false : refuse ("its list of entries cannot be read");
    if (names.empty())
        return refuse ("it holds no entries");
    if (names.size() > kMaxEntries)
        return refuse ("it has more than " + juce::String (static_cast<int> (kMaxEntries)) + " entries");

    juce::ZipFile zip (archive);
    const int count = zip.getNumEntries();
    if (count != static_cast<int> (names.size()))
        return refuse ("its list of entries is damaged");

    std::vector<PlannedEntry> plan;
    for (int i = 0; i < count; ++i)
    {
        if (stopped())
            return false;

        PlannedEntry planned;
        planned.index = i;
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr)
            return refuse ("its list of entries is damaged");
        if (const auto text = planEntry (*entry, names[static_cast<size_t> (i)], planned); text.isNotEmpty())
            return refuse (text);
        // ZipFile keeps the name's bytes as they are: they must be the ones checked.
        if (std::strcmp (entry->filename.toRawUTF8(), names[static_cast<size_t> (i)].c_str()) != 0)
            return refuse ("its list of entries is damaged");
        plan.push_back (planned);
    }

    // Only a folder made for this: a missing one is made, an existing one must be empty.
    const auto* dest = destination.getFullPathName().toRawUTF8();
    if (::mkdir (dest, 0755) != 0
        && (errno != EEXIST || ! isRealFolder (destination)
            || destination.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") != 0))
        return false;

    // A folder entry costs little, but thousands of them do not: each is a step the stop ends.
    auto budget = limitBytes;
    juce::String why;
    for (const auto& planned : plan)
    {
        if (stopped())
            return false;

        const auto target = childOf (destination, planned.parts, planned.parts.size());
        const int folders = planned.isFolder ? planned.parts.size() : planned.parts.size() - 1;

        bool inTheWay = false;
        if (! makeFolders (destination, planned, folders, inTheWay))
            return inTheWay ? refuse (planned.label + " puts a folder where it has a file") : false;
        if (planned.isFolder)
            continue;
        if (! extractFile (zip, planned, target, budget, limitBytes, shouldStop, why))
            return why.isNotEmpty() ? refuse (why) : false;
        if (extractedFiles != nullptr)
            extractedFiles->add (target);
    }

    return true;
}

bool UpdateManager::installVst3 (const juce::File& source, const juce::File& target, juce::String& error,
                                 const std::function<bool()>& shouldStop)
{
    if (! platform::isRegularFile (source) || target == juce::File())
    {
        error = "Missing target VST3 path";
        return false;
    }

    const auto old = target.getSiblingFile (target.getFileName() + ".old");
    ::mkdir (target.getParentDirectory().getFullPathName().toRawUTF8(), 0755);

    if (! isRealFolder (old))
        platform::deleteFile (old);

    const bool kept = ! platform::isRegularFile (target) || platform::keepAsOld (target, old);
    if (kept)
    {
        if (platform::copyOverwrite (source, target, shouldStop))
        {
            // A host that still has the old module mapped keeps its bytes; the name can go.
            platform::deleteFile (old);
            return true;
        }
        if (platform::isRegularFile (old))
            platform::restoreOld (old, target);
    }

    // No elevated stage here: the caller saves the release to Downloads instead.
    error = "Could not replace VST3 file automatically.";
    return false;
}

juce::File UpdateManager::getInstallLockFile()
{
    const auto folder = getTempFolder();
    return folder != juce::File() ? folder.getChildFile ("install.lock") : juce::File();
}

} // namespace tinar
