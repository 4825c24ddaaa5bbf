// The ARP page in the open editor: where its controls go, what its texts paint, and its controls
// reaching the arpeggiator's parameters and lane under the real pointer.
#include "PageEditorFixture.h"

#include "editor/ArpPage.h"
#include "editor/EditorStyle.h"
#include "editor/Palette.h"

#include <set>

namespace tinar::test
{

using ViewMode = TinarCanvasView::ViewMode;
using Rect = juce::Rectangle<int>;

namespace
{
/** What `draw` paints on a transparent image of the canvas's size at `scale`. */
template <typename Draw>
juce::Image paintAlone (Draw&& draw, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, static_cast<int> (960 * scale), static_cast<int> (560 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

bool inked (juce::Colour c) { return c.getAlpha() > 40; }
} // namespace

class ArpPageTest : public PageEditorFixture {};

TEST_F (ArpPageTest, BoundsInDesignUnits)
{
    showPage (ViewMode::arp);
    auto& page = canvas().getArpPage();
    struct Case { juce::Component& c; Rect bounds; };
    const Case cases[] = {
        { page.getEnableButton(), { 20, 76, 84, 24 } },     { page.getLatchButton(), { 110, 76, 84, 24 } },
        { page.getSyncButton(), { 200, 76, 86, 24 } },      { page.getModeCombo(), { 20, 124, 266, 22 } },
        { page.getDivisionCombo(), { 20, 168, 266, 22 } },  { page.getPatternButton (0), { 668, 217, 44, 18 } },
        { page.getPatternButton (1), { 716, 217, 46, 18 } }, { page.getPatternButton (2), { 766, 217, 68, 18 } },
        { page.getPatternButton (3), { 838, 217, 48, 18 } }, { page.getPatternButton (4), { 890, 217, 50, 18 } },
        { page.getStepGrid(), { 20, 240, 920, 232 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.c.getName();
        EXPECT_TRUE (c.c.isVisible());
        EXPECT_FALSE (c.c.getWantsKeyboardFocus());
    }

    // Six 74 x 74 cells in one row.
    const auto& section = page.getSection();
    EXPECT_EQ (section.area, Rect (310, 52, 630, 152));
    ASSERT_EQ (section.knobs.size(), 6u);
    const int xs[] = { 325, 430, 535, 640, 745, 850 };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (section.knobs[i]->getBounds(), Rect (xs[i], 105, 74, 74)) << i;

    // Another page hides every one of them.
    showPage (ViewMode::tune);
    for (const auto& c : cases)
        EXPECT_FALSE (c.c.isVisible());
    for (const auto& k : section.knobs)
        EXPECT_FALSE (k->isVisible());
}

TEST_F (ArpPageTest, TitlesOfAPageNeverShownAndOfATooNarrowArea)
{
    // Not yet shown: the section was never laid out and its title paints nothing.
    auto& page = canvas().getArpPage();
    EXPECT_TRUE (page.getSection().area.isEmpty());
    const auto unshown = paintAlone ([&] (juce::Graphics& g) { pageText::drawSectionTitle (g, page.getSection()); });
    EXPECT_EQ (countPixels (unshown, unshown.getBounds(), inked), 0);

    // A title longer than its area stays inside it and ends in the three dots of an ellipsis.
    KnobSection narrow;
    narrow.title = "ARPEGGIATOR & MALLET PERFORMANCE";
    narrow.area = { 100, 100, 90, 60 };
    const float s = 4.0f;
    const auto image = paintAlone ([&] (juce::Graphics& g) { pageText::drawSectionTitle (g, narrow); }, s);
    const auto ink = boundsOfPixels (image, inked);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getX(), static_cast<int> (100 * s));
    EXPECT_LE (ink.getRight(), static_cast<int> (190 * s));
    // The last three separate marks, right to left, are dots: small and on the baseline.
    std::vector<std::pair<int, int>> runs; // columns [from, to) holding ink
    for (int x = ink.getRight(); --x >= ink.getX() && runs.size() < 4;)
    {
        const bool any = countPixels (image, { x, ink.getY(), 1, ink.getHeight() }, inked) > 0;
        if (any && (runs.empty() || runs.back().first != x + 1))
            runs.push_back ({ x, x + 1 });
        else if (any)
            runs.back().first = x;
    }
    ASSERT_GE (runs.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
    {
        const Rect column (runs[i].first, ink.getY(), runs[i].second - runs[i].first, ink.getHeight());
        const auto mark = boundsOfPixels (image.getClippedImage (column), inked);
        EXPECT_LE (mark.getHeight(), static_cast<int> (2.5f * s)) << "mark " << i << " is not a dot";
        EXPECT_GE (column.getY() + mark.getBottom(), ink.getBottom() - 1) << "mark " << i << " is not on the baseline";
    }
}

TEST_F (ArpPageTest, PageTextsPaintOnlyOnTheirPage)
{
    showPage (ViewMode::arp);
    const auto arp = window->grab (canvas());
    savePng (arp, "arp-page-960x560");
    // The lines of the page: x 298 from y 54 to 204, y 210 across.
    const auto line = [] (juce::Colour c) { return c.getBrightness() > 0.09f; };
    EXPECT_GT (countPixels (arp, { 298, 60, 1, 140 }, line), 100);
    EXPECT_GT (countPixels (arp, { 30, 210, 260, 1 }, line), 200);
    const auto text = [] (juce::Colour c) { return channelDistance (c, Palette::background) > 30; };
    for (const auto& box : { Rect (20, 54, 200, 16), Rect (20, 218, 340, 16), Rect (20, 108, 120, 14), Rect (20, 152, 120, 14),
                             Rect (310, 56, 630, 14) })
        EXPECT_GT (countPixels (arp, box, text), 10) << box.toString();
    // The captions stop where their words end: nothing right of them in their boxes.
    EXPECT_EQ (countPixels (arp, { 90, 108, 50, 14 }, text), 0);
}

TEST_F (ArpPageTest, SwitchesAndPatternButtonsReachTheProcessor)
{
    showPage (ViewMode::arp);
    auto& page = canvas().getArpPage();
    struct Toggle { juce::TextButton& button; const char* id; };
    for (const auto& t : { Toggle { page.getEnableButton(), "arpEnabled" }, Toggle { page.getLatchButton(), "arpLatch" },
                           Toggle { page.getSyncButton(), "arpSync" } })
    {
        const float before = plain (t.id);
        clickOn (t.button);
        EXPECT_FLOAT_EQ (plain (t.id), 1.0f - before) << t.id;
        EXPECT_EQ (t.button.getToggleState(), plain (t.id) > 0.5f) << t.id;
    }

    // Host automation of the boxes reaches them through their attachments.
    setPlain ("arpMode", 7.0f);
    setPlain ("arpDiv", 3.0f);
    pumpMessages (30);
    EXPECT_EQ (page.getModeCombo().getText(), "Pan Roll");
    EXPECT_EQ (page.getDivisionCombo().getText(), "1/4");

    // Each pattern button rewrites the lane the way the lane's own pattern does.
    std::array<float, 16> lane {};
    const auto readLane = [&] { for (int i = 0; i < 16; ++i) lane[(size_t) i] = processor.getArpStepVelocity (i); return lane; };
    for (int pattern = 0; pattern < 4; ++pattern) // the random one is not reproducible by another call
    {
        const int counter = processor.stateChangeCounter.load();
        clickOn (page.getPatternButton (pattern));
        const auto viaButton = readLane();
        EXPECT_GT (processor.stateChangeCounter.load(), counter) << pattern;
        page.getStepGrid().applyPattern (pattern == 0 ? 1 : 0);
        page.getStepGrid().applyPattern (pattern);
        EXPECT_EQ (readLane(), viaButton) << pattern;
    }
    clickOn (page.getPatternButton (ArpStepGridWidget::init));
    const auto init = readLane();
    clickOn (page.getPatternButton (ArpStepGridWidget::random));
    EXPECT_NE (readLane(), init);
}

TEST_F (ArpPageTest, PlayingStepIsLitWhileTheArpeggiatorRuns)
{
    showPage (ViewMode::arp);
    auto& grid = canvas().getArpPage().getStepGrid();
    clickOn (canvas().getArpPage().getPatternButton (ArpStepGridWidget::init));
    pumpMessages (60);
    EXPECT_EQ (grid.getPlayingStep(), -1);

    clickOn (canvas().getArpPage().getEnableButton());
    setPlain ("arpSync", 0.0f);
    setPlain ("arpBpm", 120.0f);
    juce::MidiBuffer chord;
    chord.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    chord.addEvent (juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)), 0);
    render (0.3, chord);
    // The arpeggiator moves on between the grid's ticks, however few a busy machine gives it.
    std::set<int> lit;
    EXPECT_TRUE (pumpUntil ([&] {
        render (0.1);
        if (const int step = grid.getPlayingStep(); step >= 0)
            lit.insert (step);
        return lit.size() >= 3;
    })) << "the lit step does not move with the pattern";
    const auto image = window->grab (canvas());
    savePng (image, "arp-page-running");

    clickOn (canvas().getArpPage().getEnableButton());
    render (0.3);
    EXPECT_TRUE (pumpUntil ([&] { return grid.getPlayingStep() == -1; }));
}

TEST_F (ArpPageTest, PagesAsPictures)
{
    for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        window->setContentSize (size.x, size.y);
        showPage (ViewMode::arp);
        const auto image = window->grab();
        EXPECT_EQ (image.getWidth(), size.x);
        EXPECT_TRUE (savePng (image, "editor-arp-" + juce::String (size.x) + "x" + juce::String (size.y)));
    }
}

} // namespace tinar::test
