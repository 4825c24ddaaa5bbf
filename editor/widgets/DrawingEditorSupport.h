// What the three drawing editors (LFO curve, additive bars, step lane) share.
#pragma once

#include "engine/EngineVisualState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tinar
{

class TinarEngineProcessor;

namespace drawingEditor
{
    /** The editors' common manner: no keyboard focus, repainted on hover, with the given cursor. */
    void setUpEditor (juce::Component& component, juce::MouseCursor::StandardCursorType cursor);

    /** True when the component is on screen in a window that is not minimised: only then may a timer work. */
    bool timerMayWork (const juce::Component& component);

    /** Takes the newest display record the engine published and returns it, read in place.
        Message thread only; every reader there shares the one read slot. */
    const EngineVisualState& acquireVisualState (TinarEngineProcessor& processor);

    /** The parameter's plain value, 0 when the processor has no such parameter. */
    float rawValue (TinarEngineProcessor& processor, const char* parameterId);

    /** Ends an edit: the arrays go into the state tree, and the host hears that its project changed. */
    void finishEdit (TinarEngineProcessor& processor);

    /** The frame every editor brackets: its bounds inset by one pixel. */
    juce::Rectangle<float> frameArea (juce::Rectangle<int> bounds);

    /** The shared 32-bit xorshift step (13, 17, 5). */
    inline uint32_t nextRandom (uint32_t& state) noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** 0..1 from a generator state: its low 16 bits. */
    inline float uniformFrom (uint32_t state) noexcept
    {
        return static_cast<float> (state & 0xffffu) / 65535.0f;
    }
} // namespace drawingEditor

} // namespace tinar
