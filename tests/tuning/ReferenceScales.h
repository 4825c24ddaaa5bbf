// The built-in scales written out again in cents, from their textbook ratios, for the tests to
// compute expected frequencies without going through the scale code.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace tinar::test
{

inline double centsOfRatio (double ratio)
{
    return 1200.0 * std::log2 (ratio);
}

inline std::vector<double> centsOfRatios (const std::vector<double>& ratios)
{
    std::vector<double> cents;
    for (double r : ratios)
        cents.push_back (centsOfRatio (r));
    return cents;
}

// Lists degrees 1..n spaced evenly over the period, leaving degree 0 out to match the cents layout
// of ReferenceScale. For example, n = 12 with 1200 gives 100, 200, …, 1200, and n = 5 gives steps
// of 240. An n of 0 gives an empty list.
inline std::vector<double> equalSteps (int n, double periodCents)
{
    std::vector<double> cents;
    for (int k = 1; k <= n; ++k)
        cents.push_back (periodCents * k / n);
    return cents;
}

// The tests pass id to getBuiltInScale and expect name to equal the built-in scale's name, so both
// must follow the built-in table.
struct ReferenceScale
{
    int id;
    std::string name;
    /** Degrees 1..n in cents above degree 0; the last is the period. */
    std::vector<double> cents;
};

// Entries are listed in id order 0..15. Two scales are written as literal cents rather than
// ratios. The three single-entry scales repeat by their only step, so that step is also their
// period.
inline std::vector<ReferenceScale> referenceScales()
{
    // The 13 steps below divide this 3:1 period, about 1901.955 cents, rather than the octave.
    const double tritave = centsOfRatio (3.0);
    return {
        { 0, "12-TET", equalSteps (12, 1200.0) },
        { 1, "12-TET (432 Hz)", equalSteps (12, 1200.0) },
        { 2, "Just Intonation (5-Limit)",
          centsOfRatios ({ 16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3, 45.0 / 32, 3.0 / 2, 8.0 / 5, 5.0 / 3,
                           9.0 / 5, 15.0 / 8, 2.0 }) },
        { 3, "Pythagorean (3-Limit)",
          centsOfRatios ({ 256.0 / 243, 9.0 / 8, 32.0 / 27, 81.0 / 64, 4.0 / 3, 729.0 / 512, 3.0 / 2, 128.0 / 81,
                           27.0 / 16, 16.0 / 9, 243.0 / 128, 2.0 }) },
        { 4, "1/4-Comma Meantone",
          { 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627, 889.735, 1006.843, 1082.892,
            1200.0 } },
        { 5, "19-EDO", equalSteps (19, 1200.0) },
        { 6, "24-EDO (Quarter-Tone)", equalSteps (24, 1200.0) },
        { 7, "31-EDO", equalSteps (31, 1200.0) },
        { 8, "53-EDO (Makam)", equalSteps (53, 1200.0) },
        { 9, "Pelog (7-Tone Gamelan)", { 120.0, 270.0, 540.0, 670.0, 785.0, 955.0, 1200.0 } },
        { 10, "Slendro (5-Tone Gamelan)", equalSteps (5, 1200.0) },
        { 11, "Bohlen-Pierce (13-Step Tritave 3:1)", equalSteps (13, tritave) },
        { 12, "Wendy Carlos Alpha (78.0c)", { 78.0 } },
        { 13, "Wendy Carlos Beta (63.8c)", { 63.8 } },
        { 14, "Wendy Carlos Gamma (35.1c)", { 35.1 } },
        { 15, "Harmonic Series (16..32)",
          centsOfRatios ({ 17.0 / 16, 18.0 / 16, 19.0 / 16, 20.0 / 16, 21.0 / 16, 22.0 / 16, 24.0 / 16, 26.0 / 16,
                           27.0 / 16, 28.0 / 16, 30.0 / 16, 2.0 }) },
    };
}

/** Cents of any degree above degree 0, the scale repeating by its last entry. */
inline double centsOfDegree (const std::vector<double>& cents, int degree)
{
    // The cents list must not be empty. Floor division sends negative degrees into lower periods.
    // For example, with 12-TET and degree -1: periods = -1, r = 11, result = -1200 + cents[10] =
    // -1200 + 1100 = -100.
    const int n = static_cast<int> (cents.size());
    const int periods = static_cast<int> (std::floor (static_cast<double> (degree) / n));
    const int r = degree - periods * n;
    // An r of 0 means an exact multiple of the period, which has no entry because degree 0 is not
    // stored.
    return periods * cents.back() + (r == 0 ? 0.0 : cents[static_cast<size_t> (r - 1)]);
}

} // namespace tinar::test
