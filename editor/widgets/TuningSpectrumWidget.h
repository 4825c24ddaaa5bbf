// The TUNE page's picture of the scale: each shown key's deviation from 12-TET as a bar.
#pragma once

#include "processor/TuningSpectrum.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Draws the processor's tuning spectrum: a bar per key from the zero line, capped in the accent,
 * with value and note labels; keys the tuning leaves out show a cross. It takes no clicks, and the
 * caption is the canvas's to draw.
 */
class TuningSpectrumWidget : public juce::Component
{
public:
    explicit TuningSpectrumWidget (TinarEngineProcessor& processor);
    ~TuningSpectrumWidget() override;

    void paint (juce::Graphics&) override;

    /** Where everything of one spectrum goes in `bounds`, so the drawing can be checked by number. */
    struct Plan
    {
        struct Text
        {
            juce::String text;
            juce::Rectangle<int> box;
        };

        struct Bar
        {
            float centreX = 0.0f;
            bool available = false, root = false;
            bool dot = false;                   // deviation too small for a bar: a dot on the zero line
            juce::Rectangle<float> body, cap;   // the bar and its accent cap (not for dots)
            juce::Rectangle<float> dotArea;
            bool hasValueLabel = false, hasNoteLabel = false;
            Text value, note;
        };

        bool visible = false;        // false: too small, nothing at all is drawn
        juce::Rectangle<float> frame; // the corner brackets
        juce::Rectangle<float> plot;
        float zeroY = 0.0f, half = 0.0f, slot = 0.0f, barWidth = 0.0f;
        float valueFontSize = 0.0f, noteFontSize = 0.0f;
        float rangeCents = 50.0f;
        Text topScale, zeroScale, bottomScale;
        std::vector<Bar> bars;
    };

    static Plan plan (const TuningSpectrum& spectrum, juce::Rectangle<int> bounds);

    /** A deviation as its label shows it: whole cents, halves away from zero, "+" when positive. */
    static juce::String valueText (float deviationCents);

private:
    TinarEngineProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningSpectrumWidget)
};

} // namespace tinar
