// The plug-in's editor window: one canvas, scaled uniformly to whatever size the host gives.
#pragma once

#include "editor/TinarCanvasView.h"
#include "editor/TinarLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tinar
{

class TinarEngineProcessor;

/**
 * Resizable from 672 x 392 to 1920 x 1120 at the canvas's aspect ratio. The canvas always lays
 * itself out in 960 x 560 design units and is drawn through one scale transform, so a resize
 * costs one `setTransform`.
 */
class TinarEngineEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kMinWidth = 672, kMinHeight = 392;
    static constexpr int kMaxWidth = 1920, kMaxHeight = 1120;

    explicit TinarEngineEditor (TinarEngineProcessor& processor);
    ~TinarEngineEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The canvas scale for a window size: the smaller of the two axis factors. */
    static float scaleFor (int width, int height) noexcept;

    TinarCanvasView& getCanvas() noexcept { return canvas; }

private:
    TinarLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    TinarCanvasView canvas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TinarEngineEditor)
};

} // namespace tinar
