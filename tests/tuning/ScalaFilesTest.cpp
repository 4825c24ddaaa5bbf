/*
 * Tests the Scala scale reader parseScalaScale and the keyboard mapping reader
 * parseKeyboardMapping, with the parameterised fixtures running each text test once per
 * instantiated locale. Texts that parse are checked field by field. Texts that should fail are
 * checked for a false return, a non-empty reason, and a target left exactly as it was. The files
 * committed beside the tests are read as raw bytes and passed through decodeTuningFileBytes before
 * parsing. Each file is then rewritten with every line end in kLineEnds, and the results must
 * match the first parse exactly.
 */
#include "tuning/ScalaFiles.h"
#include "tuning/TuningText.h"

#include "tuning/LocaleParam.h"
#include "tuning/TuningFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace tinar;

namespace
{
// The inverse of centsOfRatio: 1200 cents gives 2.0, and 701.955 gives about 1.5.
double ratioOfCents (double cents)
{
    return std::pow (2.0, cents / 1200.0);
}

// A valid scale with a distinctive name and ratios, so that any write made by a failing parse
// shows up in expectUntouched.
Scale untouchedMarker()
{
    Scale s;
    s.name = "previous";
    s.ratios = { 1.25, 2.0 };
    s.valid = true;
    return s;
}

void expectUntouched (const Scale& s)
{
    EXPECT_EQ (s.name, "previous");
    EXPECT_EQ (s.ratios, (std::vector<double> { 1.25, 2.0 }));
    EXPECT_TRUE (s.valid);
}
} // namespace

struct ScalaScaleLocales : test::LocaleParam {};
TINAR_INSTANTIATE_LOCALES (ScalaScaleLocales);

TEST_P (ScalaScaleLocales, ReadsPitchesAsCentsRatiosAndWholeNumbers)
{
    struct Case
    {
        const char* text;
        const char* name;
        std::vector<double> ratios;
    };
    // The cases show these rules. The first non-comment line is the name, kept with its
    // surrounding blanks. Lines starting with '!' are skipped. Text after a number is ignored.
    // Pitches beyond the count are dropped. A count of 0 still gives a valid scale with no ratios.
    // A pitch with a point is read as cents, so "0." gives 1.0. A pitch with a slash, or a whole
    // number, is read as a ratio. A cents value as small as -1e-300 rounds to a ratio of 1.
    const Case cases[] = {
        { "Fifths\n3\n701.955\n3/2\n2\n", "Fifths", { ratioOfCents (701.955), 1.5, 2.0 } },
        { "! c.scl\n!\n  Named with blanks \n 2\n! a comment between pitches\n  -50.0  \n\n 2/1 octave\n",
          "  Named with blanks ", { ratioOfCents (-50.0), 2.0 } },
        { "Words after\n2\n100.0 cents and words\n7/4\tharmonic seventh\n", "Words after", { ratioOfCents (100.0), 1.75 } },
        { "Extra pitches\n3\n1/1\n9/8\n5/4\n4/3\n3/2\n", "Extra pitches", { 1.0, 1.125, 1.25 } },
        { "CRLF\r\n2\r\n+386.3137\r\n2\r\n", "CRLF", { ratioOfCents (386.3137), 2.0 } },
        { "Empty\n0\n", "Empty", {} },
        { "Big numbers\n2\n9223372036854775807/9223372036854775807\n3/2junk\n", "Big numbers", { 1.0, 1.5 } },
        { "Signs\n2\n+3/+2\n+2\n", "Signs", { 1.5, 2.0 } },
        { "Tiny cents\n1\n-1.0e-300\n", "Tiny cents", { 1.0 } },
        { "Count words\n2 notes\n0.\n2\n", "Count words", { 1.0, 2.0 } },
        { "Comma cents\n1\n701,955\n", "Comma cents", { 701.0 } }, // no point: the whole number 701
    };
    for (const auto& c : cases)
    {
        // Tags every failure inside this iteration with the input text, because all the cases
        // share one loop.
        SCOPED_TRACE (c.text);
        Scale s;
        ASSERT_TRUE (parseScalaScale (c.text, s));
        EXPECT_TRUE (s.valid);
        EXPECT_EQ (s.name, c.name);
        ASSERT_EQ (s.ratios.size(), c.ratios.size());
        for (size_t i = 0; i < s.ratios.size(); ++i)
            EXPECT_NEAR (s.ratios[i], c.ratios[i], 1e-12 * c.ratios[i]) << "pitch " << i;
    }
}

TEST_P (ScalaScaleLocales, BadTextsFailAndLeaveTheScaleAlone)
{
    // The failing cases cover a missing or unreadable count, a negative count, a count of 4097,
    // and too few pitches once comments are skipped. They also cover ratios that are zero or
    // negative, or have a zero or missing denominator. Cents that make the ratio non-finite or
    // zero also fail. For example, 2^(2e6/1200) overflows, and its opposite underflows to 0.
    const char* cases[] = {
        "",
        "! only comments\n! here\n",
        "One line\n",
        "Truncated\n3\n100.0\n200.0\n",
        "Truncated by comments\n2\n100.0\n! 200.0\n",
        "\nBlank before count\n1\n2\n",           // the blank line is the count line
        "No count\nabc\n1/1\n",
        "Negative count\n-1\n",
        "Count 4097\n4097\n",
        "Huge count\n99999999999999999999\n",
        "Zero ratio\n1\n0/1\n",
        "Negative ratio\n1\n-3/2\n",
        "Zero denominator\n1\n3/0\n",
        "No denominator\n1\n3/\n",
        "Word\n1\nabc\n",
        "Zero\n1\n0\n",
        "Negative whole\n1\n-2\n",
        "NaN cents\n1\nnan.\n",
        "Inf cents\n1\n.inf\n",
        "Overflowing cents\n1\n1e400.0\n",
        "Huge cents\n1\n2e6.\n",             // 2^(2e6/1200) overflows to infinity
        "Huge negative cents\n1\n-2e6.\n",   // and its opposite rounds to 0
    };
    for (const char* text : cases)
    {
        Scale s = untouchedMarker();
        std::string reason;
        // PrintToString shows the case with its escapes, so invisible characters in the failing
        // text stay readable.
        EXPECT_FALSE (parseScalaScale (text, s, &reason)) << testing::PrintToString (text);
        // On failure the parser must also explain itself through the reason out-parameter.
        EXPECT_FALSE (reason.empty()) << testing::PrintToString (text);
        expectUntouched (s);
    }
}

TEST (ScalaScaleFiles, CommittedFilesParse)
{
    {
        Scale s;
        ASSERT_TRUE (parseScalaScale (decodeTuningFileBytes (test::readTuningFileBytes ("bom-crlf.scl")), s));
        // The name is compared byte for byte, so decodeTuningFileBytes must give exactly these
        // bytes.
        EXPECT_EQ (s.name, "Septimal sketch \xE2\x80\x93 5 notes");
        const std::vector<double> expected { ratioOfCents (100.0), 7.0 / 6.0, 1.5, ratioOfCents (968.826), 2.0 };
        ASSERT_EQ (s.ratios.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (s.ratios[i], expected[i], 1e-12);
    }
    {
        Scale s;
        ASSERT_TRUE (parseScalaScale (decodeTuningFileBytes (test::readTuningFileBytes ("latin1.scl")), s));
        EXPECT_EQ (s.name, "P\xC3\xA9log approximation (Latin-1)");
        // These are the same cents as the seven-tone entry in ReferenceScales.h.
        const double cents[] = { 120, 270, 540, 670, 785, 955, 1200 };
        ASSERT_EQ (s.ratios.size(), std::size (cents));
        for (size_t i = 0; i < s.ratios.size(); ++i)
            EXPECT_NEAR (s.ratios[i], ratioOfCents (cents[i]), 1e-12);
    }
}

TEST (ScalaScaleFiles, AClassicMacFileWithCarriageReturnsOnlyParses)
{
    Scale s;
    std::string reason;
    // The reason is streamed into the assertion so that a failed parse reports why it failed.
    ASSERT_TRUE (parseScalaScale (decodeTuningFileBytes (test::readTuningFileBytes ("mac-cr.scl")), s, &reason)) << reason;
    EXPECT_EQ (s.name, "1/4-comma meantone, saved on a classic Mac OS");
    // This file mixes both pitch forms. Entries 4 and 8 are written as ratios (1.25 and 25/16),
    // and the rest as cents.
    const std::vector<double> expected { ratioOfCents (76.049),     ratioOfCents (193.15686),  ratioOfCents (310.26471),
                                         1.25,                      ratioOfCents (503.42157),  ratioOfCents (579.47057),
                                         ratioOfCents (696.57843),  25.0 / 16.0,               ratioOfCents (889.73529),
                                         ratioOfCents (1006.84314), ratioOfCents (1082.89214), 2.0 };
    ASSERT_EQ (s.ratios.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (s.ratios[i], expected[i], 1e-12) << i;
}

// The ratios are compared with EXPECT_EQ rather than a tolerance, so the line-end style must not
// change number parsing even in the last bit.
TEST (ScalaScaleFiles, EveryLineEndReadsAlike)
{
    for (const char* file : { "bom-crlf.scl", "latin1.scl", "mac-cr.scl" })
    {
        const auto text = decodeTuningFileBytes (test::readTuningFileBytes (file));
        Scale original;
        ASSERT_TRUE (parseScalaScale (text, original)) << file;
        for (const char* ending : test::kLineEnds)
        {
            SCOPED_TRACE (std::string (file) + " with " + testing::PrintToString (ending));
            Scale s;
            std::string reason;
            ASSERT_TRUE (parseScalaScale (test::withLineEnds (text, ending), s, &reason)) << reason;
            EXPECT_EQ (s.name, original.name);
            EXPECT_EQ (s.ratios, original.ratios);
        }
    }
}

//==============================================================================
namespace
{
/** A ".kbm" text from its seven header values and its mapping lines. */
std::string kbm (const std::vector<std::string>& header, const std::vector<std::string>& mapping = {})
{
    // The text opens and separates with '!' comment lines so every generated file also exercises
    // comment skipping. Each line ends with LF.
    std::string text = "! generated\n";
    for (const auto& h : header)
        text += h + "\n";
    text += "! mapping\n";
    for (const auto& m : mapping)
        text += m + "\n";
    return text;
}
} // namespace

struct KeyboardMappingLocales : test::LocaleParam {};
TINAR_INSTANTIATE_LOCALES (KeyboardMappingLocales);

TEST_P (KeyboardMappingLocales, ReadsHeaderClampsAndMapping)
{
    struct Case
    {
        std::string text;
        int32_t size, first, last, middle, reference;
        double referenceHz;
        int32_t octave;
        std::vector<int32_t> mapping;
    };
    // The header order is map size, first note, last note, middle note, reference note, reference
    // frequency and octave degree. The mapping entries "x", "X", "xx", "abc" and -1 all read as
    // -1, meaning unmapped. The second case shows clamping: size 200 becomes 128, a last note of
    // 20 below the first note of 36 becomes 36, middle 130 becomes 127, and reference -5 becomes
    // 0. A missing mapping is padded with -1 up to the map size. A frequency followed by a word
    // still reads, and a negative octave degree is kept.
    const Case cases[] = {
        { kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, { "0", "x", "2", "X", "4", "5", "xx", "7", "-1", "9", "abc", "11" }),
          12, 0, 127, 60, 69, 440.0, 12, { 0, -1, 2, -1, 4, 5, -1, 7, -1, 9, -1, 11 } },
        { kbm ({ "200", "36", "20", "130", "-5", "432.5", "7" }), 128, 36, 36, 127, 0, 432.5, 7, std::vector<int32_t> (128, -1) },
        { kbm ({ "0", "0", "127", "60", "69", "261.6256 Hz", "0" }), 0, 0, 127, 60, 69, 261.6256, 0, {} },
        { kbm ({ "4", "0", "127", "60", "69", "440", "-3" }, { "3 trailing words", "+1", "2" }), 4, 0, 127, 60, 69, 440.0, -3, { 3, 1, 2, -1 } },
        // 32-bit overflows: header values saturate before their clamp; such mapping entries leave the key unmapped.
        { kbm ({ "99999999999", "-99999999999", "99999999999", "4294967356", "-4294967227", "440", "99999999999" },
              { "2147483647", "2147483648", "99999999999999999999" }),
          128, 0, 127, 127, 0, 440.0, INT32_MAX,
          [] { std::vector<int32_t> m (128, -1); m[0] = INT32_MAX; return m; }() },
        { "\r\n  3\r\n0\r\n127\r\n60\r\n69\r\n440.0\r\n3\r\n\r\n ! comment\r\n 0 \r\n\r\n2\r\n", 3, 0, 127, 60, 69, 440.0, 3, { 0, 2, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        KeyboardMapping m;
        // Preset values must be replaced, not merged. The case with size 0 expects an empty
        // mapping, which proves the stale {5, 5} was cleared.
        m.octaveDegree = 99;
        m.mapping = { 5, 5 };
        ASSERT_TRUE (parseKeyboardMapping (c.text, m));
        EXPECT_TRUE (m.loaded);
        EXPECT_EQ (m.mapSize, c.size);
        EXPECT_EQ (m.firstNote, c.first);
        EXPECT_EQ (m.lastNote, c.last);
        EXPECT_EQ (m.middleNote, c.middle);
        EXPECT_EQ (m.referenceNote, c.reference);
        // EXPECT_DOUBLE_EQ allows a few ULPs, so decimal parsing need not be bit-exact here.
        EXPECT_DOUBLE_EQ (m.referenceFrequency, c.referenceHz);
        EXPECT_EQ (m.octaveDegree, c.octave);
        EXPECT_EQ (m.mapping, c.mapping);
    }
}

TEST_P (KeyboardMappingLocales, BadTextsFailAndLeaveTheMappingAlone)
{
    // References of 1 Hz or less, negative, NaN, infinite or overflowing values are all rejected.
    // So is a header of only six values, or one with a word where a number is expected.
    const std::string cases[] = {
        "",
        kbm ({ "12", "0", "127", "60", "69", "440.0" }),          // six header lines
        kbm ({ "twelve", "0", "127", "60", "69", "440.0", "12" }),
        kbm ({ "12", "0", "127", "", "69", "440.0", "12" }),      // an empty line is dropped: only six remain
        kbm ({ "12", "0", "127", "60", "A4", "440.0", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "1", "12" }),        // a reference of 1 Hz
        kbm ({ "12", "0", "127", "60", "69", "1.0", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "0.5", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "-440", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "nan", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "inf", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "1e400", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "Hz", "12" }),
        kbm ({ "12", "0", "127", "60", "69", "440.0", "octave" }),
    };
    for (const auto& text : cases)
    {
        KeyboardMapping m;
        // These preset fields must survive a failed parse unchanged, and loaded must stay false.
        m.mapSize = 7;
        m.octaveDegree = 5;
        m.mapping = { 1, 2 };
        std::string reason;
        EXPECT_FALSE (parseKeyboardMapping (text, m, &reason)) << text;
        EXPECT_FALSE (reason.empty()) << text;
        EXPECT_EQ (m.mapSize, 7);
        EXPECT_EQ (m.octaveDegree, 5);
        EXPECT_EQ (m.mapping, (std::vector<int32_t> { 1, 2 }));
        EXPECT_FALSE (m.loaded);
    }
}

TEST (KeyboardMappingFiles, CommittedFileParses)
{
    KeyboardMapping m;
    ASSERT_TRUE (parseKeyboardMapping (decodeTuningFileBytes (test::readTuningFileBytes ("wide.kbm")), m));
    EXPECT_EQ (m.mapSize, 128); // the file says 200
    EXPECT_EQ (m.middleNote, 60);
    EXPECT_EQ (m.octaveDegree, 12);
    ASSERT_EQ (m.mapping.size(), 128u);
    const std::vector<int32_t> first { 0, -1, 2, -1, 4, 5, -1, 7, -1, 9, -1, 11 };
    EXPECT_EQ (std::vector<int32_t> (m.mapping.begin(), m.mapping.begin() + 12), first);
    for (size_t i = 12; i < m.mapping.size(); ++i)
        EXPECT_EQ (m.mapping[i], -1) << i;
}

TEST (KeyboardMappingFiles, EveryLineEndReadsAlike)
{
    const auto text = decodeTuningFileBytes (test::readTuningFileBytes ("wide.kbm"));
    KeyboardMapping original;
    ASSERT_TRUE (parseKeyboardMapping (text, original));
    for (const char* ending : test::kLineEnds)
    {
        SCOPED_TRACE (testing::PrintToString (ending));
        KeyboardMapping m;
        std::string reason;
        ASSERT_TRUE (parseKeyboardMapping (test::withLineEnds (text, ending), m, &reason)) << reason;
        EXPECT_EQ (m.mapSize, original.mapSize);
        EXPECT_EQ (m.firstNote, original.firstNote);
        EXPECT_EQ (m.lastNote, original.lastNote);
        EXPECT_EQ (m.middleNote, original.middleNote);
        EXPECT_EQ (m.referenceNote, original.referenceNote);
        // Here referenceFrequency is compared exactly, unlike the header test, so every line-end
        // variant must parse to the same double.
        EXPECT_EQ (m.referenceFrequency, original.referenceFrequency);
        EXPECT_EQ (m.octaveDegree, original.octaveDegree);
        EXPECT_EQ (m.mapping, original.mapping);
    }
}
