/*
 * Builds the whole 16-bit stereo PCM WAV file in memory, a 44-byte header followed by interleaved
 * left and right samples, and writes it with one fwrite; every size in the header follows from the
 * frame count.
 */
#include "common/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tinar::test
{

namespace
{
// Appends the low `bytes` bytes of value, least significant first as RIFF requires: 0x1234 with 2
// bytes gives 0x34, then 0x12.
void putLe (std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<uint8_t> ((value >> (8 * i)) & 0xffu));
}
} // namespace

bool writeStereoWav16 (const std::string& path, const StereoSignal& signal, double sampleRate, size_t maxSamples)
{
    size_t frames = std::min (signal.left.size(), signal.right.size());
    if (maxSamples > 0)
        frames = std::min (frames, maxSamples);
    // Four bytes a frame, two channels of two bytes: 100 frames at 48000 Hz give 400 data bytes, a
    // RIFF size of 436 and a byte rate of 192000.
    const uint32_t dataBytes = static_cast<uint32_t> (frames * 4);
    const uint32_t rate = static_cast<uint32_t> (std::lround (sampleRate));

    std::vector<uint8_t> out;
    out.reserve (44 + dataBytes);
    const auto tag = [&out] (const char* t) { out.insert (out.end(), t, t + 4); };
    tag ("RIFF");
    putLe (out, 36 + dataBytes, 4);
    tag ("WAVE");
    tag ("fmt ");
    putLe (out, 16, 4);
    putLe (out, 1, 2); // PCM
    putLe (out, 2, 2);
    putLe (out, rate, 4);
    putLe (out, rate * 4, 4);
    putLe (out, 4, 2);
    putLe (out, 16, 2);
    tag ("data");
    putLe (out, dataBytes, 4);
    for (size_t i = 0; i < frames; ++i)
        for (const double x : { signal.left[i], signal.right[i] })
        {
            // NaN and infinities become silence; 0.5 is written as 16384.
            const double clipped = std::clamp (std::isfinite (x) ? x : 0.0, -1.0, 1.0);
            const auto sample = static_cast<int16_t> (std::lround (clipped * 32767.0));
            putLe (out, static_cast<uint16_t> (sample), 2);
        }

    std::FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite (out.data(), 1, out.size(), file) == out.size();
    return std::fclose (file) == 0 && written;
}

} // namespace tinar::test
