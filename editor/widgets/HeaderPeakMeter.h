// The header's stereo output meter: two columns of ten segments with a falling hold.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Follows the processor's block peaks 25 times a second. A louder peak is taken at once, a quieter
 * one lets the shown level fall by 0.84 per tick; once both sides are silent it repaints one last
 * time and then stays still until signal returns.
 */
class HeaderPeakMeter : public juce::Component,
                        public juce::Timer
{
public:
    explicit HeaderPeakMeter (TinarEngineProcessor& processor);
    ~HeaderPeakMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** One column, lit from the bottom for `level` (linear peak). */
    static void drawChannel (juce::Graphics& g, juce::Rectangle<float> column, float level);

    /** Segments lit for a level: 10 at 0 dB, none at -48 dB and below. */
    static int litSegments (float level);

    float getHeldLeft() const noexcept { return heldLeft; }
    float getHeldRight() const noexcept { return heldRight; }
    bool isIdle() const noexcept { return idle; }

private:
    TinarEngineProcessor& processor;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    bool idle = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderPeakMeter)
};

} // namespace tinar
