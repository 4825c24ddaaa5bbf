// The ARP page's step lane: a velocity (0 = rest) and a ratchet count for each of 16 steps.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Each step is a cell with a velocity bar over a ratchet box. Drawing in the cells sets velocities
 * (the right button draws rests); a click on a ratchet box steps it 1x, 2x, 3x, 1x. A 30 Hz timer
 * lights the step the arpeggiator is playing and repaints when the lane changed elsewhere.
 */
class ArpStepGridWidget : public juce::Component,
                          private juce::Timer
{
public:
    enum Pattern { init = 0, roll, cascade, poly, random };

    explicit ArpStepGridWidget (TinarEngineProcessor& processor);
    ~ArpStepGridWidget() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Writes one of the preset lanes (anything above `random` is `random`). */
    void applyPattern (int pattern);

    /** Step i's cell (velocity area) and ratchet box, in local coordinates. */
    juce::Rectangle<float> getCellArea (int step) const;
    juce::Rectangle<float> getRatchetArea (int step) const;

    /** The lit step, -1 when none. */
    int getPlayingStep() const noexcept { return playingStep; }

    /** Velocities below this are drawn as rests. */
    static constexpr float restBelow = 0.07f;

private:
    struct Layout
    {
        float gl, gt, slot, gh, ch, cw, ry;
        float cellLeft (int i) const { return gl + static_cast<float> (i) * slot + 3.0f; }
    };
    Layout layout() const;
    int stepAt (float x) const;
    void adjustStepAt (const juce::MouseEvent&);

    TinarEngineProcessor& processor;
    int32_t playingStep = -1;
    int32_t shownStateCounter = 0;
    bool velocityDrag = false;
    uint32_t randomState = 0x8831a9e1u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArpStepGridWidget)
};

} // namespace tinar
