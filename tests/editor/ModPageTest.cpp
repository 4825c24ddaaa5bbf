// The MOD page on the canvas: where everything sits, what each box, toggle and button is bound to,
// and its painted texts, in a real window driven by the pointer.
#include "PageEditorFixture.h"

#include "editor/EditorStyle.h"
#include "editor/ModPage.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

namespace tinar::test
{
namespace
{
using Rect = juce::Rectangle<int>;
using Target = ModPage::Target;
using Knob = ModPage::Knob;

class ModPageTest : public PageEditorFixture
{
protected:
    // The MOD page is reached through the canvas the fixture's editor owns.
    ModPage& page() { return canvas().getModPage(); }
    float curvePoint (int lfo, int i) { return processor.getLfoCurvePoint (lfo, i); }
};

struct BoxRow { const char* what; juce::Component* (*get) (ModPage&); Rect bounds; };

TEST_F (ModPageTest, EveryControlSitsWhereTheDesignPutsItAndOnlyOnceTheMainPageIsLeft)
{
    // Not laid out while never shown.
    EXPECT_TRUE (page().getLfoWidget (0).getBounds().isEmpty());
    EXPECT_TRUE (page().getSpectralSection().area.isEmpty());
    EXPECT_FALSE (page().getLfoWidget (0).isVisible());

    showPage (ViewMode::mod);
    auto& p = page();
    // LFO 2 rows are the LFO 1 rows moved down by 214 pixels (54 to 268, 78 to 292). The matrix
    // rows repeat every 46 pixels (83, 129, 175, 221).
    const struct { const char* what; juce::Component* c; Rect bounds; } rows[] = {
        { "LFO 1 shape", &p.getShapeCombo (0), { 74, 54, 102, 18 } },
        { "LFO 1 ENV", &p.getEnvButton (0), { 182, 54, 52, 18 } },
        { "LFO 1 RND", &p.getRandomButton (0), { 240, 54, 38, 18 } },
        { "LFO 1 SMTH", &p.getSmoothButton (0), { 284, 54, 44, 18 } },
        { "LFO 1 curve", &p.getLfoWidget (0), { 20, 78, 372, 102 } },
        { "LFO 1 rate", &p.getKnob (Knob::lfo1Rate), { 402, 92, 64, 68 } },
        { "LFO 1 target A", &p.getTargetCombo (Target::lfo1A), { 20, 202, 148, 22 } },
        { "LFO 1 depth A", &p.getKnob (Knob::lfo1DepthA), { 176, 186, 58, 62 } },
        { "LFO 1 target B", &p.getTargetCombo (Target::lfo1B), { 246, 202, 148, 22 } },
        { "LFO 1 depth B", &p.getKnob (Knob::lfo1DepthB), { 402, 186, 58, 62 } },
        { "LFO 2 shape", &p.getShapeCombo (1), { 74, 268, 102, 18 } },
        { "LFO 2 ENV", &p.getEnvButton (1), { 182, 268, 52, 18 } },
        { "LFO 2 RND", &p.getRandomButton (1), { 240, 268, 38, 18 } },
        { "LFO 2 SMTH", &p.getSmoothButton (1), { 284, 268, 44, 18 } },
        { "LFO 2 curve", &p.getLfoWidget (1), { 20, 292, 372, 102 } },
        { "LFO 2 rate", &p.getKnob (Knob::lfo2Rate), { 402, 306, 64, 68 } },
        { "LFO 2 target A", &p.getTargetCombo (Target::lfo2A), { 20, 416, 148, 22 } },
        { "LFO 2 depth A", &p.getKnob (Knob::lfo2DepthA), { 176, 400, 58, 62 } },
        { "LFO 2 target B", &p.getTargetCombo (Target::lfo2B), { 246, 416, 148, 22 } },
        { "LFO 2 depth B", &p.getKnob (Knob::lfo2DepthB), { 402, 400, 58, 62 } },
        { "mod wheel target", &p.getTargetCombo (Target::modWheel), { 584, 83, 160, 22 } },
        { "mod wheel depth", &p.getKnob (Knob::modWheelDepth), { 752, 71, 54, 48 } },
        { "aftertouch target", &p.getTargetCombo (Target::aftertouch), { 584, 129, 160, 22 } },
        { "aftertouch depth", &p.getKnob (Knob::aftertouchDepth), { 752, 117, 54, 48 } },
        { "slide target", &p.getTargetCombo (Target::slide), { 584, 175, 160, 22 } },
        { "slide depth", &p.getKnob (Knob::slideDepth), { 752, 163, 54, 48 } },
        { "random target", &p.getTargetCombo (Target::random), { 584, 221, 160, 22 } },
        { "random depth", &p.getKnob (Knob::randomDepth), { 752, 209, 54, 48 } },
        { "random rate", &p.getKnob (Knob::randomRate), { 810, 209, 54, 48 } },
        { "random smooth", &p.getKnob (Knob::randomSmooth), { 868, 209, 54, 48 } },
        { "FLAT", &p.getShapeButton (AdditiveBarsWidget::flat), { 700, 268, 44, 18 } },
        { "ODD", &p.getShapeButton (AdditiveBarsWidget::odd), { 748, 268, 42, 18 } },
        { "VOWEL", &p.getShapeButton (AdditiveBarsWidget::vowel), { 794, 268, 52, 18 } },
        { "OCT", &p.getShapeButton (AdditiveBarsWidget::octaves), { 850, 268, 42, 18 } },
        { "RND bars", &p.getShapeButton (AdditiveBarsWidget::random), { 896, 268, 44, 18 } },
        { "additive bars", &p.getAdditiveBars(), { 494, 292, 446, 98 } },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.c->getBounds(), r.bounds) << r.what;
        EXPECT_TRUE (r.c->isVisible()) << r.what;
        // No MOD control takes keyboard focus.
        EXPECT_FALSE (r.c->getWantsKeyboardFocus()) << r.what;
    }

    // The spectral knobs: 74 x 66 cells in one row, no title band.
    const auto& spectral = p.getSpectralSection();
    EXPECT_EQ (spectral.title, "SPECTRAL & WAVEFOLD");
    ASSERT_EQ (spectral.knobs.size(), 4u);
    // Spectral cells are 74 pixels wide on a 111-pixel step, all at y 401.
    const int xs[] = { 512, 623, 734, 845 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (spectral.knobs[i]->getBounds(), Rect (xs[i], 401, 74, 66)) << i;
        EXPECT_TRUE (spectral.knobs[i]->isCompact());
    }

    // Another page hides everything again.
    showPage (ViewMode::fx);
    for (const auto& r : rows)
        EXPECT_FALSE (r.c->isVisible()) << r.what;
    for (const auto& k : spectral.knobs)
        EXPECT_FALSE (k->isVisible());
}

TEST_F (ModPageTest, KnobsAreBoundToTheirParametersWithTheirLabelsAndStyles)
{
    showPage (ViewMode::mod);
    auto& p = page();
    const struct { Knob knob; const char* id; const char* label; bool bipolar, compact; } rows[] = {
        { Knob::lfo1Rate, "lfo1Rate", "RATE", false, false },        { Knob::lfo1DepthA, "lfo1DepthA", "AMT A", true, false },
        { Knob::lfo1DepthB, "lfo1DepthB", "AMT B", true, false },    { Knob::lfo2Rate, "lfo2Rate", "RATE", false, false },
        { Knob::lfo2DepthA, "lfo2DepthA", "AMT A", true, false },    { Knob::lfo2DepthB, "lfo2DepthB", "AMT B", true, false },
        { Knob::modWheelDepth, "mwDepth", "DEPTH", true, true },     { Knob::aftertouchDepth, "atDepth", "DEPTH", true, true },
        { Knob::slideDepth, "slideDepth", "DEPTH", true, true },     { Knob::randomDepth, "rndModDepth", "AMT", true, true },
        { Knob::randomRate, "rndModRate", "RATE", false, true },     { Knob::randomSmooth, "rndModSmooth", "SMTH", false, true },
    };
    for (const auto& r : rows)
    {
        auto& knob = p.getKnob (r.knob);
        EXPECT_EQ (knob.getShownText(), r.label) << r.id;
        EXPECT_EQ (knob.isCompact(), r.compact) << r.id;
        EXPECT_EQ (hasStyle (knob.getSlider(), styleProperty::bipolar), r.bipolar) << r.id;
        EXPECT_TRUE (knob.getTooltip().isNotEmpty()) << r.id;
        // Setting the normalised value through the host path must move the slider to the same
        // fraction of its length, whatever the parameter's plain range.
        for (const float v : { 0.2f, 0.85f })
        {
            param (r.id).setValueNotifyingHost (v);
            EXPECT_NEAR (knob.getSlider().valueToProportionOfLength (knob.getSlider().getValue()), v, 0.01) << r.id;
        }
    }
    const struct { const char* id; const char* label; bool bypassZero; } spectral[] = {
        { "additiveMix", "ADD MIX", true }, { "spectralComb", "COMB", true }, { "combPhase", "COMB PH", false }, { "wavefold", "WAVEFOLD", true },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        auto& knob = *p.getSpectralSection().knobs[i];
        EXPECT_EQ (knob.getShownText(), spectral[i].label);
        EXPECT_EQ (hasStyle (knob.getSlider(), styleProperty::bypassZero), spectral[i].bypassZero) << spectral[i].id;
        param (spectral[i].id).setValueNotifyingHost (0.6f);
        EXPECT_NEAR (knob.getSlider().valueToProportionOfLength (knob.getSlider().getValue()), 0.6, 0.01) << spectral[i].id;
    }
}

TEST_F (ModPageTest, EveryDestinationBoxOverAllNineteenItemsAndTheShapeBoxesOverTheirSix)
{
    showPage (ViewMode::mod);
    auto& p = page();
    const auto destinations = modTargetChoiceNames();
    // 19 destinations, with None as choice 0.
    ASSERT_EQ (destinations.size(), 19);
    EXPECT_EQ (destinations[0], "None");
    EXPECT_EQ (destinations[3], "Pitch (+/-12st)");
    EXPECT_EQ (destinations[18], "Taraf Mix");

    struct Box { juce::ComboBox* box; const char* id; int items; };
    std::vector<Box> boxes;
    for (int t = 0; t < ModPage::kNumTargets; ++t)
        boxes.push_back ({ &p.getTargetCombo (static_cast<Target> (t)), ModPage::targetParameterId (static_cast<Target> (t)), 19 });
    boxes.push_back ({ &p.getShapeCombo (0), "lfo1Shape", 6 });
    boxes.push_back ({ &p.getShapeCombo (1), "lfo2Shape", 6 });
    const juce::StringArray expectedIds { "lfo1TargetA", "lfo1TargetB", "lfo2TargetA", "lfo2TargetB", "mwTarget", "atTarget", "slideTarget", "rndModTarget" };

    for (size_t b = 0; b < boxes.size(); ++b)
    {
        const auto& box = boxes[b];
        SCOPED_TRACE (box.id);
        if (b < 8)
        {
            EXPECT_EQ (juce::String (box.id), expectedIds[static_cast<int> (b)]);
        }
        const auto names = box.items == 19 ? destinations : lfoShapeChoiceNames();
        ASSERT_EQ (box.box->getNumItems(), box.items);
        for (int k = 1; k <= box.items; ++k)
        {
            // Item ids are 1-based: the item at index k - 1 has id k. Selecting it synchronously
            // writes choice k - 1 to the parameter.
            EXPECT_EQ (box.box->getItemId (k - 1), k);
            EXPECT_EQ (box.box->getItemText (k - 1), names[k - 1]);
            // A choice of item k sets choice k - 1 ...
            box.box->setSelectedId (k, juce::sendNotificationSync);
            EXPECT_EQ (juce::roundToInt (raw (box.id)), k - 1) << "item " << k;
        }
        // ... and the parameter shows its item: 0 is the first.
        for (int choice : { box.items - 1, 2, 0 })
        {
            setPlain (box.id, static_cast<float> (choice));
            pumpMessages (5);
            EXPECT_EQ (box.box->getSelectedId(), choice + 1);
            EXPECT_EQ (box.box->getText(), names[choice]);
        }
        EXPECT_EQ (box.box->getText(), box.items == 19 ? "None" : "Sine");
    }
}

TEST_F (ModPageTest, ADestinationChosenFromItsMenuWithThePointer)
{
    showPage (ViewMode::mod);
    auto& box = page().getTargetCombo (Target::slide);
    // Starting from None makes choosing item 2 a real change of the parameter.
    setPlain ("slideTarget", 0.0f);
    pointer->click (box, box.getLocalBounds().getCentre().toFloat());
    juce::Component* menu = nullptr;
    // The open menu is the newest top-level window that is not the editor's host.
    ASSERT_TRUE (pumpUntil ([&] { return (menu = newestWindowOtherThan (window->getHost())) != nullptr; }));
    pumpMessages (100);
    juce::Array<juce::Component*> items;
    // The menu's visible, non-empty children, sorted by y, are its items in order. All 19 must be
    // shown.
    for (auto* child : menu->getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.add (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    ASSERT_EQ (items.size(), 19);
    savePng (menu->createComponentSnapshot (menu->getLocalBounds()), "mod-destination-menu");
    // The third item is choice 2, expected to read "Brightness".
    auto* brightness = items[2];
    pointer->moveTo (*brightness, brightness->getLocalBounds().getCentre().toFloat());
    pumpMessages (400); // menus ignore a release within their first quarter second
    pointer->click (*brightness, brightness->getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (pumpUntil ([&] { return newestWindowOtherThan (window->getHost()) == nullptr; }));
    EXPECT_TRUE (pumpUntil ([&] { return juce::roundToInt (raw ("slideTarget")) == 2; })) << raw ("slideTarget");
    EXPECT_EQ (box.getText(), "Brightness");
}

TEST_F (ModPageTest, ClosingTheEditorWithAMenuOpenTakesTheMenuWithIt)
{
    showPage (ViewMode::mod);
    auto& box = page().getShapeCombo (1);
    pointer->click (box, box.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (pumpUntil ([&] { return newestWindowOtherThan (window->getHost()) != nullptr; }));
    pumpMessages (50);

    // The window and then the editor are destroyed while the menu is still open. The menu must
    // leave the desktop too, so no top-level component remains.
    window.reset();
    editor.reset(); // the look-and-feel the menu draws with goes here
    EXPECT_TRUE (pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }))
        << juce::Desktop::getInstance().getNumComponents() << " windows left";
    pumpMessages (100);
}

TEST_F (ModPageTest, EnvTogglesAndTheCurveAndBarButtonsDoTheirWork)
{
    showPage (ViewMode::mod);
    auto& p = page();

    // ENV is the one-shot parameter both ways, and an LED toggle.
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        const char* id = lfo == 0 ? "lfo1OneShot" : "lfo2OneShot";
        auto& env = p.getEnvButton (lfo);
        EXPECT_TRUE (hasStyle (env, styleProperty::ledToggle));
        setPlain (id, 0.0f);
        pointer->click (env, env.getLocalBounds().getCentre().toFloat());
        EXPECT_TRUE (pumpUntil ([&] { return raw (id) > 0.5f; })) << id;
        EXPECT_TRUE (env.getToggleState());
        // Clearing the parameter from outside must turn the LED off again once messages are
        // pumped.
        setPlain (id, 0.0f);
        pumpMessages (5);
        EXPECT_FALSE (env.getToggleState()) << id;
    }

    // RND puts a Sine LFO on Draw with new points; SMTH averages them 1/4 : 1/2 : 1/4.
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        const char* shape = lfo == 0 ? "lfo1Shape" : "lfo2Shape";
        SCOPED_TRACE (shape);
        // Sine is choice 0, and all 16 points start at 0.5, so every point RND moves shows up.
        setPlain (shape, 0.0f);
        for (int i = 0; i < 16; ++i)
            processor.setLfoCurvePoint (lfo, i, 0.5f);
        auto& rnd = p.getRandomButton (lfo);
        EXPECT_TRUE (hasStyle (rnd, styleProperty::actionUnderline));
        pointer->click (rnd, rnd.getLocalBounds().getCentre().toFloat());
        // RND switches the shape to choice 5, the last of the six.
        EXPECT_EQ (juce::roundToInt (raw (shape)), 5);
        int moved = 0;
        for (int i = 0; i < 16; ++i)
            moved += std::abs (curvePoint (lfo, i) - 0.5f) > 1.0e-4f ? 1 : 0;
        // At least 12 of the 16 points must move, which leaves room for random values that happen
        // to land near 0.5.
        EXPECT_GE (moved, 12);

        // A single 1 at point 0 shows the smoothing weights. Point 0 becomes 1/2 and its
        // neighbours 1/4 each. Point 15 receives 1/4 too, so the curve wraps around.
        for (int i = 0; i < 16; ++i)
            processor.setLfoCurvePoint (lfo, i, i == 0 ? 1.0f : 0.0f);
        auto& smooth = p.getSmoothButton (lfo);
        pointer->click (smooth, smooth.getLocalBounds().getCentre().toFloat());
        EXPECT_NEAR (curvePoint (lfo, 0), 0.5f, 1.0e-6f);
        EXPECT_NEAR (curvePoint (lfo, 1), 0.25f, 1.0e-6f);
        EXPECT_NEAR (curvePoint (lfo, 15), 0.25f, 1.0e-6f);
    }
    // The other LFO's curve is its own.
    for (int i = 0; i < 16; ++i)
        processor.setLfoCurvePoint (1, i, 0.3f);
    pointer->click (p.getRandomButton (0), p.getRandomButton (0).getLocalBounds().getCentre().toFloat());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (curvePoint (1, i), 0.3f);

    // The five shape buttons write their shapes into the bars (the shapes' own values are the widget's).
    const struct { AdditiveBarsWidget::Shape shape; float bar0, bar1; } shapes[] = {
        { AdditiveBarsWidget::flat, 1.0f, 1.0f }, { AdditiveBarsWidget::odd, 1.5f, 0.06f },
        { AdditiveBarsWidget::vowel, 1.4f, 1.0f }, { AdditiveBarsWidget::octaves, 1.6f, 1.35f },
    };
    for (const auto& s : shapes)
    {
        // The bars are zeroed before each click, so the values read back can only come from the
        // shape button.
        for (int i = 0; i < 16; ++i)
            processor.setAdditiveBar (i, 0.0f);
        auto& b = p.getShapeButton (s.shape);
        pointer->click (b, b.getLocalBounds().getCentre().toFloat());
        EXPECT_NEAR (processor.getAdditiveBar (0), s.bar0, 1.0e-5f) << b.getButtonText();
        EXPECT_NEAR (processor.getAdditiveBar (1), s.bar1, 1.0e-5f) << b.getButtonText();
    }
    float before[16];
    for (int i = 0; i < 16; ++i)
        before[i] = processor.getAdditiveBar (i);
    auto& rndBars = p.getShapeButton (AdditiveBarsWidget::random);
    pointer->click (rndBars, rndBars.getLocalBounds().getCentre().toFloat());
    int changed = 0;
    for (int i = 0; i < 16; ++i)
    {
        changed += std::abs (processor.getAdditiveBar (i) - before[i]) > 1.0e-4f ? 1 : 0;
        // Random bars stay between 0.05 and 1.7, and at least 12 of the 16 must change.
        EXPECT_GE (processor.getAdditiveBar (i), 0.05f);
        EXPECT_LE (processor.getAdditiveBar (i), 1.7f);
    }
    EXPECT_GE (changed, 12);
}

TEST_F (ModPageTest, TitlesAndCaptionsFitWithTheBundledFontsAndArePaintedOnlyOnTheirPage)
{
    const auto texts = page().texts();
    const juce::StringArray order { "LFO 1", "LFO 2", "EXPRESSION & RANDOM MATRIX", "ADDITIVE 16-PARTIAL & SPECTRAL",
                                    "MOD WHEEL", "AFTERTOUCH", "SLIDE CC74", "RANDOM MOD" };
    ASSERT_EQ (texts.size(), static_cast<size_t> (order.size()));
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ (texts[i].text, order[static_cast<int> (i)]);
        // The first four texts are section titles and the rest are captions. The spectral title
        // belongs to its section and is not in this list.
        EXPECT_EQ (texts[i].style, i < 4 ? PaintedText::Style::section : PaintedText::Style::caption) << texts[i].text;
        EXPECT_NE (texts[i].text, "SPECTRAL & WAVEFOLD");
    }
    // An empty result means no text overflowed its box without an ellipsis.
    EXPECT_TRUE (expectTextsFitOrEllipsis (texts).isEmpty()) << "every MOD text fits at its size";

    // What is painted: the captions light their boxes on the MOD page only, the separator at x 481 too.
    showPage (ViewMode::fx);
    const auto fxImage = window->grab();
    showPage (ViewMode::mod);
    // Moving the pointer away and pumping clears any hover highlight before the MOD grab.
    pointer->moveAway();
    pumpMessages (100);
    const auto modImage = window->grab();
    savePng (modImage, "mod-page");
    // Counts pixels brighter than 0.2 inside a box.
    const auto lit = [] (const juce::Image& image, Rect box) {
        return countPixels (image, box, [] (juce::Colour c) { return c.getBrightness() > 0.2f; });
    };
    for (const auto& t : texts)
        EXPECT_GT (lit (modImage, t.box), 8) << t.text;
    // This box holds a MOD caption, so on the FX page it must stay completely dark.
    EXPECT_EQ (lit (fxImage, { 494, 225, 86, 14 }), 0) << "a MOD caption on the FX page";
    // The separator at x 481 must be brighter than the background 3 pixels to its left.
    const auto lineColour = pixelAt (modImage, 481, 300), beside = pixelAt (modImage, 478, 300);
    EXPECT_GT (lineColour.getBrightness(), beside.getBrightness()) << "the separator at x 481";
}

} // namespace
} // namespace tinar::test
