/*
 * Builds, places and paints the MOD page on the parent the builder gives it. The constructor makes
 * the LFO and additive widgets. build() makes and binds every other control, so it must run before
 * layout(), getKnob() or setShown() can reach the knobs. The private accessor arrays list controls
 * in the order of the Target, Knob and shape enums, so each getter reaches its control by casting
 * the enum to an index. setShown() walks controls() to switch the page. dismissMenus() closes open
 * popups when the page hides and when it is destroyed.
 */
#include "editor/ModPage.h"

#include "editor/Palette.h"
#include "editor/TinarCanvasView.h"
#include "processor/ParameterLayout.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
// Indexed by Target's value, so the order must match the enum and targetCombos(). For example,
// Target::slide is 6 and maps to "slideTarget", the id build() binds slideTargetCombo to.
constexpr const char* kTargetIds[ModPage::kNumTargets] = { "lfo1TargetA", "lfo1TargetB", "lfo2TargetA", "lfo2TargetB",
                                                           "mwTarget",    "atTarget",    "slideTarget", "rndModTarget" };
// Used for the right end of the right-hand separator in paintTexts().
constexpr int kWidth = TinarCanvasView::kDesignWidth;
} // namespace

// The widgets get the LFO index (0 or 1) with its shape and one-shot parameter ids. All other
// controls stay unset until build().
ModPage::ModPage (TinarEngineProcessor& p)
    : lfo1Widget (p, 0, "lfo1Shape", "lfo1OneShot"),
      lfo2Widget (p, 1, "lfo2Shape", "lfo2OneShot"),
      additiveBars (p)
{
}

// Closes any open popup while the combo boxes and their look-and-feel still exist.
ModPage::~ModPage()
{
    dismissMenus();
}

// No range check: only the eight Target values give a valid index.
const char* ModPage::targetParameterId (Target t) noexcept
{
    return kTargetIds[static_cast<size_t> (t)];
}

// The order follows Target, so getTargetCombo (Target::random) returns the eighth box.
std::array<juce::ComboBox*, ModPage::kNumTargets> ModPage::targetCombos() noexcept
{
    return { &lfo1TargetACombo, &lfo1TargetBCombo, &lfo2TargetACombo, &lfo2TargetBCombo,
             &modWheelTargetCombo, &aftertouchTargetCombo, &slideTargetCombo, &randomTargetCombo };
}

// build() casts each AdditiveBarsWidget shape to an index into this array. That cast is the only
// thing tying a button to its shape, so the order must follow the shape enum.
std::array<juce::TextButton*, 5> ModPage::shapeButtons() noexcept
{
    return { &additiveFlatButton, &additiveOddButton, &additiveVowelButton, &additiveOctButton, &additiveRandomButton };
}

// Returns the addresses of the owning slots, not the knobs, so the array can be built before
// build() fills them. getKnob() dereferences twice and needs build() to have run.
std::array<std::unique_ptr<QuietKnob>*, ModPage::kNumKnobs> ModPage::knobs() noexcept
{
    return { &lfo1RateKnob, &lfo1DepthAKnob, &lfo1DepthBKnob, &lfo2RateKnob, &lfo2DepthAKnob, &lfo2DepthBKnob,
             &modWheelDepthKnob, &aftertouchDepthKnob, &slideDepthKnob, &randomDepthKnob, &randomRateKnob, &randomSmoothKnob };
}

// Every component whose visibility follows the page. Empty knob slots are skipped, so this also
// works before build(). The spectral knobs come from their section's vector, so every knob added
// there is included.
std::vector<juce::Component*> ModPage::controls()
{
    std::vector<juce::Component*> all { &lfo1Widget, &lfo2Widget, &additiveBars, &lfo1ShapeCombo, &lfo2ShapeCombo,
                                        &lfo1EnvButton, &lfo2EnvButton, &lfo1RandomButton, &lfo1SmoothButton,
                                        &lfo2RandomButton, &lfo2SmoothButton };
    for (auto* c : targetCombos())
        all.push_back (c);
    for (auto* b : shapeButtons())
        all.push_back (b);
    for (auto* k : knobs())
        if (*k != nullptr)
            all.push_back (k->get());
    for (auto& k : spectralSection.knobs)
        all.push_back (k.get());
    return all;
}

//==============================================================================
void ModPage::build (PageBuilder& builder)
{
    // Named flags for makeKnob/addKnob's bipolar and bypassZero arguments. For example, "bip, no"
    // on the depth knobs means bipolar without bypass-at-zero, and "no, bz" on ADD MIX means
    // unipolar with bypass-at-zero.
    const bool bip = true, bz = true, no = false;
    // The page's own widgets are not made by the builder, so they are added to its parent
    // directly.
    auto& parent = builder.getParent();

    for (auto* w : { static_cast<juce::Component*> (&lfo1Widget), static_cast<juce::Component*> (&lfo2Widget),
                     static_cast<juce::Component*> (&additiveBars) })
        parent.addAndMakeVisible (*w);

    // Each list is fetched once and shared by every box that uses it. setupComboBox gives the
    // entries ids starting at 1.
    const auto shapes = lfoShapeChoiceNames();
    const auto destinations = modTargetChoiceNames();
    builder.setupComboBox (lfo1ShapeCombo, shapes, "lfo1Shape", "LFO 1 waveform: Sine, Triangle, Saw, S&H Random, Chaos, or Custom Drawn",
                           lfo1ShapeAttachment);
    builder.setupComboBox (lfo2ShapeCombo, shapes, "lfo2Shape", "LFO 2 waveform: Sine, Triangle, Saw, S&H Random, Chaos, or Custom Drawn",
                           lfo2ShapeAttachment);
    builder.setupComboBox (lfo1TargetACombo, destinations, "lfo1TargetA", "LFO 1 primary modulation destination target", lfo1TargetAAttachment);
    builder.setupComboBox (lfo1TargetBCombo, destinations, "lfo1TargetB", "LFO 1 secondary modulation destination target", lfo1TargetBAttachment);
    builder.setupComboBox (lfo2TargetACombo, destinations, "lfo2TargetA", "LFO 2 primary modulation destination target", lfo2TargetAAttachment);
    builder.setupComboBox (lfo2TargetBCombo, destinations, "lfo2TargetB", "LFO 2 secondary modulation destination target", lfo2TargetBAttachment);

    builder.styleTextButton (lfo1EnvButton, "LFO 1 Envelope mode: triggers once per note strike instead of continuous cycling", true);
    builder.styleTextButton (lfo2EnvButton, "LFO 2 Envelope mode: triggers once per note strike instead of continuous cycling", true);
    // The ENV buttons were styled as toggles, so a click flips their state and the attachment
    // writes it to the one-shot parameter.
    lfo1EnvAttachment = std::make_unique<PageBuilder::ButtonAttachment> (builder.getState(), "lfo1OneShot", lfo1EnvButton);
    lfo2EnvAttachment = std::make_unique<PageBuilder::ButtonAttachment> (builder.getState(), "lfo2OneShot", lfo2EnvButton);

    // Action buttons, not toggles. Their clicks edit the widget's drawn curve and bind to no
    // parameter.
    builder.styleTextButton (lfo1RandomButton, "Randomize LFO 1 custom drawn waveform", false);
    builder.styleTextButton (lfo1SmoothButton, "Smooth sharp steps in LFO 1 custom waveform", false);
    builder.styleTextButton (lfo2RandomButton, "Randomize LFO 2 custom drawn waveform", false);
    builder.styleTextButton (lfo2SmoothButton, "Smooth sharp steps in LFO 2 custom waveform", false);
    lfo1RandomButton.onClick = [this] { lfo1Widget.randomize(); };
    lfo1SmoothButton.onClick = [this] { lfo1Widget.smooth(); };
    lfo2RandomButton.onClick = [this] { lfo2Widget.randomize(); };
    lfo2SmoothButton.onClick = [this] { lfo2Widget.smooth(); };

    // Each knob comes back already added to the parent. The page keeps ownership in its own slot.
    lfo1RateKnob = builder.makeKnob ("lfo1Rate", "RATE", Palette::ink, no, no, "LFO 1 modulation frequency (0.05 Hz to 24 Hz)");
    lfo1DepthAKnob = builder.makeKnob ("lfo1DepthA", "AMT A", Palette::ink, bip, no, "LFO 1 modulation depth to Target A (-100% to +100%)");
    lfo1DepthBKnob = builder.makeKnob ("lfo1DepthB", "AMT B", Palette::ink, bip, no, "LFO 1 modulation depth to Target B (-100% to +100%)");
    lfo2RateKnob = builder.makeKnob ("lfo2Rate", "RATE", Palette::ink, no, no, "LFO 2 modulation frequency (0.05 Hz to 24 Hz)");
    lfo2DepthAKnob = builder.makeKnob ("lfo2DepthA", "AMT A", Palette::ink, bip, no, "LFO 2 modulation depth to Target A (-100% to +100%)");
    lfo2DepthBKnob = builder.makeKnob ("lfo2DepthB", "AMT B", Palette::ink, bip, no, "LFO 2 modulation depth to Target B (-100% to +100%)");

    builder.styleTextButton (additiveFlatButton, "Reset additive harmonic overtone bars to flat unity response", false);
    builder.styleTextButton (additiveOddButton, "Shape additive harmonics with emphasis on odd partials", false);
    builder.styleTextButton (additiveVowelButton, "Shape additive harmonics with formant vowel resonances", false);
    builder.styleTextButton (additiveOctButton, "Shape additive harmonics with octave partial ladder", false);
    builder.styleTextButton (additiveRandomButton, "Randomize additive harmonic spectrum", false);
    // The shape is captured by value so each lambda applies its own shape. The cast picks the
    // button through shapeButtons()' order.
    for (auto shape : { AdditiveBarsWidget::flat, AdditiveBarsWidget::odd, AdditiveBarsWidget::vowel, AdditiveBarsWidget::octaves,
                        AdditiveBarsWidget::random })
        shapeButtons()[static_cast<size_t> (shape)]->onClick = [this, shape] { additiveBars.applyShape (shape); };

    // The section owns these four knobs. addKnob appends them in order, which is the order
    // layoutSectionGrid hands out cells.
    spectralSection.title = "SPECTRAL & WAVEFOLD";
    builder.addKnob (spectralSection, "additiveMix", "ADD MIX", Palette::ink, no, bz, "Blend of additive overtone harmonics");
    builder.addKnob (spectralSection, "spectralComb", "COMB", Palette::ink, no, bz, "Comb filter resonance depth");
    builder.addKnob (spectralSection, "combPhase", "COMB PH", Palette::ink, no, no, "Comb filter phase and notch alignment");
    builder.addKnob (spectralSection, "wavefold", "WAVEFOLD", Palette::ink, no, bz, "Wavefolder harmonic distortion");
    // Only affects knobs already in the section, so it must follow the four addKnob calls.
    spectralSection.setKnobsCompact();

    // The expression and random sources.
    builder.setupComboBox (modWheelTargetCombo, destinations, "mwTarget", "Modulation Wheel (CC1) destination target", modWheelTargetAttachment);
    // Same destination list as the LFO targets, bound to each expression or random source's own
    // parameter.
    builder.setupComboBox (aftertouchTargetCombo, destinations, "atTarget", "Aftertouch modulation target", aftertouchTargetAttachment);
    builder.setupComboBox (slideTargetCombo, destinations, "slideTarget", "MPE Slide (CC74) modulation target", slideTargetAttachment);
    builder.setupComboBox (randomTargetCombo, destinations, "rndModTarget", "Random Modulator destination target", randomTargetAttachment);

    modWheelDepthKnob = builder.makeKnob ("mwDepth", "DEPTH", Palette::accent, bip, no, "Modulation Wheel modulation depth");
    aftertouchDepthKnob = builder.makeKnob ("atDepth", "DEPTH", Palette::resonanceInk, bip, no, "Aftertouch modulation depth to target");
    slideDepthKnob = builder.makeKnob ("slideDepth", "DEPTH", Palette::strikeInk, bip, no, "MPE Slide modulation depth to target");
    randomDepthKnob = builder.makeKnob ("rndModDepth", "AMT", Palette::chaosInk, bip, no, "Random Modulator depth");
    randomRateKnob = builder.makeKnob ("rndModRate", "RATE", Palette::chaosInk, no, no, "Random modulation speed (Hz)");
    randomSmoothKnob = builder.makeKnob ("rndModSmooth", "SMTH", Palette::chaosInk, no, no, "Random smoothing: 0% = S&H steps, 100% = analog drift");
    // The six source knobs are drawn compact. The LFO rate and depth knobs keep the full form.
    for (auto* k : { &modWheelDepthKnob, &aftertouchDepthKnob, &slideDepthKnob, &randomDepthKnob, &randomRateKnob, &randomSmoothKnob })
        (*k)->setCompact (true);
}

// Hiding also closes menus, so no popup stays open for a box that is no longer visible.
void ModPage::setShown (bool shown)
{
    for (auto* c : controls())
        c->setVisible (shown);
    if (! shown)
        dismissMenus();
}

// Only the ten combo boxes open popups: the two shape boxes and the eight destinations.
void ModPage::dismissMenus()
{
    for (auto* box : { &lfo1ShapeCombo, &lfo2ShapeCombo })
        box->hidePopup();
    for (auto* box : targetCombos())
        box->hidePopup();
}

//==============================================================================
void ModPage::layout()
{
    // Fixed design-unit bounds. Needs build() first, since the knob slots are dereferenced. LFO
    // 2's block repeats LFO 1's 214 units lower: 54→268, 78→292, 202→416.
    lfo1ShapeCombo.setBounds (74, 54, 102, 18);
    lfo1EnvButton.setBounds (182, 54, 52, 18);
    lfo1RandomButton.setBounds (240, 54, 38, 18);
    lfo1SmoothButton.setBounds (284, 54, 44, 18);
    lfo1Widget.setBounds (20, 78, 372, 102);
    lfo1RateKnob->setBounds (402, 92, 64, 68);
    lfo1TargetACombo.setBounds (20, 202, 148, 22);
    lfo1DepthAKnob->setBounds (176, 186, 58, 62);
    lfo1TargetBCombo.setBounds (246, 202, 148, 22);
    lfo1DepthBKnob->setBounds (402, 186, 58, 62);

    // LFO 2 block, each y shifted by 214 from the matching LFO 1 line.
    lfo2ShapeCombo.setBounds (74, 268, 102, 18);
    lfo2EnvButton.setBounds (182, 268, 52, 18);
    lfo2RandomButton.setBounds (240, 268, 38, 18);
    lfo2SmoothButton.setBounds (284, 268, 44, 18);
    lfo2Widget.setBounds (20, 292, 372, 102);
    lfo2RateKnob->setBounds (402, 306, 64, 68);
    lfo2TargetACombo.setBounds (20, 416, 148, 22);
    lfo2DepthAKnob->setBounds (176, 400, 58, 62);
    lfo2TargetBCombo.setBounds (246, 416, 148, 22);
    lfo2DepthBKnob->setBounds (402, 400, 58, 62);

    // The source rows are 46 units apart.
    modWheelTargetCombo.setBounds (584, 83, 160, 22);
    // Each depth knob sits 12 units above its combo (83 − 12 = 71), so the 48-tall knob centres on
    // the 22-tall box.
    modWheelDepthKnob->setBounds (752, 71, 54, 48);
    aftertouchTargetCombo.setBounds (584, 129, 160, 22);
    aftertouchDepthKnob->setBounds (752, 117, 54, 48);
    slideTargetCombo.setBounds (584, 175, 160, 22);
    slideDepthKnob->setBounds (752, 163, 54, 48);
    randomTargetCombo.setBounds (584, 221, 160, 22);
    randomDepthKnob->setBounds (752, 209, 54, 48);
    // The random row adds rate and smoothing knobs at 58-unit steps: 752, 810, 868.
    randomRateKnob->setBounds (810, 209, 54, 48);
    randomSmoothKnob->setBounds (868, 209, 54, 48);

    // The shape buttons share y 268 with the LFO 2 header and the additive title.
    additiveFlatButton.setBounds (700, 268, 44, 18);
    additiveOddButton.setBounds (748, 268, 42, 18);
    additiveVowelButton.setBounds (794, 268, 52, 18);
    additiveOctButton.setBounds (850, 268, 42, 18);
    additiveRandomButton.setBounds (896, 268, 44, 18);
    additiveBars.setBounds (494, 292, 446, 98);

    // The area must be set before the grid call, which reads it. Four columns with four knobs fill
    // one row, using a 60-unit knob and no top inset.
    spectralSection.area = { 494, 396, 446, 76 };
    PageBuilder::layoutSectionGrid (spectralSection, 4, 0, 60, 60, false);
}

// Caption boxes line up with their combos: a 14-tall caption at y 87 is centred on the 22-tall box
// at y 83, since 83 + (22 − 14) / 2 = 87.
std::vector<PaintedText> ModPage::texts() const
{
    using S = PaintedText::Style;
    // The spectral section's title is not among them: that section has no title band.
    return {
        { "LFO 1", { 20, 54, 50, 18 }, S::section },
        { "LFO 2", { 20, 268, 50, 18 }, S::section },
        { "EXPRESSION & RANDOM MATRIX", { 494, 54, 260, 16 }, S::section },
        { "ADDITIVE 16-PARTIAL & SPECTRAL", { 494, 268, 220, 18 }, S::section },
        { "MOD WHEEL", { 494, 87, 86, 14 }, S::caption },
        { "AFTERTOUCH", { 494, 133, 86, 14 }, S::caption },
        { "SLIDE CC74", { 494, 179, 86, 14 }, S::caption },
        { "RANDOM MOD", { 494, 225, 86, 14 }, S::caption },
    };
}

// Texts are painted first, then faint separators. The vertical line at x 481 splits the LFO
// column, which ends at 466, from the right column, which starts at 494. The lines at y 260 split
// LFO 1 from LFO 2 on the left, and the source rows from the additive block on the right, ending
// 20 units before the design width.
void ModPage::paintTexts (juce::Graphics& g) const
{
    for (const auto& t : texts())
        t.paint (g);
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.drawVerticalLine (481, 54.0f, 472.0f);
    g.drawHorizontalLine (260, 20.0f, 470.0f);
    g.drawHorizontalLine (260, 494.0f, static_cast<float> (kWidth - 20));
}

} // namespace tinar
