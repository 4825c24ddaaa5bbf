// The MOD page's LFO picture: the waveform of the current shape, the drawn 16-point curve, the phase.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Draws LFO `lfoIndex`'s waveform with a marker at its running phase. A press starts a stroke that
 * writes the curve points under the mouse (filling skipped points on a straight line) and puts the
 * LFO on its Draw shape. A 30 Hz timer repaints when the phase, the shape or the processor's state
 * counter moved, and only while the widget is on screen.
 */
class DrawableLfoWidget : public juce::Component,
                          private juce::Timer
{
public:
    DrawableLfoWidget (TinarEngineProcessor& processor, int lfoIndex, const char* shapeParameterId, const char* oneShotParameterId);
    ~DrawableLfoWidget() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** New random points (RND button). */
    void randomize();

    /** Each point averaged with its neighbours, 1/4 : 1/2 : 1/4, around the loop (SMTH button). */
    void smooth();

    /** Puts the LFO's shape parameter on Draw unless it is there already. */
    void switchToDrawShape();

    /** The curve's height 0..1 at `phase` for shape index `shape` (Draw or any unknown index: the points). */
    float shapeValue (int shape, float phase) const;

    /** The plot area in local coordinates: where the curve lies and where strokes map to points. */
    juce::Rectangle<float> getPlotArea() const;

    float getShownPhase() const noexcept { return shownPhase; }

private:
    void applyMouseAt (juce::Point<float> position);
    int currentShape() const;
    bool isOneShot() const;

    TinarEngineProcessor& processor;
    const int lfoIndex;
    const char* const shapeParameterId;
    const char* const oneShotParameterId;
    float shownPhase = 0.0f;
    int32_t shownStateCounter = 0;
    int32_t shownShape = -1;
    int32_t lastIndex = -1;
    float lastValue = 0.5f;
    uint32_t randomState = 0x51a7f319u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableLfoWidget)
};

} // namespace tinar
