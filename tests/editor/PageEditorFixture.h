// A prepared processor with its editor open in a window, for the tests of the page types and of
// what the canvas does with tuning files.
#pragma once

#include "EditorTestHarness.h"

#include "editor/PaintedText.h"
#include "editor/TinarEngineEditor.h"
#include "processor/TinarEngineProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tinar::test
{

struct PageEditorFixture : EditorTest
{
    using ViewMode = TinarCanvasView::ViewMode;

    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    TinarEngineProcessor processor;
    std::unique_ptr<TinarEngineEditor> editor;
    std::unique_ptr<TestWindow> window;

    void SetUp() override
    {
        EditorTest::SetUp();
        processor.prepareToPlay (kRate, kBlock);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor.releaseResources();
        EditorTest::TearDown();
    }

    void openEditor (int width = 960, int height = 560)
    {
        editor.reset (static_cast<TinarEngineEditor*> (processor.createEditor()));
        window = std::make_unique<TestWindow> (*editor, width, height);
    }

    void closeEditor()
    {
        window.reset();
        editor.reset();
    }

    TinarCanvasView& canvas() { return editor->getCanvas(); }

    void showPage (TinarCanvasView::ViewMode mode)
    {
        if (canvas().getViewMode() != mode)
            pointer->click (canvas(), canvas().getTab (mode).getBounds().getCentre().toFloat());
        pumpMessages (30);
    }

    /** Clicks the centre of a control on the canvas with the real pointer. */
    void clickOn (juce::Component& c) { pointer->click (canvas(), c.getBounds().getCentre().toFloat()); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.getValueTreeState().getParameter (id); }
    float plain (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    float raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }
    void setPlain (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    /** Every text either fits its box with the bundled fonts or is drawn shortened to an ellipsis;
        returns the shortened ones. */
    static juce::StringArray expectTextsFitOrEllipsis (const std::vector<PaintedText>& texts)
    {
        juce::StringArray shortened;
        for (const auto& t : texts)
        {
            const auto font = t.font();
            const float width = font.getStringWidthFloat (t.text);
            EXPECT_LE (font.getHeight(), static_cast<float> (t.box.getHeight())) << t.text;
            if (width <= static_cast<float> (t.box.getWidth()))
                continue;
            // Too wide: the drawn line must end in the ellipsis within the box.
            juce::GlyphArrangement glyphs;
            glyphs.addCurtailedLineOfText (font, t.text, 0.0f, 0.0f, static_cast<float> (t.box.getWidth()), true);
            const int n = glyphs.getNumGlyphs();
            EXPECT_TRUE (n > 0 && glyphs.getGlyph (n - 1).getCharacter() == '.') << t.text << " is cut without an ellipsis";
            EXPECT_LE (n > 0 ? glyphs.getGlyph (n - 1).getRight() : 0.0f, static_cast<float> (t.box.getWidth()) + 0.5f) << t.text;
            shortened.add (t.text);
        }
        return shortened;
    }

    Signal render (double seconds, juce::MidiBuffer midi = {}) { return renderBlocks (processor, kBlock, kRate, seconds, std::move (midi)); }

    static double equalTemperedHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    /** The pitch `note` sounds at, struck alone and measured near its 12-TET frequency (+-5 %). */
    double soundingHz (int note)
    {
        // A voice still ringing with the note would be struck again at the pitch it started with.
        processor.requestPanic();
        render (0.1);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
        const auto sound = render (0.8, midi);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        render (0.05, off);
        const auto tail = Signal (sound.begin() + static_cast<long> (0.2 * kRate), sound.end());
        const double et = equalTemperedHz (note);
        return dominantFrequencyHz (tail, kRate, 0.95 * et, 1.05 * et);
    }

    /** How far `note` sounds from 12-TET at 440 Hz, in cents. */
    double centsFromStandard (int note) { return centsBetween (soundingHz (note), equalTemperedHz (note)); }
};

} // namespace tinar::test
