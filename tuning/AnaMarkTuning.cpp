/*
 * Reads an AnaMark ".tun" text line by line, tracking the current bracketed section and collecting
 * cents per note into two arrays: one for [Exact Tuning], one for [Tuning] or [Functional Tuning].
 * After the scan, each note takes its exact entry if it has one, else its tuning entry, else keeps
 * the value the table starts with. Every note is then marked available, and the period ratio comes
 * from the resulting C4 and C5. All of it is built in a local table, so `out` changes only on
 * success.
 */
#include "tuning/AnaMarkTuning.h"

#include "tuning/TuningText.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
/** MIDI note 0 at A4 = 440 Hz. */
constexpr double kNoteZeroHz = 8.175798915643707;
// A basefreq at or below this is ignored, and the note-zero default stays.
constexpr double kMinBaseHz = 0.1;
constexpr int kC4 = 60;
constexpr int kC5 = 72;
constexpr double kMinPeriodRatio = 1.1;
constexpr double kMaxPeriodRatio = 4.0;
constexpr double kMinPeriodNoteHz = 1.0;

// One slot per MIDI note; `set` tells a parsed 0 cents apart from an absent entry.
struct NoteCents
{
    double cents = 0.0;
    bool set = false;
};

/** The note number of a "note N" key, false for any other key or a number outside 0..127. */
bool noteOfKey (std::string_view key, int& note) noexcept
{
    constexpr std::string_view kPrefix = "note ";
    if (key.substr (0, kPrefix.size()) != kPrefix)
        return false;
    int32_t n = -1;
    if (! parseDecimalInt (key.substr (kPrefix.size()), n) || n < 0 || n >= kNumMidiNotes)
        return false;
    note = n;
    return true;
}

/**
    The cents of a [Tuning] entry: the number at the start of the value after blanks, "=" and
    ">"; what follows it is a comment. Entries of the functional format are expressions, which
    are not evaluated: "#" names another note, "%" and "~" go on from a number.
*/
bool readTuningCents (std::string_view value, double& cents) noexcept
{
    // Leading "=" and ">" are skipped along with blanks, so "= 100" and "> 100" both give 100
    // cents.
    size_t start = 0;
    while (start < value.size() && (isTuningWhitespace (value[start]) || value[start] == '=' || value[start] == '>'))
        ++start;
    if (start < value.size() && value[start] == '#')
        return false;

    double parsed = 0.0;
    std::string_view rest;
    if (! readLeadingFiniteDouble (value.substr (start), parsed, rest))
        return false;
    rest = trimWhitespace (rest);
    // A number followed by "%" or "~" begins an expression, so the entry is refused rather than
    // read as a bare number.
    if (! rest.empty() && (rest.front() == '%' || rest.front() == '~'))
        return false;
    cents = parsed;
    return true;
}
} // namespace

bool parseAnaMarkTuning (std::string_view text, TuningTable& out, std::string* reason)
{
    TuningTable table;
    NoteCents exact[kNumMidiNotes] {}, tuning[kNumMidiNotes] {};
    double baseHz = kNoteZeroHz;
    std::string section;
    bool anyExact = false, found = false;

    for (const auto rawLine : splitLines (text))
    {
        const auto line = trimWhitespace (rawLine);
        if (line.empty() || line.front() == '!' || line.front() == ';')
            continue;

        // A "[" line without a "]" leaves the section as it was.
        if (line.front() == '[')
        {
            const auto close = line.find (']');
            if (close != std::string_view::npos)
                section = lowerAscii (trimWhitespace (line.substr (1, close - 1)));
            continue;
        }

        const auto equals = line.find ('=');
        if (equals == std::string_view::npos)
            continue;
        // Keys and section names are lower-cased, so "Note 69" and "[EXACT TUNING]" match too.
        const auto key = lowerAscii (trimWhitespace (line.substr (0, equals)));
        const auto value = trimWhitespace (line.substr (equals + 1));

        int note = 0;
        if (section == "exact tuning")
        {
            double v = 0.0;
            if (key == "basefreq")
            {
                if (readLeadingFiniteDouble (value, v) && v > kMinBaseHz)
                    baseHz = v;
            }
            else if (noteOfKey (key, note) && readLeadingFiniteDouble (value, v))
            {
                // A repeated note or basefreq line overwrites the earlier one, so the last one
                // wins.
                exact[note] = { v, true };
                anyExact = found = true;
            }
        }
        else if (section == "tuning" || section == "functional tuning")
        {
            double v = 0.0;
            if (noteOfKey (key, note) && readTuningCents (value, v))
            {
                tuning[note] = { v, true };
                found = true;
            }
        }
    }

    // `found` covers both arrays, so a file with only a basefreq fails.
    if (! found)
    {
        if (reason != nullptr)
            *reason = "no note entry";
        return false;
    }

    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        // Exact entries are cents above baseHz. With the default base, note 69 at 6900 cents gives
        // 8.1758 × 2^5.75 ≈ 440 Hz. A note with both kinds of entry takes the exact one.
        if (anyExact && exact[n].set)
            table.frequency[n] = clampTableHz (baseHz * std::exp2 (exact[n].cents / 1200.0));
        else if (tuning[n].set)
            table.frequency[n] = clampTableHz (kNoteZeroHz * std::exp2 (tuning[n].cents / 1200.0));
        // Set for every note, including notes the file never names.
        table.available[n] = 1;
    }

    const double c4 = table.frequency[kC4], c5 = table.frequency[kC5];
    // Falls back to 2.0 when either note is at or below 1 Hz. Otherwise C5/C4 is clamped to
    // 1.1..4.0: 261.63 and 523.25 Hz give 2.0, and a C5 five times C4 gives 4.0.
    table.periodRatio = c4 > kMinPeriodNoteHz && c5 > kMinPeriodNoteHz ? std::clamp (c5 / c4, kMinPeriodRatio, kMaxPeriodRatio) : 2.0;
    table.stepsPerPeriod = 12;
    table.standard = false;
    out = table;
    return true;
}

} // namespace tinar
