// The settings file and the bounded JSON reader it shares with the release check.
#include "UpdaterTestSupport.h"
#include "../tuning/LocaleParam.h"
#include "platform/PlatformFiles.h"
#include "updater/BoundedJson.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar
{
namespace
{

// Holds one read of the settings: the last-checked time and the dismissed version text.
struct Read { juce::int64 stamp; juce::String dismissed; };

// Reads under the same lock the writers take. The fields are seeded with -1 and "unset", values
// readSettings never returns, so any expectation of 0 or "" below proves that readSettings set the
// field itself rather than leaving it alone.
Read readBack()
{
    const juce::ScopedLock sl (UpdateManager::getSettingsLock());
    Read r { -1, "unset" };
    UpdateManager::readSettings (r.stamp, r.dismissed);
    return r;
}

// Checks the byte-exact form of the file: its path under the home folder, the key order, CRLF line
// ends, a two-space indent, no trailing line break and no byte-order mark. It then checks that
// clearing the version leaves the time alone.
TEST (UpdateSettings, WrittenWholeWithKeysInOrderAndCrlf)
{
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        // Every writeSettings call in these tests runs inside the settings lock, as readBack does.
        ASSERT_TRUE (UpdateManager::writeSettings (1765800000, "2.9.0"));
    }

    const auto file = UpdateManager::getSettingsFile();
    // The home folder here is the fresh one that makeFreshHome points HOME at, so the expected
    // path is inside the test root.
    EXPECT_EQ (file.getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "/.config/KIVRA/kivra-tinar/settings.json");

    const auto bytes = test::readFileBytes (file);
    // A change to spacing, key order or line ends fails here even if the JSON would still parse.
    EXPECT_EQ (bytes, "{\r\n  \"lastCheckedTimestamp\": 1765800000,\r\n  \"dismissedVersion\": \"2.9.0\"\r\n}");
    // 0xEF is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE (static_cast<unsigned char> (bytes[0]), 0xEF) << "no byte-order mark";

    // The read goes through the bounded reader, so this also confirms that the CRLF form is
    // accepted.
    const auto r = readBack();
    EXPECT_EQ (r.stamp, 1765800000);
    EXPECT_EQ (r.dismissed, "2.9.0");

    // Clearing keeps the time and empties only the version.
    UpdateManager::clearDismissedVersion();
    const auto cleared = readBack();
    EXPECT_EQ (cleared.stamp, 1765800000);
    EXPECT_EQ (cleared.dismissed, "");
}

// Round-trips every pair of the times and versions below through writeSettings and readSettings.
TEST (UpdateSettings, WhatThePlugInWritesReadsBack)
{
    // Times as a check writes them or keeps them, and versions a release may have: signed ones, so
    // without control characters.
    const juce::int64 stamps[] = { 0, 1, 1765800000, 4102444800, 999999999999999999, -1 };
    // The versions include the empty text, one with '-' and '+', several non-ASCII texts given as
    // UTF-8 bytes, and one with a quote, a backslash, a slash and an apostrophe, which the writer
    // must escape for the reader to get back the same text.
    const juce::String versions[] = {
        "", "2.9.0", "v2.10.0-beta+7", juce::String::fromUTF8 ("2.9.0-\xc3\x9f"), juce::String::fromUTF8 ("2.9.0-\xf0\x9f\x8e\xb5"),
        "2.9.0 \"q\" \\ / '", juce::String::fromUTF8 ("\xef\xbb\xbf" "2.9.0\xef\xbf\xbf"),
    };

    for (const auto stamp : stamps)
        for (const auto& version : versions)
        {
            // Labels each failure with the pair that caused it, since one loop covers 42 pairs.
            SCOPED_TRACE (juce::String (stamp) + " " + version);
            {
                const juce::ScopedLock sl (UpdateManager::getSettingsLock());
                ASSERT_TRUE (UpdateManager::writeSettings (stamp, version));
            }
            const auto r = readBack();
            EXPECT_EQ (r.stamp, stamp);
            // The expected value is the trimmed version: the reader drops blanks at either end, as
            // the last case of ValuesOfTheWrongKindAreClampedOrIgnored also shows.
            EXPECT_EQ (r.dismissed, version.trim());
        }
}

// Checks that every folder the updater creates is 0700 and every file 0600 even under a umask of
// 0. It then checks that a write is refused once a folder above the settings folder becomes
// writable by others.
TEST (UpdateSettings, TheSettingsAndWorkingFoldersArePrivateWhateverTheUmask)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Both trees are removed so that writeSettings, getTempFolder and makeHeldFolder must create
    // them again while the umask is 0. Folders left over from earlier tests would otherwise keep
    // their old modes and hide the check.
    home.getChildFile (".config/KIVRA").deleteRecursively();
    home.getChildFile (".cache/KIVRA").deleteRecursively();

    // The mask is the process's own: nothing else in this test makes files while it is open.
    const auto previous = ::umask (0);
    // With umask 0 nothing is masked off, so the modes checked below come only from what the code
    // asks for or sets itself.
    bool written = false;
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        written = UpdateManager::writeSettings (1765800000, "2.9.0");
    }
    const auto work = UpdateManager::getTempFolder();
    int fd = -1, folderLockFd = -1;
    // A job folder is made only when getTempFolder found a folder. Otherwise job stays empty and
    // the ASSERT below fails. The two descriptors stay open until the close calls further down.
    const auto job = work != juce::File() ? platform::makeHeldFolder (work, "job-", fd, folderLockFd) : juce::File();
    ::umask (previous);

    ASSERT_TRUE (written);
    ASSERT_NE (job, juce::File());
    const auto settings = UpdateManager::getSettingsFile();
    EXPECT_EQ (readBack().dismissed, "2.9.0");
    // Each entry pairs a path with its expected permission bits: the two settings folder levels
    // and the file, the two work folder levels, the job folder, and the hold.lock file inside it.
    for (const auto& [f, mode] : { std::pair { settings.getParentDirectory().getParentDirectory(), 0700u },
                                   std::pair { settings.getParentDirectory(), 0700u }, std::pair { settings, 0600u },
                                   std::pair { work.getParentDirectory().getParentDirectory(), 0700u },
                                   std::pair { work, 0700u }, std::pair { job, 0700u },
                                   std::pair { job.getChildFile ("hold.lock"), 0600u } })
    {
        struct stat info {};
        // lstat examines a symlink itself rather than what it points to, so a link in place of a
        // folder would show up as a wrong mode.
        ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0) << f.getFullPathName();
        // Masking with 0777 drops the file-type bits and keeps only the permission bits.
        EXPECT_EQ (info.st_mode & 0777, mode) << f.getFullPathName();
    }
    ::close (fd);
    ::close (folderLockFd);
    // The descriptors are closed before the tree is deleted, so nothing in the job folder is still
    // held open.
    platform::deleteTree (job);

    // A folder others may write is refused, and the settings stay as they were.
    ASSERT_EQ (::chmod (settings.getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        // Only the innermost folder has been made 0777 here, and this write is still expected to
        // succeed.
        EXPECT_TRUE (UpdateManager::writeSettings (1, "3.0.0")) << "the last folder is narrowed again, being ours";
    }
    // Now the folder one level up is opened to everyone, which is expected to make writeSettings
    // refuse.
    ASSERT_EQ (::chmod (settings.getParentDirectory().getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        EXPECT_FALSE (UpdateManager::writeSettings (2, "3.1.0"));
    }
    // The refused write of "3.1.0" must not touch the file, so the "3.0.0" from the accepted write
    // is still there.
    EXPECT_EQ (readBack().dismissed, "3.0.0");
    ::chmod (settings.getParentDirectory().getParentDirectory().getFullPathName().toRawUTF8(), 0700);
}

// Feeds malformed, oversized and non-file inputs through the settings path. Each must read as time
// 0 and an empty version, never the -1 and "unset" seeds from readBack.
TEST (UpdateSettings, DamagedFilesReadAsNothing)
{
    // Two hundred thousand brackets, far past the nesting cap of 32 levels.
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    // The two values are well formed, but the kMaxBytes blanks push the whole text past the size
    // cap, so it is refused even though its contents are valid.
    const std::string oversized = "{\"lastCheckedTimestamp\": 5, \"dismissedVersion\": \"2.9.0\"" + std::string (BoundedJson::kMaxBytes, ' ') + "}";
    // The object plus 32 arrays makes 33 levels, one past the 32 that the BoundedJson cases
    // accept.
    const std::string nested33 = "{\"lastCheckedTimestamp\": 5, \"x\": " + std::string (32, '[') + std::string (32, ']') + "}";
    // Builds a text from a valid settings object and a payload using the shared test helper, for
    // the three cases whose names say the payload sits behind a minus and a quote.
    const auto withHidden = [] (const std::string& value)
    {
        return test::withMembersHidingFromAScan ("{\"lastCheckedTimestamp\": 5, \"dismissedVersion\": \"2.9.0\"}", value);
    };

    struct Case { const char* name; std::string text; };
    // Even the truncated text holds a valid-looking time prefix, and it must still give 0, so
    // nothing is salvaged from a text that fails to parse whole.
    const Case cases[] = {
        { "truncated", "{\"lastCheckedTimestamp\": 17000, \"dismissedVers" },
        { "array", "[1, 2]" },
        { "text", "\"2.9.0\"" },
        { "number", "1700000000" },
        { "empty", "" },
        { "deeply nested", "{\"lastCheckedTimestamp\": 5, \"x\": " + deep + "}" },
        { "nested past the cap", nested33 },
        { "oversized", oversized },
        { "not UTF-8", "{\"lastCheckedTimestamp\": 5, \"dismissedVersion\": \"\xff\xfe\"}" },
        { "a minus before a quote", "{\"lastCheckedTimestamp\": -\"1, \"dismissedVersion\": \"2.9.0\"}" },
        { "40 levels behind a minus and a quote", withHidden (test::nestedArrays (40)) },
        { "60,000 levels behind a minus and a quote", withHidden (test::nestedArrays (60000)) },
        { "40 digits behind a minus and a quote", withHidden (std::string (40, '9')) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Writes the raw bytes directly, bypassing writeSettings, so the reader sees exactly this
        // text.
        test::writeSettingsText (c.text);
        const auto r = readBack();
        // Both fields are expected to be reset, not just left as they were, because readBack seeds
        // them with -1 and "unset".
        EXPECT_EQ (r.stamp, 0);
        EXPECT_EQ (r.dismissed, "");
    }

    // A missing file also reads as time 0.
    UpdateManager::getSettingsFile().deleteFile();
    EXPECT_EQ (readBack().stamp, 0);

    // A FIFO under the name would block a plain read for good.
    ASSERT_EQ (::mkfifo (UpdateManager::getSettingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    // The test would hang here if the reader opened the FIFO with a plain blocking read, so
    // returning 0 shows it declines without waiting.
    EXPECT_EQ (readBack().stamp, 0);
    UpdateManager::getSettingsFile().deleteFile();

    // A folder under the settings name must also read as nothing rather than fail in another way.
    UpdateManager::getSettingsFile().createDirectory();
    EXPECT_EQ (readBack().stamp, 0);
    // The folder is removed so that later tests can create the file again.
    UpdateManager::getSettingsFile().deleteRecursively();
}

// The object value for dismissedVersion must give an empty version in every case. Times that are
// out of range, but still within the digit caps and a double's range, are clamped to the int64
// limits. Non-numbers give 0.
TEST (UpdateSettings, ValuesOfTheWrongKindAreClampedOrIgnored)
{
    constexpr auto maxI = std::numeric_limits<juce::int64>::max();
    constexpr auto minI = std::numeric_limits<juce::int64>::min();
    struct Case { std::string stamp; juce::int64 expected; };
    // 999999999999999999e9 keeps within the digit caps, but its value of about 1e27 is past int64,
    // so it clamps to the maximum and its negative to the minimum. 1.7e9 is converted to exactly
    // 1700000000, and a quoted number stays a text and gives 0.
    const Case cases[] = {
        { "1700000000", 1700000000 },         { "1e400", 0 },                 // refused whole: past a double
        { "-1e400", 0 },                      { "999999999999999999e9", maxI },
        { "-999999999999999999e9", minI },    { "9223372036854775807", 0 },   // refused whole: too many digits
        { "1.7e9", 1700000000 },              { "\"1700000000\"", 0 },
        { "{\"a\": 1}", 0 },                  { "true", 0 },
        { "null", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stamp);
        // Only the time varies from case to case; the version is always the same object.
        test::writeSettingsText ("{\"lastCheckedTimestamp\": " + c.stamp + ", \"dismissedVersion\": {\"v\": \"2.9.0\"}}");
        const auto r = readBack();
        EXPECT_EQ (r.stamp, c.expected);
        EXPECT_EQ (r.dismissed, "") << "an object is not a version text";
    }

    // With no lastCheckedTimestamp key, the time reads as 0 while the version is still read and
    // trimmed.
    test::writeSettingsText ("{\"dismissedVersion\": \"  2.9.0 \"}");
    const auto r = readBack();
    EXPECT_EQ (r.stamp, 0);
    EXPECT_EQ (r.dismissed, "2.9.0");
}

// Runs a table of texts through BoundedJson::parse. Each either must be refused and leave the var
// void, or must be accepted and, where a form is given, serialise to that form.
TEST (BoundedJson, ReadsStrictJsonAndNothingElse)
{
    // Builds exactly `levels` nested objects. For example, levels 3 gives {"a": {"a": {}}}.
    const auto nestedObjects = [] (int levels)
    {
        std::string text;
        for (int i = 1; i < levels; ++i)
            text += "{\"a\": ";
        return text + "{}" + std::string (static_cast<size_t> (levels - 1), '}');
    };
    const auto digits = [] (size_t n) { return std::string (n, '9'); };
    // Makes n keys either in one object, or as n one-key objects in an array. The second form
    // shows that the key cap counts keys across the whole document, not per object.
    const auto keys = [] (int n, bool oneToAnObject)
    {
        std::string text = oneToAnObject ? "[" : "{";
        for (int i = 0; i < n; ++i)
            text += (i > 0 ? ", " : "") + std::string (oneToAnObject ? "{" : "") + "\"k" + std::to_string (i) + "\": 0" + (oneToAnObject ? "}" : "");
        return text + (oneToAnObject ? "]" : "}");
    };

    // What each text reads as, in JUCE's one-line form (empty: not compared); null when it is refused.
    struct Case { const char* name; std::string text; const char* reads; };
    // Taken together, the cases show that only an object or array is accepted at the top level;
    // blanks are space, tab, CR and LF; control bytes below 0x20 are refused raw while DEL is
    // accepted; an escaped U+0000 and lone surrogates are refused; a repeated key keeps its first
    // place and its last value; integers may have 18 digits, fractions 32 and exponents 4; and
    // underflow reads as 0.0 while overflow is refused.
    const Case cases[] = {
        { "a minus before a quote", "{\"zz\": -\"1}", nullptr },
        { "a minus before a letter", "[-x5]", nullptr },
        { "a minus before a blank", "[- 5]", nullptr },
        { "a minus before a bracket", "[-[999999999999999999]]", nullptr },
        { "a minus before a bracket, cut short", "[-[999999999999999999", nullptr },
        { "a minus alone", "[-]", nullptr },
        { "negative numbers", "[-5, -0, -0.5]", "[-5, 0, -0.5]" },
        { "a plus", "[+1]", nullptr },
        { "a leading zero", "[01]", nullptr },
        { "a negative leading zero", "[-01]", nullptr },
        { "no digit before the point", "[.5]", nullptr },
        { "no digit after the point", "[1.]", nullptr },
        { "no digit after the point, an exponent", "[1.e5]", nullptr },
        { "no exponent digit", "[1e]", nullptr },
        { "no exponent digit after its sign", "[1e+]", nullptr },
        { "hexadecimal", "[0x10]", nullptr },
        { "ordinary numbers", "[0, 12, 0.5, 1e2, 1E-2, 2.5e+1]", "[0, 12, 0.5, 100.0, 0.01, 25.0]" },
        { "a single-quoted key", "{'a': 1}", nullptr },
        { "a single-quoted text", "[\"a\", 'b']", nullptr },
        { "a trailing comma in an array", "[1, 2,]", nullptr },
        { "a trailing comma in an object", "{\"a\": 1,}", nullptr },
        { "a leading comma", "[,1]", nullptr },
        { "two commas", "[1,,2]", nullptr },
        { "a block comment", "[1 /* c */]", nullptr },
        { "a line comment", "// c\n[1]", nullptr },
        { "a hash comment", "[1] # c", nullptr },
        { "NaN", "[NaN]", nullptr },
        { "Infinity", "[Infinity]", nullptr },
        { "-Infinity", "[-Infinity]", nullptr },
        { "the literals", "[true, false, null]", "[true, false, null]" },
        { "a literal in capitals", "[True]", nullptr },
        { "a literal cut short", "[tru]", nullptr },
        { "a raw tab in a text", "[\"a\tb\"]", nullptr },
        { "a raw line break in a text", "[\"a\nb\"]", nullptr },
        { "a raw U+0001 in a text", "[\"a\x01" "b\"]", nullptr },
        { "a raw U+001F in a text", "[\"a\x1f" "b\"]", nullptr },
        { "a raw DEL in a text", "[\"a\x7f" "b\"]", "[\"a\\u007f" "b\"]" },
        { "escaped controls", "[\"a\\tb\\n\\u0001\"]", "[\"a\\tb\\n\\u0001\"]" },
        { "an escaped U+0000", "[\"a\\u0000b\"]", nullptr },
        { "a bell escape", "[\"\\a\"]", nullptr },
        { "an unknown escape", "[\"\\x\"]", nullptr },
        { "an escaped single quote", "[\"\\'\"]", nullptr },
        { "an escaped slash", "[\"\\/\"]", "[\"/\"]" },
        { "a lone high surrogate", "[\"\\ud800\"]", nullptr },
        { "a lone low surrogate", "[\"\\udc00\"]", nullptr },
        { "a high surrogate before a letter", "[\"\\ud800\\u0041\"]", nullptr },
        { "surrogates the wrong way round", "[\"\\udfff\\ud800\"]", nullptr },
        { "a raw surrogate", "[\"\xed\xa0\x80\"]", nullptr },
        { "a byte that is never UTF-8", "[\"\xff\"]", nullptr },
        { "a lone continuation byte", "[\"\x80\"]", nullptr },
        { "an overlong slash", "[\"\xc0\xaf\"]", nullptr },
        { "an overlong three-byte slash", "[\"\xe0\x80\xaf\"]", nullptr },
        { "a sequence cut short", "[\"\xe2\x82\"]", nullptr },
        { "past U+10FFFF", "[\"\xf4\x90\x80\x80\"]", nullptr },
        { "UTF-8 outside a text", "[1]\xc3\xa9", nullptr },
        { "a euro sign", "[\"\xe2\x82\xac\"]", "[\"\\u20ac\"]" },
        { "32 arrays deep", test::nestedArrays (32), "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]" },
        { "33 arrays deep", test::nestedArrays (33), nullptr },
        { "32 objects deep", nestedObjects (32), "" },
        { "33 objects deep", nestedObjects (33), nullptr },
        { "18 integer digits", "[" + digits (18) + "]", "[999999999999999999]" },
        { "19 integer digits", "[1" + std::string (18, '0') + "]", nullptr },
        { "18 integer digits, negative", "[-" + digits (18) + "]", "[-999999999999999999]" },
        { "19 integer digits, negative", "[-1" + std::string (18, '0') + "]", nullptr },
        { "20 integer digits", "[18446744073709551616]", nullptr },
        { "18 digits before a point", "[" + digits (18) + ".5]", "[1.0e18]" },
        { "19 digits before a point", "[" + digits (19) + ".5]", nullptr },
        { "32 digits after a point", "[0." + digits (32) + "]", "[1.0]" },
        { "33 digits after a point", "[0." + digits (33) + "]", nullptr },
        { "4 exponent digits", "[1e-1234, 1e0300]", "[0.0, 1.0e300]" },
        { "5 exponent digits", "[1e-12345]", nullptr },
        { "5 exponent digits, leading zeros", "[1e00300]", nullptr },
        { "1e9999", "[1e9999]", nullptr },
        { "-1e9999", "[-1e9999]", nullptr },
        { "1e-9999", "[1e-9999]", "[0.0]" },
        { "the largest double", "[1.7976931348623157e308]", "" },
        { "past the largest double", "[1.8e308]", nullptr },
        { "an empty text", "", nullptr },
        { "only blanks", " \t\r\n", nullptr },
        { "a NUL alone", std::string (1, '\0'), nullptr },
        { "a NUL after the text", std::string ("{\"a\": 1}\0", 9), nullptr },
        { "a NUL hiding more", std::string ("[1]\0[[[", 7), nullptr },
        { "a byte-order mark", "\xef\xbb\xbf{\"a\": 1}", nullptr },
        { "a form feed between values", "[1,\f2]", nullptr },
        { "a vertical tab between values", "[1,\v2]", nullptr },
        { "a no-break space between values", "[1,\xc2\xa0" "2]", nullptr },
        { "blanks around the text", " \r\n [1]\t ", "[1]" },
        { "a number alone", "1", nullptr },
        { "a negative number alone", "-1", nullptr },
        { "a text alone", "\"a\"", nullptr },
        { "true alone", "true", nullptr },
        { "null alone", "null", nullptr },
        { "two texts", "[1] [2]", nullptr },
        { "something after the text", "[1]x", nullptr },
        { "no colon", "{\"a\" 1}", nullptr },
        { "no value", "{\"a\":}", nullptr },
        { "a number for a key", "{1: 2}", nullptr },
        { "an open text", "[\"abc", nullptr },
        { "no comma", "[1 2]", nullptr },
        { "an unclosed array", "[1, 2", nullptr },
        { "empty containers", "[{}, []]", "[{}, []]" },
        { "a key twice", "{\"a\": 1, \"a\": 2}", "{\"a\": 2}" },
        { "a key twice keeps its first place", "{\"b\": 1, \"a\": 2, \"b\": 3}", "{\"b\": 3, \"a\": 2}" },
        { "an empty key", "{\"\": 1}", nullptr },
        { "4096 keys", keys (BoundedJson::kMaxKeys, false), "" },
        { "4097 keys", keys (BoundedJson::kMaxKeys + 1, false), nullptr },
        { "4097 keys, one to an object", keys (BoundedJson::kMaxKeys + 1, true), nullptr },
        { "a key given 4097 times", juce::String ("{" + juce::String::repeatedString ("\"a\": 0, ", BoundedJson::kMaxKeys) + "\"a\": 0}").toStdString(), nullptr },
        { "a U+0000 in a key", "{\"a\\u0000b\": 1}", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::var v;
        // The parser takes a pointer and a length, so the embedded NULs in the NUL cases are part
        // of the input rather than ending it.
        const bool read = BoundedJson::parse (c.text.data(), c.text.size(), v);
        EXPECT_EQ (read, c.reads != nullptr);
        // An empty expected string means the text only has to be accepted. Its serialised form is
        // not compared, as for the deep objects, the largest double and 4096 keys.
        if (read && c.reads != nullptr && *c.reads != 0)
        {
            // The true argument selects JUCE's one-line output, which is the form used in the
            // table.
            EXPECT_EQ (juce::JSON::toString (v, true), c.reads);
        }
        if (! read)
        {
            // A refused text must leave nothing behind in the var.
            EXPECT_TRUE (v.isVoid());
        }
    }

    juce::var largest;
    // 24 is the byte length of the literal, brackets included.
    ASSERT_TRUE (BoundedJson::parse ("[1.7976931348623157e308]", 24, largest));
    // The exact equality shows the largest double is read without rounding to a neighbour or to
    // infinity.
    EXPECT_EQ (static_cast<double> (largest[0]), std::numeric_limits<double>::max());

    // A pair of escapes is one character beyond the first plane, as its raw bytes are.
    const std::string music = "\xf0\x9f\x8e\xb5";
    // One text uses an escaped surrogate pair and the other the same character as four raw bytes;
    // both must give identical UTF-8.
    for (const auto& text : { std::string ("[\"\\ud83c\\udfb5\"]"), "[\"" + music + "\"]" })
    {
        SCOPED_TRACE (text);
        juce::var v;
        ASSERT_TRUE (BoundedJson::parse (text.data(), text.size(), v));
        EXPECT_EQ (std::string (v[0].toString().toRawUTF8()), music);
    }
}

// The parser hands on a number's text with the C locale's point in it, and reads it by strtod.
using BoundedJsonNumbers = test::LocaleParam;

// Repeats the reads at the digit caps for each locale the parameter supplies. The numbers must
// come out the same whatever decimal separator the locale uses.
TEST_P (BoundedJsonNumbers, ReadAlikeUnderEveryLocale)
{
    // The third and fourth numbers sit exactly at the 32-fraction-digit and 18-integer-digit caps.
    // They round to 1.0 and 1.0e18.
    const std::string atCaps = "[2.5, 1e-2, 0." + std::string (32, '9') + ", " + std::string (18, '9') + ".5]";
    juce::var v;
    ASSERT_TRUE (BoundedJson::parse (atCaps.data(), atCaps.size(), v));
    EXPECT_EQ (static_cast<double> (v[0]), 2.5);
    EXPECT_EQ (static_cast<double> (v[1]), 0.01);
    EXPECT_EQ (static_cast<double> (v[2]), 1.0);
    EXPECT_EQ (static_cast<double> (v[3]), 1.0e18);

    // One digit past either cap is refused under every locale as well.
    for (const auto& past : { "[0." + std::string (33, '9') + "]", "[" + std::string (19, '9') + ".5]" })
    {
        SCOPED_TRACE (past);
        EXPECT_FALSE (BoundedJson::parse (past.data(), past.size(), v));
    }

    // Under a locale whose decimal separator is a comma, a locale-following conversion could read
    // "1,5" as one number; here it must stay the two numbers 1 and 5.
    ASSERT_TRUE (BoundedJson::parse ("[1,5]", 5, v));
    EXPECT_EQ (juce::JSON::toString (v, true), "[1, 5]");
}

// Runs the test once for each locale the macro instantiates.
TINAR_INSTANTIATE_LOCALES (BoundedJsonNumbers);

// Checks that nesting is counted only for brackets outside texts, and that the size cap is exact
// to the byte.
TEST (BoundedJson, NestingCapCountsOnlyBracketsOutsideTexts)
{
    // Exactly kMaxDepth arrays, which is accepted; wrapping it once more gives one level past the
    // cap.
    const std::string atCap = std::string (BoundedJson::kMaxDepth, '[') + std::string (BoundedJson::kMaxDepth, ']');
    const std::string pastCap = "[" + atCap + "]";
    // 1000 '[' characters, an escaped quote and 1000 '{' characters make a single 2001-character
    // text. The escaped quote must not end the text, or the braces after it would count as
    // nesting.
    const std::string bracketsInText = "{\"a\": \"" + std::string (1000, '[') + "\\\"" + std::string (1000, '{') + "\"}";

    juce::var v;
    EXPECT_TRUE (BoundedJson::parse (atCap.data(), atCap.size(), v));
    EXPECT_FALSE (BoundedJson::parse (pastCap.data(), pastCap.size(), v));
    // v held the result from the accepted parse just above, so a refused parse clears a var that
    // already had a value.
    EXPECT_TRUE (v.isVoid());
    ASSERT_TRUE (BoundedJson::parse (bracketsInText.data(), bracketsInText.size(), v));
    EXPECT_EQ (v["a"].toString().length(), 2001);

    // The explicit length of 9 keeps the trailing NUL in the input, and a NUL after a complete
    // text is refused.
    const std::string withNul ("{\"a\": 1}\0", 9);
    EXPECT_FALSE (BoundedJson::parse (withNul.data(), withNul.size(), v));

    // Exactly at the size cap is read; one byte more is refused.
    std::string exact = "{\"a\": 1" + std::string (BoundedJson::kMaxBytes - 9, ' ') + "}";
    // "{\"a\": 1" is 7 bytes, then kMaxBytes - 9 blanks and "}" bring it to kMaxBytes - 1. This
    // one blank makes exactly kMaxBytes.
    exact.push_back (' ');
    ASSERT_EQ (exact.size(), BoundedJson::kMaxBytes);
    EXPECT_TRUE (BoundedJson::parse (exact.data(), exact.size(), v));
    exact.push_back (' ');
    // At kMaxBytes + 1 the same text is refused.
    EXPECT_FALSE (BoundedJson::parse (exact.data(), exact.size(), v));
}

TEST (BoundedJson, NumbersWithMoreDigitsThanTheCapsAreRefused)
{
    // 18 digits before the point, 32 after it and 4 in the exponent; and within a double's range.
    const char* const refused[] = {
        "9999999999999999999", "-9999999999999999999", "9999999999999999999.5", "9999999999999999999e0",
        "0000000000000000001", "1e9999999999", "1e+9999999999", "1e-9999999999", "1.5E10000",
        "0.123456789012345678901234567890123", "1e9999",
    };
    // The last entry is a quoted text, so the digit caps do not apply to it even though it looks
    // like a huge number.
    const char* const read[] = {
        "999999999999999999", "-999999999999999999", "1e-9999", "1.5E+308",
        "0.12345678901234567890123456789012", "\"99999999999999999999999e99999999999\"",
    };

    juce::var v;
    for (const auto* number : refused)
    {
        SCOPED_TRACE (number);
        // Each number is wrapped in an array inside an object, so the caps are checked away from
        // the top level too.
        const auto text = std::string ("{\"a\": [1, ") + number + "]}";
        EXPECT_FALSE (BoundedJson::parse (text.data(), text.size(), v));
        EXPECT_TRUE (v.isVoid());
    }
    for (const auto* number : read)
    {
        SCOPED_TRACE (number);
        const auto text = std::string ("{\"a\": [1, ") + number + "]}";
        ASSERT_TRUE (BoundedJson::parse (text.data(), text.size(), v));
        // Each accepted number sits second in a two-element array.
        EXPECT_EQ (v["a"].size(), 2);
    }
    // v still holds the last read case, whose second element is a text. toInt64 gives 0 for it
    // rather than parsing its digits.
    EXPECT_EQ (BoundedJson::toInt64 (v["a"][1]), 0) << "a text stays a text";

    // The 18-digit negative of the largest accepted magnitude must convert to int64 exactly.
    const std::string largest = "{\"a\": -999999999999999999}";
    ASSERT_TRUE (BoundedJson::parse (largest.data(), largest.size(), v));
    EXPECT_EQ (BoundedJson::toInt64 (v["a"]), -999999999999999999);
}

} // namespace
} // namespace tinar
