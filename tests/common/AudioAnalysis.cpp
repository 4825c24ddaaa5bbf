/*
 * Measures rendered test signals: level, silence, pitch, spectral peaks, decay times, third-octave
 * levels, onsets, clicks, and how far a render with an event exceeds renders without it. The
 * spectral helpers share a Hann-windowed FFT zero-padded to at least four times the signal length,
 * and refine bin positions with a parabola fitted through log magnitudes. The time-domain helpers
 * work over clamped slices or over fixed windows of an energy envelope in dB, which feeds the
 * decay and onset measures.
 */
#include "common/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace tinar::test
{

namespace
{
// A length of 0 means up to the end, and a start past the end gives 0, e.g. size 100, start 90,
// length 20 gives 10.
size_t clampLength (const Signal& x, size_t start, size_t length)
{
    if (start >= x.size())
        return 0;
    const size_t available = x.size() - start;
    return length == 0 ? available : std::min (length, available);
}

// In-place iterative radix-2 FFT; the size must be a power of two, which every caller ensures by
// padding. The first loop puts the samples in bit-reversed order.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // Steps j to the next bit-reversed index: clears its high set bits, then sets the first
        // clear one.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // The negative angle makes this the forward transform; each stage doubles the butterfly
        // length.
        const double angle = -2.0 * std::numbers::pi / static_cast<double> (len);
        const std::complex<double> wlen (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wlen;
            }
        }
    }
}

// Offset of the vertex of the parabola through three points, in bins from the centre; a flat
// denominator gives 0. E.g. 2, 3, 1 gives 0.5 / -3 ≈ -0.17, towards the larger left neighbour.
double parabolicOffset (double left, double centre, double right)
{
    const double denominator = left - 2.0 * centre + right;
    return std::abs (denominator) < 1e-300 ? 0.0 : 0.5 * (left - right) / denominator;
}
} // namespace

Signal monoMix (const StereoSignal& s)
{
    // Sized by the left channel, so the right must be at least as long.
    Signal m (s.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5 * (s.left[i] + s.right[i]);
    return m;
}

bool allFinite (const Signal& x)
{
    return std::all_of (x.begin(), x.end(), [] (double v) { return std::isfinite (v); });
}

double peakAbs (const Signal& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max (p, std::abs (v));
    return p;
}

double rms (const Signal& x, size_t start, size_t length)
{
    // An empty slice returns 0 instead of dividing by zero.
    const size_t n = clampLength (x, start, length);
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = start; i < start + n; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / static_cast<double> (n));
}

double mean (const Signal& x, size_t start, size_t length)
{
    const size_t n = clampLength (x, start, length);
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = start; i < start + n; ++i)
        sum += x[i];
    return sum / static_cast<double> (n);
}

bool isExactSilence (const Signal& x)
{
    // Compares exactly, with no tolerance: any non-zero sample fails.
    return std::all_of (x.begin(), x.end(), [] (double v) { return v == 0.0; });
}

double centsBetween (double measuredHz, double referenceHz)
{
    // E.g. 880 against 440 gives 1200.
    return 1200.0 * std::log2 (measuredHz / referenceHz);
}

double estimatePitchHz (const Signal& x, double sampleRate, double minHz, double maxHz)
{
    // The lag range follows from the frequency range, e.g. 48 kHz with 50..1000 Hz gives lags
    // 48..960, so at least 1922 samples are needed.
    const size_t minLag = static_cast<size_t> (std::floor (sampleRate / maxHz));
    const size_t maxLag = static_cast<size_t> (std::ceil (sampleRate / minHz));
    if (x.size() < 2 * maxLag + 2 || minLag < 2)
        return 0.0;

    // One fixed window for every lag keeps the sums comparable and keeps i + lag within the signal
    // up to lag maxLag + 1.
    const size_t window = x.size() - maxLag - 1;
    std::vector<double> nsdf (maxLag + 2, 0.0);
    // Starts one lag early and ends one late so each candidate has both neighbours for the peak
    // test and the parabola.
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double acf = 0.0, energy = 0.0;
        for (size_t i = 0; i < window; ++i)
        {
            acf += x[i] * x[i + lag];
            energy += x[i] * x[i] + x[i + lag] * x[i + lag];
        }
        // 2·acf / energy lies in -1..1, with 1 for a perfect repeat at that lag; silence gives 0.
        nsdf[lag] = energy > 0.0 ? 2.0 * acf / energy : 0.0;
    }

    // First peak that comes close to the best one: avoids picking an octave below.
    double best = -1.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, nsdf[lag]);
    for (size_t lag = minLag; lag <= maxLag; ++lag)
    {
        if (nsdf[lag] >= 0.9 * best && nsdf[lag] >= nsdf[lag - 1] && nsdf[lag] >= nsdf[lag + 1])
        {
            const double refined = static_cast<double> (lag) + parabolicOffset (nsdf[lag - 1], nsdf[lag], nsdf[lag + 1]);
            // E.g. 48 kHz over a refined lag of 100.25 gives about 478.8 Hz.
            return sampleRate / refined;
        }
    }
    // Returns 0 when no local peak reaches 90% of the best.
    return 0.0;
}

double dominantFrequencyHz (const Signal& x, double sampleRate, double minHz, double maxHz)
{
    if (x.empty())
        return 0.0;
    size_t n = 1;
    // E.g. 1000 samples pad to 4096 points.
    while (n < 4 * x.size())
        n <<= 1;
    std::vector<std::complex<double>> a (n);
    const double denom = static_cast<double> (x.size() > 1 ? x.size() - 1 : 1);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / denom);
        a[i] = x[i] * w;
    }
    fft (a);

    const double binHz = sampleRate / static_cast<double> (n);
    // Bin 0 is never searched, so bestBin - 1 stays valid; the top is capped at n/2 - 1 so bestBin
    // + 1 stays below the Nyquist bin.
    const size_t lo = std::max<size_t> (1, static_cast<size_t> (minHz / binHz));
    const size_t hi = std::min (n / 2 - 1, static_cast<size_t> (maxHz / binHz) + 1);
    size_t bestBin = lo;
    double bestMag = -1.0;
    for (size_t k = lo; k <= hi; ++k)
    {
        const double m = std::abs (a[k]);
        if (m > bestMag)
        {
            bestMag = m;
            bestBin = k;
        }
    }
    // The tiny addend keeps the log finite on empty bins.
    const double l = std::log (std::abs (a[bestBin - 1]) + 1e-300);
    const double c = std::log (std::abs (a[bestBin]) + 1e-300);
    const double r = std::log (std::abs (a[bestBin + 1]) + 1e-300);
    return (static_cast<double> (bestBin) + parabolicOffset (l, c, r)) * binHz;
}

// A single DFT bin at exactly hz, divided by the length, so a sine at hz over whole cycles gives
// about half its amplitude.
double magnitudeAt (const Signal& x, double sampleRate, double hz)
{
    if (x.empty())
        return 0.0;
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    std::complex<double> sum (0.0);
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -w * static_cast<double> (i));
    return std::abs (sum) / static_cast<double> (x.size());
}

std::vector<double> energyEnvelopeDb (const Signal& x, size_t windowSamples)
{
    std::vector<double> env;
    // A zero window would never advance, so it returns an empty envelope.
    if (windowSamples == 0)
        return env;
    // Windows do not overlap and a partial tail is dropped.
    for (size_t start = 0; start + windowSamples <= x.size(); start += windowSamples)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + windowSamples; ++i)
            sum += x[i] * x[i];
        // Mean square in dB; a silent window gives -3000 dB.
        env.push_back (10.0 * std::log10 (sum / static_cast<double> (windowSamples) + 1e-300));
    }
    return env;
}

double decayTimeT60 (const Signal& x, double sampleRate, double startDb, double dropDb)
{
    // Windows of 5 ms, but at least 16 samples.
    const size_t window = std::max<size_t> (16, static_cast<size_t> (sampleRate * 0.005));
    const auto env = energyEnvelopeDb (x, window);
    if (env.empty())
        return -1.0;
    const auto peakIt = std::max_element (env.begin(), env.end());
    const double peak = *peakIt;
    size_t first = static_cast<size_t> (peakIt - env.begin());
    // From the loudest window, skips ahead until the level has fallen startDb; the fit then runs
    // to the window where it has fallen a further dropDb.
    while (first < env.size() && env[first] > peak - startDb)
        ++first;
    size_t last = first;
    while (last < env.size() && env[last] > peak - startDb - dropDb)
        ++last;
    // Returns -1 when the decay never falls through the whole range or when fewer than three
    // windows would be fitted.
    if (last >= env.size() || last <= first + 1)
        return -1.0;

    // Least-squares slope in dB per window over [first, last].
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double> (last - first + 1);
    for (size_t i = first; i <= last; ++i)
    {
        const double xi = static_cast<double> (i);
        sx += xi;
        sy += env[i];
        sxx += xi * xi;
        sxy += xi * env[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    if (slope >= 0.0)
        return -1.0;
    const double secondsPerWindow = static_cast<double> (window) / sampleRate;
    // Extrapolates the fitted slope to a 60 dB fall, e.g. -0.5 dB per 5 ms window gives 120
    // windows, 0.6 s.
    return -60.0 / slope * secondsPerWindow;
}

long firstIndexAbove (const Signal& x, double threshold, size_t from)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return static_cast<long> (i);
    // -1 when no sample exceeds the threshold.
    return -1;
}

namespace
{
// Magnitudes of bins 0..n/2 - 1 of the padded, Hann-windowed spectrum; the padded size goes back
// through fftSize for converting bins to hertz.
std::vector<double> windowedMagnitudes (const Signal& x, size_t& fftSize)
{
    size_t n = 1;
    while (n < 4 * x.size())
        n <<= 1;
    fftSize = n;
    std::vector<std::complex<double>> a (n);
    const double denom = static_cast<double> (x.size() > 1 ? x.size() - 1 : 1);
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / denom));
    fft (a);
    std::vector<double> mags (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        mags[k] = std::abs (a[k]);
    return mags;
}
} // namespace

std::vector<SpectralPeak> spectralPeaks (const Signal& x, double sampleRate, double minHz, double maxHz,
                                         size_t maxPeaks, double floorDb)
{
    std::vector<SpectralPeak> peaks;
    // Fewer than 4 samples still pads to 16 points, which leaves room for the neighbours read
    // below.
    if (x.size() < 4 || maxPeaks == 0)
        return peaks;
    size_t n = 0;
    const auto mags = windowedMagnitudes (x, n);
    const double binHz = sampleRate / static_cast<double> (n);
    const size_t lo = std::max<size_t> (1, static_cast<size_t> (minHz / binHz));
    const size_t hi = std::min (mags.size() - 2, static_cast<size_t> (maxHz / binHz) + 1);
    for (size_t k = lo; k <= hi; ++k)
    {
        // Strict on the left and non-strict on the right, so a flat top counts once, at its left
        // edge.
        if (! (mags[k] > mags[k - 1] && mags[k] >= mags[k + 1]))
            continue;
        const double l = std::log (mags[k - 1] + 1e-300);
        const double c = std::log (mags[k] + 1e-300);
        const double r = std::log (mags[k + 1] + 1e-300);
        const double hz = (static_cast<double> (k) + parabolicOffset (l, c, r)) * binHz;
        // The refined frequency can fall just outside the search bins, so it is checked against
        // the range again.
        if (hz >= minHz && hz <= maxHz)
            peaks.push_back ({ hz, mags[k] / static_cast<double> (x.size()) });
    }
    std::sort (peaks.begin(), peaks.end(), [] (const SpectralPeak& a, const SpectralPeak& b) { return a.magnitude > b.magnitude; });
    if (! peaks.empty())
    {
        // E.g. floorDb 40 keeps peaks of at least 1% of the loudest.
        const double limit = peaks.front().magnitude * std::pow (10.0, -floorDb / 20.0);
        while (! peaks.empty() && peaks.back().magnitude < limit)
            peaks.pop_back();
    }
    if (peaks.size() > maxPeaks)
        peaks.resize (maxPeaks);
    return peaks;
}

std::vector<DecayingPartial> decayingPartials (const Signal& x, double sampleRate, double minHz, double maxHz,
                                               size_t maxPartials, double startSec, double windowSec, double laterSec,
                                               double floorDb)
{
    // Both ends are clamped, so a window past the end gives a short or empty slice.
    const auto slice = [&] (double fromSec) {
        const auto from = std::min (x.size(), static_cast<size_t> (fromSec * sampleRate));
        const auto to = std::min (x.size(), from + static_cast<size_t> (windowSec * sampleRate));
        return Signal (x.begin() + static_cast<long> (from), x.begin() + static_cast<long> (to));
    };
    const auto first = spectralPeaks (slice (startSec), sampleRate, minHz, maxHz, maxPartials, floorDb);
    // The later window keeps every peak down to 160 dB so that a partial that has mostly faded can
    // still be matched.
    const auto later = spectralPeaks (slice (startSec + laterSec), sampleRate, minHz, maxHz, 1000, 160.0);
    std::vector<DecayingPartial> partials;
    for (const auto& p : first)
    {
        DecayingPartial partial;
        partial.hz = p.hz;
        partial.levelDb = 20.0 * std::log10 (p.magnitude + 1e-300);
        // An unmatched partial is taken to have fallen 120 dB.
        double laterDb = partial.levelDb - 120.0;
        // A later peak counts only within 0.3% of the partial's frequency, e.g. ±3 Hz at 1000 Hz;
        // the nearest one wins.
        double nearest = 0.003 * p.hz;
        for (const auto& q : later)
            if (std::abs (q.hz - p.hz) < nearest)
            {
                nearest = std::abs (q.hz - p.hz);
                laterDb = 20.0 * std::log10 (q.magnitude + 1e-300);
            }
        const double drop = partial.levelDb - laterDb;
        // Seconds for a 60 dB fall at the measured rate, e.g. 20 dB over 0.5 s gives 1.5 s; no
        // fall gives infinity.
        partial.decaySec = drop > 0.0 ? 60.0 * laterSec / drop : std::numeric_limits<double>::infinity();
        partials.push_back (partial);
    }
    return partials;
}

std::vector<double> thirdOctaveCentresHz()
{
    // The nominal centres 25 Hz .. 16 kHz are 1000 x 10^(n/10) for n = -16 .. 12.
    std::vector<double> centres;
    for (int n = -16; n <= 12; ++n)
        centres.push_back (1000.0 * std::pow (10.0, n / 10.0));
    return centres;
}

std::vector<double> thirdOctaveLevelsDb (const Signal& x, double sampleRate)
{
    const auto centres = thirdOctaveCentresHz();
    std::vector<double> levels;
    // Too short a signal reports every band at -300 dB.
    if (x.size() < 4)
        return std::vector<double> (centres.size(), -300.0);
    size_t n = 0;
    const auto mags = windowedMagnitudes (x, n);
    const double binHz = sampleRate / static_cast<double> (n);
    // Parseval: the bins of the one-sided spectrum sum to the windowed signal's mean square.
    const double norm = 2.0 / (static_cast<double> (n) * static_cast<double> (x.size()));
    // Band edges lie a sixth of an octave either side of the centre, e.g. about 891..1122 Hz at
    // 1000 Hz, so adjacent bands meet.
    const double edge = std::pow (2.0, 1.0 / 6.0);
    for (const double fc : centres)
    {
        const auto lo = static_cast<size_t> (std::ceil (fc / edge / binHz));
        // Bins from lo up to but not including hi; a band above the spectrum sums nothing and
        // reads -300 dB.
        const auto hi = std::min (mags.size(), static_cast<size_t> (std::ceil (fc * edge / binHz)));
        double power = 0.0;
        for (size_t k = lo; k < hi; ++k)
            power += mags[k] * mags[k];
        levels.push_back (10.0 * std::log10 (norm * power + 1e-300));
    }
    return levels;
}

std::vector<size_t> bandsNearTheLoudest (const std::vector<double>& levelsDb, double rangeDb)
{
    std::vector<size_t> near;
    if (levelsDb.empty())
        return near;
    const double loudest = *std::max_element (levelsDb.begin(), levelsDb.end());
    // Keeps band order, not loudness order.
    for (size_t k = 0; k < levelsDb.size(); ++k)
        if (levelsDb[k] >= loudest - rangeDb)
            near.push_back (k);
    return near;
}

double hannPulse (size_t i, size_t width)
{
    // One raised-cosine period over width samples, peaking at 1 when i is width / 2 and zero from
    // width on.
    return i < width ? 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / static_cast<double> (width)) : 0.0;
}

double spectralCentroidHz (const Signal& x, double sampleRate)
{
    if (x.size() < 2)
        return 0.0;
    size_t n = 0;
    const auto mags = windowedMagnitudes (x, n);
    const double binHz = sampleRate / static_cast<double> (n);
    double weighted = 0.0;
    double total = 0.0;
    // Starts at bin 1 so the DC offset does not pull the centroid down; all-zero magnitudes give
    // 0.
    for (size_t k = 1; k < mags.size(); ++k)
    {
        weighted += mags[k] * static_cast<double> (k) * binHz;
        total += mags[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

ClickReport findLargestClick (const Signal& x, size_t window, double floor)
{
    ClickReport report;
    if (x.size() < 3)
        return report;
    // Prefix sums of the squared jumps give each neighbourhood's RMS in constant time.
    const size_t jumps = x.size() - 1;
    std::vector<double> prefix (jumps + 1, 0.0);
    for (size_t i = 0; i < jumps; ++i)
    {
        const double d = x[i + 1] - x[i];
        prefix[i + 1] = prefix[i] + d * d;
    }
    for (size_t i = 0; i < jumps; ++i)
    {
        const double d = std::abs (x[i + 1] - x[i]);
        // The neighbourhood is the jumps within window on each side, clamped to the signal.
        const size_t from = i > window ? i - window : 0;
        const size_t to = std::min (jumps, i + window + 1);
        // Subtracts the jump itself so a click does not raise its own reference level.
        const double others = prefix[to] - prefix[from] - d * d;
        const double count = static_cast<double> (to - from - 1);
        const double localRms = count > 0.0 ? std::sqrt (std::max (others, 0.0) / count) : 0.0;
        // floor keeps the ratio finite in silence.
        const double ratio = d / (localRms + floor);
        if (ratio > report.ratio)
            report = { i + 1, ratio };
    }
    return report;
}

std::vector<double> onsetTimes (const Signal& x, double sampleRate, double windowMs, double riseDb, double rangeDb,
                                double minGapMs)
{
    std::vector<double> times;
    const auto window = std::max<size_t> (1, static_cast<size_t> (sampleRate * windowMs / 1000.0));
    const auto env = energyEnvelopeDb (x, window);
    if (env.size() < 2)
        return times;
    const double loudest = *std::max_element (env.begin(), env.end());
    const double windowSec = static_cast<double> (window) / sampleRate;
    for (size_t i = 1; i < env.size(); ++i)
    {
        // An onset is a window that rises at least riseDb over the one before and is within
        // rangeDb of the loudest.
        if (env[i] < loudest - rangeDb || env[i] - env[i - 1] < riseDb)
            continue;
        // Times are window starts, so they are accurate only to one window.
        const double t = static_cast<double> (i) * windowSec;
        // A rise within minGapMs of the last onset is ignored, so one attack is not counted twice.
        if (! times.empty() && t - times.back() < minGapMs / 1000.0)
            continue;
        times.push_back (t);
    }
    return times;
}

namespace
{
/** The part of x above (or below) cutoffHz: a fourth-order Butterworth filter (two biquads). */
Signal filtered (const Signal& x, double sampleRate, double cutoffHz, bool high)
{
    Signal y = x;
    const double w = 2.0 * std::numbers::pi * cutoffHz / sampleRate;
    // Two biquads in series share the cutoff with different Q; each starts from a zero state, so
    // the output's start includes the filter settling.
    for (const double q : { 0.54119610, 1.30656296 })
    {
        const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        // Low-pass and high-pass biquad coefficients, already divided by a0.
        const double b0 = (high ? 1.0 + c : 1.0 - c) / 2.0 / a0, b1 = (high ? -(1.0 + c) : 1.0 - c) / a0, b2 = b0;
        const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& s : y)
        {
            const double in = s;
            s = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = in, y2 = y1, y1 = s;
        }
    }
    return y;
}

double largestStep (const Signal& x, size_t from, size_t to)
{
    double largest = 0.0;
    // Starts at index 1 at the earliest so x[i - 1] exists.
    for (size_t i = std::max<size_t> (from, 1); i < to && i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

double peakIn (const Signal& x, size_t from, size_t to)
{
    double peak = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace

// Compares a render that has the event with two renders without it, over samples from..to: the
// energy above 7 kHz in 2 ms windows in dB over the louder reference, the same band limited to 20
// kHz, and the ratios of largest step and of peak. E.g. a window mean square of 1e-6 against 1e-8
// gives 20 dB.
EventExcess eventExcess (const Signal& withEvent, const Signal& before, const Signal& after, double sampleRate,
                         size_t from, size_t to)
{
    constexpr double kCutoffHz = 7000.0;
    constexpr double kAudibleTopHz = 20000.0;
    constexpr double kWindowSec = 0.002;
    constexpr double kFloor = 1e-24; // mean square: two silent renders give 0 dB, not infinity
    constexpr double kTiny = 1e-30;
    // Limits the range to the shortest of the three signals.
    to = std::min ({ to, withEvent.size(), before.size(), after.size() });
    EventExcess excess;
    // An empty range returns the default report.
    if (from >= to)
        return excess;

    const auto window = std::max<size_t> (1, static_cast<size_t> (sampleRate * kWindowSec));
    const auto largestExcess = [&] (const Signal& hfEvent, const Signal& hfBefore, const Signal& hfAfter) {
        double largest = -std::numeric_limits<double>::infinity();
        for (size_t start = from; start < to; start += window)
        {
            const size_t length = std::min (window, to - start);
            const auto meanSquare = [&] (const Signal& x) { const double r = rms (x, start, length); return r * r; };
            const double louder = std::max (meanSquare (hfBefore), meanSquare (hfAfter));
            largest = std::max (largest, 10.0 * std::log10 ((meanSquare (hfEvent) + kFloor) / (louder + kFloor)));
        }
        return largest;
    };
    const Signal hfEvent = filtered (withEvent, sampleRate, kCutoffHz, true);
    const Signal hfBefore = filtered (before, sampleRate, kCutoffHz, true);
    const Signal hfAfter = filtered (after, sampleRate, kCutoffHz, true);
    excess.hfExcessDb = largestExcess (hfEvent, hfBefore, hfAfter);
    // The low-pass is applied to the already high-passed signals, leaving the band from 7 to 20
    // kHz.
    const auto audible = [&] (const Signal& hf) { return filtered (hf, sampleRate, kAudibleTopHz, false); };
    excess.audibleHfExcessDb = largestExcess (audible (hfEvent), audible (hfBefore), audible (hfAfter));
    excess.jumpRatio = largestStep (withEvent, from, to)
                       / std::max ({ largestStep (before, from, to), largestStep (after, from, to), kTiny });
    excess.peakRatio = peakIn (withEvent, from, to) / std::max ({ peakIn (before, from, to), peakIn (after, from, to), kTiny });
    return excess;
}

std::string EventExcess::describe() const
{
    return "HF excess " + std::to_string (hfExcessDb) + " dB (" + std::to_string (audibleHfExcessDb) + " dB to 20 kHz), jump x"
           + std::to_string (jumpRatio) + ", peak x" + std::to_string (peakRatio);
}

EventExcess worseOf (const EventExcess& a, const EventExcess& b)
{
    // Takes the larger of each field, in the order the fields are declared.
    return { std::max (a.hfExcessDb, b.hfExcessDb), std::max (a.audibleHfExcessDb, b.audibleHfExcessDb),
             std::max (a.jumpRatio, b.jumpRatio), std::max (a.peakRatio, b.peakRatio) };
}

EventExcess eventExcess (const StereoSignal& withEvent, const StereoSignal& before, const StereoSignal& after,
                         double sampleRate, size_t from, size_t to)
{
    // A stereo event reports the worse channel for each measure, and the measures may come from
    // different channels.
    return worseOf (eventExcess (withEvent.left, before.left, after.left, sampleRate, from, to),
                    eventExcess (withEvent.right, before.right, after.right, sampleRate, from, to));
}

} // namespace tinar::test
