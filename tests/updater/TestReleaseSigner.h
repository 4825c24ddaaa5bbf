// A release signing key made by the test, and manifests signed with it.
#pragma once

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

/** One platform entry of a manifest: `signature` empty signs it properly, "-" leaves it out, and
    `rawSignatureJson` replaces the value with raw JSON. */
struct TestEntry
{
    juce::String key = "linux";
    juce::String url, fileName = "kivra-tinar-2.8.0.zip", sha256;
    juce::String fileSizeJson = "1234";   // raw JSON, empty to leave the key out
    juce::String signature, rawSignatureJson;
    juce::String signedVersion, signedKey, signedFileName, signedSha256;   // override what is signed
};

/** A manifest text for `version` with `entry`, signed by `signer` unless the entry says otherwise. */
std::string makeManifest (const TestReleaseSigner& signer, const juce::String& version, const TestEntry& entry);

juce::String sha256Hex (const std::string& bytes);

} // namespace tinar::test
