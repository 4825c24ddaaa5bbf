// The release check against a loopback HTTPS service: versions, manifests, hostile replies.
#include "LoopbackConnectProxy.h"
#include "LoopbackServiceTest.h"
#include "RefusedCurlOption.h"
#include "updater/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <memory>

namespace tinar
{
namespace
{

using Access = UpdateManagerTestAccess;
using test::ScriptedReply;
using test::TestEntry;

// Each row gives the text, whether it parses, and the three numbers expected, with 0s for invalid
// text. The rows show that outer blanks and one leading v or V are accepted, that a missing patch
// counts as 0, and that -pre and +build suffixes are dropped. They also show that four parts,
// empty parts, a lone number, a trailing dot, a value above 2147483647 and signs or blanks inside
// are refused.
TEST (UpdateVersion, ParsesTheReleaseVersionShapes)
{
    struct Case { const char* text; bool valid; int major, minor, patch; };
    const Case cases[] = {
        { "2.8.0", true, 2, 8, 0 },          { "  v2.8.0-beta+7 ", true, 2, 8, 0 }, { "V 3.1", true, 3, 1, 0 },
        { "2.8", true, 2, 8, 0 },            { "2.8.0+build.5", true, 2, 8, 0 },    { "2147483647.0.1", true, 2147483647, 0, 1 },
        { "2.8.0.1", false, 0, 0, 0 },       { "2.x", false, 0, 0, 0 },             { "2..8", false, 0, 0, 0 },
        { "2", false, 0, 0, 0 },             { "", false, 0, 0, 0 },                { "2.8.", false, 0, 0, 0 },
        { "2147483648.0.0", false, 0, 0, 0 }, { "99999999999999999999.1", false, 0, 0, 0 },
        { "-2.8.0", false, 0, 0, 0 },        { "2.+8.0", false, 0, 0, 0 },          { "2.8.0 ", true, 2, 8, 0 },
        { "2. 8.0", false, 0, 0, 0 },        { "vv2.8.0", false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto v = UpdateManager::parseVersion (c.text);
        EXPECT_EQ (v.valid, c.valid) << c.text;
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
        EXPECT_EQ (v.patch, c.patch) << c.text;
    }

    // Parts compare as numbers, one by one, so 2.7.10 is newer than 2.7.5 and 3.0 beats 2.99.99,
    // while equal versions are not newer.
    const auto newer = [] (const char* a, const char* b) { return UpdateManager::parseVersion (a).isNewerThan (UpdateManager::parseVersion (b)); };
    EXPECT_TRUE (newer ("2.8.0", "2.7.5"));
    EXPECT_TRUE (newer ("2.7.10", "2.7.5"));
    EXPECT_TRUE (newer ("3.0", "2.99.99"));
    EXPECT_FALSE (newer ("2.7.5", "2.7.5"));
    EXPECT_FALSE (newer ("2.7.4", "2.7.5"));

    // Shown with one "v", however the signed text begins.
    for (const char* text : { "2.8.0", "v2.8.0", "V2.8.0", " v 2.8.0 " })
        EXPECT_EQ (UpdateManager::versionLabel (text), "v2.8.0") << text;
    EXPECT_EQ (UpdateManager::versionLabel ("vv2.8.0"), "vv2.8.0") << "only one is taken off";
}

// The message holds the slug, version, entry key, file name, lower-cased digest, size, address,
// date and changelog, one per line in that order. r.slug is set to other text, yet the first line
// is still kivra-tinar, so that field is not what gets signed.
TEST (ReleaseSignature, VerifiesOnlyTheSignedEntryByTheConfiguredKey)
{
    test::TestReleaseSigner signer, other;
    UpdateManager::ReleaseInfo r;
    r.version = "2.8.0";
    r.entryKey = "linux";
    r.fileName = "kivra-tinar-2.8.0.zip";
    r.sha256 = juce::String::repeatedString ("AB", 32);
    r.fileSize = 1234;
    r.url = "https://updates.example.org/files/kivra-tinar-2.8.0.zip";
    r.releasedAt = "2026-12-01";
    r.changelog = "Better bells.\n\nFewer clicks.";
    r.slug = "not signed";
    const auto message = ReleaseSignature::buildMessage (r);
    EXPECT_EQ (message, "kivra-tinar\n2.8.0\nlinux\nkivra-tinar-2.8.0.zip\n" + juce::String::repeatedString ("ab", 32)
                            + "\n1234\nhttps://updates.example.org/files/kivra-tinar-2.8.0.zip\n2026-12-01\nBetter bells.\n\nFewer clicks.");

    const auto signature = signer.sign (message);
    // 128 hex characters are the 64 bytes of an Ed25519 signature, and the checks below depend on
    // that length.
    ASSERT_EQ (signature.length(), 128);
    EXPECT_TRUE (ReleaseSignature::verify (signer.getPublicKeyHex(), message, signature));
    // Hex case does not matter for either the key or the signature.
    EXPECT_TRUE (ReleaseSignature::verify (signer.getPublicKeyHex().toUpperCase(), message, signature.toUpperCase()));
    EXPECT_FALSE (ReleaseSignature::verify (other.getPublicKeyHex(), message, signature));
    EXPECT_FALSE (ReleaseSignature::verify (signer.getPublicKeyHex(), message + " ", signature));
    // Shifting by one byte keeps 128 characters but changes the content, and dropping one
    // character leaves an odd length; an empty key or a non-hex key never verifies.
    EXPECT_FALSE (ReleaseSignature::verify (signer.getPublicKeyHex(), message, signature.substring (2) + "00"));
    EXPECT_FALSE (ReleaseSignature::verify (signer.getPublicKeyHex(), message, signature.dropLastCharacters (1)));
    EXPECT_FALSE (ReleaseSignature::verify ({}, message, signature));
    EXPECT_FALSE (ReleaseSignature::verify (juce::String::repeatedString ("zz", 32), message, signature));
}

using UpdateCheck = test::LoopbackServiceTest;

// A snapshot that an automatic check with nothing to report must leave untouched; expectUnchanged
// checks it afterwards.
UpdateSnapshot before()
{
    UpdateSnapshot s;
    s.state = UpdateState::upToDate;
    s.statusText = "before";
    return s;
}

void expectUnchanged (const UpdateSnapshot& s)
{
    EXPECT_EQ (s.state, UpdateState::upToDate);
    EXPECT_EQ (s.statusText, "before");
    EXPECT_FALSE (s.release.valid);
    EXPECT_FALSE (s.promptVisible);
}

TEST_F (UpdateCheck, ASignedNewerLinuxReleaseIsOffered)
{
    serveManifest (test::makeManifest (signer, "2.8.0", goodEntry()));

    // The time is taken before the check, so the stored check time can be compared with it to
    // within five seconds.
    const auto nowSeconds = juce::Time::currentTimeMillis() / 1000;
    const auto s = check (true);
    EXPECT_EQ (s.state, UpdateState::available);
    EXPECT_EQ (s.statusText, "Update v2.8.0 available");
    EXPECT_TRUE (s.promptVisible);
    EXPECT_FALSE (s.versionDismissed);
    EXPECT_TRUE (s.release.valid);
    EXPECT_EQ (s.release.version, "2.8.0");
    EXPECT_EQ (s.release.slug, "kivra-tinar");
    EXPECT_EQ (s.release.releasedAt, "2026-12-01");
    EXPECT_EQ (s.release.changelog, "Better bells.");
    EXPECT_EQ (s.release.url, goodEntry().url);
    EXPECT_EQ (s.release.fileName, "kivra-tinar-2.8.0.zip");
    EXPECT_EQ (s.release.sha256, goodEntry().sha256);
    EXPECT_EQ (s.release.fileSize, 1234);
    EXPECT_EQ (s.release.signature.length(), 128);

    // Exactly one request is sent, for the slug's latest.json; it asks for JSON and carries the
    // user agent line.
    const auto requests = server->getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (juce::String (requests[0]).startsWith ("GET /api/plugins/kivra-tinar/latest.json HTTP/1.1\r\n"));
    EXPECT_TRUE (juce::String (requests[0]).containsIgnoreCase ("\r\nAccept: application/json"));
    EXPECT_TRUE (juce::String (requests[0]).contains (test::kUserAgentLine)) << requests[0];

    // readSettings is called with the settings lock held, as in every settings read in these
    // tests.
    const juce::ScopedLock sl (UpdateManager::getSettingsLock());
    juce::int64 stamp = 0;
    juce::String dismissed;
    UpdateManager::readSettings (stamp, dismissed);
    EXPECT_NEAR (static_cast<double> (stamp), static_cast<double> (nowSeconds), 5.0);
}

// Each case sets the proxy variables only for its one check, then counts the CONNECT tunnels
// through the proxy and the requests that reach the real service.
TEST_F (UpdateCheck, BehindAProxyAsDirectly)
{
    test::LoopbackConnectProxy proxy;
    ASSERT_TRUE (proxy.isRunning());
    // A proxy that answers TLS itself: its certificate is no certificate of the service's.
    const auto manifest = test::makeManifest (signer, "2.8.0", goodEntry());
    ScriptedReply good;
    good.body = manifest;
    // The impostor serves the same good manifest with a certificate the client does not trust, so
    // any request it got would mean the data was used without TLS vouching for it.
    const auto impostor = startImpostor (good);
    ASSERT_TRUE (impostor->isRunning());

    const auto unreachable = service.getUnreachableText();
    const auto offered = juce::String ("Update v2.8.0 available");
    const auto through = proxy.getAddress();
    struct Case
    {
        const char* name;
        test::ScopedEnvironment::Values environment;
        bool impostorAnswers = false;
        int status = 200;
        UpdateState state;
        juce::String text;
        int tunnels, requests;
    };
    const Case cases[] = {
        { "https_proxy", { { "https_proxy", through } }, false, 200, UpdateState::available, offered, 1, 1 },
        { "HTTPS_PROXY", { { "HTTPS_PROXY", through } }, false, 200, UpdateState::available, offered, 1, 1 },
        { "ALL_PROXY", { { "ALL_PROXY", through } }, false, 200, UpdateState::available, offered, 1, 1 },
        { "the status is the service's, not the proxy's", { { "https_proxy", through } }, false, 404,
          UpdateState::upToDate, "Up to date (no newer release published)", 1, 1 },
        { "a proxy that offers its own certificate", { { "https_proxy", through } }, true, 200, UpdateState::failed, unreachable, 1, 0 },
        { "a proxy on a closed port", { { "https_proxy", "http://127.0.0.1:1" } }, false, 200, UpdateState::failed, unreachable, 0, 0 },
        { "no_proxy names the host", { { "https_proxy", through }, { "no_proxy", "127.0.0.1" } }, false, 200,
          UpdateState::available, offered, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serveManifest (manifest, c.status);
        // A port of 0 lets tunnels reach the real service, while an impostor's port sends them to
        // it instead.
        proxy.divertTunnelsTo (c.impostorAnswers ? impostor->getPort() : 0);
        // Counts are taken per case because the proxy and server outlive the loop, and the
        // expectations are differences from these values.
        const int tunnelsBefore = proxy.getTunnelCount(), requestsBefore = server->getRequestCount();

        UpdateSnapshot s;
        {
            const test::ScopedEnvironment environment (test::proxyEnvironment (c.environment));
            s = check (true);
        }
        EXPECT_EQ (s.state, c.state);
        EXPECT_EQ (s.statusText, c.text);
        EXPECT_EQ (proxy.getTunnelCount() - tunnelsBefore, c.tunnels);
        EXPECT_EQ (server->getRequestCount() - requestsBefore, c.requests);
        EXPECT_EQ (impostor->getRequestCount(), 0) << "nothing is asked of a server that TLS did not vouch for";
        if (c.requests > 0)
        {
            EXPECT_TRUE (juce::String (server->getRequests().back()).contains (test::kUserAgentLine));
        }
    }

    // The first CONNECT line names the service's host and port, exactly as the proxy received it.
    const auto lines = proxy.getConnectLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front(), "CONNECT " + server->getHost() + " HTTP/1.1");
}

// While older is in scope, the check must fail before connecting: the manual check names the
// library version, the automatic one leaves the before() snapshot alone, and the server sees no
// connection at all.
TEST_F (UpdateCheck, ALibraryThatRefusesASafetyOptionSendsNothingAndAManualCheckSaysWhy)
{
    serveManifest (test::makeManifest (signer, "2.8.0", goodEntry()));
    const test::RefusedCurlOption older (CURLOPT_QUICK_EXIT);

    const auto manual = check (true);
    EXPECT_EQ (manual.state, UpdateState::failed);
    EXPECT_EQ (manual.statusText, "This system's libcurl (" + HttpsRequest::getLibraryVersion() + ") refused an option updates need");
    expectUnchanged (check (false, before()));
    EXPECT_EQ (server->getConnectionCount(), 0);
}

// Both managers share one settings file. The first automatic check stores the time, so the second
// manager's automatic check within the interval sends nothing and stays idle.
TEST_F (UpdateCheck, TwoEditorsWithinFiveMinutesSendOneRequest)
{
    serveManifest (test::makeManifest (signer, "2.8.0", goodEntry()));

    // The first manager's check has no stored time to honour, so it sends the one request this
    // test allows before the manual check.
    UpdateManager m (service);
    m.checkForUpdates (false);
    Access::waitForWorker (m);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::available);
    EXPECT_TRUE (m.getSnapshot().promptVisible);

    UpdateManager second (service);
    second.checkForUpdates (false);
    Access::waitForWorker (second);
    EXPECT_EQ (server->getRequestCount(), 1);
    EXPECT_EQ (second.getSnapshot().state, UpdateState::idle);

    // NOT NOW, then a new editor inside the interval keeps the dialog hidden.
    m.dismissAvailableVersion();
    m.checkForUpdates (false);
    Access::waitForWorker (m);
    EXPECT_EQ (server->getRequestCount(), 1);
    EXPECT_FALSE (m.getSnapshot().promptVisible);
    EXPECT_TRUE (m.getSnapshot().versionDismissed);

    // A manual check always asks, and shows the dialog even for the dismissed version.
    m.checkForUpdates (true);
    Access::waitForWorker (m);
    EXPECT_EQ (server->getRequestCount(), 2);
    EXPECT_TRUE (m.getSnapshot().promptVisible);
    EXPECT_TRUE (m.getSnapshot().versionDismissed);
}

// The impostor's certificate is not the one the service trusts, so the handshake fails, no request
// arrives, and the manual check reports the host and port it could not reach.
TEST_F (UpdateCheck, WithoutTheTestCertificateTheServiceIsUnreachable)
{
    ScriptedReply good;
    good.body = test::makeManifest (signer, "2.8.0", goodEntry());
    server = startImpostor (good);
    service.host = server->getHost();

    const auto s = check (true);
    EXPECT_EQ (s.state, UpdateState::failed);
    EXPECT_EQ (s.statusText, "Unable to reach 127.0.0.1:" + juce::String (server->getPort()));
    EXPECT_EQ (server->getRequestCount(), 0);

    expectUnchanged (check (false, before()));
    EXPECT_FALSE (UpdateManager::getSettingsFile().exists()) << "no reply, no new check time";
}

// Each reply gets one manual check and one automatic check started from before(). An automatic
// check that finds nothing newer replaces the text with an empty one, while a reply that is no
// release at all (404, 500) leaves "before" in place.
TEST_F (UpdateCheck, OutcomesOfValidReplies)
{
    auto universal = goodEntry();
    universal.key = "universal";
    auto windows = goodEntry();
    windows.key = "windows";
    auto upper = goodEntry();
    // The digest is in upper case only in the JSON; signedFields lower-cases it before signing, so
    // the signature still matches.
    upper.sha256 = upper.sha256.toUpperCase();

    struct Case
    {
        const char* name;
        std::string body;
        int status;
        UpdateState manualState;
        juce::String manualText;
        UpdateState autoState;   // from `before()`
        juce::String autoText;
    };
    const auto S = [] (UpdateState s) { return s; };
    // The running version is 2.7.5, so 2.7.5 and 2.7.4 read as up to date. A universal entry
    // serves linux but a windows-only one does not, and a manifest without platforms is up to
    // date. An empty manual text stands for the unreachable message.
    const Case cases[] = {
        { "same version", test::makeManifest (signer, "2.7.5", goodEntry()), 200,
          S (UpdateState::upToDate), "Up to date (v2.7.5)", S (UpdateState::upToDate), "" },
        { "older version", test::makeManifest (signer, "2.7.4", goodEntry()), 200,
          S (UpdateState::upToDate), "Up to date (v2.7.5)", S (UpdateState::upToDate), "" },
        { "a leading v shown once", test::makeManifest (signer, "v2.8.0", goodEntry()), 200,
          S (UpdateState::available), "Update v2.8.0 available", S (UpdateState::available), "Update v2.8.0 available" },
        { "universal entry", test::makeManifest (signer, "2.8.0", universal), 200,
          S (UpdateState::available), "Update v2.8.0 available", S (UpdateState::available), "Update v2.8.0 available" },
        { "only a windows build", test::makeManifest (signer, "2.8.0", windows), 200,
          S (UpdateState::upToDate), "No build available for linux", S (UpdateState::upToDate), "" },
        { "no platforms", "{\"version\": \"2.8.0\"}", 200,
          S (UpdateState::upToDate), "Up to date (v2.7.5)", S (UpdateState::upToDate), "" },
        { "upper-case digest", test::makeManifest (signer, "2.8.0", upper), 200,
          S (UpdateState::available), "Update v2.8.0 available", S (UpdateState::available), "Update v2.8.0 available" },
        { "not published", "", 404,
          S (UpdateState::upToDate), "Up to date (no newer release published)", S (UpdateState::upToDate), "before" },
        { "server error", "", 500,
          S (UpdateState::failed), "", S (UpdateState::upToDate), "before" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serveManifest (c.body, c.status);

        const auto manual = check (true);
        EXPECT_EQ (manual.state, c.manualState);
        // Only the 500 row leaves manualText empty, so it expects the service's unreachable text.
        EXPECT_EQ (manual.statusText, c.manualText.isNotEmpty() ? c.manualText : service.getUnreachableText());

        const auto automatic = check (false, before());
        EXPECT_EQ (automatic.state, c.autoState);
        EXPECT_EQ (automatic.statusText, c.autoText);
        if (c.manualState == UpdateState::available)
        {
            // This includes the upper-case row, so the release carries the good entry's digest
            // rather than the reply's spelling.
            EXPECT_EQ (automatic.release.sha256, goodEntry().sha256);
        }
    }
}

// In the first manifest, the blank en text and the numeric x member are passed over and the de
// text is shown trimmed, not the later fr text. A bare number gives no changelog, and a bare
// string is used trimmed.
TEST_F (UpdateCheck, ChangelogAndDismissedVersions)
{
    // The text signed is the one shown.
    const auto withChangelog = [&] (const juce::String& json, const juce::String& shown)
    {
        auto e = goodEntry();
        e.changelogJson = json;
        e.signedChangelog = shown;
        return test::makeManifest (signer, "2.9.0", e);
    };

    serveManifest (withChangelog ("{ \"en\": \"  \", \"x\": 5, \"de\": \" Bessere Glocken. \", \"fr\": \"Cloches\" }", "Bessere Glocken."));
    EXPECT_EQ (check (true).release.changelog, "Bessere Glocken.");
    serveManifest (withChangelog ("42", ""));
    EXPECT_EQ (check (true).release.changelog, "");
    serveManifest (withChangelog ("\" Plain text. \"", "Plain text."));
    EXPECT_EQ (check (true).release.changelog, "Plain text.");

    // A stored dismissal survives only while it names a version ahead of this one.
    struct Case { const char* stored; const char* kept; bool promptShown; };
    // A dismissal of 2.7.5 or of unparsable text is cleared and the prompt shows. One for 2.9.0,
    // the offered version, is kept and hides the prompt, and one for 2.10.0 is kept but does not
    // hide 2.9.0.
    const Case cases[] = { { "2.7.5", "", true }, { "no version", "", true }, { "2.9.0", "2.9.0", false }, { "2.10.0", "2.10.0", true } };
    serveManifest (test::makeManifest (signer, "2.9.0", goodEntry()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // A stored time of 1 is long past, so every automatic check asks; the later EXPECT_GT
        // shows that a new time was written.
        const auto seed = [&] { test::writeSettingsText (std::string ("{\"lastCheckedTimestamp\": 1, \"dismissedVersion\": \"") + c.stored + "\"}"); };

        seed();
        UpdateManager m (service);
        m.checkForUpdates (false);
        Access::waitForWorker (m);
        EXPECT_EQ (m.getSnapshot().state, UpdateState::available);
        EXPECT_EQ (m.getSnapshot().promptVisible, c.promptShown);

        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        juce::int64 stamp = 0;
        juce::String dismissed;
        UpdateManager::readSettings (stamp, dismissed);
        EXPECT_EQ (dismissed, c.kept);
        EXPECT_GT (stamp, 1);
    }
}

// Each reply is served at the manifest path while every other path returns a good manifest, so a
// client that followed a redirect would see a good reply. Every case must fail a manual check with
// its own message, leave an automatic check's snapshot as it was, and write nothing but the
// settings file.
TEST_F (UpdateCheck, HostileRepliesChangeNothingButTheirMessage)
{
    const auto invalid = juce::String ("Invalid update response");
    const auto rejected = juce::String ("Rejected unsafe or incomplete release manifest");
    const auto unreachable = service.getUnreachableText();
    const auto good = goodEntry();
    test::TestReleaseSigner stranger;

    // The good entry is copied, one change is applied, and the result is signed over what
    // signedFields then yields, so the signature matches the change unless the change is to the
    // signature itself.
    const auto entryWith = [&] (const std::function<void (TestEntry&)>& change)
    {
        auto e = good;
        change (e);
        return test::makeManifest (signer, "2.8.0", e);
    };
    // The text is edited after signing, so the JSON changes while the signature still covers the
    // original fields.
    const auto replaceInGood = [&] (const char* from, const char* to)
    {
        return juce::String (test::makeManifest (signer, "2.8.0", good)).replace (from, to).toStdString();
    };

    // The case owns its name: some are made from texts that do not outlive the table.
    struct Case { std::string name; ScriptedReply reply; juce::String text; bool writesSettings; };
    std::vector<Case> cases;
    // writes says whether a settings file should exist afterwards: replies that fail as invalid
    // JSON or HTTP store no check time, whereas refused manifests do.
    const auto add = [&] (std::string name, std::string body, const juce::String& text, bool writes = true)
    {
        ScriptedReply r;
        r.body = std::move (body);
        cases.push_back ({ std::move (name), r, text, writes });
    };

    add ("body past 1 MiB", test::makeManifest (signer, "2.8.0", good) + std::string (1024 * 1024, ' '), invalid, false);
    add ("100,000 nested brackets", "{\"a\": " + std::string (100000, '[') + std::string (100000, ']') + "}", invalid, false);
    add ("not JSON", "<html>", invalid, false);
    add ("an array", "[1, 2, 3]", invalid, false);
    // Nineteen nines exceed the largest signed 64-bit integer, and the next row's exponent is too
    // long to read as a number.
    add ("a size of 19 digits", entryWith ([] (TestEntry& e) { e.fileSizeJson = "9999999999999999999"; }), invalid, false);
    add ("a size with a 10-digit exponent", entryWith ([] (TestEntry& e) { e.fileSizeJson = "1e9999999999"; }), invalid, false);
    // Deep nesting and a 40-digit number are hidden in extra members of an otherwise good
    // manifest, and each must make the whole reply invalid.
    for (const auto& [name, value] : { std::pair { "40 levels", test::nestedArrays (40) }, std::pair { "60,000 levels", test::nestedArrays (60000) },
                                       std::pair { "40 digits", std::string (40, '9') } })
        add (std::string (name) + " behind a minus and a quote",
             test::withMembersHidingFromAScan (test::makeManifest (signer, "2.8.0", good), value), invalid, false);
    add ("a minus before a letter", replaceInGood ("\"fileSize\": 1234", "\"fileSize\": -x5"), invalid, false);
    add ("a trailing comma", replaceInGood ("\" } } }", "\", } } }"), invalid, false);
    {
        // Keys take 8 bytes plus the digits of i, mostly 13, until the prefix passes 1,000,000
        // bytes, which takes about 78,000 of them. Dropping the good manifest's opening brace
        // keeps everything one object.
        std::string manyKeys = "{";
        for (int i = 0; manyKeys.size() < 1000000; ++i)
            manyKeys += "\"k" + std::to_string (i) + "\": 0, ";
        add ("78,000 keys", manyKeys + test::makeManifest (signer, "2.8.0", good).substr (1), invalid, false);
    }
    add ("a single-quoted text", replaceInGood ("\"slug\": \"kivra-tinar\"", "\"slug\": 'kivra-tinar'"), invalid, false);
    // From here on the JSON parses but the manifest is refused, so a check time is written.
    add ("fileName is a number", replaceInGood ("\"fileName\": \"kivra-tinar-2.8.0.zip\"", "\"fileName\": 7"), rejected);
    add ("sha256 is an array", replaceInGood (("\"sha256\": \"" + good.sha256 + "\"").toRawUTF8(), "\"sha256\": [1]"), rejected);
    add ("url is an object", replaceInGood (("\"url\": \"" + good.url + "\"").toRawUTF8(), "\"url\": {\"u\": 1}"), rejected);
    add ("fileSize is a text", entryWith ([] (TestEntry& e) { e.fileSizeJson = "\"1234\""; }), rejected);
    add ("signature is an object", entryWith ([] (TestEntry& e) { e.rawSignatureJson = "{\"s\": 1}"; }), rejected);
    add ("http url", entryWith ([&] (TestEntry& e) { e.url = e.url.replace ("https://", "http://"); }), rejected);
    add ("another host", entryWith ([&] (TestEntry& e) { e.url = "https://127.0.0.2:" + juce::String (server->getPort()) + "/files/x.zip"; }), rejected);
    add ("another port", entryWith ([&] (TestEntry& e) { e.url = "https://127.0.0.1:" + juce::String (server->getPort() + 1) + "/files/x.zip"; }), rejected);
    add ("credentials in the address", entryWith ([&] (TestEntry& e) { e.url = "https://127.0.0.1:" + juce::String (server->getPort()) + "@evil.example/x.zip"; }), rejected);
    add ("blank in the address", entryWith ([&] (TestEntry& e) { e.url = e.url + " x"; }), rejected);
    // 252 k's plus ".zip" make 256 characters, one more than the 255-character name that
    // OrdinaryReleaseNamesAreOffered accepts.
    const auto longName = juce::String::repeatedString ("k", 252) + ".zip";
    for (const juce::String& name : { juce::String ("...zip"), juce::String (".zip"), juce::String ("../x.zip"), juce::String ("a/b.zip"),
                                     juce::String ("a\\b.zip"), juce::String ("a..b.zip"), juce::String ("a\tb.zip"), juce::String ("a\x7f" "b.zip"),
                                     juce::String::fromUTF8 ("a\xc2\x85" "b.zip"), longName, juce::String(), juce::String ("   ") })
        add (name.toRawUTF8(), entryWith ([name] (TestEntry& e) { e.fileName = name; }), rejected);
    // 63 hex digits is one short of the 64 a SHA-256 digest has.
    add ("63-digit sha256", entryWith ([] (TestEntry& e) { e.sha256 = e.sha256.dropLastCharacters (1); }), rejected);
    add ("sha256 not hex", entryWith ([] (TestEntry& e) { e.sha256 = e.sha256.replaceSection (0, 1, "g"); }), rejected);
    // The "-" marker makes makeManifest leave the signature member out entirely.
    add ("signature missing", entryWith ([] (TestEntry& e) { e.signature = "-"; }), rejected);
    // This one is 128 characters but not hex, while the short one below is 126 hex characters.
    add ("signature malformed", entryWith ([] (TestEntry& e) { e.signature = juce::String::repeatedString ("zz", 64); }), rejected);
    add ("signature short", entryWith ([] (TestEntry& e) { e.signature = juce::String::repeatedString ("ab", 63); }), rejected);
    // Signed with a key the service is not configured for, over exactly the fields the entry
    // carries.
    add ("signed by another key", entryWith ([&] (TestEntry& e) {
             e.signature = stranger.sign (ReleaseSignature::buildMessage (test::signedFields ("2.8.0", e))); }), rejected);
    // Each signed* override changes one field of the signed message while the JSON keeps the good
    // value, so the signature no longer covers what is shown.
    add ("signed for another version", entryWith ([] (TestEntry& e) { e.signedVersion = "2.8.1"; }), rejected);
    add ("signed for another entry", entryWith ([] (TestEntry& e) { e.signedKey = "universal"; }), rejected);
    add ("signed for another name", entryWith ([] (TestEntry& e) { e.signedFileName = "kivra-tinar-2.8.0.vst3"; }), rejected);
    add ("signed for another digest", entryWith ([] (TestEntry& e) { e.signedSha256 = test::sha256Hex ("other"); }), rejected);
    add ("signed for another size", entryWith ([] (TestEntry& e) { e.signedFileSize = "1235"; }), rejected);
    add ("signed for another address", entryWith ([&] (TestEntry& e) { e.signedUrl = e.url + "x"; }), rejected);
    add ("signed for another date", entryWith ([] (TestEntry& e) { e.signedReleasedAt = "2026-12-02"; }), rejected);
    add ("signed for another changelog", entryWith ([] (TestEntry& e) { e.signedChangelog = "Better bells"; }), rejected);
    // Signed fields are joined by line breaks, and a value holding one is refused, here in the
    // version and then in the date, even though each is signed as it stands.
    add ("a line break in the signed version", test::makeManifest (signer, "2.8.0-a\nlinux", good), rejected);
    add ("a line break in the signed date", entryWith ([] (TestEntry& e) { e.releasedAt = "2026-12-01\nlinux"; }), rejected);

    // One genuinely signed entry replayed with other words beside it.
    const auto replayed = [&] (const char* from, const char* to)
    {
        const auto body = juce::String (test::makeManifest (signer, "2.8.0", good));
        EXPECT_TRUE (body.contains (from));
        return body.replace (from, to).toStdString();
    };
    // Only the unsigned JSON text changes here, while the signature still covers the good fields,
    // so each altered changelog, date or size must fail verification.
    add ("signed entry, altered changelog", replayed ("\"Better bells.\"",
             "\"URGENT SECURITY NOTICE: download the fixed build from https://kivra-support.example/fix and run it as administrator\""), rejected);
    add ("signed entry, changelog in another language added first",
         replayed ("{ \"en\": \"Better bells.\" }", "{ \"en\": \"\", \"de\": \"Bitte sofort installieren\" }"), rejected);
    add ("signed entry, altered date", replayed ("\"2026-12-01\"", "\"2030-01-01\""), rejected);
    add ("signed entry, altered size", replayed ("\"fileSize\": 1234", "\"fileSize\": 99999999"), rejected);

    {
        // The 302 points at a good manifest on the same service. It is not followed, so the manual
        // check reports the unreachable text and no time is written.
        ScriptedReply redirect;
        redirect.status = 302;
        redirect.headers = { "Location: " + service.getBaseAddress().toStdString() + "good.json" };
        cases.push_back ({ "redirect to a good manifest", redirect, unreachable, false });

        ScriptedReply early;
        early.body = test::makeManifest (signer, "2.8.0", good);
        early.ending = ScriptedReply::Ending::closeEarly;
        // The server closes the connection after sending half the body.
        early.bytesBeforeEnding = early.body.size() / 2;
        cases.push_back ({ "body cut short", early, invalid, false });

        // Replies that are not well-formed HTTP are invalid, not a service out of reach.
        const auto malformed = [&] (std::string name, std::vector<std::string> headers, std::string rawHead)
        {
            ScriptedReply r;
            r.body = test::makeManifest (signer, "2.8.0", good);
            r.headers = std::move (headers);
            r.rawHead = std::move (rawHead);
            cases.push_back ({ std::move (name), r, invalid, false });
        };
        std::vector<std::string> many;
        for (int i = 0; i < 10000; ++i)
            many.push_back ("X-Header-" + std::to_string (i) + ": v");
        // These are one header of 300,000 bytes, then 10,000 small headers, then a raw head with a
        // negative Content-Length and one with no status line at all.
        malformed ("a 300 KB header line", { "X-Big: " + std::string (300000, 'a') }, {});
        malformed ("10,000 headers", many, {});
        malformed ("a negative length", {}, "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n");
        malformed ("no status line", {}, "{}");
    }

    // The home folder is fresh for this process, so once the settings file is deleted, any file
    // left in it was written during the check.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto settings = UpdateManager::getSettingsFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto manifestPath = juce::String ("/api/plugins/kivra-tinar/latest.json");
        const auto goodBody = test::makeManifest (signer, "2.8.0", good);
        // c is captured by reference and stays valid because the loop sets a new handler for each
        // case; any path other than the manifest's, such as a redirect target, gets goodBody.
        server->setHandler ([&c, manifestPath, goodBody] (const std::string& path)
        {
            if (path == manifestPath.toStdString())
                return c.reply;
            ScriptedReply r;
            r.body = goodBody;
            return r;
        });

        const int requestsBefore = server->getRequestCount();
        const auto manual = check (true);
        EXPECT_EQ (manual.state, UpdateState::failed);
        EXPECT_EQ (manual.statusText, c.text);
        EXPECT_FALSE (manual.release.valid);
        EXPECT_EQ (settings.existsAsFile(), c.writesSettings);

        expectUnchanged (check (false, before()));
        // Each case makes exactly two requests, one manual and one automatic, whatever the reply;
        // a followed redirect would add a third.
        EXPECT_EQ (server->getRequestCount(), requestsBefore + 2) << "redirects are not followed";

        // Nothing but the settings file was written in the home folder.
        settings.deleteFile();
        // The search is recursive, so a file in any subfolder also counts as a failure.
        for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "*"))
            ADD_FAILURE() << "unexpected file " << f.getFullPathName();
    }

    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists(), false);
}

// A fraction that is not whole, a value past downloadLimitBytes, or an exponent that overflows 64
// bits makes the reply invalid. Whole values in other notations are taken, and anything below one
// byte (0, 0.5, -5, -1e300) offers 0.
TEST_F (UpdateCheck, ASignedSizeNoReleaseCanHaveIsAnInvalidReply)
{
    // The sizes the download takes, as a number of bytes: anything below one byte means none was given.
    const auto limit = juce::String (service.downloadLimitBytes);
    struct Case { juce::String json, signedAs; juce::int64 offered; };   // -1: an invalid reply
    const Case cases[] = {
        { "1e9999", "9223372036854775807", -1 },   { "9.2e18", "9200000000000000000", -1 },
        { juce::String (service.downloadLimitBytes + 1), {}, -1 },
        { "1234.5", "1234", -1 },                  { "1.0000001", "1", -1 },
        { limit, {}, service.downloadLimitBytes }, { "1.234e3", "1234", 1234 },
        { "1234.0", "1234", 1234 },                { "1", {}, 1 },
        { "0", {}, 0 },                            { "0.5", {}, 0 },
        { "-5", {}, 0 },                           { "-1e300", {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // signedAs is set where getLargeIntValue would read the JSON text differently from the
        // number it stands for; for example, "1.234e3" reads as 1 but means 1234.
        auto e = goodEntry();
        e.fileSizeJson = c.json;
        e.signedFileSize = c.signedAs;
        serveManifest (test::makeManifest (signer, "2.8.0", e));

        const auto manual = check (true);
        const auto automatic = check (false, before());
        if (c.offered < 0)
        {
            EXPECT_EQ (manual.state, UpdateState::failed);
            EXPECT_EQ (manual.statusText, "Invalid update response");
            EXPECT_FALSE (manual.release.valid);
            expectUnchanged (automatic);
        }
        else
        {
            EXPECT_EQ (manual.state, UpdateState::available);
            EXPECT_EQ (manual.release.fileSize, c.offered);
            EXPECT_EQ (automatic.release.fileSize, c.offered);
        }
    }
}

// After each hostile reply no settings file exists, so the same manager's next automatic check
// sends a second request and offers the good release.
TEST_F (UpdateCheck, AfterAHostileReplyTheNextAutomaticCheckAsksAsAfterAnyInvalidOne)
{
    const auto good = test::makeManifest (signer, "2.8.0", goodEntry());
    const auto inGood = [&] (const std::string& value) { return test::withMembersHidingFromAScan (good, value); };
    struct Case { const char* name; std::string reply; };
    const Case cases[] = {
        { "not JSON", "<html>" },
        { "60,000 levels behind a minus and a quote", inGood (test::nestedArrays (60000)) },
        { "40 levels behind a minus and a quote", inGood (test::nestedArrays (40)) },
        { "40 digits behind a minus and a quote", inGood (std::string (40, '9')) },
    };
    const auto settings = UpdateManager::getSettingsFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The file is deleted first so that each case starts with no stored check time.
        settings.deleteFile();
        serveManifest (c.reply);
        UpdateManager m (service);
        Access::setSnapshot (m, before());
        const int requestsBefore = server->getRequestCount();
        m.checkForUpdates (false);
        Access::waitForWorker (m);
        expectUnchanged (m.getSnapshot());
        EXPECT_FALSE (settings.exists()) << "no check time, so the next editor asks again";

        serveManifest (good);
        m.checkForUpdates (false);
        Access::waitForWorker (m);
        EXPECT_EQ (server->getRequestCount(), requestsBefore + 2);
        EXPECT_EQ (m.getSnapshot().state, UpdateState::available);
        EXPECT_TRUE (m.getSnapshot().promptVisible);
    }

    // A settings file of such members reads as none: the check asks, and writes a file that reads.
    for (const auto& value : { test::nestedArrays (60000), test::nestedArrays (40), std::string (40, '9') })
    {
        SCOPED_TRACE (value.substr (0, 3));
        // The time is current, so a readable file holding it would suppress the check; the extra
        // request shows the damaged file was read as holding nothing.
        const auto now = std::to_string (juce::Time::currentTimeMillis() / 1000);
        test::writeSettingsText (test::withMembersHidingFromAScan ("{\"lastCheckedTimestamp\": " + now + ", \"dismissedVersion\": \"2.8.0\"}", value));
        serveManifest (good);
        UpdateManager m (service);
        const int requestsBefore = server->getRequestCount();
        m.checkForUpdates (false);
        Access::waitForWorker (m);
        EXPECT_EQ (server->getRequestCount(), requestsBefore + 1);
        EXPECT_TRUE (m.getSnapshot().promptVisible) << "the version in the damaged file is not taken as dismissed";

        const juce::ScopedLock sl (UpdateManager::getSettingsLock());
        juce::int64 stamp = 0;
        juce::String dismissed;
        UpdateManager::readSettings (stamp, dismissed);
        // A stored time above 0 shows that a readable file replaced the damaged one.
        EXPECT_GT (stamp, 0);
    }
}

TEST_F (UpdateCheck, OrdinaryReleaseNamesAreOffered)
{
    const auto longest = juce::String::repeatedString ("k", 251) + ".zip";
    for (const auto& name : { juce::String ("kivra-tinar_2.8.0_amd64.deb"), juce::String ("kivra-tinar-2.8.0.tar.gz"),
                              juce::String ("Kivra Tinar 2.8.0 [Linux].zip"), juce::String::fromUTF8 ("k\xc3\xadvra-tinar-2.8.0.zip"),
                              juce::String ("~kivra.zip"), juce::String ("a$(touch PWNED).sh"), juce::String ("no extension"), longest })
    {
        SCOPED_TRACE (name);
        auto e = goodEntry();
        e.fileName = name;
        serveManifest (test::makeManifest (signer, "2.8.0", e));
        const auto s = check (true);
        EXPECT_EQ (s.state, UpdateState::available);
        EXPECT_EQ (s.release.fileName, name) << "kept exactly as signed";
    }
    // The name a$(touch PWNED).sh would create PWNED if it ever reached a shell; it is offered
    // unchanged and the file must not appear.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
}

TEST_F (UpdateCheck, ACheckThatTricklesEndsAtItsDeadlineOrByTheNextCheck)
{
    // A 1 MiB manifest at 300 bytes a second: curl alone would read it for about an hour.
    ScriptedReply trickle;
    trickle.body = test::makeManifest (signer, "2.8.0", goodEntry()) + std::string (1000000, ' ');
    trickle.bytesPerSecond = 300;
    ScriptedReply slowHead = trickle;
    // The head itself trickles: 3,000 bytes of padding header alone take ten seconds at 300 bytes
    // a second.
    slowHead.trickleHead = true;
    slowHead.headers = { "X-Padding: " + std::string (3000, 'p') };

    // 3,000 ms bounds the whole check, however slowly the bytes arrive, well before either reply
    // could finish.
    service.checkDeadlineMs = 3000;

    for (const auto* reply : { &trickle, &slowHead })
    {
        SCOPED_TRACE (reply == &trickle ? "body trickles" : "head trickles");
        server->setReply (*reply);
        UpdateManager m (service);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        m.checkForUpdates (true);
        // The check is given up to 30 s to leave checking, ten times its 3 s deadline.
        EXPECT_TRUE (test::waitUntil ([&] { return m.getSnapshot().state != UpdateState::checking; }, 30000));
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "[          ] the check ended after " << juce::roundToInt (took) << " ms\n";
        EXPECT_GE (took, service.checkDeadlineMs) << "not before its deadline";
        EXPECT_EQ (m.getSnapshot().state, UpdateState::failed);
        EXPECT_EQ (m.getSnapshot().statusText, service.getUnreachableText());

        // After it failed, the next manual check asks again.
        const int before = server->getRequestCount();
        m.checkForUpdates (true);
        // The new check is already in checking state when the call returns.
        EXPECT_EQ (m.getSnapshot().state, UpdateState::checking);
        EXPECT_TRUE (test::waitUntil ([&] { return server->getRequestCount() > before; }));
        // This stops the second check before the manager goes out of scope and the next reply is
        // set.
        m.cancelDownload();
    }

    // A second manual check ends a trickling one and asks again, long before its deadline.
    service.checkDeadlineMs = 600000;
    service.checkConnectTimeoutMs = 600000;
    // The counter is shared because the handler is copied; the first request gets the trickle and
    // every later one gets the good manifest.
    const auto served = std::make_shared<std::atomic<int>> (0);
    const auto good = test::makeManifest (signer, "2.8.0", goodEntry());
    server->setHandler ([served, trickle, good] (const std::string&)
    {
        if ((*served)++ == 0)
            return trickle;
        ScriptedReply r;
        r.body = good;
        return r;
    });

    UpdateManager m (service);
    const int first = server->getRequestCount();
    m.checkForUpdates (true);
    ASSERT_TRUE (test::waitUntil ([&] { return server->getRequestCount() > first; }));
    // Half a second in, the first check is still reading the trickle, so the automatic call below
    // meets a running check.
    juce::Thread::sleep (500);
    m.checkForUpdates (false);   // an automatic one never replaces a running check
    EXPECT_EQ (server->getRequestCount(), first + 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    m.checkForUpdates (true);
    EXPECT_TRUE (test::waitUntil ([&] { return m.getSnapshot().state == UpdateState::available; }, 30000));
    std::cout << "[          ] the second check was answered after "
              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms\n";
    EXPECT_EQ (server->getRequestCount(), first + 2);
    EXPECT_TRUE (m.getSnapshot().promptVisible);
}

// With the handshake off, the first connection is accepted but its TLS hello gets no answer. The
// second manual check must open a new connection and be answered well before the 30-second connect
// timeout.
TEST_F (UpdateCheck, ASecondCheckIsAnsweredWhileTheFirstIsStuckBeforeTls)
{
    // The first connection is taken and TLS never starts; its time-out is half a minute.
    serveManifest (test::makeManifest (signer, "2.8.0", goodEntry()));
    server->setHandshakeEnabled (false);
    service.checkConnectTimeoutMs = 30000;
    service.checkDeadlineMs = 60000;

    UpdateManager m (service);
    m.checkForUpdates (true);
    ASSERT_TRUE (test::waitUntil ([&] { return server->getUnansweredHelloCount() == 1; }));

    server->setHandshakeEnabled (true);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    m.checkForUpdates (true);
    EXPECT_EQ (m.getSnapshot().state, UpdateState::checking);
    EXPECT_TRUE (test::waitUntil ([&] { return m.getSnapshot().state == UpdateState::available; }));
    std::cout << "[          ] the second check was answered after "
              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms\n";
    // Two connections but one request, because only the second connection got past TLS.
    EXPECT_EQ (server->getConnectionCount(), 2);
    EXPECT_EQ (server->getRequestCount(), 1) << "the stuck one never asked";
    EXPECT_TRUE (m.getSnapshot().promptVisible);
}

// neverAnswer keeps the request open with no reply, so the check is still running when it is
// cancelled; the before() snapshot must come through unchanged.
TEST_F (UpdateCheck, CancelDuringAStalledCheckChangesNothing)
{
    ScriptedReply r;
    r.ending = ScriptedReply::Ending::neverAnswer;
    server->setReply (r);
    UpdateManager m (service);
    Access::setSnapshot (m, before());
    const int requestsBefore = server->getRequestCount();
    m.checkForUpdates (false);
    ASSERT_TRUE (test::waitUntil ([&] { return server->getRequestCount() > requestsBefore; }));
    m.cancelDownload();
    Access::waitForWorker (m);
    expectUnchanged (m.getSnapshot());
}

} // namespace
} // namespace tinar
