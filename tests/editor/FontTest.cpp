// The bundled faces: which name reaches which face, for our drawing and JUCE's own controls alike.
#include "EditorTestHarness.h"

#include "editor/EditorStyle.h"
#include "editor/EditorTypefaceScope.h"
#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

// One bundled face: the name given to makeNamedFont and the family and style its typeface must
// report.
struct FaceCase
{
    const char* name;
    const char* family;
    const char* style;
};

// Shared by the resolution and glyph tests, so a new face needs only a row here.
const FaceCase faceCases[] = {
    { typefaceNames::labelLight, "Roboto Condensed", "Light" },
    { typefaceNames::labelSemiBold, "Roboto Condensed", "Medium" },
    { typefaceNames::monoLight, "JetBrains Mono", "Light" },
    { typefaceNames::monoSemiBold, "JetBrains Mono", "SemiBold" },
};

/** Sum of the alpha of every pixel of `text` drawn in white with `font`. */
double inkOf (const juce::Font& font, const juce::String& text)
{
    // Transparent canvas so only the drawn text contributes alpha; text beyond 400 by 60 pixels is
    // clipped and not counted.
    juce::Image image (juce::Image::ARGB, 400, 60, true);
    {
        // Graphics lives in its own scope so drawing is finished before the pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 40);
    }
    double sum = 0.0;
    // Each fully covered pixel adds 1.0 and edge pixels a fraction, so a sum of 100 is roughly 100
    // pixels of solid ink.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}

/** The outline the font's face draws for one character. */
juce::String outlineOf (const juce::Font& font, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path outline;
    // Empty when the character does not map to exactly one glyph or the face gives no outline for
    // it; Path::toString makes outlines comparable as strings.
    if (glyphs.size() != 1 || ! font.getTypefacePtr()->getOutlineForGlyph (glyphs[0], outline))
        return {};
    return outline.toString();
}

/** A face draws a missing character as its "not defined" box; a glyph of its own differs from that. */
bool hasOwnGlyph (const juce::Font& font, juce::juce_wchar character)
{
    const auto outline = outlineOf (font, character);
    // A character with an empty outline, such as whitespace, also counts as having no own glyph.
    return outline.isNotEmpty() && outline != outlineOf (font, 0xe000); // a private-use point no face here fills
}

TEST (BundledFonts, EachNameResolvesToTheBundledFaceOfItsFamilyAndWeight)
{
    // The look-and-feel and the shared typeface scope are both held for the whole test while the
    // names are resolved.
    const TinarLookAndFeel lookAndFeel;
    const juce::SharedResourcePointer<EditorTypefaceScope> scope;

    for (const auto& c : faceCases)
    {
        const auto font = makeNamedFont (c.name, 12.0f, 0.0f);
        const auto face = font.getTypefacePtr();
        ASSERT_NE (face, nullptr) << c.name;
        EXPECT_EQ (face->getName(), c.family) << c.name;
        EXPECT_EQ (face->getStyle(), c.style) << c.name;
        // Compares typeface objects, not names: the face must be the very instance the scope
        // holds.
        EXPECT_EQ (face.get(), scope->find (font).get()) << c.name << " is not the bundled face";
    }

    // The default sans-serif face (JUCE's own controls) is the light label face, bold the semibold one.
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr().get(), makeFont (13.0f, false, 0.0f).getTypefacePtr().get());
    // The bold flag on a default font must land on the semibold face, the same one makeFont picks
    // with bold true.
    EXPECT_EQ (juce::Font (13.0f, juce::Font::bold).getTypefacePtr().get(), makeFont (13.0f, true, 0.0f).getTypefacePtr().get());
}

TEST (BundledFonts, MakeFontSetsKerningOnlyWhenPositive)
{
    const TinarLookAndFeel lookAndFeel;
    // Bold true chooses the semibold face by name; the font itself stays not bold, as checked
    // below.
    const auto plain = makeFont (9.5f, true, 0.18f);
    EXPECT_EQ (plain.getTypefaceName(), juce::String (typefaceNames::labelSemiBold));
    EXPECT_FLOAT_EQ (plain.getHeight(), 9.5f);
    EXPECT_FLOAT_EQ (plain.getExtraKerningFactor(), 0.18f);
    EXPECT_FALSE (plain.isBold());
    EXPECT_FLOAT_EQ (makeFont (9.5f, false, 0.0f).getExtraKerningFactor(), 0.0f);
    // Zero and negative kerning both leave the factor at 0.
    EXPECT_FLOAT_EQ (makeFont (9.5f, false, -0.1f).getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (makeMonoFont (8.8f, false, 0.01f).getTypefaceName(), juce::String (typefaceNames::monoLight));
}

TEST (BundledFonts, JuceControlsDrawWithTheBundledFaces)
{
    TinarLookAndFeel lookAndFeel;
    const juce::SharedResourcePointer<EditorTypefaceScope> scope;
    juce::Label label;
    juce::ComboBox combo;
    juce::TextButton button ("B");
    juce::TextEditor editor;
    // Each control gets the look so that the getters taking a control answer as that control would
    // see.
    for (juce::Component* c : { static_cast<juce::Component*> (&label), static_cast<juce::Component*> (&combo),
                                static_cast<juce::Component*> (&button), static_cast<juce::Component*> (&editor) })
        c->setLookAndFeel (&lookAndFeel);

    const juce::Font fonts[] = {
        lookAndFeel.getLabelFont (label),
        lookAndFeel.getComboBoxFont (combo),
        lookAndFeel.getPopupMenuFont(),
        lookAndFeel.getTextButtonFont (button, 20),
        lookAndFeel.getAlertWindowTitleFont(),
        lookAndFeel.getAlertWindowMessageFont(),
        lookAndFeel.getAlertWindowFont(),
        editor.getFont(),
        juce::Font(),
    };
    for (const auto& font : fonts)
    {
        const auto face = font.getTypefacePtr();
        // Any of these fonts may use either weight, but each must resolve to one of the two
        // bundled label faces, compared as objects.
        EXPECT_TRUE (face.get() == scope->find (makeFont (10.0f, false, 0.0f)).get()
                     || face.get() == scope->find (makeFont (10.0f, true, 0.0f)).get())
            << font.getTypefaceName() << " / " << font.getTypefaceStyle() << " resolved to " << face->getName();
    }

    // Detaches the look from every control before the test's locals are destroyed.
    for (juce::Component* c : { static_cast<juce::Component*> (&label), static_cast<juce::Component*> (&combo),
                                static_cast<juce::Component*> (&button), static_cast<juce::Component*> (&editor) })
        c->setLookAndFeel (nullptr);
}

TEST (BundledFonts, ManyOpensAndClosesKeepResolvingAndLeaveNothingBehind)
{
    // Repeated 25 times so a lost or wrongly released face shows up as a wrong name or a changed
    // object.
    for (int open = 0; open < 25; ++open)
    {
        TinarLookAndFeel first;
        juce::Typeface::Ptr whileBothOpen;
        {
            TinarLookAndFeel second; // two editors at once
            ASSERT_EQ (makeFont (10.0f, false, 0.0f).getTypefacePtr()->getName(), "Roboto Condensed");
            // Keeps the face resolved while both looks exist, to compare with the one resolved
            // after the second has gone.
            whileBothOpen = makeMonoFont (10.0f, true, 0.0f).getTypefacePtr();
        }
        const auto face = makeMonoFont (10.0f, true, 0.0f).getTypefacePtr();
        ASSERT_EQ (face->getName(), "JetBrains Mono") << "after the second look closed, open " << open;
        ASSERT_EQ (face->getStyle(), "SemiBold");
        ASSERT_EQ (face.get(), whileBothOpen.get()) << "closing one look must not drop the faces another still uses";
    }

    // With every look gone, nothing but this test refers to a bundled face, the look that resolved
    // them is gone and the default from before is the default again. Weak references, since an
    // address kept past its object may come back for a new one.
    juce::Typeface::Ptr held;
    // Read before any look of ours exists in this block.
    const juce::WeakReference<juce::LookAndFeel> defaultBefore (&juce::LookAndFeel::getDefaultLookAndFeel());
    juce::WeakReference<juce::LookAndFeel> resolvingDefault;
    {
        TinarLookAndFeel last;
        held = makeMonoFont (10.0f, true, 0.0f).getTypefacePtr();
        resolvingDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
        ASSERT_NE (resolvingDefault.get(), defaultBefore.get()) << "no look of ours became the default";
    }
    // A count of 1 means held is the only reference left.
    EXPECT_EQ (held->getReferenceCount(), 1);
    EXPECT_EQ (resolvingDefault.get(), nullptr) << "the resolving look outlived the last look";
    ASSERT_NE (defaultBefore.get(), nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore.get());
    EXPECT_NE (makeMonoFont (10.0f, true, 0.0f).getTypefacePtr().get(), held.get()); // held: its address cannot come back
}

TEST (BundledFonts, TheTwoWeightsOfAFamilyDrawDifferently)
{
    const TinarLookAndFeel lookAndFeel;
    const juce::String text ("DECAY 0123456789");
    // The same text is drawn in the light and the semibold face of each family at 20 units.
    for (auto* family : { "label", "mono" })
    {
        const bool mono = juce::String (family) == "mono";
        const double light = inkOf (mono ? makeMonoFont (20.0f, false, 0.0f) : makeFont (20.0f, false, 0.0f), text);
        const double bold = inkOf (mono ? makeMonoFont (20.0f, true, 0.0f) : makeFont (20.0f, true, 0.0f), text);
        // Above 100 rules out text that drew nothing; the semibold must then carry over 20% more
        // ink, so a light sum of 600 needs a bold sum over 720.
        EXPECT_GT (light, 100.0) << family;
        EXPECT_GT (bold, light * 1.2) << family << ": the semibold face must carry clearly more ink";
    }
}

TEST (BundledFonts, MiddleDotAndPlusMinusHaveGlyphsInEveryFace)
{
    const TinarLookAndFeel lookAndFeel;
    for (const auto& c : faceCases)
    {
        const auto font = makeNamedFont (c.name, 12.0f, 0.0f);
        EXPECT_TRUE (hasOwnGlyph (font, 0x00b7)) << c.name << ": middle dot";
        EXPECT_TRUE (hasOwnGlyph (font, 0x00b1)) << c.name << ": plus-minus";
        // A code point the faces lack must fail, proving hasOwnGlyph can return false.
        EXPECT_FALSE (hasOwnGlyph (font, 0x4e2d)) << c.name << ": the check must see a missing glyph";
    }
    // Made from UTF-8, the texts carry the single characters, not their bytes read as Latin-1.
    EXPECT_EQ (juce::String::fromUTF8 ("\xc2\xb1" "7 st").length(), 5);
    EXPECT_EQ (juce::String::fromUTF8 ("\xc2\xb1")[0], 0x00b1);
}

TEST (BundledFonts, TypeSpecimenAtEverySizeTheEditorUses)
{
    const TinarLookAndFeel lookAndFeel;
    // Ascending order matters: each size must draw the sample wider than the one before.
    const float sizes[] = { 7.5f, 7.8f, 8.4f, 8.6f, 8.8f, 9.4f, 9.5f, 9.6f, 10.6f, 11.6f, 12.0f, 12.2f, 12.5f, 14.0f, 18.0f, 23.5f };
    const auto sample = juce::String::fromUTF8 ("DECAY BLOOM Hz 0123456789 +0.50 -0.25 \xc2\xb1" "7 st C4 \xc2\xb7 LINEAR");

    for (const auto& c : faceCases)
        for (float scale : { 1.0f, 2.0f })
        {
            const int rowHeight = 28;
            // 16 rows of 28 plus 10 gives 458 pixels high and 760 wide at 1x, doubled at 2x; the
            // scale transform keeps the drawing in 1x units.
            juce::Image image (juce::Image::ARGB, juce::roundToInt (760 * scale), juce::roundToInt ((std::size (sizes) * rowHeight + 10) * scale), true);
            float previousWidth = 0.0f;
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (Palette::background);
                int y = 4;
                for (float size : sizes)
                {
                    const auto font = makeNamedFont (c.name, size, 0.0f);
                    g.setColour (Palette::textFaint);
                    g.setFont (makeMonoFont (8.0f, false, 0.0f));
                    // The left column labels each row with its size to one decimal in the small
                    // mono face.
                    g.drawText (juce::String (size, 1), 4, y, 30, rowHeight, juce::Justification::centredLeft);
                    g.setColour (Palette::textPrimary);
                    g.setFont (font);
                    // false turns off the ellipsis, so overlong samples are clipped rather than
                    // shortened.
                    g.drawText (sample, 38, y, 720, rowHeight, juce::Justification::centredLeft, false);
                    y += rowHeight;

                    // Measured in font units, independent of the image scale.
                    const float width = font.getStringWidthFloat (sample);
                    EXPECT_GT (width, previousWidth) << c.name << " " << size;
                    previousWidth = width;
                }
            }
            // File name: the face name without spaces and in lower case, then @1x or @2x.
            const auto name = juce::String ("font-") + juce::String (c.name).removeCharacters (" ").toLowerCase()
                              + "@" + juce::String (juce::roundToInt (scale)) + "x";
            EXPECT_TRUE (test::savePng (image, name));
        }
}

} // namespace
} // namespace tinar
