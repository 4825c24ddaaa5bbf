#include "TestZipWriter.h"

#include <juce_core/juce_core.h>

namespace tinar::test
{

namespace
{
uint32_t crc32 (const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const auto c : bytes)
    {
        crc ^= static_cast<uint8_t> (c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16 (std::string& out, uint32_t v)
{
    out += static_cast<char> (v & 0xff);
    out += static_cast<char> ((v >> 8) & 0xff);
}

void put32 (std::string& out, uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

std::string rawDeflate (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream z (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        z.write (bytes.data(), bytes.size());
        z.flush();
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
} // namespace

std::string makeZip (const std::vector<TestZipEntry>& entries)
{
    std::string archive, central;

    for (const auto& e : entries)
    {
        const auto data = e.deflate ? rawDeflate (e.bytes) : e.bytes;
        const auto size = static_cast<uint32_t> (e.claimedSize >= 0 ? e.claimedSize : static_cast<long long> (e.bytes.size()));
        const auto offset = static_cast<uint32_t> (archive.size());
        const uint32_t method = e.deflate ? 8 : 0, crc = crc32 (e.bytes);

        put32 (archive, 0x04034b50); put16 (archive, 20); put16 (archive, 0); put16 (archive, method);
        put16 (archive, 0); put16 (archive, 0x21); put32 (archive, crc);
        put32 (archive, static_cast<uint32_t> (data.size())); put32 (archive, size);
        put16 (archive, static_cast<uint32_t> (e.name.size())); put16 (archive, 0);
        archive += e.name;
        archive += data;

        put32 (central, 0x02014b50); put16 (central, (3u << 8) | 20u); put16 (central, 20); put16 (central, 0);
        put16 (central, method); put16 (central, 0); put16 (central, 0x21); put32 (central, crc);
        put32 (central, static_cast<uint32_t> (data.size())); put32 (central, size);
        put16 (central, static_cast<uint32_t> (e.name.size())); put16 (central, 0); put16 (central, 0);
        put16 (central, 0); put16 (central, 0); put32 (central, e.unixMode << 16); put32 (central, offset);
        central += e.name;
    }

    const auto centralOffset = static_cast<uint32_t> (archive.size());
    archive += central;
    put32 (archive, 0x06054b50); put16 (archive, 0); put16 (archive, 0);
    put16 (archive, static_cast<uint32_t> (entries.size())); put16 (archive, static_cast<uint32_t> (entries.size()));
    put32 (archive, static_cast<uint32_t> (central.size())); put32 (archive, centralOffset); put16 (archive, 0);
    return archive;
}

} // namespace tinar::test
