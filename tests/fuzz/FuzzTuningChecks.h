// What every tuning table promises, whatever built it: the fuzz targets of the tuning readers
// check it on each table an input gives.
#pragma once

#include "FuzzSupport.h"
#include "tuning/TuningTable.h"
#include "tuning/TuningText.h"

#include <cmath>
#include <string>

namespace tinar::fuzz
{

/** An available note lies in kMinTableHz..kMaxTableHz; an unavailable one holds 0. */
inline void checkTable (const TuningTable& table, const char* builtBy)
{
    for (int key = 0; key < kNumMidiNotes; ++key)
    {
        const double hz = table.frequency[key];
        const bool inRange = std::isfinite (hz) && hz >= kMinTableHz && hz <= kMaxTableHz;
        if (table.available[key] != 0 ? ! inRange : hz != 0.0)
            fail (std::string (builtBy) + ": key " + std::to_string (key) + " holds " + std::to_string (hz)
                  + " Hz, available " + std::to_string (table.available[key]));
    }
}

inline bool sameTable (const TuningTable& a, const TuningTable& b)
{
    for (int key = 0; key < kNumMidiNotes; ++key)
        if (a.frequency[key] != b.frequency[key] || a.available[key] != b.available[key])
            return false;
    return a.periodRatio == b.periodRatio && a.stepsPerPeriod == b.stepsPerPeriod && a.standard == b.standard;
}

/** The text a file's bytes give, as an import reads them; nothing for more than an import reads. */
inline bool importedText (const uint8_t* data, size_t size, std::string& text)
{
    if (size > kMaxTuningFileBytes)
        return false;
    text = decodeTuningFileBytes ({ reinterpret_cast<const char*> (data), size });
    return true;
}

} // namespace tinar::fuzz
