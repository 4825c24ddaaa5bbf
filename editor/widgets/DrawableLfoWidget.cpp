/*
 * Shows one of two LFOs as a waveform with a phase marker, and lets the user draw its 16-point
 * curve. shapeValue gives every curve height: paint samples it across the plot, the phase marker
 * uses it, and for the Draw shape or any unknown index it blends the processor's points. A stroke
 * runs from mouseDown through mouseDrag to mouseUp, with lastIndex and lastValue carrying the
 * previous point so skipped points get filled. randomize and smooth rewrite all the points, and
 * like a press they switch the shape to Draw. A 30 Hz timer copies the phase, shape and state
 * counter and repaints when any of them moved.
 */
#include "editor/widgets/DrawableLfoWidget.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/widgets/DrawingEditorSupport.h"
#include "engine/Enumerations.h"
#include "engine/SoundParams.h"
#include "processor/TinarEngineProcessor.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr int kDrawShape = static_cast<int> (LfoShape::draw);
constexpr int kCurveSteps = 96;
constexpr float kPhaseRepaintStep = 0.004f;
// The S&H shape is shown as a fixed picture of held values, not the LFO's actual random draws.
constexpr float kHeldValues[8] = { 0.82f, 0.25f, 0.68f, 0.14f, 0.90f, 0.42f, 0.76f, 0.30f };
} // namespace

DrawableLfoWidget::DrawableLfoWidget (TinarEngineProcessor& p, int index, const char* shapeId, const char* oneShotId)
    : processor (p), lfoIndex (index & 1), shapeParameterId (shapeId), oneShotParameterId (oneShotId)
{
    drawingEditor::setUpEditor (*this, juce::MouseCursor::CrosshairCursor);
    startTimerHz (30);
}

DrawableLfoWidget::~DrawableLfoWidget()
{
    stopTimer();
    // Closed in the middle of a stroke there is no mouse-up: finish the edit the press began.
    if (lastIndex >= 0)
        drawingEditor::finishEdit (processor);
}

juce::Rectangle<float> DrawableLfoWidget::getPlotArea() const
{
    const auto b = getLocalBounds();
    return { static_cast<float> (b.getX() + 11), static_cast<float> (b.getY() + 8),
             static_cast<float> (juce::jmax (b.getWidth() - 22, 0)), static_cast<float> (juce::jmax (b.getHeight() - 16, 0)) };
}

int DrawableLfoWidget::currentShape() const
{
    // The raw parameter value is the shape index itself, truncated to an int.
    return static_cast<int> (drawingEditor::rawValue (processor, shapeParameterId));
}

bool DrawableLfoWidget::isOneShot() const
{
    return drawingEditor::rawValue (processor, oneShotParameterId) > 0.5f;
}

float DrawableLfoWidget::shapeValue (int shape, float phase) const
{
    // Clamping below 1 keeps the Draw lookup's index at 15 or less at the right edge.
    const float p = juce::jlimit (0.0f, 0.9999f, phase);
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    switch (shape)
    {
        case 0:
            return 0.5f + 0.48f * std::sin (twoPi * p);
        case 1:
        {
            // A triangle that starts at 0, rises to 1 at 0.25, falls to -1 at 0.75 and returns to
            // 0 at 1.
            const float t = p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f);
            return 0.5f + 0.48f * t;
        }
        case 2:
            return 1.0f - p;
        case 3:
            return kHeldValues[static_cast<int> (8.0f * p) & 7];
        case 4:
            return 0.5f + 0.32f * std::sin (2.0f * twoPi * p) + 0.16f * std::cos (5.0f * twoPi * p);
        default:
            break;
    }
    const float q = static_cast<float> (kCurvePoints) * p;
    // For example, phase 0.97 gives q 15.52, so point 15 and either point 0 (looping) or point 15
    // again (one-shot) are blended 48:52.
    const int i0 = static_cast<int> (q) & 15;
    // A looping LFO blends the last point into the first so the cycle has no jump, while a
    // one-shot holds its last value.
    const int i1 = isOneShot() ? juce::jmin (i0 + 1, 15) : (i0 + 1) & 15;
    const float f = q - std::floor (q);
    return processor.getLfoCurvePoint (lfoIndex, i0) * (1.0f - f) + processor.getLfoCurvePoint (lfoIndex, i1) * f;
}

//==============================================================================
void DrawableLfoWidget::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const float pl = plot.getX(), pt = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    const float pb = pt + ph, pm = pt + ph / 2.0f;
    const bool active = isMouseOverOrDragging();

    drawCornerBrackets (g, drawingEditor::frameArea (getLocalBounds()), 5.0f, active ? 0.36f : 0.2f);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    for (int j = 1; j < kCurvePoints; ++j)
        g.drawVerticalLine (static_cast<int> (pl + pw * static_cast<float> (j) / 16.0f), pt, pb);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawHorizontalLine (static_cast<int> (pm), pl, pl + pw);

    const int shape = currentShape();
    const bool oneShot = isOneShot();

    juce::Path curve, area;
    // The filled area hangs from the midline for a looping LFO and from the bottom for a one-shot.
    const float base = oneShot ? pb : pm;
    area.startNewSubPath (pl, base);
    // There are 97 samples, k from 0 through 96, so the curve reaches both edges.
    for (int k = 0; k <= kCurveSteps; ++k)
    {
        const float u = static_cast<float> (k) / static_cast<float> (kCurveSteps);
        const juce::Point<float> point (pl + pw * u, pb - ph * shapeValue (shape, u));
        if (k == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
        area.lineTo (point);
    }
    area.lineTo (pl + pw, base);
    area.closeSubPath();
    g.setColour (Palette::ink.withAlpha (0.08f));
    g.fillPath (area);
    g.setColour (Palette::ink.withAlpha (0.88f));
    g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    auto circle = [&g] (juce::Point<float> centre, float radius, bool filled)
    {
        const juce::Rectangle<float> r (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        if (filled)
            g.fillEllipse (r);
        else
            g.drawEllipse (r, 1.0f);
    };

    // Points are drawn strongly on the Draw shape, and faintly on other shapes only while hovered;
    // each sits at the centre of its sixteenth.
    if (shape == kDrawShape || active)
    {
        g.setColour (Palette::ink.withAlpha (shape == kDrawShape ? 0.72f : 0.25f));
        for (int i = 0; i < kCurvePoints; ++i)
            circle ({ pl + pw * (static_cast<float> (i) / 16.0f + 1.0f / 32.0f), pb - ph * processor.getLfoCurvePoint (lfoIndex, i) },
                    2.2f, true);
    }

    const float mx = pl + pw * juce::jlimit (0.0f, 1.0f, shownPhase);
    // The marker sits on the curve at the shown phase, computed with the same shapeValue as the
    // curve.
    const float my = pb - ph * shapeValue (shape, shownPhase);
    g.setColour (Palette::accent.withAlpha (0.22f));
    g.drawVerticalLine (static_cast<int> (mx), pt, pb);
    g.setColour (Palette::accent.withAlpha (0.28f));
    circle ({ mx, my }, 6.0f, false);
    g.setColour (Palette::accent);
    circle ({ mx, my }, 2.6f, true);
}

//==============================================================================
void DrawableLfoWidget::applyMouseAt (juce::Point<float> position)
{
    const auto plot = getPlotArea();
    const float pl = plot.getX(), pw = plot.getWidth(), ph = plot.getHeight(), pb = plot.getBottom();
    if (pw < 4.0f || ph < 4.0f)
        return;

    // Clamping below 1 maps x at the right edge to point 15, not 16.
    const float u = juce::jlimit (0.0f, 0.9999f, (position.x - pl) / pw);
    const int index = juce::jlimit (0, 15, static_cast<int> (16.0f * u));
    const float v = juce::jlimit (0.0f, 1.0f, (pb - position.y) / ph);

    // The first point of a stroke, or a move to the same or a neighbouring point, writes a single
    // value.
    if (lastIndex < 0 || std::abs (index - lastIndex) <= 1)
    {
        processor.setLfoCurvePoint (lfoIndex, index, v);
    }
    else
    {
        // A fast stroke skips points: draw the straight line between the two mouse positions.
        const int lo = juce::jmin (index, lastIndex), hi = juce::jmax (index, lastIndex);
        // For example, going from point 2 at 0.2 to point 6 at 0.6 writes 0.2, 0.3, 0.4, 0.5 and
        // 0.6 to points 2 through 6; here hi - lo is at least 2, so the divide never hits zero.
        const float vLo = lo == lastIndex ? lastValue : v;
        const float vHi = hi == index ? v : lastValue;
        for (int i = lo; i <= hi; ++i)
            processor.setLfoCurvePoint (lfoIndex, i, vLo + static_cast<float> (i - lo) / static_cast<float> (hi - lo) * (vHi - vLo));
    }
    // A lastIndex of 0 or more also tells the destructor that a stroke is open.
    lastIndex = index;
    lastValue = v;
    repaint();
}

void DrawableLfoWidget::mouseDown (const juce::MouseEvent& e)
{
    // Resetting first keeps a new stroke from being joined to where the last one ended.
    lastIndex = -1;
    switchToDrawShape();
    applyMouseAt (e.position);
}

void DrawableLfoWidget::mouseDrag (const juce::MouseEvent& e)
{
    applyMouseAt (e.position);
}

void DrawableLfoWidget::mouseUp (const juce::MouseEvent&)
{
    lastIndex = -1;
    drawingEditor::finishEdit (processor);
}

void DrawableLfoWidget::switchToDrawShape()
{
    auto* parameter = processor.getValueTreeState().getParameter (shapeParameterId);
    if (parameter == nullptr)
        return;
    const auto* raw = processor.getValueTreeState().getRawParameterValue (shapeParameterId);
    // Returning early when the shape is already Draw avoids a host notification on every press.
    if (raw != nullptr && static_cast<int> (raw->load (std::memory_order_relaxed)) == kDrawShape)
        return;
    // setValueNotifyingHost takes a normalised value, so the shape index is converted first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (kDrawShape)));
}

void DrawableLfoWidget::randomize()
{
    uint32_t state = randomState ^ juce::Time::getMillisecondCounter();
    for (int i = 0; i < kCurvePoints; ++i)
        processor.setLfoCurvePoint (lfoIndex, i, drawingEditor::uniformFrom (drawingEditor::nextRandom (state)));
    randomState = state;
    switchToDrawShape();
    drawingEditor::finishEdit (processor);
    repaint();
}

void DrawableLfoWidget::smooth()
{
    // The points are copied first, so every new value uses the old neighbours rather than ones
    // already smoothed.
    float old[kCurvePoints];
    for (int i = 0; i < kCurvePoints; ++i)
        old[i] = processor.getLfoCurvePoint (lfoIndex, i);
    for (int i = 0; i < kCurvePoints; ++i)
        processor.setLfoCurvePoint (lfoIndex, i, 0.25f * (old[(i - 1) & 15] + old[(i + 1) & 15]) + 0.5f * old[i]);
    switchToDrawShape();
    drawingEditor::finishEdit (processor);
    repaint();
}

void DrawableLfoWidget::timerCallback()
{
    if (! drawingEditor::timerMayWork (*this))
        return;

    const float phase = drawingEditor::acquireVisualState (processor).lfoPhase[lfoIndex];
    const int counter = processor.stateChangeCounter.load (std::memory_order_relaxed);
    const int shape = currentShape();
    // Phase moves of 0.004 or less are skipped, and shownShape starting at -1 makes the first
    // working tick repaint.
    if (std::abs (phase - shownPhase) > kPhaseRepaintStep || counter != shownStateCounter || shape != shownShape)
    {
        shownPhase = phase;
        shownStateCounter = counter;
        shownShape = shape;
        repaint();
    }
}

} // namespace tinar
