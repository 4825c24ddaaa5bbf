// The header meter: levels to lit segments, the falling hold, and its last repaint when silent.
#include "EditorTestHarness.h"

#include "editor/Palette.h"
#include "editor/widgets/HeaderPeakMeter.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tinar
{
namespace
{

float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

struct CountingMeter : HeaderPeakMeter
{
    using HeaderPeakMeter::HeaderPeakMeter;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        HeaderPeakMeter::paint (g);
    }
    int paints = 0;
};

class HeaderPeakMeterTest : public test::EditorTest
{
protected:
    HeaderPeakMeterTest() { stage.place (meter, { 10, 10, 14, 30 }); }

    void setPeaks (float left, float right)
    {
        processor.peakLeft.store (left);
        processor.peakRight.store (right);
    }

    /** One timer tick by hand, then time for the repaint it asked for to be painted. */
    void tick()
    {
        meter.timerCallback();
        test::pumpMessages (25);
    }

    TinarEngineProcessor processor;
    test::Stage stage;
    CountingMeter meter { processor };
};

TEST_F (HeaderPeakMeterTest, LevelsLightSegmentsFromTheBottom)
{
    const struct { float db; int lit; } cases[] = {
        { 6.0f, 10 }, { 0.0f, 10 }, { -2.0f, 10 }, { -3.0f, 9 }, { -24.0f, 5 }, { -45.0f, 1 }, { -46.0f, 0 }, { -48.0f, 0 }, { -120.0f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HeaderPeakMeter::litSegments (fromDb (c.db)), c.lit) << c.db << " dB";
    EXPECT_EQ (HeaderPeakMeter::litSegments (0.0f), 0);

    // Drawn: count the segments whose middle shows a lit colour, and check the top three colours.
    const auto segmentColours = [] (float level)
    {
        juce::Image image (juce::Image::ARGB, 20, 60, true);
        juce::Graphics g (image);
        g.fillAll (Palette::background);
        HeaderPeakMeter::drawChannel (g, { 2.0f, 0.0f, 16.0f, 60.0f }, level);
        std::vector<juce::Colour> colours;
        const float sh = (60.0f - 10.8f) * 0.1f;
        for (int i = 0; i < 10; ++i)
            colours.push_back (image.getPixelAt (10, juce::roundToInt (60.0f - (float) i * (sh + 1.2f) - sh / 2.0f)));
        return colours;
    };
    const auto full = segmentColours (1.0f);
    EXPECT_LT (test::channelDistance (full[9], Palette::hotAccent), 3);
    EXPECT_LT (test::channelDistance (full[8], Palette::accent), 3);
    EXPECT_LT (test::channelDistance (full[7], Palette::accent), 3);
    EXPECT_GT (full[0].getBrightness(), 0.8f);
    const auto half = segmentColours (fromDb (-24.0f));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (half[(size_t) i].getBrightness() > 0.5f, i < 5) << i;
}

TEST_F (HeaderPeakMeterTest, HoldFallsAndTheMeterGoesStillOnceSilent)
{
    test::TestWindow window (stage, 40, 50);
    meter.stopTimer();

    setPeaks (1.0f, 0.5f);
    tick();
    EXPECT_FLOAT_EQ (meter.getHeldLeft(), 1.0f);
    EXPECT_FLOAT_EQ (meter.getHeldRight(), 0.5f);
    EXPECT_FALSE (meter.isIdle());
    EXPECT_TRUE (test::savePng (window.grab (meter, 4.0f), "meter-full-and-half@4x"));

    // A quieter peak lets the shown level fall by 0.84 per tick; a louder one is taken at once.
    setPeaks (0.0f, 0.0f);
    float expected = 1.0f;
    for (int i = 0; i < 5; ++i)
    {
        tick();
        expected *= 0.84f;
        EXPECT_NEAR (meter.getHeldLeft(), expected, 1e-6f);
    }
    setPeaks (0.9f, 0.0f);
    tick();
    EXPECT_FLOAT_EQ (meter.getHeldLeft(), 0.9f);

    // Falling to silence: a repaint on every tick while there is signal ...
    setPeaks (0.0f, 0.0f);
    int ticks = 0;
    while (! meter.isIdle() && ticks < 200)
    {
        const int before = meter.paints;
        tick();
        ++ticks;
        // A loaded machine may paint later than the tick's own wait.
        EXPECT_TRUE (test::pumpUntil ([&] { return meter.paints > before; })) << "tick " << ticks;
    }
    ASSERT_TRUE (meter.isIdle());
    EXPECT_EQ (ticks, 53); // 0.9 · 0.84^n first falls below 0.0001 at n = 53
    EXPECT_LT (meter.getHeldLeft(), 0.0001f);

    // ... and after the last one, which showed the silence, none.
    const int still = meter.paints;
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ (meter.paints, still);
    EXPECT_TRUE (test::savePng (window.grab (meter, 4.0f), "meter-silent@4x"));

    // Signal again wakes it.
    setPeaks (0.0f, 0.2f);
    tick();
    EXPECT_FALSE (meter.isIdle());
    EXPECT_TRUE (test::pumpUntil ([&] { return meter.paints > still; }));
}

TEST_F (HeaderPeakMeterTest, HiddenMeterDoesNotFollow)
{
    test::TestWindow window (stage, 40, 50);
    meter.stopTimer();
    meter.setVisible (false);
    setPeaks (1.0f, 1.0f);
    meter.timerCallback();
    EXPECT_EQ (meter.getHeldLeft(), 0.0f);
    meter.setVisible (true);
    meter.timerCallback();
    EXPECT_EQ (meter.getHeldLeft(), 1.0f);
}

} // namespace
} // namespace tinar
