/*
 * Tests parseMidiTuningSysEx, which applies MIDI Tuning Standard single-note changes (sub-ID 08
 * 02, real-time 7F or non-real-time 7E) and bulk dumps (7E, 08 01) to a TuningTable, with or
 * without F0/F7 framing. Helpers build payloads byte by byte. applyMessage hands the parser a heap
 * block sized exactly to each message, so reading past the end leaves the allocation. An applied
 * message sets only the keys it names, marks them available and clears the standard flag. A
 * rejected one must return false and leave every byte of the table as it was. A seeded sweep
 * compares the parser with mustApply, a separate model of the accepted layouts.
 */
#include "tuning/MidiTuningSysEx.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tinar;

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kF0 = 0xF0, kF7 = 0xF7;

/** 440 Hz times the semitones above A4 given as a semitone and a 14-bit fraction. */
double entryHz (int semitone, int fraction)
{
    // For example, (69, 8192) gives 440 * 2^(0.5/12), about 452.9 Hz, a quarter tone above A4.
    return 440.0 * std::pow (2.0, (semitone + fraction / 16384.0 - 69.0) / 12.0);
}

Bytes framed (const Bytes& payload)
{
    Bytes b { kF0 };
    b.insert (b.end(), payload.begin(), payload.end());
    b.push_back (kF7);
    return b;
}

/** The payload of a single-note change (real-time unless told otherwise) with the given entries. */
Bytes singleNote (const std::vector<std::array<uint8_t, 4>>& entries, int count = -1, uint8_t realTime = 0x7F)
{
    // The header is the real-time byte, device 7F, 08, 02, program 0, then the count. Each entry
    // is four bytes: key, semitone, fraction MSB and fraction LSB. A non-negative count lets a
    // test announce more or fewer entries than it supplies.
    Bytes b { realTime, 0x7F, 0x08, 0x02, 0x00, static_cast<uint8_t> (count < 0 ? entries.size() : static_cast<size_t> (count)) };
    for (const auto& e : entries)
        b.insert (b.end(), e.begin(), e.end());
    return b;
}

/** The payload of a bulk dump: key k gets entries(k); a checksum byte unless left out. */
template <typename Entry>
Bytes bulkDump (Entry entries, bool checksum = true)
{
    // The header is followed by 16 name bytes 'A'..'P' and 128 three-byte entries, 405 bytes in
    // all. With the fixed checksum byte it is 406. That byte is not computed from the data, so the
    // parser must accept it unchecked.
    Bytes b { 0x7E, 0x00, 0x08, 0x01, 0x05 };
    for (int i = 0; i < 16; ++i)
        b.push_back (static_cast<uint8_t> ('A' + i));
    for (int k = 0; k < 128; ++k)
    {
        const std::array<uint8_t, 3> e = entries (k);
        b.insert (b.end(), e.begin(), e.end());
    }
    if (checksum)
        b.push_back (0x33);
    return b;
}

std::array<uint8_t, 3> raisedBy (int key, int fraction)
{
    // The 14-bit fraction is split into two 7-bit bytes. For example, 8192 becomes 0x40 and 0x00,
    // half a semitone above key.
    return { static_cast<uint8_t> (key), static_cast<uint8_t> (fraction >> 7), static_cast<uint8_t> (fraction & 0x7F) };
}

/** Runs the parser on a heap copy of exactly the message's size, so a read past its end is caught. */
bool applyMessage (TuningTable& table, const Bytes& message)
{
    auto exact = std::make_unique<uint8_t[]> (message.size());
    if (! message.empty())
        std::memcpy (exact.get(), message.data(), message.size());
    return parseMidiTuningSysEx (table, exact.get(), static_cast<int> (message.size()));
}

bool sameTable (const TuningTable& a, const TuningTable& b)
{
    // memcmp compares raw bytes, so any write counts, even one that stores an equal value.
    return std::memcmp (a.frequency, b.frequency, sizeof (a.frequency)) == 0
           && std::memcmp (a.available, b.available, sizeof (a.available)) == 0 && a.standard == b.standard
           && a.periodRatio == b.periodRatio && a.stepsPerPeriod == b.stepsPerPeriod;
}
} // namespace

TEST (MidiTuningSysEx, SingleNoteChangesWithAndWithoutFraming)
{
    struct Case
    {
        const char* what;
        Bytes payload;
        std::vector<std::pair<int, double>> keys; // expected frequencies of the keys set
    };
    const Case cases[] = {
        { "key 69 to A4", singleNote ({ { 69, 0x45, 0x00, 0x00 } }), { { 69, 440.0 } } },
        { "key 69 a quarter tone up", singleNote ({ { 69, 0x45, 0x40, 0x00 } }), { { 69, 440.0 * std::pow (2.0, 0.5 / 12) } } },
        { "non-real-time form", singleNote ({ { 60, 0x3C, 0x00, 0x01 } }, -1, 0x7E), { { 60, entryHz (60, 1) } } },
        { "key 0 to 8.18 Hz", singleNote ({ { 0, 0, 0, 0 } }), { { 0, entryHz (0, 0) } } },
        { "key 127 to the top", singleNote ({ { 127, 0x7F, 0x7F, 0x7E } }), { { 127, entryHz (127, 16382) } } },
        { "3 announced, 2 complete", [] { auto b = singleNote ({ { 10, 20, 0, 0 }, { 11, 30, 0, 0 }, { 12, 40, 0, 0 } }, 3); b.resize (b.size() - 1); return b; }(),
          { { 10, entryHz (20, 0) }, { 11, entryHz (30, 0) } } },
        { "more entries than announced", singleNote ({ { 10, 20, 0, 0 }, { 11, 30, 0, 0 } }, 1), { { 10, entryHz (20, 0) } } },
        { "no-change entry skipped", singleNote ({ { 10, 0x7F, 0x7F, 0x7F }, { 11, 30, 0, 0 } }), { { 11, entryHz (30, 0) } } },
        { "key number masked", singleNote ({ { 0x80 | 5, 30, 0, 0 } }), { { 5, entryHz (30, 0) } } },
        { "count masked", singleNote ({ { 7, 30, 0, 0 } }, 0x81), { { 7, entryHz (30, 0) } } },
    };
    for (const auto& c : cases)
        for (const bool withFraming : { false, true })
        {
            SCOPED_TRACE (std::string (c.what) + (withFraming ? " framed" : " bare"));
            TuningTable t;
            // The first key set is switched off beforehand, so the test can see the change switch
            // it back on.
            t.available[c.keys.front().first] = 0;
            const TuningTable before = t;
            ASSERT_TRUE (applyMessage (t, withFraming ? framed (c.payload) : c.payload));
            EXPECT_FALSE (t.standard);
            for (int k = 0; k < kNumMidiNotes; ++k)
            {
                double expected = before.frequency[k];
                uint8_t available = before.available[k];
                // A later entry for the same key would override an earlier one, as in the parsed
                // message.
                for (const auto& [key, hz] : c.keys)
                    if (key == k)
                    {
                        expected = hz;
                        available = 1;
                    }
                EXPECT_NEAR (t.frequency[k], expected, 1e-9 * expected) << "key " << k;
                EXPECT_EQ (t.available[k], available) << "key " << k;
            }
        }
}

TEST (MidiTuningSysEx, BulkDumpSetsEveryKeyButThoseMarkedNoChange)
{
    // Keys ending in 3 get the 7F 7F 7F no-change entry. Every other key k is raised to k + 0.5
    // semitones.
    const auto dump = bulkDump ([] (int k) { return k % 10 == 3 ? std::array<uint8_t, 3> { 0x7F, 0x7F, 0x7F } : raisedBy (k, 8192); });
    for (const bool withFraming : { false, true })
        for (const bool checksum : { true, false })
        {
            SCOPED_TRACE (std::string (withFraming ? "framed" : "bare") + (checksum ? " with checksum" : " without"));
            TuningTable t;
            t.available[50] = 0; // a key the current tuning leaves out comes back
            t.frequency[50] = 0.0;
            const TuningTable before = t;
            // The framed message without a checksum ends its entries right before F7.
            ASSERT_TRUE (applyMessage (t, withFraming ? framed (checksum ? dump : Bytes (dump.begin(), dump.end() - 1)) : dump));
            EXPECT_FALSE (t.standard);
            for (int k = 0; k < kNumMidiNotes; ++k)
            {
                const bool kept = k % 10 == 3;
                const double expected = kept ? before.frequency[k] : 440.0 * std::pow (2.0, (k + 0.5 - 69.0) / 12.0);
                EXPECT_NEAR (t.frequency[k], expected, 1e-9 * expected) << "key " << k;
                EXPECT_EQ (t.available[k], 1) << "key " << k;
            }
        }

    // A dump of nothing but no-change entries still counts as a change: it clears the standard flag.
    TuningTable t;
    // 7F 7F 7F on every key leaves every frequency alone (A4 stays at 440), yet the parse still
    // returns true.
    ASSERT_TRUE (applyMessage (t, bulkDump ([] (int) { return std::array<uint8_t, 3> { 0x7F, 0x7F, 0x7F }; })));
    EXPECT_FALSE (t.standard);
    EXPECT_EQ (t.frequency[69], 440.0);
}

TEST (MidiTuningSysEx, EveryEntryLiesInsideTheTableRange)
{
    TuningTable t;
    // These are the two extreme entries: semitone 0 with fraction 0, and semitone 127 with
    // fraction 16382. 7F 7F 7F is reserved for no change.
    ASSERT_TRUE (applyMessage (t, singleNote ({ { 1, 0, 0, 0 }, { 2, 0x7F, 0x7F, 0x7E } })));
    EXPECT_NEAR (t.frequency[1], 8.1758, 1e-4);
    EXPECT_NEAR (t.frequency[2], entryHz (127, 16382), 1e-9);
    // The highest encodable pitch is just under 13290 Hz, well inside the table range.
    EXPECT_LT (t.frequency[2], 13290.0);
}

TEST (MidiTuningSysEx, RejectsWhatIsNoTuningMessage)
{
    const auto goodDump = bulkDump ([] (int k) { return raisedBy (k, 0); });
    // 404 bytes is one short of the 405 that a dump's entries need.
    const Bytes shortDump (goodDump.begin(), goodDump.begin() + 404);
    const struct
    {
        const char* what;
        Bytes message;
    } cases[] = {
        { "404-byte dump payload", shortDump },
        { "404-byte dump payload, framed", framed (shortDump) },
        { "count 0", singleNote ({ { 69, 0x45, 0x40, 0 } }, 0) },
        { "only no-change entries", singleNote ({ { 69, 0x7F, 0x7F, 0x7F } }) },
        { "no complete entry", [] { auto b = singleNote ({ { 69, 0x45, 0x40, 0 } }); b.pop_back(); return b; }() },
        { "key-based dump 08 04", [] { auto b = singleNote ({ { 69, 0x45, 0x40, 0 } }); b[3] = 0x04; return b; }() },
        { "single note with bank 08 07", [] { auto b = singleNote ({ { 69, 0x45, 0x40, 0 } }); b[3] = 0x07; return b; }() },
        { "scale/octave 08 08", framed ({ 0x7E, 0x7F, 0x08, 0x08, 0x7F, 0x7F, 0x03, 10, 20, 30, 40, 50, 60, 70, 64, 64, 64, 64, 64 }) },
        { "real-time dump", [&] { auto b = goodDump; b[0] = 0x7F; return b; }() },
        { "dump request 08 00", framed ({ 0x7E, 0x00, 0x08, 0x00, 0x00 }) },
        { "not MTS: 09", [] { auto b = singleNote ({ { 69, 0x45, 0x40, 0 } }); b[2] = 0x09; return b; }() },
        { "universal, other sub-ID", framed ({ 0x7E, 0x7F, 0x06, 0x01 }) },
        { "manufacturer", framed ({ 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41 }) },
        { "empty framing", { kF0, kF7 } },
        { "five bytes", { 0x7F, 0x7F, 0x08, 0x02, 0x00 } },
    };
    for (const auto& c : cases)
    {
        TuningTable t;
        const TuningTable before = t;
        EXPECT_FALSE (applyMessage (t, c.message)) << c.what;
        EXPECT_TRUE (sameTable (t, before)) << c.what;
    }
    TuningTable t;
    // A null pointer must be refused even with a positive size.
    EXPECT_FALSE (parseMidiTuningSysEx (t, nullptr, 20));
}

namespace
{
/** Whether a message is one the parser must apply, from the message layouts alone. */
bool mustApply (const Bytes& m)
{
    // At least six payload bytes, up to and including the count, must remain once a leading F0 and
    // a trailing F7 are removed.
    if (m.size() < 6)
        return false;
    size_t begin = m[0] == kF0 ? 1 : 0;
    size_t end = m.back() == kF7 ? m.size() - 1 : m.size();
    if (end < begin + 6)
        return false;
    const Bytes p (m.begin() + static_cast<std::ptrdiff_t> (begin), m.begin() + static_cast<std::ptrdiff_t> (end));
    // The device ID in p[1] and the program or dump number in p[4] are not checked.
    if (p[2] != 0x08)
        return false;
    // A dump needs all 405 bytes of header, name and entries. The checksum may be missing.
    if (p[0] == 0x7E && p[3] == 0x01)
        return p.size() >= 405;
    // Entry i covers p[6+4i] to p[9+4i] and counts only when complete. For example, with count 3
    // and 13 payload bytes, only entry 0 (ending at byte 10) is examined. One entry that is not 7F
    // 7F 7F is enough.
    if ((p[0] == 0x7E || p[0] == 0x7F) && p[3] == 0x02 && p.size() >= 10)
        for (size_t i = 0; i < (p[5] & 0x7Fu) && 10 + 4 * i <= p.size(); ++i)
            if (! (p[7 + 4 * i] == 0x7F && p[8 + 4 * i] == 0x7F && p[9 + 4 * i] == 0x7F))
                return true;
    return false;
}
} // namespace

TEST (MidiTuningSysEx, RandomAndTruncatedMessagesOfEveryLength)
{
    // A fixed seed makes each failing message reproducible.
    std::mt19937 random (20261215);
    // byte(0x7F) draws data bytes only. byte(0xFF) can also put status bytes such as F0 or F7
    // inside the message.
    const auto byte = [&random] (int hi) { return static_cast<uint8_t> (std::uniform_int_distribution<int> (0, hi) (random)); };

    const Bytes dump = framed (bulkDump ([] (int k) { return raisedBy (k, 100); }));
    const Bytes notes = framed (singleNote ({ { 60, 61, 0, 0 }, { 61, 62, 0, 0 }, { 62, 63, 0, 0 } }));
    // The headers are a framed dump, a framed real-time single-note change, a bare change with
    // device 10, a lone F0, and none.
    const Bytes headers[] = { { kF0, 0x7E, 0x00, 0x08, 0x01 }, { kF0, 0x7F, 0x00, 0x08, 0x02 }, { 0x7E, 0x10, 0x08, 0x02 }, { kF0 }, {} };

    int applied = 0;
    // Lengths run past the 408-byte framed dump, so every prefix of it is tried.
    for (int length = 0; length <= 420; ++length)
    {
        std::vector<Bytes> messages;
        // The prefixes of a full dump and of a three-note change; past their end, random bytes follow.
        for (const Bytes* full : { &dump, &notes })
        {
            Bytes m (full->begin(), full->begin() + std::min<std::ptrdiff_t> (length, static_cast<std::ptrdiff_t> (full->size())));
            while (static_cast<int> (m.size()) < length)
                m.push_back (byte (0x7F));
            messages.push_back (m);
        }
        // Random bytes behind a tuning-like header, some with the end byte.
        for (const auto& header : headers)
            for (int variant = 0; variant < 4; ++variant)
            {
                Bytes m;
                for (int i = 0; i < length; ++i)
                    m.push_back (i < static_cast<int> (header.size()) ? header[static_cast<size_t> (i)] : byte (variant == 3 ? 0xFF : 0x7F));
                // In variant 1, a trailing F7 ends the random bytes, so they are read as a framed
                // payload.
                if (variant == 1 && length > 0)
                    m.back() = kF7;
                messages.push_back (m);
            }

        for (const auto& m : messages)
        {
            TuningTable t;
            // Key 3 is switched off, so a rejected message that touched availability would fail
            // sameTable.
            t.available[3] = 0;
            const TuningTable before = t;
            const bool changed = applyMessage (t, m);
            EXPECT_EQ (changed, mustApply (m)) << "length " << length << " " << testing::PrintToString (m);
            if (! changed)
                EXPECT_TRUE (sameTable (t, before)) << "length " << length;
            // Every available key must lie in [kMinTableHz, kMaxTableHz], whatever bytes arrived.
            for (int k = 0; k < kNumMidiNotes; ++k)
                if (t.available[k] != 0)
                    EXPECT_TRUE (t.frequency[k] >= kMinTableHz && t.frequency[k] <= kMaxTableHz) << k;
            applied += changed ? 1 : 0;
        }
    }
    EXPECT_GT (applied, 100); // the sweep does reach the tables, not only the rejections
}

TEST (MidiTuningSysEx, TruncatedDumpAppliesFromItsFullPayloadOn)
{
    const Bytes dump = framed (bulkDump ([] (int k) { return raisedBy (k, 100); }));
    // 408 bytes are F0, 405 bytes of header, name and entries, the checksum, and F7.
    ASSERT_EQ (dump.size(), 408u);
    // Prefixes of 406 and 407 bytes have no F7, so every byte after F0 counts as payload, and both
    // already hold every entry.
    for (size_t length = 0; length <= dump.size(); ++length)
    {
        TuningTable t;
        // F0 and 405 payload bytes (the entries end there) are the least a dump may hold.
        EXPECT_EQ (applyMessage (t, Bytes (dump.begin(), dump.begin() + static_cast<std::ptrdiff_t> (length))), length >= 406) << length;
    }
}
