// MIDI Tuning Standard messages as the engine takes them from the host's MIDI: any bytes, with or
// without F0 and F7, applied to a live table one after another.
#include "FuzzTuningChecks.h"
#include "tuning/MidiTuningSysEx.h"

#include <climits>
#include <vector>

using namespace tinar;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return -1;

    // The exact bytes on the heap, so AddressSanitizer sees a read one past them.
    const std::vector<uint8_t> message (data, data + size);
    TuningTable live;
    const auto before = live;
    const bool changed = parseMidiTuningSysEx (live, message.data(), static_cast<int> (message.size()));
    fuzz::checkTable (live, "MTS message");
    if (! changed)
        fuzz::require (fuzz::sameTable (live, before), "an ignored message leaves the table untouched");

    // The same bytes again on the changed table, and on a table that lost notes.
    TuningTable sparse;
    for (int key = 0; key < kNumMidiNotes; key += 3)
    {
        sparse.available[key] = 0;
        sparse.frequency[key] = 0.0;
    }
    parseMidiTuningSysEx (live, message.data(), static_cast<int> (message.size()));
    parseMidiTuningSysEx (sparse, message.data(), static_cast<int> (message.size()));
    fuzz::checkTable (live, "MTS message twice");
    fuzz::checkTable (sparse, "MTS message on a sparse table");
    return 0;
}
