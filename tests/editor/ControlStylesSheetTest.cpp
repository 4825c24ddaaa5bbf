// A contact sheet of every control style the look-and-feel draws, in every state, at scales 1 and 2.
#include "EditorTestHarness.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

/** The controls of the sheet, laid out in one window. */
struct Board : juce::Component
{
    // Each style name in the list is set as a true-valued component property, so one button can
    // carry several styles at once, as the left-aligned LED button does with ledToggle plus
    // ledLeftAlign.
    Board()
    {
        auto addButton = [this] (const juce::String& text, std::initializer_list<const char*> styles, bool on, bool enabled)
        {
            auto* b = buttons.add (new juce::TextButton (text));
            for (auto* s : styles)
                b->getProperties().set (s, true);
            // Clicking toggles the state, so the on flag is a real toggle state. The press in the
            // test is released away from the button, which in JUCE cancels the click and leaves
            // that state unchanged.
            b->setClickingTogglesState (true);
            b->setToggleState (on, juce::dontSendNotification);
            b->setEnabled (enabled);
            addAndMakeVisible (b);
            return b;
        };
        plain = addButton ("PLAIN", {}, false, true);
        toggled = addButton ("TOGGLED", {}, true, true);
        disabled = addButton ("DISABLED", {}, false, false);
        underline = addButton ("CHECK NOW", { styleProperty::actionUnderline }, false, true);
        title = addButton ("Steel Drum (Classic)", { styleProperty::presetTitle }, false, true);
        ledOn = addButton ("SYNC", { styleProperty::ledToggle }, true, true);
        ledOff = addButton ("SYNC", { styleProperty::ledToggle }, false, true);
        ledLeft = addButton ("HQ MODE", { styleProperty::ledToggle, styleProperty::ledLeftAlign }, true, true);

        // Item IDs start at 1, so selecting ID 2 shows the second entry, "Handpan".
        combo.addItemList ({ "Steelpan", "Handpan", "Tongue Drum" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        addAndMakeVisible (combo);

        // The range is 0..1, so the value is the fraction of the arc. All three style properties
        // are written explicitly, including the false ones.
        auto addKnob = [this] (int size, double value, bool bipolar, bool bypassZero, bool hero)
        {
            auto* s = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            s->setRange (0.0, 1.0);
            s->setValue (value, juce::dontSendNotification);
            s->getProperties().set (styleProperty::bipolar, bipolar);
            s->getProperties().set (styleProperty::bypassZero, bypassZero);
            s->getProperties().set (styleProperty::hero, hero);
            s->setSize (size, size);
            addAndMakeVisible (s);
            return s;
        };
        // The order of these calls fixes the order in knobs, and knobNames in the test must follow
        // it. The "off" knobs sit at value 0 with bypassZero set.
        smallKnob = addKnob (26, 0.62, false, false, false);
        smallBipolar = addKnob (26, 0.3, true, false, false);
        smallOff = addKnob (26, 0.0, false, true, false);
        largeKnob = addKnob (48, 0.62, false, false, false);
        largeBipolar = addKnob (48, 0.3, true, false, false);
        largeOff = addKnob (48, 0.0, false, true, false);
        heroKnob = addKnob (64, 0.62, false, false, true);
        heroBipolar = addKnob (64, 0.75, true, false, true);
    }

    // Buttons share one row at y 10: 96 wide, or 150 for the title, with gaps of 8. The eight
    // buttons end at 10 + 7*96 + 150 + 7*8 = 888, inside the 900-wide window. Knob sizes were
    // fixed at construction, so only their positions change here.
    void resized() override
    {
        int x = 10;
        for (auto* b : buttons)
        {
            b->setBounds (x, 10, b == title ? 150 : 96, 22);
            x += b->getWidth() + 8;
        }
        combo.setBounds (10, 50, 140, 22);
        x = 170;
        for (auto* k : knobs)
        {
            k->setTopLeftPosition (x, 50);
            x += k->getWidth() + 12;
        }
    }

    // The OwnedArrays own the controls; the named raw pointers below are aliases into them for the
    // test to reach.
    juce::OwnedArray<juce::TextButton> buttons;
    juce::TextButton *plain, *toggled, *disabled, *underline, *title, *ledOn, *ledOff, *ledLeft;
    juce::ComboBox combo;
    juce::OwnedArray<juce::Slider> knobs;
    juce::Slider *smallKnob, *smallBipolar, *smallOff, *largeKnob, *largeBipolar, *largeOff, *heroKnob, *heroBipolar;
};

class ControlStylesSheet : public test::EditorTest
{
protected:
    TinarLookAndFeel lookAndFeel;
};

TEST_F (ControlStylesSheet, EveryControlStyleInEveryState)
{
    Board board;
    // 130 high leaves room for the tallest knob: 50 + 64 = 114.
    test::TestWindow window (board, 900, 130, &lookAndFeel);
    ASSERT_TRUE (window.isOnScreen());

    // Every capture goes into both sheets, grabbed again at each sheet's own scale.
    std::vector<test::ContactSheet> sheets { test::ContactSheet (1.0f), test::ContactSheet (2.0f) };
    auto addAll = [&] (const juce::String& caption, juce::Component& c)
    {
        for (auto& sheet : sheets)
        {
            const auto image = window.grab (c, sheet.scale());
            ASSERT_TRUE (image.isValid());
            sheet.add (caption, image);
        }
    };
    auto centreOf = [] (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };

    // Buttons at rest, hovered (the real pointer over them) and held down.
    for (auto* b : board.buttons)
        addAll (b->getButtonText().toLowerCase() + " rest", *b);
    for (auto& sheet : sheets)
        sheet.newRow();
    // The disabled and left-aligned LED buttons are left out of the hover pass.
    for (auto* b : { board.plain, board.toggled, board.underline, board.title, board.ledOn, board.ledOff })
    {
        pointer->moveTo (*b, centreOf (*b));
        // The grab waits until the button itself reports the real pointer over it, so the picture
        // is not taken before the hover state exists.
        ASSERT_TRUE (test::pumpUntil ([b] { return b->isOver(); })) << b->getButtonText();
        addAll (b->getButtonText().toLowerCase() + " hover", *b);
    }
    // The pointer moves away before release, so the release lands outside plain; the click is
    // cancelled and plain does not toggle for the later captures.
    pointer->moveTo (*board.plain, centreOf (*board.plain));
    pointer->press();
    ASSERT_TRUE (board.plain->isDown());
    addAll ("plain down", *board.plain);
    pointer->moveAway();
    pointer->release();
    for (auto& sheet : sheets)
        sheet.newRow();

    // Combo box at rest and hovered.
    addAll ("combo rest", board.combo);
    pointer->moveTo (board.combo, centreOf (board.combo));
    // isMouseOver (true) also counts the combo's child components. The repaint after it asks for
    // the hover look to be redrawn before the grab.
    ASSERT_TRUE (test::pumpUntil ([&] { return board.combo.isMouseOver (true); }));
    board.combo.repaint();
    addAll ("combo hover", board.combo);
    pointer->moveAway();

    // Knobs at rest, then each under the pointer.
    for (auto& sheet : sheets)
        sheet.newRow();
    // These names follow the order in which the constructor added the knobs.
    const char* knobNames[] = { "small", "small bipolar", "small off", "large", "large bipolar", "large off", "hero", "hero bipolar" };
    for (int i = 0; i < board.knobs.size(); ++i)
        addAll (knobNames[i], *board.knobs[i]);
    for (auto& sheet : sheets)
        sheet.newRow();
    for (int i = 0; i < board.knobs.size(); ++i)
    {
        auto* k = board.knobs[i];
        pointer->moveTo (*k, centreOf (*k));
        ASSERT_TRUE (test::pumpUntil ([k] { return k->isMouseOver(); }));
        addAll (juce::String (knobNames[i]) + " hover", *k);
    }
    pointer->moveAway();

    // An open menu, drawn in its own window, with the pointer on one item.
    for (auto& sheet : sheets)
        sheet.newRow();
    juce::PopupMenu menu;
    // The popup window takes its drawing from the menu's look-and-feel, so the menu gets the one
    // under test.
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("PITCH BEND RANGE");
    for (int st : { 2, 5, 7, 12, 24 })
        menu.addItem (st, juce::String::fromUTF8 ("\xc2\xb1") + juce::String (st) + " st", true, st == 2);
    menu.addSeparator();
    menu.addItem (100, "Disabled item", false, false);
    juce::PopupMenu sub;
    sub.addItem (200, "Inside");
    menu.addSubMenu ("Sub-menu", sub);
    // The menu opens asynchronously, so its window exists only after messages are pumped. It is
    // found as the newest top-level window other than the test window's host.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (board.combo).withMinimumWidth (116));
    juce::Component* menuWindow = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&] { return (menuWindow = test::newestWindowOtherThan (window.getHost())) != nullptr; }));
    test::pumpMessages (100);
    // (40, 46) lies inside the menu window, so one item is highlighted; the pumping after the move
    // lets that highlight be painted.
    pointer->moveTo (*menuWindow, { 40.0f, 46.0f });
    test::pumpMessages (150);
    for (auto& sheet : sheets)
        sheet.add ("open menu", menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, sheet.scale()));
    // The test waits until no extra window remains, so no menu window is left open for the steps
    // that follow.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::pumpUntil ([&] { return test::newestWindowOtherThan (window.getHost()) == nullptr; }));
    pointer->moveAway();

    // A tooltip shown by a real tooltip window.
    juce::TooltipWindow tooltips (nullptr, 600);
    tooltips.setLookAndFeel (&lookAndFeel);
    tooltips.displayTip (board.combo.localPointToGlobal (juce::Point<int> (20, 10)),
                         "Dynamic velocity curve: drag up/down to morph from soft logarithmic to aggressive exponential strike response");
    ASSERT_TRUE (test::pumpUntil ([&] { return tooltips.isVisible(); }));
    // The long text must wrap to a fixed height of 66 with this look-and-feel.
    EXPECT_EQ (tooltips.getHeight(), 66);
    for (auto& sheet : sheets)
        sheet.add ("tooltip", tooltips.createComponentSnapshot (tooltips.getLocalBounds(), true, sheet.scale()));
    tooltips.hideTip();
    // Both look-and-feel pointers are cleared explicitly, so neither component keeps pointing at
    // the fixture's look-and-feel.
    tooltips.setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);

    // JUCE's own controls, drawn by V4 with the look's colours and the bundled faces.
    juce::AlertWindow alert ("Save preset", "Name the preset to save in the user folder.", juce::MessageBoxIconType::NoIcon);
    alert.setLookAndFeel (&lookAndFeel);
    alert.addTextEditor ("name", "Bright Gong 2");
    alert.addButton ("SAVE", 1);
    alert.addButton ("CANCEL", 0);
    juce::TextEditor field;
    field.setLookAndFeel (&lookAndFeel);
    // The literal is split after the last escape because a hex escape swallows every following hex
    // digit, and "12" would otherwise become part of it.
    field.setText (juce::String::fromUTF8 ("A4 = 440 Hz \xc2\xb7 \xc2\xb1" "12 st"));
    field.setSize (180, 24);
    for (auto& sheet : sheets)
    {
        sheet.add ("alert window", alert.createComponentSnapshot (alert.getLocalBounds(), true, sheet.scale()));
        sheet.add ("text editor", field.createComponentSnapshot (field.getLocalBounds(), true, sheet.scale()));
    }
    alert.setLookAndFeel (nullptr);
    field.setLookAndFeel (nullptr);

    // Writes one picture per scale, named "control-styles@1x" and "control-styles@2x".
    for (auto& sheet : sheets)
        EXPECT_TRUE (test::savePng (sheet.render(), "control-styles@" + juce::String (juce::roundToInt (sheet.scale())) + "x"));
}

} // namespace
} // namespace tinar
