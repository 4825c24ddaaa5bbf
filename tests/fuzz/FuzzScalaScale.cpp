// The ".scl" reader on a file's bytes, as an import reads them; every scale it accepts is laid on
// the keyboard, with and without a mapping.
#include "FuzzTuningChecks.h"
#include "tuning/ScalaFiles.h"

using namespace tinar;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string text;
    if (! fuzz::importedText (data, size, text))
        return -1;

    Scale scale;
    std::string reason;
    if (! parseScalaScale (text, scale, &reason))
    {
        // A default-constructed Scale stands for the untouched target: its name, no ratios, and
        // not valid.
        const Scale fresh;
        fuzz::require (! reason.empty(), "a refused scale says why");
        fuzz::require (scale.name == fresh.name && scale.ratios.empty() && ! scale.valid, "a refused scale leaves its target untouched");
        return 0;
    }
    fuzz::require (scale.valid, "an accepted scale is valid");

    // linear keeps every default field but counts as loaded; whiteKeys puts degrees 0 to 6 on
    // seven of twelve keys, -1 on the other five, with octaveDegree 7.
    KeyboardMapping linear;
    linear.loaded = true;
    KeyboardMapping whiteKeys;
    whiteKeys.loaded = true;
    whiteKeys.mapSize = 12;
    whiteKeys.mapping = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    whiteKeys.octaveDegree = 7;

    // The accepted scale is built four ways: with no mapping at root 0 and at root 11 with the
    // flag set, then on each mapping, and every table must pass checkTable.
    fuzz::checkTable (TuningTable::buildFromScale (scale, nullptr, 0, 440.0, false), "scale without mapping");
    fuzz::checkTable (TuningTable::buildFromScale (scale, nullptr, 11, 880.0, true), "scale on root B, 432");
    fuzz::checkTable (TuningTable::buildFromScale (scale, &linear, 0, 200.0, false), "scale on a linear mapping");
    fuzz::checkTable (TuningTable::buildFromScale (scale, &whiteKeys, 3, 440.0, false), "scale on the white keys");
    return 0;
}
