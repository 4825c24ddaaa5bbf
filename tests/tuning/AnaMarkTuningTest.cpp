/*
 * Tests parseAnaMarkTuning, which reads [Tuning] entries (cents above MIDI note 0, with note 69 at
 * 6900 giving 440 Hz) and [Exact Tuning] entries (cents above basefreq) into a TuningTable. The
 * AnaMarkLocales tests run once in the C locale and once in a comma-decimal locale, so number
 * reading must not follow the locale. A successful parse must rebuild the whole table: notes it
 * does not name return to 12-TET at 440 Hz. A failed parse must report a reason and leave a
 * recognisable marker table untouched. The file tests decode committed .tun bytes with
 * decodeTuningFileBytes and re-parse them with every line ending.
 */
#include "tuning/AnaMarkTuning.h"
#include "tuning/TuningText.h"

#include "tuning/LocaleParam.h"
#include "tuning/TuningFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace tinar;

namespace
{
double tet440 (int note)
{
    // For example, note 57 gives 440 * 2^(-1) = 220 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** A note `cents` above MIDI note 0 at A4 = 440 Hz, worked out from A4. */
double centsAboveNoteZero (double cents)
{
    // For example, 7200 cents gives 440 * 2^(300/1200), about 523.25 Hz.
    return 440.0 * std::pow (2.0, (cents - 6900.0) / 1200.0);
}

/** Every note of t matches 12-TET at 440 except the given ones; all are available. */
void expectTable (const TuningTable& t, const std::map<int, double>& changed)
{
    // Unlisted notes are expected at 12-TET 440, not at the marker's 300 Hz, and note 5 must be
    // available again. A parse that patched only the named notes would fail here.
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        const auto it = changed.find (n);
        const double expected = it != changed.end() ? it->second : tet440 (n);
        // The tolerance is relative, so both the 8 Hz floor and the 22000 Hz ceiling are held to
        // about nine significant digits.
        EXPECT_NEAR (t.frequency[n], expected, 1e-9 * expected) << "note " << n;
        EXPECT_EQ (t.available[n], 1) << "note " << n;
    }
    EXPECT_FALSE (t.standard);
    EXPECT_EQ (t.stepsPerPeriod, 12);
}

// No parse can produce this table: 12-TET at 300 Hz with note 5 switched off. A table that still
// equals it was never written.
TuningTable markerTable()
{
    TuningTable t;
    t.fill12Tet (300.0);
    t.available[5] = 0;
    return t;
}

void expectMarker (const TuningTable& t)
{
    const TuningTable m = markerTable();
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        // Exact equality is used because a rejected parse must not write to the table at all.
        EXPECT_EQ (t.frequency[n], m.frequency[n]);
        EXPECT_EQ (t.available[n], m.available[n]);
    }
}
} // namespace

// Each TEST_P below runs under both locales that TINAR_INSTANTIATE_LOCALES supplies.
struct AnaMarkLocales : test::LocaleParam {};
TINAR_INSTANTIATE_LOCALES (AnaMarkLocales);

TEST_P (AnaMarkLocales, ReadsTuningAndExactTuningSections)
{
    struct Case
    {
        const char* text;
        std::map<int, double> changed;
    };
    // In the second case, note 0 at -100.5 cents lies below 8 Hz and is held at 8.0. The
    // functional cases show that only plain leading numbers are used.
    const Case cases[] = {
        { "[Tuning]\nnote 69=6900\n", { { 69, 440.0 } } },
        { "[Tuning]\nnote 69=6950\nnote 0=-100.5\n", { { 69, 440.0 * std::pow (2.0, 50.0 / 1200) }, { 0, 8.0 } } },
        { "[Functional Tuning]\nnote 70=7050.0\nnote 71=#>-1 % 100.0\nnote 72=\"#=0 % 7200\"\n",
          { { 70, centsAboveNoteZero (7050.0) } } }, // expressions are not evaluated
        // The number at the start of the value counts, after blanks, "=" and ">"; a comment may follow it.
        { "[Tuning]\nnote 69 = 6950 ; A4 a quarter tone sharp\nnote 70=7050;\nnote 71 = \t7100 cents\n",
          { { 69, centsAboveNoteZero (6950.0) }, { 70, centsAboveNoteZero (7050.0) }, { 71, centsAboveNoteZero (7100.0) } } },
        { "[Tuning]\nnote 69 => 6950\nnote 70 = = >7050\n", { { 69, centsAboveNoteZero (6950.0) }, { 70, centsAboveNoteZero (7050.0) } } },
        // Functional entries name other notes ("#") and intervals ("%", "~"): still not evaluated, even without quotes.
        { "[Functional Tuning]\nnote 70=7050\nnote 71=#=69\nnote 72 = #>-1\nnote 73 = 7300 % 100.0\nnote 74 = 7400 ~999\n",
          { { 70, centsAboveNoteZero (7050.0) } } },
        { " [ TUNING ] \r\n NOTE 69 = 7000 \r\n", { { 69, centsAboveNoteZero (7000.0) } } },
        { "[Exact Tuning]\nbasefreq=10\nnote 69=0\n", { { 69, 10.0 } } },
        { "[Exact Tuning]\nBaseFreq = 16.351597831287414\nNote 60=4800.0\nnote 61 = 4900 cents\n",
          { { 60, 16.351597831287414 * 16.0 }, { 61, 16.351597831287414 * std::pow (2.0, 49.0 / 12.0) } } },
        // Exact entries win where both sections name a note; tuning entries still count elsewhere.
        { "[Tuning]\nnote 60=6050\nnote 61=6150\n[Exact Tuning]\nnote 60=6000\n",
          { { 60, tet440 (60) }, { 61, centsAboveNoteZero (6150) } } },
        // Out-of-range frequencies are held at 8 and 22000 Hz.
        { "[Tuning]\nnote 127=99999\nnote 1=-99999\n", { { 127, 22000.0 }, { 1, 8.0 } } },
        { "[Tuning]\nnote 69=1e300\n", { { 69, 22000.0 } } },
        // Unreadable values, notes outside 0..127, other keys and sections are ignored.
        { "! comment\n; comment\n[Tuning\nnote 1=100\n[Tuning]\nnote 128=0\nnote -1=0\nnote 69=abc\nnote69=0\nnote 68=nan\n"
          "note 67=inf\nnote 66=1e400\nfoo=1\nnote 69 6900\n[Other]\nnote 2=0\n[tuning]\nnote 60=6000.0\n",
          { { 60, tet440 (60) } } },
        // A basefreq at or below 0.1 Hz, or not finite, keeps the default base.
        { "[Exact Tuning]\nbasefreq=0.1\nnote 69=6900\n", { { 69, 440.0 } } },
        { "[Exact Tuning]\nbasefreq=inf\nnote 69=6900\n", { { 69, 440.0 } } },
        { "[Exact Tuning]\nbasefreq=1e400\nnote 69=6900\n", { { 69, 440.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starting from the marker shows that a successful parse replaces every note and every
        // availability flag.
        TuningTable t = markerTable();
        ASSERT_TRUE (parseAnaMarkTuning (c.text, t));
        expectTable (t, c.changed);
    }
}

TEST_P (AnaMarkLocales, PeriodRatioFromTheOctaveAboveMiddleC)
{
    // The same table is parsed three times, so each parse must recompute periodRatio rather than
    // keep the last one. Note 72 at 6000 cents (ratio 1 to note 60) is expected at 1.1. At 12000
    // cents (ratio 32) it is expected at 4.0.
    TuningTable t;
    ASSERT_TRUE (parseAnaMarkTuning ("[Tuning]\nnote 72=7300\n", t));
    EXPECT_NEAR (t.periodRatio, std::pow (2.0, 1300.0 / 1200.0), 1e-12);
    ASSERT_TRUE (parseAnaMarkTuning ("[Tuning]\nnote 72=6000\n", t));
    EXPECT_DOUBLE_EQ (t.periodRatio, 1.1);
    ASSERT_TRUE (parseAnaMarkTuning ("[Tuning]\nnote 72=12000\n", t));
    EXPECT_DOUBLE_EQ (t.periodRatio, 4.0);
}

TEST_P (AnaMarkLocales, TextsWithoutANoteEntryFailAndLeaveTheTableAlone)
{
    // basefreq alone, unreadable or non-finite values, and out-of-range notes add no note entry,
    // so each text must fail.
    const char* cases[] = {
        "",
        "[Exact Tuning]\nbasefreq=440\n",
        "[Tuning]\n",
        "note 69=6900\n",                     // outside any section
        "[Info]\nnote 69=6900\n",
        "[Tuning]\nnote 69=nan\nnote 70=inf\nnote 71=1e400\nnote 72=#>-1 % 100.0\n",
        "[Tuning]\nnote 69 = nan ; not a pitch\nnote 70 = -inf\nnote 71 = 1e400 ; too large\nnote 72 = ; no number\n",
        "[Exact Tuning]\nnote 200=0\nnote 69=abc\n",
        "\x89PNG\r\n\x1a\n",
    };
    for (const char* text : cases)
    {
        TuningTable t = markerTable();
        std::string reason;
        EXPECT_FALSE (parseAnaMarkTuning (text, t, &reason)) << testing::PrintToString (text);
        // Every failure must say why, and the marker must survive it.
        EXPECT_FALSE (reason.empty());
        expectMarker (t);
    }
}

TEST (AnaMarkFiles, CommittedFilesParse)
{
    struct Case
    {
        const char* file;
        std::map<int, double> changed;
    };
    // The expected values for exact.tun include an exact entry given in fractional cents below A4.
    const Case cases[] = {
        { "tuning-only.tun", { { 0, 8.175798915643707 }, { 69, 440.0 * std::pow (2.0, 50.0 / 1200) } } },
        { "exact.tun", { { 61, centsAboveNoteZero (6150) }, { 69, 440.0 * std::pow (2.0, -13.6863 / 1200) } } },
        { "UPPER.tun", { { 70, centsAboveNoteZero (7050) } } },
        // Written by hand, with a comment after each entry.
        { "quarter-tone.tun", { { 69, centsAboveNoteZero (6950) }, { 71, centsAboveNoteZero (7075.5) } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        TuningTable t;
        // Committed files go through byte decoding first, as file bytes would, before the text
        // parser sees them.
        ASSERT_TRUE (parseAnaMarkTuning (decodeTuningFileBytes (test::readTuningFileBytes (c.file)), t));
        expectTable (t, c.changed);
    }
}

TEST (AnaMarkFiles, EveryLineEndReadsAlike)
{
    for (const char* file : { "tuning-only.tun", "exact.tun", "UPPER.tun", "quarter-tone.tun" })
    {
        const auto text = decodeTuningFileBytes (test::readTuningFileBytes (file));
        TuningTable original;
        ASSERT_TRUE (parseAnaMarkTuning (text, original)) << file;
        for (const char* ending : test::kLineEnds)
        {
            SCOPED_TRACE (std::string (file) + " with " + testing::PrintToString (ending));
            TuningTable t;
            std::string reason;
            // The reason is printed so that a failure caused by one line ending shows its cause.
            ASSERT_TRUE (parseAnaMarkTuning (test::withLineEnds (text, ending), t, &reason)) << reason;
            // Frequencies are compared exactly, so the line ending may not change even the last
            // bit of any parsed number.
            for (int n = 0; n < kNumMidiNotes; ++n)
                EXPECT_EQ (t.frequency[n], original.frequency[n]) << "note " << n;
            EXPECT_EQ (t.periodRatio, original.periodRatio);
        }
    }
}
