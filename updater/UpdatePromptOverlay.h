// The update dialog the editor lays over its pages: what the manager's last snapshot says, and
// the buttons that fit that state.
#pragma once

#include "updater/UpdateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tinar
{

/**
 * Shows a copy of the update manager's state (title, running and offered version, size, a body
 * text or a progress bar) and up to three buttons whose meaning depends on that state. It never
 * reads the manager: the canvas hands it each new snapshot, and the buttons call the manager's
 * commands. It never hides itself; a button that ends the dialog, or a click outside its box,
 * calls `onClose`. Every state can be closed: where a check has nothing to offer (idle, checking,
 * up to date) it says so above a CLOSE button.
 */
class UpdatePromptOverlay : public juce::Component
{
public:
    UpdatePromptOverlay (UpdateManager& manager, std::function<void()> onClose);
    ~UpdatePromptOverlay() override = default;

    void setSnapshot (const UpdateSnapshot& newSnapshot);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Where the dialog's texts and buttons stand; a click on the overlay outside it closes the dialog. */
    juce::Rectangle<int> getDialogBox() const;

    //============================================================================== texts, for tests too
    /** The title of a state (empty only for a value outside the enumeration). */
    static juce::String titleFor (UpdateState state);

    /** Bytes as MiB with one decimal, halves away from zero ("5.3" for 5.25 MiB). */
    static juce::String mebibytes (juce::int64 bytes);

    /** The bar's filled fraction: the downloaded share while downloading, full while verifying or installing. */
    static float progressFraction (const UpdateSnapshot& s);

    /** The line under the bar: "53%   5.3 of 10.0 MB" while downloading with a known size, else the status text. */
    static juce::String progressText (const UpdateSnapshot& s);

    /** The body of the `installed` state: restart the host, and what of the archive was left out. */
    static juce::String installedBodyText (const UpdateSnapshot& s);

    /** The body of the `readyToInstall` state: why the file was saved rather than installed, and what to do. */
    static juce::String savedBodyText (const UpdateSnapshot& s);

    /** The body text of the `available` state, the release's changelog or a default naming the service's host. */
    juce::String availableBodyText() const;

    /** The body text of the idle, checking and up-to-date states; empty in the others. */
    juce::String nothingToOfferText() const;

    const UpdateSnapshot& getSnapshot() const noexcept { return snapshot; }
    juce::TextButton& getPrimaryButton() noexcept { return primaryButton; }
    juce::TextButton& getSecondaryButton() noexcept { return secondaryButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    void styleButton (juce::TextButton& button, bool primary);
    void updateButtons();
    void onPrimaryClicked();
    void onSecondaryClicked();
    void onCloseClicked();
    void close();

    UpdateManager& manager;
    std::function<void()> onClose;
    UpdateSnapshot snapshot;
    juce::TextButton primaryButton, secondaryButton, closeButton;
    bool pressedOutsideBox = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePromptOverlay)
};

} // namespace tinar
