// The INFO page in a real window: where its button and links go, which links and labels a build
// shows, links opened without a shell, the update status line, the licence, and pictures.
#include "EditorTestHarness.h"
#include "common/RecordingXdgOpen.h"

#include "editor/EditorTypefaceScope.h"
#include "editor/InfoPage.h"
#include "editor/Palette.h"
#include "editor/TinarEngineEditor.h"
#include "editor/TinarLookAndFeel.h"
#include "processor/TinarEngineProcessor.h"
#include "updater/UpdaterTestSupport.h"


namespace tinar::test
{

using Rect = juce::Rectangle<int>;

namespace
{
// Counts a pixel as ink when it differs from the page background by more than 40 in
// channelDistance, so that faint anti-aliased edges near the background are ignored.
bool inked (juce::Colour p)
{
    return channelDistance (p, Palette::background) > 40;
}

// Both colours are made opaque before comparing, so a half-transparent text pixel is judged by its
// hue alone, within the given tolerance.
bool near (juce::Colour p, juce::Colour wanted, int tolerance = 40)
{
    return channelDistance (p.withAlpha (1.0f), wanted.withAlpha (1.0f)) <= tolerance;
}

// Doubles a rectangle from canvas units into pixels of an image grabbed at scale 2.0, which is how
// InfoCanvas::show grabs; for example, (260, 178, 440, 16) becomes (520, 356, 880, 32).
Rect x2 (Rect r)
{
    return { r.getX() * 2, r.getY() * 2, r.getWidth() * 2, r.getHeight() * 2 };
}

// Three links that cover the three cases the page tells apart: a label with text, an empty text
// that falls back to the address, and an empty address that hides the row.
InfoLinks someLinks()
{
    InfoLinks links;
    links.website = { "WEBSITE", "kivra.example", "https://kivra.example/tinar" };
    links.social = { "SOCIAL", "", "https://social.example/@kivra" }; // no text: shows its address
    links.chat = { "CHAT", "Join the chat", "" };                    // no address: not shown at all
    return links;
}

/** The INFO page alone on a canvas-sized component that paints its texts over its controls. */
struct InfoCanvas : juce::Component
{
    // The members are declared in the order they are needed: page takes references to *this and
    // snapshot, and its constructor also takes a callback on checks, so each of these has to be
    // declared before page.
    TinarLookAndFeel lookAndFeel;
    juce::SharedResourcePointer<EditorTypefaceScope> typefaces;
    TinarEngineProcessor processor;
    UpdateSnapshot snapshot;
    int checks = 0;
    InfoPage page;
    std::unique_ptr<TestWindow> window;

    // Builds the page, shows it and lays it out before opening the window, so that the bounds in
    // the first test can be read straight after construction, with no message pumping.
    explicit InfoCanvas (InfoLinks links, int width = 960)
        : page (*this, snapshot, std::move (links), [this] { ++checks; })
    {
        setSize (width, 560);
        PageBuilder builder (*this, processor.apvts);
        page.build (builder);
        page.setShown (true);
        page.layout();
        // The window gets its own look-and-feel; the height is fixed at 560 units and only the
        // width changes between cases.
        window = std::make_unique<TestWindow> (*this, width, 560, &lookAndFeel);
    }

    // Drops the window in the destructor body, so it goes away before any member, such as the page
    // it shows or the look-and-feel it uses, is destroyed.
    ~InfoCanvas() override { window.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::background); }
    // The texts are painted after the child controls, so labels, headings, the status line and the
    // licence are drawn over the page's buttons and links, as they are in the editor.
    void paintOverChildren (juce::Graphics& g) override { page.paintTexts (g); }

    // Keeps its own copy of the snapshot and also hands it to the page, then repaints and pumps
    // messages so the repaint lands before grabbing at 2x; the rectangles used with the result
    // therefore go through x2.
    juce::Image show (const UpdateSnapshot& s)
    {
        snapshot = s;
        page.applyUpdateSnapshot (s);
        repaint();
        pumpMessages (20);
        return window->grab (*this, 2.0f);
    }
};

} // namespace

//==============================================================================
class InfoPageWindow : public EditorTest {};

TEST_F (InfoPageWindow, ButtonAndLinksAroundTheCentre)
{
    struct Case { int width, buttonLeft, linkLeft; };
    // The expected lefts follow the centre of the width: the 172-wide button starts at centre − 86
    // (960 gives 480 − 86 = 394, 700 gives 264), and the links start at centre − 56. A width of
    // 961 must give the same result as 960.
    for (const auto& c : { Case { 960, 394, 424 }, Case { 700, 264, 294 }, Case { 961, 394, 424 } })
    {
        SCOPED_TRACE (c.width);
        InfoCanvas canvas (someLinks(), c.width);
        auto& page = canvas.page;
        EXPECT_EQ (page.getCheckUpdatesButton().getBounds(), Rect (c.buttonLeft, 152, 172, 22));
        EXPECT_EQ (page.getWebsiteLink().getBounds(), Rect (c.linkLeft, 238, 220, 22));
        EXPECT_EQ (page.getSocialLink().getBounds(), Rect (c.linkLeft, 264, 220, 22));
        EXPECT_EQ (page.getChatLink().getBounds(), Rect (c.linkLeft, 290, 220, 22));
    }

    // The worked case: at 960 units the button spans 394..566 and the links 424..644.
    InfoCanvas canvas (someLinks());
    EXPECT_EQ (canvas.page.getCheckUpdatesButton().getRight(), 566);
    EXPECT_EQ (canvas.page.getWebsiteLink().getRight(), 644);
    // The button does not take keyboard focus, so clicking it leaves focus where it was.
    EXPECT_FALSE (canvas.page.getCheckUpdatesButton().getWantsKeyboardFocus());
}

TEST_F (InfoPageWindow, OnlyLinksWithAnAddressAndTheirLabelsShow)
{
    InfoCanvas canvas (someLinks());
    auto& page = canvas.page;
    EXPECT_TRUE (page.getWebsiteLink().isVisible());
    EXPECT_EQ (page.getWebsiteLink().getButtonText(), "kivra.example");
    EXPECT_TRUE (page.getSocialLink().isVisible());
    EXPECT_EQ (page.getSocialLink().getButtonText(), "https://social.example/@kivra");
    EXPECT_FALSE (page.getChatLink().isVisible());

    const auto image = canvas.show ({});
    // The label column starts 186 left of the 480 centre and is 114 wide, in the row of each link;
    // 20 pixels of ink count as a drawn label.
    const auto labelInk = [&] (int y) { return countPixels (image, x2 (Rect (480 - 186, y, 114, 22)), inked); };
    EXPECT_GT (labelInk (238), 20);
    EXPECT_GT (labelInk (264), 20);
    EXPECT_EQ (labelInk (290), 0) << "no label for a link that is not shown";
    EXPECT_GT (countPixels (image, x2 (Rect (300, 212, 360, 16)), inked), 20) << "LINKS & COMMUNITY";

    page.setShown (false);
    EXPECT_FALSE (page.getWebsiteLink().isVisible() || page.getSocialLink().isVisible() || page.getCheckUpdatesButton().isVisible());

    // A build without links (the default) shows none and no heading over empty rows: the licence
    // moves up into their place and nothing is left below it.
    EXPECT_FALSE (InfoLinks::fromBuild().website.isShown() || InfoLinks::fromBuild().social.isShown() || InfoLinks::fromBuild().chat.isShown());
    // With all three rows present, the licence does not move; with none, it moves up by 120 units.
    EXPECT_EQ (page.licenceShift(), 0);
    InfoCanvas bare (InfoLinks {});
    EXPECT_FALSE (bare.page.getWebsiteLink().isVisible() || bare.page.getSocialLink().isVisible() || bare.page.getChatLink().isVisible());
    ASSERT_EQ (bare.page.licenceShift(), 120);
    const auto empty = bare.show ({});
    // The band at 198..210 is where the LINKS & COMMUNITY heading would sit; the licence is then
    // expected at 372 − 120 = 252, with nothing below 352.
    EXPECT_EQ (countPixels (empty, x2 (Rect (0, 198, 960, 12)), inked), 0);
    EXPECT_GT (countPixels (empty, x2 (Rect (220, 252, 520, 96)), inked), 1000);
    EXPECT_EQ (countPixels (empty, x2 (Rect (0, 352, 960, 120)), inked), 0);

    // An address the browser would not be asked to open gets no row either.
    InfoLinks odd;
    // Only the https address gets a row here; an address with a file: or javascript: scheme is
    // hidden even though it has a label and text.
    odd.website = { "WEBSITE", "files", "file:///etc/passwd" };
    odd.social = { "SOCIAL", "script", "javascript:alert(1)" };
    odd.chat = { "CHAT", "chat", "https://chat.example/invite" };
    InfoCanvas strange (odd);
    EXPECT_FALSE (strange.page.getWebsiteLink().isVisible());
    EXPECT_FALSE (strange.page.getSocialLink().isVisible());
    EXPECT_TRUE (strange.page.getChatLink().isVisible());
}

TEST_F (InfoPageWindow, ALinkClickedOpensItsAddressWithoutAShell)
{
    // RecordingXdgOpen records the arguments passed to xdg-open under a fresh scratch folder, so
    // the test can compare them exactly.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kivra-info-open", "");
    const test::RecordingXdgOpen fake (scratch);
    auto links = someLinks();
    // The address is full of shell quoting and substitution; if a shell expanded it, a file named
    // PWNED would appear. The test needs the address to arrive unchanged as a single argument and
    // no such file to exist.
    links.website.url = "https://kivra.example/?q=$(touch${IFS}PWNED)&'\"`touch${IFS}PWNED`";
    InfoCanvas canvas (links);
    auto& link = canvas.page.getWebsiteLink();
    pointer->click (canvas, link.getBounds().getCentre().toFloat());
    ASSERT_TRUE (pumpUntil ([&] { return fake.wasCalled(); }));
    EXPECT_EQ (fake.text(), test::RecordingXdgOpen::calledWith (links.website.url));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    EXPECT_FALSE (scratch.getChildFile ("PWNED").exists());
    scratch.deleteRecursively();
}

TEST_F (InfoPageWindow, TheCheckButtonCallsBackAndFollowsTheUpdateState)
{
    InfoCanvas canvas (someLinks());
    auto& button = canvas.page.getCheckUpdatesButton();
    pointer->click (canvas, button.getBounds().getCentre().toFloat());
    EXPECT_EQ (canvas.checks, 1);

    struct Case { UpdateState state; const char* text; bool accent; };
    // In the downloading and failed states, the button goes back to the plain check text; only
    // available, installed and readyToInstall get accent text, with the version taken from the
    // release.
    for (const auto& c : { Case { UpdateState::idle, "CHECK FOR UPDATES", false }, Case { UpdateState::available, "UPDATE TO v2.8.0", true },
                           Case { UpdateState::downloading, "CHECK FOR UPDATES", false }, Case { UpdateState::installed, "UPDATED - RESTART DAW", true },
                           Case { UpdateState::readyToInstall, "VIEW DOWNLOADED UPDATE", true }, Case { UpdateState::failed, "CHECK FOR UPDATES", false } })
    {
        UpdateSnapshot s;
        s.state = c.state;
        s.release.version = "2.8.0";
        canvas.page.applyUpdateSnapshot (s);
        EXPECT_EQ (button.getButtonText(), c.text);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId),
                   c.accent ? Palette::accent : Palette::textSecondary.brighter (0.12f)) << c.text;
    }
}

TEST_F (InfoPageWindow, StatusLineAfterManualChecksAndOffersOnly)
{
    InfoCanvas canvas (someLinks());
    // The status line box is centred at 480 and 440 wide, just under the button, which ends at 152
    // + 22 = 174.
    const auto statusBox = x2 (Rect (480 - 220, 178, 440, 16));
    const auto faint = Palette::textFaint.brighter (0.18f);

    struct Case { const char* name; UpdateState state; bool manual; juce::String text; bool shown; juce::Colour colour; };
    // A status line shows after a manual check, or for an offer, an install or a ready download.
    // An automatic up-to-date result, an automatic download and an empty text show nothing;
    // failures are hotAccent and offers are accent.
    const Case cases[] = {
        { "manual up to date", UpdateState::upToDate, true, "Up to date (v2.7.5)", true, faint },
        { "automatic up to date", UpdateState::upToDate, false, "Up to date (v2.7.5)", false, faint },
        { "manual failure", UpdateState::failed, true, "Unable to reach updates.example", true, Palette::hotAccent },
        { "manual failure, libcurl too old", UpdateState::failed, true,
          "Updates need libcurl 7.87 or later with HTTPS (this system has 7.80.0)", true, Palette::hotAccent },
        { "manual failure, libcurl refused an option", UpdateState::failed, true,
          UpdateManagerTestAccess::unsafeLibraryText ("8.11.1-DEV", 0x080b01), true, Palette::hotAccent },
        { "automatic offer", UpdateState::available, false, "Update v2.8.0 available", true, Palette::accent },
        { "installed", UpdateState::installed, false, "Updated to v2.8.0 - restart DAW", true, Palette::accent },
        { "ready", UpdateState::readyToInstall, false, "SHA-256 verified", true, Palette::accent },
        { "manual checking", UpdateState::checking, true, "Checking for updates...", true, faint },
        { "manual without text", UpdateState::upToDate, true, "", false, faint },
        { "automatic download", UpdateState::downloading, false, "Downloading v2.8.0...", false, faint },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UpdateSnapshot s;
        s.state = c.state;
        s.manualCheck = c.manual;
        s.statusText = c.text;
        s.release.version = "2.8.0";
        EXPECT_EQ (InfoPage::showsStatusLine (s), c.shown);
        const auto image = canvas.show (s);
        savePng (image, juce::String ("info-status-") + juce::String (c.name).replace (" ", "-"));
        const int ink = countPixels (image, statusBox, inked);
        if (! c.shown)
        {
            EXPECT_EQ (ink, 0);
            continue;
        }
        EXPECT_GT (ink, 40);
        // The text must fit in the 440-unit box in the status font, so the whole message is drawn
        // and not cut to an ellipsis; this includes the long libcurl message.
        EXPECT_LE (InfoPage::statusLineFont().getStringWidthFloat (c.text), 440.0f) << "whole, not cut to an ellipsis";
        EXPECT_GT (countPixels (image, statusBox, [&] (juce::Colour p) { return near (p, c.colour, 30); }), 10);
        // hotAccent pixels are only allowed in failure lines, so that an accent-coloured offer is
        // not mistaken for an error.
        if (c.colour != Palette::hotAccent)
        {
            EXPECT_EQ (countPixels (image, statusBox, [] (juce::Colour p) { return near (p, Palette::hotAccent, 30); }), 0);
        }
    }
}

TEST_F (InfoPageWindow, TheLicenceStatesTheGplInItsBox)
{
    const juce::String text (InfoPage::licenceText());
    EXPECT_TRUE (text.startsWith ("Free Software - GPL-3.0-or-later\n\n"));
    EXPECT_TRUE (text.contains ("redistribute and modify it under the GNU General Public License, version 3 or later"));
    EXPECT_FALSE (text.containsIgnoreCase ("not allowed"));

    InfoCanvas canvas (someLinks());
    const auto image = canvas.show ({});
    // Everything below the separator at 332 is the licence heading and text, inside their boxes.
    const auto below = boundsOfPixels (image.getClippedImage (x2 (Rect (0, 336, 960, 224))), inked).translated (0, 672);
    ASSERT_FALSE (below.isEmpty());
    EXPECT_GE (below.getY(), 348 * 2);
    EXPECT_LE (below.getBottom(), 468 * 2);
    EXPECT_GE (below.getX(), 220 * 2);
    EXPECT_LE (below.getRight(), 740 * 2);
    EXPECT_GT (countPixels (image, x2 (Rect (220, 372, 520, 96)), inked), 1000);
}

//==============================================================================
TEST_F (InfoPageWindow, PicturesThroughTheEditorAtThreeSizes)
{
    TinarEngineProcessor processor;
    std::unique_ptr<TinarEngineEditor> editor (static_cast<TinarEngineEditor*> (processor.createEditor()));
    auto window = std::make_unique<TestWindow> (*editor, 960, 560);
    auto& canvas = editor->getCanvas();
    pointer->click (canvas, canvas.getTab (TinarCanvasView::ViewMode::info).getBounds().getCentre().toFloat());
    ASSERT_EQ (canvas.getViewMode(), TinarCanvasView::ViewMode::info);
    EXPECT_TRUE (canvas.getInfoPage().getCheckUpdatesButton().isVisible());
    // Inside the real editor at 960 × 560, the button lands at the same bounds as on the bare
    // canvas.
    EXPECT_EQ (canvas.getInfoPage().getCheckUpdatesButton().getBounds(), Rect (394, 152, 172, 22));

    for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (960, 560), juce::Point<int> (1920, 1120) })
    {
        window->setContentSize (size.x, size.y);
        pumpMessages (40);
        const auto image = window->grab();
        EXPECT_TRUE (savePng (image, "editor-info-" + juce::String (size.x) + "x" + juce::String (size.y)));
        const float s = TinarEngineEditor::scaleFor (size.x, size.y);
        // The licence box is placed in 960 × 560 units, moved up by the current shift, and then
        // scaled by the editor's factor for each window size before its ink is counted.
        const auto licenceTop = 372 - canvas.getInfoPage().licenceShift();
        const auto licence = Rect (220, licenceTop, 520, 96).toFloat().transformedBy (juce::AffineTransform::scale (s)).toNearestInt();
        EXPECT_GT (countPixels (image, licence, inked), 50) << size.x;
    }

    // A second click on the tab returns to the main page and hides the INFO controls.
    pointer->click (canvas, canvas.getTab (TinarCanvasView::ViewMode::info).getBounds().getCentre().toFloat());
    EXPECT_EQ (canvas.getViewMode(), TinarCanvasView::ViewMode::main);
    EXPECT_FALSE (canvas.getInfoPage().getCheckUpdatesButton().isVisible());
    // The window is released before the editor, because the window shows the editor.
    window.reset();
    editor.reset();
}

} // namespace tinar::test
