/*
 * Builds zip archives in memory, byte by byte. Each entry gets a local header followed by its
 * data. Its central directory record is gathered in a separate string, and that string is appended
 * after all the entries, followed by the end record that points to it. Headers can state an
 * uncompressed size other than the real one, and names are written byte for byte. An entry made of
 * many zero bytes is deflated in chunks, so a test can build a large, highly expanding entry
 * cheaply. Every multi-byte field is written little-endian through put16 and put32.
 */
#include "TestZipWriter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <stdexcept>

namespace tinar::test
{

namespace
{
uint32_t crcUpdate (uint32_t crc, const char* data, size_t size)
{
    // The 256-entry lookup table is built once, on first use, and reused by every later call; each
    // entry is worked out bit by bit.
    static const auto table = []
    {
        std::array<uint32_t, 256> t {};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<uint8_t> (data[i])) & 0xff] ^ (crc >> 8);
    return crc;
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

/** The entry's raw deflate data and the CRC of what it inflates to; zeros are fed in chunks, so
    a large entry never exists whole in memory. */
std::string rawDeflate (const TestZipEntry& e, uint32_t& crc)
{
    juce::MemoryOutputStream out;
    crc = 0xffffffffu;
    {
        // Level 1 keeps many megabytes of zeros fast to compress; raw window bits leave out the
        // gzip and zlib wrappers, which zip deflate data has no room for.
        juce::GZIPCompressorOutputStream z (out, e.zeros > 0 ? 1 : 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        if (e.zeros > 0)
        {
            // With 1 MiB chunks, zeros = 2.5 MiB is written as 1 MiB, 1 MiB, then 0.5 MiB, so
            // memory never holds the whole entry.
            const std::string chunk (1 << 20, '\0');
            for (size_t left = e.zeros; left > 0;)
            {
                const auto n = std::min (left, chunk.size());
                z.write (chunk.data(), n);
                crc = crcUpdate (crc, chunk.data(), n);
                left -= n;
            }
        }
        else
        {
            z.write (e.bytes.data(), e.bytes.size());
            crc = crcUpdate (crc, e.bytes.data(), e.bytes.size());
        }
        z.flush();
    }
    crc = ~crc;
    // This runs after the compressor's scope has closed, so its final output is already in out.
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
} // namespace

std::string makeZip (const std::vector<TestZipEntry>& entries)
{
    std::string archive, central;

    for (const auto& e : entries)
    {
        if (e.name.size() > 0xffff)
            throw std::length_error ("a zip entry's name holds at most 65,535 bytes");

        const bool deflate = e.deflate || e.zeros > 0;
        // The CRC of bytes is computed up front; rawDeflate overwrites it when deflating, so a
        // zeros entry gets the CRC of its zeros rather than of bytes.
        uint32_t crc = ~crcUpdate (0xffffffffu, e.bytes.data(), e.bytes.size());
        const auto data = deflate ? rawDeflate (e, crc) : e.bytes;
        const auto realSize = e.zeros > 0 ? static_cast<long long> (e.zeros) : static_cast<long long> (e.bytes.size());
        // A claimedSize of 10 on a 1234-byte entry writes 10 into both headers while all the data
        // stays; the cast keeps only the low 32 bits of any larger value.
        const auto size = static_cast<uint32_t> (e.claimedSize >= 0 ? e.claimedSize : realSize);
        // This is where this entry's local header begins; the central record stores it so a reader
        // can find the entry from the directory.
        const auto offset = static_cast<uint32_t> (archive.size());
        const uint32_t method = deflate ? 8 : 0;

        // Local header: signature, version needed, flags, method, time, date, CRC, compressed size
        // (the real data length), claimed uncompressed size, name length and no extra field.
        put32 (archive, 0x04034b50); put16 (archive, 20); put16 (archive, 0); put16 (archive, method);
        put16 (archive, 0); put16 (archive, 0x21); put32 (archive, crc);
        put32 (archive, static_cast<uint32_t> (data.size())); put32 (archive, size);
        put16 (archive, static_cast<uint32_t> (e.name.size())); put16 (archive, 0);
        archive += e.name;
        archive += data;

        // The central record repeats the method, CRC and sizes, then gives the external
        // attributes, whose top 16 bits hold unixMode, and the local header's offset; a high "made
        // by" byte of 3 marks those attributes as Unix mode bits.
        put32 (central, 0x02014b50); put16 (central, (3u << 8) | 20u); put16 (central, 20); put16 (central, 0);
        put16 (central, method); put16 (central, 0); put16 (central, 0x21); put32 (central, crc);
        put32 (central, static_cast<uint32_t> (data.size())); put32 (central, size);
        put16 (central, static_cast<uint32_t> (e.name.size())); put16 (central, 0); put16 (central, 0);
        put16 (central, 0); put16 (central, 0); put32 (central, e.unixMode << 16); put32 (central, offset);
        central += e.name;
    }

    // The end record gives the entry count twice (this disk and total), then the directory's size
    // and offset; counts above 65,535 keep only their low 16 bits.
    const auto centralOffset = static_cast<uint32_t> (archive.size());
    archive += central;
    put32 (archive, 0x06054b50); put16 (archive, 0); put16 (archive, 0);
    put16 (archive, static_cast<uint32_t> (entries.size())); put16 (archive, static_cast<uint32_t> (entries.size()));
    put32 (archive, static_cast<uint32_t> (central.size())); put32 (archive, centralOffset); put16 (archive, 0);
    return archive;
}

} // namespace tinar::test
