// The TUNE page in the open editor: where its controls go, its painted texts, and RESET 12-TET,
// MPE MODE and the bend range box as a user meets them.
#include "PageEditorFixture.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/TunePage.h"
#include "tuning/TuningScaleId.h"

namespace tinar::test
{

using ViewMode = TinarCanvasView::ViewMode;
using Rect = juce::Rectangle<int>;

namespace
{
/** `text` drawn the way the page draws it, in `box`, on the canvas background. */
juce::Image expectedText (const juce::String& text, Rect box, const std::function<void (juce::Graphics&)>& style)
{
    // The image is exactly the size of `box` and is filled with the canvas background, so it lines
    // up pixel for pixel with a window grab clipped to the same rectangle.
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);
    style (g);
    // The text is drawn at the origin of the image, because `box` only sets the size here; the
    // page itself draws it at the box's position on the canvas.
    g.drawText (text, box.withPosition (0, 0), juce::Justification::centredLeft, true);
    return image;
}

// Counts pixels whose channel distance is over 40, looking only at the overlapping top-left area;
// when sizes differ, the extra pixels of the larger image never count.
int differing (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 40)
                ++n;
    return n;
}
} // namespace

// An empty subclass, so these tests report under their own fixture name while using every helper
// of `PageEditorFixture`.
class TunePageTest : public PageEditorFixture {};

TEST_F (TunePageTest, BoundsInDesignUnits)
{
    showPage (ViewMode::tune);
    auto& page = canvas().getTunePage();
    ASSERT_NE (page.getReferenceKnob(), nullptr);
    // Each case holds a reference to the live control, so the same array can be checked again
    // after the page changes.
    struct Case { juce::Component& c; Rect bounds; };
    const Case cases[] = {
        { page.getScaleCombo(), { 20, 104, 220, 24 } },         { page.getRootCombo(), { 252, 104, 76, 24 } },
        { *page.getReferenceKnob(), { 348, 80, 72, 74 } },      { page.getLoadScaleButton(), { 472, 92, 128, 24 } },
        { page.getLoadKeyboardMapButton(), { 608, 92, 128, 24 } }, { page.getResetTuningButton(), { 472, 126, 264, 24 } },
        { page.getMpeButton(), { 762, 84, 178, 24 } },          { page.getBendRangeCombo(), { 762, 136, 178, 24 } },
        { page.getSpectrumWidget(), { 20, 236, 920, 232 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.c.getName();
        EXPECT_TRUE (c.c.isVisible());
        EXPECT_FALSE (c.c.getWantsKeyboardFocus());
    }
    // Both flags start true, so a false result can only come from the widget's own setting; the
    // spectrum display lets clicks pass through.
    bool clicks = true, childClicks = true;
    page.getSpectrumWidget().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    // There are 17 scale entries and 12 roots, one root per pitch class.
    EXPECT_EQ (page.getScaleCombo().getNumItems(), 17);
    EXPECT_EQ (page.getRootCombo().getNumItems(), 12);

    // Showing another page must hide every TUNE control that the cases list.
    showPage (ViewMode::arp);
    for (const auto& c : cases)
        EXPECT_FALSE (c.c.isVisible());
}

TEST_F (TunePageTest, HeadingIsTheCaptionOrThePlainTitle)
{
    // An empty caption falls back to the plain title; any other caption is returned as it is,
    // double space included.
    EXPECT_EQ (TunePage::spectrumHeading (""), "SCALE DEVIATION VS 12-TET");
    EXPECT_EQ (TunePage::spectrumHeading ("X  Y"), "X  Y");

    showPage (ViewMode::tune);
    const Rect heading (20, 214, 720, 16), name (472, 170, 264, 20);
    setPlain ("tuningScale", 7.0f); // 31-EDO
    pumpUntil ([&] { return processor.getTuningSpectrum().stepsPerPeriod == 31; });
    // The pump above only waits for the processor. These extra turns let the page repaint before
    // the grab.
    pumpMessages (150);
    const auto image = window->grab (canvas());
    savePng (image, "tune-page-31edo");

    const auto caption = processor.getTuningSpectrum().caption;
    ASSERT_TRUE (caption.contains ("31 STEPS / PERIOD"));
    const auto shown = image.getClippedImage (heading);
    // Under 12 differing pixels allows for anti-aliasing noise. Over 40 against the default title
    // shows that the caption replaced the title.
    EXPECT_LT (differing (shown, expectedText (caption, heading, pageText::useSectionStyle)), 12);
    EXPECT_GT (differing (shown, expectedText ("SCALE DEVIATION VS 12-TET", heading, pageText::useSectionStyle)), 40);

    // This must match the font and colour the page uses for the tuning name; otherwise every glyph
    // pixel would differ.
    const auto nameStyle = [] (juce::Graphics& g) { g.setColour (Palette::textPrimary); g.setFont (makeMonoFont (11.0f, false, 0.03f)); };
    EXPECT_EQ (processor.getTuningDisplayName(), "31-EDO");
    EXPECT_LT (differing (image.getClippedImage (name), expectedText ("31-EDO", name, nameStyle)), 12);
}

TEST_F (TunePageTest, ResetReturnsTheControlsAndTheSoundTo440)
{
    showPage (ViewMode::tune);
    auto& page = canvas().getTunePage();
    setPlain ("tuningScale", 2.0f); // just intonation
    setPlain ("tuningRoot", 2.0f);
    setPlain ("tuningRefHz", 452.0f);
    // The tuning is rebuilt on a timer tick, whenever a busy machine gives one.
    ASSERT_TRUE (pumpUntil ([&] {
        return processor.lastTuningScale == 2 && processor.lastTuningRoot == 2 && std::abs (processor.lastTuningRefHz - 452.0f) < 0.01f;
    }));
    EXPECT_EQ (page.getScaleCombo().getText(), "Just Intonation 5L");
    EXPECT_EQ (page.getRootCombo().getText(), "D");
    EXPECT_NEAR (page.getReferenceKnob()->getSlider().getValue(), 452.0, 0.05);
    // A reference of 452 Hz moves A4 by 1200 × log2(452/440) ≈ 46.6 cents, checked within 4 cents.
    EXPECT_NEAR (centsFromStandard (69), 1200.0 * std::log2 (452.0 / 440.0), 4.0);

    clickOn (page.getResetTuningButton());
    ASSERT_TRUE (pumpUntil ([&] {
        return processor.lastTuningScale == 0 && processor.lastTuningRoot == 0 && std::abs (processor.lastTuningRefHz - 440.0f) < 0.01f;
    }));
    // Id 1 is the first item, 12-TET, since combo ids start at 1.
    EXPECT_EQ (page.getScaleCombo().getSelectedId(), 1);
    EXPECT_EQ (page.getScaleCombo().getText(), "12-TET (Standard)");
    EXPECT_EQ (page.getRootCombo().getText(), "C");
    EXPECT_NEAR (page.getReferenceKnob()->getSlider().getValue(), 440.0, 1e-3);
    // After the reset, A4, E4 and C4 all sound within 3 cents of standard pitch, so the scale,
    // root and reference are all back.
    for (const int note : { 69, 64, 60 })
        EXPECT_NEAR (centsFromStandard (note), 0.0, 3.0) << note;
    EXPECT_EQ (processor.getTuningDisplayName(), "12-TET");
}

TEST_F (TunePageTest, MpeModeRepaintsAtOnceAndTheRangeBoxFollowsItsParameter)
{
    showPage (ViewMode::tune);
    auto& page = canvas().getTunePage();
    auto& mpe = page.getMpeButton();
    EXPECT_TRUE (hasStyle (mpe, styleProperty::ledToggle));
    EXPECT_TRUE (hasStyle (mpe, styleProperty::ledLeftAlign));

    const auto before = window->grab (mpe);
    const float was = plain ("mpeEnabled");
    clickOn (mpe); // the click's own event delivery, no timer tick after it
    // The parameter flips at once, from 0 to 1 or from 1 to 0, without waiting for the timer.
    EXPECT_FLOAT_EQ (plain ("mpeEnabled"), 1.0f - was);
    // More than 20 changed pixels without a timer tick shows that the button repaints on the click
    // itself.
    EXPECT_GT (differing (before, window->grab (mpe)), 20);
    clickOn (mpe);
    // The second click restores the starting value, so later checks and tests see the default
    // mode.
    EXPECT_FLOAT_EQ (plain ("mpeEnabled"), was);

    auto& range = page.getBendRangeCombo();
    const juce::StringArray texts { "+/- 12 st", "+/- 24 st", "+/- 48 st" };
    for (int choice = 0; choice < 3; ++choice)
    {
        setPlain ("mpePitchRange", static_cast<float> (choice));
        pumpMessages (30);
        // The plain choice maps to id choice + 1; for example, choice 1 gives id 2, shown as "+/-
        // 24 st".
        EXPECT_EQ (range.getSelectedId(), choice + 1);
        EXPECT_EQ (range.getText(), texts[choice]);
    }
}

TEST_F (TunePageTest, PagesAsPictures)
{
    // All three sizes keep the 960 × 560 proportions, at 0.7, 1 and 2 times that size.
    for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        window->setContentSize (size.x, size.y);
        showPage (ViewMode::tune);
        for (const float scale : { 0.0f, 7.0f })
        {
            setPlain ("tuningScale", scale);
            pumpMessages (150);
            const auto image = window->grab();
            // The grab covers the whole content area, so its width must equal the size that was
            // set.
            EXPECT_EQ (image.getWidth(), size.x);
            EXPECT_TRUE (savePng (image, juce::String ("editor-tune-") + (scale == 0.0f ? "12tet-" : "31edo-")
                                             + juce::String (size.x) + "x" + juce::String (size.y)));
        }
    }
}

} // namespace tinar::test
