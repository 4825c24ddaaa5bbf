// The whole editor in a window, opened on one of its pages, for the tests of the page types.
#pragma once

#include "EditorTestHarness.h"

#include "editor/PaintedText.h"
#include "editor/TinarEngineEditor.h"
#include "processor/TinarEngineProcessor.h"

#include <vector>

namespace tinar::test
{

class CanvasPageTest : public EditorTest
{
protected:
    using ViewMode = TinarCanvasView::ViewMode;

    void SetUp() override
    {
        EditorTest::SetUp();
        processor.prepareToPlay (48000.0, 256);
        editor.reset (static_cast<TinarEngineEditor*> (processor.createEditor()));
        window = std::make_unique<TestWindow> (*editor, TinarCanvasView::kDesignWidth, TinarCanvasView::kDesignHeight);
        ASSERT_TRUE (pumpUntil ([this] { return window->isOnScreen(); }));
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        processor.releaseResources();
        EditorTest::TearDown();
    }

    TinarCanvasView& canvas() { return editor->getCanvas(); }

    /** Opens a page with a real click on its tab. */
    void openPage (ViewMode mode)
    {
        auto& tab = canvas().getTab (mode);
        pointer->click (tab, tab.getLocalBounds().getCentre().toFloat());
        pumpMessages (30);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getValueTreeState().getParameter (id); }
    float raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }
    void setPlain (const char* id, float v) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (v)); }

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

    TinarEngineProcessor processor;
    std::unique_ptr<TinarEngineEditor> editor;
    std::unique_ptr<TestWindow> window;
};

} // namespace tinar::test
