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

} // namespace tinar::test
