/*
 * Small helpers the drawing editors share: setUpEditor gives a component its input manner, and
 * timerMayWork gates timer work on visibility. acquireVisualState and rawValue read engine and
 * parameter state, finishEdit pushes an edit into the saved state and tells the host, and
 * frameArea gives the inset frame.
 */
#include "editor/widgets/DrawingEditorSupport.h"

#include "processor/TinarEngineProcessor.h"

namespace tinar::drawingEditor
{

void setUpEditor (juce::Component& component, juce::MouseCursor::StandardCursorType cursor)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    component.setRepaintsOnMouseActivity (true);
    component.setMouseCursor (cursor);
}

bool timerMayWork (const juce::Component& component)
{
    if (! component.isShowing())
        return false;
    const auto* peer = component.getPeer();
    return peer != nullptr && ! peer->isMinimised();
}

const EngineVisualState& acquireVisualState (TinarEngineProcessor& processor)
{
    auto& buffer = processor.engine.visualState;
    // The acquire comes first so that readSlot returns the record it has just taken.
    buffer.acquire();
    return buffer.readSlot();
}

float rawValue (TinarEngineProcessor& processor, const char* parameterId)
{
    const auto* value = processor.getValueTreeState().getRawParameterValue (parameterId);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void finishEdit (TinarEngineProcessor& processor)
{
    processor.storeExtraStateInTree();
    processor.notifyHostStateChanged();
}

juce::Rectangle<float> frameArea (juce::Rectangle<int> bounds)
{
    // Example: bounds (0, 0, 100, 50) give (1, 1, 98, 48). A width or height under 2 clamps to 0
    // instead of going negative.
    return { static_cast<float> (bounds.getX() + 1), static_cast<float> (bounds.getY() + 1),
             static_cast<float> (juce::jmax (bounds.getWidth() - 2, 0)),
             static_cast<float> (juce::jmax (bounds.getHeight() - 2, 0)) };
}

} // namespace tinar::drawingEditor
