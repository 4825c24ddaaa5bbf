// The INFO page: name, version, the update button and status, the links and the licence.
#pragma once

#include "editor/InfoLinks.h"
#include "editor/PageBuilder.h"
#include "updater/UpdateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tinar
{

/**
 * The controls of the INFO page (CHECK FOR UPDATES and up to three links) and its painted texts.
 * The links open in the browser through xdg-open started without a shell; a link the build gave
 * no address is neither made visible nor labelled. Places and paints relative to the canvas's
 * centre.
 */
class InfoPage
{
public:
    /** `lastSnapshot` is the canvas's copy of the update state, read when painting. */
    InfoPage (const juce::Component& canvas, const UpdateSnapshot& lastSnapshot, InfoLinks links,
              std::function<void()> onCheckForUpdates);

    void build (PageBuilder& builder);
    void setShown (bool shown);
    void layout();
    void paintTexts (juce::Graphics& g) const;

    /** The update button's text and colour for the state of a new snapshot. */
    void applyUpdateSnapshot (const UpdateSnapshot& s);

    //============================================================================== what tests look at
    /** Whether the status line shows: a text, and a check the user asked for or an offer to act on. */
    static bool showsStatusLine (const UpdateSnapshot& s);
    static juce::Colour statusLineColour (UpdateState state);
    /** The status line's font; a longer text than its 440 points is cut to an ellipsis. */
    static juce::Font statusLineFont();
    static const char* licenceText();

    /** How far the licence block stands above its place under the links: a build without links
        moves it up into their place rather than leave the middle of the page empty. */
    int licenceShift() const noexcept;

    juce::TextButton& getCheckUpdatesButton() noexcept { return checkUpdatesButton; }
    juce::HyperlinkButton& getWebsiteLink() noexcept { return websiteLink; }
    juce::HyperlinkButton& getSocialLink() noexcept { return socialLink; }
    juce::HyperlinkButton& getChatLink() noexcept { return chatLink; }
    const InfoLinks& getLinks() const noexcept { return links; }

private:
    /** A link that opens its address without a shell; the base class's own click would run one,
        so it is given no URL at all. */
    class LinkButton : public juce::HyperlinkButton
    {
    public:
        explicit LinkButton (const InfoLinks::Link& link);

    protected:
        void clicked() override;

    private:
        // Both overloads are overridden so that neither hides the other.
        void clicked (const juce::ModifierKeys&) override { clicked(); }

        juce::String url;
    };

    int centre() const noexcept { return canvas.getWidth() / 2; }
    bool anyLinkShown() const noexcept;

    const juce::Component& canvas;
    const UpdateSnapshot& lastSnapshot;
    const InfoLinks links;
    std::function<void()> onCheckForUpdates;

    juce::TextButton checkUpdatesButton { "CHECK FOR UPDATES" };
    LinkButton websiteLink, socialLink, chatLink;

    JUCE_DECLARE_NON_COPYABLE (InfoPage)
};

} // namespace tinar
