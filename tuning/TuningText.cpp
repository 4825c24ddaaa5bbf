/*
 * Turns tuning-file bytes into UTF-8 text and reads lines, whitespace and numbers from it without
 * consulting the C locale. decodeTuningFileBytes produces the text, splitLines and trimWhitespace
 * cut it, and the readers take numbers from the front of a piece of it. The integer and
 * floating-point readers skip leading whitespace the same way, and the three floating-point
 * readers share readDoublePrefix. That helper returns how many bytes it used, so callers can
 * either find the rest of the line or require that the whole text is the number.
 */
#include "tuning/TuningText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tinar
{

namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

std::string_view skipLeadingWhitespace (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && isTuningWhitespace (text[i]))
        ++i;
    return text.substr (i);
}

/** Reads a number at the start of text (after blanks and a sign); returns the bytes used, 0 when none. */
size_t readDoublePrefix (std::string_view text, double& value) noexcept
{
    const auto body = skipLeadingWhitespace (text);
    size_t i = 0;
    bool negative = false;
    // from_chars accepts no leading '+', so both signs are taken here and applied to the parsed
    // magnitude afterwards.
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        negative = body[i++] == '-';

    // from_chars would also read "inf" and "nan"; only digits or a point followed by a digit start a number.
    const bool startsNumber = i < body.size()
                              && (isDigit (body[i]) || (body[i] == '.' && i + 1 < body.size() && isDigit (body[i + 1])));
    if (! startsNumber)
        return 0;

    double parsed = 0.0;
    const char* first = body.data() + i;
    // The general format accepts fixed and exponent forms such as "1.5e3". A value too large for a
    // double gives result_out_of_range and is refused.
    const auto result = std::from_chars (first, body.data() + body.size(), parsed, std::chars_format::general);
    if (result.ec != std::errc() || ! std::isfinite (parsed))
        return 0;
    value = negative ? -parsed : parsed;
    // The count runs from the start of the original text and includes the skipped whitespace. For
    // "  -2.5x", from_chars ends 4 bytes into "-2.5x", and 2 skipped bytes make 6.
    return static_cast<size_t> (result.ptr - body.data()) + (text.size() - body.size());
}

constexpr unsigned char kBom[] = { 0xEF, 0xBB, 0xBF };

} // namespace

bool isValidUtf8 (std::string_view text) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        // Narrower second-byte ranges rule out the forms strict UTF-8 forbids. 0xE0 and 0xF0 would
        // otherwise allow overlong forms, 0xED would allow surrogates, and 0xF4 would allow values
        // past U+10FFFF. Starting two-byte leads at 0xC2 excludes overlong two-byte forms.
        unsigned lowest = 0x80, highest = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            length = 3;
            if (c == 0xE0)
                lowest = 0xA0;
            if (c == 0xED)
                highest = 0x9F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            length = 4;
            if (c == 0xF0)
                lowest = 0x90;
            if (c == 0xF4)
                highest = 0x8F;
        }
        else
            return false;

        // A sequence cut off by the end of the text fails here, before any of its later bytes are
        // read.
        if (n - i < length || s[i + 1] < lowest || s[i + 1] > highest)
            return false;
        for (size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}
bool isTuningWhitespace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimWhitespace (std::string_view text) noexcept
{
    text = skipLeadingWhitespace (text);
    size_t end = text.size();
    while (end > 0 && isTuningWhitespace (text[end - 1]))
        --end;
    return text.substr (0, end);
}

std::vector<std::string_view> splitLines (std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find_first_of ("\r\n", start);
        if (end == std::string_view::npos)
        {
            lines.push_back (text.substr (start));
            return lines;
        }
        lines.push_back (text.substr (start, end - start));
        // A carriage return followed by a line feed is one line end, so "a\r\nb" gives "a" and "b"
        // rather than an empty line between them.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

bool readLeadingInt64 (std::string_view text, int64_t& value, bool& overflowed) noexcept
{
    const auto body = skipLeadingWhitespace (text);
    size_t i = 0;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        negative = body[i++] == '-';
    if (i >= body.size() || ! isDigit (body[i]))
        return false;

    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t acc = 0;
    bool saturated = false;
    for (; i < body.size() && isDigit (body[i]); ++i)
    {
        const int digit = body[i] - '0';
        // acc * 10 - digit stays at or above kMin only while acc is at least (kMin + digit) / 10,
        // which rounds toward zero. Once saturated, the remaining digits are still consumed but
        // ignored.
        if (saturated || acc < (kMin + digit) / 10)
            saturated = true;
        else
            acc = acc * 10 - digit;
    }

    if (negative)
        value = saturated ? kMin : acc;
    else if (saturated || acc == kMin)
    {
        value = std::numeric_limits<int64_t>::max();
        saturated = true;
    }
    else
        value = -acc;
    overflowed = saturated;
    return true;
}

bool parseDecimalInt (std::string_view text, int32_t& value) noexcept
{
    int64_t wide = 0;
    bool overflowed = false;
    if (! readLeadingInt64 (text, wide, overflowed))
        return false;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    // The value saturates to the int32 range, and the int64 overflow flag is dropped.
    value = static_cast<int32_t> (wide < lo ? lo : (wide > hi ? hi : wide));
    return true;
}

bool readLeadingFiniteDouble (std::string_view text, double& value) noexcept
{
    return readDoublePrefix (text, value) > 0;
}

bool readLeadingFiniteDouble (std::string_view text, double& value, std::string_view& rest) noexcept
{
    const size_t used = readDoublePrefix (text, value);
    if (used == 0)
        return false;
    rest = text.substr (used);
    return true;
}

bool readPlainFiniteDouble (std::string_view text, double& value) noexcept
{
    const auto trimmed = trimWhitespace (text);
    double parsed = 0.0;
    // readDoublePrefix must use every byte of the trimmed text, so "1.5 cents" is refused.
    if (trimmed.empty() || readDoublePrefix (trimmed, parsed) != trimmed.size())
        return false;
    value = parsed;
    return true;
}

std::string lowerAscii (std::string_view text)
{
    std::string lowered (text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return lowered;
}

std::string decodeTuningFileBytes (std::string_view bytes)
{
    if (bytes.size() >= 3 && static_cast<unsigned char> (bytes[0]) == kBom[0]
        && static_cast<unsigned char> (bytes[1]) == kBom[1] && static_cast<unsigned char> (bytes[2]) == kBom[2])
        bytes.remove_prefix (3);

    // Valid UTF-8 text, with any byte-order mark already removed, is returned unchanged.
    if (isValidUtf8 (bytes))
        return std::string (bytes);

    std::string text;
    // Each input byte becomes at most two output bytes.
    text.reserve (bytes.size() * 2);
    for (const char byte : bytes)
    {
        const auto c = static_cast<unsigned char> (byte);
        if (c < 0x80)
        {
            text.push_back (byte);
            continue;
        }
        // A Latin-1 byte equals the code point of the same value, written as two UTF-8 bytes. The
        // lead byte is 0xC2 or 0xC3 from the top two bits, and the second is 0x80 plus the low six
        // bits, so 0xE9 becomes 0xC3 0xA9.
        text.push_back (static_cast<char> (0xC0 | (c >> 6)));
        text.push_back (static_cast<char> (0x80 | (c & 0x3F)));
    }
    return text;
}

} // namespace tinar
