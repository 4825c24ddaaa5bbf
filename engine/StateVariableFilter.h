// Trapezoidal (zero-delay-feedback) state-variable filter shared by the global stages.
#pragma once

#include "engine/DspMath.h"

namespace tinar
{

/** Coefficients of the trapezoidal state-variable filter; k is the damping (1 / q). */
struct SvfCoefficients
{
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 1.0;
};

/**
 * Fills the coefficients for a corner or centre frequency and a q.
 * The frequency is held in 12 Hz .. 0.42 x sampleRate and q in 0.5 .. 18, so the
 * prewarped tan() stays well away from its pole at Nyquist.
 */
void computeSvfCoefficients (SvfCoefficients& coefficients, double frequency, double q, double sampleRate) noexcept;

/** Band-pass and low-pass outputs of one filter step. */
struct SvfOutputs
{
    double band = 0.0;
    double low = 0.0;
};

/**
 * One channel of the state-variable filter: two integrator states advanced once per sample.
 * The band-pass peaks at q at the centre frequency; the high-pass is x - k band - low.
 */
struct StateVariableFilter
{
    double ic1 = 0.0;
    double ic2 = 0.0;

    void reset() noexcept
    {
        ic1 = 0.0;
        ic2 = 0.0;
    }

    SvfOutputs process (const SvfCoefficients& c, double x) noexcept
    {
        const double d = x - ic2;
        const double band = c.a1 * ic1 + c.a2 * d;
        const double low = ic2 + c.a2 * ic1 + c.a3 * d;
        ic1 = flushTiny (2.0 * band - ic1);
        ic2 = flushTiny (2.0 * low - ic2);
        return { band, low };
    }

    double processBandPass (const SvfCoefficients& c, double x) noexcept
    {
        return process (c, x).band;
    }

    double processHighPass (const SvfCoefficients& c, double x) noexcept
    {
        const SvfOutputs y = process (c, x);
        return x - c.k * y.band - y.low;
    }
};

} // namespace tinar
