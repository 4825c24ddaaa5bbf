// The tuning spectrum: bars, labels and their thinning, the range, the smallest size; rendered scales.
#include "EditorTestHarness.h"

#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/TuningSpectrumWidget.h"
#include "engine/ParameterTable.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

// Size, in pixels, at which the widget is placed and for which most plans are computed; the
// narrower sizes in TooSmallDrawsNothingAtAll are set on the widget instead.
constexpr int kWidth = 560, kHeight = 220;

/** A spectrum of `deviations`, every key available unless listed in `missing`. */
TuningSpectrum makeSpectrum (const std::vector<float>& deviations, float rangeCents = 50.0f, int root = 0,
                             const std::vector<int>& missing = {})
{
    // Bar i stands for MIDI note 60 + i and is labelled with its own index, so a failing label
    // check names the bar directly.
    TuningSpectrum s;
    for (size_t i = 0; i < deviations.size(); ++i)
    {
        TuningSpectrumBar bar;
        // A bar is available only when its index is absent from `missing`; the list is searched
        // once per bar.
        bar.available = std::find (missing.begin(), missing.end(), (int) i) == missing.end();
        // Unavailable keys carry 0 cents whatever was passed at their index, so a caller's value
        // there has no effect.
        bar.deviationCents = bar.available ? deviations[i] : 0.0f;
        bar.midiNote = 60 + (int) i;
        bar.label = juce::String ((int) i);
        s.bars.push_back (bar);
    }
    s.rootPitchClass = root;
    // The step count always equals the number of deviations given: 12, 31 or 53 in these tests.
    s.stepsPerPeriod = (int) deviations.size();
    s.rangeCents = rangeCents;
    return s;
}

// A pixel counts as accent only when it is within 40 of Palette::accent and its blue also exceeds
// its red by more than 60, so nearby warm or grey tones fail.
bool isAccent (juce::Colour c)
{
    return test::channelDistance (c, Palette::accent) < 40 && c.getBlue() > c.getRed() + 60;
}

class TuningSpectrumTest : public test::EditorTest
{
protected:
    // The widget fills the whole stage area at the test size before any test body runs.
    TuningSpectrumTest() { stage.place (widget, { 0, 0, kWidth, kHeight }); }

    // Converts a plain value into the parameter's 0..1 range before setting it; `id` must name an
    // existing parameter because the lookup result is dereferenced.
    void setParameter (const char* id, float plain)
    {
        auto& p = *processor.getValueTreeState().getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // The parameters are set first and updateTuning runs after them, so the processor rebuilds its
    // spectrum from the new scale and root before the repaint.
    void useScale (int scaleId, int root = 0)
    {
        setParameter ("tuningScale", (float) scaleId);
        setParameter ("tuningRoot", (float) root);
        processor.updateTuning();
        widget.repaint();
    }

    // Writes the spectrum straight into the processor, so the widget draws exactly these bars
    // without going through the tuning parameters.
    void show (const TuningSpectrum& s)
    {
        processor.tuningSpectrum = s;
        widget.repaint();
    }

    TinarEngineProcessor processor;
    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
    // Declared after the processor, so the processor is built before the widget that is handed it.
    TuningSpectrumWidget widget { processor };
};

TEST_F (TuningSpectrumTest, TwelveBarsLabelEveryDeviatingBar)
{
    // Index 9 is exactly 0 and is the only value under 0.4 cents, so it alone becomes a dot and
    // loses its value label.
    std::vector<float> devs { 15.6f, -29.3f, 3.9f, 15.6f, -13.7f, -2.0f, -9.8f, 2.0f, 13.7f, 0.0f, 33.2f, -11.7f };
    auto s = makeSpectrum (devs);
    const auto p = TuningSpectrumWidget::plan (s, { 0, 0, kWidth, kHeight });
    ASSERT_TRUE (p.visible);
    ASSERT_EQ (p.bars.size(), 12u);
    for (size_t i = 0; i < devs.size(); ++i)
    {
        const auto& bar = p.bars[i];
        EXPECT_EQ (bar.dot, std::abs (devs[i]) < 0.4f) << i;
        EXPECT_EQ (bar.hasValueLabel, ! bar.dot) << i;
        EXPECT_TRUE (bar.hasNoteLabel) << i;
        if (bar.hasValueLabel)
            EXPECT_EQ (bar.value.text, TuningSpectrumWidget::valueText (devs[i]));
    }
    // Deviations are rounded to whole cents with an explicit sign: 15.6 becomes "+16" and -29.3
    // becomes "-29".
    EXPECT_EQ (p.bars[0].value.text, "+16");
    EXPECT_EQ (p.bars[1].value.text, "-29");
    EXPECT_EQ (p.valueFontSize, 11.0f);
    EXPECT_EQ (p.noteFontSize, 11.5f);
}

TEST_F (TuningSpectrumTest, ThirtyOneBarsLabelEverySecondBarButAlwaysRootLargestAndSmallest)
{
    std::vector<float> devs (31, 10.0f);
    devs[7] = 40.0f;   // largest, odd index
    devs[13] = -40.0f; // smallest, odd index
    devs[21] = 40.0f;  // as large, but not the first
    // Root 3 is odd, so its labels come only from the root rule and not from the every-second-bar
    // thinning.
    auto s = makeSpectrum (devs, 50.0f, 3);
    const auto p = TuningSpectrumWidget::plan (s, { 0, 0, kWidth, kHeight });
    ASSERT_EQ (p.bars.size(), 31u);
    for (int i = 0; i < 31; ++i)
    {
        const bool always = i == 3 || i == 7 || i == 13;
        EXPECT_EQ (p.bars[(size_t) i].hasValueLabel, i % 2 == 0 || always) << i;
        EXPECT_EQ (p.bars[(size_t) i].hasNoteLabel, i % 2 == 0 || i == 3) << i;
    }
    // Index 21 ties the largest value at 40 but comes after index 7, so only the first occurrence
    // keeps its forced label.
    EXPECT_FALSE (p.bars[21].hasValueLabel);
    EXPECT_EQ (p.valueFontSize, 9.2f);
    EXPECT_EQ (p.noteFontSize, 10.0f);

    // Past 36 bars every fourth is labelled.
    const auto wide = TuningSpectrumWidget::plan (makeSpectrum (std::vector<float> (53, 5.0f)), { 0, 0, kWidth, kHeight });
    // With 53 bars, index 4 is on the every-fourth grid and index 2 is not.
    EXPECT_TRUE (wide.bars[4].hasNoteLabel);
    EXPECT_FALSE (wide.bars[2].hasNoteLabel);
}

TEST_F (TuningSpectrumTest, BarLengthsDotsAndRange)
{
    // Range 20 is requested, index 5 is marked missing, and ±500 lies far beyond any range.
    auto s = makeSpectrum ({ 0.3f, 500.0f, -500.0f, 25.0f, 0.0f, 0.0f }, 20.0f, 0, { 5 });
    const auto p = TuningSpectrumWidget::plan (s, { 0, 0, kWidth, kHeight });
    // The plan reports 50 cents here even though 20 was requested, and the scale labels follow the
    // planned range.
    EXPECT_EQ (p.rangeCents, 50.0f);
    EXPECT_EQ (p.topScale.text, "+50c");
    EXPECT_EQ (p.bottomScale.text, "-50c");
    EXPECT_EQ (p.zeroScale.text, "0c");

    // 0.3 cents: a dot on the zero line, in the accent because it is the root.
    EXPECT_TRUE (p.bars[0].dot);
    EXPECT_FLOAT_EQ (p.bars[0].dotArea.getCentreY(), p.zeroY);
    // Beyond the range: full length either way.
    EXPECT_FLOAT_EQ (p.bars[1].body.getHeight(), p.half - 6.0f);
    // A positive bar grows upward, with its bottom on the zero line; the next checks show a
    // negative bar hanging down from it.
    EXPECT_FLOAT_EQ (p.bars[1].body.getBottom(), p.zeroY);
    EXPECT_FLOAT_EQ (p.bars[2].body.getHeight(), p.half - 6.0f);
    EXPECT_FLOAT_EQ (p.bars[2].body.getY(), p.zeroY);
    // The cap of a clamped negative bar ends at full length below zero, which is half minus 6.
    EXPECT_FLOAT_EQ (p.bars[2].cap.getBottom(), p.zeroY + p.half - 6.0f);
    // Half the range: half the length.
    EXPECT_NEAR (p.bars[3].body.getHeight(), (p.half - 6.0f) / 2.0f, 1e-4);
    // Exactly zero and unavailable keys get no bar.
    EXPECT_TRUE (p.bars[4].dot);
    EXPECT_FALSE (p.bars[5].available);
    EXPECT_TRUE (p.bars[5].body.isEmpty());

    test::TestWindow window (stage, kWidth, kHeight, &lookAndFeel);
    show (s);
    const auto image = window.grab (widget);
    EXPECT_TRUE (test::savePng (image, "spectrum-edge-cases"));
    // The plan's geometry is read back from the rendered image, so plan and paint must agree to
    // the rounded pixel.
    const auto dot = p.bars[0].dotArea.getCentre().roundToInt();
    EXPECT_TRUE (isAccent (test::pixelAt (image, dot.x, dot.y)));
    const auto capTop = p.bars[1].cap.getCentre().roundToInt();
    EXPECT_TRUE (isAccent (test::pixelAt (image, capTop.x, capTop.y)));
}

TEST_F (TuningSpectrumTest, TooSmallDrawsNothingAtAll)
{
    test::TestWindow window (stage, kWidth, kHeight, &lookAndFeel);
    show (makeSpectrum ({ 10.0f, -10.0f, 20.0f }));
    // A pixel is lit when its brightness is more than 0.02 above the background's brightness.
    const auto lit = [] (juce::Colour c) { return c.getBrightness() > Palette::background.getBrightness() + 0.02f; };

    // Among these cases, 121 wide or 65 high is too small, while 122 x 66 is drawn.
    const struct { int w, h; bool drawn; } cases[] = {
        { 121, 120, false }, { 200, 65, false }, { 122, 66, true }, { 300, 120, true },
    };
    for (const auto& c : cases)
    {
        widget.setSize (c.w, c.h);
        // The plan's visibility and the rendered pixels are both checked, so the layout decision
        // and the paint cannot drift apart.
        EXPECT_EQ (TuningSpectrumWidget::plan (processor.getTuningSpectrum(), widget.getLocalBounds()).visible, c.drawn);
        const auto image = window.grab (widget);
        EXPECT_EQ (test::countPixels (image, image.getBounds(), lit) > 0, c.drawn) << c.w << " x " << c.h;
    }

    // Without bars only the brackets are drawn.
    widget.setSize (300, 120);
    show ({});
    const auto empty = window.grab (widget);
    // The top-left and bottom-right 8-pixel corners hold ink, and the 284 x 104 interior between
    // them stays dark.
    EXPECT_GT (test::countPixels (empty, { 0, 0, 8, 8 }, lit), 0);
    EXPECT_GT (test::countPixels (empty, { 292, 112, 8, 8 }, lit), 0);
    EXPECT_EQ (test::countPixels (empty, { 8, 8, 284, 104 }, lit), 0);
}

TEST_F (TuningSpectrumTest, RenderedScales)
{
    test::TestWindow window (stage, kWidth, kHeight, &lookAndFeel);
    test::ContactSheet sheet (1.0f);
    // Each pair gives the tuningScale parameter value together with the name used for its picture.
    const struct { const char* name; int scale; int root; } scales[] = {
        { "12-TET", 0, 0 }, { "just intonation on C", 2, 0 }, { "31-EDO", 7, 0 }, { "Bohlen-Pierce", 11, 0 },
    };
    for (const auto& s : scales)
    {
        useScale (s.scale, s.root);
        const auto image = window.grab (widget);
        sheet.add (s.name, image);
        sheet.newRow();
        EXPECT_TRUE (test::savePng (image, "spectrum-" + juce::String (s.name).replaceCharacter (' ', '-')));
        // Every drawn bar carries its accent cap.
        const auto p = TuningSpectrumWidget::plan (processor.getTuningSpectrum(), widget.getLocalBounds());
        for (const auto& bar : p.bars)
            if (bar.available && ! bar.dot)
                EXPECT_GT (test::countPixels (image, bar.cap.getSmallestIntegerContainer(), isAccent), 0) << s.name;
    }

    // An imported scale whose keyboard mapping leaves keys out: crosses instead of bars.
    const auto folder = juce::File::createTempFile ("spectrum");
    ASSERT_TRUE (folder.createDirectory());
    const auto scl = folder.getChildFile ("pelog-ish.scl");
    const auto kbm = folder.getChildFile ("gaps.kbm");
    // A seven-degree scale in the Scala format, with the octave 2/1 as its last degree.
    scl.replaceWithText ("! pelog-ish.scl\nA seven-step test scale\n7\n120.0\n270.0\n540.0\n670.0\n785.0\n950.0\n2/1\n");
    // A twelve-key mapping in the Scala keyboard format; its entries place the seven degrees on
    // some keys and mark the others with x, which leaves those keys unmapped.
    kbm.replaceWithText ("! gaps.kbm\n12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n");
    // The scale is imported first and the mapping second; each failure reports the processor's
    // last import error.
    ASSERT_TRUE (processor.importTuningFile (scl)) << processor.getLastTuningImportError();
    ASSERT_TRUE (processor.importTuningFile (kbm)) << processor.getLastTuningImportError();
    widget.repaint();
    const auto spectrum = processor.getTuningSpectrum();
    // Counts the keys that the mapping left out, which the spectrum reports as unavailable bars.
    const auto unavailable = std::count_if (spectrum.bars.begin(), spectrum.bars.end(), [] (const auto& b) { return ! b.available; });
    EXPECT_GT (unavailable, 0);
    const auto imported = window.grab (widget);
    sheet.add ("imported scale, keys left out", imported);
    EXPECT_TRUE (test::savePng (imported, "spectrum-imported-with-gaps"));
    EXPECT_TRUE (test::savePng (sheet.render(), "spectrum-sheet"));
    folder.deleteRecursively();
}

} // namespace
} // namespace tinar
