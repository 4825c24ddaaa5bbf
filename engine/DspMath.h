// Small numeric helpers shared by the engine's stages.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/**
 * Marks one of the engine's hot per-sample functions: on x86-64 it is built twice, for the baseline
 * and for AVX2 with FMA, the loader picking the one the processor runs, and the helpers of its own
 * file are inlined into it. Other member functions it calls are not (GCC keeps a callee built for
 * the baseline out of an AVX2 body), so each hot one carries the mark itself. The builds agree to
 * floating-point rounding.
 */
// Not under ThreadSanitizer: the loader runs the chooser of a cloned function before the
// sanitizer's runtime is bound, and the instrumented chooser crashes the program that loads it.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
#define TINAR_HOT_CLONES __attribute__ ((flatten, target_clones ("arch=x86-64-v3", "default")))
#else
#define TINAR_HOT_CLONES
#endif

namespace tinar
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kQuarterPi = kPi / 4.0;

/**
 * pi / 4 to eleven decimals, which the pitch-class pan and the taraf strings' pan were voiced
 * with: kQuarterPi in its place moves their gains by 1e-11 and so changes the rendered output.
 */
constexpr double kPanQuarterPi = 0.78539816339;

/** ln 1000 to eleven decimals: a 60 dB fall in nepers, as every decay time is turned into a rate. */
constexpr double kLn1000 = 6.90775527898;

/** Every stage raises a lower host rate to this. */
constexpr double kMinSampleRate = 8000.0;

/**
 * Every stage lowers a higher host rate to this. The buffers that grow with the rate are sized
 * for it in prepare; far above it they would not fit in memory, nor their sizes in an int.
 */
constexpr double kMaxSampleRate = 768000.0;

/**
 * The host's rate held in kMinSampleRate .. kMaxSampleRate. A NaN from a host counts as the
 * lowest rate, an infinity as the highest.
 */
inline double usableSampleRate (double hostRate) noexcept
{
    return std::isnan (hostRate) ? kMinSampleRate : std::clamp (hostRate, kMinSampleRate, kMaxSampleRate);
}

/**
 * From this host rate up the engine sounds as at half the host rate: the modal banks run once
 * per host sample at the internal rate that half the host rate uses, and every stage that works
 * per host sample gives each of its per-sample numbers what it gives at half the rate.
 */
constexpr double kHighHostRate = 88200.0;

/** True from kHighHostRate up. */
inline bool isHighHostRate (double rate) noexcept
{
    return rate >= kHighHostRate;
}

/** The rate a stage's per-sample numbers are voiced at: the rate itself, or half of it from kHighHostRate up. */
inline double voicedRate (double rate) noexcept
{
    return isHighHostRate (rate) ? 0.5 * rate : rate;
}

/**
 * A one-pole's pole p (y = p y + (1 - p) x) voiced at half the rate: sqrt(p) at the high rates,
 * which falls as far over two samples as p over one. Below them p itself.
 */
inline double poleAtRate (double pole, bool highRate) noexcept
{
    return highRate ? std::sqrt (pole) : pole;
}

/** A smoother's step c (y += c (x - y)) voiced at half the rate: 1 - sqrt(1 - c) at the high rates, else c. */
inline double stepAtRate (double step, bool highRate) noexcept
{
    return highRate ? 1.0 - std::sqrt (1.0 - step) : step;
}

/** White noise keeps its density per hertz at twice the rate when its amplitude grows by this. */
constexpr double kSqrt2 = 1.41421356237309504880;

/**
 * Which of two states a filter voiced at half the rate uses on this sample. Below kHighHostRate
 * always the first, so the filter is what it is; from there up each in turn, so that every state
 * steps once per pair of samples: the filter with z^-2 for z^-1, which answers below a quarter of
 * the rate as the filter does at half the rate (allpasses stay allpasses).
 */
struct HalfRateLanes
{
    uint32_t mask = 0;
    uint32_t lane = 0;

    void prepare (double rate) noexcept
    {
        mask = isHighHostRate (rate) ? 1u : 0u;
        lane = 0;
    }

    /** The lane of the next sample. */
    uint32_t next() noexcept
    {
        lane = (lane + 1) & mask;
        return lane;
    }

    /** Moves on as `samples` calls of next would. */
    void skip (uint32_t samples) noexcept { lane = (lane + samples) & mask; }
};

/** Magnitude below which filter and envelope states are set to 0 (keeps denormals out). */
constexpr double kTinyState = 1.0e-15;

/**
 * Amounts (a mix, a depth, a smoothed control, an expression) below this count as zero: the
 * stage, route or voice work they drive can be skipped.
 */
constexpr double kSettledAmount = 1.0e-4;

/**
 * How long a global stage fades where it leaves or comes back from its bypass: what it hears
 * first is the middle of a sound, which its lines would otherwise hold, and later play, as a step.
 */
constexpr double kStageEngageSeconds = 0.005;

/**
 * The gain a stage's engage ramp (0 to 1, straight over kStageEngageSeconds) is heard through:
 * an S-curve, 0 and 1 at its ends with no corner at either. A straight fade's corners tick under
 * a held, dark sound.
 */
constexpr double engageGain (double ramp) noexcept
{
    return ramp * ramp * (3.0 - 2.0 * ramp);
}

/** Sets a state to exactly 0 once it has decayed below kTinyState. */
inline double flushTiny (double x) noexcept
{
    return std::abs (x) < kTinyState ? 0.0 : x;
}

/** First-order allpass in the form f = s - a x, s = x + a f, on its state s. */
inline double firstOrderAllpass (double& state, double x, double a) noexcept
{
    const double f = state - a * x;
    state = flushTiny (x + a * f);
    return f;
}

/** Coefficient of a one-pole smoother: 1 - exp(-c / fs). */
inline double onePoleCoefficient (double c, double sampleRate) noexcept
{
    return 1.0 - std::exp (-c / sampleRate);
}

/** Rational soft clip: clamps to -3..3, then v (27 + v^2) / (27 + 9 v^2); maps +-3 to +-1. */
inline double softClip3 (double x) noexcept
{
    const double v = std::clamp (x, -3.0, 3.0);
    const double v2 = v * v;
    return v * (27.0 + v2) / (27.0 + 9.0 * v2);
}

/** The 32-bit xorshift step used by every random source; each user keeps its own state. */
inline uint32_t xorshift32 (uint32_t& state) noexcept
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

/** One xorshift step mapped to 0..1. */
inline double randomUnipolar (uint32_t& state) noexcept
{
    return xorshift32 (state) * (1.0 / 4294967296.0);
}

/** One xorshift step mapped to -1..1. */
inline double randomBipolar (uint32_t& state) noexcept
{
    return xorshift32 (state) * (1.0 / 2147483648.0) - 1.0;
}

/** One stereo sample out of a stage. */
struct Output
{
    double left = 0.0;
    double right = 0.0;
};

/** 4-point Catmull-Rom interpolation between y0 and y1, t in 0..1. */
inline double catmullRom (double ym1, double y0, double y1, double y2, double t) noexcept
{
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    return y0 + t * (c1 + t * (c2 + t * c3));
}

/** Catmull-Rom read of a float ring of `size` samples at fractional position r (wraps both ways). */
inline double readRingCatmullRom (const float* ring, int size, double r) noexcept
{
    const double k = std::floor (r);
    const double t = r - k;
    int i0 = static_cast<int> (k) % size;
    if (i0 < 0)
        i0 += size;
    const int im1 = (i0 + size - 1) % size;
    const int i1 = (i0 + 1) % size;
    const int i2 = (i0 + 2) % size;
    return catmullRom (ring[im1], ring[i0], ring[i1], ring[i2], t);
}

} // namespace tinar
