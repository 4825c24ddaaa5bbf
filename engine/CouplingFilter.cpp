/*
 * Each channel is high-passed, then a narrow band of that signal is added back on top at low gain.
 * A peak-hold level follower gates the work: once the input and the follower are both near zero,
 * process returns zeros without touching the filter states. prepare must run before process.
 */
#include "engine/CouplingFilter.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
constexpr double kHighPassHz = 28.0;
constexpr double kHighPassQ = 0.70710678;
constexpr double kBandHz = 4800.0;
constexpr double kRightBandRatio = 1.015;
constexpr double kBandQ = 1.9;
// Band-pass output is added at this fraction on top of the high-passed signal.
constexpr double kBandLift = 0.05;

constexpr double kSilentInput = 1.0e-10;
constexpr double kSilentLevel = 1.0e-10;
constexpr double kLevelFloor = 1.0e-14;
constexpr double kLevelInputFloor = 1.0e-12;
constexpr double kLevelKeep = 0.996;
} // namespace

void CouplingFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = usableSampleRate (newSampleRate);
    levelKeep = poleAtRate (kLevelKeep, isHighHostRate (sampleRate));
    computeSvfCoefficients (highPass, kHighPassHz, kHighPassQ, sampleRate);
    computeSvfCoefficients (bandLeft, kBandHz, kBandQ, sampleRate);
    computeSvfCoefficients (bandRight, kBandHz * kRightBandRatio, kBandQ, sampleRate);
    reset();
}

void CouplingFilter::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        highPassState[ch].reset();
        bandState[ch].reset();
    }
    level = 0.0;
}

Output CouplingFilter::process (double inLeft, double inRight) noexcept
{
    const double inputMagnitude = std::abs (inLeft) + std::abs (inRight);
    // A decaying tail keeps running after the input stops, until the follower also drops below its
    // threshold.
    if (inputMagnitude < kSilentInput && level < kSilentLevel)
        return {};

    const double hL = highPassState[0].processHighPass (highPass, inLeft);
    const double hR = highPassState[1].processHighPass (highPass, inRight);
    const Output out { hL + kBandLift * bandState[0].processBandPass (bandLeft, hL),
                       hR + kBandLift * bandState[1].processBandPass (bandRight, hR) };

    const double m = std::abs (out.left) + std::abs (out.right);
    // Jumps up to a larger magnitude at once, otherwise eases toward it; with level 1 and m 0, it
    // becomes 0.996 after one sample.
    level = m > level ? m : levelKeep * level + (1.0 - levelKeep) * m;
    // Snapping to exact zero ends the slow exponential tail, so the silent path at the top can
    // engage.
    if (level < kLevelFloor && inputMagnitude < kLevelInputFloor)
        level = 0.0;
    return out;
}

} // namespace tinar
