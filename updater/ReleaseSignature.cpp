/*
 * Checks Ed25519 release signatures with OpenSSL. buildMessage joins a release entry's fields into
 * the signed text; verify decodes the hex key and signature into fixed arrays, loads the raw key
 * and checks the message's UTF-8 bytes in one call.
 */
#include "updater/ReleaseSignature.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace tinar
{

namespace
{
template <size_t N>
bool decodeHex (const juce::String& hex, std::array<unsigned char, N>& out)
{
    // Exactly 2N hex digits or nothing, so a 63-digit key fails before any byte is written.
    if (! ReleaseSignature::isHex (hex, static_cast<int> (N * 2)))
        return false;

    for (size_t i = 0; i < N; ++i)
        out[i] = static_cast<unsigned char> (hex.substring (static_cast<int> (i * 2), static_cast<int> (i * 2 + 2)).getHexValue32());
    return true;
}
} // namespace

juce::String ReleaseSignature::buildMessage (const UpdateManager::ReleaseInfo& r)
{
    // The field order and separators must match the signed text exactly; the digest is lower-cased
    // here as well, so its case in the entry never changes the message.
    return "kivra-tinar\n" + r.version + "\n" + r.entryKey + "\n" + r.fileName + "\n" + r.sha256.toLowerCase() + "\n"
           + juce::String (r.fileSize) + "\n" + r.url + "\n" + r.releasedAt + "\n" + r.changelog;
}

bool ReleaseSignature::isHex (const juce::String& text, int digits)
{
    return text.length() == digits && text.containsOnly ("0123456789abcdefABCDEF");
}

bool ReleaseSignature::verify (const juce::String& publicKeyHex, const juce::String& message, const juce::String& signatureHex)
{
    std::array<unsigned char, 32> key {};
    std::array<unsigned char, 64> signature {};
    if (! decodeHex (publicKeyHex, key) || ! decodeHex (signatureHex, signature))
        return false;

    // Both handles are freed on every return path.
    const std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)> pkey (
        EVP_PKEY_new_raw_public_key (EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> ctx (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (pkey == nullptr || ctx == nullptr)
        return false;

    const auto* text = message.toRawUTF8();
    // A byte count, not a character count: "é" adds two.
    const auto size = message.getNumBytesAsUTF8();

    // Ed25519 takes no separate digest, hence the null digest and the one-shot verify over the
    // whole message.
    return EVP_DigestVerifyInit (ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1
           && EVP_DigestVerify (ctx.get(), signature.data(), signature.size(),
                                reinterpret_cast<const unsigned char*> (text), size) == 1;
}

} // namespace tinar
