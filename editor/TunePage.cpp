/*
 * Sets up, shows, lays out and paints the TUNE page's controls on a canvas the page does not own.
 * build must run before the other methods. It sets up the combos, the reference knob and the
 * buttons through PageBuilder, and adds the spectrum widget and the MPE toggle to the canvas
 * directly. Attachments held by the page tie the combos and the MPE toggle to parameters. The load
 * buttons forward to callbacks from the constructor, and reset calls the processor. layout places
 * everything at fixed coordinates, and paintTexts draws the dividers, headings and tuning name
 * around them.
 */
#include "editor/TunePage.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

TunePage::TunePage (TinarEngineProcessor& p, juce::Component& canvasComponent,
                    std::function<void()> onLoadScaleClicked, std::function<void()> onLoadKeyboardMapClicked)
    : processor (p),
      canvas (canvasComponent),
      loadScaleClicked (std::move (onLoadScaleClicked)),
      loadKeyboardMapClicked (std::move (onLoadKeyboardMapClicked)),
      spectrumWidget (p)
{
}

void TunePage::build (PageBuilder& builder)
{
    builder.setupComboBox (scaleCombo, tuningScaleChoiceNames(), "tuningScale",
                           "Microtonal musical scale: 12-TET, 432 Hz, Just Intonation, EDOs, Bohlen-Pierce, or custom .scl",
                           scaleAttachment);
    builder.setupComboBox (rootCombo, tuningRootChoiceNames(), "tuningRoot",
                           "Musical root note for microtonal scale tuning calculations", rootAttachment);

    referenceKnob = builder.makeKnob ("tuningRefHz", "A4 HZ", Palette::strikeInk, false, false,
                                      "Concert pitch A4 reference frequency (standard = 440.0 Hz, 432.0 Hz, etc.)");

    builder.setupActionButton (loadScaleButton, "Load Scala (.scl) scale or AnaMark-TUN (.tun) file from disk");
    // A callback may be empty; calling an empty std::function throws, hence the check.
    loadScaleButton.onClick = [this] { if (loadScaleClicked) loadScaleClicked(); };
    builder.setupActionButton (loadKeyboardMapButton, "Load Scala keyboard mapping file (.kbm) from disk");
    loadKeyboardMapButton.onClick = [this] { if (loadKeyboardMapClicked) loadKeyboardMapClicked(); };
    builder.setupActionButton (resetTuningButton, "Reset tuning to standard 12-Tone Equal Temperament (12-TET @ 440 Hz)");
    resetTuningButton.onClick = [this] { onResetTuningClicked(); };

    canvas.addAndMakeVisible (spectrumWidget);

    // Each click flips the toggle state, and the attachment below carries that state to the
    // parameter.
    mpeButton.setWantsKeyboardFocus (false);
    mpeButton.setClickingTogglesState (true);
    mpeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    mpeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    mpeButton.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    mpeButton.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    // These two properties make drawButtonText draw an LED dot at the button's left edge, followed
    // by the text.
    mpeButton.getProperties().set (styleProperty::ledToggle, true);
    mpeButton.getProperties().set (styleProperty::ledLeftAlign, true);
    mpeButton.setTooltip ("Enable MIDI Polyphonic Expression (MPE) per-note pitch bend and multidimensional articulation");
    mpeButton.onClick = [this] { canvas.repaint(); };
    // The attachment is created after the button is fully configured, so it starts in sync with
    // the parameter's current value.
    mpeAttachment = std::make_unique<PageBuilder::ButtonAttachment> (builder.getState(), "mpeEnabled", mpeButton);
    canvas.addAndMakeVisible (mpeButton);

    // The box's own texts, spaced apart from the parameter's choice names.
    builder.setupComboBox (bendRangeCombo, { "+/- 12 st", "+/- 24 st", "+/- 48 st" }, "mpePitchRange",
                           juce::String::fromUTF8 ("MPE per-note pitch bend range (\xc2\xb1" "12, \xc2\xb1" "24 or \xc2\xb1" "48 semitones)"),
                           bendRangeAttachment);
}

void TunePage::onResetTuningClicked()
{
    processor.resetTuning();
    // The canvas is repainted so that the tuning name and spectrum heading painted by paintTexts
    // pick up the reset.
    canvas.repaint();
}

void TunePage::setShown (bool shown)
{
    for (auto* c : std::initializer_list<juce::Component*> { &scaleCombo, &rootCombo, &loadScaleButton, &loadKeyboardMapButton,
                                                             &resetTuningButton, &spectrumWidget, &mpeButton, &bendRangeCombo })
        c->setVisible (shown);
    // The knob is null until build has run, or if makeKnob returned none.
    if (referenceKnob != nullptr)
        referenceKnob->setVisible (shown);
    // Hiding the page also closes any open list popup, so none stays on screen over another page.
    if (! shown)
        dismissMenus();
}

void TunePage::dismissMenus()
{
    for (auto* box : { &scaleCombo, &rootCombo, &bendRangeCombo })
        box->hidePopup();
}

void TunePage::layout()
{
    // Fixed coordinates: captions at y 84 sit above the combos at y 104. The dividers in
    // paintTexts at x 456 and x 746 separate the scale, file and MPE columns.
    scaleCombo.setBounds (20, 104, 220, 24);
    rootCombo.setBounds (252, 104, 76, 24);
    if (referenceKnob != nullptr)
        referenceKnob->setBounds (348, 80, 72, 74);
    loadScaleButton.setBounds (472, 92, 128, 24);
    loadKeyboardMapButton.setBounds (608, 92, 128, 24);
    resetTuningButton.setBounds (472, 126, 264, 24);
    mpeButton.setBounds (762, 84, 178, 24);
    bendRangeCombo.setBounds (762, 136, 178, 24);
    spectrumWidget.setBounds (20, 236, 920, 232);
}

juce::String TunePage::spectrumHeading (const juce::String& caption)
{
    // An empty caption falls back to the fixed title.
    return caption.isNotEmpty() ? caption : juce::String ("SCALE DEVIATION VS 12-TET");
}

void TunePage::paintTexts (juce::Graphics& g) const
{
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.drawVerticalLine (456, 56.0f, 194.0f);
    g.drawVerticalLine (746, 56.0f, 194.0f);
    // The horizontal rule follows the canvas width, with 20 px margins, unlike the fixed vertical
    // dividers.
    g.drawHorizontalLine (204, 20.0f, static_cast<float> (canvas.getWidth() - 20));

    pageText::useSectionStyle (g);
    pageText::drawLeft (g, "MICROTONAL SCALE", { 20, 56, 200, 16 });
    pageText::drawLeft (g, "SCALE FILES", { 472, 56, 200, 16 });
    pageText::drawLeft (g, "MPE EXPRESSION", { 762, 56, 170, 16 });

    // Both are copies the processor takes under its lock: a host may restore state meanwhile.
    pageText::drawLeft (g, spectrumHeading (processor.getTuningSpectrum().caption), { 20, 214, 720, 16 });

    pageText::useCaptionStyle (g);
    pageText::drawLeft (g, "SCALE", { 20, 84, 80, 14 });
    pageText::drawLeft (g, "ROOT", { 252, 84, 60, 14 });
    pageText::drawLeft (g, "BEND RANGE", { 762, 118, 120, 14 });

    g.setColour (Palette::textPrimary);
    g.setFont (makeMonoFont (11.0f, false, 0.03f));
    // The current tuning name appears in a monospaced font beneath the file buttons, in the same
    // 264 px column.
    pageText::drawLeft (g, processor.getTuningDisplayName(), { 472, 170, 264, 20 });
}

} // namespace tinar
