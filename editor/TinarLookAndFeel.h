// The editor's look: every JUCE control on the canvas is drawn here, in the palette's colours.
#pragma once

#include "editor/EditorTypefaceScope.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

/**
 * Dark, low-contrast drawing for text buttons (plain, LED toggle, underlined, preset title),
 * popup menus, combo boxes, rotary sliders and tooltips; which style a control gets comes from
 * its style properties (editor/EditorStyle.h). Everything else keeps the V4 drawing with the
 * colours set in the constructor. Clear it from every component that uses it before destroying it.
 */
class TinarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TinarLookAndFeel();
    ~TinarLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    //============================================================================== buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //============================================================================== popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    /** Wide enough for the item's text as drawn: semibold when ticked, after the tick column, before a submenu arrow. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    //============================================================================== combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    //============================================================================== sliders
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    //============================================================================== tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    // Holds the bundled faces and their resolution for as long as any editor look is alive.
    juce::SharedResourcePointer<EditorTypefaceScope> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TinarLookAndFeel)
};

} // namespace tinar
