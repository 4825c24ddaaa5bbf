/*
 * Shows the canvas at its fixed 960 x 560 design size and scales the whole canvas to fit the
 * editor window. The constructor locks resizing to the design aspect ratio. resized() then applies
 * one scale factor as a transform.
 */
#include "editor/TinarEngineEditor.h"

#include "editor/Palette.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
constexpr int kTooltipDelayMs = 600;
} // namespace

TinarEngineEditor::TinarEngineEditor (TinarEngineProcessor& p)
    : juce::AudioProcessorEditor (p),
      tooltipWindow (this, kTooltipDelayMs),
      canvas (p, lookAndFeel)
{
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (false);
    setOpaque (true);
    addAndMakeVisible (canvas);

    setResizable (true, true);
    // Width and height are locked to 960:560, so the two factors in scaleFor normally match.
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio (static_cast<double> (TinarCanvasView::kDesignWidth) / TinarCanvasView::kDesignHeight);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    setSize (TinarCanvasView::kDesignWidth, TinarCanvasView::kDesignHeight);
}

TinarEngineEditor::~TinarEngineEditor()
{
    // Clears the look-and-feel before the lookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
}

float TinarEngineEditor::scaleFor (int width, int height) noexcept
{
    // The smaller factor keeps the whole canvas inside the window. For example, 1200 x 560 gives
    // min(1.0, 1.25) = 1.0.
    return juce::jmin (static_cast<float> (height) * (1.0f / TinarCanvasView::kDesignHeight),
                       static_cast<float> (width) * (1.0f / TinarCanvasView::kDesignWidth));
}

void TinarEngineEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void TinarEngineEditor::resized()
{
    canvas.setTransform (juce::AffineTransform::scale (scaleFor (getWidth(), getHeight())));
    // The bounds stay in design units because the transform does all the scaling.
    canvas.setBounds (0, 0, TinarCanvasView::kDesignWidth, TinarCanvasView::kDesignHeight);
}

} // namespace tinar
