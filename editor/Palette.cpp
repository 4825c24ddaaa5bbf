/*
 * Defines each editor colour as a fixed constant. strikeInk, resonanceInk, driveInk and chaosInk,
 * plus the alias constants, are copied from earlier definitions rather than given values of their
 * own.
 */
#include "editor/Palette.h"

namespace tinar::Palette
{

// Defined in this order within one file, so a copy is always made after the colour it copies.
const juce::Colour background { 0xff0e1015 };
const juce::Colour dialogBackground { 0xff151820 };
const juce::Colour panelFill { 0xff191d26 };
const juce::Colour outline { 0xff282d3a };
const juce::Colour tooltipOutline { 0xff232833 };
const juce::Colour ink { 0xffebe8e1 };
const juce::Colour accent { 0xff848ef5 };
// These four copy ink, so they draw identically. Giving one its own value separates it from ink.
const juce::Colour strikeInk { ink };
const juce::Colour resonanceInk { ink };
const juce::Colour driveInk { ink };
const juce::Colour chaosInk { ink };
const juce::Colour hotAccent { 0xffe55b4d };
// Each alias copies the constant above it and changes only if that constant does.
const juce::Colour backgroundAlias { background };
const juce::Colour panelFillAlias { panelFill };
const juce::Colour outlineAlias { outline };
const juce::Colour inkAlias1 { ink };
const juce::Colour inkAlias2 { ink };
const juce::Colour textPrimary { 0xfff2f0ea };
const juce::Colour textSecondary { 0xff969daa };
const juce::Colour textFaint { 0xff606776 };
const juce::Colour shade1 { 0xff0a0c10 };
const juce::Colour shade2 { 0xff242934 };
const juce::Colour shade3 { 0xff222632 };
const juce::Colour shade4 { 0xff181b24 };

} // namespace tinar::Palette
