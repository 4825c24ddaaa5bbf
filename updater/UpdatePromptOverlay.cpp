/*
 * Draws the update dialog and wires its three buttons to the update manager, all from the last
 * snapshot given to setSnapshot. buttonsFor maps a snapshot to button texts and places.
 * updateButtons uses it to label and show buttons, and resized uses it to place them, so both must
 * read the same snapshot; setSnapshot calls both and then repaints. paint draws the title, the
 * versions, the size and a body or progress bar for each state, and drawTextInBox fits multi-line
 * text by shrinking or cutting it. Button clicks go by state to manager commands, and a press and
 * release both outside the dialog box end in close, which calls hidePrompt and then onClose.
 */
#include "updater/UpdatePromptOverlay.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"

#include <array>
#include <cmath>

namespace tinar
{

namespace
{
// Every visible button is placed on this row by resized. It spans y 336 to 362: below the lower
// divider that paint draws at 312 and inside kBoxBottom.
constexpr int kButtonY = 336;
constexpr int kButtonHeight = 26;
// This is 2 to the 20th, so mebibytes divides by a power of two and keeps exact halves.
constexpr double kBytesPerMiB = 1048576.0;

// The area of the dialog's texts and buttons, from the centre; a click outside it closes the dialog.
constexpr int kBoxHalfWidth = 240;
// The box spans y 64 to 376, a height of 312. The title at 78 and the button row ending at 362
// both fall inside it.
constexpr int kBoxTop = 64;
constexpr int kBoxBottom = 376;

/** States in which a check has nothing to offer: the dialog only says so and can be closed. */
bool offersNothing (UpdateState state)
{
    // These three states share the CLOSE-only button layout in buttonsFor, the
    // running-version-only header in paint and nothingToOfferText as their body.
    return state == UpdateState::idle || state == UpdateState::checking || state == UpdateState::upToDate;
}

/** One button of a state: its text, its left edge from the centre and its width. An empty text is a hidden button. */
struct ButtonPlace
{
    // A null text hides the button; updateButtons and resized both test for it. The offsets are
    // symmetric: "YES, UPDATE" at -134 with width 122 ends at -12, and "NOT NOW" starts at 12,
    // leaving a 24 px gap round the centre.
    const char* text = nullptr;
    int offset = 0, width = 0;
};

/** Primary, secondary and close button of the snapshot's state. */
std::array<ButtonPlace, 3> buttonsFor (const UpdateSnapshot& s)
{
    // Slot 0 is the primary button, slot 1 the secondary and slot 2 the close button. The slot
    // decides which click handler runs, so a CLOSE in slot 1 works only because
    // onSecondaryClicked's last branch closes.
    switch (s.state)
    {
        case UpdateState::available:
            return { { { "YES, UPDATE", -134, 122 }, { "NOT NOW", 12, 122 }, {} } };
        case UpdateState::downloading:
        case UpdateState::installing:   // the install may wait for another instance's
            // Only CANCEL shows, in the secondary slot, centred: -56 plus half of 112 is 0.
            return { { {}, { "CANCEL", -56, 112 }, {} } };
        case UpdateState::installed:
            return { { { "GOT IT", -64, 128 }, {}, {} } };
        case UpdateState::readyToInstall:
            // With an installer, OPEN FOLDER takes the secondary slot, so CLOSE moves to the close
            // slot.
            if (s.isInstaller)
                return { { { "RUN INSTALLER", -186, 124 }, { "OPEN FOLDER", -54, 114 }, { "CLOSE", 72, 96 } } };
            return { { { "OPEN FOLDER", -130, 124 }, { "CLOSE", 10, 112 }, {} } };
        case UpdateState::failed:
            // RETRY goes through onPrimaryClicked to startDownload, so it is offered only when the
            // snapshot holds a valid release.
            if (s.release.valid)
                return { { { "RETRY", -116, 106 }, { "CLOSE", 10, 106 }, {} } };
            return { { {}, { "CLOSE", -56, 112 }, {} } };
        case UpdateState::idle:
        case UpdateState::checking:
        case UpdateState::upToDate:
            return { { {}, { "CLOSE", -56, 112 }, {} } };
        case UpdateState::verifying:
        default:
            // For verifying, all three places are empty, so every button is hidden with empty
            // bounds and only a click outside the box can end the dialog.
            return {};
    }
}

juce::Font labelFont (float height, float kerning)
{
    return makeFont (height, false, kerning);
}

juce::Font monoFont (float height, float kerning)
{
    return makeMonoFont (height, false, kerning);
}

/** Wrapped text inside `area` with at most `maximumLines` lines: shrunk down to 70 % of the
    current font when that makes it fit, else cut after the last whole line that fits. JUCE's
    own fitted text gives up on both limits as soon as the text holds a line break, and a
    changelog usually does. */
void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines)
{
    const auto box = area.toFloat();
    const auto baseFont = g.getCurrentFont();
    // Only the horizontal flags go to addJustifiedText. The glyphs are laid out from y 0 and moved
    // into place vertically at the end.
    const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags());

    juce::GlyphArrangement glyphs;
    juce::Font font = baseFont;
    int lineCount = 0;
    // layOut sets font, glyphs and lineCount for one scale and reports whether both limits hold.
    // lineCount is the bounding height over the line height, rounded: about 36.6 / 12.2 gives 3
    // lines.
    const auto layOut = [&] (float scale)
    {
        font = baseFont.withHeight (baseFont.getHeight() * scale);
        glyphs.clear();
        glyphs.addJustifiedText (font, text.trim(), box.getX(), 0.0f, box.getWidth(), horizontal);
        const auto bounds = glyphs.getBoundingBox (0, -1, true);
        lineCount = juce::roundToInt (bounds.getHeight() / font.getHeight());
        return lineCount <= maximumLines && bounds.getHeight() <= box.getHeight();
    };

    bool fits = false;
    // The first scale that fits wins, and font and glyphs keep that layout. If none fits, the last
    // layout is at 0.7 until it is redone below.
    for (const float scale : { 1.0f, 0.92f, 0.85f, 0.78f, 0.7f })
        if ((fits = layOut (scale)))
            break;

    // Too long even at the smallest size: the first lines at full size, the rest dropped.
    if (! fits)
        layOut (1.0f);

    // This is the number of lines whose full height fits the box at the current font, capped by
    // the caller's limit. A 124 px box at 12.2 holds 10 lines, which the available state caps at
    // 6.
    const int keptLines = juce::jmin (maximumLines, static_cast<int> (box.getHeight() / font.getHeight()));
    if (lineCount > keptLines && glyphs.getNumGlyphs() > 0)
    {
        // The line of each glyph comes from its baseline's distance below the first glyph's
        // baseline. The loop runs backwards so that removing a glyph never shifts the ones still
        // to be visited.
        const float firstBaseline = glyphs.getGlyph (0).getBaselineY();
        for (int i = glyphs.getNumGlyphs(); --i >= 0;)
            if (juce::roundToInt ((glyphs.getGlyph (i).getBaselineY() - firstBaseline) / font.getHeight()) >= keptLines)
                glyphs.removeRangeOfGlyphs (i, 1);
    }

    // A text that trims to nothing leaves no glyphs, and nothing is drawn.
    if (glyphs.getNumGlyphs() == 0)
        return;

    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    // This moves the text's top to the box's top. Only verticallyCentred adds half the spare
    // height, so centredTop stays at the top.
    float dy = box.getY() - bounds.getY();
    if (justification.testFlags (juce::Justification::verticallyCentred))
        dy += (box.getHeight() - bounds.getHeight()) * 0.5f;
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, dy);
    glyphs.draw (g);
}

/** A box whose left edge is truncated to whole units, as every box here is placed. */
juce::Rectangle<int> box (float left, int y, int width, int height)
{
    // The cast truncates toward zero: with X at 300.5, X - 240 gives 60.5 and a left edge of 60.
    return { static_cast<int> (left), y, width, height };
}
} // namespace

//==============================================================================
UpdatePromptOverlay::UpdatePromptOverlay (UpdateManager& managerToUse, std::function<void()> onCloseToUse)
    : manager (managerToUse), onClose (std::move (onCloseToUse))
{
    // The overlay is opaque because paint fills its whole area with the background before drawing
    // anything else.
    setWantsKeyboardFocus (false);
    setOpaque (true);
    styleButton (primaryButton, true);
    styleButton (secondaryButton, false);
    styleButton (closeButton, false);
    // The lambdas capture this; the buttons are members, so they cannot outlive the overlay.
    primaryButton.onClick = [this] { onPrimaryClicked(); };
    secondaryButton.onClick = [this] { onSecondaryClicked(); };
    closeButton.onClick = [this] { onCloseClicked(); };
    // This labels the buttons for the default snapshot. Their bounds come from resized once the
    // parent sizes the overlay.
    updateButtons();
}

void UpdatePromptOverlay::styleButton (juce::TextButton& button, bool primary)
{
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, primary ? Palette::accent : Palette::textSecondary);
    button.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    button.getProperties().set (styleProperty::actionUnderline, true);
    addAndMakeVisible (button);
}

void UpdatePromptOverlay::setSnapshot (const UpdateSnapshot& newSnapshot)
{
    // The state can change while the size stays the same, and JUCE would then not call resized. It
    // is therefore called here so the buttons move to the new state's places.
    snapshot = newSnapshot;
    updateButtons();
    resized();
    repaint();
}

void UpdatePromptOverlay::updateButtons()
{
    const auto places = buttonsFor (snapshot);
    juce::TextButton* buttons[] = { &primaryButton, &secondaryButton, &closeButton };
    // Every button is hidden first, so one shown in an earlier state does not stay visible when
    // the new state has no text for its slot.
    for (auto* b : buttons)
        b->setVisible (false);
    for (size_t i = 0; i < places.size(); ++i)
    {
        if (places[i].text == nullptr)
            continue;
        buttons[i]->setButtonText (places[i].text);
        buttons[i]->setVisible (true);
    }
}

void UpdatePromptOverlay::resized()
{
    // Offsets are counted from the horizontal centre. At width 600, c is 300 and "YES, UPDATE"
    // spans x 166 to 288.
    const int c = getWidth() / 2;
    const auto places = buttonsFor (snapshot);
    juce::TextButton* buttons[] = { &primaryButton, &secondaryButton, &closeButton };
    // A button the state hides keeps no place from an earlier state.
    for (size_t i = 0; i < places.size(); ++i)
        buttons[i]->setBounds (places[i].text != nullptr ? juce::Rectangle<int> (c + places[i].offset, kButtonY, places[i].width, kButtonHeight)
                                                         : juce::Rectangle<int>());
}

juce::Rectangle<int> UpdatePromptOverlay::getDialogBox() const
{
    // At width 600 this is x 60, y 64, 480 wide and 312 high.
    return { getWidth() / 2 - kBoxHalfWidth, kBoxTop, 2 * kBoxHalfWidth, kBoxBottom - kBoxTop };
}

//============================================================================== actions
void UpdatePromptOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Only the press is recorded here; mouseUp also needs the release to be outside the box.
    pressedOutsideBox = ! getDialogBox().contains (e.getPosition());
}

void UpdatePromptOverlay::mouseUp (const juce::MouseEvent& e)
{
    // A press that began or ended on the dialog itself is not a click outside it.
    const bool outside = pressedOutsideBox && ! getDialogBox().contains (e.getPosition())
                         && getLocalBounds().contains (e.getPosition());
    // The flag is reset on every release, so it never carries over to the next press.
    pressedOutsideBox = false;
    if (outside)
        close();
}

void UpdatePromptOverlay::close()
{
    // The manager is told first, then the owner's callback runs if one was given.
    manager.hidePrompt();
    if (onClose != nullptr)
        onClose();
}

void UpdatePromptOverlay::onPrimaryClicked()
{
    const auto state = snapshot.state;
    // In failed, this is RETRY. In readyToInstall without an installer, the primary button is OPEN
    // FOLDER, which matches revealDownload.
    if (state == UpdateState::available || state == UpdateState::failed)
        manager.startDownload();
    else if (state == UpdateState::installed)
        close();
    else if (state == UpdateState::readyToInstall && snapshot.isInstaller)
        manager.launchInstaller();
    else if (state == UpdateState::readyToInstall)
        manager.revealDownload();
}

void UpdatePromptOverlay::onSecondaryClicked()
{
    const auto state = snapshot.state;
    if (state == UpdateState::available)
    {
        // NOT NOW calls onClose itself rather than close(), so hidePrompt is not called on this
        // path.
        manager.dismissAvailableVersion();
        if (onClose != nullptr)
            onClose();
    }
    else if (state == UpdateState::downloading || state == UpdateState::installing)
    {
        manager.cancelDownload(); // the dialog stays open and shows the offer again
    }
    else if (state == UpdateState::readyToInstall && snapshot.isInstaller)
    {
        // With an installer, the secondary button is OPEN FOLDER.
        manager.revealDownload();
    }
    else
    {
        // This branch is reached by a CLOSE in the secondary slot: idle, checking, up to date,
        // failed, and readyToInstall without an installer.
        close();
    }
}

void UpdatePromptOverlay::onCloseClicked()
{
    close();
}

//============================================================================== texts
juce::String UpdatePromptOverlay::titleFor (UpdateState state)
{
    switch (state)
    {
        case UpdateState::available:      return "UPDATE AVAILABLE";
        case UpdateState::downloading:    return "DOWNLOADING UPDATE";
        case UpdateState::verifying:      return "VERIFYING SHA-256";
        case UpdateState::installing:     return "INSTALLING UPDATE";
        case UpdateState::installed:      return "UPDATE INSTALLED";
        case UpdateState::readyToInstall: return "UPDATE READY";
        case UpdateState::failed:         return "UPDATE FAILED";
        case UpdateState::idle:           return "NO UPDATE";
        case UpdateState::checking:       return "CHECKING FOR UPDATES";
        case UpdateState::upToDate:       return "UP TO DATE";
        // paint draws no title when this is empty.
        default:                          return {};
    }
}

juce::String UpdatePromptOverlay::mebibytes (juce::int64 bytes)
{
    // Dividing by a power of two is exact, so a half tenth really is a half and rounds up;
    // juce::String (x, 1) would round it to even and follow the locale's decimal mark.
    const auto tenths = std::llround (static_cast<double> (juce::jmax<juce::int64> (bytes, 0)) * 10.0 / kBytesPerMiB);
    // Integer division and remainder build the text: 53 gives "5" and "3", so "5.3"; 0 bytes gives
    // "0.0".
    return juce::String (tenths / 10) + "." + juce::String (tenths % 10);
}

float UpdatePromptOverlay::progressFraction (const UpdateSnapshot& s)
{
    if (s.state == UpdateState::verifying || s.state == UpdateState::installing)
        return 1.0f;
    // A total below 1 would divide by zero, so the bar stays empty; it also stays empty in every
    // state without a bar.
    if (s.state != UpdateState::downloading || s.bytesTotal < 1)
        return 0.0f;
    // The share is taken in double and then clamped, so a count above the total still shows a full
    // bar.
    return juce::jlimit (0.0f, 1.0f, static_cast<float> (static_cast<double> (s.bytesDownloaded) / static_cast<double> (s.bytesTotal)));
}

juce::String UpdatePromptOverlay::progressText (const UpdateSnapshot& s)
{
    // Without a known size, or outside downloading, the line under the bar is the manager's status
    // text.
    if (s.state != UpdateState::downloading || s.bytesTotal <= 0)
        return s.statusText;

    const double share = juce::jlimit (0.0, 1.0, static_cast<double> (s.bytesDownloaded) / static_cast<double> (s.bytesTotal));
    const auto percent = std::llround (share * 100.0); // halves away from zero: 52.5 shows 53
    // For example, 2621440 of 10485760 bytes is a share of 0.25, which shows "25%   2.5 of 10.0
    // MB".
    return juce::String (percent) + "%   " + mebibytes (s.bytesDownloaded) + " of " + mebibytes (s.bytesTotal) + " MB";
}

juce::String UpdatePromptOverlay::installedBodyText (const UpdateSnapshot& s)
{
    auto text = "Kivra Tinar " + UpdateManager::versionLabel (s.release.version) + " has been installed automatically.\n\n"
                "Please restart your DAW to load the updated plugin.";
    // Both words follow the count: 1 gives "1 other file ... was left out", and 2 gives "2 other
    // files ... were left out".
    if (s.filesLeftOut > 0)
        text << "\n\nOnly the plug-in module was installed; " << s.filesLeftOut
             << (s.filesLeftOut == 1 ? " other file" : " other files") << " in the archive " << (s.filesLeftOut == 1 ? "was" : "were")
             << " left out.";
    return text;
}

juce::String UpdatePromptOverlay::savedBodyText (const UpdateSnapshot& s)
{
    using Reason = UpdateManager::SaveReason;
    // For an installer, saveReason is not read.
    if (s.isInstaller)
        return "Saved to your Downloads folder.\n\nClose your DAW before running the installer, then reopen your DAW.";

    // This copy-by-hand advice ends the texts for nothingInstalled, lockRefused, lockBusy and the
    // fallback case.
    const juce::String copyByHand = "\n\nClose your DAW, copy Kivra Tinar.vst3 to your VST3 folder, and reopen your DAW.";
    switch (s.saveReason)
    {
        case Reason::notAnArchive:
            return "This release is not an archive the plug-in installs by itself. Saved to Downloads instead.\n\n"
                   "Close your DAW, install it from there, and reopen your DAW.";
        case Reason::layoutRefused:
            return "The archive does not hold Kivra Tinar.vst3 as the plug-in installs it, so nothing was replaced. "
                   "Saved to Downloads instead.\n\nClose your DAW, install the release by hand, and reopen your DAW.";
        case Reason::archiveRefused:
            // Whatever of the archive was refused, not the module, which may well be in its place.
            return "The archive was refused" + (s.refusal.isNotEmpty() ? ": " + s.refusal : juce::String())
                   + ", so nothing was replaced. Saved to Downloads instead.\n\n"
                     "Close your DAW, install the release by hand, and reopen your DAW.";
        case Reason::nothingInstalled:
            return "No installed Kivra Tinar.vst3 was found to replace. Saved to Downloads instead." + copyByHand;
        case Reason::lockRefused:
            // Refused at every install until it goes, so the file is named and its remedy given.
            return "The install lock " + (s.refusedLockFile.isNotEmpty() ? s.refusedLockFile : juce::String ("file"))
                   + " is not your own private file, so nothing was replaced. If no Kivra Tinar is installing, "
                     "remove that file and the next update installs itself. Saved to Downloads instead." + copyByHand;
        case Reason::lockBusy:
            return "Another Kivra Tinar was still installing an update, so nothing was replaced. Saved to Downloads instead."
                   + copyByHand;
        // noPermission, none and any other value all share the admin-permission text.
        case Reason::noPermission:
        case Reason::none:
        default:
            return "Automatic replacement needed admin permission. Saved to Downloads instead." + copyByHand;
    }
}

juce::String UpdatePromptOverlay::availableBodyText() const
{
    if (snapshot.release.changelog.isNotEmpty())
        return snapshot.release.changelog;
    // With no changelog, the fallback names the service's host.
    return "A new version of Kivra Tinar is ready to install from " + manager.getService().host + ".";
}

juce::String UpdatePromptOverlay::nothingToOfferText() const
{
    switch (snapshot.state)
    {
        case UpdateState::upToDate:
            return "Kivra Tinar is up to date.\n\nVersion " + UpdateManager::getCurrentVersion()
                   + " is the newest release for this system.";
        case UpdateState::checking:
        {
            const auto& host = manager.getService().host;
            // An empty host falls back to a sentence without it.
            return (host.isNotEmpty() ? "Kivra Tinar is asking " + host + " for a newer release."
                                      : juce::String ("Kivra Tinar is looking for a newer release."))
                   + "\n\nThe check goes on when you close this.";
        }
        case UpdateState::idle:
            return "No update is waiting to be installed.";
        // paint calls this only in the three nothing-to-offer states.
        default:
            return {};
    }
}

//============================================================================== painting
void UpdatePromptOverlay::paint (juce::Graphics& g)
{
    // Every box and line below is placed relative to this horizontal centre.
    const float X = static_cast<float> (getWidth()) * 0.5f;
    const auto& s = snapshot;

    g.fillAll (Palette::background);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The two dividers, 460 px wide, frame the body area from y 158 to 312.
    g.drawHorizontalLine (158, X - 230.0f, X + 230.0f);
    g.drawHorizontalLine (312, X - 230.0f, X + 230.0f);

    if (const auto title = titleFor (s.state); title.isNotEmpty())
    {
        // Only the failed state uses the hot accent for its title.
        g.setColour (s.state == UpdateState::failed ? Palette::hotAccent : Palette::accent);
        g.setFont (makeFont (10.0f, true, 0.22f));
        g.drawText (title, box (X - 200.0f, 78, 400, 18), juce::Justification::centred, true);
    }

    if (offersNothing (s.state))
    {
        // A release kept from an earlier offer is no longer offered: only the running version shows.
        g.setFont (monoFont (14.0f, 0.04f));
        g.setColour (Palette::textPrimary);
        g.drawText ("v" + UpdateManager::getCurrentVersion(), box (X - 140.0f, 104, 280, 22), juce::Justification::centred, true);
    }
    else if (s.release.version.isNotEmpty())
    {
        g.setFont (monoFont (14.0f, 0.04f));
        g.setColour (Palette::textSecondary);
        // The running version ends right-aligned at X - 22 and the offered one starts at X + 22.
        // The arrow between them spans X ± 10 at y 115, the middle of the 104 to 126 row.
        g.drawText ("v" + UpdateManager::getCurrentVersion(), box (X - 140.0f, 104, 118, 22), juce::Justification::centredRight, true);
        g.setColour (Palette::textPrimary);
        g.drawText (UpdateManager::versionLabel (s.release.version), box (X + 22.0f, 104, 118, 22), juce::Justification::centredLeft, true);

        g.setColour (Palette::accent);
        g.drawLine (X - 10.0f, 115.0f, X + 10.0f, 115.0f, 1.2f);
        g.drawLine (X + 6.0f, 111.5f, X + 10.0f, 115.0f, 1.2f);
        g.drawLine (X + 6.0f, 118.5f, X + 10.0f, 115.0f, 1.2f);
    }

    // The size shows only while a release is offered.
    if (s.release.fileSize > 0 && ! offersNothing (s.state))
    {
        g.setColour (Palette::textFaint.brighter (0.15f));
        g.setFont (monoFont (9.6f, 0.04f));
        g.drawText (mebibytes (s.release.fileSize) + " MB", box (X - 120.0f, 130, 240, 16), juce::Justification::centred, true);
    }

    switch (s.state)
    {
        case UpdateState::available:
            g.setColour (Palette::textPrimary.withAlpha (0.9f));
            g.setFont (labelFont (12.2f, 0.02f));
            // The line limits differ by state: 6 here, 5 for installed and ready to install, and 4
            // for failed and the nothing-to-offer states.
            drawTextInBox (g, availableBodyText(), box (X - 240.0f, 174, 480, 124), juce::Justification::centred, 6);
            break;

        case UpdateState::downloading:
        case UpdateState::verifying:
        case UpdateState::installing:
        {
            const juce::Rectangle<float> track (X - 170.0f, 228.0f, 340.0f, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillRect (track);
            g.setColour (Palette::accent);
            // The filled width is the fraction times 340: 0.25 fills 85 px from the left.
            g.fillRect (track.withWidth (progressFraction (s) * track.getWidth()));

            g.setColour (Palette::textSecondary);
            g.setFont (monoFont (10.5f, 0.04f));
            g.drawText (progressText (s), box (X - 200.0f, 244, 400, 20), juce::Justification::centred, true);
            break;
        }

        case UpdateState::installed:
            g.setColour (Palette::accent);
            g.setFont (monoFont (10.0f, 0.08f));
            g.drawText ("SHA-256 VERIFIED   VST3 REPLACED", box (X - 200.0f, 182, 400, 18), juce::Justification::centred, true);
            g.setColour (Palette::textPrimary.withAlpha (0.9f));
            g.setFont (labelFont (12.2f, 0.02f));
            // The body starts at 202, just under the badge line that spans 182 to 200.
            drawTextInBox (g, installedBodyText (s), box (X - 240.0f, 202, 480, 96), juce::Justification::centredTop, 5);
            break;

        case UpdateState::readyToInstall:
            g.setColour (Palette::accent);
            g.setFont (monoFont (10.0f, 0.08f));
            // The manager's status text is shown uppercased as the badge.
            g.drawText (s.statusText.toUpperCase(), box (X - 200.0f, 182, 400, 18), juce::Justification::centred, true);
            g.setColour (Palette::textPrimary.withAlpha (0.88f));
            g.setFont (labelFont (12.0f, 0.02f));
            drawTextInBox (g, savedBodyText (s), box (X - 240.0f, 200, 480, 98), juce::Justification::centredTop, 5);
            break;

        case UpdateState::failed:
            g.setColour (Palette::textPrimary.withAlpha (0.9f));
            g.setFont (labelFont (12.2f, 0.02f));
            drawTextInBox (g, s.statusText, box (X - 240.0f, 174, 480, 124), juce::Justification::centred, 4);
            break;

        case UpdateState::idle:
        case UpdateState::checking:
        case UpdateState::upToDate:
            g.setColour (Palette::textPrimary.withAlpha (0.9f));
            g.setFont (labelFont (12.2f, 0.02f));
            drawTextInBox (g, nothingToOfferText(), box (X - 240.0f, 174, 480, 124), juce::Justification::centred, 4);
            break;

        // States outside this switch get only the header drawn above.
        default:
            break;
    }
}

} // namespace tinar
