// The release signature check on any key, signature and message. The first byte picks the form:
// even, the raw 32-byte key and 64-byte signature before the message, checked as the hex texts
// they make; odd, the key and signature as hex text on a line each, as a manifest carries them.
// Texts are valid UTF-8, as the manifest's parser lets only such through.
#include "FuzzSupport.h"
#include "tuning/TuningText.h"
#include "updater/ReleaseSignature.h"

using namespace tinar;

namespace
{
constexpr size_t kKeyBytes = 32, kSignatureBytes = 64;

juce::String hexOf (const uint8_t* bytes, size_t count)
{
    return juce::String::toHexString (bytes, static_cast<int> (count), 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return -1;

    if ((data[0] & 1) == 0)
    {
        if (size < 1 + kKeyBytes + kSignatureBytes)
            return -1;
        const auto key = hexOf (data + 1, kKeyBytes);
        const auto signature = hexOf (data + 1 + kKeyBytes, kSignatureBytes);
        const auto* text = data + 1 + kKeyBytes + kSignatureBytes;
        if (! isValidUtf8 ({ reinterpret_cast<const char*> (text), size - 1 - kKeyBytes - kSignatureBytes }))
            return -1;
        const auto message = juce::String::fromUTF8 (reinterpret_cast<const char*> (text),
                                                     static_cast<int> (size - 1 - kKeyBytes - kSignatureBytes));
        const bool lower = ReleaseSignature::verify (key, message, signature);
        fuzz::require (lower == ReleaseSignature::verify (key.toUpperCase(), message, signature.toUpperCase()),
                       "the case of the hex digits does not change the verdict");
        return 0;
    }

    if (! isValidUtf8 ({ reinterpret_cast<const char*> (data + 1), size - 1 }))
        return -1;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), static_cast<int> (size - 1));
    const auto keyEnd = text.indexOfChar ('\n');
    const auto signatureEnd = keyEnd < 0 ? -1 : text.indexOfChar (keyEnd + 1, '\n');
    const auto key = text.substring (0, keyEnd < 0 ? text.length() : keyEnd);
    const auto signature = keyEnd < 0 ? juce::String() : text.substring (keyEnd + 1, signatureEnd < 0 ? text.length() : signatureEnd);
    const auto message = signatureEnd < 0 ? juce::String() : text.substring (signatureEnd + 1);
    if (ReleaseSignature::verify (key, message, signature))
        fuzz::require (ReleaseSignature::isHex (key, 64) && ReleaseSignature::isHex (signature, 128),
                       "only a key of 64 and a signature of 128 hex digits verify");
    return 0;
}
