/*
 * Tests TuningTable. It checks the fresh table, fill12Tet with its reference clamp and standard
 * flag, and buildFromScale. buildFromScale is tested with built-in and hand-made scales, with and
 * without a KeyboardMapping. Expected frequencies come from the cents in ReferenceScales.h, not
 * from the Scale code, and are compared in cents through test::centsBetween. A final sweep feeds
 * extreme scales, mappings, references and roots, and requires every table to stay finite and
 * within 8..22000 Hz.
 */
#include "tuning/BuiltInScales.h"
#include "tuning/KeyboardMapping.h"
#include "tuning/Scale.h"
#include "tuning/TuningScaleId.h"
#include "tuning/TuningTable.h"
#include "tuning/ReferenceScales.h"

#include "common/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

using namespace tinar;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kCentsTolerance = 1e-7;

Scale builtIn (TuningScaleId id)
{
    return getBuiltInScale (static_cast<int> (id));
}

// The frequency range the builder is expected to hold every available key within. The
// Bohlen-Pierce top and bottom key cases hit both bounds.
double clampHz (double hz)
{
    return std::clamp (hz, 8.0, 22000.0);
}

/** Expected frequency from cents: degree 0 on key 60 + root, A4 held at a4Hz. */
double expectedHz (const std::vector<double>& cents, int root, double a4Hz, int key)
{
    // The key's degree counts from key 60 + root. The degree of A4 (key 69, so degree 9 - root) is
    // subtracted so that A4 lands on a4Hz. For example, just intonation, root 0, key 60 gives
    // above = -cents(5/3), so the result is 440 · 3/5 = 264.
    const double above = test::centsOfDegree (cents, key - 60 - root) - test::centsOfDegree (cents, 9 - root);
    return clampHz (a4Hz * std::pow (2.0, above / 1200.0));
}

// Only the size, pattern and loaded flag are set, so the note range, reference and octave degree
// keep the KeyboardMapping defaults.
KeyboardMapping loadedMapping (int size, std::vector<int32_t> pattern)
{
    KeyboardMapping m;
    m.mapSize = size;
    m.mapping = std::move (pattern);
    m.loaded = true;
    return m;
}

std::vector<int32_t> identityPattern (int n)
{
    std::vector<int32_t> p;
    for (int i = 0; i < n; ++i)
        p.push_back (i);
    return p;
}

void expectNear12Tet (const TuningTable& t, double a4Hz)
{
    for (int k = 0; k < kNumMidiNotes; ++k)
    {
        ASSERT_EQ (t.available[k], 1) << "key " << k;
        // Key k must sit (k - 69) · 100 cents from a4Hz, for example -900 cents for key 60.
        ASSERT_NEAR (test::centsBetween (t.frequency[k], a4Hz), (k - 69) * 100.0, kCentsTolerance) << "key " << k;
    }
}

/** Every key holds either 0 (unavailable) or a finite frequency within 8..22000 Hz. */
void expectSane (const TuningTable& t)
{
    for (int k = 0; k < kNumMidiNotes; ++k)
    {
        ASSERT_TRUE (std::isfinite (t.frequency[k])) << "key " << k;
        if (t.available[k] != 0)
        {
            ASSERT_GE (t.frequency[k], 8.0) << "key " << k;
            ASSERT_LE (t.frequency[k], 22000.0) << "key " << k;
        }
        else
        {
            // An unavailable key must hold exactly 0, not a leftover frequency.
            ASSERT_EQ (t.frequency[k], 0.0) << "key " << k;
        }
    }
    ASSERT_TRUE (std::isfinite (t.periodRatio));
    ASSERT_GT (t.periodRatio, 0.0);
}
} // namespace

TEST (TuningTable, FreshTableIs12TetAt440)
{
    const TuningTable t;
    EXPECT_EQ (t.frequency[69], 440.0);
    EXPECT_NEAR (t.frequency[60], 261.6256, 1e-4);
    EXPECT_TRUE (t.standard);
    EXPECT_EQ (t.stepsPerPeriod, 12);
    EXPECT_EQ (t.periodRatio, 2.0);
    expectNear12Tet (t, 440.0);
}

TEST (TuningTable, Fill12TetClampsTheReferenceAndMarksOnly440Standard)
{
    struct Case
    {
        double reference;
        double a4;
        bool standard;
    };
    // Within about 5e-7 Hz of 440 still counts as standard, while 440.00001 does not. The
    // references are clamped into 200..880 Hz. NaN and -inf become 200, and +inf becomes 880.
    const Case cases[] = {
        { 440.0, 440.0, true },
        { 440.0000005, 440.0000005, true },
        { 439.9999995, 439.9999995, true },
        { 440.00001, 440.00001, false },
        { 432.0, 432.0, false },
        { 442.0, 442.0, false },
        { 100.0, 200.0, false },
        { 1000.0, 880.0, false },
        { kNaN, 200.0, false },
        { -kInf, 200.0, false },
        { kInf, 880.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        auto t = std::make_unique<TuningTable>();
        // Non-12-TET values and a disabled key are planted first, so fill12Tet must reset all of
        // them.
        t->stepsPerPeriod = 5;
        t->periodRatio = 3.0;
        t->available[3] = 0;
        t->fill12Tet (c.reference);
        EXPECT_EQ (t->frequency[69], c.a4);
        EXPECT_EQ (t->standard, c.standard);
        EXPECT_EQ (t->stepsPerPeriod, 12);
        EXPECT_EQ (t->periodRatio, 2.0);
        expectNear12Tet (*t, c.a4);
    }
}

// Every built-in scale at several roots and references, all 128 keys, against frequencies
// computed from the scales' cents: degree 0 sits on key 60 + root and A4 keeps the reference.
TEST (TuningTableBuild, BuiltInScalesWithoutMappingFollowTheirCents)
{
    for (const auto& ref : test::referenceScales())
    {
        const Scale scale = getBuiltInScale (ref.id);
        for (int root : { 0, 2, 9, 11 })
            for (double a4 : { 440.0, 415.3, 466.2 })
            {
                SCOPED_TRACE (ref.name + " root " + std::to_string (root) + " A4 " + std::to_string (a4));
                // Even a 12-TET scale built this way is not marked standard. The last argument
                // here is false, so the 432 Hz lowering is off.
                const TuningTable t = TuningTable::buildFromScale (scale, nullptr, root, a4, false);
                EXPECT_FALSE (t.standard);
                for (int k = 0; k < kNumMidiNotes; ++k)
                {
                    ASSERT_EQ (t.available[k], 1) << "key " << k;
                    ASSERT_NEAR (test::centsBetween (t.frequency[k], expectedHz (ref.cents, root, a4, k)), 0.0,
                                 kCentsTolerance)
                        << "key " << k;
                }
            }
    }
}

TEST (TuningTableBuild, WorkedCases)
{
    struct Case
    {
        const char* what;
        TuningScaleId id;
        int root;
        double a4;
        bool lower432;
        int key;
        double hz;
    };
    // Just intonation with root 0 puts A4 at 5/3 above C, so C4 = 264, E4 = 330, C5 = 528 and B3 =
    // 264 · 15/8 / 2 = 247.5. A root of 40 clamps to 11 (B), making A4 degree -2, which is 9/5 / 2
    // = 0.9 of B4. A root of -3 clamps to 0. With lower432 set, A4 is 432 whatever a4 says.
    // Bohlen-Pierce key 82 is 13 steps, one tritave, above A4.
    const Case cases[] = {
        { "JI A4", TuningScaleId::just5Limit, 0, 440.0, false, 69, 440.0 },
        { "JI middle C", TuningScaleId::just5Limit, 0, 440.0, false, 60, 264.0 },
        { "JI E4", TuningScaleId::just5Limit, 0, 440.0, false, 64, 330.0 },
        { "JI C5", TuningScaleId::just5Limit, 0, 440.0, false, 72, 528.0 },
        { "JI B3, a negative degree", TuningScaleId::just5Limit, 0, 440.0, false, 59, 247.5 },
        { "JI A2, two periods down", TuningScaleId::just5Limit, 0, 440.0, false, 45, 110.0 },
        { "JI root A, A4", TuningScaleId::just5Limit, 9, 440.0, false, 69, 440.0 },
        { "JI root A, A3", TuningScaleId::just5Limit, 9, 440.0, false, 57, 220.0 },
        { "JI root A, C#4 is 5/4 over A3", TuningScaleId::just5Limit, 9, 440.0, false, 61, 275.0 },
        { "JI root above 11 counts as B: B4 is 10/9 above A4", TuningScaleId::just5Limit, 40, 440.0, false, 71, 440.0 / 0.9 },
        { "JI root below 0 counts as C", TuningScaleId::just5Limit, -3, 440.0, false, 60, 264.0 },
        { "432 Hz A4", TuningScaleId::tet12At432, 0, 440.0, true, 69, 432.0 },
        { "432 Hz A5", TuningScaleId::tet12At432, 0, 440.0, true, 81, 864.0 },
        { "12-TET at 442", TuningScaleId::tet12, 0, 442.0, false, 81, 884.0 },
        { "Bohlen-Pierce: A4", TuningScaleId::bohlenPierce, 0, 440.0, false, 69, 440.0 },
        { "Bohlen-Pierce: a tritave above A4", TuningScaleId::bohlenPierce, 0, 440.0, false, 82, 1320.0 },
        { "Bohlen-Pierce top key held", TuningScaleId::bohlenPierce, 0, 440.0, false, 127, 22000.0 },
        { "Bohlen-Pierce bottom key held", TuningScaleId::bohlenPierce, 0, 440.0, false, 0, 8.0 },
    };
    for (const auto& c : cases)
    {
        const TuningTable t = TuningTable::buildFromScale (builtIn (c.id), nullptr, c.root, c.a4, c.lower432);
        EXPECT_NEAR (t.frequency[c.key], c.hz, 1e-9 * c.hz) << c.what;
    }
}

TEST (TuningTableBuild, PeriodAndStepsFollowTheScale)
{
    struct Case
    {
        TuningScaleId id;
        int steps;
        double period;
    };
    // stepsPerPeriod is the number of scale entries, and periodRatio is the last ratio.
    const Case cases[] = {
        { TuningScaleId::just5Limit, 12, 2.0 },
        { TuningScaleId::pelog, 7, 2.0 },
        { TuningScaleId::edo53, 53, 2.0 },
        { TuningScaleId::bohlenPierce, 13, 3.0 },
        { TuningScaleId::carlosAlpha, 1, 1.0460849397925291 },
    };
    for (const auto& c : cases)
    {
        const TuningTable t = TuningTable::buildFromScale (builtIn (c.id), nullptr, 0, 440.0, false);
        EXPECT_EQ (t.stepsPerPeriod, c.steps);
        EXPECT_NEAR (t.periodRatio, c.period, 1e-12);
    }
}

TEST (TuningTableBuild, RatioRelationsBetweenKeys)
{
    const TuningTable bp = TuningTable::buildFromScale (builtIn (TuningScaleId::bohlenPierce), nullptr, 0, 440.0, false);
    // Key 73 is 13 keys above key 60, which is one full Bohlen-Pierce period.
    EXPECT_NEAR (bp.frequency[73] / bp.frequency[60], 3.0, 1e-12);

    const TuningTable alpha = TuningTable::buildFromScale (builtIn (TuningScaleId::carlosAlpha), nullptr, 0, 440.0, false);
    EXPECT_NEAR (alpha.frequency[61] / alpha.frequency[60], 1.0460849397925291, 1e-12);
    // Forty keys up is forty single steps of 78 cents.
    EXPECT_NEAR (test::centsBetween (alpha.frequency[100], alpha.frequency[60]), 40 * 78.0, kCentsTolerance);

    const TuningTable edo24 = TuningTable::buildFromScale (builtIn (TuningScaleId::edo24), nullptr, 0, 440.0, false);
    EXPECT_NEAR (edo24.frequency[84] / edo24.frequency[60], 2.0, 1e-12);
    EXPECT_NEAR (test::centsBetween (edo24.frequency[61], edo24.frequency[60]), 50.0, kCentsTolerance);
}

TEST (TuningTableBuild, TwelveTetScaleMatchesFill12TetButIsNotStandard)
{
    for (int root : { 0, 5, 11 })
    {
        const TuningTable built = TuningTable::buildFromScale (builtIn (TuningScaleId::tet12), nullptr, root, 440.0, false);
        EXPECT_FALSE (built.standard);
        expectNear12Tet (built, 440.0);
    }
}

TEST (TuningTableBuild, MappingRangeAndUnmappedKeysAreUnavailable)
{
    const Scale tet = builtIn (TuningScaleId::tet12);

    // With map size 0 and no pattern, keys inside firstNote..lastNote still play plain 12-TET, and
    // keys outside are unavailable.
    KeyboardMapping range = loadedMapping (0, {});
    range.firstNote = 36;
    range.lastNote = 96;
    const TuningTable ranged = TuningTable::buildFromScale (tet, &range, 0, 440.0, false);
    for (int k = 0; k < kNumMidiNotes; ++k)
    {
        const bool inside = k >= 36 && k <= 96;
        ASSERT_EQ (ranged.available[k], inside ? 1 : 0) << "key " << k;
        if (inside)
            ASSERT_NEAR (test::centsBetween (ranged.frequency[k], 440.0), (k - 69) * 100.0, kCentsTolerance);
        else
            ASSERT_EQ (ranged.frequency[k], 0.0);
    }

    // "x" at pattern position 1, and a pattern two entries shorter than the map size.
    std::vector<int32_t> pattern = identityPattern (10);
    pattern[1] = -1;
    const KeyboardMapping holes = loadedMapping (12, pattern);
    const TuningTable holed = TuningTable::buildFromScale (tet, &holes, 0, 440.0, false);
    EXPECT_EQ (holed.stepsPerPeriod, 12);
    for (int k = 0; k < kNumMidiNotes; ++k)
    {
        // The + 120 keeps the left operand non-negative for every key from 0, so % gives a
        // position in 0..11. Positions 10 and 11 lie past the 10-entry pattern and are unmapped.
        // Position 1 is the "x".
        const int position = (k - 60 + 120) % 12;
        const bool mapped = position != 1 && position < 10;
        ASSERT_EQ (holed.available[k], mapped ? 1 : 0) << "key " << k;
        if (mapped)
            ASSERT_NEAR (test::centsBetween (holed.frequency[k], 440.0), (k - 69) * 100.0, kCentsTolerance);
        else
            ASSERT_EQ (holed.frequency[k], 0.0);
    }
}

TEST (TuningTableBuild, MappingReference)
{
    const Scale ji = builtIn (TuningScaleId::just5Limit);
    struct Case
    {
        const char* what;
        int referenceNote;
        double referenceHz;
        int firstNote;
        bool unmapReference;
        double a4;
        double middleC;
    };
    // A 440 Hz reference on key 69 follows the a4 argument. A reference on key 60 at 250 Hz sets
    // middle C to 250 whatever a4 says. A reference key outside the range, an unmapped reference
    // key, or a non-finite reference frequency all fall back to the same middle-key frequency.
    const Case cases[] = {
        { "reference key A4", 69, 440.0, 0, false, 440.0, 264.0 },
        { "reference moves with A4", 69, 440.0, 0, false, 442.0, 264.0 * 442 / 440 },
        { "reference on the middle key", 60, 250.0, 0, false, 440.0, 250.0 },
        { "reference key below the range", 69, 500.0, 70, false, 440.0, 0.0 },
        { "reference key unmapped", 69, 500.0, 0, true, 440.0, 440.0 * 0.5946035575013605 },
        { "reference frequency NaN", 69, kNaN, 0, false, 440.0, 440.0 * 0.5946035575013605 },
        { "reference frequency infinite", 69, kInf, 0, false, 440.0, 440.0 * 0.5946035575013605 },
    };
    for (const auto& c : cases)
    {
        std::vector<int32_t> pattern = identityPattern (12);
        if (c.unmapReference)
            pattern[9] = -1;
        KeyboardMapping m = loadedMapping (12, pattern);
        m.referenceNote = c.referenceNote;
        m.referenceFrequency = c.referenceHz;
        m.firstNote = c.firstNote;
        const TuningTable t = TuningTable::buildFromScale (ji, &m, 0, c.a4, false);
        EXPECT_NEAR (t.frequency[60], c.middleC, 1e-9 * c.middleC) << c.what;
        if (c.firstNote > 60)
        {
            // Without its reference the degrees still sit on the 12-TET middle key.
            EXPECT_NEAR (t.frequency[76], 2.0 * 440.0 * 0.5946035575013605 * 5 / 4, 1e-9) << c.what;
        }
        else
        {
            // Where key 60 is available, the just major third above it must hold whichever
            // reference is used.
            EXPECT_NEAR (t.frequency[64] / t.frequency[60], 5.0 / 4, 1e-12) << c.what;
        }
    }
}

TEST (TuningTableBuild, MappingOctaveDegreeShiftsEachRepeatAndDegreesKeepTheScalePeriod)
{
    const Scale ji = builtIn (TuningScaleId::just5Limit);
    // Index 2 is the just intonation entry of the reference list.
    const auto jiCents = test::referenceScales()[2].cents;

    // Five keys per repeat, each repeat a fifth (degree 7) higher.
    KeyboardMapping m = loadedMapping (5, { 0, 2, 4, 7, 9 });
    m.octaveDegree = 7;
    m.referenceNote = 60;
    m.referenceFrequency = 264.0;
    const TuningTable t = TuningTable::buildFromScale (ji, &m, 0, 440.0, false);

    struct Case
    {
        int key;
        int degree;
    };
    // Key 60 + 5j + i plays degree 7j + pattern[i]. For example, key 67 (j = 1, i = 2) gives 7 + 4
    // = 11, key 59 (j = -1, i = 4) gives -7 + 9 = 2, and key 55 gives -7.
    const Case cases[] = {
        { 60, 0 }, { 61, 2 }, { 62, 4 }, { 63, 7 }, { 64, 9 },
        { 65, 7 }, { 66, 9 }, { 67, 11 }, { 68, 14 }, { 69, 16 },
        { 70, 14 }, { 59, 2 }, { 55, -7 }, { 50, -14 },
    };
    for (const auto& c : cases)
    {
        const double hz = 264.0 * std::pow (2.0, test::centsOfDegree (jiCents, c.degree) / 1200.0);
        EXPECT_NEAR (test::centsBetween (t.frequency[c.key], hz), 0.0, kCentsTolerance) << "key " << c.key;
    }
    EXPECT_NEAR (t.frequency[66], 440.0, 1e-9); // degree 9 is 5/3, not 3/2 x 9/8
    EXPECT_EQ (t.stepsPerPeriod, 5);
    // The mapping size becomes stepsPerPeriod, and the ratio of degree 7 (3/2) becomes the period.
    EXPECT_NEAR (t.periodRatio, 1.5, 1e-12);
}

TEST (TuningTableBuild, MappingOctaveDegreeBeyondTheScaleSize)
{
    const Scale tet = builtIn (TuningScaleId::tet12);
    KeyboardMapping m = loadedMapping (12, identityPattern (12));
    m.octaveDegree = 24;
    const TuningTable t = TuningTable::buildFromScale (tet, &m, 0, 440.0, false);
    EXPECT_NEAR (t.frequency[69], 440.0, 1e-9);
    // Each 12-key repeat climbs 24 degrees, which is two octaves, so key 72 is 4 times key 60.
    // Inside a repeat the keys keep their 12-TET steps.
    EXPECT_NEAR (t.frequency[72] / t.frequency[60], 4.0, 1e-12);
    EXPECT_NEAR (t.frequency[48] / t.frequency[60], 0.25, 1e-12);
    EXPECT_NEAR (t.frequency[67] / t.frequency[60], std::pow (2.0, 7.0 / 12), 1e-12);
    EXPECT_NEAR (t.periodRatio, 4.0, 1e-12);
}

TEST (TuningTableBuild, OctaveDegreeOfTheScaleSizeZeroOrNegativeChangesNothing)
{
    const Scale ji = builtIn (TuningScaleId::just5Limit);
    const TuningTable plain = TuningTable::buildFromScale (ji, nullptr, 0, 440.0, false);
    // An octave degree of 0, of the scale size, or negative all leave the table equal to building
    // with no mapping.
    for (int octave : { 0, 12, -3 })
    {
        KeyboardMapping m = loadedMapping (12, identityPattern (12));
        m.octaveDegree = octave;
        const TuningTable t = TuningTable::buildFromScale (ji, &m, 0, 440.0, false);
        for (int k = 0; k < kNumMidiNotes; ++k)
            ASSERT_NEAR (t.frequency[k], plain.frequency[k], 1e-9 * plain.frequency[k]) << "octave " << octave;
        EXPECT_EQ (t.periodRatio, 2.0);
    }

    KeyboardMapping notLoaded = loadedMapping (5, { 0, 2, 4, 7, 9 });
    notLoaded.loaded = false;
    // With loaded false, even a five-entry pattern is ignored entirely.
    const TuningTable ignored = TuningTable::buildFromScale (ji, &notLoaded, 0, 440.0, false);
    for (int k = 0; k < kNumMidiNotes; ++k)
        ASSERT_EQ (ignored.frequency[k], plain.frequency[k]);
}

TEST (TuningTableBuild, ScaleWithoutRatiosPlaysOneFrequencyOnEveryKey)
{
    Scale empty;
    empty.valid = true;

    KeyboardMapping m = loadedMapping (0, {});
    m.referenceFrequency = 300.0;
    KeyboardMapping high = m;
    high.referenceFrequency = 1e6;

    struct Case
    {
        const KeyboardMapping* mapping;
        double a4;
        double hz;
    };
    // With no mapping, every key sounds the middle-key frequency derived from a4. A mapping's
    // reference frequency overrides a4 (300 Hz). A reference of 1e6 Hz is clamped to 22000.
    const Case cases[] = {
        { nullptr, 440.0, 440.0 * 0.5946035575013605 },
        { nullptr, 432.0, 432.0 * 0.5946035575013605 },
        { &m, 442.0, 300.0 },
        { &high, 440.0, 22000.0 },
    };
    for (const auto& c : cases)
    {
        const TuningTable t = TuningTable::buildFromScale (empty, c.mapping, 0, c.a4, false);
        for (int k = 0; k < kNumMidiNotes; ++k)
        {
            ASSERT_EQ (t.available[k], 1);
            ASSERT_NEAR (t.frequency[k], c.hz, 1e-9);
        }
        EXPECT_EQ (t.stepsPerPeriod, 1);
        EXPECT_EQ (t.periodRatio, 1.0);
        EXPECT_FALSE (t.standard);
    }
}

TEST (TuningTableBuild, UnusableScalesFallBackTo12Tet)
{
    Scale invalid = builtIn (TuningScaleId::just5Limit);
    invalid.valid = false;
    const TuningTable t = TuningTable::buildFromScale (invalid, nullptr, 3, 442.0, false);
    expectNear12Tet (t, 442.0);
    EXPECT_FALSE (t.standard);

    const TuningTable lowered = TuningTable::buildFromScale (invalid, nullptr, 0, 440.0, true);
    expectNear12Tet (lowered, 432.0);

    // A single ratio that is NaN, infinite, zero or negative makes the whole scale unusable,
    // giving 12-TET at the requested A4.
    for (double bad : { kNaN, kInf, -kInf, 0.0, -1.5 })
    {
        Scale s = builtIn (TuningScaleId::just5Limit);
        s.ratios[4] = bad;
        const TuningTable fallback = TuningTable::buildFromScale (s, nullptr, 0, 442.0, false);
        SCOPED_TRACE (bad);
        expectNear12Tet (fallback, 442.0);
    }
}

TEST (TuningTableBuild, NonFiniteReferenceFallsBackAsOutOfRange)
{
    const Scale ji = builtIn (TuningScaleId::just5Limit);
    struct Case
    {
        double reference;
        double a4;
    };
    const Case cases[] = { { kNaN, 200.0 }, { -kInf, 200.0 }, { kInf, 880.0 } };
    for (const auto& c : cases)
    {
        const TuningTable t = TuningTable::buildFromScale (ji, nullptr, 0, c.reference, false);
        EXPECT_NEAR (t.frequency[69], c.a4, 1e-9) << c.reference;
        // E4 is 3/5 · 5/4 of A4 in just intonation. This shows that the clamped reference still
        // drives the scale.
        EXPECT_NEAR (t.frequency[64], c.a4 * 0.6 * 1.25, 1e-9) << c.reference;
        expectSane (t);
    }
}

// Nothing a caller can hand the builder puts a non-finite or out-of-range value in a table.
TEST (TuningTableBuild, ExtremeInputsStillGiveSaneTables)
{
    std::vector<Scale> scales;
    for (int id = 0; id < kNumBuiltInScales; ++id)
        scales.push_back (getBuiltInScale (id));
    // These hand-made ratio lists push the builder toward overflow (1e300, DBL_MAX) and underflow
    // (1e-300, DBL_MIN), and include a period below 1 and a period of exactly 1.
    for (const auto& ratios : std::vector<std::vector<double>> { { 1e300 }, { 1e-300 }, { 0.5 }, { DBL_MAX, 2.0 },
                                                                 { 1.0 }, { DBL_MIN, 1.5, 2.0 } })
    {
        Scale s;
        s.valid = true;
        s.ratios = ratios;
        scales.push_back (s);
    }

    // Element 0 is a default mapping that is never passed. Index 0 selects nullptr in the loop
    // below.
    std::vector<KeyboardMapping> mappings (1); // the first stands for "no mapping"
    for (int32_t octave : { INT_MIN, -1, 1, 1000, INT_MAX })
        for (int32_t size : { -5, 1, 7, 128, INT_MAX })
        {
            // The sweep tries map sizes from negative to INT_MAX, and entries of INT_MAX and
            // INT_MAX / 2, against octave degrees from INT_MIN to INT_MAX. That gives 25 mappings.
            KeyboardMapping m = loadedMapping (size, { 0, INT_MAX, -1, 3, INT_MAX / 2 });
            m.octaveDegree = octave;
            mappings.push_back (m);
        }
    {
        // The note range and reference are set to the int extremes. The copies then add huge, tiny
        // and negative reference frequencies.
        KeyboardMapping odd = loadedMapping (3, { 1, 0, 2 });
        odd.middleNote = INT_MIN;
        odd.referenceNote = INT_MAX;
        odd.firstNote = INT_MIN;
        odd.lastNote = INT_MAX;
        mappings.push_back (odd);
        odd.middleNote = 127;
        odd.referenceNote = 0;
        odd.referenceFrequency = DBL_MAX;
        mappings.push_back (odd);
        odd.referenceFrequency = DBL_MIN;
        mappings.push_back (odd);
        odd.referenceFrequency = -440.0;
        mappings.push_back (odd);
    }

    for (const auto& scale : scales)
        for (size_t mi = 0; mi < mappings.size(); ++mi)
            for (double reference : { 440.0, 0.0, -440.0, 1e-300, DBL_MAX, -DBL_MAX, kNaN, kInf })
                for (int root : { INT_MIN, 0, INT_MAX })
                {
                    const KeyboardMapping* m = mi == 0 ? nullptr : &mappings[mi];
                    // root & 1 is set only for INT_MAX, so the 432 Hz lowering is tried once per
                    // combination. Overall the sweep builds 22 scales × 30 mappings × 8 references
                    // × 3 roots = 15840 tables.
                    const TuningTable t = TuningTable::buildFromScale (scale, m, root, reference, (root & 1) != 0);
                    SCOPED_TRACE (testing::Message() << scale.name << " mapping " << mi << " ref " << reference);
                    expectSane (t);
                }
}
