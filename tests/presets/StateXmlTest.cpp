/*
 * Tests the state XML reader and the state text helpers. isWellFormedStateXml is checked against a
 * table of accepted and refused documents. It is also checked against limits on nesting depth,
 * node count, attribute count and the copying work of long values. parseStateXml must read back
 * every reference JUCE's writer makes, and readStateChunk must honour the length in a chunk's
 * header. The number helpers must round-trip floats exactly and refuse non-numbers. The list
 * helpers must clamp entries or fill bad ones from defaults.
 */
#include "presets/StateText.h"
#include "presets/StateXml.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tinar;
using namespace tinar::test;

TEST (StateXml, WellFormednessTable)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    // Beyond the usual XML rules, the table refuses any DOCTYPE or ENTITY, even one inside a
    // comment. It refuses processing instructions anywhere but before the root. It refuses an XML
    // declaration anywhere but first, after optional blanks or a byte-order mark. Comments after
    // the root are still accepted.
    const Case cases[] = {
        { "one line with declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A b=\"1\"><C d='2'/></A>", true },
        { "JUCE's file form", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<A b=\"1\"\n   c=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x263A;\">\n  <C/>\n</A>\n", true },
        { "byte-order mark, comments, a processing instruction, CDATA",
          "\xEF\xBB\xBF<!-- c --><?pi x?><A>text <![CDATA[<raw>]]><!-- c --></A>\n<!-- end -->", true },
        { "UTF-8 text", "<A b=\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5\">\xC3\xA4</A>", true },
        // JUCE's parser ends a name at a character outside ASCII that the locale calls a blank.
        { "a tag name outside ASCII", "<A><\xC3\xA4/></A>", false },
        { "an attribute name with an ideographic space", "<A b\xE3\x80\x80=\"1\"/>", false },
        { "no root", "<?xml version=\"1.0\"?>", false },
        { "empty", "", false },
        { "DOCTYPE", "<!DOCTYPE A><A/>", false },
        { "ENTITY inside a comment", "<!-- <!ENTITY x \"y\"> --><A/>", false },
        { "unknown entity", "<A b=\"&x;\"/>", false },
        { "bare ampersand", "<A>a & b</A>", false },
        { "character number 0", "<A b=\"&#0;\"/>", false },
        { "character number beyond Unicode", "<A b=\"&#x110000;\"/>", false },
        { "invalid UTF-8", "<A b=\"\xC3\x28\"/>", false },
        { "surrogate in UTF-8", "<A b=\"\xED\xA0\x80\"/>", false },
        { "control character", "<A b=\"\x01\"/>", false },
        { "zero byte", std::string ("<A b=\"\0\"/>", 10), false },
        { "tab, CR and LF are fine", "<A\tb=\"1\"\r\n/>", true },
        { "unquoted attribute", "<A b=1/>", false },
        { "attribute without a blank before it", "<A b=\"1\"c=\"2\"/>", false },
        { "attribute twice", "<A b=\"1\" b=\"2\"/>", false },
        { "less-than in a value", "<A b=\"<\"/>", false },
        { "quote left open", "<A b=\"1/>", false },
        { "tag cut short", "<A><B c=\"1\"</A>", false },
        { "end tag of another name", "<A><B></A></B>", false },
        { "end tag missing", "<A><B/>", false },
        { "two roots", "<A/><B/>", false },
        { "text before the root", "x<A/>", false },
        { "text after the root", "<A/>x", false },
        { "CDATA end in text", "<A>]]></A>", false },
        { "comment left open", "<A><!-- </A>", false },
        { "name starting with a digit", "<1A/>", false },
        { "declaration after a byte-order mark, instructions before the root",
          "\xEF\xBB\xBF<?xml version=\"1.0\"?><?a?><!-- c --><?xml-stylesheet href=\"x\"?><A/>", true },
        // JUCE's parser skips an instruction in content as if it were a blank and then backs up to
        // it: the text after it makes it loop for ever.
        { "instruction before text", "<A><?a?>x</A>", false },
        { "instruction before a child", "<A><?a?><B/></A>", false },
        { "instruction before the end tag", "<A><?a?></A>", false },
        { "instruction in a nested element", "<A><B><C><?a?>x</C></B></A>", false },
        { "instruction after the root", "<A/><?a?>", false },
        { "instruction in a tag", "<A <?a?> b=\"1\"/>", false },
        { "declaration after blanks", " \n\t<?xml version=\"1.0\"?><A/>", true },
        { "declaration after a comment", "<!-- c --><?xml version=\"1.0\"?><A/>", false },
        { "declaration after an instruction", "<?a?><?xml version=\"1.0\"?><A/>", false },
        { "declaration inside the root", "<A><?xml version=\"1.0\"?></A>", false },
        { "declaration in capitals", "<?XML version=\"1.0\"?><A/>", false },
        { "instruction target glued to its text", "<?a\"b\"?><A/>", false },
        { "instruction left open", "<?a <A/>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedStateXml (c.text), c.accepted) << c.what;

    // Thirty-two nested elements pass. Wrapping them once more, to 33 levels, is refused.
    std::string deep;
    for (int i = 0; i < 32; ++i)
        deep += "<a>";
    for (int i = 0; i < 32; ++i)
        deep += "</a>";
    EXPECT_TRUE (isWellFormedStateXml (deep));
    EXPECT_FALSE (isWellFormedStateXml ("<a>" + deep + "</a>"));
}

TEST (StateXml, SizesBeyondAnyStateAreRefused)
{
    // A state holds about 130 elements and a dozen attributes on its root.
    const auto root = [] (const std::string& attributes, const std::string& content) {
        return "<A" + attributes + ">" + content + "</A>";
    };
    const auto repeated = [] (const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const auto attributes = [] (int from, int count) {
        std::string text;
        for (int i = from; i < from + count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return text;
    };
    // The root with 4095 children passes, and with 4096 it fails, so the count limit lies between
    // 4096 and 4097 nodes counting the root.
    EXPECT_TRUE (isWellFormedStateXml (root ("", repeated ("<B/>", 4095))));
    EXPECT_FALSE (isWellFormedStateXml (root ("", repeated ("<B/>", 4096))));
    // JUCE's parser makes elements of CDATA sections and of text between markup.
    EXPECT_FALSE (isWellFormedStateXml (root ("", repeated ("<B/>", 2048) + repeated ("<![CDATA[]]>", 2048))));
    // Each text run between children counts as a node, so 2048 children with 2048 runs reach the
    // refused count.
    EXPECT_FALSE (isWellFormedStateXml (root ("", repeated ("<B/>x", 2048))));
    EXPECT_TRUE (isWellFormedStateXml (root ("", repeated ("<B/>\n  ", 4095)))); // blanks are no text

    // Sixty-four attributes on one element pass, and 65 are refused.
    EXPECT_TRUE (isWellFormedStateXml (root (attributes (0, 64), "")));
    EXPECT_FALSE (isWellFormedStateXml (root (attributes (0, 65), "")));
    // 128 children with 64 attributes each give 8192 attributes in all, which pass. One more on
    // the root is refused although the root holds only one, so the limit also counts attributes
    // across the whole document.
    std::string wide;
    for (int i = 0; i < 128; ++i)
        wide += "<B" + attributes (i * 64, 64) + "/>";
    EXPECT_TRUE (isWellFormedStateXml (root ("", wide)));
    EXPECT_FALSE (isWellFormedStateXml (root (" z=\"1\"", wide)));

    // JUCE's parser copies a value so far at each reference it reads in it. It reads only "&amp;",
    // "&lt;" and the value's own quote: the others come to it as the characters they stand for.
    const std::string megabyte (1 << 20, 'x');
    // After a megabyte of value, 256 references of a kind the parser reads are refused and 200
    // pass. The limit on copied bytes lies between those counts.
    EXPECT_FALSE (isWellFormedStateXml (root (" b=\"" + megabyte + repeated ("&amp;", 256) + "\"", "")));
    EXPECT_FALSE (isWellFormedStateXml (root (" b=\"" + megabyte + repeated ("&lt;", 256) + "\"", "")));
    EXPECT_FALSE (isWellFormedStateXml (root (" b='" + megabyte + repeated ("&apos;", 256) + "'", "")));
    EXPECT_TRUE (isWellFormedStateXml (root (" b=\"" + megabyte + repeated ("&amp;", 200) + "\"", "")));
    // These references, including &apos; inside double quotes, are not the kinds the parser reads,
    // so they cost no copy and even 100000 repeats pass.
    EXPECT_TRUE (isWellFormedStateXml (root (" b=\"" + megabyte + repeated ("&#10;&gt;&apos;&#x263A;", 100000) + "\"", "")));
    // Text content is not bounded this way: 100000 &amp; after a megabyte of text pass.
    EXPECT_TRUE (isWellFormedStateXml (root ("", megabyte + repeated ("&amp;", 100000))));
}

TEST (StateXml, ValuesReadBackAsWritten)
{
    // Each kind of reference JUCE's writer makes, in values of either quote and in text.
    const std::string tricky = "a&amp;b&lt;c&gt;d&quot;e&apos;f&#10;g&#13;&#10;h&#9;i&#x263A;&#128512;&#1;j";
    // The same string sits in a double-quoted value, a single-quoted value and as text, so each of
    // the three readers sees every reference.
    const auto xml = parseStateXml ("<A b=\"" + tricky + "\" c='" + tricky + "'>" + tricky + "</A>");
    ASSERT_NE (xml, nullptr);
    const auto expected = juce::String::fromUTF8 ("a&b<c>d\"e'f\ng\r\nh\ti\xE2\x98\xBA\xF0\x9F\x98\x80\x01j");
    EXPECT_TRUE (xml->getStringAttribute ("b") == expected);
    EXPECT_TRUE (xml->getStringAttribute ("c") == expected);
    EXPECT_TRUE (xml->getAllSubText() == expected) << xml->getAllSubText().toStdString();

    // What JUCE writes, whatever the characters, reads back the same.
    juce::XmlElement written ("A");
    juce::String all;
    // Every character from 1 to 0x7FF goes into one value, so the writer must escape whatever it
    // escapes. The read must then equal what was written.
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        all += juce::String::charToString (c);
    written.setAttribute ("all", all + juce::String::fromUTF8 ("\xF0\x9F\x8E\xB5 \"'&<>"));
    written.createNewChildElement ("B")->setAttribute ("c", "'\"");
    const auto text = written.toString().toStdString();
    const auto read = parseStateXml (text);
    ASSERT_NE (read, nullptr);
    // With false, isEquivalentTo also requires the attributes in the same order.
    EXPECT_TRUE (read->isEquivalentTo (&written, false));
}

TEST (StateXml, ChunkHeader)
{
    const std::string xml = "<?xml version=\"1.0\"?> <A b=\"1\"/>";
    const auto good = chunkAround (xml);
    EXPECT_NE (readStateChunk (good.getData(), static_cast<int> (good.getSize())), nullptr);

    // A length beyond the data takes the bytes there are (here: without the closing zero byte).
    auto longLength = good;
    longLength.setSize (8 + xml.size());
    // Raising the byte at offset 4 makes the header's stated length exceed the data actually
    // there.
    static_cast<uint8_t*> (longLength.getData())[4] += 100;
    const auto taken = readStateChunk (longLength.getData(), static_cast<int> (longLength.getSize()));
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->getStringAttribute ("b"), "1");

    // The length names the XML: trailing bytes after it are not read.
    auto trailing = good;
    trailing.append ("JUCEPrivateData\x01\x02", 17);
    EXPECT_NE (readStateChunk (trailing.getData(), static_cast<int> (trailing.getSize())), nullptr);

    // Eight bytes are only the header, with no XML, and are refused, as are a null pointer and a
    // negative size.
    EXPECT_EQ (readStateChunk (good.getData(), 8), nullptr);
    EXPECT_EQ (readStateChunk (nullptr, 100), nullptr);
    EXPECT_EQ (readStateChunk (good.getData(), -1), nullptr);
    // A length one short cuts the document.
    auto shorter = good;
    // With the stated length one byte short, the last character of the XML is cut off and the rest
    // does not parse.
    static_cast<uint8_t*> (shorter.getData())[4] -= 1;
    EXPECT_EQ (readStateChunk (shorter.getData(), static_cast<int> (shorter.getSize())), nullptr);
}

TEST (StateText, NumbersReadBackExactlyAndAreShort)
{
    EXPECT_EQ (formatStateNumber (3.2f), "3.2");
    EXPECT_EQ (formatStateNumber (255.0), "255");
    EXPECT_EQ (formatStateNumber (-0.355f), "-0.355");
    EXPECT_EQ (formatStateNumber (0.1), "0.1"); // a double that is no float keeps its own shortest form
    std::mt19937 random (7);
    std::uniform_real_distribution<float> any (-500.0f, 500.0f);
    for (int i = 0; i < 2000; ++i)
    {
        // Every third value is scaled by 2^-30, so magnitudes below about 5e-7 are round-tripped
        // too.
        const float v = i % 3 == 0 ? std::ldexp (any (random), -30) : any (random);
        const auto back = readStateNumber (formatStateNumber (v));
        ASSERT_TRUE (back.has_value());
        // Compared exactly after the cast: the short text must still name the same float.
        EXPECT_EQ (static_cast<float> (*back), v);
    }

    // Always three decimals, rounded, carrying into the whole part, so 1.9996 gives 2.000.
    EXPECT_EQ (formatFixed3 (0.5f), "0.500");
    EXPECT_EQ (formatFixed3 (1.0f), "1.000");
    EXPECT_EQ (formatFixed3 (0.1234f), "0.123");
    EXPECT_EQ (formatFixed3 (1.9996f), "2.000");
    EXPECT_EQ (formatFixed3 (1.0e-9f), "0.000");
}

TEST (StateText, ReadingNumbers)
{
    struct Case
    {
        juce::var value;
        std::optional<double> number;
        std::optional<int> whole;
    };
    // readStateNumber allows blanks around a number and exponents. It refuses trailing text, a
    // comma decimal, the empty string, NaN, infinities and overflow such as 1e999.
    // readStateWholeNumber also needs an integral value, so 7.0 gives 7 and 3.5 nothing. 1e12 is a
    // number but gives no whole one.
    const Case cases[] = {
        { "3.2", 3.2, std::nullopt }, { " 7 ", 7.0, 7 }, { "-3", -3.0, -3 }, { "7.0", 7.0, 7 }, { "1e1", 10.0, 10 },
        { "3.5", 3.5, std::nullopt }, { "abc", std::nullopt, std::nullopt }, { "3abc", std::nullopt, std::nullopt },
        { "3,2", std::nullopt, std::nullopt }, { "", std::nullopt, std::nullopt }, { "nan", std::nullopt, std::nullopt },
        { "inf", std::nullopt, std::nullopt }, { "1e999", std::nullopt, std::nullopt }, { "1e12", 1e12, std::nullopt },
        { 12, 12.0, 12 }, { 2.5, 2.5, std::nullopt }, { std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt },
        { juce::var(), std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        EXPECT_EQ (readStateNumber (c.value), c.number);
        EXPECT_EQ (readStateWholeNumber (c.value), c.whole);
    }
}

TEST (StateText, Lists)
{
    float defaults[16];
    for (int i = 0; i < 16; ++i)
        defaults[i] = 0.5f + static_cast<float> (i) * 0.01f;
    struct Case
    {
        const char* text;
        std::vector<float> expectedStart; // the rest are the defaults
    };
    // Entries are clamped into the bounds passed (1.7 to 1, -1 to 0). Empty or non-numeric entries
    // become 0.0 here, which is also the lower bound. Non-finite or overflowing ones take the
    // default at their position, as do all positions past the text.
    const Case cases[] = {
        { "", {} },
        { "0.2,1.7", { 0.2f, 1.0f } },
        { "-1,0.25", { 0.0f, 0.25f } },
        { " 0.3,,0.4", { 0.3f, 0.0f, 0.4f } },   // an empty entry is no number
        { "abc,0.1", { 0.0f, 0.1f } },
        { "nan,inf,-inf,1e999,0.7", { defaults[0], defaults[1], defaults[2], defaults[3], 0.7f } },
        { "0.1,", { 0.1f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        float out[16];
        parseFloatList16 (c.text, out, defaults, 0.0f, 1.0f);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (out[i], i < c.expectedStart.size() ? c.expectedStart[i] : defaults[i]) << i;
    }
    float out[16];
    // Entries after the sixteenth are ignored. With an upper bound of 100 nothing is clamped, so
    // the last slot holds 15.
    parseFloatList16 ("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", out, defaults, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ (out[15], 15.0f);

    uint8_t ratchets[16];
    // Ratchets are truncated and held in 1 to 3. 0 gives 1, 5 gives 3 and 2.7 gives 2.
    // Non-numbers, NaN and missing positions give 1.
    parseRatchetList16 ("0,5,2,abc,nan,2.7", ratchets);
    const uint8_t expected[16] = { 1, 3, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (ratchets[i], expected[i]) << i;
}
