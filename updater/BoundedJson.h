// JSON from outside (the settings file, the release manifest) read within fixed bounds.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar
{

/** Reads JSON texts that may be hostile: a size cap before parsing, and a scan before JUCE's
    recursive parser sees the text that caps the nesting and the digits of each number, which
    JUCE reads into an int64 and an int unchecked. */
struct BoundedJson
{
    static constexpr size_t kMaxBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 32;

    // The most digits of a number before its point, after it and in its exponent.
    static constexpr int kMaxIntegerDigits = 18, kMaxFractionDigits = 32, kMaxExponentDigits = 4;

    /** Parses UTF-8 bytes into an object or array; false (and `result` void) for anything too
        large, too deep, not valid UTF-8, not JSON, or with a number of more digits than the caps. */
    static bool parse (const void* data, size_t size, juce::var& result);

    /** Reads a regular file of at most kMaxBytes and parses it as above. */
    static bool parseFile (const juce::File& file, juce::var& result);

    /** A number as an int64, clamped to its range; anything that is not a number gives 0. */
    static juce::int64 toInt64 (const juce::var& value);

    /** A JSON text value, or empty when the value is not a text (an object would read as "Object 0x..."). */
    static bool getText (const juce::var& object, const juce::Identifier& key, juce::String& out);
};

} // namespace tinar
