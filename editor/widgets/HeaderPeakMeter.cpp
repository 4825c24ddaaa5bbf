/*
 * Shows the processor's left and right peak levels as two segmented columns. The 25 Hz timer reads
 * the atomic peaks, folds each into its held level through held(), and repaints. paint splits the
 * width into two columns, and drawChannel lights segments from the bottom by litSegments. The idle
 * flag lets one repaint through after both levels drop below kSilent, then holds repaints back
 * until signal returns.
 */
#include "editor/widgets/HeaderPeakMeter.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "processor/TinarEngineProcessor.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr int kTimerHz = 25;
constexpr float kFall = 0.84f;          // per tick: about 1.5 dB per 40 ms
constexpr float kSilent = 0.0001f;
constexpr float kFloorDb = 48.0f;       // the bottom of the scale
constexpr int kSegments = 10;
constexpr float kSegmentGap = 1.2f;
constexpr float kColumnGap = 2.5f;

// A higher peak replaces the shown level; otherwise the shown level decays. Shown 0.5 with peak
// 0.2 gives 0.42.
float held (float shown, float peak)
{
    return peak > shown ? peak : shown * kFall;
}
} // namespace

HeaderPeakMeter::HeaderPeakMeter (TinarEngineProcessor& p) : processor (p)
{
    setWantsKeyboardFocus (false);
    startTimerHz (kTimerHz);
}

HeaderPeakMeter::~HeaderPeakMeter()
{
    stopTimer();
}

void HeaderPeakMeter::timerCallback()
{
    if (! isShowingOnScreen (*this))
        return;

    heldLeft = held (heldLeft, processor.peakLeft.load (std::memory_order_relaxed));
    heldRight = held (heldRight, processor.peakRight.load (std::memory_order_relaxed));
    if (heldLeft < kSilent && heldRight < kSilent)
    {
        if (idle)
            return;
        idle = true;
    }
    else
    {
        idle = false;
    }
    repaint();
}

int HeaderPeakMeter::litSegments (float level)
{
    // Maps decibels linearly from -48 to 0 onto 0..1. Level 0.1 (-20 dB) gives 1 - 20/48 = 0.58,
    // so 6 segments. The 0.00001 floor keeps log10 away from zero.
    const float d = juce::jlimit (0.0f, 1.0f, 1.0f + 20.0f * std::log10 (juce::jmax (level, 0.00001f)) / kFloorDb);
    return (int) std::lround (kSegments * d);
}

void HeaderPeakMeter::drawChannel (juce::Graphics& g, juce::Rectangle<float> column, float level)
{
    const int lit = litSegments (level);
    // 10.8 is the nine gaps of 1.2 between ten segments, so each segment gets a tenth of the
    // height left over, never under 1.3 px.
    const float sh = juce::jmax ((column.getHeight() - 10.8f) * 0.1f, 1.3f);
    for (int i = 0; i < kSegments; ++i)
    {
        const float top = column.getBottom() - (float) (i + 1) * sh - (float) i * kSegmentGap;
        if (i >= lit)
            g.setColour (juce::Colours::white.withAlpha (0.16f));
        else if (i == 9)
            g.setColour (Palette::hotAccent);
        else if (i >= 7)
            g.setColour (Palette::accent);
        else
            g.setColour (Palette::ink.withAlpha (0.92f));
        g.fillRect (column.getX(), top, column.getWidth(), sh);
    }
}

void HeaderPeakMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float ch = juce::jmax (b.getHeight() - 2.0f, 0.0f);
    // Each column gets half the width left after the 2.5 gap and a half-pixel edge. Width 20 gives
    // columns 8.25 wide, with the right column starting at 11.25.
    const float e = (juce::jmax (b.getWidth() - 1.0f, 0.0f) - kColumnGap) / 2.0f;
    const float cw = juce::jmax (e, 0.0f);
    drawChannel (g, { b.getX() + 0.5f, b.getY() + 1.0f, cw, ch }, heldLeft);
    drawChannel (g, { b.getX() + 0.5f + e + kColumnGap, b.getY() + 1.0f, cw, ch }, heldRight);
}

} // namespace tinar
