/*
 * Places and paints the INFO page around the canvas's horizontal centre. build() sets up the
 * update button and the three link buttons. setShown() reveals a link only when its address passes
 * isShown(), and layout() positions everything. applyUpdateSnapshot() sets the button's text and
 * colour for each new update state. paintTexts() reads the canvas-owned snapshot by reference, so
 * the status line follows the latest one without copying it. When no link is shown, the heading
 * and labels are skipped and the licence block moves up by licenceShift().
 */
#include "editor/InfoPage.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "platform/PlatformFiles.h"

namespace tinar
{

namespace
{
// These are the y positions for the website, social and chat rows, in that order. layout() and
// paintTexts() index them the same way, so each label lines up with its button.
constexpr int kLinkRows[] = { 238, 264, 290 };
// Where the links block starts (its heading) and where the licence block starts (its rule).
constexpr int kLinksTop = 212;
// With no links shown, licenceShift() is 332 − 212 = 120, which moves the licence rule up to 212.
constexpr int kLicenceRule = 332;

juce::Colour buttonRestColour()
{
    return Palette::textSecondary.brighter (0.12f);
}

bool isOffered (UpdateState s) noexcept
{
    // These three states mean an update the user can act on. Both the button colour and the status
    // line use this test.
    return s == UpdateState::available || s == UpdateState::installed || s == UpdateState::readyToInstall;
}
} // namespace

//==============================================================================
InfoPage::LinkButton::LinkButton (const InfoLinks::Link& link)
    : juce::HyperlinkButton (link.displayText(), juce::URL()), url (link.url)
{
    // The tooltip shows the real address, since the visible text may be a label instead.
    setTooltip (url);
}

void InfoPage::LinkButton::clicked()
{
    // The address is opened through the platform helper, because the base class was given an empty
    // URL.
    platform::openUrl (url);
}

//==============================================================================
InfoPage::InfoPage (const juce::Component& canvasToUse, const UpdateSnapshot& lastSnapshotToUse, InfoLinks linksToUse,
                    std::function<void()> onCheckForUpdatesToUse)
    : canvas (canvasToUse),
      lastSnapshot (lastSnapshotToUse),
      links (std::move (linksToUse)),
      onCheckForUpdates (std::move (onCheckForUpdatesToUse)),
      websiteLink (links.website),
      socialLink (links.social),
      chatLink (links.chat)
{
}

void InfoPage::build (PageBuilder& builder)
{
    builder.setupActionButton (checkUpdatesButton, {});
    checkUpdatesButton.setColour (juce::TextButton::textColourOffId, buttonRestColour());
    // With no callback, a click does nothing.
    checkUpdatesButton.onClick = [this] { if (onCheckForUpdates != nullptr) onCheckForUpdates(); };

    for (auto* link : { &websiteLink, &socialLink, &chatLink })
        builder.setupLinkButton (*link);
}

void InfoPage::setShown (bool shown)
{
    checkUpdatesButton.setVisible (shown);
    // A link shows only while the page is shown and its address passes isShown().
    websiteLink.setVisible (shown && links.website.isShown());
    socialLink.setVisible (shown && links.social.isShown());
    chatLink.setVisible (shown && links.chat.isShown());
}

void InfoPage::layout()
{
    const int c = centre();
    // The button's left edge is c − 86 and its width 172, centring it on c. The links start at c −
    // 56, right of their labels painted in c − 186..c − 72.
    checkUpdatesButton.setBounds (c - 86, 152, 172, 22);
    websiteLink.setBounds (c - 56, kLinkRows[0], 220, 22);
    socialLink.setBounds (c - 56, kLinkRows[1], 220, 22);
    chatLink.setBounds (c - 56, kLinkRows[2], 220, 22);
}

void InfoPage::applyUpdateSnapshot (const UpdateSnapshot& s)
{
    juce::String text = "CHECK FOR UPDATES";
    juce::Colour colour = buttonRestColour();
    // Any other state, failed included, keeps the default text and the rest colour.
    if (s.state == UpdateState::available)
        text = "UPDATE TO " + UpdateManager::versionLabel (s.release.version);
    else if (s.state == UpdateState::installed)
        text = "UPDATED - RESTART DAW";
    else if (s.state == UpdateState::readyToInstall)
        text = "VIEW DOWNLOADED UPDATE";
    if (isOffered (s.state))
        colour = Palette::accent;
    checkUpdatesButton.setButtonText (text);
    checkUpdatesButton.setColour (juce::TextButton::textColourOffId, colour);
}

bool InfoPage::anyLinkShown() const noexcept
{
    return links.website.isShown() || links.social.isShown() || links.chat.isShown();
}

int InfoPage::licenceShift() const noexcept
{
    return anyLinkShown() ? 0 : kLicenceRule - kLinksTop;
}

//==============================================================================
bool InfoPage::showsStatusLine (const UpdateSnapshot& s)
{
    // An automatic check that found nothing new says nothing: only what the user asked for, or
    // an update they can act on, is reported here.
    return s.statusText.isNotEmpty() && (s.manualCheck || isOffered (s.state));
}

juce::Font InfoPage::statusLineFont()
{
    return makeMonoFont (9.4f, false, 0.04f);
}

juce::Colour InfoPage::statusLineColour (UpdateState state)
{
    // Offered states take precedence over failed, and anything else gets the faint colour.
    if (isOffered (state))
        return Palette::accent;
    if (state == UpdateState::failed)
        return Palette::hotAccent;
    return Palette::textFaint.brighter (0.18f);
}

const char* InfoPage::licenceText()
{
    return "Free Software - GPL-3.0-or-later\n\n"
           "Kivra Tinar is free for personal and commercial music and audio production without royalties. "
           "You may redistribute and modify it under the GNU General Public License, version 3 or later. No warranty.";
}

void InfoPage::paintTexts (juce::Graphics& g) const
{
    const int c = centre();
    const auto centred = juce::Justification::centred;

    g.setColour (Palette::textPrimary);
    g.setFont (makeFont (23.5f, true, 0.22f));
    g.drawText ("KIVRA TINAR", juce::Rectangle<int> (c - 220, 74, 440, 30), centred, true);

    g.setColour (Palette::textSecondary);
    g.setFont (makeFont (12.2f, false, 0.04f));
    g.drawText ("Physical Modeling Steel Resonator", juce::Rectangle<int> (c - 240, 108, 480, 18), centred, true);

    g.setColour (Palette::textFaint.brighter (0.18f));
    g.setFont (makeMonoFont (10.0f, false, 0.06f));
    g.drawText ("v" + UpdateManager::getCurrentVersion(), juce::Rectangle<int> (c - 100, 128, 200, 16), centred, true);

    // An automatic check with nothing to offer leaves this line unpainted.
    if (showsStatusLine (lastSnapshot))
    {
        g.setColour (statusLineColour (lastSnapshot.state));
        g.setFont (statusLineFont());
        g.drawText (lastSnapshot.statusText, juce::Rectangle<int> (c - 220, 178, 440, 16), centred, true);
    }

    // A build without links shows no heading over an empty block.
    const InfoLinks::Link* rows[] = { &links.website, &links.social, &links.chat };
    if (anyLinkShown())
    {
        pageText::useSectionStyle (g);
        g.drawText ("LINKS & COMMUNITY", juce::Rectangle<int> (c - 180, kLinksTop, 360, 16), centred, true);

        g.setColour (Palette::textFaint.brighter (0.22f));
        g.setFont (makeMonoFont (9.2f, false, 0.1f));
        // A hidden row also gets no label, so a label never stands beside an empty slot.
        for (size_t i = 0; i < 3; ++i)
            if (rows[i]->isShown())
                g.drawText (rows[i]->label, juce::Rectangle<int> (c - 186, kLinkRows[i], 114, 22), juce::Justification::centredRight, true);
    }

    // The rule sits at 332 when links show and at 212 when none do, and every licence text below
    // is placed relative to it.
    const int top = kLicenceRule - licenceShift();
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawHorizontalLine (top, static_cast<float> (c - 220), static_cast<float> (c + 220));

    pageText::useSectionStyle (g);
    g.drawText ("LICENSE", juce::Rectangle<int> (c - 180, top + 16, 360, 16), centred, true);

    g.setColour (Palette::textSecondary);
    g.setFont (makeFont (12.0f, false, 0.02f));
    // The text is fitted into a 520 × 96 box, wrapping to at most five lines.
    g.drawFittedText (licenceText(), juce::Rectangle<int> (c - 260, top + 40, 520, 96), juce::Justification::centredTop, 5, 0.0f);
}

} // namespace tinar
