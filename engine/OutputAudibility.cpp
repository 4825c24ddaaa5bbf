/*
 * Samples the gain of the body's linear response times that of a first-order DC blocker on a fixed
 * logarithmic frequency grid, once for centre voices and once for panned sides. gainAt then
 * answers point queries by linear interpolation between neighbouring grid points. update does no
 * work while its inputs equal the cached copies, so calling it on every configuration is cheap.
 */
#include "engine/OutputAudibility.h"

#include "engine/BodyResonator.h"
#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tinar
{

namespace
{
constexpr double kStepsPerOctave = 12.0;
constexpr double kLeastGain = 1.0e-6;
} // namespace

void OutputAudibility::update (const BodyResonator& body, double dcBlockerPole) noexcept
{
    // The cached fields start at sentinels such as -1, so the first call normally fills the grid.
    if (body.targetCavity.a1 == cavityA1 && body.targetAir == air && body.targetSheen == sheen
        && body.targetLowBody == lowBody && body.sampleRate == sampleRate && dcBlockerPole == dcPole)
        return;
    cavityA1 = body.targetCavity.a1;
    air = body.targetAir;
    sheen = body.targetSheen;
    lowBody = body.targetLowBody;
    sampleRate = body.sampleRate;
    dcPole = dcBlockerPole;
    for (int i = 0; i < kPoints; ++i)
    {
        const double hz = kLowestHz * std::exp2 (i / kStepsPerOctave);
        const std::complex<double> z = std::polar (1.0, -kTwoPi * hz / sampleRate); // one sample of delay
        // The magnitude of the DC blocker's response at this frequency.
        const double blocker = std::abs ((1.0 - z) / (1.0 - dcPole * z));
        // The floor of 1e-6 keeps every grid value above zero.
        centre[i] = std::max (blocker * body.linearGainAt (hz, true), kLeastGain);
        side[i] = std::max (blocker * body.linearGainAt (hz, false), kLeastGain);
    }
}

double OutputAudibility::gainAt (double hz, bool panned) const noexcept
{
    // This gives a fractional step, for example 20 Hz gives 12. Anything below 10 Hz is raised to
    // 0, and anything past the top clamps to 132.
    const double position = std::clamp (kStepsPerOctave * std::log2 (std::max (hz, kLowestHz) / kLowestHz), 0.0,
                                        static_cast<double> (kPoints - 1));
    // Capping i at kPoints - 2 keeps i + 1 inside the grid. At position 132, i is 131 and f is 1,
    // so the top point is returned exactly.
    const int i = std::min (static_cast<int> (position), kPoints - 2);
    const double f = position - i;
    const double* grid = panned ? side : centre;
    return grid[i] + f * (grid[i + 1] - grid[i]);
}

} // namespace tinar
