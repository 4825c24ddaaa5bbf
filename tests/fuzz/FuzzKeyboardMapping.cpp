// The ".kbm" reader on a file's bytes, as an import reads them; every mapping it accepts places a
// few scales on the keyboard.
#include "FuzzTuningChecks.h"
#include "tuning/ScalaFiles.h"

using namespace tinar;

namespace
{
// Compares every field a parse can set, so a refused parse can be checked against a
// default-constructed mapping one field at a time.
bool sameMapping (const KeyboardMapping& a, const KeyboardMapping& b)
{
    return a.mapSize == b.mapSize && a.firstNote == b.firstNote && a.lastNote == b.lastNote && a.middleNote == b.middleNote
           && a.referenceNote == b.referenceNote && a.referenceFrequency == b.referenceFrequency
           && a.octaveDegree == b.octaveDegree && a.mapping == b.mapping && a.loaded == b.loaded;
}

// Fills an equal-division table and marks it valid by hand, so buildFromScale takes it without
// going through the ".scl" reader.
Scale equalDivisions (int n, double period)
{
    Scale s;
    fillEqualDivisionTable (s, n, period);
    s.valid = true;
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string text;
    if (! fuzz::importedText (data, size, text))
        return -1;

    KeyboardMapping mapping;
    std::string reason;
    if (! parseKeyboardMapping (text, mapping, &reason))
    {
        fuzz::require (! reason.empty(), "a refused mapping says why");
        fuzz::require (sameMapping (mapping, KeyboardMapping {}), "a refused mapping leaves its target untouched");
        return 0;
    }

    // Static, so the four scales are built once per process; they run from one step to
    // kMaxScalaNotes steps and include a period other than 2.0, so each accepted mapping meets
    // both small and large scales.
    static const Scale scales[] = { equalDivisions (12, 2.0), equalDivisions (1, 3.0), equalDivisions (5, 2.0),
                                    equalDivisions (kMaxScalaNotes, 2.0) };
    for (const auto& scale : scales)
    {
        // Each scale is built twice, with a different root, reference frequency and final flag;
        // both tables must keep checkTable's promise.
        fuzz::checkTable (TuningTable::buildFromScale (scale, &mapping, 0, 440.0, false), "mapped scale");
        fuzz::checkTable (TuningTable::buildFromScale (scale, &mapping, 5, 880.0, true), "mapped scale, 432");
    }
    return 0;
}
