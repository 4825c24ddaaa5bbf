// The 128 note frequencies of the current tuning, with the notes it defines.
#pragma once

#include <cstdint>

namespace tinar
{

struct Scale;
struct KeyboardMapping;

constexpr int kNumMidiNotes = 128;

/** Every frequency a table holds lies in this range (unavailable notes hold 0). */
constexpr double kMinTableHz = 8.0;
constexpr double kMaxTableHz = 22000.0;

/** The reference key: A4. */
constexpr int kA4Note = 69;

/** hz held to kMinTableHz..kMaxTableHz; NaN counts as below the range. */
double clampTableHz (double hz) noexcept;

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

    /**
        The table of a scale laid on the keyboard. Without a mapping (or
        with one not loaded) degree 0 sits on key 60 + root (root clamped to 0..11) and A4 keeps
        referenceHz; a loaded mapping places the degrees and names its own reference key, whose
        frequency moves with referenceHz / 440. lower432 scales the reference by 432/440.
        A table built from a usable scale is never marked standard.

        Any input gives a table: an invalid scale, or one holding a ratio that is not a positive
        finite number, gives fill12Tet at the reference; a non-finite reference counts as 200 Hz
        (880 Hz for +infinity); keys outside the mapping's range or unmapped are unavailable
        with frequency 0; all other frequencies are clamped to 8..22000 Hz.
    */
    static TuningTable buildFromScale (const Scale& scale, const KeyboardMapping* mapping, int root,
                                       double referenceHz, bool lower432);
};

} // namespace tinar
