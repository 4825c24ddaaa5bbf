/*
 * Builds the arpeggiator page: three LED toggles, two combo boxes and a six-knob section bound to
 * parameters by ID through PageBuilder, plus five pattern buttons that write presets into the step
 * grid. layout places every control at fixed canvas coordinates, and paintTexts draws the headings
 * and divider lines around those same positions. setShown switches the whole page on or off, and
 * closes any open combo popup when it hides.
 */
#include "editor/ArpPage.h"

#include "editor/Palette.h"
#include "processor/ParameterLayout.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

ArpPage::ArpPage (TinarEngineProcessor& processor, juce::Component& canvasComponent)
    : canvas (canvasComponent), stepGrid (processor)
{
}

void ArpPage::build (PageBuilder& builder)
{
    // Named flags so each addKnob call reads as a row of two booleans; they are passed
    // positionally as its fifth and sixth arguments.
    const bool bz = true, no = false;

    builder.setupLedToggle (arpEnableButton, "arpEnabled", Palette::accent,
                            "Enable Acoustic Arpeggiator & Steelpan Roll Sequencer", arpEnableAttachment);
    builder.setupLedToggle (arpLatchButton, "arpLatch", Palette::resonanceInk,
                            "Latch / Hold pattern after keys are released", arpLatchAttachment);
    builder.setupLedToggle (arpSyncButton, "arpSync", Palette::strikeInk,
                            "Sync step rate to DAW Host BPM (when OFF, uses ARP BPM dial)", arpSyncAttachment);

    builder.setupComboBox (arpModeCombo, arpModeChoiceNames(), "arpMode",
                           "Arpeggiator pattern mode (includes Pan Roll & Harp/Sitar Strum)", arpModeAttachment);
    builder.setupComboBox (arpDivisionCombo, arpDivisionChoiceNames(), "arpDiv",
                           "Rhythmic subdivision per step (whole note to 1/32, dotted & triplets)", arpDivisionAttachment);

    arpSection.title = "ARPEGGIATOR & MALLET PERFORMANCE";
    builder.addKnob (arpSection, "arpBpm", "BPM", Palette::strikeInk, no, no, "Internal tempo in BPM (used when Host Sync is OFF or standalone)");
    builder.addKnob (arpSection, "arpOctaves", "OCTAVES", Palette::resonanceInk, no, no, "Octave range span (1 to 4 octaves)");
    builder.addKnob (arpSection, "arpGate", "GATE", Palette::ink, no, no, "Note gate length before release");
    builder.addKnob (arpSection, "arpSwing", "SWING", Palette::driveInk, no, bz, "Groove swing shuffle (0% straight to 75% swung)");
    builder.addKnob (arpSection, "arpStrumMs", "STRUM MS", Palette::accent, no, bz, "Chord stagger / mallet roll delay spacing (ms)");
    builder.addKnob (arpSection, "arpHumanize", "HUMANIZE", Palette::chaosInk, no, bz, "Organic timing & mallet strike velocity variation");

    struct PatternButton { juce::TextButton& button; const char* tooltip; ArpStepGridWidget::Pattern pattern; };
    // Each entry ties a member button to its tooltip and grid pattern, so the loop below sets up
    // all five buttons the same way.
    const PatternButton patterns[] = {
        { arpInitButton, "Reset 16 steps to straight musical pulse", ArpStepGridWidget::init },
        { arpRollButton, "Two-mallet Trinidad steelpan roll accents & 2x", ArpStepGridWidget::roll },
        { arpCascadeButton, "Cascading harp/sitar decrescendo with rests", ArpStepGridWidget::cascade },
        { arpPolyButton, "Polyrhythmic 3-against-4 groove with 3x bounces", ArpStepGridWidget::poly },
        { arpRandomButton, "Generate musical random rhythm pattern", ArpStepGridWidget::random },
    };
    for (const auto& p : patterns)
    {
        builder.styleTextButton (p.button, p.tooltip, false);
        // The pattern is captured by value, so each button keeps its own pattern after the loop's
        // array goes out of scope.
        p.button.onClick = [this, pattern = p.pattern] { stepGrid.applyPattern (pattern); };
    }

    // Only the step grid is added to the canvas here.
    canvas.addAndMakeVisible (stepGrid);
}

// Any value other than the first four patterns, including one out of range such as 99, falls to
// the random button.
juce::TextButton& ArpPage::getPatternButton (int pattern) noexcept
{
    switch (pattern)
    {
        case ArpStepGridWidget::init:    return arpInitButton;
        case ArpStepGridWidget::roll:    return arpRollButton;
        case ArpStepGridWidget::cascade: return arpCascadeButton;
        case ArpStepGridWidget::poly:    return arpPolyButton;
        default:                         return arpRandomButton;
    }
}

void ArpPage::setShown (bool shown)
{
    for (auto* c : std::initializer_list<juce::Component*> { &arpEnableButton, &arpLatchButton, &arpSyncButton, &arpModeCombo,
                                                             &arpDivisionCombo, &arpInitButton, &arpRollButton, &arpCascadeButton,
                                                             &arpPolyButton, &arpRandomButton, &stepGrid })
        c->setVisible (shown);
    arpSection.setKnobsVisible (shown);
    // Hiding the page also closes an open mode or division popup, so no popup stays over another
    // page.
    if (! shown)
        dismissMenus();
}

void ArpPage::dismissMenus()
{
    for (auto* box : { &arpModeCombo, &arpDivisionCombo })
        box->hidePopup();
}

void ArpPage::layout()
{
    arpEnableButton.setBounds (20, 76, 84, 24);
    arpLatchButton.setBounds (110, 76, 84, 24);
    arpSyncButton.setBounds (200, 76, 86, 24);
    arpModeCombo.setBounds (20, 124, 266, 22);
    arpDivisionCombo.setBounds (20, 168, 266, 22);
    arpSection.area = { 310, 52, 630, 152 };
    PageBuilder::layoutSectionGrid (arpSection, 6, 28, 70, 68, false);
    // The five buttons sit 4 px apart and end at x 940, the same right edge as the section (310 +
    // 630) and the grid (20 + 920): 668 + 44 = 712, then 716; 716 + 46 = 762, then 766; 766 + 68 =
    // 834, then 838; 838 + 48 = 886, then 890; 890 + 50 = 940.
    arpInitButton.setBounds (668, 217, 44, 18);
    arpRollButton.setBounds (716, 217, 46, 18);
    arpCascadeButton.setBounds (766, 217, 68, 18);
    arpPolyButton.setBounds (838, 217, 48, 18);
    arpRandomButton.setBounds (890, 217, 50, 18);
    stepGrid.setBounds (20, 240, 920, 232);
}

void ArpPage::paintTexts (juce::Graphics& g) const
{
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    // This line at x 298 splits the left column, which ends at 286, from the knob section starting
    // at 310. It spans the section's height.
    g.drawVerticalLine (298, 54.0f, 204.0f);
    // This rule at y 210 runs the canvas width less 20 px margins. It separates the controls above
    // from the lane heading at 218.
    g.drawHorizontalLine (210, 20.0f, static_cast<float> (canvas.getWidth() - 20));

    pageText::useSectionStyle (g);
    pageText::drawLeft (g, "CLOCK & PATTERN", { 20, 54, 200, 16 });
    pageText::drawSectionTitle (g, arpSection);
    // The section style is set again before the lane heading, so that heading does not depend on
    // the style drawSectionTitle leaves.
    pageText::useSectionStyle (g);
    pageText::drawLeft (g, "16-STEP VELOCITY, REST & RATCHET LANE", { 20, 218, 340, 16 });

    pageText::useCaptionStyle (g);
    // Each caption ends just above its combo: MODE covers y 108 to 122 over the box at 124, and
    // DIVISION covers 152 to 166 over the box at 168.
    pageText::drawLeft (g, "MODE", { 20, 108, 120, 14 });
    pageText::drawLeft (g, "DIVISION", { 20, 152, 120, 14 });
}

} // namespace tinar
