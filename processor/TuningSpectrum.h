// What the tuning display draws: each shown key's deviation from 12-TET, and a caption.
#pragma once

#include "tuning/KeyboardMapping.h"
#include "tuning/TuningTable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tinar
{

struct TuningSpectrumBar
{
    /** The key's deviation from 12-TET at the comparison reference; 0 for unavailable keys. */
    float deviationCents = 0.0f;
    bool available = false;
    int32_t midiNote = 0;
    /** A note name when twelve steps are shown, else the step number. */
    juce::String label;
};

struct TuningSpectrum
{
    std::vector<TuningSpectrumBar> bars;
    /** The root's pitch class when twelve steps are shown, else 0. */
    int32_t rootPitchClass = 0;
    /** The table's steps per period, not limited to what is shown. */
    int32_t stepsPerPeriod = 12;
    /** Half the display's vertical range, in cents. */
    float rangeCents = 50.0f;
    juce::String caption;

    /**
        One period of the table's steps (2..53 keys; 16 keys for a scale of one step), compared
        with 12-TET at the reference clamped to 200..880 Hz (440 for the 432 Hz scale).
        `customMapping` is the keyboard mapping the custom scale was laid out with, if any: the
        shown keys then start at its middle note.
    */
    static TuningSpectrum analyse (const TuningTable& table, int scaleId, int root, float referenceHz,
                                   const KeyboardMapping* customMapping);
};

} // namespace tinar
