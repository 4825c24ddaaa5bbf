// A Scala keyboard mapping: which scale degree each MIDI key plays.
#pragma once

#include <cstdint>
#include <vector>

namespace tinar
{

/**
    The fields of a ".kbm" file. The member defaults are the state before parsing; a mapping is
    applied by the table builder only when `loaded` is set.
*/
struct KeyboardMapping
{
    /** Keys in one repeat of the pattern; 0 maps every key linearly to consecutive degrees. */
    int32_t mapSize = 0;
    int32_t firstNote = 0;
    int32_t lastNote = 127;
    /** The key that plays degree 0. */
    int32_t middleNote = 60;
    int32_t referenceNote = 69;
    /** Frequency of referenceNote, in Hz, when A4 is 440 Hz. */
    double referenceFrequency = 440.0;
    /** Degrees added per repeat of the pattern; 0 (or less) means the scale's own size. */
    int32_t octaveDegree = 0;
    /** One scale degree per key of the pattern; -1 leaves the key unmapped. */
    std::vector<int32_t> mapping;
    bool loaded = false;
};

} // namespace tinar
