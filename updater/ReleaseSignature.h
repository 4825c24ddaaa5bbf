// The Ed25519 signature that binds a release entry to the maker's key.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar
{

/** A release entry is signed over the UTF-8 text
    "kivra-tinar" LF version LF entry key LF file name LF sha256 LF,
    with the version and file name as the manifest sent them (trimmed) and the digest in lower case. */
struct ReleaseSignature
{
    static juce::String buildMessage (const juce::String& version, const juce::String& entryKey,
                                      const juce::String& fileName, const juce::String& sha256);

    /** True when `signatureHex` (128 hex digits) is a valid signature of `message` by
        `publicKeyHex` (64 hex digits). Malformed keys or signatures never verify. */
    static bool verify (const juce::String& publicKeyHex, const juce::String& message, const juce::String& signatureHex);

    static bool isHex (const juce::String& text, int digits);
};

} // namespace tinar
