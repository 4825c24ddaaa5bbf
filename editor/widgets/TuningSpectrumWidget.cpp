/*
 * Lays out and draws the processor's tuning spectrum in two steps. The static plan turns a
 * spectrum and bounds into every rectangle, text and font size, so the layout can be checked
 * without drawing. paint takes a copy of the spectrum on each call, plans it and draws the plan,
 * keeping nothing between paints. The scale runs from minus to plus rangeCents, never less than
 * 50, about a zero line in the middle of the plot, with one slot per bar across the width. Labels
 * thin out as the bar count grows, but the root and the highest and lowest bars keep theirs.
 */
#include "editor/widgets/TuningSpectrumWidget.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "processor/TinarEngineProcessor.h"

#include <cmath>

namespace tinar
{

namespace
{
// A floor for the scale, so that small deviations do not fill the height: a spectrum range of 10
// cents is drawn on a scale of ±50.
constexpr float kMinRangeCents = 50.0f;
constexpr float kLeftMargin = 52.0f;  // room for the scale labels
constexpr float kRightMargin = 12.0f;
constexpr float kTopMargin = 22.0f;   // room for the labels over the highest bar
constexpr float kBottomMargin = 26.0f; // the note labels and the root marker
constexpr float kMinBarLength = 3.0f;
constexpr float kCapHeight = 2.5f;
// Available deviations smaller than this, either way, are drawn as a dot on the zero line instead
// of a bar.
constexpr float kDotBelowCents = 0.4f;
// The narrowest horizontal squeeze drawFittedText may apply before it truncates a label.
constexpr float kMinFittedScale = 0.85f;

// Converts by truncation toward zero; every pixel position in this file passes through it.
int trunc (float v)
{
    return static_cast<int> (v);
}
} // namespace

TuningSpectrumWidget::TuningSpectrumWidget (TinarEngineProcessor& p) : processor (p)
{
    setWantsKeyboardFocus (false);
    // Clicks pass through the widget to whatever lies under it.
    setInterceptsMouseClicks (false, false);
}

TuningSpectrumWidget::~TuningSpectrumWidget() = default;

juce::String TuningSpectrumWidget::valueText (float deviationCents)
{
    // For example, 0.4 gives "0" with no sign and -0.6 gives "-1".
    const long cents = std::lround (deviationCents);
    return cents > 0 ? "+" + juce::String (cents) : juce::String (cents);
}

TuningSpectrumWidget::Plan TuningSpectrumWidget::plan (const TuningSpectrum& s, juce::Rectangle<int> bounds)
{
    Plan p;
    const float x = (float) bounds.getX(), y = (float) bounds.getY();
    // The frame is inset by 1 px on every side, so the usable size is 2 px less than the bounds.
    const float B = juce::jmax ((float) bounds.getHeight() - 2.0f, 0.0f);
    const float C = juce::jmax ((float) bounds.getWidth() - 2.0f, 0.0f);
    // Below 122 px wide or 66 px tall the plan stays invisible and paint draws nothing.
    if (C < 120.0f || B < 64.0f)
        return p;

    p.visible = true;
    const float x1 = x + 1.0f, y1 = y + 1.0f;
    p.frame = { x1, y1, C, B };

    const int n = (int) s.bars.size();
    // With no bars the frame is still planned, so paint draws only the corner brackets.
    if (n == 0)
        return p;

    const float R = juce::jmax (s.rangeCents, kMinRangeCents);
    p.rangeCents = R;
    // The scale labels use the rounded range: a range of 37 cents is raised to 50 and shown as
    // "+50c" and "-50c".
    const long Rl = std::lround (R);

    const float pl = x1 + kLeftMargin;
    const float pw = juce::jmax (juce::jmax (C - kLeftMargin, 0.0f) - kRightMargin, 0.0f);
    const float pt = y1 + kTopMargin;
    // With B = 200, ph = 152, half = 76 and zeroY = pt + 76.
    const float ph = juce::jmax (juce::jmax (B - kTopMargin, 0.0f) - kBottomMargin, 0.0f);
    p.plot = { pl, pt, pw, ph };
    p.half = ph / 2.0f;
    p.zeroY = pt + p.half;
    const float pb = pt + ph;

    const int labelX = trunc (x1 + 2.0f);
    // Each 46 by 14 box is centred vertically on its line and ends 4 px left of the plot, its text
    // drawn right-aligned.
    p.topScale = { "+" + juce::String (Rl) + "c", { labelX, trunc (pt - 7.0f), 46, 14 } };
    p.zeroScale = { "0c", { labelX, trunc (p.zeroY - 7.0f), 46, 14 } };
    p.bottomScale = { "-" + juce::String (Rl) + "c", { labelX, trunc (pb - 7.0f), 46, 14 } };

    p.slot = pw / (float) n;
    // For pw = 600 and n = 12, slot is 50 and barWidth is 25, clamped to 24.
    p.barWidth = juce::jlimit (4.0f, 24.0f, p.slot / 2.0f);
    // Up to 24 bars are all labelled, up to 36 every second one, beyond that every fourth.
    const int stride = n <= 24 ? 1 : (n <= 36 ? 2 : 4);
    p.valueFontSize = n <= 16 ? 11.0f : (n <= 24 ? 9.5f : 9.2f);
    p.noteFontSize = n < 20 ? 11.5f : 10.0f;

    // The highest and lowest available bars are found here so they keep a value label when labels
    // thin out. Strict comparisons keep the first bar on ties.
    int maxIndex = -1, minIndex = -1;
    for (int i = 0; i < n; ++i)
    {
        const auto& bar = s.bars[(size_t) i];
        if (! bar.available)
            continue;
        if (maxIndex < 0 || bar.deviationCents > s.bars[(size_t) maxIndex].deviationCents)
            maxIndex = i;
        if (minIndex < 0 || bar.deviationCents < s.bars[(size_t) minIndex].deviationCents)
            minIndex = i;
    }

    p.bars.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto& source = s.bars[(size_t) i];
        Plan::Bar bar;
        // Each bar sits in the middle of its slot.
        bar.centreX = pl + ((float) i + 0.5f) * p.slot;
        bar.available = source.available;
        bar.root = i == s.rootPitchClass;
        const float cx = bar.centreX;

        if (source.available)
        {
            const float dev = source.deviationCents;
            // The deviation is clamped to the scale and mapped onto half the plot less 6 px of
            // headroom, but never shorter than 3 px. With R = 50 and half = 76: 25 cents gives 35
            // px, 100 cents is clamped to 70 px, and 0.5 cents gives 3 px.
            const float len = juce::jmax (std::abs (juce::jlimit (-R, R, dev)) / R * (p.half - 6.0f), kMinBarLength);
            // Positive deviations grow up from the zero line, negative ones down from it.
            const float bt = dev >= 0.0f ? p.zeroY - len : p.zeroY;
            if (std::abs (dev) >= kDotBelowCents)
            {
                bar.body = { cx - p.barWidth / 2.0f, bt, p.barWidth, len };
                // The cap sits on the outer end: the top of a positive bar, the bottom of a
                // negative one.
                bar.cap = { cx - p.barWidth / 2.0f, dev >= 0.0f ? bt : bt + len - kCapHeight, p.barWidth, kCapHeight };
                bar.hasValueLabel = stride == 1 || i % stride == 0 || bar.root || i == maxIndex || i == minIndex;
                if (bar.hasValueLabel)
                {
                    const float lw = juce::jmax (p.slot, 34.0f);
                    // The value label sits above a positive bar, no higher than 2 px under the
                    // frame top, or below a negative bar, no lower than 1 px past the plot bottom.
                    // It is at least 34 px wide, so it may spill into the neighbouring slots.
                    const float ly = dev >= 0.0f ? juce::jmax (y1 + 2.0f, bt - 16.0f) : juce::jmin (bt + len + 2.0f, pb + 1.0f);
                    bar.value = { valueText (dev), { trunc (cx - lw / 2.0f), trunc (ly), trunc (lw), 14 } };
                }
            }
            else
            {
                bar.dot = true;
                bar.dotArea = { cx - 2.4f, p.zeroY - 2.4f, 4.8f, 4.8f };
            }
        }

        // Note labels follow only the stride and the root, not the extremes, and unavailable keys
        // keep theirs too.
        bar.hasNoteLabel = i % stride == 0 || bar.root;
        if (bar.hasNoteLabel)
        {
            const float lw = juce::jmax (p.slot, 24.0f);
            // The note row lies in the bottom margin, 20 px above the frame's bottom edge.
            bar.note = { source.label, { trunc (cx - lw / 2.0f), trunc (y1 + B - 20.0f), trunc (lw), 14 } };
        }
        p.bars.push_back (std::move (bar));
    }
    return p;
}

void TuningSpectrumWidget::paint (juce::Graphics& g)
{
    const auto spectrum = processor.getTuningSpectrum();
    // Layout is rebuilt from the current spectrum on every paint.
    const auto p = plan (spectrum, getLocalBounds());
    if (! p.visible)
        return;

    drawCornerBrackets (g, p.frame, 5.0f, 0.18f);
    if (p.bars.empty())
        return;

    // The plot's top and bottom edges are drawn faint and the zero line brighter.
    const float pl = p.plot.getX(), pr = p.plot.getRight(), pt = p.plot.getY(), pb = p.plot.getBottom();
    g.setColour (juce::Colours::white.withAlpha (0.055f));
    g.drawHorizontalLine (trunc (pt), pl, pr);
    g.drawHorizontalLine (trunc (pb), pl, pr);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.drawHorizontalLine (trunc (p.zeroY), pl, pr);

    g.setColour (Palette::textSecondary.withAlpha (0.88f));
    g.setFont (makeMonoFont (10.5f, false, 0.0f));
    for (const auto* scale : { &p.topScale, &p.zeroScale, &p.bottomScale })
        g.drawText (scale->text, scale->box, juce::Justification::centredRight, true);

    const int n = (int) p.bars.size();
    const auto valueFont = makeMonoFont (p.valueFontSize, false, 0.0f);
    const auto noteFont = makeMonoFont (p.noteFontSize, false, 0.0f);
    const auto rootNoteFont = makeMonoFont (p.noteFontSize, true, 0.0f);
    const float rowBottom = p.frame.getBottom();

    for (const auto& bar : p.bars)
    {
        const float cx = bar.centreX;
        // A guide line runs through every slot. It is brighter at the root and fainter once there
        // are more than 24 bars.
        g.setColour (juce::Colours::white.withAlpha (bar.root ? 0.1f : (n <= 24 ? 0.035f : 0.02f)));
        g.drawVerticalLine (trunc (cx), pt, pb);

        // Three cases: a capped bar, a dot for a near-zero deviation, and a cross for a key the
        // tuning leaves out.
        if (bar.available && ! bar.dot)
        {
            g.setColour (Palette::ink.withAlpha (0.36f));
            g.fillRect (bar.body);
            g.setColour (Palette::accent.withAlpha (0.95f));
            g.fillRect (bar.cap);
            if (bar.hasValueLabel)
            {
                g.setFont (valueFont);
                g.setColour (Palette::textPrimary.withAlpha (0.9f));
                g.drawFittedText (bar.value.text, bar.value.box, juce::Justification::centred, 1, kMinFittedScale);
            }
        }
        else if (bar.available)
        {
            // A near-zero root dot takes the accent colour.
            g.setColour (bar.root ? Palette::accent : Palette::ink.withAlpha (0.55f));
            g.fillEllipse (bar.dotArea);
        }
        else
        {
            g.setColour (Palette::textFaint.withAlpha (0.55f));
            g.setFont (makeMonoFont (10.5f, false, 0.0f));
            g.drawText ("x", juce::Rectangle<int> (trunc (cx - 8.0f), trunc (p.zeroY - 7.0f), 16, 14), juce::Justification::centred, true);
        }

        if (bar.hasNoteLabel)
        {
            g.setFont (bar.root ? rootNoteFont : noteFont);
            // The root's note is bold and primary; other notes are dimmer, and dimmest for
            // unavailable keys.
            g.setColour (bar.root ? Palette::textPrimary
                                  : (bar.available ? Palette::textSecondary.withAlpha (0.84f) : Palette::textFaint.withAlpha (0.42f)));
            g.drawFittedText (bar.note.text, bar.note.box, juce::Justification::centred, 1, kMinFittedScale);
        }

        if (bar.root)
        {
            // The root marker is a dot just above the frame's bottom edge, under the note row.
            g.setColour (Palette::accent);
            g.fillEllipse (cx - 2.2f, rowBottom - 5.0f, 4.4f, 4.4f);
        }
    }
}

} // namespace tinar
