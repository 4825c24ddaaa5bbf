#include "tuning/TuningTable.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr double kMinReferenceHz = 200.0;
constexpr double kMaxReferenceHz = 880.0;
constexpr double kStandardReferenceHz = 440.0;
constexpr int kA4 = 69;
} // namespace

void TuningTable::fill12Tet (double referenceHz) noexcept
{
    double r = referenceHz;
    if (! (r >= kMinReferenceHz)) // NaN lands here too
        r = kMinReferenceHz;
    if (r > kMaxReferenceHz)
        r = kMaxReferenceHz;

    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        frequency[n] = r * std::pow (2.0, (n - kA4) / 12.0);
        available[n] = 1;
    }
    stepsPerPeriod = 12;
    periodRatio = 2.0;
    standard = std::abs (r - kStandardReferenceHz) < 1e-6;
}

} // namespace tinar
