/*
 * Checks the text helpers used to read tuning files, with table-driven cases that each pair an
 * input with its expected result and print the failing input. Lines are split, whitespace is
 * trimmed, integers and doubles are parsed, raw file bytes are decoded and ASCII is lowered. The
 * two number-parsing tests are parameterised on test::LocaleParam through
 * TINAR_INSTANTIATE_LOCALES, so the same cases run once for each parameter it supplies. Where a
 * parser can refuse its input, its output argument is seeded with a sentinel, which shows that a
 * refused read leaves it untouched.
 */
#include "tuning/TuningText.h"

#include "tuning/LocaleParam.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace tinar;

// Each line end closes one piece, so n ends give n + 1 pieces: "" gives one empty line, and a
// trailing end gives a trailing empty line. For "a\r\r\nb", the lone CR closes "a", the CR LF pair
// closes an empty line, and "b" remains.
TEST (SplitLines, CutsAtLineFeedsCarriageReturnsAndTheirPairs)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "", { "" } },
        { "a", { "a" } },
        { "a\n", { "a", "" } },
        { "a\r\nb\r\n", { "a", "b", "" } },
        { "a\rb\r", { "a", "b", "" } },      // classic Mac OS line ends
        { "a\r\r\nb", { "a", "", "b" } },   // a CR, then a CR LF pair
        { "a\n\rb", { "a", "", "b" } },      // LF CR is two ends, not one
        { "a\r\rb", { "a", "", "b" } },
        { "\n\n", { "", "", "" } },
        { "\r", { "", "" } },
        { "x\ny\r", { "x", "y", "" } },
        { "a\nb\rc\r\nd", { "a", "b", "c", "d" } }, // mixed, as a file edited on several systems
    };
    for (const auto& c : cases)
    {
        // Each piece is converted to std::string before the comparison, so the element type only
        // has to be convertible to it.
        const auto lines = splitLines (c.text);
        // ASSERT_EQ returns from the test on a count mismatch, so the index loop below never reads
        // past the end of either vector.
        ASSERT_EQ (lines.size(), c.lines.size()) << testing::PrintToString (c.text);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ (std::string (lines[i]), c.lines[i]) << testing::PrintToString (c.text) << " line " << i;
    }
}

// Vertical tab and form feed are not trimmed, so the second input comes back unchanged, while a
// run of spaces alone trims to an empty string.
TEST (TrimWhitespace, TrimsOnlySpaceTabCarriageReturnAndLineFeed)
{
    EXPECT_EQ (trimWhitespace (" \t\r\n a b \r\n\t "), "a b");
    EXPECT_EQ (trimWhitespace ("\v a \f"), "\v a \f");
    EXPECT_EQ (trimWhitespace ("   "), "");
}

struct DecimalIntLocales : test::LocaleParam {};
TINAR_INSTANTIATE_LOCALES (DecimalIntLocales);

// Spaces and tabs are skipped, one optional sign is read, and digits are read up to the first
// non-digit: "0012x" gives 12 and "3.9" gives 3. Values outside the 32-bit range clamp to
// INT32_MAX or INT32_MIN, and input with no digit, such as "-" or "+-1", is refused.
TEST_P (DecimalIntLocales, ReadsLeadingDigitsAndSaturatesTo32Bits)
{
    struct Case
    {
        const char* text;
        bool read;
        int32_t value;
    };
    const Case cases[] = {
        { "12", true, 12 },
        { "  \t-7 keys", true, -7 },
        { "+5", true, 5 },
        { "0012x", true, 12 },
        { "3.9", true, 3 },
        { "2147483647", true, INT32_MAX },
        { "2147483648", true, INT32_MAX },         // saturates, never wraps to a negative count
        { "-2147483649", true, INT32_MIN },
        { "99999999999999999999999", true, INT32_MAX }, // beyond 64 bits as well
        { "-99999999999999999999999", true, INT32_MIN },
        { "", false, 0 },
        { "abc", false, 0 },
        { "-", false, 0 },
        { "+-1", false, 0 },
        { "\v5", false, 0 },                       // vertical tab is not whitespace here
        { "x5", false, 0 },
    };
    for (const auto& c : cases)
    {
        // 4242 is a sentinel: a refused read must leave v as it was, so the expected value falls
        // back to 4242 rather than 0.
        int32_t v = 4242;
        EXPECT_EQ (parseDecimalInt (c.text, v), c.read) << c.text;
        EXPECT_EQ (v, c.read ? c.value : 4242) << c.text;
    }
}

// The exact 64-bit extremes are read without overflow, and one step past either end clamps to that
// end and sets the flag.
TEST (ReadLeadingInt64, TellsWhenItSaturated)
{
    struct Case
    {
        const char* text;
        int64_t value;
        bool overflowed;
    };
    const Case cases[] = {
        { "9223372036854775807", INT64_MAX, false },
        { "-9223372036854775808", INT64_MIN, false },
        { "9223372036854775808", INT64_MAX, true },
        { "-9223372036854775809", INT64_MIN, true },
    };
    for (const auto& c : cases)
    {
        int64_t v = 0;
        // The flag is seeded with the opposite of the expected result, so the test only passes if
        // the function writes the flag in both directions.
        bool overflowed = ! c.overflowed;
        ASSERT_TRUE (readLeadingInt64 (c.text, v, overflowed)) << c.text;
        EXPECT_EQ (v, c.value) << c.text;
        EXPECT_EQ (overflowed, c.overflowed) << c.text;
    }
}

struct FiniteDoubleLocales : test::LocaleParam {};
TINAR_INSTANTIATE_LOCALES (FiniteDoubleLocales);

// The leading reader accepts trailing text after the number ("440.0Hz" gives 440), while the plain
// reader requires the whole text, apart from surrounding whitespace, to be the number. Both refuse
// nan, infinities, values that overflow to infinity such as 1e400, and a lone sign or point.
TEST_P (FiniteDoubleLocales, ReadsPointDecimalsAndRejectsWhatIsNotFinite)
{
    struct Case
    {
        const char* text;
        bool leading; // read as a leading number
        bool plain;   // the whole text is the number
        double value;
    };
    const Case cases[] = {
        { "701.955", true, true, 701.955 },
        { " +701.955 ", true, true, 701.955 },
        { "-3.5e2", true, true, -350.0 },
        { ".5", true, true, 0.5 },
        { "5.", true, true, 5.0 },
        { "1200", true, true, 1200.0 },
        { "701,955", true, false, 701.0 },   // a comma never is a decimal point
        { "440.0Hz", true, false, 440.0 },
        { "1e5x", true, false, 1e5 },
        { "#>-1 % 100.0", false, false, 0.0 },
        { "nan", false, false, 0.0 },
        { "-inf", false, false, 0.0 },
        { "infinity", false, false, 0.0 },
        { "1e400", false, false, 0.0 },
        { "-1e400", false, false, 0.0 },
        { "", false, false, 0.0 },
        { "+", false, false, 0.0 },
        { ".", false, false, 0.0 },
        { "abc", false, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        // Both outputs start at -1.0, and each must keep that value when its reader refuses the
        // text.
        double leading = -1.0, plain = -1.0;
        EXPECT_EQ (readLeadingFiniteDouble (c.text, leading), c.leading) << c.text;
        EXPECT_EQ (readPlainFiniteDouble (c.text, plain), c.plain) << c.text;
        EXPECT_DOUBLE_EQ (leading, c.leading ? c.value : -1.0) << c.text;
        EXPECT_DOUBLE_EQ (plain, c.plain ? c.value : -1.0) << c.text;
    }
}

// A byte order mark is dropped only when it is complete, and valid UTF-8 passes through unchanged.
// Bytes that are not valid UTF-8 are read as Latin-1 and re-encoded as UTF-8.
TEST (DecodeTuningFileBytes, DropsTheByteOrderMarkAndReadsInvalidUtf8AsLatin1)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "\xEF\xBB\xBFwith mark", "with mark" },
        { "\xEF\xBB\xBF", "" },
        { "\xEF\xBB", "\xC3\xAF\xC2\xBB" },                   // half a mark is Latin-1
        { "P\xC3\xA9log \xE2\x80\x93 ok", "P\xC3\xA9log \xE2\x80\x93 ok" },
        { "P\xE9log", "P\xC3\xA9log" },                       // Latin-1 e acute
        { "\xEF\xBB\xBFP\xE9log", "P\xC3\xA9log" },
        { "\xC0\xAF", "\xC3\x80\xC2\xAF" },                   // an overlong slash is not UTF-8
        { "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80" },       // nor is a surrogate
        { "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80" }, // nor anything above U+10FFFF
        { "ok \xF0\x9F\x8E\xB5", "ok \xF0\x9F\x8E\xB5" },
        { "cut \xE2\x80", "cut \xC3\xA2\xC2\x80" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decodeTuningFileBytes (c.bytes), c.text) << testing::PrintToString (c.bytes);
}

// Only the letters A to Z are lowered; the bytes of a multi-byte UTF-8 letter pass through
// untouched.
TEST (LowerAscii, LowersOnlyAToZ)
{
    EXPECT_EQ (lowerAscii ("[EXACT Tuning] \xC3\x89"), "[exact tuning] \xC3\x89");
}
