// A release signing key made by the test, and manifests signed with it.
#pragma once

#include "updater/UpdateManager.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tinar::test
{

class TestReleaseSigner
{
public:
    TestReleaseSigner();
    ~TestReleaseSigner();

    juce::String getPublicKeyHex() const { return publicKeyHex; }
    juce::String sign (const juce::String& message) const;

private:
    void* key = nullptr;   // EVP_PKEY
    juce::String publicKeyHex;

    JUCE_DECLARE_NON_COPYABLE (TestReleaseSigner)
};

/** One platform entry of a manifest, with the manifest's own release date and changelog:
    `signature` empty signs it properly, "-" leaves it out, and `rawSignatureJson` replaces the
    value with raw JSON. */
struct TestEntry
{
    juce::String key = "linux";
    juce::String url, fileName = "kivra-tinar-2.8.0.zip", sha256;
    juce::String fileSizeJson = "1234";   // raw JSON, empty to leave the key out
    juce::String signature, rawSignatureJson;
    juce::String releasedAt = "2026-12-01";
    juce::String changelogJson = "{ \"en\": \"Better bells.\" }";   // raw JSON
    juce::String signedChangelog = "Better bells.";                 // the text shown, which is signed

    // Override what is signed.
    juce::String signedVersion, signedKey, signedFileName, signedSha256, signedUrl, signedReleasedAt, signedFileSize;
};

/** What `makeManifest` signs for `entry` of `version`. */
UpdateManager::ReleaseInfo signedFields (const juce::String& version, const TestEntry& entry);

/** A manifest text for `version` with `entry`, signed by `signer` unless the entry says otherwise. */
std::string makeManifest (const TestReleaseSigner& signer, const juce::String& version, const TestEntry& entry);

juce::String sha256Hex (const std::string& bytes);

} // namespace tinar::test
