// The small tuning files committed beside the tests, read as bytes.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace tinar::test
{

inline std::string tuningFilePath (const std::string& name)
{
    return std::string (TINAR_TUNING_FILES_DIR) + "/" + name;
}

inline std::string readTuningFileBytes (const std::string& name)
{
    std::ifstream in (tuningFilePath (name), std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

/** The text with each of its line ends (LF, CR LF or a lone CR) replaced by `ending`. */
inline std::string withLineEnds (const std::string& text, const std::string& ending)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' || text[i] == '\n')
        {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ending;
        }
        else
            out += text[i];
    }
    return out;
}

/** Classic Mac OS, Unix and DOS line ends: every tuning file reads alike with any of them. */
inline const char* const kLineEnds[] = { "\r", "\n", "\r\n" };

} // namespace tinar::test
