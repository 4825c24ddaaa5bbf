#include "tuning/Scale.h"

#include <cmath>
#include <cstdint>

namespace tinar
{

double Scale::ratioForDegree (int degree, int periodSize) const noexcept
{
    const int n = static_cast<int> (ratios.size());
    if (n == 0)
        return 1.0;

    if (periodSize < 1 || periodSize > n)
        periodSize = n;

    // Floor division, so that the remainder stays in 0..periodSize-1 for negative degrees too;
    // 64 bits keep q * periodSize from overflowing at the ends of the int range.
    const int64_t p = periodSize;
    int64_t q = degree / p;
    if (degree % p != 0 && degree < 0)
        --q;
    const int64_t r = degree - q * p;

    const double periods = std::pow (ratios[static_cast<size_t> (periodSize - 1)], static_cast<double> (q));
    return r == 0 ? periods : periods * ratios[static_cast<size_t> (r - 1)];
}

void fillEqualDivisionTable (Scale& scale, int n, double period)
{
    scale.ratios.clear();
    for (int k = 1; k <= n; ++k)
        scale.ratios.push_back (std::pow (period, static_cast<double> (k) / n));
}

} // namespace tinar
