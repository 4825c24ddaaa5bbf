// The MOD page: two drawable LFOs, the expression and random sources, the additive partials and the spectral knobs.
#pragma once

#include "editor/KnobSection.h"
#include "editor/PageBuilder.h"
#include "editor/PaintedText.h"
#include "editor/widgets/AdditiveBarsWidget.h"
#include "editor/widgets/DrawableLfoWidget.h"
#include "editor/widgets/QuietKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tinar
{

class TinarEngineProcessor;

/**
 * The controls of the MOD page on the canvas. Each LFO has its shape box, ENV (one-shot) toggle,
 * RND and SMTH buttons over its curve, a rate knob and two destinations with their depths; the
 * mod wheel, aftertouch, slide and the random modulator each pick a destination with a depth.
 * The five shape buttons write the additive bars; the spectral knobs have no title band.
 */
class ModPage
{
public:
    /** The eight destination boxes, in the order their rows appear. */
    enum class Target { lfo1A, lfo1B, lfo2A, lfo2B, modWheel, aftertouch, slide, random };
    static constexpr int kNumTargets = 8;

    /** The twelve knobs the page owns itself (the four spectral ones belong to their section). */
    enum class Knob { lfo1Rate, lfo1DepthA, lfo1DepthB, lfo2Rate, lfo2DepthA, lfo2DepthB,
                      modWheelDepth, aftertouchDepth, slideDepth, randomDepth, randomRate, randomSmooth };
    static constexpr int kNumKnobs = 12;

    explicit ModPage (TinarEngineProcessor& processor);
    ~ModPage();

    void build (PageBuilder& builder);
    void setShown (bool shown);
    void layout();
    void paintTexts (juce::Graphics& g) const;

    /** The titles and captions in painting order (separators follow them). */
    std::vector<PaintedText> texts() const;

    /** Closes any open destination or shape menu, before the look-and-feel it draws with goes. */
    void dismissMenus();

    //============================================================================== what tests look at
    DrawableLfoWidget& getLfoWidget (int lfo) noexcept { return lfo == 0 ? lfo1Widget : lfo2Widget; }
    AdditiveBarsWidget& getAdditiveBars() noexcept { return additiveBars; }
    juce::ComboBox& getShapeCombo (int lfo) noexcept { return lfo == 0 ? lfo1ShapeCombo : lfo2ShapeCombo; }
    juce::ComboBox& getTargetCombo (Target t) noexcept { return *targetCombos()[static_cast<size_t> (t)]; }
    juce::TextButton& getEnvButton (int lfo) noexcept { return lfo == 0 ? lfo1EnvButton : lfo2EnvButton; }
    juce::TextButton& getRandomButton (int lfo) noexcept { return lfo == 0 ? lfo1RandomButton : lfo2RandomButton; }
    juce::TextButton& getSmoothButton (int lfo) noexcept { return lfo == 0 ? lfo1SmoothButton : lfo2SmoothButton; }
    juce::TextButton& getShapeButton (AdditiveBarsWidget::Shape s) noexcept { return *shapeButtons()[static_cast<size_t> (s)]; }
    QuietKnob& getKnob (Knob k) noexcept { return **knobs()[static_cast<size_t> (k)]; }
    const KnobSection& getSpectralSection() const noexcept { return spectralSection; }

    /** The parameter a destination box is bound to. */
    static const char* targetParameterId (Target t) noexcept;

private:
    std::array<juce::ComboBox*, kNumTargets> targetCombos() noexcept;
    std::array<juce::TextButton*, 5> shapeButtons() noexcept;
    std::array<std::unique_ptr<QuietKnob>*, kNumKnobs> knobs() noexcept;
    std::vector<juce::Component*> controls();

    DrawableLfoWidget lfo1Widget, lfo2Widget;
    AdditiveBarsWidget additiveBars;
    juce::ComboBox lfo1ShapeCombo, lfo2ShapeCombo;
    juce::TextButton lfo1EnvButton { "ENV" }, lfo2EnvButton { "ENV" };
    juce::TextButton lfo1RandomButton { "RND" }, lfo1SmoothButton { "SMTH" };
    juce::TextButton lfo2RandomButton { "RND" }, lfo2SmoothButton { "SMTH" };
    juce::ComboBox lfo1TargetACombo, lfo1TargetBCombo, lfo2TargetACombo, lfo2TargetBCombo;
    std::unique_ptr<QuietKnob> lfo1RateKnob, lfo1DepthAKnob, lfo1DepthBKnob, lfo2RateKnob, lfo2DepthAKnob, lfo2DepthBKnob;
    juce::ComboBox modWheelTargetCombo, aftertouchTargetCombo, slideTargetCombo, randomTargetCombo;
    std::unique_ptr<QuietKnob> modWheelDepthKnob, aftertouchDepthKnob, slideDepthKnob, randomDepthKnob, randomRateKnob, randomSmoothKnob;
    juce::TextButton additiveFlatButton { "FLAT" }, additiveOddButton { "ODD" }, additiveVowelButton { "VOWEL" },
                     additiveOctButton { "OCT" }, additiveRandomButton { "RND" };
    KnobSection spectralSection;

    // After the whole group, so they go before the controls they are bound to.
    std::unique_ptr<PageBuilder::ComboAttachment> lfo1ShapeAttachment, lfo2ShapeAttachment;
    std::unique_ptr<PageBuilder::ButtonAttachment> lfo1EnvAttachment, lfo2EnvAttachment;
    std::unique_ptr<PageBuilder::ComboAttachment> lfo1TargetAAttachment, lfo1TargetBAttachment, lfo2TargetAAttachment, lfo2TargetBAttachment;
    std::unique_ptr<PageBuilder::ComboAttachment> modWheelTargetAttachment, aftertouchTargetAttachment, slideTargetAttachment,
                                                  randomTargetAttachment;

    JUCE_DECLARE_NON_COPYABLE (ModPage)
};

} // namespace tinar
