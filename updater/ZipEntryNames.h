// The names of a release archive's entries, read and checked as the bytes the archive holds.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tinar
{

/** An entry's name is outside input, and JUCE's text and file functions misread one that is not
    UTF-8: a stray byte reads as the end of the text, a cut-short sequence is skipped past the end
    of the buffer, and File::isAChildOf recurses once per level. So names are read here from the
    archive's central directory as bytes and checked with plain byte loops before any juce::String
    or juce::File function reads them (ZipFile only copies a name's bytes into its String). */
struct ZipEntryNames
{
    static constexpr size_t kMaxNameBytes = 1024;
    static constexpr int kMaxLevels = 32;

    /** Why a name is refused. */
    enum class Refusal
    {
        none,          // taken
        empty,
        tooLong,       // over kMaxNameBytes
        notUtf8,       // not UTF-8 in its shortest form, a surrogate, past U+10FFFF
        control,       // a C0 or C1 control character or DEL
        absolute,      // starts with a separator
        parent,        // ".." anywhere
        drive,         // a ':' anywhere
        emptyPart,     // an empty or "." component
        tooDeep        // over kMaxLevels
    };

    /** Every entry's name as stored, in directory order, with the directory found as juce::ZipFile
        finds it. Where the two could still differ (a damaged archive), the caller compares the
        names with ZipFile's and refuses the archive. False when no directory can be read, or when
        `shouldStop`, asked before each entry, ended the reading. */
    static bool read (const juce::File& archive, std::vector<std::string>& names, const std::function<bool()>& shouldStop = {});

    /** Splits a name into the components of a path below the destination, or says why it is
        refused. A backslash separates like '/'; one trailing separator marks a folder. What is
        taken cannot leave the destination, so no check of the joined path is needed. */
    static Refusal split (std::string_view name, std::vector<std::string>& parts, bool& endsWithSeparator);
};

} // namespace tinar
