// JSON from outside (the settings file, the release manifest) read within fixed bounds.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar
{

/** Reads JSON texts that may be hostile: a size cap before parsing, a nesting cap checked by a
    scan before JUCE's recursive parser sees the text, and numbers that fit an int64 on reading. */
struct BoundedJson
{
    static constexpr size_t kMaxBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 32;

    /** Parses UTF-8 bytes into an object or array; false (and `result` void) for anything too
        large, too deep, not valid UTF-8, or not JSON. */
    static bool parse (const void* data, size_t size, juce::var& result);

    /** Reads a regular file of at most kMaxBytes and parses it as above. */
    static bool parseFile (const juce::File& file, juce::var& result);

    /** A number as an int64, clamped to its range; anything that is not a number gives 0. */
    static juce::int64 toInt64 (const juce::var& value);

    /** A JSON text value, or empty when the value is not a text (an object would read as "Object 0x..."). */
    static bool getText (const juce::var& object, const juce::Identifier& key, juce::String& out);
};

} // namespace tinar
