// Inline exp, tanh, log1p(exp(-y)), sin/cos and x^1.875 for the engine's per-sample paths.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tinar
{

/**
 * The library's versions of these are calls GCC cannot inline or vectorise, and the engine runs
 * them once per voice and sample. These agree with the library to within 2 ulp (tanh 3: the
 * library's own tanh is up to 2 ulp from the rounded value) over their whole ranges and at the
 * edges (tested), so the engine's output moves only at rounding level. exp, tanh, log1p(exp)
 * and sin/cos are each a range reduction that is exact or carries the lost bits, then a truncated
 * Taylor series whose first dropped term is far below half an ulp, then an exact rescale. No
 * tables and no branches, so that a loop over them vectorises.
 */
namespace fastmath
{
    /** c0 + x (c1 + x (c2 + ...)). */
    constexpr double horner (double, double c) noexcept { return c; }

    template <typename... Rest>
    constexpr double horner (double x, double c0, Rest... rest) noexcept
    {
        return c0 + x * horner (x, rest...);
    }

    /** 1 / n!, rounded once (n! is exact in a double up to 22!). */
    template <int n>
    constexpr double inverseFactorial = [] {
        double f = 1.0;
        for (int i = 2; i <= n; ++i)
            f *= i;
        return 1.0 / f;
    }();

    /** Adding this to a double below 2^51 in magnitude rounds it to an integer held in the low mantissa bits. */
    constexpr double kShifter = 0x1.8p52;
    constexpr double kLog2e = 0x1.71547652b82fep+0;
    /** ln 2 as a 32-bit head (k kLn2Hi is exact for every k an exp meets) and a tail. */
    constexpr double kLn2Hi = 0x1.62e42feep-1;
    constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    /** pi / 2 as three parts of at most 33 bits (j times each is exact for |j| < 2^20) and a tail:
        near a multiple of pi / 2 the reduction cancels nearly all of x, and the rest must still hold. */
    constexpr double kHalfPi1 = 0x1.921fb544p+0;
    constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
    constexpr double kHalfPi3 = 0x1.3198a2ep-69;
    constexpr double kHalfPi4 = 0x1.b839a252049c1p-104;

    /** Beyond these exp is 0 or inf. */
    constexpr double kExpLowest = -746.0;
    constexpr double kExpHighest = 710.0;
    /** tanh x rounds to +-1 beyond this. */
    constexpr double kTanhSaturated = 22.0;

    /** 2^(e - 1023) for a biased exponent e in 1..2046. */
    inline double powerOfTwo (uint64_t biasedExponent) noexcept
    {
        return std::bit_cast<double> (biasedExponent << 52);
    }

    /** (exp r - 1 - r) / r^2 for |r| <= ln 2 / 2: 1/2! + r/3! + ... + r^11/13!, split into even and
        odd halves to shorten the chain. The next term, r^12/14!, is below 2^-60 of the result. */
    inline double expTail (double r) noexcept
    {
        const double z = r * r;
        const double even = horner (z, inverseFactorial<2>, inverseFactorial<4>, inverseFactorial<6>,
                                    inverseFactorial<8>, inverseFactorial<10>, inverseFactorial<12>);
        const double odd = horner (z, inverseFactorial<3>, inverseFactorial<5>, inverseFactorial<7>,
                                   inverseFactorial<9>, inverseFactorial<11>, inverseFactorial<13>);
        return even + r * odd;
    }

    /**
     * `pick ? b : a` as bit operations. Written as a select, GCC moves the long computation of `a`
     * into a branch of its own when `b` is a constant, and then cannot vectorise the loop.
     */
    inline double select (bool pick, double b, double a) noexcept
    {
        const uint64_t mask = uint64_t { 0 } - static_cast<uint64_t> (pick);
        return std::bit_cast<double> ((std::bit_cast<uint64_t> (b) & mask) | (std::bit_cast<uint64_t> (a) & ~mask));
    }

    /** Splits x into k ln 2 + r, |r| <= ln 2 / 2 (to rounding); t holds k in its low mantissa bits. */
    struct ExpReduction
    {
        double t;
        double r;
        double rTail; // what rounding r lost
    };

    inline ExpReduction reduceByLn2 (double x) noexcept
    {
        const double t = x * kLog2e + kShifter;
        const double k = t - kShifter;
        const double head = x - k * kLn2Hi; // exact
        const double r = head - k * kLn2Lo;
        return { t, r, (head - r) - k * kLn2Lo };
    }

    /** k of a reduction, plus `bias`, as an unsigned integer (k + bias must be >= 0). */
    inline uint64_t biasedK (double t, uint64_t bias) noexcept
    {
        return std::bit_cast<uint64_t> (t) - std::bit_cast<uint64_t> (kShifter) + bias;
    }

    /** exp x - 1 for |x| <= 44, tanh's range (beyond it the result is meaningless):
        (2^k - 1) + 2^k r + 2^k (r^2 tail + r's lost bits), the first sum split into its rounded value
        and its error (|2^k - 1| >= |2^k r| unless k = 0, where the sum is r itself), so only the last
        addition rounds and values near 0 keep their relative precision. */
    inline double expm1Small (double x) noexcept
    {
        const auto [t, r, rTail] = reduceByLn2 (x);
        const double s = powerOfTwo (biasedK (t, 1023));
        const double a = s - 1.0; // exact for the k tanh meets
        const double b = s * r;
        const double sum = a + b;
        const double sumError = (a - sum) + b;
        return sum + (sumError + s * (r * r * expTail (r) + rTail * (1.0 + r)));
    }
} // namespace fastmath

/** exp x; inf and NaN pass as the library's, subnormal results are rounded as the library's. */
inline double fastExp (double x) noexcept
{
    using namespace fastmath;
    // exp x = 2^k exp r. The scale is applied in two halves, floor(k/2) and ceil(k/2), so that each
    // is a normal number for every k between the limits and only the last product rounds.
    const auto [t, r, rTail] = reduceByLn2 (x);
    const double e = 1.0 + (r + (r * r * expTail (r) + rTail));
    const uint64_t twiceBias = biasedK (t, 2046);
    const uint64_t half = twiceBias >> 1;
    const double inRange = e * powerOfTwo (half) * powerOfTwo (twiceBias - half);
    // Beyond the limits the result is 0 or inf and the scale above is meaningless; NaN passes.
    return select (x < kExpLowest, 0.0, select (x > kExpHighest, std::numeric_limits<double>::infinity(), inRange));
}

/** tanh x: expm1(2|x|) / (expm1(2|x|) + 2) with the sign of x; exact at 0, -0 and +-1 at the ends. */
inline double fastTanh (double x) noexcept
{
    using namespace fastmath;
    const double a = std::abs (x);
    const double e = expm1Small (2.0 * a);
    const double t = select (a > kTanhSaturated, 1.0, e / (e + 2.0)); // NaN passes
    return std::copysign (t, x);
}

/**
 * log1p(exp(-|y|)): for y >= 0, softplus of -y, the part of log cosh that
 * needs care. With u = exp(-y) in 0..1, 1 + u = 2^m (1 + f) where f is exact: m = 0, f = u below
 * 1/2 and m = 1, f = (u - 1) / 2 above. Then log (1 + f) = f - (f^2/2 - s (f^2/2 + R)) with
 * s = f / (2 + f) in -1/7..1/5 and R = 2 s^2/3 + 2 s^4/5 + ... + 2 s^22/23, so the division's
 * rounding reaches only a correction term.
 */
inline double fastLog1pExpNeg (double y) noexcept
{
    using namespace fastmath;
    const double u = fastExp (-std::abs (y));
    const bool upper = u >= 0.5;
    const double f = select (upper, 0.5 * (u - 1.0), u);
    const double m = select (upper, 1.0, 0.0);
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double halfSquare = 0.5 * f * f;
    const double R = z * horner (z, 2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0, 2.0 / 15.0,
                                 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0, 2.0 / 23.0);
    const double logOnePlusF = f - (halfSquare - s * (halfSquare + R));
    return m * kLn2Hi + (logOnePlusF + m * kLn2Lo);
}

/**
 * sin x and cos x together, for |x| < 10^6 (the engine feeds a few tens): x = j pi/2 + r with
 * |r| <= pi/4 and r exact to far below an ulp, then the two series in r and the quadrant's swap
 * and signs taken from j's low bits.
 */
inline void fastSinCos (double x, double& sine, double& cosine) noexcept
{
    using namespace fastmath;
    const double t = x * kTwoOverPi + kShifter;
    const double j = t - kShifter;
    const double r = (((x - j * kHalfPi1) - j * kHalfPi2) - j * kHalfPi3) - j * kHalfPi4;
    const double z = r * r;
    // Dropped terms: r^19/19! and r^18/18!, below 2^-58 of the results at r = pi/4.
    const double sinR = r + r * z
                                * horner (z, -inverseFactorial<3>, inverseFactorial<5>, -inverseFactorial<7>,
                                          inverseFactorial<9>, -inverseFactorial<11>, inverseFactorial<13>,
                                          -inverseFactorial<15>, inverseFactorial<17>);
    const double cosR = (1.0 - 0.5 * z)
                        + z * z
                              * horner (z, inverseFactorial<4>, -inverseFactorial<6>, inverseFactorial<8>,
                                        -inverseFactorial<10>, inverseFactorial<12>, -inverseFactorial<14>,
                                        inverseFactorial<16>);
    // j mod 4 = 0: (s, c), 1: (c, -s), 2: (-s, -c), 3: (-c, s).
    const uint64_t quadrant = std::bit_cast<uint64_t> (t);
    const bool swap = (quadrant & 1) != 0;
    const uint64_t sineSign = (quadrant & 2) << 62;
    const uint64_t cosineSign = ((quadrant + 1) & 2) << 62;
    sine = std::bit_cast<double> (std::bit_cast<uint64_t> (swap ? cosR : sinR) ^ sineSign);
    cosine = std::bit_cast<double> (std::bit_cast<uint64_t> (swap ? sinR : cosR) ^ cosineSign);
}

inline double fastSin (double x) noexcept
{
    double s, c;
    fastSinCos (x, s, c);
    return s;
}

/**
 * x^1.875 for finite x >= 0 as x^2 / x^(1/8): three square roots and a division, each correctly
 * rounded, where pow takes a logarithm and an exponential.
 */
inline double fastPowOneAndSevenEighths (double x) noexcept
{
    const double eighthRoot = std::sqrt (std::sqrt (std::sqrt (x)));
    return x > 0.0 ? x * (x / eighthRoot) : 0.0;
}

} // namespace tinar
