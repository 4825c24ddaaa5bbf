/*
 * Turns a tuning table into what the tuning display draws: one bar per shown key with its offset
 * in cents from equal temperament, a vertical range that fits the largest offset, and a caption.
 * analyse decides how many keys to show from the table's steps per period. firstShownKey decides
 * where they start, and rangeFor rounds the largest offset up to a display range. stepsText words
 * the step count for the caption.
 */
#include "processor/TuningSpectrum.h"

#include "processor/ParameterLayout.h"
#include "tuning/TuningScaleId.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
constexpr int kTwelve = 12;
constexpr int kMinBars = 2;
constexpr int kMaxBars = 53;
constexpr int kStepScaleBars = 16; // a scale of one step per period shows this many consecutive keys
constexpr int kMiddleC = 60;
constexpr int kLastKey = kNumMidiNotes - 1;
constexpr double kMinComparisonHz = 200.0;
constexpr double kMaxComparisonHz = 880.0;
constexpr double kMinMeasurableHz = 1.0;
constexpr float kRangeSteps[] = { 50.0f, 100.0f, 200.0f, 350.0f, 500.0f, 750.0f, 1200.0f };
constexpr double kRangeHeadroom = 0.96; // the largest deviation keeps this share of the range
constexpr double kWideRangeStep = 200.0;

int pitchClass (int root) noexcept
{
    // Keeps the result in 0..11 for negative roots too, e.g. root -1 gives ((-1 % 12) + 12) % 12 =
    // 11.
    return ((root % kTwelve) + kTwelve) % kTwelve;
}

int firstShownKey (int bars, int scaleId, int root, const KeyboardMapping* customMapping) noexcept
{
    if (bars == kTwelve)
        return kMiddleC;
    if (scaleId == static_cast<int> (TuningScaleId::custom) && customMapping != nullptr)
        return customMapping->middleNote > kLastKey - bars ? kLastKey - bars : std::max (customMapping->middleNote, kTwelve);
    // Other scales start at middle C shifted by the root's pitch class, e.g. root 2 with 19 bars
    // starts at key 62, pulled back when the bars would run past the last key.
    return std::min (kMiddleC + pitchClass (root), kLastKey - bars);
}

float rangeFor (double largestCents) noexcept
{
    // Beyond the largest step the range is rounded up to a multiple of 200 cents, e.g. 1300 gives
    // 1400.
    if (largestCents > kRangeSteps[std::size (kRangeSteps) - 1])
        return static_cast<float> (std::ceil (largestCents / kWideRangeStep) * kWideRangeStep);
    for (const float step : kRangeSteps)
        if (largestCents <= kRangeHeadroom * step)
            return step;
    return kRangeSteps[std::size (kRangeSteps) - 1];
}

juce::String stepsText (int steps)
{
    if (steps < kMinBars)
        return "16 CONSECUTIVE KEYS (STEP SCALE)";
    if (steps > kMaxBars)
        return juce::String (steps) + " STEPS (TOP 53 SHOWN)";
    return juce::String (steps) + " STEPS / PERIOD";
}
} // namespace

TuningSpectrum TuningSpectrum::analyse (const TuningTable& table, int scaleId, int root, float referenceHz,
                                        const KeyboardMapping* customMapping)
{
    // The 432 Hz scale is measured against 440 so that its offset shows as a deviation instead of
    // being cancelled by a matching reference.
    const double comparisonA4 = scaleId == static_cast<int> (TuningScaleId::tet12At432)
                                    ? 440.0
                                    : std::clamp (static_cast<double> (referenceHz), kMinComparisonHz, kMaxComparisonHz);
    const int steps = table.stepsPerPeriod;
    // A scale of one step (or none) shows 16 keys; more than 53 steps are cut to 53.
    const int bars = steps >= kMinBars ? std::min (steps, kMaxBars) : kStepScaleBars;
    const int first = firstShownKey (bars, scaleId, root, customMapping);

    // Twelve-step labels are the names the root parameter shows.
    static const auto noteNames = tuningRootChoiceNames();

    TuningSpectrum spectrum;
    spectrum.bars.reserve (static_cast<size_t> (bars));
    double largest = 0.0;
    for (int i = 0; i < bars; ++i)
    {
        TuningSpectrumBar bar;
        // The clamp keeps the index inside the table even when first + i would run past the last
        // key.
        const int key = std::clamp (first + i, 0, kLastKey);
        bar.midiNote = key;
        bar.available = table.available[key] != 0;
        bar.label = bars == kTwelve ? noteNames[key % kTwelve] : juce::String (i);

        const double f = table.frequency[key];
        // Equal-tempered frequency of the key at the comparison A4, e.g. twelve keys above kA4Note
        // at 440 gives 880.
        const double equal = comparisonA4 * std::pow (2.0, (key - kA4Note) / 12.0);
        // Unavailable keys and near-zero frequencies keep a deviation of 0, so they never widen
        // the range.
        if (bar.available && f > kMinMeasurableHz && equal > kMinMeasurableHz)
            bar.deviationCents = static_cast<float> (1200.0 * std::log2 (f / equal));
        largest = std::max (largest, static_cast<double> (std::abs (bar.deviationCents)));
        spectrum.bars.push_back (bar);
    }

    spectrum.rangeCents = rangeFor (largest);
    spectrum.rootPitchClass = bars == kTwelve ? pitchClass (root) : 0;
    spectrum.stepsPerPeriod = steps;

    const auto separator = juce::String::fromUTF8 ("  \xC2\xB7  ");
    spectrum.caption = "SCALE DEVIATION VS 12-TET" + separator + stepsText (steps) + separator + "RANGE "
                       + juce::String::fromUTF8 ("\xC2\xB1") + juce::String (static_cast<int> (spectrum.rangeCents)) + "c";
    return spectrum;
}

} // namespace tinar
