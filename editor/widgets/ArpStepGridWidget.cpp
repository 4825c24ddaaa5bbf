/*
 * Edits the processor's 16-step arpeggiator lane, a velocity and a ratchet count per step, and
 * paints it. layout derives every cell and ratchet box from the local bounds, and stepAt,
 * adjustStepAt and paint use the same 9-unit inset and sixteenth slots, so clicks land on what is
 * drawn. A press in the upper area starts a velocity drag that writes on each move and calls
 * finishEdit at release or in the destructor. A press lower down cycles one ratchet and finishes
 * at once. applyPattern overwrites the whole lane, and a 30 Hz timer repaints when the playing
 * step or the state counter changes.
 */
#include "editor/widgets/ArpStepGridWidget.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/widgets/DrawingEditorSupport.h"
#include "engine/SoundParams.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
constexpr float kInset = 9.0f;          // grid inset on every side
constexpr float kRatchetHeight = 24.0f;
constexpr float kSilentBelow = 0.02f;   // the arpeggiator plays nothing at or below this

constexpr float kCascade[kArpSteps] = { 1.0f, 0.86f, 0.72f, 0.56f, 0.0f, 0.92f, 0.78f, 0.62f,
                                        0.0f, 0.96f, 0.84f, 0.7f, 0.54f, 0.4f, 0.0f, 0.82f };
} // namespace

ArpStepGridWidget::ArpStepGridWidget (TinarEngineProcessor& p) : processor (p)
{
    drawingEditor::setUpEditor (*this, juce::MouseCursor::PointingHandCursor);
    startTimerHz (30);
}

ArpStepGridWidget::~ArpStepGridWidget()
{
    stopTimer();
    // Closed in the middle of a drag there is no mouse-up: finish the edit the press began.
    if (velocityDrag)
        drawingEditor::finishEdit (processor);
}

ArpStepGridWidget::Layout ArpStepGridWidget::layout() const
{
    const auto b = getLocalBounds();
    Layout l;
    l.gl = static_cast<float> (b.getX()) + kInset;
    l.gt = static_cast<float> (b.getY()) + kInset;
    // Each slot is a sixteenth of the width left after both insets, so a widget 178 wide gives
    // 10-unit slots.
    l.slot = static_cast<float> (juce::jmax (b.getWidth() - 18, 0)) / 16.0f;
    l.gh = static_cast<float> (juce::jmax (b.getHeight() - 18, 0));
    // Cells stop 28 units above the grid bottom, which leaves room for the 24-unit ratchet row and
    // a gap.
    l.ch = juce::jmax (l.gh - 28.0f, 0.0f);
    l.cw = juce::jmax (l.slot - 6.0f, 4.0f);
    // The ratchet row ends at the grid bottom; a grid shorter than 24 units starts it at the grid
    // top.
    l.ry = l.gt + l.gh - juce::jmin (l.gh, kRatchetHeight);
    return l;
}

juce::Rectangle<float> ArpStepGridWidget::getCellArea (int step) const
{
    const auto l = layout();
    return { l.cellLeft (step), l.gt, l.cw, l.ch };
}

juce::Rectangle<float> ArpStepGridWidget::getRatchetArea (int step) const
{
    const auto l = layout();
    return { l.cellLeft (step), l.ry, l.cw, kRatchetHeight };
}

int ArpStepGridWidget::stepAt (float x) const
{
    const auto b = getLocalBounds();
    // Width is at least 1, so a collapsed widget never divides by zero. For example, width 178
    // gives 160, and x 34 gives (34 - 9) / 160 * 16 = 2.5, which is step 2.
    const float width = static_cast<float> (juce::jmax (juce::jmax (b.getWidth() - 18, 0), 1));
    return juce::jlimit (0, 15, static_cast<int> ((x - (static_cast<float> (b.getX()) + kInset)) / width * 16.0f));
}

//==============================================================================
void ArpStepGridWidget::mouseDown (const juce::MouseEvent& e)
{
    const auto b = getLocalBounds();
    // Presses more than 17 units above the grid bottom edit velocities; in a widget 120 tall that
    // line lies 85 units below the top.
    if (e.position.y < static_cast<float> (b.getY() + juce::jmax (b.getHeight() - 18, 0) - 17))
    {
        velocityDrag = true;
        adjustStepAt (e);
        return;
    }

    velocityDrag = false;
    const int step = stepAt (e.position.x);
    // A stored 4 (from a factory lane) steps on to 2 like a 1 would.
    const int r = processor.getArpStepRatchet (step);
    // Cycles 1, 2, 3 and back to 1; a stored 0 becomes 1.
    processor.setArpStepRatchet (step, static_cast<uint8_t> (r % 3 + 1));
    // A ratchet click is a whole edit, so it finishes at once, with velocityDrag left false for
    // mouseUp.
    drawingEditor::finishEdit (processor);
    repaint();
}

void ArpStepGridWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (velocityDrag)
        adjustStepAt (e);
}

void ArpStepGridWidget::mouseUp (const juce::MouseEvent&)
{
    // Only an edit begun by a velocity drag is finished here; ratchet clicks finished theirs on
    // press.
    if (! velocityDrag)
        return;
    velocityDrag = false;
    drawingEditor::finishEdit (processor);
}

void ArpStepGridWidget::adjustStepAt (const juce::MouseEvent& e)
{
    const auto b = getLocalBounds();
    const int step = stepAt (e.position.x);
    float v = 0.0f;
    if (! e.mods.isRightButtonDown())
    {
        // c equals the layout's cell height, and dividing by c - 14 matches the bar scale paint
        // uses. With height 120, c is 74, so a mouse 30 units above the cell bottom gives 30 / 60
        // = 0.5.
        const float c = static_cast<float> (juce::jmax (juce::jmax (b.getHeight() - 18, 0) - 28, 0));
        v = juce::jlimit (0.0f, 1.0f, (static_cast<float> (b.getY()) + kInset + c - e.position.y) / juce::jmax (c - 14.0f, 8.0f));
        // Small values snap to an exact rest, so a stroke along the bottom clears steps.
        if (v < restBelow)
            v = 0.0f;
    }
    processor.setArpStepVelocity (step, v);
    repaint();
}

void ArpStepGridWidget::applyPattern (int pattern)
{
    uint32_t state = randomState ^ juce::Time::getMillisecondCounter();
    const int chosen = juce::jlimit (0, static_cast<int> (random), pattern);
    for (int i = 0; i < kArpSteps; ++i)
    {
        float velocity = 0.0f;
        int ratchet = 1;
        switch (chosen)
        {
            case init:
                // Steps 0, 4, 8 and 12 get 0.96, the other even steps 0.84, and odd steps 0.72.
                velocity = i % 4 == 0 ? 0.96f : (i % 2 != 0 ? 0.72f : 0.84f);
                break;
            case roll:
                velocity = i % 2 == 0 ? 0.95f : 0.76f;
                ratchet = (i == 3 || i == 11 || i == 15) ? 2 : 1;
                break;
            case cascade:
                velocity = kCascade[i];
                ratchet = i == 9 ? 2 : 1;
                break;
            case poly:
                // Multiples of 3 (0, 3, ... 15) are accented, steps 5 and 10 rest, and all others
                // play at 0.68.
                velocity = i % 3 == 0 ? 0.98f : (i % 5 == 0 ? 0.0f : 0.68f);
                ratchet = (i == 6 || i == 14) ? 3 : 1;
                break;
            default:
            {
                const uint32_t x = drawingEditor::nextRandom (state);
                const float u = drawingEditor::uniformFrom (x);
                // Draws under 0.16 become rests; the rest map to 0.35 and up.
                velocity = u >= 0.16f ? 0.35f + 0.65f * u : 0.0f;
                // The ratchet is 2 when the low three bits of the raw draw are zero, otherwise 3
                // when its low four bits equal 1, otherwise 1.
                ratchet = (x & 7u) == 0 ? 2 : ((x & 15u) == 1 ? 3 : 1);
                break;
            }
        }
        processor.setArpStepVelocity (i, velocity);
        processor.setArpStepRatchet (i, static_cast<uint8_t> (ratchet));
    }
    // The advanced state is kept, so the next random press carries on from it after the time is
    // mixed in again.
    randomState = state;
    drawingEditor::finishEdit (processor);
    repaint();
}

//==============================================================================
void ArpStepGridWidget::paint (juce::Graphics& g)
{
    const auto l = layout();
    drawCornerBrackets (g, drawingEditor::frameArea (getLocalBounds()), 5.0f, isMouseOverOrDragging() ? 0.34f : 0.18f);

    const int numberY = static_cast<int> (l.gt + 1.0f);
    for (int i = 0; i < kArpSteps; ++i)
    {
        const float vel = processor.getArpStepVelocity (i);
        const int r = processor.getArpStepRatchet (i);
        const bool playing = i == playingStep;
        const bool beat = i % 4 == 0;
        const float cx = l.cellLeft (i);
        const juce::Rectangle<float> cell (cx, l.gt, l.cw, l.ch);

        g.setColour (playing ? Palette::accent.withAlpha (0.14f) : juce::Colours::white.withAlpha (beat ? 0.045f : 0.02f));
        g.fillRoundedRectangle (cell, 3.0f);

        if (vel > kSilentBelow)
        {
            // Bar height scales over the cell height less 14 units, the same span adjustStepAt
            // divides by, with a 4-unit minimum so quiet steps stay visible.
            const float bh = juce::jmax ((l.ch - 14.0f) * vel, 4.0f);
            const float by = l.gt + l.ch - bh;
            const float bw = juce::jmax (l.cw - 6.0f, 2.0f);
            g.setColour (playing ? Palette::accent.withAlpha (0.88f) : Palette::strikeInk.withAlpha (0.45f + 0.45f * vel));
            g.fillRoundedRectangle (cx + 3.0f, by, bw, bh, 2.0f);
            g.setColour (playing ? Palette::textPrimary : Palette::strikeInk.brighter (0.25f));
            g.fillRect (cx + 3.0f, by, bw, 2.0f);
        }
        else
        {
            g.setColour (Palette::textFaint.withAlpha (0.45f));
            g.setFont (makeMonoFont (7.8f, false, 0.0f));
            g.drawText ("REST", cell, juce::Justification::centred, false);
        }

        g.setFont (makeMonoFont (7.5f, playing || beat, 0.0f));
        g.setColour (playing ? Palette::accent : (beat ? Palette::textSecondary : Palette::textFaint));
        g.drawText (juce::String (i + 1), juce::Rectangle<int> (static_cast<int> (cx), numberY, static_cast<int> (l.cw), 11),
                    juce::Justification::centred, false);

        // A stored 4 is played as 3 and drawn like one.
        const auto k = r <= 1 ? Palette::textFaint.withAlpha (0.55f) : (r == 2 ? Palette::resonanceInk : Palette::accent);
        const juce::Rectangle<float> box (cx, l.ry, l.cw, kRatchetHeight);
        g.setColour (k.withAlpha (r <= 1 ? 0.05f : 0.16f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (k);
        g.setFont (makeMonoFont (8.4f, r > 1, 0.02f));
        g.drawText (juce::String (r) + "x", box, juce::Justification::centred, false);
    }
}

void ArpStepGridWidget::timerCallback()
{
    if (! drawingEditor::timerMayWork (*this))
        return;
    const int step = drawingEditor::acquireVisualState (processor).arpStep;
    const int counter = processor.stateChangeCounter.load (std::memory_order_relaxed);
    // Both values are compared, so a moving playhead repaints even while the lane itself is
    // unchanged.
    if (step != playingStep || counter != shownStateCounter)
    {
        playingStep = step;
        shownStateCounter = counter;
        repaint();
    }
}

} // namespace tinar
