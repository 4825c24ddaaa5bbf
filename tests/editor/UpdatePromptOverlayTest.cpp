// The update dialog in a real window: titles, buttons and their places in every state, the
// progress and size texts, pictures of each state, and how the canvas opens and closes it.
#include "EditorTestHarness.h"
#include "common/ScopedEnvironment.h"

#include "editor/EditorTypefaceScope.h"
#include "editor/Palette.h"
#include "editor/TinarEngineEditor.h"
#include "editor/TinarLookAndFeel.h"
#include "processor/TinarEngineProcessor.h"
#include "updater/UpdatePromptOverlay.h"
#include "updater/UpdaterTestSupport.h"

#include <cstdlib>

namespace tinar::test
{

using Rect = juce::Rectangle<int>;

namespace
{
// One mebibyte, 2^20 bytes; the size texts below are in these units.
constexpr juce::int64 kMiB = 1048576;

// Builds a release to offer; an invalid release gets an empty URL while keeping its version and
// size.
UpdateManager::ReleaseInfo release (const char* version = "2.8.0", juce::int64 size = 10 * kMiB, bool valid = true)
{
    UpdateManager::ReleaseInfo r;
    r.version = version;
    r.fileSize = size;
    r.valid = valid;
    r.url = valid ? "https://updates.example/files/kivra-tinar-2.8.0.zip" : "";
    r.changelog = "Better bells.";
    return r;
}

// Builds a snapshot with the prompt asked for and a 10 MiB total; status text is set only for
// failed, readyToInstall, verifying and installing, and is empty in every other state.
UpdateSnapshot snapshotOf (UpdateState state, bool installer = false, bool valid = true)
{
    UpdateSnapshot s;
    s.state = state;
    s.release = release ("2.8.0", 10 * kMiB, valid);
    s.isInstaller = installer;
    s.promptVisible = true;
    s.bytesTotal = 10 * kMiB;
    // A download stands at 5.25 MiB, which is 52.5 % of the total and shows as 5.3 MB; every other
    // state counts the full 10 MiB as done.
    s.bytesDownloaded = state == UpdateState::downloading ? 5 * kMiB + kMiB / 4 : 10 * kMiB;
    s.statusText = state == UpdateState::failed ? "SHA-256 mismatch - download discarded"
                 : state == UpdateState::readyToInstall ? "SHA-256 verified"
                 : state == UpdateState::verifying ? "Verifying SHA-256..."
                 : state == UpdateState::installing ? "Installing update..." : "";
    return s;
}

// Both colours are made opaque first, so alpha plays no part in the distance.
bool near (juce::Colour p, juce::Colour wanted, int tolerance = 40)
{
    return channelDistance (p.withAlpha (1.0f), wanted.withAlpha (1.0f)) <= tolerance;
}

// Any pixel more than 40 away from the background counts as ink, whatever its colour.
bool inked (juce::Colour p)
{
    return channelDistance (p, Palette::background) > 40;
}

/** The overlay alone in a window, rendered at twice its size so thin strokes are whole pixels. */
struct OverlayWindow
{
    TinarLookAndFeel lookAndFeel;
    juce::SharedResourcePointer<EditorTypefaceScope> typefaces;
    // A manager built on a default service.
    UpdateManager manager { UpdateService {} };
    // Counts how many times the overlay calls its close callback.
    int closes = 0;
    // Declared after the manager and the counter, so both exist when the overlay takes them.
    UpdatePromptOverlay overlay { manager, [this] { ++closes; } };
    Stage stage;
    std::unique_ptr<TestWindow> window;

    explicit OverlayWindow (int width = 960)
    {
        // The overlay takes the full 435-unit height at the chosen width, and the window is built
        // afterward at the same size.
        stage.place (overlay, { 0, 0, width, 435 });
        window = std::make_unique<TestWindow> (stage, width, 435, &lookAndFeel);
    }

    // Messages are pumped after the snapshot is set so the pending layout and repaint happen
    // before the grab; the grab uses scale 2, so every design unit becomes two pixels.
    juce::Image show (const UpdateSnapshot& s)
    {
        overlay.setSnapshot (s);
        pumpMessages (20);
        return window->grab (overlay, 2.0f);
    }
};

/** Doubles a design-unit box, for reading the 2x renders. */
Rect x2 (Rect r)
{
    // Scales the position and the size alike, e.g. (280, 78, 400, 18) becomes (560, 156, 800, 36).
    return { r.getX() * 2, r.getY() * 2, r.getWidth() * 2, r.getHeight() * 2 };
}

/** HOME and the XDG folders point at a fresh folder while it lives, so the updater's settings
    file written by NOT NOW lands there and not in the user's own home. */
struct ScopedTestHome
{
    // A name in the temp directory that is not yet in use, so each instance gets a folder of its
    // own.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kivra-overlay-home", "");
    // Declared after `root`, which it reads, so `root` is already set when the environment is
    // overridden.
    ScopedEnvironment environment { { { "HOME", root.getFullPathName().toStdString() },
                                            { "XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toStdString() },
                                            { "XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toStdString() } } };

    ScopedTestHome() { root.createDirectory(); }
    // The destructor body runs before the members are destroyed, so the folder is removed while
    // the overridden environment is still in place.
    ~ScopedTestHome() { root.deleteRecursively(); }
};

/** The processor and its editor in a window at the editor's own size. */
struct OpenEditor
{
    TinarEngineProcessor processor;
    std::unique_ptr<TinarEngineEditor> editor;
    std::unique_ptr<TestWindow> window;

    OpenEditor()
    {
        // createEditor returns a base editor pointer that is cast to the concrete editor type; the
        // unique_ptr then owns it.
        editor.reset (static_cast<TinarEngineEditor*> (processor.createEditor()));
        window = std::make_unique<TestWindow> (*editor, TinarCanvasView::kDesignWidth, TinarCanvasView::kDesignHeight);
    }

    // Releases the window before the editor it shows, and both before the processor.
    ~OpenEditor()
    {
        window.reset();
        editor.reset();
    }

    // Every canvas check in these tests goes through the editor's own canvas.
    TinarCanvasView& canvas() { return editor->getCanvas(); }

    /** Puts the manager in `s` and lets the canvas take it at its next tick. */
    void managerShows (const UpdateSnapshot& s)
    {
        UpdateManagerTestAccess::setSnapshot (processor.updateManager, s);
        // hidePrompt would clear the flag; a second set restores it with the counter moved.
        processor.updateManager.hidePrompt();
        UpdateManagerTestAccess::setSnapshot (processor.updateManager, s);
        // The tick is called directly, so the canvas takes the snapshot at once, even when its
        // timer was stopped.
        canvas().timerCallback();
    }
};
} // namespace

//==============================================================================
TEST (UpdatePromptOverlayTexts, ProgressSizesAndTitles)
{
    struct SizeCase { juce::int64 bytes; const char* text; };
    // Sizes show one decimal place, rounding at the half: 5.25 MiB is "5.3" and one byte less is
    // "5.2"; 10433332 bytes is just over 9.95 MiB and shows "10.0"; tiny and negative sizes show
    // "0.0".
    for (const auto& c : { SizeCase { 0, "0.0" }, SizeCase { kMiB, "1.0" }, SizeCase { 5 * kMiB + kMiB / 4, "5.3" },
                           SizeCase { 5 * kMiB + kMiB / 4 - 1, "5.2" }, SizeCase { 10433332, "10.0" },
                           SizeCase { 10 * kMiB, "10.0" }, SizeCase { 1234, "0.0" }, SizeCase { -5, "0.0" } })
        EXPECT_EQ (UpdatePromptOverlay::mebibytes (c.bytes), c.text) << c.bytes;

    struct ProgressCase { UpdateState state; juce::int64 done, total; const char* status; const char* text; float fraction; };
    // The percentage is rounded, so 52.5 % shows as 53 %. With a zero total the status text
    // replaces the figures and the fraction is 0. Verifying and installing show their status text
    // with a full bar, whatever the byte counts are.
    const ProgressCase cases[] = {
        { UpdateState::downloading, 5 * kMiB + kMiB / 4, 10 * kMiB, "Downloading v2.8.0...", "53%   5.3 of 10.0 MB", 0.525f },
        { UpdateState::downloading, 0, 10 * kMiB, "Connecting to updates.example...", "0%   0.0 of 10.0 MB", 0.0f },
        { UpdateState::downloading, 10 * kMiB, 10 * kMiB, "", "100%   10.0 of 10.0 MB", 1.0f },
        { UpdateState::downloading, 1049, 1048576, "", "0%   0.0 of 1.0 MB", 0.001f },
        { UpdateState::downloading, 5000, 0, "Downloading v2.8.0...", "Downloading v2.8.0...", 0.0f },
        { UpdateState::verifying, 10, 20, "Verifying SHA-256...", "Verifying SHA-256...", 1.0f },
        { UpdateState::installing, 0, 0, "Installing update...", "Installing update...", 1.0f },
    };
    for (const auto& c : cases)
    {
        UpdateSnapshot s;
        s.state = c.state;
        s.bytesDownloaded = c.done;
        s.bytesTotal = c.total;
        s.statusText = c.status;
        EXPECT_EQ (UpdatePromptOverlay::progressText (s), c.text) << c.text;
        EXPECT_NEAR (UpdatePromptOverlay::progressFraction (s), c.fraction, 1e-4f) << c.text;
    }

    // The titles are indexed by UpdateState's integer values 0 to 9, so this table must follow the
    // enum's order.
    const char* titles[] = { "NO UPDATE", "CHECKING FOR UPDATES", "UP TO DATE", "UPDATE AVAILABLE", "DOWNLOADING UPDATE", "VERIFYING SHA-256",
                             "INSTALLING UPDATE", "UPDATE INSTALLED", "UPDATE READY", "UPDATE FAILED" };
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ (UpdatePromptOverlay::titleFor (static_cast<UpdateState> (i)), titles[i]) << i;
}

//==============================================================================
class UpdatePromptOverlayWindow : public EditorTest {};

TEST_F (UpdatePromptOverlayWindow, TitleAndButtonsOfEveryState)
{
    // Offset is measured from the overlay's horizontal centre; every button sits at y 336 and is
    // 26 units high.
    struct Button { const char* text; int offset, width; };
    struct Case
    {
        UpdateState state;
        bool installer, valid;
        bool hot; // title in the red accent
        std::vector<Button> primary, secondary, close;
    };
    // At 960 wide the centre is 480: YES, UPDATE spans 346 to 468 and NOT NOW spans 492 to 614, a
    // 24-unit gap centred on 480. A lone CLOSE at -56 with width 112 is centred.
    const Case cases[] = {
        { UpdateState::idle, false, true, false, {}, { { "CLOSE", -56, 112 } }, {} },
        { UpdateState::checking, false, true, false, {}, { { "CLOSE", -56, 112 } }, {} },
        { UpdateState::upToDate, false, true, false, {}, { { "CLOSE", -56, 112 } }, {} },
        { UpdateState::available, false, true, false, { { "YES, UPDATE", -134, 122 } }, { { "NOT NOW", 12, 122 } }, {} },
        { UpdateState::available, true, true, false, { { "YES, UPDATE", -134, 122 } }, { { "NOT NOW", 12, 122 } }, {} },
        { UpdateState::downloading, false, true, false, {}, { { "CANCEL", -56, 112 } }, {} },
        { UpdateState::verifying, false, true, false, {}, {}, {} },
        { UpdateState::installing, false, true, false, {}, { { "CANCEL", -56, 112 } }, {} },
        { UpdateState::installed, false, true, false, { { "GOT IT", -64, 128 } }, {}, {} },
        { UpdateState::readyToInstall, true, true, false, { { "RUN INSTALLER", -186, 124 } }, { { "OPEN FOLDER", -54, 114 } }, { { "CLOSE", 72, 96 } } },
        { UpdateState::readyToInstall, false, true, false, { { "OPEN FOLDER", -130, 124 } }, { { "CLOSE", 10, 112 } }, {} },
        { UpdateState::failed, false, true, true, { { "RETRY", -116, 106 } }, { { "CLOSE", 10, 106 } }, {} },
        { UpdateState::failed, false, false, true, {}, { { "CLOSE", -56, 112 } }, {} },
        { UpdateState::failed, true, false, true, {}, { { "CLOSE", -56, 112 } }, {} },
    };

    // 701 is odd, so the centre is 350 by integer division, and the offsets are expected from that
    // truncated value.
    for (const int width : { 960, 701 })
    {
        const int c = width / 2;
        for (const auto& k : cases)
        {
            SCOPED_TRACE (juce::String (width) + " wide, state " + juce::String (static_cast<int> (k.state))
                          + (k.installer ? " installer" : "") + (k.valid ? "" : " no release"));
            OverlayWindow w (width); // fresh, so nothing is left placed from an earlier state
            const auto image = w.show (snapshotOf (k.state, k.installer, k.valid));

            const std::pair<juce::TextButton*, const std::vector<Button>*> rows[] = {
                { &w.overlay.getPrimaryButton(), &k.primary },
                { &w.overlay.getSecondaryButton(), &k.secondary },
                { &w.overlay.getCloseButton(), &k.close },
            };
            for (const auto& [button, expected] : rows)
            {
                if (expected->empty())
                {
                    EXPECT_FALSE (button->isVisible());
                    // A hidden button must also have empty bounds, not just be invisible.
                    EXPECT_TRUE (button->getBounds().isEmpty()) << "nothing placed";
                    continue;
                }
                const auto& e = expected->front();
                EXPECT_TRUE (button->isVisible()) << e.text;
                EXPECT_EQ (button->getButtonText(), e.text);
                EXPECT_EQ (button->getBounds(), Rect (c + e.offset, 336, e.width, 26)) << e.text;
            }

            // Every state has a title, its ink in its colour.
            const auto titleBox = x2 (Rect (c - 200, 78, 400, 18));
            const int accentInk = countPixels (image, titleBox, [] (juce::Colour p) { return near (p, Palette::accent); });
            const int hotInk = countPixels (image, titleBox, [] (juce::Colour p) { return near (p, Palette::hotAccent); });
            // Exactly one accent may colour the title: a red title must hold no ordinary-accent
            // pixels, and the reverse.
            if (k.hot)
                EXPECT_TRUE (hotInk > 20 && accentInk == 0) << hotInk << " red, " << accentInk << " accent";
            else
                EXPECT_TRUE (accentInk > 20 && hotInk == 0) << accentInk << " accent, " << hotInk << " red";
        }
    }
}

TEST_F (UpdatePromptOverlayWindow, ProgressBarSizeLineVersionsAndLongChangelog)
{
    OverlayWindow w;
    const int X2 = 960; // the centre, doubled
    // The bar row is 680 pixels wide, which is 340 units doubled, and it starts 340 pixels left of
    // the doubled centre.
    const auto barRow = Rect (X2 - 340, 456, 680, 4);
    // Measures the width of the accent-coloured run inside the bar row; the looser tolerance of 60
    // also admits the bar's edge pixels.
    const auto filled = [&] (const juce::Image& image) { return boundsOfPixels (image.getClippedImage (barRow), [] (juce::Colour p) { return near (p, Palette::accent, 60); }).getWidth(); };

    // 5.25 of 10 MiB fills 52.5 % of the 340-unit bar.
    auto s = snapshotOf (UpdateState::downloading);
    // 0.525 of 680 pixels is 357; within 3 pixels allows for edge smoothing.
    EXPECT_NEAR (filled (w.show (s)), 0.525 * 680, 3);

    // Without a size the bar stays empty and the status text shows.
    s.bytesTotal = 0;
    s.statusText = "Downloading v2.8.0...";
    EXPECT_EQ (filled (w.show (s)), 0);
    EXPECT_GT (countPixels (w.show (s), x2 (Rect (280, 244, 400, 20)), inked), 50);

    // Verifying and installing draw a full bar, since their fraction is 1.
    for (auto state : { UpdateState::verifying, UpdateState::installing })
        EXPECT_NEAR (filled (w.show (snapshotOf (state))), 680, 3) << static_cast<int> (state);

    // The size line only above 0 bytes; the versions only with a version.
    const auto sizeBox = x2 (Rect (360, 130, 240, 16));
    const auto versionBoxes = x2 (Rect (340, 104, 280, 22));
    s = snapshotOf (UpdateState::available);
    auto image = w.show (s);
    // The size line and the version pair both carry ink while a size and a version are set.
    EXPECT_GT (countPixels (image, sizeBox, inked), 20);
    EXPECT_GT (countPixels (image, versionBoxes, inked), 100);
    s.release.fileSize = 0;
    image = w.show (s);
    EXPECT_EQ (countPixels (image, sizeBox, inked), 0);
    s.release.version = "";
    image = w.show (s);
    EXPECT_EQ (countPixels (image, versionBoxes, inked), 0);
    EXPECT_GT (countPixels (image, x2 (Rect (240, 174, 480, 124)), inked), 100) << "the body still shows";

    // A changelog of many long lines stays inside its 124-unit box between the two separators.
    s = snapshotOf (UpdateState::available);
    juce::String changelog;
    for (int i = 1; i <= 14; ++i)
        changelog << "Line " << i << ": the steel resonator now rings longer and the mallets strike with more bite than before.\n";
    s.release.changelog = changelog;
    image = w.show (s);
    savePng (image, "update-overlay-long-changelog");
    // The clip starts at design y 160, which is 320 pixels down, so 320 is added to turn its
    // bounds back into image coordinates.
    const auto bodyInk = boundsOfPixels (image.getClippedImage (x2 (Rect (0, 160, 960, 150))), inked);
    ASSERT_FALSE (bodyInk.isEmpty());
    EXPECT_GE (bodyInk.getY() + 320, 174 * 2);
    EXPECT_LE (bodyInk.getBottom() + 320, 298 * 2);
    EXPECT_GE (bodyInk.getX(), 240 * 2);
    EXPECT_LE (bodyInk.getRight(), 720 * 2);
}

TEST_F (UpdatePromptOverlayWindow, EachSavedOrInstalledResultSaysWhyInsideItsBox)
{
    using Reason = UpdateManager::SaveReason;
    OverlayWindow w;
    const auto inkOf = [&] (const UpdateSnapshot& s) { return boundsOfPixels (w.show (s).getClippedImage (x2 (Rect (0, 160, 960, 150))), inked); };

    juce::StringArray bodies;
    for (const auto reason : { Reason::notAnArchive, Reason::layoutRefused, Reason::nothingInstalled, Reason::noPermission,
                               Reason::lockRefused, Reason::lockBusy, Reason::archiveRefused })
    {
        SCOPED_TRACE (static_cast<int> (reason));
        auto s = snapshotOf (UpdateState::readyToInstall);
        s.saveReason = reason;
        // Only these two reasons carry extra detail: the refused lock file's path and the refusal
        // text.
        if (reason == Reason::lockRefused)
            s.refusedLockFile = "/home/alexandra-maria/.cache/KIVRA/kivra-tinar/update/install.lock";
        if (reason == Reason::archiveRefused)
            s.refusal = "the name of entry 10000 (\"Kivra Tinar.vst3/Contents/Resources/sam...\") is more than 32 folders deep";
        const auto body = UpdatePromptOverlay::savedBodyText (s);
        // Each reason must produce text that no earlier reason produced.
        EXPECT_FALSE (bodies.contains (body)) << "each reason in its own words: " << body;
        bodies.add (body);

        // Between the status line and the separator above the buttons.
        const auto ink = inkOf (s);
        ASSERT_FALSE (ink.isEmpty());
        // The body's ink must sit between design y 182 and 298, and between x 240 and 720.
        EXPECT_GE (ink.getY() + 320, 182 * 2);
        EXPECT_LE (ink.getBottom() + 320, 298 * 2);
        EXPECT_GE (ink.getX(), 240 * 2);
        EXPECT_LE (ink.getRight(), 720 * 2);
    }
    // The indexes follow the loop order: 1 is layoutRefused, 3 noPermission, 4 lockRefused and 6
    // archiveRefused.
    EXPECT_TRUE (bodies[1].contains ("does not hold Kivra Tinar.vst3")) << bodies[1];
    EXPECT_TRUE (bodies[3].startsWith ("Automatic replacement needed admin permission.")) << bodies[3];
    EXPECT_TRUE (bodies[4].contains ("/home/alexandra-maria/.cache/KIVRA/kivra-tinar/update/install.lock is not your own")
                 && bodies[4].contains ("remove that file")) << bodies[4];
    EXPECT_TRUE (bodies[6].startsWith ("The archive was refused: the name of entry 10000")) << bodies[6];

    // An archive with more than our module says what was left out.
    auto installed = snapshotOf (UpdateState::installed);
    EXPECT_FALSE (UpdatePromptOverlay::installedBodyText (installed).contains ("left out"));
    // One file left out takes the singular wording and three take the plural; either way the
    // sentence closes the body, which must still fit its box.
    for (const auto& [count, words] : { std::pair<int, const char*> { 1, "1 other file in the archive was left out." },
                                        std::pair<int, const char*> { 3, "3 other files in the archive were left out." } })
    {
        installed.filesLeftOut = count;
        EXPECT_TRUE (UpdatePromptOverlay::installedBodyText (installed).endsWith (words)) << UpdatePromptOverlay::installedBodyText (installed);
        const auto ink = inkOf (installed);
        EXPECT_LE (ink.getBottom() + 320, 298 * 2);
        EXPECT_GE (ink.getX(), 240 * 2);
        EXPECT_LE (ink.getRight(), 720 * 2);
    }

    // A signed version that carries its own "v" is drawn exactly like one without.
    const auto versionBox = x2 (Rect (502, 104, 118, 22));
    auto withV = snapshotOf (UpdateState::available);
    withV.release.version = "v2.8.0";
    const auto plain = w.show (snapshotOf (UpdateState::available)).getClippedImage (versionBox);
    const auto prefixed = w.show (withV).getClippedImage (versionBox);
    // Both the ink count and the ink bounds must match, so a leading v must render the same pixels
    // as a version without it.
    EXPECT_EQ (countPixels (plain, plain.getBounds(), inked), countPixels (prefixed, prefixed.getBounds(), inked));
    EXPECT_EQ (boundsOfPixels (plain, inked), boundsOfPixels (prefixed, inked));
}

TEST_F (UpdatePromptOverlayWindow, PicturesOfEveryState)
{
    OverlayWindow w;
    // The contact sheet is built at half scale.
    ContactSheet sheet (0.5f);
    struct Shot { const char* name; UpdateSnapshot s; };
    auto upToDate = snapshotOf (UpdateState::upToDate);
    upToDate.release = {};
    upToDate.statusText = "Up to date (v2.7.5)";
    auto noBuild = snapshotOf (UpdateState::upToDate);
    noBuild.statusText = "No build available for linux";
    auto checking = snapshotOf (UpdateState::checking);
    checking.statusText = "Checking for updates...";
    auto noSize = snapshotOf (UpdateState::downloading);
    // With no signed size, the total stays 0 as well, so the bar shows the status text.
    noSize.release.fileSize = 0; // no size signed: the total is then 0 too
    noSize.bytesTotal = 0;
    noSize.statusText = "Connecting to updates.example...";
    auto defaultBody = snapshotOf (UpdateState::available);
    defaultBody.release.changelog = "";
    auto layoutRefused = snapshotOf (UpdateState::readyToInstall);
    layoutRefused.saveReason = UpdateManager::SaveReason::layoutRefused;
    auto archiveRefused = snapshotOf (UpdateState::readyToInstall);
    archiveRefused.saveReason = UpdateManager::SaveReason::archiveRefused;
    archiveRefused.refusal = "the name of entry 2 is not valid UTF-8";
    auto lockBusy = snapshotOf (UpdateState::readyToInstall);
    lockBusy.saveReason = UpdateManager::SaveReason::lockBusy;
    lockBusy.statusText = "Another installation is running";
    auto lockRefused = snapshotOf (UpdateState::readyToInstall);
    lockRefused.saveReason = UpdateManager::SaveReason::lockRefused;
    lockRefused.statusText = "Install lock refused";
    lockRefused.refusedLockFile = "/home/alexandra-maria/.cache/KIVRA/kivra-tinar/update/install.lock";
    auto leftOut = snapshotOf (UpdateState::installed);
    leftOut.filesLeftOut = 3;
    const Shot shots[] = {
        { "available", snapshotOf (UpdateState::available) },
        { "available-default-body", defaultBody },
        { "downloading", snapshotOf (UpdateState::downloading) },
        { "downloading-no-size", noSize },
        { "verifying", snapshotOf (UpdateState::verifying) },
        { "installing", snapshotOf (UpdateState::installing) },
        { "installed", snapshotOf (UpdateState::installed) },
        { "ready-installer", snapshotOf (UpdateState::readyToInstall, true) },
        { "ready-folder", snapshotOf (UpdateState::readyToInstall, false) },
        { "ready-layout-refused", layoutRefused },
        { "ready-archive-refused", archiveRefused },
        { "ready-lock-busy", lockBusy },
        { "ready-lock-refused", lockRefused },
        { "installed-files-left-out", leftOut },
        { "failed-retry", snapshotOf (UpdateState::failed, false, true) },
        { "failed-no-release", snapshotOf (UpdateState::failed, false, false) },
        { "checking", checking },
        { "up-to-date", upToDate },
        { "up-to-date-kept-release", noBuild },
        { "idle", UpdateSnapshot {} },
    };
    int n = 0;
    for (const auto& shot : shots)
    {
        const auto image = w.show (shot.s);
        EXPECT_TRUE (savePng (image, juce::String ("update-overlay-") + shot.name)) << shot.name;
        sheet.add (shot.name, image);
        // Every fourth picture starts a new row on the contact sheet.
        if (++n % 4 == 0)
            sheet.newRow();
    }
    EXPECT_TRUE (savePng (sheet.render(), "update-overlay-states"));
}

//==============================================================================
TEST_F (UpdatePromptOverlayWindow, TheBuildsOwnServiceStartsNoWorkerAndStaysIdle)
{
    // Runs only in builds whose own update service is disabled.
    if (UpdateService::fromBuild().isEnabled())
        GTEST_SKIP() << "this build was configured with an update service";
    OpenEditor open;
    auto& c = open.canvas();
    EXPECT_FALSE (UpdateManagerTestAccess::isWorkerRunning (open.processor.updateManager));
    // Pumps messages long enough for the canvas timer to fire several times, so a worker started
    // by a tick would show up.
    pumpMessages (350); // a few timer ticks
    EXPECT_FALSE (UpdateManagerTestAccess::isWorkerRunning (open.processor.updateManager));
    EXPECT_EQ (c.getLastUpdateSnapshot().state, UpdateState::idle);
    EXPECT_EQ (open.processor.updateManager.getSnapshot().state, UpdateState::idle);
    EXPECT_FALSE (c.isUpdateOverlayOpen());
    EXPECT_FALSE (c.getUpdateOverlay().isVisible());
    EXPECT_FALSE (c.getUpdateButton().isVisible());
    // The overlay covers the full 960-unit width below the 46-unit header, even while hidden.
    EXPECT_EQ (c.getUpdateOverlay().getBounds(), Rect (0, 46, 960, 435));
    // As the canvas's last child it paints above every page.
    EXPECT_EQ (c.getIndexOfChildComponent (&c.getUpdateOverlay()), c.getNumChildComponents() - 1) << "over every page";
}

TEST_F (UpdatePromptOverlayWindow, HeaderButtonOpensItAndOnlyItsOwnCloseEndsIt)
{
    OpenEditor open;
    auto& c = open.canvas();
    // With the timer stopped, only the explicit ticks in managerShows bring snapshots to the
    // canvas.
    c.stopTimer();
    auto& overlay = c.getUpdateOverlay();

    auto offer = snapshotOf (UpdateState::available);
    offer.promptVisible = false; // offered, not yet asked for
    open.managerShows (offer);
    ASSERT_TRUE (c.getUpdateButton().isVisible());
    EXPECT_FALSE (overlay.isVisible());

    // The ENGINE page is shown and grabbed before the dialog opens, to compare with the page once
    // the dialog has closed.
    c.getTab (TinarCanvasView::ViewMode::engine).triggerClick();
    pumpMessages (30);
    const auto before = open.window->grab();
    // Clicking the header's update button opens the dialog, and the dialog takes the manager's
    // snapshot.
    pointer->click (c, c.getUpdateButton().getBounds().getCentre().toFloat());
    EXPECT_TRUE (c.isUpdateOverlayOpen());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getSnapshot().state, UpdateState::available);
    EXPECT_EQ (overlay.getPrimaryButton().getButtonText(), "YES, UPDATE");
    // Opening the dialog does not move keyboard focus into it.
    EXPECT_FALSE (overlay.hasKeyboardFocus (true));
    pumpMessages (30);
    EXPECT_TRUE (savePng (open.window->grab(), "update-overlay-in-editor"));

    // State changes hand the dialog new snapshots but never close it.
    auto progress = snapshotOf (UpdateState::downloading);
    open.managerShows (progress);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getSecondaryButton().getButtonText(), "CANCEL");

    auto upToDate = offer;
    upToDate.state = UpdateState::upToDate; // a check that found no build for this platform keeps the release
    upToDate.promptVisible = false;
    upToDate.statusText = "Up to date (v2.7.5)";
    open.managerShows (upToDate);
    EXPECT_TRUE (c.isUpdateOverlayOpen());
    EXPECT_TRUE (overlay.isVisible());
    // Up to date, the header button hides while the dialog stays open.
    EXPECT_FALSE (c.getUpdateButton().isVisible());
    EXPECT_EQ (overlay.getSecondaryButton().getButtonText(), "CLOSE");
    EXPECT_FALSE (overlay.getPrimaryButton().isVisible() || overlay.getCloseButton().isVisible());
    pumpMessages (30);
    auto image = open.window->grab (overlay, 2.0f);
    EXPECT_GT (countPixels (image, x2 (Rect (280, 78, 400, 18)), inked), 20) << "UP TO DATE";
    EXPECT_GT (countPixels (image, x2 (Rect (440, 104, 80, 22)), inked), 50) << "the running version";
    // The kept release is in the snapshot but is not drawn: the offered-version column and the
    // size line stay blank.
    EXPECT_EQ (countPixels (image, x2 (Rect (520, 104, 120, 22)), inked), 0) << "the kept release is not offered";
    EXPECT_EQ (countPixels (image, x2 (Rect (360, 130, 240, 16)), inked), 0) << "nor its size";

    // A failed download offers RETRY and CLOSE; CLOSE (the real pointer) ends it and hides the prompt.
    open.managerShows (snapshotOf (UpdateState::failed));
    ASSERT_EQ (overlay.getSecondaryButton().getButtonText(), "CLOSE");
    pointer->click (overlay, overlay.getSecondaryButton().getBounds().getCentre().toFloat());
    EXPECT_FALSE (c.isUpdateOverlayOpen());
    EXPECT_FALSE (overlay.isVisible());
    // CLOSE clears the manager's promptVisible flag as well as hiding the dialog.
    EXPECT_FALSE (open.processor.updateManager.getSnapshot().promptVisible);

    // Closed, the page under it paints as before.
    pointer->moveAway();
    pumpMessages (30);
    const auto after = open.window->grab();
    int differing = 0;
    // Samples every other pixel across the page area; fewer than 50 of these 100800 samples may
    // differ, which allows for small hover or animation changes.
    for (int y = 50; y < 470; y += 2)
        for (int x = 0; x < 960; x += 2)
            differing += channelDistance (before.getPixelAt (x, y), after.getPixelAt (x, y)) > 40 ? 1 : 0;
    EXPECT_LT (differing, 50) << "the ENGINE page is back";
}

TEST_F (UpdatePromptOverlayWindow, ACheckWithNothingToOfferSaysSoAndThePointerClosesIt)
{
    OpenEditor open;
    auto& c = open.canvas();
    c.stopTimer();
    auto& overlay = c.getUpdateOverlay();
    auto& manager = open.processor.updateManager;

    // How each check can end with nothing to offer while the dialog is open, as the manager leaves it.
    auto running = snapshotOf (UpdateState::checking);
    running.statusText = "Checking for updates...";
    auto notNewer = snapshotOf (UpdateState::upToDate);
    notNewer.release = {};
    notNewer.promptVisible = false;
    notNewer.statusText = "Up to date (v2.7.5)";
    auto noBuild = snapshotOf (UpdateState::upToDate); // the release of other systems is kept
    noBuild.promptVisible = false;
    noBuild.statusText = "No build available for linux";
    auto quiet = UpdateSnapshot {}; // an automatic check that could not reach the service
    quiet.promptVisible = false;

    enum class Way { closeButton, besideTheBox, belowTheBox };
    struct Ending { const char* name; UpdateSnapshot s; const char* title; juce::String body; Way way; };
    // The expected checking text depends on whether the service names a host.
    const auto& host = manager.getService().host;
    const Ending endings[] = {
        { "checking", running, "CHECKING FOR UPDATES",
          host.isEmpty() ? juce::String ("Kivra Tinar is looking for a newer release.") : "Kivra Tinar is asking " + host + " for",
          Way::besideTheBox },
        { "up-to-date", notNewer, "UP TO DATE", "Kivra Tinar is up to date.", Way::closeButton },
        { "up-to-date-kept-release", noBuild, "UP TO DATE", "Kivra Tinar is up to date.", Way::belowTheBox },
        { "idle", quiet, "NO UPDATE", "No update is waiting to be installed.", Way::closeButton },
    };
    // Points that land on whole pixels at both sizes (the overlay stands 46 units down the canvas),
    // so the pointer's moves arrive where they were sent.
    const auto inBox = juce::Point<float> (480.0f, 234.0f); // on the body text
    // Halfway down the button row, where the centred CLOSE sits.
    const auto onClose = juce::Point<float> (480.0f, 344.0f);
    // Left of the dialog's box, inside the 230-unit band that must stay empty.
    const auto beside = juce::Point<float> (60.0f, 194.0f);
    // Below the button row.
    const auto below = juce::Point<float> (480.0f, 404.0f);

    // Two window sizes, one smaller and one larger than the design; the overlay's checks stay in
    // design units.
    for (const auto& size : { juce::Point<int> (672, 392), juce::Point<int> (1440, 840) })
    {
        open.window->setContentSize (size.x, size.y);
        for (const auto& e : endings)
        {
            const auto name = juce::String (e.name) + " at " + juce::String (size.x) + "x" + juce::String (size.y);
            SCOPED_TRACE (name);
            // Each ending starts from an open dialog offering a release, then switches to the
            // ending's snapshot.
            open.managerShows (snapshotOf (UpdateState::available)); // the dialog asks about 2.8.0
            ASSERT_TRUE (c.isUpdateOverlayOpen());
            open.managerShows (e.s);
            ASSERT_TRUE (c.isUpdateOverlayOpen()) << "the check's end does not close it";
            ASSERT_TRUE (overlay.isVisible());

            // It says what happened, with a CLOSE button where a failed check has one.
            EXPECT_EQ (UpdatePromptOverlay::titleFor (overlay.getSnapshot().state), e.title);
            EXPECT_TRUE (overlay.nothingToOfferText().startsWith (e.body)) << overlay.nothingToOfferText();
            EXPECT_TRUE (overlay.getSecondaryButton().isVisible());
            EXPECT_EQ (overlay.getSecondaryButton().getButtonText(), "CLOSE");
            // The same centred slot as a lone CLOSE: 480 - 56 = 424, 112 units wide.
            EXPECT_EQ (overlay.getSecondaryButton().getBounds(), Rect (424, 336, 112, 26));
            EXPECT_FALSE (overlay.getPrimaryButton().isVisible() || overlay.getCloseButton().isVisible());

            pumpMessages (30);
            // A snapshot of the component itself, at scale 2 and independent of the window's size.
            const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 2.0f); // in design units, doubled
            EXPECT_GT (countPixels (image, x2 (Rect (280, 78, 400, 18)), [] (juce::Colour p) { return near (p, Palette::accent); }), 20) << "title";
            EXPECT_GT (countPixels (image, x2 (Rect (440, 104, 80, 22)), inked), 50) << "the running version";
            EXPECT_EQ (countPixels (image, x2 (Rect (520, 104, 120, 22)), inked), 0) << "no offered version";
            EXPECT_GT (countPixels (image, x2 (Rect (240, 174, 480, 124)), inked), 200) << "body";
            EXPECT_GT (countPixels (image, x2 (Rect (424, 336, 112, 26)), inked), 20) << "CLOSE";
            EXPECT_EQ (countPixels (image, x2 (Rect (0, 0, 230, 435)), inked), 0) << "nothing beside the box";
            EXPECT_TRUE (savePng (open.window->grab(), "update-overlay-nothing-" + juce::String (e.name) + "-"
                                                           + juce::String (size.x) + "x" + juce::String (size.y)));

            // A click on the dialog itself, or a press outside let go on it, leaves it open.
            pointer->click (overlay, inBox);
            pointer->moveTo (overlay, beside);
            pointer->press();
            pointer->moveTo (overlay, inBox);
            pointer->release();
            ASSERT_TRUE (c.isUpdateOverlayOpen());
            ASSERT_TRUE (overlay.isVisible());

            if (e.way == Way::closeButton)
                pointer->click (overlay, onClose);
            else
                pointer->click (overlay, e.way == Way::besideTheBox ? beside : below);
            EXPECT_FALSE (c.isUpdateOverlayOpen());
            EXPECT_FALSE (overlay.isVisible());
            EXPECT_FALSE (manager.getSnapshot().promptVisible);
            // Unlike NOT NOW, closing like this does not mark the version as dismissed.
            EXPECT_FALSE (manager.getSnapshot().versionDismissed) << "closing remembers nothing";
            pointer->moveAway();
        }
    }

    // Outside the box also closes a dialog that has buttons of its own, and one that has none.
    open.window->setContentSize (TinarCanvasView::kDesignWidth, TinarCanvasView::kDesignHeight);
    // Available has buttons of its own and verifying has none; a click at (900, 60) closes either.
    for (auto state : { UpdateState::available, UpdateState::verifying })
    {
        SCOPED_TRACE (static_cast<int> (state));
        open.managerShows (snapshotOf (state));
        ASSERT_TRUE (c.isUpdateOverlayOpen());
        pointer->click (overlay, { 900.0f, 60.0f });
        EXPECT_FALSE (c.isUpdateOverlayOpen());
        EXPECT_FALSE (manager.getSnapshot().promptVisible);
    }
}

TEST_F (UpdatePromptOverlayWindow, TimerOpensTheAskedForPromptAndNotNowHidesTheHeaderButton)
{
    // Declared before the editor, so the temporary home is removed only after the editor is
    // destroyed.
    const ScopedTestHome home; // NOT NOW writes the updater's settings
    OpenEditor open;
    auto& c = open.canvas();
    c.stopTimer();
    auto& overlay = c.getUpdateOverlay();

    open.managerShows (snapshotOf (UpdateState::available));
    ASSERT_TRUE (c.isUpdateOverlayOpen()) << "the manager asked for the prompt";
    ASSERT_TRUE (overlay.isVisible());
    // The secondary button in the available state is NOT NOW.
    pointer->click (overlay, overlay.getSecondaryButton().getBounds().getCentre().toFloat());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (c.isUpdateOverlayOpen());
    // A tick lets the canvas read the dismissed snapshot before the header button is checked.
    c.timerCallback();
    EXPECT_FALSE (c.getUpdateButton().isVisible()) << "NOT NOW hides the header button";
    EXPECT_TRUE (open.processor.updateManager.getSnapshot().versionDismissed);
    EXPECT_TRUE (UpdateManager::getSettingsFile().getFullPathName().startsWith (home.root.getFullPathName()));
}

TEST_F (UpdatePromptOverlayWindow, CheckForUpdatesOpensAnOfferOrStartsAManualCheck)
{
    OpenEditor open;
    auto& c = open.canvas();
    c.stopTimer();
    c.getTab (TinarCanvasView::ViewMode::info).triggerClick();
    pumpMessages (30);
    auto& button = c.getInfoPage().getCheckUpdatesButton();
    ASSERT_TRUE (button.isVisible());

    // Nothing on offer: a manual check, which this build answers at once.
    pointer->click (c, button.getBounds().getCentre().toFloat());
    EXPECT_FALSE (c.isUpdateOverlayOpen());
    const auto s = open.processor.updateManager.getSnapshot();
    EXPECT_TRUE (s.manualCheck);
    EXPECT_EQ (s.state, UpdateState::failed);

    // ... and the INFO page says so under the button, in the red accent.
    c.timerCallback();
    pumpMessages (30);
    // The status line under the button, in design units, checked on a 2x grab.
    const auto statusBox = Rect (260, 178, 440, 16);
    auto image = open.window->grab (2.0f);
    EXPECT_GT (countPixels (image, x2 (statusBox), [] (juce::Colour p) { return near (p, Palette::hotAccent, 30); }), 10);

    // Each offered state opens the dialog instead.
    for (auto state : { UpdateState::available, UpdateState::downloading, UpdateState::installed, UpdateState::readyToInstall })
    {
        SCOPED_TRACE (static_cast<int> (state));
        auto offer = snapshotOf (state);
        // The prompt is not requested, so only the button click can open the dialog.
        offer.promptVisible = false;
        open.managerShows (offer);
        ASSERT_FALSE (c.isUpdateOverlayOpen());
        pointer->click (c, button.getBounds().getCentre().toFloat());
        EXPECT_TRUE (c.isUpdateOverlayOpen());
        EXPECT_EQ (c.getUpdateOverlay().getSnapshot().state, state);
        EXPECT_FALSE (open.processor.updateManager.getSnapshot().manualCheck) << "no check was started";
        // Switched to installed, so the primary button is GOT IT; its click closes the dialog
        // before the next state is tried.
        c.getUpdateOverlay().setSnapshot (snapshotOf (UpdateState::installed));
        pointer->click (c.getUpdateOverlay(), c.getUpdateOverlay().getPrimaryButton().getBounds().getCentre().toFloat()); // GOT IT
        ASSERT_FALSE (c.isUpdateOverlayOpen());
    }
}

TEST_F (UpdatePromptOverlayWindow, ClosingTheEditorWithTheDialogOpenIsSafe)
{
    // Builds and destroys five editors while the dialog is open, alternating between the offer and
    // the download states.
    for (int i = 0; i < 5; ++i)
    {
        OpenEditor open;
        open.managerShows (snapshotOf (i % 2 == 0 ? UpdateState::available : UpdateState::downloading));
        ASSERT_TRUE (open.canvas().isUpdateOverlayOpen());
        pumpMessages (20);
        if (i == 0)
            pointer->moveTo (open.canvas().getUpdateOverlay(), { 480.0f, 349.0f }); // hovering a button as it goes
    }
    // The pointer is moved off and messages are pumped after the last editor is gone, so any
    // pending hover or paint work runs after destruction.
    pointer->moveAway();
    pumpMessages (20);
}

} // namespace tinar::test
