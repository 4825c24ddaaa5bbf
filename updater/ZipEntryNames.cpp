#include "updater/ZipEntryNames.h"

#include <cstring>

namespace tinar
{

namespace
{
constexpr juce::uint32 kEndSignature = 0x06054b50, kCentralSignature = 0x02014b50;
constexpr int kEndRecordBytes = 22, kCentralHeaderBytes = 46;
constexpr juce::int64 kEndSearchBytes = 1048576;   // ZipFile looks this far back for the end record

juce::uint32 le16 (const unsigned char* p) { return static_cast<juce::uint32> (p[0] | (p[1] << 8)); }
juce::uint32 le32 (const unsigned char* p) { return le16 (p) | (le16 (p + 2) << 16); }

bool readAt (juce::InputStream& in, juce::int64 position, void* dest, size_t size)
{
    return in.setPosition (position) && in.read (dest, static_cast<int> (size)) == static_cast<int> (size);
}

/** The central directory's offset and claimed count. ZipFile's own search: 22-byte windows from
    the end back, each seeing the first 4 bytes of the one after it; the first match in the
    window nearest the end wins. */
bool findDirectory (juce::InputStream& in, juce::int64& offset, int& count)
{
    const auto length = in.getTotalLength();
    const auto lowest = std::max<juce::int64> (0, length - kEndSearchBytes);
    const auto tailStart = std::max<juce::int64> (0, lowest - kEndRecordBytes);
    std::vector<unsigned char> tail (static_cast<size_t> (length - tailStart));
    if (tail.size() < kEndRecordBytes || ! readAt (in, tailStart, tail.data(), tail.size()))
        return false;

    unsigned char window[kEndRecordBytes + 4] = {};
    for (auto pos = length; pos > lowest;)
    {
        pos = std::max<juce::int64> (0, pos - kEndRecordBytes);
        std::memmove (window + kEndRecordBytes, window, 4);
        std::memcpy (window, tail.data() + (pos - tailStart), kEndRecordBytes);

        for (int i = 0; i < kEndRecordBytes; ++i)
        {
            if (le32 (window + i) != kEndSignature)
                continue;

            // A record cut short by the end of the file: ZipFile would read stale bytes for it.
            const auto at = pos + i;
            if (length - at < kEndRecordBytes)
                return false;

            const auto* record = tail.data() + (at - tailStart);
            count = static_cast<int> (le16 (record + 10));
            offset = le32 (record + 16);

            // ZipFile also takes an offset that points just past the directory's first signature.
            unsigned char sig[4] = {};
            if (offset >= 4 && ! (readAt (in, offset, sig, 4) && le32 (sig) == kCentralSignature)
                && readAt (in, offset - 4, sig, 4) && le32 (sig) == kCentralSignature)
                offset -= 4;
            return offset < length;
        }
    }
    return false;
}

/** The length of the UTF-8 sequence at `p` in its shortest form, its code point in `code`; 0 for
    a cut-short or overlong one, a surrogate and anything past U+10FFFF. */
size_t sequenceLength (const unsigned char* p, size_t left, juce::uint32& code)
{
    const auto lead = p[0];
    code = lead;
    if (lead < 0x80)
        return 1;

    size_t size = 0;
    juce::uint32 lowest = 0;
    if ((lead & 0xe0) == 0xc0)      { size = 2; code = lead & 0x1fu; lowest = 0x80; }
    else if ((lead & 0xf0) == 0xe0) { size = 3; code = lead & 0x0fu; lowest = 0x800; }
    else if ((lead & 0xf8) == 0xf0) { size = 4; code = lead & 0x07u; lowest = 0x10000; }
    else return 0;

    if (size > left)
        return 0;
    for (size_t i = 1; i < size; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3fu);
    }

    const bool refused = code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff);
    return refused ? 0 : size;
}

/** C0, DEL and C1. */
bool isControl (juce::uint32 code)
{
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

bool isSeparator (char c)
{
    return c == '/' || c == '\\';
}
} // namespace

bool ZipEntryNames::read (const juce::File& archive, std::vector<std::string>& names, const std::function<bool()>& shouldStop)
{
    names.clear();
    juce::BufferedInputStream in (new juce::FileInputStream (archive), 65536, true);

    juce::int64 pos = 0;
    int count = 0;
    if (! findDirectory (in, pos, count))
        return false;

    // As ZipFile does: the directory ends at the first header or name that does not fit.
    const auto length = in.getTotalLength();
    for (int i = 0; i < count && length - pos >= kCentralHeaderBytes; ++i)
    {
        if (shouldStop && shouldStop())
            return false;

        unsigned char header[kCentralHeaderBytes];
        if (! readAt (in, pos, header, sizeof (header)))
            return false;

        const auto nameSize = le16 (header + 28);
        if (length - pos - kCentralHeaderBytes < nameSize)
            break;

        std::string name (nameSize, '\0');
        if (nameSize > 0 && ! readAt (in, pos + kCentralHeaderBytes, name.data(), nameSize))
            return false;
        names.push_back (std::move (name));
        pos += kCentralHeaderBytes + nameSize + le16 (header + 30) + le16 (header + 32);
    }
    return true;
}

ZipEntryNames::Refusal ZipEntryNames::split (std::string_view name, std::vector<std::string>& parts, bool& endsWithSeparator)
{
    parts.clear();
    endsWithSeparator = false;
    if (name.empty())
        return Refusal::empty;
    if (name.size() > kMaxNameBytes)
        return Refusal::tooLong;

    const auto* bytes = reinterpret_cast<const unsigned char*> (name.data());
    for (size_t i = 0; i < name.size();)
    {
        juce::uint32 code = 0;
        const auto size = sequenceLength (bytes + i, name.size() - i, code);
        if (size == 0)
            return Refusal::notUtf8;
        if (isControl (code))
            return Refusal::control;
        i += size;
    }

    // Two dots anywhere, as no release name needs them; a ':' could name a drive.
    if (isSeparator (name.front()))
        return Refusal::absolute;
    if (name.find ("..") != std::string_view::npos)
        return Refusal::parent;
    if (name.find (':') != std::string_view::npos)
        return Refusal::drive;

    endsWithSeparator = isSeparator (name.back());
    const auto body = endsWithSeparator ? name.substr (0, name.size() - 1) : name;
    for (size_t start = 0;;)
    {
        auto end = start;
        while (end < body.size() && ! isSeparator (body[end]))
            ++end;

        const auto part = body.substr (start, end - start);
        if (part.empty() || part == ".")
            return Refusal::emptyPart;
        if (static_cast<int> (parts.size()) == kMaxLevels)
            return Refusal::tooDeep;
        parts.emplace_back (part);

        if (end == body.size())
            return Refusal::none;
        start = end + 1;
    }
}

} // namespace tinar
