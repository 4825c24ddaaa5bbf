/*
 * Checks the measurement helpers against synthetic signals whose answers follow from how they are
 * built: decaying sines, sums of sines, steps out of a tone or out of silence, and a crossfade
 * against a hard switch. Each test builds its signal, runs one or more measurements and compares
 * each with a value derived from the construction, with a tolerance for windowing and leakage. The
 * decaying-partials test runs once at 44.1 kHz and once at 96 kHz, and compares the second rate's
 * figures with the first rate's.
 */
#include "common/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace tinar::test;

namespace
{
Signal decayingSine (double hz, double t60, double fs, size_t n)
{
    Signal x (n);
    // After t60 * fs samples the factor has been applied that many times, giving 10^-3, which is
    // -60 dB in amplitude; at t60 = 1 and fs = 48000 each sample is scaled by 10^(-3/48000).
    const double perSample = std::pow (10.0, -3.0 / (t60 * fs)); // amplitude falls 60 dB in t60
    double a = 1.0;
    // The amplitude is scaled after each sample is written, so sample 0 has amplitude exactly 1.
    for (size_t i = 0; i < n; ++i, a *= perSample)
        x[i] = a * std::sin (2.0 * std::numbers::pi * hz * static_cast<double> (i) / fs);
    return x;
}
} // namespace

TEST (AudioAnalysis, MeasuresPitchAndDecayOfAKnownSignal)
{
    const double fs = 48000.0;
    // 96000 samples is 2 s, twice the decay time, so the envelope falls well past the 35 dB below
    // the peak that decayTimeT60 needs with its defaults.
    const auto x = decayingSine (261.6256, 1.0, fs, 96000);
    EXPECT_NEAR (centsBetween (estimatePitchHz (x, fs, 50.0, 2000.0), 261.6256), 0.0, 1.0);
    EXPECT_NEAR (centsBetween (dominantFrequencyHz (x, fs, 50.0, 2000.0), 261.6256), 0.0, 1.0);
    EXPECT_NEAR (decayTimeT60 (x, fs), 1.0, 0.02);
    EXPECT_TRUE (allFinite (x));
    EXPECT_NEAR (peakAbs (x), 1.0, 0.01);
    // 400 Hz lies far from the tone, so its Goertzel magnitude is only leakage.
    EXPECT_GT (magnitudeAt (x, fs, 261.6256), 10.0 * magnitudeAt (x, fs, 400.0));
}

TEST (AudioAnalysis, SilenceAndNonFiniteAreRecognised)
{
    Signal zeros (64, 0.0);
    EXPECT_TRUE (isExactSilence (zeros));
    EXPECT_EQ (firstIndexAbove (zeros, 0.0), -1);
    // A value this small is not zero, so the silence test must compare exactly rather than against
    // a tolerance.
    zeros[10] = 1e-30;
    EXPECT_FALSE (isExactSilence (zeros));
    zeros[20] = std::nan ("");
    EXPECT_FALSE (allFinite (zeros));
    // A constant never falls from its peak, so the decay measurement returns its negative "not
    // found" value.
    EXPECT_LT (decayTimeT60 (Signal (100, 0.5), 48000.0), 0.0);
}

TEST (AudioAnalysis, ListsSpectralPeaksStrongestFirstAndFindsTheCentroid)
{
    const double fs = 48000.0;
    Signal x (16384);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / fs;
        x[i] = 1.0 * std::sin (2.0 * std::numbers::pi * 440.0 * t) + 0.5 * std::sin (2.0 * std::numbers::pi * 1250.0 * t)
               + 0.25 * std::sin (2.0 * std::numbers::pi * 3000.0 * t);
    }
    const auto peaks = spectralPeaks (x, fs, 100.0, 10000.0, 3);
    ASSERT_EQ (peaks.size(), 3u);
    EXPECT_NEAR (centsBetween (peaks[0].hz, 440.0), 0.0, 1.0);
    EXPECT_NEAR (centsBetween (peaks[1].hz, 1250.0), 0.0, 1.0);
    EXPECT_NEAR (centsBetween (peaks[2].hz, 3000.0), 0.0, 1.0);
    // The lines have amplitudes 1 and 0.5, and the window scales both alike, so their ratio stays
    // 0.5.
    EXPECT_NEAR (peaks[1].magnitude / peaks[0].magnitude, 0.5, 0.02);

    // The centroid of the three lines is their magnitude-weighted mean.
    const double expected = (440.0 + 0.5 * 1250.0 + 0.25 * 3000.0) / 1.75;
    // The expected value is 1815 / 1.75, about 1037 Hz; 40 Hz leaves room for window leakage.
    EXPECT_NEAR (spectralCentroidHz (x, fs), expected, 40.0);
    EXPECT_EQ (spectralCentroidHz (Signal (1024, 0.0), fs), 0.0);
    EXPECT_TRUE (spectralPeaks (Signal (1024, 0.0), fs, 100.0, 1000.0, 4).empty());
}

TEST (AudioAnalysis, ClickDetectorSeparatesASmoothToneFromADiscontinuity)
{
    const double fs = 48000.0;
    Signal tone (9600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 300.0 * static_cast<double> (i) / fs);
    // A smooth sine gives ratios near sqrt(2), so 2 separates it from a click.
    EXPECT_LT (findLargestClick (tone).ratio, 2.0);

    auto clicked = tone;
    for (size_t i = 5000; i < clicked.size(); ++i)
        clicked[i] += 0.3; // a step
    const auto report = findLargestClick (clicked);
    EXPECT_GT (report.ratio, 10.0);
    // The 0.3 offset starts at sample 5000, so the largest jump lands there.
    EXPECT_EQ (report.index, 5000u);

    Signal step (2000, 0.0);
    for (size_t i = 1000; i < step.size(); ++i)
        step[i] = 1e-3; // a tiny step out of silence still stands out
    // The neighbouring jumps are all zero, so the ratio is about 1e-3 over the 1e-9 floor.
    EXPECT_GT (findLargestClick (step).ratio, 1e3);
}

TEST (AudioAnalysis, DecayingPartialsAndThirdOctavesAreTheSameAtEveryRate)
{
    // Two partials, 12 dB apart, with different decays; measured at two rates they must agree
    // with the signal and with each other.
    std::vector<DecayingPartial> first;
    for (const double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        auto x = decayingSine (440.0, 1.5, fs, static_cast<size_t> (0.8 * fs));
        const auto y = decayingSine (1250.0, 0.4, fs, x.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += 0.25 * y[i];
        // The first window spans 0.05 to 0.30 s and the later one 0.40 to 0.65 s, both inside the
        // 0.8 s signal.
        const auto partials = decayingPartials (x, fs, 20.0, 16000.0, 2, 0.05, 0.25, 0.35);
        ASSERT_EQ (partials.size(), 2u);
        EXPECT_NEAR (centsBetween (partials[0].hz, 440.0), 0.0, 0.1);
        EXPECT_NEAR (centsBetween (partials[1].hz, 1250.0), 0.0, 0.1);
        // The level is the window's, near that at its middle (the earlier part weighs more).
        EXPECT_NEAR (partials[0].levelDb - partials[1].levelDb, 12.0 + 60.0 * 0.175 * (1.0 / 0.4 - 1.0 / 1.5), 3.0);
        EXPECT_NEAR (partials[0].decaySec, 1.5, 0.015);
        EXPECT_NEAR (partials[1].decaySec, 0.4, 0.004);
        // Only the first rate fills this, so the second rate is checked against it.
        if (first.empty())
            first = partials;
        for (size_t i = 0; i < partials.size(); ++i)
        {
            EXPECT_NEAR (partials[i].hz, first[i].hz, 0.01);
            EXPECT_NEAR (partials[i].levelDb, first[i].levelDb, 0.02);
            EXPECT_NEAR (partials[i].decaySec, first[i].decaySec, 0.002);
        }

        const auto centres = thirdOctaveCentresHz();
        // 16000 / 25 is 640, about 9.3 octaves, which is 28 third-octave steps and so 29 centres.
        ASSERT_EQ (centres.size(), 29u);
        EXPECT_NEAR (centres.front(), 25.0, 0.2);
        EXPECT_NEAR (centres.back(), 16000.0, 200.0);
        // A decay time of a million seconds leaves one second of an effectively steady sine.
        const auto a = thirdOctaveLevelsDb (decayingSine (1000.0, 1.0e6, fs, static_cast<size_t> (fs)), fs);
        // A sine of amplitude 1 has a mean square of 1/2; the Hann window keeps 3/8 of it.
        const auto loudest = std::max_element (a.begin(), a.end());
        EXPECT_NEAR (centres[static_cast<size_t> (loudest - a.begin())], 1000.0, 1.0);
        // 0.5 * 0.375 is 0.1875, about -7.3 dB.
        EXPECT_NEAR (*loudest, 10.0 * std::log10 (0.5 * 0.375), 0.1);
    }
}

TEST (AudioAnalysis, EventExcessCountsOnlyWhatTheEventAdds)
{
    const double fs = 48000.0;
    // At 4840 samples the 300 Hz tone has run 30.25 cycles and the 600 Hz tone 60.5.
    const size_t n = 9600, change = 4840; // the low tone at its crest, the high one at a zero
    const auto low = decayingSine (300.0, 1.0e6, fs, n);
    const auto high = decayingSine (600.0, 1.0e6, fs, n);
    // A smooth change from one steady sound to the other is the wanted change: nothing stands out.
    Signal crossfaded (n), switched (n);
    for (size_t i = 0; i < n; ++i)
    {
        // t ramps from 0 to 1 over 960 samples (20 ms) after the change, and the raised cosine
        // makes the gain smooth at both ends.
        const double t = std::clamp ((static_cast<double> (i) - change) / 960.0, 0.0, 1.0);
        const double g = 0.5 - 0.5 * std::cos (std::numbers::pi * t);
        crossfaded[i] = (1.0 - g) * low[i] + g * high[i];
        switched[i] = i < change ? low[i] : high[i] * 0.2; // a step down in level: a click
    }
    // The measured span runs 960 samples on either side of the change, which covers the whole
    // crossfade.
    const auto smooth = eventExcess (crossfaded, low, high, fs, change - 960, change + 960);
    EXPECT_LT (smooth.hfExcessDb, 1.0);
    EXPECT_LE (smooth.jumpRatio, 1.1);
    EXPECT_LE (smooth.peakRatio, 1.0 + 1e-9);

    const auto click = eventExcess (switched, low, high, fs, change - 960, change + 960);
    EXPECT_GT (click.hfExcessDb, 20.0);
    EXPECT_GT (click.jumpRatio, 3.0);

    // When the render equals both steady renders, nothing is added: 0 dB of excess and a jump
    // ratio of exactly 1.
    const auto identical = eventExcess (low, low, low, fs, 0, n);
    EXPECT_DOUBLE_EQ (identical.hfExcessDb, 0.0);
    EXPECT_DOUBLE_EQ (identical.jumpRatio, 1.0);
}
