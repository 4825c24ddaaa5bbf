// Stereo coupling filter between the string sums and the body: removes rumble, adds a little presence.
#pragma once

#include "engine/DspMath.h"

#include "engine/StateVariableFilter.h"

namespace tinar
{

/**
 * High-passes both channels at 28 Hz and lifts a broad band near 4.8 kHz (a shade higher on the
 * right, so the lift does not image dead centre). Does no work, and returns exact zeros, once the
 * input is silent and its own output level has decayed.
 */
struct CouplingFilter
{
    /** Computes the coefficients for usableSampleRate (sampleRate) and clears the state. */
    void prepare (double sampleRate) noexcept;

    /** Clears every filter state and the level. */
    void reset() noexcept;

    Output process (double inLeft, double inRight) noexcept;

    double sampleRate = 48000.0;
    double level = 0.0; // slow follower of the output magnitude; gates the silent path
    double levelKeep = 0.996; // its pole per sample, the root of that from kHighHostRate up

    SvfCoefficients highPass;
    SvfCoefficients bandLeft;
    SvfCoefficients bandRight;
    StateVariableFilter highPassState[2];
    StateVariableFilter bandState[2];
};

} // namespace tinar
