// The main page's backdrop and its picture: what is drawn on which page, the note dot it drives,
// and that the committed picture is what its generator makes.
#include "EditorTestHarness.h"

#include "editor/Palette.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/InstrumentBackdrop.h"
#include "editor/widgets/QuietKnob.h"
#include "editor/widgets/VelCurveWidget.h"
#include "engine/ParameterTable.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

// The page size in units; the backdrop covers all of it, and the picture's expected place is given
// as fractions of these numbers.
constexpr int kPageWidth = 960, kPageHeight = 560;

// Adds the channelDistance of every pixel in area, so the result is 0 exactly where the two images
// agree everywhere inside it. The area must lie within both images.
int sumOfDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int sum = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += test::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
    return sum;
}

/** The first pixel at which two images differ, or (-1, -1). */
juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
{
    // Scans rows from the top, so the point returned is the topmost and then leftmost difference.
    // Only a's size is walked, so callers pass images of equal size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return { x, y };
    return { -1, -1 };
}

// The backdrop is built around the velocity curve, so curve is declared before it; the curve sits
// in the lower right, over the backdrop.
class InstrumentBackdropTest : public test::EditorTest
{
protected:
    InstrumentBackdropTest()
    {
        stage.place (backdrop, { 0, 0, kPageWidth, kPageHeight });
        stage.place (curve, { 700, 330, 186, 190 });
    }

    TinarEngineProcessor processor;
    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
    VelCurveWidget curve { processor };
    InstrumentBackdrop backdrop { curve };
};

TEST_F (InstrumentBackdropTest, EmbeddedPictureDecodesWithAlpha)
{
    const auto picture = InstrumentBackdrop::loadEmbeddedPicture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 838);
    EXPECT_EQ (picture.getHeight(), 766);
    EXPECT_TRUE (picture.hasAlphaChannel());
    // Decoded once: the cache hands out the same image.
    EXPECT_TRUE (InstrumentBackdrop::loadEmbeddedPicture() == picture);
    EXPECT_TRUE (backdrop.getPicture() == picture);
    // A transparent ground with the pan in the middle, faint enough to sit behind the controls.
    EXPECT_EQ (picture.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (835, 763).getAlpha(), 0);
    EXPECT_GT (picture.getPixelAt (419, 330).getAlpha(), 0);
    // Sampling every third pixel is enough to find the strongest alpha, which must be visible
    // (above 30) yet stay below 110 of 255.
    int maxAlpha = 0;
    for (int y = 0; y < picture.getHeight(); y += 3)
        for (int x = 0; x < picture.getWidth(); x += 3)
            maxAlpha = juce::jmax (maxAlpha, (int) picture.getPixelAt (x, y).getAlpha());
    EXPECT_GT (maxAlpha, 30);
    EXPECT_LT (maxAlpha, 110);
}

TEST_F (InstrumentBackdropTest, CommittedPictureIsTheGeneratorsOutput)
{
    // createTempFile returns an unused path, which is then turned into a folder for the two
    // generator runs.
    const auto folder = juce::File::createTempFile ("picture");
    ASSERT_TRUE (folder.createDirectory());
    // Runs the generator with the output path, waits up to 120000 ms, requires exit code 0 and
    // returns the bytes it wrote.
    const auto run = [&] (const juce::String& name)
    {
        const auto out = folder.getChildFile (name);
        juce::ChildProcess generator;
        EXPECT_TRUE (generator.start (juce::StringArray { TINAR_INSTRUMENT_PICTURE_GENERATOR, out.getFullPathName() }));
        EXPECT_TRUE (generator.waitForProcessToFinish (120000));
        EXPECT_EQ (generator.getExitCode(), 0u);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (out.loadFileAsData (bytes));
        return bytes;
    };
    const auto first = run ("first.png");
    const auto second = run ("second.png");
    ASSERT_GT (first.getSize(), 0u);
    // Two identical runs show the generator gives the same output each time, so comparing its
    // output to the committed picture is meaningful.
    EXPECT_TRUE (first == second) << "two runs wrote different files";

    const juce::File committed (TINAR_INSTRUMENT_PICTURE);
    const auto expected = juce::ImageFileFormat::loadFrom (committed);
    const auto made = juce::ImageFileFormat::loadFrom (first.getData(), first.getSize());
    ASSERT_TRUE (expected.isValid());
    ASSERT_TRUE (made.isValid());
    // The files are compared by decoded pixels rather than bytes, so only the picture itself must
    // match.
    ASSERT_EQ (made.getBounds(), expected.getBounds());
    EXPECT_EQ (firstDifference (made, expected), juce::Point<int> (-1, -1))
        << "resources/instrument.png is not what the generator makes: run instrument_picture resources/instrument.png";
    folder.deleteRecursively();
}

TEST_F (InstrumentBackdropTest, OtherPagesShowOnlyTheGradient)
{
    test::TestWindow window (stage, kPageWidth, kPageHeight, &lookAndFeel);
    curve.setVisible (false);
    VelCurveWidget otherCurve { processor };
    // A second backdrop with an empty image stands for "no picture"; it is placed behind the
    // first, so each can be grabbed alone by hiding the other.
    InstrumentBackdrop plain { otherCurve, juce::Image() };
    stage.place (plain, { 0, 0, kPageWidth, kPageHeight });
    plain.toBack();

    // Expected picture area: 0.685 × 560 ≈ 384 tall, centred at x = 480 − 14 = 466 and y = 0.468 ×
    // 560 ≈ 262.
    const auto picture = InstrumentBackdrop::pictureArea (backdrop.getLocalBounds().toFloat(), backdrop.getPicture()).toNearestInt();
    EXPECT_NEAR (picture.getHeight(), 0.685 * kPageHeight, 1.0);
    EXPECT_NEAR (picture.getCentreX(), kPageWidth / 2 - 14, 1.0);
    EXPECT_NEAR (picture.getCentreY(), 0.468 * kPageHeight, 1.0);

    const auto withPicture = window.grab (backdrop);
    backdrop.setMainPageShown (false);
    const auto hidden = window.grab (backdrop);
    backdrop.setVisible (false);
    // Each lambda sets the page state and then grabs at once, so the two grabs of plain cannot be
    // mixed up.
    const auto noPictureHidden = [&] { plain.setMainPageShown (false); return window.grab (plain); }();
    const auto noPicture = [&] { plain.setMainPageShown (true); return window.grab (plain); }();
    backdrop.setVisible (true);

    // Another page: the gradient alone, whether or not there is a picture.
    EXPECT_EQ (firstDifference (hidden, noPictureHidden), juce::Point<int> (-1, -1));
    const auto centre = hidden.getPixelAt (kPageWidth / 2, (int) (0.468 * kPageHeight));
    const auto corner = hidden.getPixelAt (2, kPageHeight - 2);
    EXPECT_LT (test::channelDistance (centre, juce::Colour (0xff13151b)), 3);
    EXPECT_GT (centre.getBrightness(), corner.getBrightness());

    // No picture: gradient and glow, a little lighter in the middle.
    const auto glowCentre = noPicture.getPixelAt (kPageWidth / 2 - 14, (int) (0.468 * kPageHeight));
    EXPECT_GT (glowCentre.getBrightness(), centre.getBrightness());
    EXPECT_EQ (sumOfDifferences (noPicture, hidden, { 0, 0, 4, 4 }), 0);

    // The picture: its rim shows over the glow, outside its area nothing changes.
    EXPECT_GT (sumOfDifferences (withPicture, noPicture, picture), 10000);
    // The strip left of the picture is cut one pixel short of its edge, so rounding in the
    // picture's placement cannot add a difference.
    EXPECT_EQ (sumOfDifferences (withPicture, noPicture, { 0, 0, picture.getX() - 1, kPageHeight }), 0);

}

TEST_F (InstrumentBackdropTest, NoteDotFadesOnlyOnTheMainPage)
{
    test::TestWindow window (stage, kPageWidth, kPageHeight, &lookAndFeel);
    // Storing a velocity and raising noteOnCounter is how a note reaches the curve; a flash
    // strictly between 0 and 1 shows the dot is fading.
    processor.lastVelocity.store (0.6f);
    processor.noteOnCounter.fetch_add (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return curve.getNoteFlash() > 0.0f && curve.getNoteFlash() < 1.0f; }));
    EXPECT_FLOAT_EQ (curve.getNoteVelocity(), 0.6f);

    backdrop.setMainPageShown (false);
    test::pumpMessages (60);
    const float held = curve.getNoteFlash();
    // This note arrives while the main page is hidden; after 300 pumps the flash must still be the
    // value held before it.
    processor.noteOnCounter.fetch_add (1);
    test::pumpMessages (300);
    EXPECT_EQ (curve.getNoteFlash(), held) << "the dot moved while another page showed";

    backdrop.setMainPageShown (true);
    // The note played meanwhile is picked up: the dot lights again, then fades out.
    ASSERT_TRUE (test::pumpUntil ([&] { return curve.getNoteFlash() > held; }));
    ASSERT_TRUE (test::pumpUntil ([&] { return curve.getNoteFlash() == 0.0f; }));
}

TEST_F (InstrumentBackdropTest, RenderedAtEditorScales)
{
    // Knobs over it, as on the main page, to judge whether the picture stays quiet enough.
    auto& state = processor.getValueTreeState();
    juce::OwnedArray<QuietKnob> knobs;
    const char* ids[] = { "malletHardness", "malletMass", "strikePos", "decaySec", "hfDamping", "curvature", "shellMix", "dryWet" };
    for (int i = 0; i < 8; ++i)
    {
        auto* k = knobs.add (new QuietKnob (state, ids[i], juce::String (ids[i]).toUpperCase(), Palette::strikeInk, false, false));
        // Eight knobs in a 4 × 2 grid, columns at x = 150, 270, 390 and 510 and rows at y = 120
        // and 270, over the middle of the picture.
        stage.place (*k, { 150 + (i % 4) * 120, 120 + (i / 4) * 150, 64, 84 });
    }
    test::TestWindow window (stage, kPageWidth, kPageHeight, &lookAndFeel);
    for (float scale : { 0.7f, 1.0f, 2.0f })
    {
        const auto image = window.grab (scale);
        // The grab is sized by the scale: 0.7 gives 672 pixels, 2.0 gives 1920.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (kPageWidth * scale));
        EXPECT_TRUE (test::savePng (image, "backdrop@" + juce::String (scale, 1) + "x"));
    }
    for (auto* k : knobs)
        k->setVisible (false);
    curve.setVisible (false);
    EXPECT_TRUE (test::savePng (window.grab (backdrop, 1.0f), "backdrop-alone@1.0x"));
}

} // namespace
} // namespace tinar
