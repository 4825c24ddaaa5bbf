/*
 * Checks the built-in scale table against the cents written out independently in
 * ReferenceScales.h. Unknown ids must give 12-TET. Scale::ratioForDegree must repeat by a chosen
 * period in both directions, including at the ends of the int range. fillEqualDivisionTable must
 * replace a scale's ratios. Ratios are converted to cents before comparing, so the tolerance of
 * 1e-6 cents means the same at every pitch.
 */
#include "tuning/BuiltInScales.h"
#include "tuning/Scale.h"
#include "tuning/TuningScaleId.h"
#include "tuning/ReferenceScales.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tinar;

namespace
{
constexpr double kCentsTolerance = 1e-6;

Scale just()
{
    return getBuiltInScale (static_cast<int> (TuningScaleId::just5Limit));
}
} // namespace

TEST (BuiltInScales, EveryScaleMatchesItsWrittenOutCents)
{
    const auto reference = test::referenceScales();
    // Each built-in must have a reference entry, so adding a scale without updating
    // ReferenceScales.h fails here.
    ASSERT_EQ (static_cast<int> (reference.size()), kNumBuiltInScales);

    for (const auto& ref : reference)
    {
        SCOPED_TRACE (ref.name);
        const Scale s = getBuiltInScale (ref.id);
        EXPECT_TRUE (s.valid);
        EXPECT_EQ (s.name, ref.name);
        ASSERT_EQ (s.ratios.size(), ref.cents.size());
        for (size_t i = 0; i < s.ratios.size(); ++i)
            EXPECT_NEAR (test::centsOfRatio (s.ratios[i]), ref.cents[i], kCentsTolerance) << "degree " << i + 1;
    }
}

TEST (BuiltInScales, PeriodsAreExact)
{
    // These are exact comparisons, so the stored periods must be exactly 2 and 3, not merely
    // close.
    EXPECT_EQ (getBuiltInScale (static_cast<int> (TuningScaleId::tet12)).ratios.back(), 2.0);
    EXPECT_EQ (getBuiltInScale (static_cast<int> (TuningScaleId::edo53)).ratios.back(), 2.0);
    EXPECT_EQ (getBuiltInScale (static_cast<int> (TuningScaleId::bohlenPierce)).ratios.back(), 3.0);
    EXPECT_EQ (just().ratios.back(), 2.0);
}

TEST (BuiltInScales, UnknownIdsGive12Tet)
{
    // Since the reference table matches kNumBuiltInScales and holds ids 0..15, an id of 17 is past
    // the end.
    for (int id : { static_cast<int> (TuningScaleId::custom), -1, 17, INT_MAX })
    {
        const Scale s = getBuiltInScale (id);
        EXPECT_TRUE (s.valid);
        EXPECT_EQ (s.name, "12-TET");
        ASSERT_EQ (s.ratios.size(), 12u);
        EXPECT_NEAR (test::centsOfRatio (s.ratios[6]), 700.0, kCentsTolerance);
    }
}

TEST (Scale, RatioForDegreeRepeatsByThePeriodBothWays)
{
    const Scale s = just();
    struct Case
    {
        int degree;
        int periodSize;
        double ratio;
    };
    // The degree is split by floor division into periods and a remainder. For example, -13 with
    // period 12 gives periods = -2 and remainder 11, so the ratio is 15/8 / 4 = 15/32. With a
    // period of 7, the period ratio is degree 7, which is 3/2. So -1 gives 45/32 / (3/2). Period
    // sizes of 0 or 13 fall outside 1..12 and mean the whole scale.
    const Case cases[] = {
        { 0, 12, 1.0 },
        { 4, 12, 5.0 / 4 },
        { 12, 12, 2.0 },
        { 13, 12, 2.0 * 16 / 15 },
        { -1, 12, 15.0 / 16 },
        { -12, 12, 0.5 },
        { -13, 12, 15.0 / 32 },
        { -25, 12, 15.0 / 64 },
        { 4, 0, 5.0 / 4 },           // out-of-range period sizes mean the whole scale
        { 13, 13, 2.0 * 16 / 15 },
        { 7, 7, 3.0 / 2 },           // a period of 7 degrees repeats by degree 7, the fifth
        { 9, 7, 3.0 / 2 * 9 / 8 },
        { -1, 7, 2.0 / 3 * 45 / 32 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (s.ratioForDegree (c.degree, c.periodSize), c.ratio, 1e-12)
            << "degree " << c.degree << " period " << c.periodSize;
}

TEST (Scale, RatioForDegreeOfAnEmptyScaleIsUnity)
{
    const Scale empty;
    EXPECT_EQ (empty.ratioForDegree (5, 12), 1.0);
    EXPECT_EQ (empty.ratioForDegree (-5, 0), 1.0);
}

TEST (Scale, RatioForDegreeAtTheEndsOfTheIntRange)
{
    const Scale s = getBuiltInScale (static_cast<int> (TuningScaleId::edo19));
    // floor(INT_MIN / 19) periods of 2 makes a power of 2 far below the double range, so the
    // result underflows to 0.
    EXPECT_EQ (s.ratioForDegree (INT_MIN, 19), 0.0); // underflows, no overflow in the division
    EXPECT_TRUE (std::isinf (s.ratioForDegree (INT_MAX, 19)));
}

TEST (Scale, FillEqualDivisionReplacesTheRatios)
{
    Scale s = just();
    fillEqualDivisionTable (s, 13, 3.0);
    ASSERT_EQ (s.ratios.size(), 13u);
    for (int k = 1; k <= 13; ++k)
        EXPECT_NEAR (test::centsOfRatio (s.ratios[k - 1]), k * test::centsOfRatio (3.0) / 13, kCentsTolerance);
    EXPECT_EQ (s.ratios.back(), 3.0);

    // Zero divisions leave the table empty rather than failing.
    fillEqualDivisionTable (s, 0, 2.0);
    EXPECT_TRUE (s.ratios.empty());
}
