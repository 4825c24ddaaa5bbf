/*
 * Applies MIDI Tuning Standard system-exclusive messages to a live tuning table. The optional F0
 * and F7 framing is stripped first. The header bytes then choose between a bulk dump, which may
 * rewrite every key, and a single-note change, which rewrites only the keys it lists. Each 3-byte
 * entry becomes a frequency through entryHz and is written by setKey, which also marks the key
 * available.
 */
#include "tuning/MidiTuningSysEx.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kNonRealTime = 0x7E;
constexpr uint8_t kRealTime = 0x7F;
constexpr uint8_t kTuningStandard = 0x08;
constexpr uint8_t kBulkDumpReply = 0x01;
constexpr uint8_t kSingleNoteChange = 0x02;
constexpr uint8_t kNoChange = 0x7F;

constexpr int kMinPayload = 6;
constexpr int kDumpEntriesOffset = 21; // after the header and the 16-byte tuning name
constexpr int kEntryBytes = 3;
// The dump needs one 3-byte entry per note after offset 21; a trailing checksum is not required
// and is never read.
constexpr int kMinDumpPayload = kDumpEntriesOffset + kNumMidiNotes * kEntryBytes; // the checksum may be missing
constexpr int kChangeCountOffset = 5;
constexpr int kFirstChangeOffset = 6;
constexpr int kChangeBytes = 4;
constexpr int kMinChangePayload = kFirstChangeOffset + kChangeBytes;
constexpr double kFractionSteps = 16384.0;

bool isNoChange (const uint8_t* entry) noexcept
{
    return entry[0] == kNoChange && entry[1] == kNoChange && entry[2] == kNoChange;
}

/** A semitone byte and a 14-bit fraction of a semitone, at A4 = 440 Hz. */
double entryHz (const uint8_t* entry) noexcept
{
    const int semitone = entry[0] & 0x7F;
    // Two 7-bit bytes make a 14-bit fraction: 0x40 0x00 is 8192/16384, half a semitone above the
    // semitone byte.
    const int fraction = ((entry[1] & 0x7F) << 7) | (entry[2] & 0x7F);
    const double note = semitone + fraction / kFractionSteps;
    return clampTableHz (440.0 * std::exp2 ((note - kA4Note) / 12.0));
}

void setKey (TuningTable& live, int key, const uint8_t* entry) noexcept
{
    live.frequency[key] = entryHz (entry);
    live.available[key] = 1;
}
} // namespace

bool parseMidiTuningSysEx (TuningTable& live, const uint8_t* data, int length) noexcept
{
    if (data == nullptr || length < kMinPayload)
        return false;

    const uint8_t* p = data;
    int a = length;
    if (data[0] == kSysExStart)
    {
        ++p;
        --a;
    }
    // After both strips, `a` counts the payload between the framing bytes, and it must still hold
    // the six header bytes.
    if (data[length - 1] == kSysExEnd)
        --a;
    // p[1] is never examined, so any device id is accepted.
    if (a < kMinPayload || p[2] != kTuningStandard)
        return false;

    if (p[0] == kNonRealTime && p[3] == kBulkDumpReply)
    {
        if (a < kMinDumpPayload)
            return false;
        for (int key = 0; key < kNumMidiNotes; ++key)
        {
            const uint8_t* entry = p + kDumpEntriesOffset + kEntryBytes * key;
            if (! isNoChange (entry))
                setKey (live, key, entry);
        }
        // A dump clears `standard` and returns true even when every entry was the no-change
        // pattern.
        live.standard = false;
        return true;
    }

    if ((p[0] == kNonRealTime || p[0] == kRealTime) && p[3] == kSingleNoteChange)
    {
        if (a < kMinChangePayload)
            return false;
        const int count = p[kChangeCountOffset] & 0x7F;
        bool changed = false;
        for (int i = 0; i < count; ++i)
        {
            const int offset = kFirstChangeOffset + kChangeBytes * i;
            // When the count exceeds what the message holds, only the changes that fit whole are
            // applied.
            if (offset + kChangeBytes > a)
                break;
            const uint8_t* entry = p + offset + 1;
            if (isNoChange (entry))
                continue;
            setKey (live, p[offset] & 0x7F, entry);
            changed = true;
        }
        // When every listed change was no-change, the table and `standard` stay as they were and
        // false is returned.
        if (changed)
            live.standard = false;
        return changed;
    }

    return false;
}

} // namespace tinar
