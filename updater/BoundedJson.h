// JSON from outside (the settings file, the release manifest) read within fixed bounds.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar
{

/** Reads JSON texts that may be hostile: RFC 8259 JSON and nothing else, parsed without
    recursion into a `juce::var` (no text reaches JUCE's lenient parser), with a size cap before
    parsing and caps on the nesting, the keys and the digits of each number while parsing.

    Beyond the grammar: a text must be an object or array and hold no NUL byte and no byte-order
    mark; no string may hold U+0000 and no key may be empty (a `juce::String` ends at a NUL, and a
    `juce::Identifier` cannot be empty); a number must lie within a double's range. A key given
    twice keeps its first place and its last value, as JUCE's own objects do. */
struct BoundedJson
{
    static constexpr size_t kMaxBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 32;

    // The most keys in a text, hundreds of times what a manifest holds. JUCE pools every key and
    // finds each in its object by a linear search, so the time grows with the square of their
    // number: the 78,000 keys of a 1 MB text took 1.4 s, and a close of the plug-in waits on it.
    static constexpr int kMaxKeys = 4096;

    // The most digits of a number before its point, after it and in its exponent.
    static constexpr int kMaxIntegerDigits = 18, kMaxFractionDigits = 32, kMaxExponentDigits = 4;

    /** Parses UTF-8 bytes into an object or array; false (and `result` void) for anything too
        large, too deep, not valid UTF-8, not JSON, with more keys than the cap or with a number
        of more digits than the caps. */
    static bool parse (const void* data, size_t size, juce::var& result);

    /** Reads a regular file of at most kMaxBytes and parses it as above. */
    static bool parseFile (const juce::File& file, juce::var& result);

    /** A number as an int64, clamped to its range; anything that is not a number gives 0. */
    static juce::int64 toInt64 (const juce::var& value);

    /** A JSON text value, or empty when the value is not a text (an object would read as "Object 0x..."). */
    static bool getText (const juce::var& object, const juce::Identifier& key, juce::String& out);
};

} // namespace tinar
