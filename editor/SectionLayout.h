// Where the knobs of a titled group go: a grid of cells or one large knob over two small ones.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tinar
{

/** How `layoutSectionGrid` fills a section's area. */
struct GridSpec
{
    int columns = 1;
    int topInset = 0;
    int largestKnob = 0;
    int fixedKnob = 0;         // 0: the knob size follows the cell size, within 42 .. largestKnob
    bool centreLastRow = false; // a short last row is moved to the middle
};

/** Cell bounds for `count` knobs in `area`, in integer design units; empty for no knobs or no columns. */
std::vector<juce::Rectangle<int>> sectionGridCells (juce::Rectangle<int> area, int count, const GridSpec& spec);

/** The hero knob and the two small knobs under it; empty for fewer than three knobs. */
std::vector<juce::Rectangle<int>> heroSectionCells (juce::Rectangle<int> area, int count);

} // namespace tinar
