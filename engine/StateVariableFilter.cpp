/*
 * Turns a frequency and q into the trapezoidal filter's coefficients, clamping both first so the
 * prewarped tangent stays finite.
 */
#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
constexpr double kMinFrequencyHz = 12.0;
constexpr double kMaxFrequencyRatio = 0.42; // of the sample rate
constexpr double kMinQ = 0.5;
constexpr double kMaxQ = 18.0;
} // namespace

void computeSvfCoefficients (SvfCoefficients& coefficients, double frequency, double q, double sampleRate) noexcept
{
    const double f = std::clamp (frequency, kMinFrequencyHz, kMaxFrequencyRatio * sampleRate);
    const double g = std::tan (kPi * f / sampleRate);
    const double k = 1.0 / std::clamp (q, kMinQ, kMaxQ);
    // a1 solves the zero-delay feedback loop; a2 and a3 are a1 times g and g squared, as
    // StateVariableFilter::process applies them.
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    coefficients.a1 = a1;
    coefficients.a2 = a2;
    coefficients.a3 = g * a2;
    coefficients.k = k;
}

} // namespace tinar
