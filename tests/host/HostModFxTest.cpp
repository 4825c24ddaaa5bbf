// The MOD and FX pages as a host meets them: the bundle's editor in a host window, driven by the
// display's real pointer; what reaches the host's parameters, its dirty flag and the render.
#include "HostEditorSupport.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace tinar::test::host;
using Rect = juce::Rectangle<int>;

// Design units of the canvas.
const Rect kModTab { 602, 8, 42, 26 }, kFxTab { 648, 8, 36, 26 };
const Rect kLfo1Shape { 74, 54, 102, 18 }, kLfo1Env { 182, 54, 52, 18 }, kLfo1Random { 240, 54, 38, 18 };
const Rect kLfo1Curve { 20, 78, 372, 102 };
const Rect kHqMode { 838, 48, 102, 18 }, kModalFreeze { 69, 90, 116, 18 };
constexpr int kRingMoved = 30; // pixels of a knob cell that change when the ring moves by 0.2 or more (76 and up measured)

struct ShapeButton
{
    const char* name;
    Rect bounds;
};
const ShapeButton kShapeButtons[] = {
    { "FLAT", { 700, 268, 44, 18 } }, { "ODD", { 748, 268, 42, 18 } }, { "VOWEL", { 794, 268, 52, 18 } },
    { "OCT", { 850, 268, 42, 18 } },  { "RND", { 896, 268, 44, 18 } },
};

class Vst3HostEditorModFx : public LoadedPluginTest
{
protected:
    /** Sets a parameter's plain value from the host's side and lets it land. */
    void setHost (const char* id, double plainValue)
    {
        auto* p = plugin.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        for (int i = 0; i < tinar::kNumParameters; ++i)
            if (juce::String (tinar::kParameterIds[i]) == id)
            {
                const auto& spec = tinar::kParameterSpecs[i];
                const juce::NormalisableRange<double> range (spec.start, spec.end, spec.interval, spec.skew);
                p->setValueNotifyingHost (static_cast<float> (range.convertTo0to1 (plainValue)));
            }
        pump (20);
    }

    /** Silence and fresh states, as after the host stops and starts the plug-in. */
    void restart()
    {
        plugin.instance->releaseResources();
        plugin.instance->prepareToPlay (kRate, kBlock);
    }

    static juce::MidiBuffer noteOn (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
        return midi;
    }

    static Signal slice (const Signal& x, double from, double to)
    {
        return Signal (x.begin() + static_cast<long> (from * kRate), x.begin() + static_cast<long> (to * kRate));
    }
};

/** The curve's one-shot value at `phase` 0..1: the points joined by straight lines, held at the last. */
double curveAt (const std::vector<double>& curve, double phase)
{
    const double q = 16.0 * std::clamp (phase, 0.0, 1.0);
    const int k = std::min (static_cast<int> (q), 15);
    const int next = std::min (k + 1, 15);
    return curve[static_cast<size_t> (k)] + (q - k) * (curve[static_cast<size_t> (next)] - curve[static_cast<size_t> (k)]);
}

/** How far apart two spectra are in shape: magnitudes at `hz`, each normalised to sum 1, summed differences. */
double spectralDistance (const Signal& a, const Signal& b, const std::vector<double>& hz)
{
    std::vector<double> ma, mb;
    double sa = 0.0, sb = 0.0;
    for (const double f : hz)
    {
        ma.push_back (tinar::test::magnitudeAt (a, kRate, f));
        mb.push_back (tinar::test::magnitudeAt (b, kRate, f));
        sa += ma.back();
        sb += mb.back();
    }
    double d = 0.0;
    for (size_t i = 0; i < hz.size(); ++i)
        d += std::abs (ma[i] / sa - mb[i] / sb);
    return d;
}
} // namespace

TEST_F (Vst3HostEditorModFx, DrawAndRndLeaveLfo1OnDrawWithANewCurveThatTheHostHearsAndIsToldOf)
{
    setHost ("humanize", 0.0);
    setHost ("lfo1Shape", 0.0); // Sine
    setHost ("lfo1OneShot", 0.0);
    setHost ("lfo1TargetA", 3.0); // Pitch (+/-12st)
    setHost ("lfo1DepthA", 0.0);
    setHost ("lfo1Rate", 0.25); // one 4 s sweep: a quarter second per point
    setHost ("decaySec", 30.0);
    DirtyNotices dirty (*plugin.instance);

    HostWindow window (*plugin.instance);
    ASSERT_TRUE (window.isOnScreen());
    showPage (window, window.screenCentre (kModTab));

    // "Draw" is the sixth of the shape box's six items.
    ASSERT_TRUE (chooseFromMenu (window.screenCentre (kLfo1Shape), 5, 6)) << "no menu opened";
    EXPECT_TRUE (pumpUntil ([&] { return plugin.plain ("lfo1Shape") == 5.0; })) << plugin.plain ("lfo1Shape");

    // A stroke across the curve is one finished edit the host hears of.
    const int noticesBeforeStroke = dirty.count;
    const auto beforeStroke = plugin.stateList ("lfo1Curve");
    ASSERT_EQ (beforeStroke.size(), 16u);
    drag (window.screenPoint ({ 40.0f, 90.0f }), window.screenPoint ({ 370.0f, 170.0f }), 16);
    moveAway();
    EXPECT_TRUE (pumpUntil ([&] { return dirty.count > noticesBeforeStroke; })) << "no dirty notice after the stroke";
    const auto afterStroke = plugin.stateList ("lfo1Curve");
    ASSERT_EQ (afterStroke.size(), 16u);
    EXPECT_NE (afterStroke, beforeStroke);
    EXPECT_GT (afterStroke[1], afterStroke[14]) << "the stroke ran from high on the left to low on the right";

    // RND: a new curve, still on Draw, and the host told again.
    const int noticesBefore = dirty.count;
    click (window.screenCentre (kLfo1Random));
    moveAway();
    EXPECT_TRUE (pumpUntil ([&] { return dirty.count > noticesBefore; })) << "no dirty notice after RND";
    const auto curve = plugin.stateList ("lfo1Curve");
    ASSERT_EQ (curve.size(), 16u);
    int moved = 0;
    for (size_t i = 0; i < 16; ++i)
        moved += std::abs (curve[i] - afterStroke[i]) > 1.0e-3 ? 1 : 0;
    EXPECT_GE (moved, 12) << "RND left the curve as it was";
    EXPECT_EQ (plugin.plain ("lfo1Shape"), 5.0);

    // ENV: the LFO runs once per note, and the host sees the switch.
    click (window.screenCentre (kLfo1Env));
    moveAway();
    EXPECT_TRUE (pumpUntil ([&] { return plugin.plain ("lfo1OneShot") == 1.0; })) << "ENV did not reach the host";

    // Heard: with the LFO on pitch at +/-3 semitones the note follows the drawn points, 300 cents each.
    restart();
    const auto plainNote = plugin.render (0.3, noteOn (69));
    const double reference = tinar::test::dominantFrequencyHz (slice (plainNote, 0.04, 0.2), kRate, 80.0, 6000.0);
    ASSERT_GT (reference, 80.0);
    setHost ("lfo1DepthA", 0.25);
    restart();
    const auto played = plugin.render (3.8, noteOn (69));
    ASSERT_TRUE (tinar::test::allFinite (played));
    double lowest = 1.0e9, highest = -1.0e9;
    for (int i = 1; i <= 14; ++i)
    {
        const double t = 0.25 * i;
        const double hz = tinar::test::dominantFrequencyHz (slice (played, t - 0.05, t + 0.05), kRate, reference * 0.95, reference * 1.25);
        const double cents = tinar::test::centsBetween (hz, reference);
        EXPECT_NEAR (cents, 300.0 * curveAt (curve, t / 4.0), 40.0) << "point " << i << " (" << curve[static_cast<size_t> (i)] << ")";
        lowest = std::min (lowest, cents);
        highest = std::max (highest, cents);
    }
    EXPECT_GT (highest - lowest, 60.0) << "the pitch did not move with the curve";
}

TEST_F (Vst3HostEditorModFx, ShapeButtonsChangeTheBarsTheHostKeepsAndTheRenderedSpectrum)
{
    setHost ("humanize", 0.0);
    setHost ("additiveMix", 1.0);
    DirtyNotices dirty (*plugin.instance);
    HostWindow window (*plugin.instance);
    ASSERT_TRUE (window.isOnScreen());
    showPage (window, window.screenCentre (kModTab));

    const auto renderNote = [this] {
        restart();
        return plugin.render (0.6, noteOn (60));
    };
    const auto pressShape = [&] (const ShapeButton& b) {
        const auto before = plugin.stateList ("additiveBars");
        const int notices = dirty.count;
        click (window.screenCentre (b.bounds));
        moveAway();
        EXPECT_TRUE (pumpUntil ([&] { return plugin.stateList ("additiveBars") != before; })) << b.name << " left the bars as they were";
        EXPECT_TRUE (pumpUntil ([&] { return dirty.count > notices; })) << b.name << ": no dirty notice";
        return plugin.stateList ("additiveBars");
    };

    pressShape (kShapeButtons[4]); // from random bars, so that FLAT changes them too
    const auto flat = pressShape (kShapeButtons[0]);
    ASSERT_EQ (flat.size(), 16u);
    for (const double g : flat)
        EXPECT_NEAR (g, 1.0, 1.0e-3);
    const auto flatA = renderNote(), flatB = renderNote();
    ASSERT_GT (tinar::test::rms (flatA), 1.0e-4);
    std::vector<double> peaks;
    for (const auto& p : tinar::test::spectralPeaks (slice (flatA, 0.02, 0.6), kRate, 80.0, 12000.0, 12, 50.0))
        peaks.push_back (p.hz);
    ASSERT_GE (peaks.size(), 4u);
    const double sameBars = spectralDistance (slice (flatA, 0.02, 0.6), slice (flatB, 0.02, 0.6), peaks);

    for (int s = 1; s < 5; ++s)
    {
        const auto& b = kShapeButtons[s];
        SCOPED_TRACE (b.name);
        const auto bars = pressShape (b);
        ASSERT_EQ (bars.size(), 16u);
        if (s == 1)
        {
            EXPECT_NEAR (bars[0], 1.5, 1.0e-3);
            EXPECT_NEAR (bars[1], 0.06, 1.0e-3);
        }
        const auto shaped = renderNote();
        ASSERT_TRUE (tinar::test::allFinite (shaped));
        const double d = spectralDistance (slice (shaped, 0.02, 0.6), slice (flatA, 0.02, 0.6), peaks);
        EXPECT_GT (d, std::max (0.05, 5.0 * sameBars)) << "the spectrum did not change (same bars differ by " << sameBars << ")";
    }
}

TEST_F (Vst3HostEditorModFx, FxTogglesAndAKnobOfEachSectionReachTheHost)
{
    HostWindow window (*plugin.instance);
    ASSERT_TRUE (window.isOnScreen());
    showPage (window, window.screenCentre (kFxTab));

    // MODAL FREEZE on and off again, STUDIO HQ off and on again.
    const struct { const char* id; Rect bounds; } toggles[] = { { "modalFreeze", kModalFreeze }, { "fxHqMode", kHqMode } };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.id);
        const double before = plugin.plain (t.id);
        click (window.screenCentre (t.bounds));
        moveAway();
        EXPECT_TRUE (pumpUntil ([&] { return plugin.plain (t.id) == 1.0 - before; })) << plugin.plain (t.id);
        click (window.screenCentre (t.bounds));
        moveAway();
        EXPECT_TRUE (pumpUntil ([&] { return plugin.plain (t.id) == before; })) << plugin.plain (t.id);
    }

    // The knob cells of the page's layout; the ring's centre is above the label strip.
    const struct { const char* id; Rect cell; bool compact; } knobs[] = {
        { "modalChaos", { 163, 122, 70, 58 }, true },     // MODAL FX
        { "satDrive", { 35, 314, 74, 66 }, false },       // SATURATION
        { "grainSizeMs", { 251, 260, 71, 64 }, false },   // GRANULAR
        { "delayFeedback", { 485, 251, 71, 64 }, false }, // DELAY
        { "spaceWidth", { 830, 376, 72, 64 }, false },    // REVERB
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        auto* p = plugin.parameter (k.id);
        ASSERT_NE (p, nullptr);
        // The drag moves the knob on from what it shows, so it starts once the ring shows the
        // host's value: one far enough from the value before that the ring visibly moves.
        const float start = p->getValue() < 0.5f ? 0.7f : 0.2f;
        const auto cell = scaled (k.cell, window.scale());
        const auto before = window.grab();
        p->setValueNotifyingHost (start);
        const auto shown = window.grabWhen ([&] (const juce::Image& i) { return differingPixels (before, i, cell) > kRingMoved; });
        ASSERT_GT (differingPixels (before, shown, cell), kRingMoved) << "the knob does not show the host's value";
        const float ringHeight = static_cast<float> (k.compact ? k.cell.getHeight() - 13 : k.cell.getHeight() - 14);
        const juce::Point<float> ring { k.cell.getCentreX() * 1.0f, static_cast<float> (k.cell.getY()) + (k.compact ? 2.0f : 0.0f) + ringHeight / 2.0f };
        const auto from = window.screenPoint (ring);
        drag (from, from + juce::Point<int> (0, -27));
        moveAway();
        // 27 of the 135 pixels that span the range.
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (p->getValue() - (start + 0.2f)) < 0.05f; })) << p->getValue();
    }
}

TEST_F (Vst3HostEditorModFx, ModAndFxPagesAtThreeSizes)
{
    HostWindow window (*plugin.instance);
    ASSERT_TRUE (window.isOnScreen());
    // Texts each page paints, in design units: they light up wherever the window's size puts them.
    const Rect modTexts[] = { { 20, 54, 50, 18 }, { 494, 54, 260, 16 }, { 494, 268, 220, 18 }, { 494, 225, 86, 14 } };
    const Rect fxTexts[] = { { 18, 48, 200, 16 }, { 18, 72, 218, 14 }, { 718, 72, 224, 14 } };

    for (const auto size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        SCOPED_TRACE (size.toString());
        window.setSize (size.x, size.y);
        ASSERT_EQ (window.editor->getWidth(), size.x);
        const float s = window.scale();
        const auto suffix = juce::String (size.x) + "x" + juce::String (size.y);

        click (window.screenCentre (kModTab));
        moveAway();
        const auto mod = window.grabWhen ([&] (const juce::Image& p) {
            return std::all_of (std::begin (modTexts), std::end (modTexts), [&] (Rect r) { return brightest (p, scaled (r, s)) > 200; });
        });
        ASSERT_EQ (mod.getWidth(), size.x);
        EXPECT_TRUE (savePng (mod, "host-mod-" + suffix));
        for (const auto& r : modTexts)
            EXPECT_GT (brightest (mod, scaled (r, s)), 200) << r.toString();

        click (window.screenCentre (kFxTab));
        moveAway();
        const auto fx = window.grabWhen ([&] (const juce::Image& p) {
            return std::all_of (std::begin (fxTexts), std::end (fxTexts), [&] (Rect r) { return brightest (p, scaled (r, s)) > 200; })
                   && differingPixels (mod, p, scaled ({ 0, 50, 960, 425 }, s)) > static_cast<int> (400 * s * s);
        });
        EXPECT_TRUE (savePng (fx, "host-fx-" + suffix));
        for (const auto& r : fxTexts)
            EXPECT_GT (brightest (fx, scaled (r, s)), 200) << r.toString();
        EXPECT_GT (differingPixels (mod, fx, scaled ({ 0, 50, 960, 425 }, s)), static_cast<int> (400 * s * s));

        click (window.screenCentre (kFxTab)); // back to the main page
        moveAway();
    }
}
