// Numbers and lists in the saved state's text, written and read the same under every C and C++
// locale: a host or another plug-in may set a comma-decimal one, under which JUCE's own number
// conversions would write "3,2" and read it back as 3.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tinar
{

/** The shortest text that reads back as exactly `value` (as a float when it is one). */
juce::String formatStateNumber (double value);

/** Fixed notation with three decimals, never an exponent: 0.5 gives "0.500". */
juce::String formatFixed3 (float value);

/**
    A number held in a state property: a numeric var, or a text that is a plain decimal number
    as a whole (blanks around it allowed). Nothing for "nan", "inf", an overflowing value, any
    other text or a var of another kind.
*/
std::optional<double> readStateNumber (const juce::var& value);

/** As readStateNumber, and only when the number is whole and fits an int ("3.5" and "abc" give nothing). */
std::optional<int> readStateWholeNumber (const juce::var& value);

/**
    Fills 16 floats from a comma-separated list, each entry clamped to lo..hi. An empty text, or
    a list shorter than 16, gives the defaults of the missing entries; an entry that is no number
    reads as 0, one that is a number but not finite ("nan", "inf", "1e999") takes its default.
*/
void parseFloatList16 (const juce::String& text, float* dest, const float* defaults, float lo, float hi);

/** 16 step ratchet counts from a comma-separated list of whole numbers, each clamped to 1..3; missing entries are 1. */
void parseRatchetList16 (const juce::String& text, uint8_t* dest);

} // namespace tinar
