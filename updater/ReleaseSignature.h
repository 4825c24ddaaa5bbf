// The Ed25519 signature that binds a release entry to the maker's key.
#pragma once

#include "updater/UpdateManager.h"

namespace tinar
{

/** A release entry is signed over the UTF-8 text
    "kivra-tinar" LF version LF entry key LF file name LF sha256 LF file size LF url LF
    release date LF changelog,
    every field as the plug-in keeps it: texts trimmed, the digest in lower case, the size in
    decimal (0 when none is given), the changelog the one text shown, and nothing after it. Every
    field before the changelog is a single line, so the text reads back one way only. */
struct ReleaseSignature
{
    static juce::String buildMessage (const UpdateManager::ReleaseInfo& release);

    /** True when `signatureHex` (128 hex digits) is a valid signature of `message` by
        `publicKeyHex` (64 hex digits). Malformed keys or signatures never verify. */
    static bool verify (const juce::String& publicKeyHex, const juce::String& message, const juce::String& signatureHex);

    static bool isHex (const juce::String& text, int digits);
};

} // namespace tinar
