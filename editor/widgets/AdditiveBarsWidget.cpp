/*
 * Edits the processor's 16 additive bar gains, each 0 to 2, by drawing or from preset shapes, and
 * paints them. A press or drag maps the mouse through the plot area to one bar and one gain and
 * writes it straight to the processor. Release calls finishEdit once for the whole stroke.
 * applyShape writes all 16 gains, then raises the additive mix when it is nearly silent so the new
 * shape is heard. paint reads the gains and the mix directly, and a 20 Hz timer repaints only when
 * the processor's state counter changes.
 */
#include "editor/widgets/AdditiveBarsWidget.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/widgets/DrawingEditorSupport.h"
#include "engine/SoundParams.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
constexpr const char* kMixId = "additiveMix";
// Bars span 0 to kMaxGain: paint puts gain 1 at the plot's midline and gain 2 at its top.
constexpr float kMaxGain = 2.0f;
constexpr float kInaudibleMix = 0.05f; // below this a new shape would not be heard
constexpr float kShapeMix = 0.75f;

constexpr float kVowel[kAdditiveBars] = { 1.4f, 1.0f, 0.35f, 0.2f, 1.6f, 1.3f, 0.3f, 0.15f,
                                          0.25f, 1.45f, 1.15f, 0.25f, 0.12f, 0.7f, 0.45f, 0.18f };
constexpr float kOctaves[kAdditiveBars] = { 1.6f, 1.35f, 0.12f, 1.25f, 0.1f, 0.18f, 0.1f, 1.15f,
                                            0.08f, 0.12f, 0.08f, 0.95f, 0.08f, 0.08f, 0.08f, 0.85f };
} // namespace

AdditiveBarsWidget::AdditiveBarsWidget (TinarEngineProcessor& p) : processor (p)
{
    drawingEditor::setUpEditor (*this, juce::MouseCursor::PointingHandCursor);
    startTimerHz (20);
}

AdditiveBarsWidget::~AdditiveBarsWidget()
{
    stopTimer();
}

juce::Rectangle<float> AdditiveBarsWidget::getPlotArea() const
{
    const auto b = getLocalBounds();
    // The bottom 16 units hold the bar numbers.
    return { static_cast<float> (b.getX() + 10), static_cast<float> (b.getY() + 8),
             static_cast<float> (juce::jmax (b.getWidth() - 20, 0)),
             static_cast<float> (juce::jmax (b.getHeight() - 16, 0) - 16) };
}

void AdditiveBarsWidget::applyMouseAt (juce::Point<float> position)
{
    const auto plot = getPlotArea();
    const float pw = plot.getWidth(), ph = plot.getHeight();
    if (pw < 16.0f || ph + 16.0f < 20.0f)
        return;
    // With a plot 320 wide, a mouse 50 units right of its left edge gives 2.5 and so bar index 2,
    // labelled 3; positions outside the plot clamp to the end bars.
    const int index = juce::jlimit (0, 15, static_cast<int> ((position.x - plot.getX()) / pw * 16.0f));
    // The height fraction is measured up from the base line and clamped, so halfway up gives gain
    // 1.0.
    const float gain = kMaxGain * juce::jlimit (0.0f, 1.0f, (plot.getBottom() - position.y) / ph);
    processor.setAdditiveBar (index, gain);
    repaint();
}

void AdditiveBarsWidget::mouseDown (const juce::MouseEvent& e)
{
    applyMouseAt (e.position);
}

void AdditiveBarsWidget::mouseDrag (const juce::MouseEvent& e)
{
    applyMouseAt (e.position);
}

void AdditiveBarsWidget::mouseUp (const juce::MouseEvent&)
{
    // The edit is finished once, at release, rather than on each drag step.
    drawingEditor::finishEdit (processor);
}

void AdditiveBarsWidget::applyShape (int shape)
{
    float gains[kAdditiveBars];
    // Mixing in the millisecond counter makes repeated random presses differ; the advanced state
    // is stored back below for the next call.
    uint32_t state = randomState ^ juce::Time::getMillisecondCounter();
    for (int i = 0; i < kAdditiveBars; ++i)
    {
        // A negative shape falls to flat, and anything above random is random.
        switch (juce::jlimit (0, static_cast<int> (random), shape))
        {
            case flat: gains[i] = 1.0f; break;
            // Even indices fall off gently (index 0 gives 1.5, index 2 about 1.17), while odd
            // indices sit at 0.06.
            case odd: gains[i] = i % 2 == 0 ? 1.5f / (1.0f + 0.14f * static_cast<float> (i)) : 0.06f; break;
            case vowel: gains[i] = kVowel[i]; break;
            case octaves: gains[i] = kOctaves[i]; break;
            default: gains[i] = 0.05f + 1.65f * drawingEditor::uniformFrom (drawingEditor::nextRandom (state)); break;
        }
    }
    randomState = state;

    for (int i = 0; i < kAdditiveBars; ++i)
        processor.setAdditiveBar (i, gains[i]);

    // The raw value is the real mix, but setValueNotifyingHost takes a normalised value, so a mix
    // under 0.05 is raised to normalised 0.75.
    const auto* mix = processor.getValueTreeState().getRawParameterValue (kMixId);
    if (mix != nullptr && mix->load (std::memory_order_relaxed) < kInaudibleMix)
        if (auto* parameter = processor.getValueTreeState().getParameter (kMixId))
            parameter->setValueNotifyingHost (kShapeMix);

    drawingEditor::finishEdit (processor);
    repaint();
}

void AdditiveBarsWidget::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const float pl = plot.getX(), pt = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    const float pb = pt + ph, slot = pw / 16.0f;

    drawCornerBrackets (g, drawingEditor::frameArea (getLocalBounds()), 5.0f, isMouseOverOrDragging() ? 0.36f : 0.2f);

    const float mix = juce::jlimit (0.0f, 1.0f, drawingEditor::rawValue (processor, kMixId));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawHorizontalLine (static_cast<int> (pt + ph / 2.0f), pl, pl + pw);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawHorizontalLine (static_cast<int> (pb), pl, pl + pw);

    // The bars dim while the additive layer is not mixed in.
    const float bw = juce::jmax (slot - 5.0f, 4.0f);
    // Mix 0 gives a fill alpha of 0.143 and a cap alpha of 0.52; mix 1 gives 0.451 and 0.98.
    const float fillAlpha = 0.143f + 0.308f * mix;
    const float capAlpha = 0.52f + 0.46f * mix;
    g.setFont (makeMonoFont (7.8f, false, 0.0f));
    for (int i = 0; i < kAdditiveBars; ++i)
    {
        const float gain = juce::jlimit (0.0f, kMaxGain, processor.getAdditiveBar (i));
        // Bars are at least 2 units tall, so a zero bar still shows its cap.
        const float bh = juce::jmax (gain * 0.5f * ph, 2.0f);
        const float bx = pl + static_cast<float> (i) * slot + 2.5f;
        g.setColour (juce::Colours::white.withAlpha (0.045f));
        g.fillRect (bx, pt, bw, ph);
        g.setColour (Palette::ink.withAlpha (fillAlpha));
        g.fillRect (bx, pb - bh, bw, bh);
        g.setColour (Palette::ink.withAlpha (capAlpha));
        g.fillRect (bx, pb - bh, bw, 2.0f);
        g.setColour (Palette::textSecondary.withAlpha (0.75f));
        g.drawText (juce::String (i + 1),
                    juce::Rectangle<int> (static_cast<int> (bx - 2.0f), static_cast<int> (pb + 4.0f), static_cast<int> (bw + 4.0f), 11),
                    juce::Justification::centred, false);
    }
}

void AdditiveBarsWidget::timerCallback()
{
    if (! drawingEditor::timerMayWork (*this))
        return;
    const int counter = processor.stateChangeCounter.load (std::memory_order_relaxed);
    // Repaints only when the counter differs from the value last shown, so an unchanged lane costs
    // one atomic load per tick.
    if (counter != shownStateCounter)
    {
        shownStateCounter = counter;
        repaint();
    }
}

} // namespace tinar
