// The frequency ratios of one period of a scale.
#pragma once

#include <string>
#include <vector>

namespace tinar
{

/**
    Degrees 1..n of a scale as ratios to degree 0 (1/1 is implied, not stored); the last ratio
    is the period (2.0 for octave scales). A fresh Scale is the parser's starting point: named
    "12-TET", without ratios and not valid, so the table builder falls back to 12-TET.
*/
struct Scale
{
    std::string name = "12-TET";
    std::vector<double> ratios;
    bool valid = false;

    /** Ratio of any degree, negative ones included, repeating every periodSize degrees by the
        ratio of degree periodSize. A periodSize outside 1..n means n; no ratios give 1.0. */
    double ratioForDegree (int degree, int periodSize) const noexcept;
};

/** Replaces the ratios with n equal divisions of period: ratio k = period^(k / n), k = 1..n. */
void fillEqualDivisionTable (Scale& scale, int n, double period);

} // namespace tinar
