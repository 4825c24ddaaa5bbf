// Zip archives written byte by byte, so a test can make ones no well-behaved tool would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinar::test
{

struct TestZipEntry
{
    std::string name;                   // written as these bytes, whatever they are (at most 65,535)
    std::string bytes;
    bool deflate = false;
    uint32_t unixMode = 0100644;        // S_IFLNK | 0777 makes a link whose target is `bytes`
    long long claimedSize = -1;         // the header's uncompressed size, when not the real one
    size_t zeros = 0;                   // above 0: the entry is this many zero bytes (deflated), not `bytes`
};

/** A whole archive: local headers, data, central directory and its end record. */
std::string makeZip (const std::vector<TestZipEntry>& entries);

} // namespace tinar::test
