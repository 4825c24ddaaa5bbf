/*
 * Draws the editor's JUCE controls by overriding LookAndFeel_V4 hooks. The constructor fills the
 * colour table, which the V4 defaults and these overrides both read back through findColour.
 * Buttons and sliders pick their variant from the component's style properties via hasStyle. Fonts
 * come from makeFont, and getTypefaceForFont resolves them against the shared bundled-typeface
 * scope before falling back to V4. drawPopupMenuItem and getIdealPopupMenuItemSize share the
 * column constants below, so the width that is measured matches the layout that is drawn. The
 * rotary slider paints its dot or arc scale first, then shadow, body, rim, inner cap, pointer and
 * tip, so each later layer sits on top.
 */
#include "editor/TinarLookAndFeel.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "platform/BundledTypefaces.h"

#include <cmath>

namespace tinar
{

namespace
{
juce::Colour whiteAt (float alpha) { return juce::Colours::white.withAlpha (alpha); }
juce::Colour blackAt (float alpha) { return juce::Colours::black.withAlpha (alpha); }

// A menu item's columns: the inset of its highlight, the tick dot before the text, and after it the
// submenu arrow or a small gap.
constexpr int kMenuItemInset = 4;
// These columns are read both when drawing an item and when measuring its ideal width, so changing
// one value moves the text and widens the menu together.
constexpr int kMenuTickColumn = 20;
constexpr int kMenuArrowColumn = 18;
constexpr int kMenuTrailingGap = 8;

// The ticked flag selects the heavier face; getIdealPopupMenuItemSize always measures with it,
// because it is the wider of the two.
juce::Font menuItemFont (bool ticked) { return makeFont (12.2f, ticked, 0.03f); }

/** The point at `angle` (radians clockwise from 12 o'clock) and `radius` around the centre. */
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    // Screen y grows downward, so y uses minus cos. For example, an angle of pi/2 gives (cx +
    // radius, cy), the 3 o'clock point. This is the same clockwise-from-top convention that JUCE
    // rotary angles and addCentredArc use.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // The ellipse is given by its bounding box, so the box's corner is offset by one radius from
    // the centre.
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // Angles follow the pointOnCircle convention, and callers pass the smaller angle first. The
    // final true starts a new subpath, so the arc is not joined to anything.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    // Rounded caps keep short value arcs from looking square-ended.
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

TinarLookAndFeel::TinarLookAndFeel()
{
    // Fonts that name no face fall back to this bundled light label face.
    setDefaultSansSerifTypefaceName (typefaceNames::labelLight);

    // The button text colours set here are what drawButtonText reads through findColour, unless a
    // button overrides them with its own colours.
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::arrowColourId, Palette::textSecondary);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff12141c));
    setColour (juce::PopupMenu::textColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, whiteAt (0.06f));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::headerTextColourId, Palette::textFaint);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    setColour (juce::Label::textColourId, Palette::textFaint);
    setColour (juce::AlertWindow::backgroundColourId, Palette::dialogBackground);
    setColour (juce::AlertWindow::textColourId, Palette::textPrimary);
    setColour (juce::AlertWindow::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::backgroundColourId, Palette::background);
    setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
}

TinarLookAndFeel::~TinarLookAndFeel() = default;

juce::Typeface::Ptr TinarLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A null result means the font names no bundled face, so V4's normal resolution handles it.
    if (auto face = typefaces->find (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void TinarLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto b = button.getLocalBounds().toFloat();

    // Pressed takes precedence over hover. It draws a slightly stronger wash inset by 1 px on each
    // side; jmax keeps the rectangle non-negative on tiny buttons.
    if (down || highlighted)
    {
        g.setColour (whiteAt (down ? 0.07f : 0.038f));
        g.fillRoundedRectangle (b.getX() + 1.0f, b.getY() + 1.0f, juce::jmax (b.getWidth() - 2.0f, 0.0f),
                                juce::jmax (b.getHeight() - 2.0f, 0.0f), 3.0f);
    }

    if (hasStyle (button, styleProperty::actionUnderline))
    {
        g.setColour (Palette::ink.withAlpha (highlighted ? 0.55f : 0.16f));
        // The underline sits 2 px above the bottom edge and is inset 4 px at each end. The int
        // cast truncates the y, and the line gets brighter on hover.
        g.drawHorizontalLine (static_cast<int> (b.getY() + b.getHeight() - 2.0f), b.getX() + 4.0f, b.getRight() - 4.0f);
    }
}

juce::Font TinarLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The size is fixed whatever the button's height, so a taller button does not get larger text.
    return makeFont (10.6f, false, 0.12f);
}

void TinarLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // Preset-title buttons use a larger font; every other button uses the same font that
    // getTextButtonFont reports.
    const auto font = hasStyle (button, styleProperty::presetTitle) ? makeFont (12.2f, false, 0.04f)
                                                                     : getTextButtonFont (button, button.getHeight());
    const bool on = button.getToggleState();
    auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    // Hovering an off button blends its colour 45% toward the primary text colour. An on button
    // already uses textColourOnId, so it does not change on hover.
    if (highlighted && ! on)
        colour = colour.interpolatedWith (Palette::textPrimary, 0.45f);
    // withAlpha replaces the alpha rather than scaling it, so every disabled button's text ends up
    // at exactly 0.45 opacity.
    if (! button.isEnabled())
        colour = colour.withAlpha (0.45f);

    g.setFont (font);
    const auto text = button.getButtonText();
    const auto b = button.getLocalBounds().toFloat();

    if (hasStyle (button, styleProperty::ledToggle))
    {
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        const float centreY = y + h / 2.0f;
        const float tw = font.getStringWidthFloat (text);
        // Without left alignment, the dot and the text are centred as one group. The text starts
        // 10.9 px after lx, so half the group is tw/2 + 5.45. For example, with x = 0, w = 178 and
        // tw = 60, lx = 89 - 35.45 = 53.55 and the text ends at 124.45, centred on 89. The clamp
        // keeps lx at least 2 px inside the button.
        const float lx = hasStyle (button, styleProperty::ledLeftAlign) ? x + 4.0f
                                                                         : juce::jmax (x + w / 2.0f - (tw / 2.0f + 5.45f), x + 2.0f);
        if (on)
        {
            g.setColour (Palette::accent.withAlpha (0.28f));
            // The 8.8 px halo and the 4.4 px dot share the centre (lx + 2.2, centreY).
            g.fillEllipse (lx - 2.2f, centreY - 4.4f, 8.8f, 8.8f);
            g.setColour (Palette::accent);
            g.fillEllipse (lx, centreY - 2.2f, 4.4f, 4.4f);
        }
        else
        {
            g.setColour (Palette::textSecondary.withAlpha (highlighted ? 0.85f : 0.52f));
            // The off ring has the same centre as the lit dot, so toggling the state does not
            // shift it.
            g.drawEllipse (lx + 0.2f, centreY - 2.0f, 4.0f, 4.0f, 1.0f);
        }

        g.setColour (colour);
        const float textX = lx + 10.9f;
        // The text box is at least 10 px wide and is drawn without an ellipsis, so long text is
        // clipped rather than shortened.
        g.drawText (text, juce::Rectangle<float> (textX, y, juce::jmax (x + w - textX, 10.0f), h),
                    juce::Justification::centredLeft, false);
        return;
    }

    g.setColour (colour);
    // Plain buttons fit their text onto one centred line, inset 2 px on each side.
    g.drawFittedText (text,
                      juce::Rectangle<int> (juce::roundToInt (b.getX()) + 2, juce::roundToInt (b.getY()),
                                            juce::jmax (juce::roundToInt (b.getWidth()) - 4, 0),
                                            juce::jmax (juce::roundToInt (b.getHeight()), 0)),
                      juce::Justification::centred, 1);
}

//==============================================================================
void TinarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (0xff11131a));
    g.setColour (whiteAt (0.1f));
    // Offsetting by half a pixel lands the 1 px border exactly on the outermost pixel rows and
    // columns.
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, static_cast<float> (juce::jmax (width - 1, 0)),
                                        static_cast<float> (juce::jmax (height - 1, 0))),
                1.0f);
}

void TinarLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                          bool hasSubMenu, const juce::String& text, const juce::String&,
                                          const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (whiteAt (0.07f));
        // The separator is a single line across the middle of its row, inset 10 px from each side.
        g.drawHorizontalLine (area.getY() + area.getHeight() / 2, static_cast<float> (area.getX() + 10),
                              static_cast<float> (area.getRight() - 10));
        return;
    }

    // The highlight rectangle is inset 4 px horizontally and 1 px vertically; jmax stops it going
    // negative in very small rows.
    const juce::Rectangle<int> r (area.getX() + kMenuItemInset, area.getY() + 1, juce::jmax (area.getWidth() - 2 * kMenuItemInset, 0),
                                  juce::jmax (area.getHeight() - 2, 0));
    const int cy = r.getY() + r.getHeight() / 2;

    // Disabled items show no hover highlight.
    if (isHighlighted && isActive)
    {
        g.setColour (whiteAt (0.065f));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
    }

    if (isTicked)
    {
        g.setColour (Palette::accent);
        // The tick dot is centred 9 px into the tick column, with a radius of 2.4 px.
        g.fillEllipse (static_cast<float> (r.getX()) + 9.0f - 2.4f, static_cast<float> (cy) - 2.4f, 4.8f, 4.8f);
    }

    // The text colour priority is: disabled is faint; ticked or highlighted is primary; otherwise
    // a brightened secondary colour.
    if (! isActive)
        g.setColour (Palette::textFaint);
    else if (isTicked || isHighlighted)
        g.setColour (Palette::textPrimary);
    else
        g.setColour (Palette::textSecondary.brighter (0.18f));

    g.setFont (menuItemFont (isTicked));
    const int s = hasSubMenu ? kMenuArrowColumn : kMenuTrailingGap;
    // The text fills the space between the tick column and the trailing column. For example, a 200
    // px wide r leaves 200 - 20 - 18 = 162 px with a submenu and 172 px without one.
    g.drawText (text, juce::Rectangle<int> (r.getX() + kMenuTickColumn, r.getY(), juce::jmax (juce::jmax (r.getWidth() - kMenuTickColumn, 0) - s, 0), r.getHeight()),
                juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // The submenu arrow is centred 9 px from the right edge, inside the 18 px arrow column.
        const float ax = static_cast<float> (r.getX() + r.getWidth() - 9);
        const float fcy = static_cast<float> (cy);
        juce::Path arrow;
        arrow.addTriangle (ax - 2.0f, fcy - 3.0f, ax - 2.0f, fcy + 3.0f, ax + 2.5f, fcy);
        g.setColour (isHighlighted ? Palette::accent : Palette::textFaint);
        g.fillPath (arrow);
    }
}

void TinarLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    g.setColour (Palette::textFaint.withAlpha (0.95f));
    g.setFont (makeFont (9.5f, false, 0.18f));
    // Section headers are indented 12 px and drawn in a small, faint font.
    g.drawText (sectionName, juce::Rectangle<int> (area.getX() + 12, area.getY(), juce::jmax (area.getWidth() - 12, 0), area.getHeight()),
                juce::Justification::centredLeft, true);
}

juce::Font TinarLookAndFeel::getPopupMenuFont()
{
    return makeFont (12.0f, false, 0.03f);
}

void TinarLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight)
{
    // V4 supplies the height and a base width; only the width is widened below.
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    if (isSeparator)
        return;
    // The item does not say whether it is ticked or opens a submenu: leave room for both, or the
    // longest preset names lose their last letters.
    const int textWidth = juce::roundToInt (std::ceil (menuItemFont (true).getStringWidthFloat (text)));
    // For example, text measuring 100 px needs at least 8 + 20 + 100 + 18 + 2 = 148 px.
    idealWidth = juce::jmax (idealWidth, 2 * kMenuItemInset + kMenuTickColumn + textWidth + kMenuArrowColumn + 2);
}

//==============================================================================
void TinarLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                     int, int, int, int, juce::ComboBox& box)
{
    // isMouseOver(false) ignores the box's child components, so only the box itself counts as
    // hovered.
    const bool hot = box.isMouseOver (false) || isButtonDown;

    g.setColour (hot ? Palette::ink.withAlpha (0.55f) : whiteAt (0.14f));
    // The underline is the only chrome drawn; with a height of 24 it lands on row 22, because the
    // cast truncates.
    g.drawHorizontalLine (static_cast<int> (static_cast<float> (height) - 1.5f), 2.0f, static_cast<float> (width - 2));

    const float ax = static_cast<float> (width - 9);
    const float cy = static_cast<float> (height) / 2.0f;
    juce::Path arrows;
    // Two opposing triangles 9 px from the right edge, with a 2.8 px gap between their bases, form
    // an up/down chooser mark.
    arrows.addTriangle (ax - 2.4f, cy - 1.4f, ax + 2.4f, cy - 1.4f, ax, cy - 4.2f);
    arrows.addTriangle (ax - 2.4f, cy + 1.4f, ax + 2.4f, cy + 1.4f, ax, cy + 4.2f);
    g.setColour (hot ? Palette::textPrimary : Palette::textFaint.brighter (0.2f));
    g.fillPath (arrows);
}

juce::Font TinarLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (11.6f, false, 0.04f);
}

//==============================================================================
void TinarLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float position, float start, float end, juce::Slider& slider)
{
    const float gw = static_cast<float> (juce::jmax (width - 4, 0));
    const float gh = static_cast<float> (juce::jmax (height - 4, 0));
    // A 2 px margin surrounds the knob, and R is half the smaller side. Below 6 px nothing is
    // drawn at all.
    const float R = juce::jmin (gw, gh) / 2.0f;
    if (R < 6.0f)
        return;

    const float cx = static_cast<float> (x) + 2.0f + gw / 2.0f;
    const float cy = static_cast<float> (y) + 2.0f + gh / 2.0f;
    // va is the value's angle, linear between the rotary start and end angles.
    const float va = start + position * (end - start);

    const bool bipolar = hasStyle (slider, styleProperty::bipolar);
    const bool hero = hasStyle (slider, styleProperty::hero);
    const bool hot = slider.isMouseOverOrDragging (false);
    // Sliders styled bypassZero count as off at the very bottom of their range, which dims every
    // layer below.
    const bool off = hasStyle (slider, styleProperty::bypassZero) && position < 0.002f;
    // Knobs under 15 px radius get a continuous arc instead of the dot scale.
    const bool small = R < 15.0f;

    const float ringR = R - 1.4f;
    // The gap between the scale and the knob grows with size inside a clamped range. For example,
    // R = 30 gives 6.3, clamped to 6.2, so ringR = 28.6 and knobR = 22.4.
    const float inset = juce::jlimit (2.5f, 6.2f, R * 0.21f);
    const float knobR = juce::jmax (ringR - inset, 4.0f);
    // Bipolar arcs start from the middle of the sweep, so both directions away from centre are
    // shown.
    const float a0 = bipolar ? (start + end) / 2.0f : start;

    if (! small)
    {
        // Both counts are odd, so c is an exact middle dot: for 15 dots, c = 7 and last = 14.
        const int n = hero ? 17 : 15;
        const int last = n - 1;
        const int c = n / 2;
        // F is the value expressed in dot-index units: position 0.5 with 15 dots gives F = 7.
        const float F = static_cast<float> (last) * position;

        for (int i = 0; i < n; ++i)
        {
            const float fi = static_cast<float> (i);
            bool lit = false;
            if (! off)
            {
                // Bipolar lights every dot between the centre and F, with a 0.35 tolerance. For
                // example, F = 10 lights dots 7 to 10. When |F - c| is 0.25 or less, only the
                // centre dot lights.
                if (bipolar)
                    lit = fi >= juce::jmin (static_cast<float> (c), F) - 0.35f && fi <= juce::jmax (static_cast<float> (c), F) + 0.35f
                          && (std::abs (F - static_cast<float> (c)) > 0.25f || i == c);
                else
                    lit = fi <= F + 0.35f && position > 0.004f;
            }
            // The two end dots and the centre dot are drawn larger and brighter while unlit, to
            // mark the range.
            const bool major = i == 0 || i == last || i == c;
            const auto centre = pointOnCircle (cx, cy, ringR, start + (fi / static_cast<float> (last)) * (end - start));

            float radius;
            if (lit)
            {
                radius = hero ? 1.5f : 1.32f;
                if (hot)
                    g.setColour (std::abs (fi - F) < 0.65f ? Palette::accent : juce::Colours::white);
                else
                    g.setColour (Palette::ink.withAlpha (0.92f));
            }
            else
            {
                radius = major ? 1.12f : 0.85f;
                g.setColour (whiteAt (major ? 0.24f : 0.11f));
            }
            fillCircle (g, centre, radius);
        }

        // The faint value arc appears only on hover, and only once the value has moved more than
        // 0.02 rad from its origin.
        if (hot && ! off && std::abs (va - a0) > 0.02f)
        {
            g.setColour (Palette::ink.withAlpha (0.24f));
            strokeArc (g, cx, cy, ringR, juce::jmin (a0, va), juce::jmax (a0, va), 1.0f);
        }
    }
    else
    {
        g.setColour (whiteAt (0.14f));
        // Small knobs always show the full track, with the value arc drawn over it.
        strokeArc (g, cx, cy, ringR, start, end, 1.25f);
        if (std::abs (va - a0) > 0.02f)
        {
            g.setColour (hot ? Palette::accent : Palette::ink);
            strokeArc (g, cx, cy, ringR, juce::jmin (a0, va), juce::jmax (a0, va), 1.6f);
        }
    }

    // Shadow, body and rim.
    const float d = juce::jlimit (1.0f, 2.6f, knobR * 0.12f);
    const float sr = knobR * 1.16f;
    // The final true makes this a radial gradient from the offset centre out to radius sr, fading
    // to transparent.
    juce::ColourGradient shadow (blackAt (0.52f), cx, cy + d, juce::Colours::transparentBlack, cx + sr, cy + d, true);
    shadow.addColour (0.68, blackAt (0.22f));
    g.setGradientFill (shadow);
    fillCircle (g, { cx, cy + d }, sr);

    juce::Colour bodyTop (0xff252a36), bodyBottom (0xff181c25);
    // Off takes precedence over hover when choosing the body colours.
    if (off)
        bodyTop = juce::Colour (0xff1e222c), bodyBottom = juce::Colour (0xff161922);
    else if (hot)
        bodyTop = juce::Colour (0xff2b313f), bodyBottom = juce::Colour (0xff1e232e);
    g.setGradientFill (juce::ColourGradient (bodyTop, cx, cy - knobR, bodyBottom, cx, cy + knobR, false));
    fillCircle (g, { cx, cy }, knobR);

    const float rimAlpha = hot ? 0.26f : (off ? 0.12f : 0.17f);
    g.setGradientFill (juce::ColourGradient (whiteAt (rimAlpha), cx, cy - knobR, blackAt (0.45f), cx, cy + knobR, false));
    // Insetting by 0.45 px keeps the 0.95 px stroke inside knobR.
    g.drawEllipse (cx - knobR + 0.45f, cy - knobR + 0.45f, 2.0f * knobR - 0.9f, 2.0f * knobR - 0.9f, 0.95f);

    // The inner cap is drawn only on knobs with a radius of at least 10 px.
    if (knobR >= 10.0f)
    {
        const float k = knobR * 0.62f;
        g.setColour (hot ? juce::Colour (0xff1d222d) : (off ? juce::Colour (0xff151820) : juce::Colour (0xff191d26)));
        fillCircle (g, { cx, cy }, k);
        g.setColour (blackAt (0.32f));
        g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 0.75f);
    }

    // Pointer and tip.
    const auto tip = pointOnCircle (cx, cy, knobR * (small ? 0.56f : 0.68f), va);
    if (! small)
    {
        g.setColour (whiteAt (off ? 0.08f : 0.14f));
        // The pointer line runs from 14% of the radius out to the tip, and only on knobs that are
        // not small.
        g.drawLine (juce::Line<float> (pointOnCircle (cx, cy, knobR * 0.14f, va), tip), 0.85f);
    }

    const float q = hero ? 2.35f : (small ? 1.45f : 1.85f);
    // A hovered or hero knob that is not off gets an accent tip with a translucent halo 1.9 times
    // the tip radius. An off knob keeps a dimmed ink tip with no halo.
    if (hot || hero)
    {
        if (off)
        {
            g.setColour (Palette::ink.withAlpha (hot ? 0.92f : 0.52f));
        }
        else
        {
            g.setColour (Palette::accent.withAlpha (0.24f));
            fillCircle (g, tip, 1.9f * q);
            g.setColour (Palette::accent);
        }
    }
    else
    {
        g.setColour (off ? Palette::ink.withAlpha (0.52f) : Palette::ink);
    }
    fillCircle (g, tip, q);
}

//==============================================================================
juce::Rectangle<int> TinarLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> mouse,
                                                         juce::Rectangle<int> parent)
{
    // Same font as drawTooltip, so the measured width matches the drawn text.
    const auto font = makeFont (12.5f, false, 0.015f);
    // The 24 px padding covers drawTooltip's 10 px text inset on each side, plus slack.
    const int tw = static_cast<int> (font.getStringWidthFloat (tipText)) + 24;
    const int width = juce::jmin (tw, 380);
    const int length = tipText.length();
    // The line count is estimated from the character count: over 105 characters gives 3 lines,
    // over 52 characters or wider than 380 px gives 2. Three is also the most lines drawTooltip
    // will fit.
    const int lines = length > 105 ? 3 : ((length > 52 || tw > 380) ? 2 : 1);
    // Each line takes 18 px, plus 12 px of padding: two lines give 48 px.
    const int height = 18 * lines + 12;

    // The tip goes on the side of the mouse facing the larger part of the parent, then
    // constrainedWithin pulls it fully inside.
    const int x = parent.getX() + parent.getWidth() / 2 < mouse.x ? mouse.x - width - 10 : mouse.x + 10;
    const int y = parent.getY() + parent.getHeight() / 2 < mouse.y ? mouse.y - height - 14 : mouse.y + 16;
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parent);
}

void TinarLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (juce::Colour (0xf8111215));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setColour (Palette::tooltipOutline.withAlpha (0.38f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

    g.setColour (Palette::textPrimary);
    g.setFont (makeFont (12.5f, false, 0.015f));
    // The text is inset 10 px horizontally and 5 px vertically, and fitted on up to 3 centred
    // lines.
    g.drawFittedText (text,
                      juce::Rectangle<int> (10, 5, juce::roundToInt (juce::jmax (w - 20.0f, 0.0f)), juce::roundToInt (juce::jmax (h - 10.0f, 0.0f))),
                      juce::Justification::centred, 3, 0.0f);
}

} // namespace tinar
