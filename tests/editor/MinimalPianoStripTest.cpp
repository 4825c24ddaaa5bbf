// The on-screen keyboard: its geometry, and notes played with the real pointer through a processor
// that renders real blocks.
#include "EditorTestHarness.h"

#include "common/AudioAnalysis.h"
#include "editor/TinarLookAndFeel.h"
#include "editor/widgets/MinimalPianoStrip.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tinar
{
namespace
{

// Every render uses 48 kHz in 256-sample blocks, the same values the processor is prepared with.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double equalTemperedHz (double note)
{
    // Note 69 is 440 Hz and each semitone is a factor of 2^(1/12). Note 57 is an octave down, at
    // 220 Hz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

class PianoStripTest : public test::EditorTest
{
protected:
    PianoStripTest()
    {
        // The processor is prepared before the strip exists, so any note the strip sends can be
        // rendered at once.
        processor.prepareToPlay (kRate, kBlock);
        strip = makeStrip();
        // 860 by 60 is the size the geometry test's numbers are worked out for.
        stage.place (*strip, { 0, 0, 860, 60 });
    }

    ~PianoStripTest() override { processor.releaseResources(); }

    std::unique_ptr<MinimalPianoStrip> makeStrip()
    {
        // Note-on and note-off log first and then reach the processor, so `log` records the exact
        // order of calls. The two lookups read the processor's atomic per-note arrays and return 0
        // for note 128 and above.
        return std::make_unique<MinimalPianoStrip> (
            [this] (int note, float velocity) { log.add ("on " + juce::String (note)); processor.triggerUiNote (note, velocity); },
            [this] (int note) { log.add ("off " + juce::String (note)); processor.releaseUiNote (note); },
            [this] (int note) { return note < 128 ? processor.noteVelocities[static_cast<size_t> (note)].load() : 0.0f; },
            [this] (int note) { return note < 128 ? processor.notePressures[static_cast<size_t> (note)].load() : 0.0f; });
    }

    /** Renders `seconds` of audio (the editor's notes reach the engine at the first block). */
    test::Signal render (double seconds, juce::MidiBuffer midi = {})
    {
        return test::renderBlocks (processor, kBlock, kRate, seconds, std::move (midi));
    }

    // Counts voices still under a key. activeVoices also counts voices that are sounding out their
    // release.
    int heldVoices() const
    {
        int n = 0;
        for (const auto& v : processor.engine.voices)
            n += (v.active && v.keyHeld) ? 1 : 0;
        return n;
    }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& v : processor.engine.voices)
            n += v.active ? 1 : 0;
        return n;
    }

    juce::Point<float> upperPartOf (int note) const
    {
        const auto key = strip->getKeyBounds (note);
        // Eight pixels below the key top lies on a black key's own area. lowerPartOf, six pixels
        // above the bottom, lies below every black key, so it always lands on a white key.
        return { key.getCentreX(), key.getY() + 8.0f };
    }

    juce::Point<float> lowerPartOf (int note) const
    {
        const auto key = strip->getKeyBounds (note);
        return { key.getCentreX(), key.getBottom() - 6.0f };
    }

    TinarEngineProcessor processor;
    TinarLookAndFeel lookAndFeel;
    test::Stage stage;
    juce::StringArray log;
    std::unique_ptr<MinimalPianoStrip> strip;
};

TEST_F (PianoStripTest, GeometryAt860Pixels)
{
    // Keys run from note 24 to note 96: 43 white keys on a 20-pixel step, each 19 pixels wide,
    // with the first at x 1. The last one therefore ends at 1 + 42 * 20 + 19 = 860.
    const auto c1 = strip->getKeyBounds (24);
    EXPECT_FLOAT_EQ (c1.getX(), 1.0f);
    EXPECT_FLOAT_EQ (c1.getWidth(), 19.0f);
    EXPECT_FLOAT_EQ (strip->getKeyBounds (26).getX() - c1.getX(), 20.0f) << "white step";
    EXPECT_NEAR (strip->getKeyBounds (25).getWidth(), 11.78f, 1.0e-4f);
    // The black key is centred on the gap between two white keys, at 21 - 0.5 = 20.5.
    EXPECT_NEAR (strip->getKeyBounds (25).getX(), 21.0f - 0.5f - 11.78f / 2.0f, 1.0e-4f);
    EXPECT_NEAR (strip->getKeyBounds (25).getHeight(), 0.62f * 59.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (strip->getKeyBounds (96).getRight(), 860.0f);
    EXPECT_TRUE (strip->getKeyBounds (23).isEmpty());
    EXPECT_TRUE (strip->getKeyBounds (97).isEmpty());

    // Velocity falls with depth below the key top at y 1: 1 - 0.78 * depth / 59 on white keys, and
    // 1 - 0.75 * depth / (0.62 * 59) on black keys. At (21, 10), depth 9 on the black key gives
    // about 0.815.
    const struct { juce::Point<float> at; int note; float velocity; } hits[] = {
        { { 1.0f, 1.0f }, 24, 1.0f },                         // leftmost key, top: loudest
        { { 859.5f, 30.0f }, 96, 1.0f - 0.78f * 29.0f / 59.0f }, // rightmost key
        { { 21.0f, 10.0f }, 25, 1.0f - 0.75f * 9.0f / (0.62f * 59.0f) }, // black key over two whites
        { { 21.0f, 50.0f }, 26, 1.0f - 0.78f * 49.0f / 59.0f },  // below the black key: the white one
        { { 20.3f, 50.0f }, 24, 1.0f - 0.78f * 49.0f / 59.0f },  // the gap belongs to the key on its left...
        { { 20.5f, 50.0f }, 24, 1.0f - 0.78f * 49.0f / 59.0f },  // ...and overlaps the next key's 0.6
        { { 20.7f, 50.0f }, 26, 1.0f - 0.78f * 49.0f / 59.0f },
        { { 30.0f, 59.9f }, 26, 1.0f - 0.78f * 58.9f / 59.0f },  // the very bottom
        { { 15.0f, 0.5f }, -1, 0.0f },                          // above the keys
        { { -3.0f, 30.0f }, -1, 0.0f },
    };
    for (const auto& h : hits)
    {
        const auto hit = strip->findKeyAt (h.at);
        EXPECT_EQ (hit.note, h.note) << h.at.toString();
        if (h.note >= 0)
        {
            EXPECT_NEAR (hit.velocity, h.velocity, 1.0e-5f) << h.at.toString();
            // The bottom of a key gives at least 1 - 0.78 = 0.22 on white keys and 0.25 on black
            // keys, above these floors.
            EXPECT_GE (hit.velocity, MinimalPianoStrip::isBlackKey (h.note) ? 0.2f : 0.18f);
        }
    }
}

TEST_F (PianoStripTest, AClickOnAKeyIsHeardAtThatNotesPitch)
{
    test::TestWindow window (stage, 860, 60, &lookAndFeel);
    for (int note : { 57, 69 })
    {
        pointer->moveTo (*strip, upperPartOf (note));
        pointer->press();
        // The held key is reported as soon as the press is delivered, before any audio has been
        // rendered.
        EXPECT_EQ (strip->getHeldKey(), note);
        const auto sound = render (1.0);
        pointer->release();
        render (0.1);

        // The first 0.3 s of onset is skipped. The pitch is then searched only within 3% of the
        // expected frequency and must come within 5 cents of it.
        const auto tail = test::Signal (sound.begin() + static_cast<long> (0.3 * kRate), sound.end());
        const double expected = equalTemperedHz (note);
        EXPECT_GT (test::rms (tail), 1.0e-4) << note;
        const double measured = test::dominantFrequencyHz (tail, kRate, 0.97 * expected, 1.03 * expected);
        EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 5.0) << note << ": " << measured << " Hz";
    }
    EXPECT_EQ (log, juce::StringArray ({ "on 57", "off 57", "on 69", "off 69" }));
}

TEST_F (PianoStripTest, ADragAcrossFiveKeysPlaysEachOnceAndLeavesNothingSounding)
{
    test::TestWindow window (stage, 860, 60, &lookAndFeel);
    // C4 to G4 along the lower part crosses only white keys: C, D, E, F and G.
    const auto from = lowerPartOf (60), to = lowerPartOf (67); // C D E F G, under the black keys
    pointer->moveTo (*strip, from);
    pointer->press();
    // Forty steps over the span put several moves inside each key. Rendering between moves lets
    // each note reach the engine.
    for (int i = 1; i <= 40; ++i) // several moves within every key
    {
        pointer->moveTo (*strip, from + (to - from) * (static_cast<float> (i) / 40.0f));
        render (0.01);
    }
    EXPECT_EQ (heldVoices(), 1) << "one note at a time";
    pointer->release();

    // Each key sounds exactly once, and every note-off comes before the next note-on.
    EXPECT_EQ (log, juce::StringArray ({ "on 60", "off 60", "on 62", "off 62", "on 64", "off 64", "on 65", "off 65", "on 67", "off 67" }));
    render (0.05);
    EXPECT_EQ (heldVoices(), 0);

    // Every voice dies away once the release has run its course.
    for (int second = 0; second < 40 && activeVoices() > 0; ++second)
        render (1.0);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_LT (test::peakAbs (render (0.1)), 1.0e-3);
}

TEST_F (PianoStripTest, ClosedWhileAKeyIsHeldTheNoteIsReleased)
{
    auto window = std::make_unique<test::TestWindow> (stage, 860, 60, &lookAndFeel);
    pointer->moveTo (*strip, upperPartOf (64));
    pointer->press();
    render (0.05);
    ASSERT_EQ (heldVoices(), 1);

    // Destroying the strip while the button is down must send the held note's note-off by itself.
    strip.reset(); // the host closes the editor with the button still down
    render (0.05);
    EXPECT_EQ (heldVoices(), 0);
    EXPECT_EQ (log, juce::StringArray ({ "on 64", "off 64" }));
    pointer->release(); // reaches the window only, where the strip is gone
    window.reset();
}

TEST_F (PianoStripTest, KeysLightForMidiNotesAndTheirPressure)
{
    test::TestWindow window (stage, 860, 60, &lookAndFeel);
    // 12 pixels below the centre of C5, a point on the white key's own face.
    const auto probe = strip->getKeyBounds (72).getCentre().translated (0.0f, 12.0f).roundToInt();
    const auto unlit = window.grab (*strip).getPixelAt (probe.x, probe.y);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, static_cast<juce::uint8> (110)), 0);
    render (0.05, midi);
    // The key lights from the processor's per-note velocity, which the strip polls, so the test
    // pumps messages until the colour changes.
    ASSERT_TRUE (test::pumpUntil ([&] { return test::channelDistance (window.grab (*strip).getPixelAt (probe.x, probe.y), unlit) > 12; }))
        << "the key of a MIDI note lights within a few ticks";
    const auto lit = window.grab (*strip).getPixelAt (probe.x, probe.y);

    juce::MidiBuffer pressure;
    pressure.addEvent (juce::MidiMessage::aftertouchChange (1, 72, 100), 0);
    render (0.05, pressure);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.notePressures[72].load() > 0.5f; }));
    // Extra message pumping lets the pressure colour settle before it is compared.
    test::pumpMessages (120);
    // The pressure colour is the resonance ink, which the palette makes equal to the strike ink.
    EXPECT_LE (test::channelDistance (window.grab (*strip).getPixelAt (probe.x, probe.y), lit), 3);

    // At each scale, a contact sheet records three states: a MIDI note with pressure, a mouse-held
    // key beside it, and the keyboard at rest. After each sheet, note 72 and its pressure are sent
    // again so the next scale starts the same way.
    for (float scale : { 1.0f, 2.0f })
    {
        test::ContactSheet sheet (scale);
        sheet.add ("midi note 72 with pressure", window.grab (*strip, scale));
        pointer->moveTo (*strip, upperPartOf (61));
        pointer->press();
        sheet.newRow();
        sheet.add ("mouse on C#4, MIDI on C5", window.grab (*strip, scale));
        pointer->release();
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 72), 0);
        render (0.05, off);
        // Waits until every voice has died, so that C5 returns to its unlit colour.
        for (int s = 0; s < 40 && activeVoices() > 0; ++s)
            render (1.0);
        test::pumpUntil ([&] { return test::channelDistance (window.grab (*strip).getPixelAt (probe.x, probe.y), unlit) <= 2; });
        sheet.newRow();
        sheet.add ("rest", window.grab (*strip, scale));
        EXPECT_TRUE (test::savePng (sheet.render(), "keyboard-states@" + juce::String (juce::roundToInt (scale)) + "x"));
        pointer->moveAway();
        render (0.05, midi);
        render (0.05, pressure);
        test::pumpMessages (120);
    }
}

} // namespace
} // namespace tinar
