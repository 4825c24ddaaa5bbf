// The FX page on the canvas: the five sections' knob cells, the three toggles and their
// parameters, and its painted titles, in a real window driven by the pointer.
#include "PageEditorFixture.h"

#include "editor/EditorStyle.h"
#include "editor/FxPage.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

namespace tinar::test
{
namespace
{
using Rect = juce::Rectangle<int>;
using Section = FxPage::Section;

// Uses PageEditorFixture's window, pointer and parameter helpers; page() reaches the FX page
// inside the canvas.
class FxPageTest : public PageEditorFixture
{
protected:
    FxPage& page() { return canvas().getFxPage(); }
};

// Builds equal-size rectangles at the given corners: cells(70, 58, {{19, 122}}) gives {19, 122,
// 70, 58}.
std::vector<Rect> cells (int w, int h, std::initializer_list<juce::Point<int>> origins)
{
    std::vector<Rect> out;
    for (auto o : origins)
        out.push_back ({ o.x, o.y, w, h });
    return out;
}

TEST_F (FxPageTest, SectionCellsAndTogglesSitWhereTheDesignPutsThem)
{
    // Layout happens on first show, so before showPage the section area is still empty and the
    // toggles hidden.
    EXPECT_TRUE (page().getSection (Section::reverb).area.isEmpty()) << "laid out before it was shown";
    EXPECT_FALSE (page().getHqModeButton().isVisible());

    showPage (ViewMode::fx);
    auto& p = page();
    EXPECT_EQ (p.getHqModeButton().getBounds(), Rect (838, 48, 102, 18));
    EXPECT_EQ (p.getModalFreezeButton().getBounds(), Rect (69, 90, 116, 18));
    EXPECT_EQ (p.getGrainFreezeButton().getBounds(), Rect (312, 90, 96, 18));

    // Expected titles, areas and knob rectangles, in the order each section holds its knobs; only
    // the modal FX knobs are compact.
    const struct { Section section; const char* title; Rect area; std::vector<Rect> knobs; bool compact; } rows[] = {
        // A row of three and a centred row of two.
        { Section::modalFx, "MODAL FX", { 18, 68, 218, 200 },
          cells (70, 58, { { 19, 122 }, { 91, 122 }, { 163, 122 }, { 55, 200 }, { 127, 200 } }), true },
        { Section::saturation, "SATURATION", { 18, 280, 218, 192 },
          cells (74, 66, { { 35, 314 }, { 144, 314 }, { 35, 397 }, { 144, 397 } }), false },
        { Section::granular, "GRANULAR", { 250, 68, 220, 404 },
          cells (71, 64, { { 251, 140 }, { 324, 140 }, { 397, 140 }, { 251, 260 }, { 324, 260 }, { 397, 260 },
                           { 251, 380 }, { 324, 380 }, { 397, 380 } }), false },
        { Section::delay, "DELAY", { 484, 68, 220, 404 },
          cells (71, 64, { { 485, 126 }, { 558, 126 }, { 631, 126 }, { 485, 251 }, { 558, 251 }, { 631, 251 },
                           { 521, 376 }, { 594, 376 } }), false },
        // Rows of three, three and a centred two.
        { Section::reverb, "REVERB", { 718, 68, 224, 404 },
          cells (72, 64, { { 719, 126 }, { 793, 126 }, { 867, 126 }, { 719, 251 }, { 793, 251 }, { 867, 251 },
                           { 756, 376 }, { 830, 376 } }), false },
    };
    for (const auto& r : rows)
    {
        const auto& s = p.getSection (r.section);
        SCOPED_TRACE (r.title);
        EXPECT_EQ (s.title, r.title);
        EXPECT_EQ (s.area, r.area);
        // Fatal on a size mismatch so the indexing below stays inside both vectors.
        ASSERT_EQ (s.knobs.size(), r.knobs.size());
        for (size_t i = 0; i < r.knobs.size(); ++i)
        {
            EXPECT_EQ (s.knobs[i]->getBounds(), r.knobs[i]) << "knob " << i;
            EXPECT_EQ (s.knobs[i]->isCompact(), r.compact) << "knob " << i;
            EXPECT_TRUE (s.knobs[i]->isVisible());
        }
    }
    // The freeze toggles lie in the band between the title and the first knobs.
    EXPECT_GE (p.getModalFreezeButton().getY(), 68 + 4 + 14);
    EXPECT_LE (p.getModalFreezeButton().getBottom(), rows[0].knobs[0].getY());
    EXPECT_LE (p.getGrainFreezeButton().getBottom(), rows[2].knobs[0].getY());

    // Switching to the MOD page must hide every FX knob and toggle.
    showPage (ViewMode::mod);
    for (const auto& r : rows)
        for (const auto& k : p.getSection (r.section).knobs)
            EXPECT_FALSE (k->isVisible());
    for (auto* b : { &p.getHqModeButton(), &p.getModalFreezeButton(), &p.getGrainFreezeButton() })
        EXPECT_FALSE (b->isVisible());
}

TEST_F (FxPageTest, TogglesReachTheirParametersAndShowThem)
{
    showPage (ViewMode::fx);
    auto& p = page();
    // Each toggle's parameter id and the text colour it shows when on; grain freeze uses the
    // resonance ink.
    const struct { juce::TextButton* button; const char* id; juce::Colour onText; } rows[] = {
        { &p.getHqModeButton(), "fxHqMode", Palette::textPrimary },
        { &p.getModalFreezeButton(), "modalFreeze", Palette::textPrimary },
        { &p.getGrainFreezeButton(), "grainFreeze", Palette::resonanceInk },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto& b = *r.button;
        EXPECT_TRUE (hasStyle (b, styleProperty::ledToggle));
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), r.onText);
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), Palette::textSecondary);
        EXPECT_TRUE (b.getTooltip().isNotEmpty());
        // Parameters are read as on when above 0.5, so the test works from whatever state the
        // toggle starts in.
        const bool before = raw (r.id) > 0.5f;
        pointer->click (b, b.getLocalBounds().getCentre().toFloat());
        // Waits for the parameter to flip from its starting state; the second click below restores
        // it.
        EXPECT_TRUE (pumpUntil ([&] { return (raw (r.id) > 0.5f) != before; }));
        EXPECT_EQ (b.getToggleState(), ! before);
        pointer->click (b, b.getLocalBounds().getCentre().toFloat());
        EXPECT_TRUE (pumpUntil ([&] { return (raw (r.id) > 0.5f) == before; }));
        // setPlain drives the parameter from the host side; after a short pump the button's toggle
        // state must follow both ways.
        setPlain (r.id, 1.0f);
        pumpMessages (5);
        EXPECT_TRUE (b.getToggleState()) << "the host's change shows";
        setPlain (r.id, 0.0f);
        pumpMessages (5);
        EXPECT_FALSE (b.getToggleState());
    }
}

TEST_F (FxPageTest, ADragOnAKnobOfEachSectionMovesItsParameter)
{
    showPage (ViewMode::fx);
    auto& p = page();
    const struct { Section section; size_t knob; const char* id; const char* label; } rows[] = {
        { Section::modalFx, 2, "modalChaos", "CHAOS" },    { Section::saturation, 0, "satDrive", "DRIVE" },
        { Section::granular, 3, "grainSizeMs", "SIZE" },   { Section::delay, 3, "delayFeedback", "FEEDBACK" },
        { Section::reverb, 7, "spaceWidth", "WIDTH" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto& knob = *p.getSection (r.section).knobs[r.knob];
        EXPECT_EQ (knob.getShownText(), r.label);
        // Starts each knob from 0.3 so the expected end value is known.
        param (r.id).setValueNotifyingHost (0.3f);
        pumpMessages (5);
        const auto centre = knob.getSlider().getBounds().getCentre().toFloat();
        // Dragging 27 pixels up from the slider centre should raise the value by 0.2, to 0.5
        // within 0.05.
        pointer->drag (knob, centre, centre - juce::Point<float> (0.0f, 27.0f));
        // Moved off so hover on this knob does not affect the next row.
        pointer->moveAway();
        // 27 of the 135 pixels that span the range.
        EXPECT_NEAR (param (r.id).getValue(), 0.5f, 0.05f);
    }
}

TEST_F (FxPageTest, TitlesFitWithTheBundledFontsAndAreOnlyPaintedOnceLaidOut)
{
    // Before the page was shown only the rack's own title is listed.
    ASSERT_EQ (page().texts().size(), 1u);
    showPage (ViewMode::fx);
    const auto texts = page().texts();
    // The rack title comes first, then the five section titles.
    const juce::StringArray order { "FX STUDIO RACK", "MODAL FX", "SATURATION", "GRANULAR", "DELAY", "REVERB" };
    ASSERT_EQ (texts.size(), static_cast<size_t> (order.size()));
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ (texts[i].text, order[static_cast<int> (i)]);
        EXPECT_EQ (texts[i].style, PaintedText::Style::section);
    }
    // The MODAL FX title spans its section's width, starting 4 below its top and 14 high.
    EXPECT_EQ (texts[1].box, Rect (18, 72, 218, 14));
    EXPECT_EQ (texts[1].justification, juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (expectTextsFitOrEllipsis (texts).isEmpty()) << "every FX title fits at its size";

    // The pointer is moved off and the loop pumped so hover effects are gone before the grab.
    pointer->moveAway();
    pumpMessages (100);
    const auto image = window->grab();
    savePng (image, "fx-page");
    // Each title box must hold more than 8 pixels brighter than 0.35, which shows the title was
    // actually painted.
    for (const auto& t : texts)
        EXPECT_GT (countPixels (image, t.box, [] (juce::Colour c) { return c.getBrightness() > 0.35f; }), 8) << t.text;
}

} // namespace
} // namespace tinar::test
