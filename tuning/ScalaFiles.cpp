/*
 * Parses Scala ".scl" scales and ".kbm" keyboard mappings. Both keep the lines that are not "!"
 * comments and read fields by their position among those lines. Each builds into a local that is
 * moved into `out` only at the end, so any failure leaves `out` as it was and sets `reason`
 * through fail.
 */
#include "tuning/ScalaFiles.h"

#include "tuning/TuningText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tinar
{

namespace
{
constexpr int kLastKey = 127;
constexpr int kMaxMapSize = 128;
// Map size, first note, last note, middle note, reference note, reference frequency and octave
// degree, in that order.
constexpr int kKeyboardHeaderLines = 7;
constexpr double kMinMappingReferenceHz = 1.0;

bool fail (std::string* reason, const char* why)
{
    if (reason != nullptr)
        *reason = why;
    return false;
}

bool isScalaComment (std::string_view line) noexcept
{
    const auto trimmed = trimWhitespace (line);
    return ! trimmed.empty() && trimmed.front() == '!';
}

/** One pitch token as a ratio to 1/1; false when it is unreadable or not a positive finite ratio. */
bool readPitch (std::string_view token, double& ratio) noexcept
{
    // A "." marks cents and is tested first, so "701.955" is read as cents (about 1.5), while
    // "3/2" and "2" are read as a ratio and a whole number.
    if (token.find ('.') != std::string_view::npos)
    {
        double cents = 0.0;
        if (! readLeadingFiniteDouble (token, cents))
            return false;
        ratio = std::exp2 (cents / 1200.0);
    }
    else if (const auto slash = token.find ('/'); slash != std::string_view::npos)
    {
        int64_t num = 0, den = 0;
        bool overflowNum = false, overflowDen = false;
        if (! readLeadingInt64 (token.substr (0, slash), num, overflowNum)
            || ! readLeadingInt64 (token.substr (slash + 1), den, overflowDen) || num <= 0 || den <= 0)
            return false;
        ratio = static_cast<double> (num) / static_cast<double> (den);
    }
    else
    {
        int64_t n = 0;
        bool overflowed = false;
        if (! readLeadingInt64 (token, n, overflowed) || n <= 0)
            return false;
        ratio = static_cast<double> (n);
    }
    // Large cents overflow to infinity and large negative ones to 0: neither is a pitch.
    return std::isfinite (ratio) && ratio > 0.0;
}

// Anything after the first blank or tab, such as a label, is ignored.
std::string_view firstToken (std::string_view trimmedLine) noexcept
{
    const auto end = trimmedLine.find_first_of (" \t");
    return end == std::string_view::npos ? trimmedLine : trimmedLine.substr (0, end);
}
} // namespace

bool parseScalaScale (std::string_view text, Scale& out, std::string* reason)
{
    std::vector<std::string_view> kept;
    // Blank lines are kept here, so an empty description line still counts as the name; blank
    // pitch lines are skipped later.
    for (const auto line : splitLines (text))
        if (! isScalaComment (line))
            kept.push_back (line);
    if (kept.size() < 2)
        return fail (reason, "no description and note count");

    Scale scale;
    scale.name = std::string (kept[0]);

    int64_t count = 0;
    bool overflowed = false;
    if (! readLeadingInt64 (kept[1], count, overflowed))
        return fail (reason, "note count unreadable");
    if (count < 0 || count > kMaxScalaNotes)
        return fail (reason, "note count outside 0..4096");

    scale.ratios.reserve (static_cast<size_t> (count));
    // Stops once `count` pitches are read, ignoring later lines. A count of 0 gives a valid empty
    // scale.
    for (size_t i = 2; i < kept.size() && static_cast<int64_t> (scale.ratios.size()) < count; ++i)
    {
        const auto trimmed = trimWhitespace (kept[i]);
        if (trimmed.empty())
            continue;
        double ratio = 0.0;
        if (! readPitch (firstToken (trimmed), ratio))
            return fail (reason, "pitch unreadable or not a positive ratio");
        scale.ratios.push_back (ratio);
    }
    if (static_cast<int64_t> (scale.ratios.size()) < count)
        return fail (reason, "fewer pitches than the note count");

    scale.valid = true;
    out = std::move (scale);
    return true;
}

bool parseKeyboardMapping (std::string_view text, KeyboardMapping& out, std::string* reason)
{
    std::vector<std::string_view> kept;
    for (const auto line : splitLines (text))
    {
        const auto trimmed = trimWhitespace (line);
        // Unlike in the scale parser, blank lines are dropped here and each kept line is trimmed.
        if (! trimmed.empty() && trimmed.front() != '!')
            kept.push_back (trimmed);
    }
    if (kept.size() < kKeyboardHeaderLines)
        return fail (reason, "fewer than seven header lines");

    KeyboardMapping m = out;
    m.octaveDegree = 0;
    m.mapping.clear();

    int32_t* const header[] = { &m.mapSize, &m.firstNote, &m.lastNote, &m.middleNote, &m.referenceNote };
    for (size_t i = 0; i < std::size (header); ++i)
        if (! parseDecimalInt (kept[i], *header[i]))
            return fail (reason, "header line unreadable");

    double referenceHz = 0.0;
    // The negated test also refuses a reference of exactly 1 Hz.
    if (! readLeadingFiniteDouble (kept[5], referenceHz) || ! (referenceHz > kMinMappingReferenceHz))
        return fail (reason, "reference frequency unreadable or not above 1 Hz");
    m.referenceFrequency = referenceHz;

    if (! parseDecimalInt (kept[6], m.octaveDegree))
        return fail (reason, "octave degree unreadable");

    // Out-of-range header values are clamped, not refused. A map size of 200 becomes 128, and a
    // last note below the first is raised to it.
    m.mapSize = std::clamp (m.mapSize, 0, kMaxMapSize);
    m.firstNote = std::clamp (m.firstNote, 0, kLastKey);
    m.lastNote = std::clamp (m.lastNote, m.firstNote, kLastKey);
    m.middleNote = std::clamp (m.middleNote, 0, kLastKey);
    m.referenceNote = std::clamp (m.referenceNote, 0, kLastKey);

    // Keys of the pattern that have no line, and lines starting with "x" or "X", stay -1.
    m.mapping.assign (static_cast<size_t> (m.mapSize), -1);
    for (size_t i = 0; i < m.mapping.size() && kKeyboardHeaderLines + i < kept.size(); ++i)
    {
        const auto line = kept[kKeyboardHeaderLines + i];
        // Every kept line is non-empty, so front() always has a character to read.
        if (line.front() == 'x' || line.front() == 'X')
            continue;
        // A negative degree also leaves the key unmapped.
        int64_t degree = 0;
        bool overflowed = false;
        // A degree beyond the 32-bit range names no degree of any scale: the key stays unmapped.
        if (readLeadingInt64 (line, degree, overflowed) && degree >= 0 && degree <= std::numeric_limits<int32_t>::max())
            m.mapping[i] = static_cast<int32_t> (degree);
    }

    m.loaded = true;
    out = std::move (m);
    return true;
}

} // namespace tinar
