#include "tuning/TuningTable.h"

#include "tuning/KeyboardMapping.h"
#include "tuning/Scale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace tinar
{

namespace
{
constexpr double kMinReferenceHz = 200.0;
constexpr double kMaxReferenceHz = 880.0;
constexpr double kStandardReferenceHz = 440.0;
constexpr double kStandardTolerance = 1e-6;
constexpr int kMiddleC = 60;
constexpr int kLastKey = kNumMidiNotes - 1;
constexpr double k432Over440 = 0.9818181818181818;
/** 2^(-9/12): middle C for a given A4. */
constexpr double kMiddleCOverA4 = 0.5946035575013605;
/** Below this the reference key's ratio cannot set the base frequency. */
constexpr double kMinReferenceRatio = 1e-9;

/** NaN and -infinity count as below the reference range, +infinity as above it. */
double finiteReference (double hz) noexcept
{
    if (std::isnan (hz))
        return kMinReferenceHz;
    if (std::isinf (hz))
        return hz > 0.0 ? kMaxReferenceHz : kMinReferenceHz;
    return hz;
}

bool isPositiveFinite (double x) noexcept
{
    return std::isfinite (x) && x > 0.0;
}

bool hasUsableRatios (const Scale& scale) noexcept
{
    return std::all_of (scale.ratios.begin(), scale.ratios.end(), isPositiveFinite);
}

/** Where the degrees of a scale fall on the keyboard. */
struct KeyLayout
{
    int size = 0; // keys per repeat of the pattern; 0 = every key one degree further
    int first = 0;
    int last = kLastKey;
    int middle = kMiddleC; // the key of degree 0
    int referenceNote = kA4Note;
    double referenceHz = kStandardReferenceHz;
    int octaveDegree = 12; // degrees added per repeat of the pattern
    const std::vector<int32_t>* pattern = nullptr;
};

KeyLayout linearLayout (int root, double ref, int numRatios) noexcept
{
    KeyLayout layout;
    layout.middle = kMiddleC + std::clamp (root, 0, 11);
    layout.referenceHz = ref;
    layout.octaveDegree = numRatios;
    return layout;
}

KeyLayout mappedLayout (const KeyboardMapping& m, double ref, int numRatios) noexcept
{
    KeyLayout layout;
    layout.size = std::max (m.mapSize, 0);
    layout.first = m.firstNote;
    layout.last = m.lastNote;
    layout.middle = std::clamp (m.middleNote, 0, kLastKey);
    layout.referenceNote = std::clamp (m.referenceNote, 0, kLastKey);
    layout.referenceHz = ref / kStandardReferenceHz * m.referenceFrequency;
    // As Scala defines it: each repeat of the pattern moves on by the octave degree, while the
    // degrees themselves always repeat in the scale's own period.
    layout.octaveDegree = m.octaveDegree > 0 ? m.octaveDegree : numRatios;
    layout.pattern = &m.mapping;
    return layout;
}

/** The scale degree a key plays; false when the key is not mapped. */
bool degreeOfKey (const KeyLayout& layout, int key, int& degree) noexcept
{
    const int d = key - layout.middle;
    if (layout.size == 0)
    {
        degree = d;
        return true;
    }

    int repeats = d / layout.size;
    if (d % layout.size != 0 && d < 0)
        --repeats;
    const int i = d - repeats * layout.size;

    if (layout.pattern == nullptr || i >= static_cast<int> (layout.pattern->size()))
        return false;
    const int32_t entry = (*layout.pattern)[static_cast<size_t> (i)];
    if (entry < 0)
        return false;

    const int64_t wide = int64_t { entry } + int64_t { layout.octaveDegree } * repeats;
    degree = static_cast<int> (std::clamp<int64_t> (wide, INT_MIN, INT_MAX));
    return true;
}

bool inRange (const KeyLayout& layout, int key) noexcept
{
    return key >= layout.first && key <= layout.last;
}

/** Frequency of degree 0, on the middle key: set by the reference key when it is mapped. */
double baseFrequency (const Scale& scale, const KeyLayout& layout, double ref, int numRatios) noexcept
{
    const double base = ref * std::pow (2.0, (layout.middle - kA4Note) / 12.0);

    int degree = 0;
    if (! inRange (layout, layout.referenceNote) || ! degreeOfKey (layout, layout.referenceNote, degree))
        return base;
    if (! isPositiveFinite (layout.referenceHz))
        return base;

    const double ratio = scale.ratioForDegree (degree, numRatios);
    if (! std::isfinite (ratio) || ratio <= kMinReferenceRatio)
        return base;
    return layout.referenceHz / ratio;
}

/** A scale without ratios: one frequency on every key. */
void fillSingleFrequency (TuningTable& table, const KeyboardMapping* mapping, double ref) noexcept
{
    double hz = ref * kMiddleCOverA4;
    if (mapping != nullptr && std::isfinite (mapping->referenceFrequency))
        hz = mapping->referenceFrequency;
    hz = clampTableHz (hz);

    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        table.frequency[n] = hz;
        table.available[n] = 1;
    }
    table.stepsPerPeriod = 1;
    table.periodRatio = 1.0;
    table.standard = false;
}
} // namespace

double clampTableHz (double hz) noexcept
{
    // NaN counts as below the range, so nothing non-finite is ever stored.
    if (! (hz >= kMinTableHz))
        return kMinTableHz;
    return std::min (hz, kMaxTableHz);
}

void TuningTable::fill12Tet (double referenceHz) noexcept
{
    const double r = std::clamp (finiteReference (referenceHz), kMinReferenceHz, kMaxReferenceHz);

    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        frequency[n] = r * std::pow (2.0, (n - kA4Note) / 12.0);
        available[n] = 1;
    }
    stepsPerPeriod = 12;
    periodRatio = 2.0;
    standard = std::abs (r - kStandardReferenceHz) < kStandardTolerance;
}

TuningTable TuningTable::buildFromScale (const Scale& scale, const KeyboardMapping* mapping, int root,
                                         double referenceHz, bool lower432)
{
    TuningTable table;
    double ref = finiteReference (referenceHz);
    if (lower432)
        ref *= k432Over440;

    if (! scale.valid || ! hasUsableRatios (scale))
    {
        table.fill12Tet (ref);
        return table;
    }

    if (mapping != nullptr && ! mapping->loaded)
        mapping = nullptr;

    const int numRatios = static_cast<int> (scale.ratios.size());
    if (numRatios == 0)
    {
        fillSingleFrequency (table, mapping, ref);
        return table;
    }

    const KeyLayout layout = mapping != nullptr ? mappedLayout (*mapping, ref, numRatios)
                                                : linearLayout (root, ref, numRatios);
    const double base = baseFrequency (scale, layout, ref, numRatios);

    for (int k = 0; k < kNumMidiNotes; ++k)
    {
        int degree = 0;
        if (inRange (layout, k) && degreeOfKey (layout, k, degree))
        {
            table.available[k] = 1;
            table.frequency[k] = clampTableHz (base * scale.ratioForDegree (degree, numRatios));
        }
        else
        {
            table.available[k] = 0;
            table.frequency[k] = 0.0;
        }
    }

    const double period = scale.ratios.back();
    const double patternRatio = layout.size > 0 ? scale.ratioForDegree (layout.octaveDegree, numRatios) : period;
    table.periodRatio = isPositiveFinite (patternRatio) ? patternRatio : period;
    table.stepsPerPeriod = layout.size > 0 ? layout.size : numRatios;
    table.standard = false;
    return table;
}

} // namespace tinar
