// The ".tun" reader on a file's bytes, as an import reads them.
#include "FuzzTuningChecks.h"
#include "tuning/AnaMarkTuning.h"

#include <cstring>

using namespace tinar;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string text;
    if (! fuzz::importedText (data, size, text))
        return -1;

    TuningTable table;
    table.frequency[0] = 1.0;   // a mark a refused file must leave
    std::string reason;
    if (! parseAnaMarkTuning (text, table, &reason))
    {
        fuzz::require (! reason.empty(), "a refused tuning says why");
        fuzz::require (table.frequency[0] == 1.0, "a refused tuning leaves its target untouched");
        return 0;
    }

    fuzz::checkTable (table, ".tun file");
    for (int key = 0; key < kNumMidiNotes; ++key)
        fuzz::require (table.available[key] != 0, "a .tun file makes every note available");
    return 0;
}
