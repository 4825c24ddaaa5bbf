/*
 * Builds, places and paints the FX page. build() binds three LED toggles and five knob sections to
 * parameter IDs through PageBuilder. layout() gives each section a fixed canvas rectangle and
 * grid, then centres the freeze toggles over their sections. paintTexts() draws the titles from
 * texts() and the separators that run in the gaps between the rectangles layout() assigns. texts()
 * only yields a section title once layout() has given that section an area, so build and layout
 * must both run before the page paints usefully.
 */
#include "editor/FxPage.h"

#include "editor/Palette.h"

namespace tinar
{

std::array<const KnobSection*, FxPage::kNumSections> FxPage::sections() const noexcept
{
    // This order must match the Section enum, because getSection indexes the array by the enum's
    // value. For example, Section::delay is 3 and gives &delaySection.
    return { &modalFxSection, &saturationSection, &granularSection, &delaySection, &reverbSection };
}

void FxPage::build (PageBuilder& builder)
{
    // bip and bz are both true and no is false, so each addKnob call sets its two flags after the
    // colour by name. For example, satTone passes bip, no.
    const bool bip = true, bz = true, no = false;

    // The attachment is stored in a member, so the button stays bound to the fxHqMode parameter
    // for as long as the page lives.
    builder.setupLedToggle (hqModeButton, "fxHqMode", Palette::textPrimary,
                            "ON = Studio HQ (2x ADAA1 Saturation, 16-Grain Hermite, Dual 16-ch ZRX4 Reverb) | OFF = ECO Low-CPU",
                            hqModeAttachment);
    builder.setupLedToggle (modalFreezeButton, "modalFreeze", Palette::textPrimary,
                            "Modal Freeze: infinite sustain of currently vibrating harmonics", modalFreezeAttachment);
    builder.setupLedToggle (grainFreezeButton, "grainFreeze", Palette::resonanceInk,
                            "Grain Freeze: captures audio in RAM for continuous granulation", grainFreezeAttachment);

    // The title is painted by texts() inside pageText::sectionTitleBox, not by a component.
    modalFxSection.title = "MODAL FX";
    builder.addKnob (modalFxSection, "modalFmDepth", "MODAL FM", Palette::ink, no, bz, "Modal frequency modulation depth");
    builder.addKnob (modalFxSection, "modalFmRatio", "FM RATIO", Palette::ink, no, no, "Modulator frequency ratio");
    builder.addKnob (modalFxSection, "modalChaos", "CHAOS", Palette::chaosInk, no, bz, "Chaotic pitch and amplitude flutter");
    builder.addKnob (modalFxSection, "reverseSwell", "REV SWELL", Palette::chaosInk, no, bz, "Reverse swell envelope on strikes");
    builder.addKnob (modalFxSection, "modalOrbit", "3D DRIFT", Palette::chaosInk, no, bz, "Binaural 3D orbit rotation");
    // Only the modal section is made compact, after all five of its knobs are added.
    modalFxSection.setKnobsCompact();

    saturationSection.title = "SATURATION";
    builder.addKnob (saturationSection, "satDrive", "DRIVE", Palette::driveInk, no, bz, "Harmonic overdrive amount");
    builder.addKnob (saturationSection, "satFlux", "FLUX/TUBE", Palette::driveInk, no, no, "Saturator model: tube warmth to tape flux");
    builder.addKnob (saturationSection, "satTone", "TILT", Palette::ink, bip, no, "Tone brightness tilt");
    builder.addKnob (saturationSection, "satMix", "MIX", Palette::ink, no, no, "Saturation wet/dry mix");

    granularSection.title = "GRANULAR";
    builder.addKnob (granularSection, "grainFeedback", "GRAIN FB", Palette::resonanceInk, no, bz, "Granular loop feedback amount");
    builder.addKnob (granularSection, "grainPitch", "PITCH", Palette::resonanceInk, bip, no, "Grain pitch shift (semitones)");
    builder.addKnob (granularSection, "grainJitter", "JITTER", Palette::chaosInk, no, no, "Grain pitch detune scatter");
    builder.addKnob (granularSection, "grainSizeMs", "SIZE", Palette::ink, no, no, "Grain duration (15 to 380 ms)");
    builder.addKnob (granularSection, "grainDensity", "DENSITY", Palette::ink, no, no, "Grain cloud density");
    builder.addKnob (granularSection, "grainShape", "SHAPE", Palette::resonanceInk, no, no, "Grain window envelope shape");
    builder.addKnob (granularSection, "grainReverse", "REVERSE", Palette::chaosInk, no, no, "Reverse playback probability");
    builder.addKnob (granularSection, "grainInject", "INJECT", Palette::accent, no, bz, "Injects grains back into steel shell");
    builder.addKnob (granularSection, "grainSpray", "SPRAY", Palette::ink, no, no, "Random timing and pan scatter");

    delaySection.title = "DELAY";
    builder.addKnob (delaySection, "delayMix", "DLY MIX", Palette::strikeInk, no, bz, "Delay wet/dry mix");
    builder.addKnob (delaySection, "delayTimeMs", "TIME", Palette::ink, no, no, "Delay time in milliseconds");
    builder.addKnob (delaySection, "delayInertia", "INERTIA", Palette::driveInk, no, no, "Tape speed pitch glide inertia");
    builder.addKnob (delaySection, "delayFeedback", "FEEDBACK", Palette::strikeInk, no, no, "Delay repeat feedback");
    builder.addKnob (delaySection, "delayRotate", "ROTATION", Palette::resonanceInk, no, no, "Stereo ping-pong rotation");
    builder.addKnob (delaySection, "delayDiffuse", "DIFFUSE", Palette::ink, no, bz, "Smears repeats into ambient wash");
    builder.addKnob (delaySection, "delayTone", "TONE", Palette::ink, bip, no, "Repeat tone damping");
    builder.addKnob (delaySection, "delayReverse", "REVERSE", Palette::chaosInk, no, bz, "Reverse echo playback amount");

    reverbSection.title = "REVERB";
    builder.addKnob (reverbSection, "spaceMix", "REV MIX", Palette::ink, no, bz, "Reverb wet/dry mix");
    builder.addKnob (reverbSection, "spaceSize", "SIZE", Palette::ink, no, no, "Room size");
    builder.addKnob (reverbSection, "spaceDecay", "DECAY", Palette::resonanceInk, no, no, "Reverb decay time in seconds");
    builder.addKnob (reverbSection, "spacePreDelayMs", "PRE-DLY", Palette::ink, no, bz, "Pre-delay time (ms)");
    builder.addKnob (reverbSection, "spaceErBalance", "ER/TAIL", Palette::strikeInk, no, no, "Early reflections vs late tail balance");
    builder.addKnob (reverbSection, "spaceLoMidDamp", "LO-MID", Palette::ink, no, no, "Low-mid mud damping");
    builder.addKnob (reverbSection, "spaceHiDamp", "HI SOFT", Palette::ink, no, no, "High-frequency softening damping");
    builder.addKnob (reverbSection, "spaceWidth", "WIDTH", Palette::resonanceInk, no, no, "Reverb stereo width");
}

// Section titles and separators are painted, not components, so only the buttons and knobs are
// toggled here.
void FxPage::setShown (bool shown)
{
    for (auto* b : { &hqModeButton, &modalFreezeButton, &grainFreezeButton })
        b->setVisible (shown);
    for (auto* s : { &modalFxSection, &saturationSection, &granularSection, &delaySection, &reverbSection })
        s->setKnobsVisible (shown);
}

void FxPage::layout()
{
    // All coordinates are fixed canvas pixels and do not scale with the canvas size.
    hqModeButton.setBounds (838, 48, 102, 18);

    // Each area is assigned before its grid call. texts() also reads it for the title box.
    modalFxSection.area = { 18, 68, 218, 200 };
    PageBuilder::layoutSectionGrid (modalFxSection, 3, 44, 52, 52, true);
    // The freeze toggles sit centred in the band between their section's title and its knobs.
    const auto& modal = modalFxSection.area;
    // The button is centred on the section: 18 + 218/2 = 127, and 127 − 58 = 69, so 116 wide spans
    // 69..185. At y 90 it sits below the title band that starts at 68.
    modalFreezeButton.setBounds (modal.getX() + modal.getWidth() / 2 - 58, 90, 116, 18);

    saturationSection.area = { 18, 280, 218, 192 };
    PageBuilder::layoutSectionGrid (saturationSection, 2, 26, 60, 60, false);

    granularSection.area = { 250, 68, 220, 404 };
    PageBuilder::layoutSectionGrid (granularSection, 3, 44, 58, 58, true);
    const auto& grains = granularSection.area;
    // Same centring as the modal toggle: 250 + 110 − 48 = 312, and 96 wide spans 312..408 around
    // 360.
    grainFreezeButton.setBounds (grains.getX() + grains.getWidth() / 2 - 48, 90, 96, 18);

    delaySection.area = { 484, 68, 220, 404 };
    PageBuilder::layoutSectionGrid (delaySection, 3, 28, 58, 58, true);
    reverbSection.area = { 718, 68, 224, 404 };
    PageBuilder::layoutSectionGrid (reverbSection, 3, 28, 58, 58, true);
}

std::vector<PaintedText> FxPage::texts() const
{
    // The page header comes first, at a fixed box, followed by the section titles in sections()
    // order.
    std::vector<PaintedText> out { { "FX STUDIO RACK", { 18, 48, 200, 16 }, PaintedText::Style::section } };
    for (const auto* s : sections())
        if (s->area.getWidth() >= 1 && s->area.getHeight() >= 1)
            out.push_back ({ s->title, pageText::sectionTitleBox (*s), PaintedText::Style::section,
                             juce::Justification::centred });
    return out;
}

void FxPage::paintTexts (juce::Graphics& g) const
{
    // The text list is rebuilt on every paint from the current section areas.
    for (const auto& t : texts())
        t.paint (g);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // The line at y 274 falls in the gap between the modal section (ending at 68 + 200 = 268) and
    // saturation (starting at 280).
    g.drawHorizontalLine (274, 20.0f, 234.0f);
    // Each x is the middle of a gap between columns: 236 to 250 gives 243, 470 to 484 gives 477,
    // and 704 to 718 gives 711. The lines run from 68 down to 68 + 404 = 472, the column bottom.
    for (const int x : { 243, 477, 711 })
        g.drawVerticalLine (x, 68.0f, 472.0f);
}

} // namespace tinar
