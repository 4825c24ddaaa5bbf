// Enumerations whose values are the choice indices of the corresponding parameters.
#pragma once

#include <cstdint>

namespace tinar
{

/** Shapes of the two LFOs (items of lfo1Shape and lfo2Shape). */
enum class LfoShape : int32_t
{
    sine = 0,
    triangle,
    saw,
    sampleAndHold,
    chaos,
    draw
};

/** Modulation destinations; 0 means none. */
enum class ModTarget : int32_t
{
    none = 0,
    dispersion,
    brightness,
    pitch,
    modalFm,
    spectralComb,
    decay,
    modeDetune,
    orbit3d,
    wavefold,
    grainPitch,
    additiveMix,
    satDrive,
    delayMix,
    spaceMix,
    grainInject,
    stringMix,
    jawariBuzz,
    tarafMix
};

constexpr int kNumModTargets = 19;

/** Arpeggiator step lengths. */
enum class ArpDivision : int32_t
{
    whole = 0,
    half,
    halfTriplet,
    quarter,
    quarterDotted,
    quarterTriplet,
    eighth,
    eighthDotted,
    eighthTriplet,
    sixteenth,
    sixteenthDotted,
    sixteenthTriplet,
    thirtySecond
};

constexpr int kNumArpDivisions = 13;

/** Beats per step of each ArpDivision, a quarter note being one beat. */
constexpr double kArpDivisionBeats[kNumArpDivisions] = {
    4.0, 2.0, 4.0 / 3.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125
};

/** Arpeggiator note orders. */
enum class ArpMode : int32_t
{
    up = 0,
    down,
    upDown,
    downUp,
    converge,
    order,
    random,
    panRoll,
    strumUp,
    strumDown
};

constexpr int kNumArpModes = 10;

} // namespace tinar
