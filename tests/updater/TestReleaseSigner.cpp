/*
 * Generates a fresh Ed25519 key pair with OpenSSL for each signer, signs messages with it, and
 * writes manifest JSON whose one platform entry carries a signature over
 * ReleaseSignature::buildMessage of what signedFields returns. signedFields starts from the
 * entry's visible values, normalised as a reader would normalise them (trimmed, digest
 * lower-cased, size clamped at zero), and lets any non-empty signed* override replace one of them.
 * That lets a test make the signature cover something other than what the JSON shows. makeManifest
 * writes the JSON from the raw entry values, so untrimmed, upper-case or malformed text reaches
 * the parser unchanged.
 */
#include "TestReleaseSigner.h"

#include "updater/ReleaseSignature.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace tinar::test
{

// If key generation fails, pkey stays null, so key is null and publicKeyHex stays empty.
TestReleaseSigner::TestReleaseSigner()
{
    EVP_PKEY* pkey = nullptr;
    auto* kctx = EVP_PKEY_CTX_new_id (EVP_PKEY_ED25519, nullptr);
    if (kctx != nullptr && EVP_PKEY_keygen_init (kctx) == 1)
        EVP_PKEY_keygen (kctx, &pkey);
    EVP_PKEY_CTX_free (kctx);
    key = pkey;

    // An Ed25519 public key is 32 raw bytes, so the hex text is 64 characters with no separators.
    unsigned char raw[32];
    size_t size = sizeof (raw);
    if (pkey != nullptr && EVP_PKEY_get_raw_public_key (pkey, raw, &size) == 1)
        publicKeyHex = juce::String::toHexString (raw, static_cast<int> (size), 0);
}

TestReleaseSigner::~TestReleaseSigner()
{
    EVP_PKEY_free (static_cast<EVP_PKEY*> (key));
}

juce::String TestReleaseSigner::sign (const juce::String& message) const
{
    // Ed25519 signs the whole message in one EVP_DigestSign call with no separate digest, hence
    // the null digest type in the init; a signature is 64 bytes, or 128 hex characters.
    unsigned char signature[64];
    size_t size = sizeof (signature);
    auto* mctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestSignInit (mctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*> (key)) == 1
                    && EVP_DigestSign (mctx, signature, &size, reinterpret_cast<const unsigned char*> (message.toRawUTF8()),
                                       message.getNumBytesAsUTF8()) == 1;
    EVP_MD_CTX_free (mctx);
    return ok ? juce::String::toHexString (signature, static_cast<int> (size), 0) : juce::String();
}

UpdateManager::ReleaseInfo signedFields (const juce::String& version, const TestEntry& e)
{
    // An override wins only when it is non-empty, so an empty signed* field can never be used to
    // sign an empty value.
    const auto pick = [] (const juce::String& over, const juce::String& normal) { return over.isNotEmpty() ? over : normal; };

    UpdateManager::ReleaseInfo r;
    r.version = pick (e.signedVersion, version.trim());
    r.entryKey = pick (e.signedKey, e.key);
    r.fileName = pick (e.signedFileName, e.fileName.trim());
    r.sha256 = pick (e.signedSha256, e.sha256.trim().toLowerCase());
    // getLargeIntValue reads only the leading integer, so "1.234e3" would sign 1, and tests with
    // such sizes set signedFileSize; "-5" reads as -5 and is clamped to 0.
    r.fileSize = std::max<juce::int64> (0, pick (e.signedFileSize, e.fileSizeJson).getLargeIntValue());
    r.url = pick (e.signedUrl, e.url.trim());
    r.releasedAt = pick (e.signedReleasedAt, e.releasedAt.trim());
    r.changelog = e.signedChangelog;
    return r;
}

std::string makeManifest (const TestReleaseSigner& signer, const juce::String& version, const TestEntry& e)
{
    const auto r = signedFields (version, e);
    // A signature of "-" passes through here unchanged and makes the signature member be left out
    // below.
    const auto signature = e.signature.isNotEmpty() ? e.signature : signer.sign (ReleaseSignature::buildMessage (r));
    const auto quoted = [] (const juce::String& s) { return juce::JSON::toString (s); };

    // The visible fields are taken from the raw entry, not from r, so the JSON can differ from
    // what the signature covers.
    juce::String entry = "{ \"url\": " + quoted (e.url) + ", \"fileName\": " + quoted (e.fileName) + ", \"sha256\": " + quoted (e.sha256);
    if (e.fileSizeJson.isNotEmpty())
        entry << ", \"fileSize\": " << e.fileSizeJson;
    if (e.rawSignatureJson.isNotEmpty())
        entry << ", \"signature\": " << e.rawSignatureJson;
    else if (signature != "-")
        entry << ", \"signature\": " << quoted (signature);
    entry << " }";

    // changelogJson is spliced in as raw JSON, unquoted, and the platform key is the entry's own
    // key.
    return ("{ \"slug\": \"kivra-tinar\", \"version\": " + quoted (version) + ", \"releasedAt\": " + quoted (e.releasedAt) + ", "
            + "\"changelog\": " + e.changelogJson + ", \"platforms\": { " + quoted (e.key) + ": " + entry + " } }")
        .toStdString();
}

juce::String sha256Hex (const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256 (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size(), digest);
    return juce::String::toHexString (digest, SHA256_DIGEST_LENGTH, 0);
}

} // namespace tinar::test
