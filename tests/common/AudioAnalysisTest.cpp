#include "common/AudioAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace tinar::test;

namespace
{
Signal decayingSine (double hz, double t60, double fs, size_t n)
{
    Signal x (n);
    const double perSample = std::pow (10.0, -3.0 / (t60 * fs)); // amplitude falls 60 dB in t60
    double a = 1.0;
    for (size_t i = 0; i < n; ++i, a *= perSample)
        x[i] = a * std::sin (2.0 * std::numbers::pi * hz * static_cast<double> (i) / fs);
    return x;
}
} // namespace

TEST (AudioAnalysis, MeasuresPitchAndDecayOfAKnownSignal)
{
    const double fs = 48000.0;
    const auto x = decayingSine (261.6256, 1.0, fs, 96000);
    EXPECT_NEAR (centsBetween (estimatePitchHz (x, fs, 50.0, 2000.0), 261.6256), 0.0, 1.0);
    EXPECT_NEAR (centsBetween (dominantFrequencyHz (x, fs, 50.0, 2000.0), 261.6256), 0.0, 1.0);
    EXPECT_NEAR (decayTimeT60 (x, fs), 1.0, 0.02);
    EXPECT_TRUE (allFinite (x));
    EXPECT_NEAR (peakAbs (x), 1.0, 0.01);
    EXPECT_GT (magnitudeAt (x, fs, 261.6256), 10.0 * magnitudeAt (x, fs, 400.0));
}

TEST (AudioAnalysis, SilenceAndNonFiniteAreRecognised)
{
    Signal zeros (64, 0.0);
    EXPECT_TRUE (isExactSilence (zeros));
    EXPECT_EQ (firstIndexAbove (zeros, 0.0), -1);
    zeros[10] = 1e-30;
    EXPECT_FALSE (isExactSilence (zeros));
    zeros[20] = std::nan ("");
    EXPECT_FALSE (allFinite (zeros));
    EXPECT_LT (decayTimeT60 (Signal (100, 0.5), 48000.0), 0.0);
}
