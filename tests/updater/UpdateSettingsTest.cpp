// The settings file and the bounded JSON reader it shares with the release check.
#include "UpdaterTestSupport.h"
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

struct Read { juce::int64 stamp; juce::String dismissed; };

Read readBack()
{
    const juce::ScopedLock sl (UpdateManager::getSettingsLock());
    Read r { -1, "unset" };
    UpdateManager::readSettings (r.stamp, r.dismissed);
    return r;
}

TEST (UpdateSettings, WrittenWholeWithKeysInOrderAndCrlf)
{
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        ASSERT_TRUE (UpdateManager::writeSettings (1765800000, "2.9.0"));
    }

    const auto file = UpdateManager::getSettingsFile();
    EXPECT_EQ (file.getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "/.config/KIVRA/kivra-tinar/settings.json");

    const auto bytes = test::readFileBytes (file);
    EXPECT_EQ (bytes, "{\r\n  \"lastCheckedTimestamp\": 1765800000,\r\n  \"dismissedVersion\": \"2.9.0\"\r\n}");
    EXPECT_NE (static_cast<unsigned char> (bytes[0]), 0xEF) << "no byte-order mark";

    const auto r = readBack();
    EXPECT_EQ (r.stamp, 1765800000);
    EXPECT_EQ (r.dismissed, "2.9.0");

    // Clearing keeps the time and empties only the version.
    UpdateManager::clearDismissedVersion();
    const auto cleared = readBack();
    EXPECT_EQ (cleared.stamp, 1765800000);
    EXPECT_EQ (cleared.dismissed, "");
}

TEST (UpdateSettings, TheSettingsAndWorkingFoldersArePrivateWhateverTheUmask)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    home.getChildFile (".config/KIVRA").deleteRecursively();
    home.getChildFile (".cache/KIVRA").deleteRecursively();

    // The mask is the process's own: nothing else in this test makes files while it is open.
    const auto previous = ::umask (0);
    bool written = false;
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        written = UpdateManager::writeSettings (1765800000, "2.9.0");
    }
    const auto work = UpdateManager::getTempFolder();
    int fd = -1, folderLockFd = -1;
    const auto job = work != juce::File() ? platform::makeHeldFolder (work, "job-", fd, folderLockFd) : juce::File();
    ::umask (previous);

    ASSERT_TRUE (written);
    ASSERT_NE (job, juce::File());
    const auto settings = UpdateManager::getSettingsFile();
    EXPECT_EQ (readBack().dismissed, "2.9.0");
    for (const auto& [f, mode] : { std::pair { settings.getParentDirectory().getParentDirectory(), 0700u },
                                   std::pair { settings.getParentDirectory(), 0700u }, std::pair { settings, 0600u },
                                   std::pair { work.getParentDirectory().getParentDirectory(), 0700u },
                                   std::pair { work, 0700u }, std::pair { job, 0700u },
                                   std::pair { job.getChildFile ("hold.lock"), 0600u } })
    {
        struct stat info {};
        ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0) << f.getFullPathName();
        EXPECT_EQ (info.st_mode & 0777, mode) << f.getFullPathName();
    }
    ::close (fd);
    ::close (folderLockFd);
    platform::deleteTree (job);

    // A folder others may write is refused, and the settings stay as they were.
    ASSERT_EQ (::chmod (settings.getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        EXPECT_TRUE (UpdateManager::writeSettings (1, "3.0.0")) << "the last folder is narrowed again, being ours";
    }
    ASSERT_EQ (::chmod (settings.getParentDirectory().getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
    {
        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        EXPECT_FALSE (UpdateManager::writeSettings (2, "3.1.0"));
    }
    EXPECT_EQ (readBack().dismissed, "3.0.0");
    ::chmod (settings.getParentDirectory().getParentDirectory().getFullPathName().toRawUTF8(), 0700);
}

TEST (UpdateSettings, DamagedFilesReadAsNothing)
{
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    const std::string oversized = "{\"lastCheckedTimestamp\": 5, \"dismissedVersion\": \"2.9.0\"" + std::string (BoundedJson::kMaxBytes, ' ') + "}";
    const std::string nested33 = "{\"lastCheckedTimestamp\": 5, \"x\": " + std::string (32, '[') + std::string (32, ']') + "}";

    struct Case { const char* name; std::string text; };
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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::writeSettingsText (c.text);
        const auto r = readBack();
        EXPECT_EQ (r.stamp, 0);
        EXPECT_EQ (r.dismissed, "");
    }

    UpdateManager::getSettingsFile().deleteFile();
    EXPECT_EQ (readBack().stamp, 0);

    // A FIFO under the name would block a plain read for good.
    ASSERT_EQ (::mkfifo (UpdateManager::getSettingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readBack().stamp, 0);
    UpdateManager::getSettingsFile().deleteFile();

    UpdateManager::getSettingsFile().createDirectory();
    EXPECT_EQ (readBack().stamp, 0);
    UpdateManager::getSettingsFile().deleteRecursively();
}

TEST (UpdateSettings, ValuesOfTheWrongKindAreClampedOrIgnored)
{
    constexpr auto maxI = std::numeric_limits<juce::int64>::max();
    constexpr auto minI = std::numeric_limits<juce::int64>::min();
    struct Case { std::string stamp; juce::int64 expected; };
    const Case cases[] = {
        { "1700000000", 1700000000 },         { "1e400", maxI },
        { "-1e400", minI },                   { "999999999999999999e9", maxI },
        { "-999999999999999999e9", minI },    { "9223372036854775807", 0 },   // refused whole: too many digits
        { "1.7e9", 1700000000 },              { "\"1700000000\"", 0 },
        { "{\"a\": 1}", 0 },                  { "true", 0 },
        { "null", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stamp);
        test::writeSettingsText ("{\"lastCheckedTimestamp\": " + c.stamp + ", \"dismissedVersion\": {\"v\": \"2.9.0\"}}");
        const auto r = readBack();
        EXPECT_EQ (r.stamp, c.expected);
        EXPECT_EQ (r.dismissed, "") << "an object is not a version text";
    }

    test::writeSettingsText ("{\"dismissedVersion\": \"  2.9.0 \"}");
    const auto r = readBack();
    EXPECT_EQ (r.stamp, 0);
    EXPECT_EQ (r.dismissed, "2.9.0");
}

TEST (BoundedJson, NestingCapCountsOnlyBracketsOutsideTexts)
{
    const std::string atCap = std::string (BoundedJson::kMaxDepth, '[') + std::string (BoundedJson::kMaxDepth, ']');
    const std::string pastCap = "[" + atCap + "]";
    const std::string bracketsInText = "{\"a\": \"" + std::string (1000, '[') + "\\\"" + std::string (1000, '{') + "\"}";

    juce::var v;
    EXPECT_TRUE (BoundedJson::parse (atCap.data(), atCap.size(), v));
    EXPECT_FALSE (BoundedJson::parse (pastCap.data(), pastCap.size(), v));
    EXPECT_TRUE (v.isVoid());
    ASSERT_TRUE (BoundedJson::parse (bracketsInText.data(), bracketsInText.size(), v));
    EXPECT_EQ (v["a"].toString().length(), 2001);

    const std::string withNul ("{\"a\": 1}\0", 9);
    EXPECT_FALSE (BoundedJson::parse (withNul.data(), withNul.size(), v));

    // Exactly at the size cap is read; one byte more is refused.
    std::string exact = "{\"a\": 1" + std::string (BoundedJson::kMaxBytes - 9, ' ') + "}";
    exact.push_back (' ');
    ASSERT_EQ (exact.size(), BoundedJson::kMaxBytes);
    EXPECT_TRUE (BoundedJson::parse (exact.data(), exact.size(), v));
    exact.push_back (' ');
    EXPECT_FALSE (BoundedJson::parse (exact.data(), exact.size(), v));
}

TEST (BoundedJson, NumbersWithMoreDigitsThanJuceReadsSafelyAreRefused)
{
    // JUCE adds an integer part up in an int64 and an exponent in an int: 19 and 10 digits overflow.
    const char* const refused[] = {
        "9999999999999999999", "-9999999999999999999", "9999999999999999999.5", "9999999999999999999e0",
        "0000000000000000001", "1e9999999999", "1e+9999999999", "1e-9999999999", "1.5E10000",
        "0.123456789012345678901234567890123",
    };
    const char* const read[] = {
        "999999999999999999", "-999999999999999999", "1e9999", "1e-9999", "1.5E+308",
        "0.12345678901234567890123456789012", "\"99999999999999999999999e99999999999\"",
    };

    juce::var v;
    for (const auto* number : refused)
    {
        SCOPED_TRACE (number);
        const auto text = std::string ("{\"a\": [1, ") + number + "]}";
        EXPECT_FALSE (BoundedJson::parse (text.data(), text.size(), v));
        EXPECT_TRUE (v.isVoid());
    }
    for (const auto* number : read)
    {
        SCOPED_TRACE (number);
        const auto text = std::string ("{\"a\": [1, ") + number + "]}";
        ASSERT_TRUE (BoundedJson::parse (text.data(), text.size(), v));
        EXPECT_EQ (v["a"].size(), 2);
    }
    EXPECT_EQ (BoundedJson::toInt64 (v["a"][1]), 0) << "a text stays a text";

    const std::string largest = "{\"a\": -999999999999999999}";
    ASSERT_TRUE (BoundedJson::parse (largest.data(), largest.size(), v));
    EXPECT_EQ (BoundedJson::toInt64 (v["a"]), -999999999999999999);
}

} // namespace
} // namespace tinar
