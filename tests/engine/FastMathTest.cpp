/*
 * Checks the fast approximations of exp, tanh, log1p(exp(-x)), sin, cos and pow(x, 1.875) against
 * the standard library and measures each gap in units in the last place (ulp). The Function enum
 * picks one approximation. library and fast evaluate the reference and the approximation for it.
 * ulpDistance, built on orderedBits, turns each pair into a distance, and worstOver keeps the
 * largest distance together with its argument. Dense sweeps from linearSweep, logSweep and
 * nearHalfPiMultiples run through a baseline loop and, where the processor allows, through a clone
 * built for AVX2 and FMA, because fused multiply-adds round differently. A second test probes
 * zeros, subnormals, overflow limits, infinities and NaN, then checks exact values and odd
 * symmetry bit for bit.
 */
#include "engine/DspMath.h"
#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using namespace tinar;

namespace
{
// nameOf, library and fast each switch over every enumerator, so a new function needs a case in
// all three.
enum class Function
{
    exp,
    tanh,
    log1pExpNeg,
    sin,
    cos,
    pow1875
};

const char* nameOf (Function f)
{
    switch (f)
    {
        case Function::exp: return "exp";
        case Function::tanh: return "tanh";
        case Function::log1pExpNeg: return "log1p(exp(-y))";
        case Function::sin: return "sin";
        case Function::cos: return "cos";
        case Function::pow1875: return "pow(x, 1.875)";
    }
    return "?";
}

double library (Function f, double x)
{
    switch (f)
    {
        case Function::exp: return std::exp (x);
        case Function::tanh: return std::tanh (x);
        // log1p keeps precision when exp(-x) is tiny: for x = 40 the reference is about 4.25e-18,
        // where log(1 + exp(-40)) would round to 0.
        case Function::log1pExpNeg: return std::log1p (std::exp (-x));
        case Function::sin: return std::sin (x);
        case Function::cos: return std::cos (x);
        case Function::pow1875: return std::pow (x, 1.875);
    }
    return 0.0;
}

inline double fast (Function f, double x)
{
    switch (f)
    {
        case Function::exp: return fastExp (x);
        case Function::tanh: return fastTanh (x);
        case Function::log1pExpNeg: return fastLog1pExpNeg (x);
        case Function::sin: return fastSin (x);
        // The cosine is taken from fastSinCos and its sine output is dropped; fastSin is checked
        // through its own case.
        case Function::cos:
        {
            double s, c;
            fastSinCos (x, s, c);
            return c;
        }
        case Function::pow1875: return fastPowOneAndSevenEighths (x);
    }
    return 0.0;
}

// The same loop twice: as the baseline build compiles it, and as the engine's AVX2/FMA clones do,
// where GCC fuses multiply-adds and may vectorise the loop.
void evaluateBaseline (Function f, const std::vector<double>& x, std::vector<double>& y)
{
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = fast (f, x[i]);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
// flatten inlines fast and its callees into this body, so they are compiled for x86-64-v3, with
// AVX2 and FMA; only GCC on x86-64 builds this clone.
__attribute__ ((target ("arch=x86-64-v3"), flatten)) void evaluateWithFma (Function f, const std::vector<double>& x,
                                                                             std::vector<double>& y)
{
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = fast (f, x[i]);
}

bool processorHasFma()
{
    // The clone may only run when the processor has both features; otherwise the test skips the
    // fused pass.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#else
// On other compilers the fused pass just repeats the baseline, and processorHasFma below returns
// false, so the test never calls it.
void evaluateWithFma (Function f, const std::vector<double>& x, std::vector<double>& y)
{
    evaluateBaseline (f, x, y);
}

bool processorHasFma()
{
    return false;
}
#endif

/** Position of x among all doubles, so that neighbours differ by 1 and +0 and -0 coincide. */
int64_t orderedBits (double x)
{
    // The sign bit makes negative doubles negative integers whose patterns grow as the value
    // falls. Subtracting from INT64_MIN reverses that: -0.0, pattern INT64_MIN, maps to 0 like
    // +0.0, and -denorm_min, pattern INT64_MIN + 1, maps to -1.
    const auto b = std::bit_cast<int64_t> (x);
    return b < 0 ? std::numeric_limits<int64_t>::min() - b : b;
}

/** Distance in ulp; two NaNs agree, a NaN and a number are as far apart as can be. */
double ulpDistance (double a, double b)
{
    // Two NaNs count as agreement, so a NaN where the library also gives NaN passes the edge
    // checks; a NaN against a number gives infinity, which fails every limit.
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0.0 : std::numeric_limits<double>::infinity();
    const int64_t ia = orderedBits (a);
    const int64_t ib = orderedBits (b);
    // Of one sign the difference fits; across zero it is huge and a double's precision does.
    if ((ia < 0) == (ib < 0))
        return std::abs (static_cast<double> (ia - ib));
    return std::abs (static_cast<double> (ia) - static_cast<double> (ib));
}

struct Worst
{
    // Stays 0 when every point matches exactly; on ties the first argument is kept, because
    // worstOver replaces it only on a strict increase.
    double ulp = 0.0;
    double at = 0.0;
};

Worst worstOver (Function f, const std::vector<double>& x, const std::vector<double>& y)
{
    Worst w;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // y holds the values from one of the evaluate loops; the library value is recomputed for
        // each point.
        const double d = ulpDistance (y[i], library (f, x[i]));
        if (d > w.ulp)
            w = { d, x[i] };
    }
    return w;
}

std::vector<double> linearSweep (double lo, double hi, int count)
{
    std::vector<double> x;
    for (int i = 0; i <= count; ++i)
        x.push_back (lo + (hi - lo) * i / count);
    return x;
}

/** From lo to hi (both > 0) evenly in the exponent, with both signs when `bothSigns`. */
std::vector<double> logSweep (double lo, double hi, int count, bool bothSigns)
{
    std::vector<double> x;
    for (int i = 0; i <= count; ++i)
    {
        // Steps by a constant ratio: from 1e-300 to 1e300 with count 200000, each point is about
        // 1.0069 times the last.
        const double v = lo * std::pow (hi / lo, static_cast<double> (i) / count);
        x.push_back (v);
        if (bothSigns)
            x.push_back (-v);
    }
    return x;
}

/** The neighbours of multiples of pi/2, where the reduction cancels most. */
std::vector<double> nearHalfPiMultiples (int maxMultiple)
{
    std::vector<double> x;
    for (int j = -maxMultiple; j <= maxMultiple; ++j)
    {
        double v = j * (kPi / 2.0);
        for (int step = 0; step < 4; ++step)
            v = std::nextafter (v, -1.0e9);
        for (int step = 0; step < 9; ++step, v = std::nextafter (v, 1.0e9))
            x.push_back (v);
    }
    return x;
}

struct Sweep
{
    Function f;
    std::string what;
    std::vector<double> x;
    // One bound serves both the baseline and the fused pass of the sweep.
    double maxUlp;
};
} // namespace

TEST (FastMath, AgreesWithTheLibraryToAFewUlpOverDenseSweeps)
{
    // Each linear sweep has 200001 points and each two-sided log sweep 400002.
    constexpr int n = 200000;
    const std::vector<Sweep> sweeps = {
        { Function::exp, "the whole finite range", linearSweep (-760.0, 720.0, n), 1.0 },
        { Function::exp, "subnormal results", linearSweep (-745.2, -708.0, n), 1.0 },
        { Function::exp, "-40..1 (buzz curve, string and mode gains)", linearSweep (-40.0, 1.0, n), 1.0 },
        { Function::exp, "tiny of both signs (the string's DC pole)", logSweep (1.0e-300, 1.0, n, true), 1.0 },
        // The library's tanh is itself up to 2 ulp from the rounded value, as this one is.
        { Function::tanh, "-22..22", linearSweep (-22.0, 22.0, n), 3.0 },
        { Function::tanh, "-1..1", linearSweep (-1.0, 1.0, n), 3.0 },
        { Function::tanh, "tiny to huge, both signs", logSweep (1.0e-300, 1.0e300, n, true), 3.0 },
        { Function::log1pExpNeg, "0..40 (buzz curve)", linearSweep (0.0, 40.0, n), 2.0 },
        { Function::log1pExpNeg, "0..0.01", linearSweep (0.0, 0.01, n), 2.0 },
        { Function::log1pExpNeg, "tiny to huge", logSweep (1.0e-300, 1.0e300, n, false), 2.0 },
        { Function::sin, "-30..30 (buzz ripple, wavefold)", linearSweep (-30.0, 30.0, n), 2.0 },
        { Function::cos, "-30..30 (buzz ripple)", linearSweep (-30.0, 30.0, n), 2.0 },
        { Function::sin, "-1e4..1e4", linearSweep (-1.0e4, 1.0e4, n), 2.0 },
        { Function::cos, "-1e4..1e4", linearSweep (-1.0e4, 1.0e4, n), 2.0 },
        { Function::sin, "near multiples of pi/2", nearHalfPiMultiples (2000), 2.0 },
        { Function::cos, "near multiples of pi/2", nearHalfPiMultiples (2000), 2.0 },
        { Function::sin, "tiny, both signs", logSweep (1.0e-300, 1.0, n, true), 2.0 },
        { Function::cos, "tiny, both signs", logSweep (1.0e-300, 1.0, n, true), 2.0 },
        { Function::pow1875, "0..4 (mode frequency over the air corner)", linearSweep (0.0, 4.0, n), 2.0 },
        { Function::pow1875, "tiny to huge", logSweep (1.0e-150, 1.0e150, n, false), 2.0 },
    };

    const bool fma = processorHasFma();
    std::vector<double> y;
    for (const Sweep& s : sweeps)
    {
        // y is reused across sweeps; the fused pass overwrites the baseline values only after they
        // have been scored.
        y.resize (s.x.size());
        evaluateBaseline (s.f, s.x, y);
        const Worst base = worstOver (s.f, s.x, y);
        EXPECT_LE (base.ulp, s.maxUlp) << nameOf (s.f) << " over " << s.what << ": worst at " << base.at;

        Worst fused;
        if (fma)
        {
            evaluateWithFma (s.f, s.x, y);
            fused = worstOver (s.f, s.x, y);
            EXPECT_LE (fused.ulp, s.maxUlp) << nameOf (s.f) << " with FMA over " << s.what << ": worst at " << fused.at;
        }
        // Without FMA support, fused keeps its zero defaults, so the printed FMA figure is 0.
        std::cout << "  " << nameOf (s.f) << " over " << s.what << ": max " << base.ulp << " ulp, with FMA "
                  << fused.ulp << " ulp\n";
    }
}

TEST (FastMath, EdgesMatchTheLibrary)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double subnormal = std::numeric_limits<double>::denorm_min();
    constexpr double huge = std::numeric_limits<double>::max();
    struct Edge
    {
        Function f;
        double x;
    };
    // 709.78 and 709.79 lie on either side of the log of the largest double, and -745.13 and
    // -745.14 on either side of where exp rounds to zero.
    const Edge edges[] = {
        { Function::exp, 0.0 },       { Function::exp, -0.0 },         { Function::exp, subnormal },
        { Function::exp, -subnormal }, { Function::exp, 709.78 },       { Function::exp, 709.79 },
        { Function::exp, -745.13 },    { Function::exp, -745.14 },      { Function::exp, huge },
        { Function::exp, -huge },      { Function::exp, inf },          { Function::exp, -inf },
        { Function::exp, nan },        { Function::tanh, 0.0 },         { Function::tanh, -0.0 },
        { Function::tanh, subnormal }, { Function::tanh, -subnormal },  { Function::tanh, 19.1 },
        { Function::tanh, -19.1 },     { Function::tanh, huge },        { Function::tanh, -inf },
        { Function::tanh, inf },       { Function::tanh, nan },         { Function::log1pExpNeg, 0.0 },
        { Function::log1pExpNeg, subnormal }, { Function::log1pExpNeg, std::log (2.0) },
        { Function::log1pExpNeg, 745.0 }, { Function::log1pExpNeg, huge }, { Function::log1pExpNeg, inf },
        { Function::log1pExpNeg, nan }, { Function::sin, 0.0 },         { Function::sin, subnormal },
        { Function::sin, -subnormal }, { Function::sin, kPi / 4.0 },    { Function::sin, inf },
        { Function::sin, nan },        { Function::cos, 0.0 },          { Function::cos, kPi / 4.0 },
        { Function::cos, -inf },       { Function::cos, nan },          { Function::pow1875, 0.0 },
        { Function::pow1875, 1.0 },    { Function::pow1875, subnormal }, { Function::pow1875, 16.0 },
    };
    for (const Edge& e : edges)
    {
        const double want = library (e.f, e.x);
        const double got = fast (e.f, e.x);
        EXPECT_LE (ulpDistance (got, want), 1.0) << nameOf (e.f) << " (" << e.x << "): " << got << ", library " << want;
        // Overflow must give exactly infinity: orderedBits puts infinity one step above the
        // largest finite double, so the 1-ulp check alone would let a finite result pass.
        if (std::isinf (want))
            EXPECT_EQ (got, want) << nameOf (e.f) << " (" << e.x << ")";
    }
    // Exact where the engine relies on it: no offset at rest, odd curves stay odd.
    EXPECT_EQ (fastExp (0.0), 1.0);
    EXPECT_EQ (fastTanh (0.0), 0.0);
    // The sign bit is checked because -0.0 == 0.0 would pass EXPECT_EQ.
    EXPECT_TRUE (std::signbit (fastTanh (-0.0)));
    EXPECT_EQ (fastLog1pExpNeg (0.0), std::log (2.0));
    EXPECT_EQ (fastSin (0.0), 0.0);
    // Symmetry must hold bit for bit, not only to within an ulp.
    for (const double x : { 1.0e-3, 0.3, 2.5, 21.0 })
    {
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << x;
        EXPECT_EQ (fastSin (-x), -fastSin (x)) << x;
    }
}
