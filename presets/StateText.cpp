/*
 * Writes and reads the saved state's numbers and lists as text without the locale. Numbers are
 * written with std::to_chars, and read with the text helpers or straight from a numeric var. Both
 * list readers start from their defaults and overwrite only the entries that forEachListEntry
 * visits, which is at most 16.
 */
#include "presets/StateText.h"

#include "tuning/TuningText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace tinar
{

namespace
{
// Entries after the sixteenth are never visited, so they are ignored.
constexpr int kListSize = 16;

std::string_view viewOf (const juce::String& text) noexcept
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

template <typename Value, typename... Format>
juce::String toCharsText (Value value, Format... format)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format...);
    // An error here means the text did not fit in the buffer; "0" is written in its place.
    if (result.ec != std::errc())
        return "0";
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

/** The pieces of a comma-separated list; an empty piece between two commas or after a trailing one counts. */
template <typename Visitor>
void forEachListEntry (std::string_view text, Visitor&& visit)
{
    int index = 0;
    // "1,,2" visits "1", "" and "2", and "1," visits "1" and "". Each empty piece still takes its
    // index.
    for (size_t start = 0; index < kListSize; ++index)
    {
        const size_t comma = text.find (',', start);
        visit (index, text.substr (start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

/** A list entry's number; `fallback` for a number that is not finite, 0 for no number at all. */
double readListEntry (std::string_view entry, double fallback)
{
    double value = 0.0;
    if (readLeadingFiniteDouble (entry, value))
        return value;

    // Not read as finite: either a spelled-out non-finite number or an overflow (which from_chars
    // recognises as numbers), or no number.
    auto body = trimWhitespace (entry);
    // The sign is dropped so that from_chars sees "+inf" as "inf"; from_chars does not accept a
    // leading '+'.
    if (! body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix (1);
    double ignored = 0.0;
    const auto result = std::from_chars (body.data(), body.data() + body.size(), ignored);
    // "1e999" gives result_out_of_range, so it counts as a number and takes `fallback`.
    const bool isNumber = result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
    return isNumber ? fallback : 0.0;
}
} // namespace

juce::String formatStateNumber (double value)
{
    const auto asFloat = static_cast<float> (value);
    // A float parameter's value widened to double, such as 0.1f, round-trips through float and so
    // prints as "0.1" instead of its long double digits.
    if (static_cast<double> (asFloat) == value)
        return toCharsText (asFloat);
    return toCharsText (value);
}

juce::String formatFixed3 (float value)
{
    return toCharsText (value, std::chars_format::fixed, 3);
}

std::optional<double> readStateNumber (const juce::var& value)
{
    double number = 0.0;
    if (value.isString())
    {
        if (! readPlainFiniteDouble (viewOf (value.toString()), number))
            return std::nullopt;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        // A bool var becomes 1.0 or 0.0.
        number = static_cast<double> (value);
    }
    else
    {
        return std::nullopt;
    }
    // A double var can itself hold NaN or infinity, so numeric vars are checked here as well as
    // text.
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

std::optional<int> readStateWholeNumber (const juce::var& value)
{
    const auto number = readStateNumber (value);
    // Both int limits are exact in a double, so the range test has no rounding: 2147483648 is
    // rejected.
    if (! number.has_value() || std::trunc (*number) != *number
        || *number < static_cast<double> (std::numeric_limits<int>::min())
        || *number > static_cast<double> (std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int> (*number);
}

void parseFloatList16 (const juce::String& text, float* dest, const float* defaults, float lo, float hi)
{
    // `defaults` must hold 16 values; any entry the list does not reach keeps its default.
    std::copy (defaults, defaults + kListSize, dest);
    if (text.isEmpty())
        return;
    forEachListEntry (viewOf (text), [&] (int i, std::string_view entry) {
        const double value = readListEntry (entry, defaults[i]);
        // The clamp is done in double before narrowing, so 1e300 becomes `hi` rather than a float
        // overflow.
        dest[i] = static_cast<float> (std::clamp (value, static_cast<double> (lo), static_cast<double> (hi)));
    });
}

void parseRatchetList16 (const juce::String& text, uint8_t* dest)
{
    std::fill (dest, dest + kListSize, uint8_t { 1 });
    if (text.isEmpty())
        return;
    forEachListEntry (viewOf (text), [dest] (int i, std::string_view entry) {
        // Whatever count ends as is clamped, so 0 or a negative gives 1 and 7 gives 3.
        int32_t count = 0;
        parseDecimalInt (entry, count);
        dest[i] = static_cast<uint8_t> (std::clamp (count, 1, 3));
    });
}

} // namespace tinar
