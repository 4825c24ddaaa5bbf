/*
 * Checks how TinarEngineProcessor turns its tuning parameters and stored custom texts into three
 * things: the table it publishes to the audio side, the spectrum analysis shown in the editor, and
 * the display name. Most cases write raw parameter values with storeRaw, then call updateTuning or
 * refreshTuningIfChanged, and read the result back through publishedTable, getTuningSpectrum or
 * getTuningDisplayName. Later cases check three more things: tuningVersion moves once per rebuild
 * and only after the table is pending; the processor refreshes by itself on the message loop
 * unless an editor has taken over; and spectrum and label copies taken on another thread during
 * rebuilds stay whole.
 */
#include "processor/TinarEngineProcessor.h"
#include "processor/TuningTestSupport.h"
#include "tuning/AnaMarkTuning.h"
#include "tuning/TuningScaleId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tinar;
using namespace tinar::test;

namespace
{
// The custom scale's parameter value, used wherever a case supplies .scl, .kbm or .tun text
// instead of a built-in scale.
constexpr int kCustom = static_cast<int> (TuningScaleId::custom);

/** Writes a parameter's value directly, the way automation lands between parameter steps. */
void storeRaw (TinarEngineProcessor& p, int index, float plain)
{
    // Writes the plain, unnormalised value straight into the stored atomic, bypassing
    // setValueNotifyingHost, so nothing rebuilds until the caller asks for it.
    p.rawParameterValues[static_cast<size_t> (index)]->store (plain);
}

// Sets scale, root and reference, then rebuilds once, so each table is built from all three; the
// order of the three stores does not matter because nothing reads them before updateTuning.
void choose (TinarEngineProcessor& p, int scale, int root, float ref)
{
    storeRaw (p, ParamIndex::tuningScale, static_cast<float> (scale));
    storeRaw (p, ParamIndex::tuningRoot, static_cast<float> (root));
    storeRaw (p, ParamIndex::tuningRefHz, ref);
    p.updateTuning();
}

double centsOff (double hz, double referenceHz)
{
    // Cents between two frequencies, 1200 per doubling; 432 against 440 gives 1200 × log2(0.98182)
    // ≈ −31.77.
    return 1200.0 * std::log2 (hz / referenceHz);
}

// A keyboard mapping of 12 keys with middle C on key 60 and 440 Hz on key 69, whose x entries
// leave the black keys unmapped; later cases expect keys 61, 63 and 73 to come out unavailable.
const std::string kWhiteKeysKbm = "! white keys from middle C\n12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";
} // namespace

// Within 0.05 Hz of 440 the result is the standard table with A4 at exactly 440, whatever the
// root. At 440.06 the table is non-standard and every key follows 440.06 × 2^((k − 69)/12), yet
// the spectrum shows no deviation because it compares with 12-TET on the chosen reference.
TEST (TuningRebuild, TwelveTetIsStandardOnlyNear440WhateverTheRoot)
{
    TinarEngineProcessor p;
    // Every pitch class is tried as the root, since for 12-TET the root must make no difference.
    for (int root = 0; root < 12; ++root)
    {
        SCOPED_TRACE (root);
        // As floats, 440.04 and 439.96 sit about 0.04 Hz from 440, inside the 0.05 Hz snap to the
        // standard table.
        for (const float ref : { 440.0f, 440.04f, 439.96f })
        {
            choose (p, 0, root, ref);
            const auto t = publishedTable (p);
            EXPECT_TRUE (t.standard);
            EXPECT_EQ (t.frequency[69], 440.0);
        }
        // Just past the snap, so the reference is used as given.
        choose (p, 0, root, 440.06f);
        const auto t = publishedTable (p);
        EXPECT_FALSE (t.standard);
        // The tolerance is relative, one part in 10^9 of each key, because the frequencies span
        // over ten octaves.
        for (int k = 0; k < kNumMidiNotes; ++k)
            EXPECT_NEAR (t.frequency[k], static_cast<double> (440.06f) * std::pow (2.0, (k - 69) / 12.0), 1e-9 * t.frequency[k]);
        for (const auto& bar : p.getTuningSpectrum().bars)
            EXPECT_NEAR (bar.deviationCents, 0.0f, 1e-4f);
    }
}

// Just intonation on C with A4 held at 440: the table is anchored on A, so C4 is 440 × 3/5 = 264
// Hz and E4 is 264 × 5/4 = 330 Hz.
TEST (TuningRebuild, JustIntonationAndItsSpectrum)
{
    TinarEngineProcessor p;
    choose (p, static_cast<int> (TuningScaleId::just5Limit), 0, 440.0f);
    const auto t = publishedTable (p);
    EXPECT_DOUBLE_EQ (t.frequency[69], 440.0);
    EXPECT_NEAR (t.frequency[60], 264.0, 1e-9);
    EXPECT_NEAR (t.frequency[64], 330.0, 1e-9);

    const auto s = p.getTuningSpectrum();
    ASSERT_EQ (s.bars.size(), 12u);
    const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (s.bars[static_cast<size_t> (i)].midiNote, 60 + i);
        EXPECT_EQ (s.bars[static_cast<size_t> (i)].label, names[i]);
        EXPECT_TRUE (s.bars[static_cast<size_t> (i)].available);
    }
    EXPECT_NEAR (s.bars[9].deviationCents, 0.0f, 1e-4f);
    // C deviates because A is the anchor: 264 Hz against 12-TET's 261.63 Hz is 1200 ×
    // log2(1.00907) ≈ 15.64 cents sharp.
    EXPECT_NEAR (s.bars[0].deviationCents, 15.64f, 0.01f);
    // E at 330 Hz against 12-TET's 329.63 Hz is about 1.96 cents sharp.
    EXPECT_NEAR (s.bars[4].deviationCents, 1.96f, 0.01f);
    // A# is 9/5 above C, 264 × 1.8 = 475.2 Hz, which is 33.24 cents above 12-TET's 466.16 Hz.
    EXPECT_NEAR (s.bars[10].deviationCents, 33.24f, 0.01f);
    // The largest deviation, 33.24 cents, fits under 0.96 × 50 = 48, so the smallest range step is
    // chosen.
    EXPECT_EQ (s.rangeCents, 50.0f);
    EXPECT_EQ (s.stepsPerPeriod, 12);
    EXPECT_EQ (s.rootPitchClass, 0);
    // The literal is split before "50c" because 5 and c are hex digits that would otherwise extend
    // the preceding escape.
    EXPECT_STREQ (s.caption.toRawUTF8(), "SCALE DEVIATION VS 12-TET  \xC2\xB7  12 STEPS / PERIOD  \xC2\xB7  RANGE \xC2\xB1" "50c");
}

// Scales that are not twelve steps get bars numbered by degree rather than named. The bars start
// at a key that depends on scale, root and mapping, and they are capped at 53; rootPitchClass
// reads 0 in each case.
TEST (TuningRebuild, SpectrumKeysStepsAndCaptions)
{
    struct Case
    {
        const char* what;
        int scale, root;
        std::string scl, kbm;
        // Expected bar count; 53 is the most shown, even for the 72-step scale.
        size_t bars;
        // Expected key of bar 0; each later bar is the next key.
        int firstKey;
        bool numbered;
        // Expected caption, or null where the caption is not checked.
        const char* caption;
    };
    // A 72-step equal division as .scl text: description, step count, then 72 cents values ending
    // at 1200.
    std::string wide = "Wide\n72\n";
    for (int i = 1; i <= 72; ++i)
        wide += std::to_string (1200.0 * i / 72) + "\n";
    // Mappings of size 0 whose middle note moves to 125 or to 3; the cases expect the five bars to
    // start at keys 122 and 12 respectively.
    const std::string highMiddle = "! middle 125\n0\n0\n127\n125\n69\n440\n0\n";
    const std::string lowMiddle = "! middle 3\n0\n0\n127\n3\n69\n440\n0\n";
    const Case cases[] = {
        // Each shown key is compared with its 12-TET namesake: key 115 sounds 46 x 22.6 cents above
        // A4, 3558 cents below 12-TET, which takes the range past 1200 in steps of 200.
        { "53-EDO root D#", 8, 3, "", "", 53, 63, true, "SCALE DEVIATION VS 12-TET  \xC2\xB7  53 STEPS / PERIOD  \xC2\xB7  RANGE \xC2\xB1" "3600c" },
        { "53-EDO root B", 8, 11, "", "", 53, 71, true, nullptr },
        { "72 steps", kCustom, 0, wide, "", 53, 60, true, "SCALE DEVIATION VS 12-TET  \xC2\xB7  72 STEPS (TOP 53 SHOWN)  \xC2\xB7  RANGE \xC2\xB1" "3600c" },
        // Key 80 is 11 x 78 = 858 cents above A4, 242 below 12-TET.
        { "Carlos Alpha", 12, 5, "", "", 16, 65, true, "SCALE DEVIATION VS 12-TET  \xC2\xB7  16 CONSECUTIVE KEYS (STEP SCALE)  \xC2\xB7  RANGE \xC2\xB1" "350c" },
        { "Slendro root A", 10, 9, "", "", 5, 69, true, nullptr },
        { "custom with a high middle note", kCustom, 0, "Five\n5\n240.\n480.\n720.\n960.\n2/1\n", highMiddle, 5, 122, true, nullptr },
        { "custom with a low middle note", kCustom, 0, "Five\n5\n240.\n480.\n720.\n960.\n2/1\n", lowMiddle, 5, 12, true, nullptr },
        // Key 80 plays 11 steps of 63.2 cents above A4: 405 cents below its 12-TET namesake.
        { "19-EDO", 5, 2, "", "", 19, 62, true, "SCALE DEVIATION VS 12-TET  \xC2\xB7  19 STEPS / PERIOD  \xC2\xB7  RANGE \xC2\xB1" "500c" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor per case, so custom texts from one case never carry into the next.
        TinarEngineProcessor p;
        p.customSclText = juce::String (c.scl);
        p.customKbmText = juce::String (c.kbm);
        choose (p, c.scale, c.root, 440.0f);
        const auto s = p.getTuningSpectrum();
        ASSERT_EQ (s.bars.size(), c.bars);
        for (size_t i = 0; i < s.bars.size(); ++i)
        {
            EXPECT_EQ (s.bars[i].midiNote, c.firstKey + static_cast<int> (i));
            // Bar labels are the degree numbers 0, 1, 2, … for all of these scales.
            EXPECT_EQ (s.bars[i].label, juce::String (static_cast<int> (i)));
        }
        EXPECT_EQ (s.rootPitchClass, 0);
        if (c.caption != nullptr)
            EXPECT_STREQ (s.caption.toRawUTF8(), c.caption);
    }
}

// The range is the first listed step whose 96% covers the largest deviation. For example, 0.96 ×
// 50 = 48, so 47.99 cents gives 50 and 48.01 gives 100. Beyond the list, deviations are rounded up
// to whole 200-cent steps, with the sign ignored.
TEST (TuningRebuild, RangeStepsAroundTheirHeadroom)
{
    // One key of an otherwise equal-tempered table deviates by m cents.
    const auto rangeFor = [] (double m) {
        TuningTable t;
        t.fill12Tet (440.0);
        t.standard = false;
        // Only key 61 moves, by m cents from its 12-TET value, so m is the largest deviation in
        // the table.
        t.frequency[61] *= std::pow (2.0, m / 1200.0);
        return TuningSpectrum::analyse (t, 2, 0, 440.0f, nullptr).rangeCents;
    };
    // The listed steps, each tested just under and just over 96% of itself.
    const double steps[] = { 50, 100, 200, 350, 500, 750, 1200 };
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (steps[i]);
        EXPECT_EQ (rangeFor (0.96 * steps[i] - 0.01), steps[i]);
        EXPECT_EQ (rangeFor (-(0.96 * steps[i] - 0.01)), steps[i]);
        // Just over a step's headroom the next step is chosen; over the last step's, 1152.01
        // cents, the result is still 1200.
        EXPECT_EQ (rangeFor (0.96 * steps[i] + 0.01), i + 1 < std::size (steps) ? steps[i + 1] : 1200.0);
    }
    // Past 1200 there is no headroom: 1199.9 gives 1200, 1200.1 gives 1400, 1999.9 gives 2000, and
    // −2000.1 gives 2200.
    EXPECT_EQ (rangeFor (1199.9), 1200.0f);
    EXPECT_EQ (rangeFor (1200.1), 1400.0f);
    EXPECT_EQ (rangeFor (1999.9), 2000.0f);
    EXPECT_EQ (rangeFor (-2000.1), 2200.0f);
}

// tet12At432 puts A4 at 432 even with a 440 reference, and every bar shows the same −31.77-cent
// offset from 440, which the 50-cent range still holds.
TEST (TuningRebuild, FourThirtyTwoShowsItsOffsetFrom440)
{
    TinarEngineProcessor p;
    choose (p, static_cast<int> (TuningScaleId::tet12At432), 0, 440.0f);
    EXPECT_NEAR (publishedTable (p).frequency[69], 432.0, 1e-9);
    for (const auto& bar : p.getTuningSpectrum().bars)
        EXPECT_NEAR (bar.deviationCents, centsOff (432.0, 440.0), 1e-3);
    EXPECT_EQ (p.getTuningSpectrum().rangeCents, 50.0f);
}

TEST (TuningRebuild, CustomTextsAndMappings)
{
    // A .tun text setting keys 69, 127 and 0 to 6950, 17000 and −500 cents; the table parsed here
    // is what each case below compares against.
    const std::string tun = "[Tuning]\nnote 69=6950\nnote 127=17000\nnote 0=-500\n";
    TuningTable tunTable;
    ASSERT_TRUE (parseAnaMarkTuning (tun, tunTable));
    // 12-TET degrees except degree 7, the pure fifth of 701.955 cents; the last degree is written
    // as the ratio 2/1.
    const std::vector<double> fifths { 100, 200, 300, 400, 500, 600, 701.955, 800, 900, 1000, 1100, 1200 };
    std::string scl = "Pure fifth\n12\n";
    for (const double c : fifths)
        scl += (c == 1200 ? std::string ("2/1") : std::to_string (c)) + "\n";

    {
        // At 442 Hz every parsed key is multiplied by 442/440 and then held within 8 to 22000 Hz.
        SCOPED_TRACE (".tun at 442 Hz: scaled, then clamped");
        TinarEngineProcessor p;
        p.customTunText = juce::String (tun);
        choose (p, kCustom, 0, 442.0f);
        const auto t = publishedTable (p);
        for (int k = 0; k < kNumMidiNotes; ++k)
            EXPECT_NEAR (t.frequency[k], std::clamp (tunTable.frequency[k] * 442.0 / 440.0, 8.0, 22000.0), 1e-9 * t.frequency[k]) << k;
        // Key 127's 17000 cents, scaled by 442/440, lies above 22000 Hz and is clamped there.
        EXPECT_EQ (t.frequency[127], 22000.0);
        EXPECT_DOUBLE_EQ (t.frequency[0], 8.0 * 442.0 / 440.0); // held at 8 Hz by the parse, then scaled
        // The parsed key 69 sits 50 cents above 440, and that offset survives the 442/440 scaling.
        EXPECT_NEAR (t.frequency[69], 442.0 * std::pow (2.0, 50.0 / 1200), 1e-9);
    }
    {
        SCOPED_TRACE (".tun within 0.05 Hz of 440 is not scaled; a .kbm does not apply to it");
        TinarEngineProcessor p;
        p.customTunText = juce::String (tun);
        p.customKbmText = juce::String (kWhiteKeysKbm);
        // Root 4 and a mapping are both set, yet the .tun table comes through unchanged with every
        // key available.
        choose (p, kCustom, 4, 440.04f);
        const auto t = publishedTable (p);
        for (int k = 0; k < kNumMidiNotes; ++k)
        {
            EXPECT_EQ (t.frequency[k], tunTable.frequency[k]) << k;
            EXPECT_EQ (t.available[k], 1) << k;
        }
        // The spectrum's first bar stays on key 60 despite root 4.
        EXPECT_EQ (p.getTuningSpectrum().bars.front().midiNote, 60);
    }
    {
        SCOPED_TRACE (".scl with a .kbm");
        TinarEngineProcessor p;
        p.customSclText = juce::String (scl);
        p.customKbmText = juce::String (kWhiteKeysKbm);
        choose (p, kCustom, 0, 440.0f);
        const auto t = publishedTable (p);
        // Degree 9 on A4 keeps 440 Hz; the fifth G4 is a pure 3/2 above middle C.
        EXPECT_NEAR (t.frequency[69], 440.0, 1e-9);
        // Only white keys are mapped, so G4 over C4 and G5 over C5 are degree 7 over degree 0: the
        // pure fifth, 1.5.
        EXPECT_NEAR (t.frequency[67] / t.frequency[60], 1.5, 1e-4);
        EXPECT_NEAR (t.frequency[79] / t.frequency[72], 1.5, 1e-4);
        // Black keys under the mapping are unavailable, while 74, a white key, stays mapped.
        EXPECT_EQ (t.available[61], 0);
        EXPECT_EQ (t.available[73], 0);
        EXPECT_EQ (t.available[74], 1);
    }
    {
        // A built-in scale also takes the mapping, which is enough to make the table non-standard.
        SCOPED_TRACE ("a built-in scale with a .kbm");
        TinarEngineProcessor p;
        p.customKbmText = juce::String (kWhiteKeysKbm);
        choose (p, static_cast<int> (TuningScaleId::just5Limit), 0, 440.0f);
        const auto t = publishedTable (p);
        EXPECT_NEAR (t.frequency[64], 330.0, 1e-9);
        EXPECT_EQ (t.available[63], 0);
        EXPECT_FALSE (t.standard);
        choose (p, 0, 0, 440.0f); // 12-TET with a mapping is never the standard table
        EXPECT_FALSE (publishedTable (p).standard);
        // The mapping's unmapped keys persist under 12-TET too.
        EXPECT_EQ (publishedTable (p).available[61], 0);
    }
    {
        // Texts that no longer parse, or are empty, leave plain 12-TET at the 445 Hz reference,
        // marked non-standard.
        SCOPED_TRACE ("a stored text that no longer parses, and no text at all");
        for (const char* broken : { "Broken\n3\n100.0\n", "" })
        {
            TinarEngineProcessor p;
            p.customSclText = broken;
            // The .tun text is a bare header when the .scl text is non-empty and empty otherwise,
            // so both custom sources fail together.
            p.customTunText = broken[0] != 0 ? "[Tuning]\n" : "";
            choose (p, kCustom, 0, 445.0f);
            const auto t = publishedTable (p);
            EXPECT_FALSE (t.standard);
            for (int k = 0; k < kNumMidiNotes; ++k)
                EXPECT_NEAR (t.frequency[k], 445.0 * std::pow (2.0, (k - 69) / 12.0), 1e-9 * t.frequency[k]);
        }
    }
}

// refreshTuningIfChanged rebuilds only when the rounded scale or root changes, or the reference
// moves more than 0.05 Hz from the last one built. For example, 440.04 against 440 does not
// rebuild, while 440.06 does.
TEST (TuningRebuild, RefreshThresholdsAndRounding)
{
    TinarEngineProcessor p;
    choose (p, 5, 2, 440.0f);
    int version = p.tuningVersion.load();
    // Reports whether a refresh moved tuningVersion and remembers the new value, so each call
    // reports only its own rebuild.
    const auto refreshed = [&p, &version] {
        p.refreshTuningIfChanged();
        const bool moved = p.tuningVersion.load() != version;
        version = p.tuningVersion.load();
        return moved;
    };
    EXPECT_FALSE (refreshed());
    storeRaw (p, ParamIndex::tuningRefHz, 440.04f);
    EXPECT_FALSE (refreshed());
    storeRaw (p, ParamIndex::tuningRefHz, 440.06f);
    EXPECT_TRUE (refreshed());
    EXPECT_FALSE (refreshed());
    storeRaw (p, ParamIndex::tuningScale, 5.4f); // rounds to the same scale
    EXPECT_FALSE (refreshed());
    storeRaw (p, ParamIndex::tuningScale, 5.6f);
    EXPECT_TRUE (refreshed());
    // lastTuningScale keeps the rounded value, 6, not 5.6.
    EXPECT_EQ (p.lastTuningScale, 6);
    storeRaw (p, ParamIndex::tuningRoot, 2.49f);
    EXPECT_FALSE (refreshed());
    storeRaw (p, ParamIndex::tuningRoot, 2.51f);
    EXPECT_TRUE (refreshed());
    EXPECT_EQ (p.lastTuningRoot, 3);
}

// The label is the scale's short name, or for the custom scale its stored name (Custom when
// empty). "+KBM" is added when mapping text is present, and the reference is added with one
// decimal once it is more than 0.1 Hz from 440.
TEST (TuningRebuild, DisplayNames)
{
    struct Case
    {
        int scale;
        float ref;
        const char* name;
        // Any non-empty mapping text, even "x", adds +KBM to the label.
        const char* kbm;
        const char* label;
    };
    const Case cases[] = {
        { 5, 442.0f, "", "", "19-EDO 442.0Hz" },
        { 0, 440.0f, "", "", "12-TET" },
        { 2, 440.0f, "", "x", "JI 5-Lim +KBM" },
        { 16, 440.0f, "latin1", "", "latin1" },
        { 16, 430.5f, "latin1", "x", "latin1 +KBM 430.5Hz" },
        { 16, 440.0f, "", "", "Custom" },
        { 3, 440.0f, "ignored", "", "Pythag" },     // the custom name belongs to the custom scale only
        { 20, 440.0f, "", "", "Custom" },           // clamped
        { 0, 440.1f, "", "", "12-TET 440.1Hz" },    // 0.1000061 Hz away: shown
        { 0, 439.9f, "", "", "12-TET 439.9Hz" },
        { 0, 440.09f, "", "", "12-TET" },
        { 0, 440.05f, "", "", "12-TET" },
        { 0, 442.25f, "", "", "12-TET 442.3Hz" },   // halves round away from zero
        { 0, 380.0f, "", "", "12-TET 380.0Hz" },
    };
    for (const auto& c : cases)
    {
        TinarEngineProcessor p;
        // No rebuild runs here, so the label follows the stored values alone.
        p.customScaleName = c.name;
        p.customKbmText = c.kbm;
        storeRaw (p, ParamIndex::tuningScale, static_cast<float> (c.scale));
        storeRaw (p, ParamIndex::tuningRefHz, c.ref);
        EXPECT_EQ (p.getTuningDisplayName(), c.label);
    }
}

// One updateTuning bumps tuningVersion by one and leaves exactly one table waiting: acquire
// succeeds once, then finds nothing new.
TEST (TuningRebuild, VersionMovesOncePerRebuildAfterTheTableIsPending)
{
    TinarEngineProcessor p;
    const int before = p.tuningVersion.load();
    p.updateTuning();
    EXPECT_EQ (p.tuningVersion.load(), before + 1);
    EXPECT_TRUE (p.engine.tuning.acquire());
    EXPECT_FALSE (p.engine.tuning.acquire());

    // A reader that sees a version finds that rebuild's table, or a newer one, waiting or taken.
    constexpr int kRebuilds = 400;
    // The writer's rebuild i sets A4 to 380 + 0.25 × i Hz, exact in float, so each version has a
    // known lowest A4.
    const int start = p.tuningVersion.load();
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 1; i <= kRebuilds; ++i)
            choose (p, 0, 0, 380.0f + 0.25f * static_cast<float> (i));
        done = true;
    });
    int seen = start;
    int stale = 0;
    // Keeps reading until the writer is done and its last version has been seen.
    while (! done.load() || seen != p.tuningVersion.load())
    {
        const int v = p.tuningVersion.load();
        if (v == seen)
            continue;
        p.engine.tuning.acquire();
        const double a4 = p.engine.tuning.readSlot().frequency[69];
        // Version v implies at least rebuild v − start; for v − start = 4 the table must hold 381
        // Hz or more, and anything lower means the version moved before its table was pending.
        if (a4 < 380.0 + 0.25 * (v - start) - 1e-3)
            ++stale;
        seen = v;
    }
    writer.join();
    EXPECT_EQ (stale, 0);
    EXPECT_EQ (p.tuningVersion.load(), start + kRebuilds);
}

TEST (TuningRebuild, ProcessorRefreshesOnItsOwnWithoutAnEditor)
{
    TinarEngineProcessor p;
    const int version = p.tuningVersion.load();
    // setTuningParameter goes through the host-notifying path, and the rebuild happens later on
    // the message loop.
    setTuningParameter (p, ParamIndex::tuningScale, 2.0f);
    EXPECT_EQ (p.tuningVersion.load(), version); // nothing rebuilds on the spot
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.tuningVersion.load() > version; }));
    EXPECT_EQ (p.lastTuningScale, 2);

    // While an editor runs the refresh itself, the processor's own stays quiet.
    p.setTuningRefreshedByEditor (true);
    // With the editor flag set, 300 ms of message loop pass without a rebuild; clearing it lets
    // the pending scale change through.
    const int quiet = p.tuningVersion.load();
    setTuningParameter (p, ParamIndex::tuningScale, 3.0f);
    runMessageLoopFor (300);
    EXPECT_EQ (p.tuningVersion.load(), quiet);
    p.setTuningRefreshedByEditor (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.tuningVersion.load() > quiet; }));
    EXPECT_EQ (p.lastTuningScale, 3);
}

TEST (TuningRebuild, SpectrumAndLabelCopiesNeverTearDuringARebuild)
{
    // A host may restore state on its own thread while the editor copies the analysis.
    TinarEngineProcessor p;
    std::atomic<bool> done { false };
    // Alternates 53-EDO and just intonation on another thread, stepping the root through all
    // twelve pitch classes.
    std::thread rebuilder ([&] {
        for (int i = 0; i < 300; ++i)
            choose (p, i % 2 == 0 ? static_cast<int> (TuningScaleId::edo53) : static_cast<int> (TuningScaleId::just5Limit), i % 12, 440.0f);
        done = true;
    });
    int torn = 0;
    while (! done.load())
    {
        const auto s = p.getTuningSpectrum();
        // A whole copy is either 53 steps with 53 bars ending in label "52", or 12 steps with 12
        // bars ending in "B"; any mix comes from two rebuilds.
        const bool consistent = (s.stepsPerPeriod == 53 && s.bars.size() == 53u && s.bars[52].label == "52")
                                || (s.stepsPerPeriod == 12 && s.bars.size() == 12u && s.bars[11].label == "B");
        torn += consistent ? 0 : 1;
        const auto label = p.getTuningDisplayName();
        // 12-TET is accepted too, for reads that come before the rebuilder's first store.
        torn += (label == "53-EDO" || label == "JI 5-Lim" || label == "12-TET") ? 0 : 1;
    }
    rebuilder.join();
    EXPECT_EQ (torn, 0);
}
