/*
 * Computes knob cell rectangles for a titled section, either as a row-major grid with a fixed or
 * fitted knob size, or as one large knob above two small ones. Both functions return an empty
 * vector when there is nothing to place.
 */
#include "editor/SectionLayout.h"

namespace tinar
{

namespace
{
constexpr int kSmallestComputedKnob = 42;
constexpr int kWidestCell = 74;
constexpr int kHeroTitleBand = 16;
constexpr int kHeroBand = 92;
constexpr int kHeroWidth = 82, kHeroHeight = 86;
constexpr int kSmallWidth = 64, kSmallHeight = 70;
constexpr int kHeroGap = 4;
} // namespace

std::vector<juce::Rectangle<int>> sectionGridCells (juce::Rectangle<int> area, int count, const GridSpec& spec)
{
    std::vector<juce::Rectangle<int>> cells;
    if (count < 1 || spec.columns < 1)
        return cells;

    const int columns = spec.columns;
    const int top = area.getY() + spec.topInset;
    const int available = juce::jmax (area.getHeight() - spec.topInset, 0);
    const int rows = (count + columns - 1) / columns;
    const int cw = area.getWidth() / columns;
    // The area is divided evenly, e.g. 206 by 198 with two columns, four knobs and a 24 inset
    // gives cw 103, two rows and rh 87.
    const int rh = available / rows;

    int k = spec.fixedKnob;
    if (k <= 0)
    {
        // The upper limit is tested first, so a largest size below 42 wins.
        k = juce::jmin (rh - 2, cw - 4);
        if (k > spec.largestKnob)
            k = spec.largestKnob;
        else if (k < kSmallestComputedKnob)
            k = kSmallestComputedKnob;
    }
    const int ch = juce::jmin (k + 6, rh);
    // Cells are at least 74 wide but never wider than the column less 2.
    const int cwid = juce::jmin (juce::jmax (k, kWidestCell), cw - 2);

    const int lastRow = rows - 1;
    const int inLastRow = count - lastRow * columns;
    for (int i = 0; i < count; ++i)
    {
        const int r = i / columns, c = i % columns;
        // Five knobs in three columns of 92 leave two in the last row, which is shifted right by
        // 46.
        const int shift = (spec.centreLastRow && r == lastRow && inLastRow < columns) ? ((columns - inLastRow) * cw) / 2 : 0;
        cells.emplace_back (c * cw + (cw - cwid) / 2 + area.getX() + shift, r * rh + (rh - ch) / 2 + top, cwid, ch);
    }
    return cells;
}

std::vector<juce::Rectangle<int>> heroSectionCells (juce::Rectangle<int> area, int count)
{
    std::vector<juce::Rectangle<int>> cells;
    if (count < 3)
        return cells;

    const int x = area.getX(), w = area.getWidth();
    const int top = area.getY() + kHeroTitleBand;
    const int available = juce::jmax (area.getHeight() - kHeroTitleBand, 0);
    const int heroBand = juce::jmin (available, kHeroBand);
    cells.emplace_back (x + (w - kHeroWidth) / 2, top + (heroBand - kHeroHeight) / 2, kHeroWidth, kHeroHeight);

    // The gap shrinks when less than 4 units remain below the hero band.
    const int gap = juce::jmin (available - heroBand, kHeroGap);
    const int y2 = top + heroBand + gap + (available - heroBand - gap - kSmallHeight) / 2;
    const int half = w / 2;
    cells.emplace_back (x + (half - kSmallWidth) / 2, y2, kSmallWidth, kSmallHeight);
    cells.emplace_back (x + half + (w - half - kSmallWidth) / 2, y2, kSmallWidth, kSmallHeight);
    return cells;
}

} // namespace tinar
