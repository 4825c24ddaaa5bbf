// The 128 note frequencies of the current tuning, with the notes it defines.
#pragma once

#include <cstdint>

namespace tinar
{

constexpr int kNumMidiNotes = 128;

/** A plain value type, copied whole by assignment; a new table is 12-TET at 440 Hz with every note available. */
struct TuningTable
{
    double frequency[kNumMidiNotes] {};
    uint8_t available[kNumMidiNotes] {};
    double periodRatio = 2.0;
    int32_t stepsPerPeriod = 12;
    /** True only for plain 12-TET at A4 = 440 Hz: voices then compute their own pitch. */
    bool standard = true;

    TuningTable() noexcept { fill12Tet (440.0); }

    /** Fills 12-TET from A4 = referenceHz, clamped to 200..880 (NaN counts as below the range). */
    void fill12Tet (double referenceHz) noexcept;
};

} // namespace tinar
