// The colours every editor drawing uses.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tinar::Palette
{

extern const juce::Colour background;       // window, text editors, canvas, update overlay
extern const juce::Colour dialogBackground; // alert windows
extern const juce::Colour panelFill;
extern const juce::Colour outline;          // alert-window and text-editor outline
extern const juce::Colour tooltipOutline;
extern const juce::Colour ink;              // lines, curves, dots, knob arcs, meter segments
extern const juce::Colour accent;           // the blue-violet accent
extern const juce::Colour strikeInk;        // strike, exciter and master knobs; keys and steps
extern const juce::Colour resonanceInk;     // resonance, body and shell knobs; key pressure; 2x ratchets
extern const juce::Colour driveInk;         // drive and nonlinear knobs
extern const juce::Colour chaosInk;         // chaos and random knobs
extern const juce::Colour hotAccent;        // the red accent: panic, the top meter segment, failures
extern const juce::Colour backgroundAlias;
extern const juce::Colour panelFillAlias;
extern const juce::Colour outlineAlias;
extern const juce::Colour inkAlias1;
extern const juce::Colour inkAlias2;
extern const juce::Colour textPrimary;
extern const juce::Colour textSecondary;
extern const juce::Colour textFaint;
extern const juce::Colour shade1;
extern const juce::Colour shade2;
extern const juce::Colour shade3;
extern const juce::Colour shade4;

} // namespace tinar::Palette
