/*
 * Checks the arpeggiator by feeding it the processor's call sequence. Keys go in through
 * addHeldNote and handleNoteOff, updateForBlock applies on, off and latch once per block, and
 * processSample runs one sample at a time. A recording sink stamps every note event with the
 * sample count and keeps the set of sounding note and channel pairs, so timing, order, velocity
 * and hanging notes can all be checked. Random outcomes are replayed with xorshift32 from the
 * starting seed in draw order. Capacity cases push the held list and the event queue past their
 * limits.
 */
#include "engine/Arpeggiator.h"

#include "engine/DspMath.h"
#include "engine/Enumerations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace tinar
{
namespace
{
// 2^32: a 32-bit draw divided by this falls in [0, 1).
constexpr double kTwoPow32 = 4294967296.0;

struct Sent
{
    int64_t sample;
    ArpEvent event;
};

/** Stands in for the processor: records every event with the sample it arrived at, and keeps the
    voices an engine with MPE on would hold (a note-off ends only the note on its own channel). */
struct RecordingSink : ArpNoteSink
{
    // Advanced after each processed sample. An event sent while sample i runs is stamped i, and
    // one sent by a press or release between runs gets the current count.
    int64_t now = 0;
    std::vector<Sent> sent;
    // A second note-on for the same note and channel adds nothing, so a single note-off removes
    // it. The set is empty only when every started voice was ended.
    std::set<std::pair<int, int>> voices;

    void dispatchNoteEvent (const ArpEvent& e) override
    {
        sent.push_back ({ now, e });
        if (e.noteOn)
            voices.insert ({ e.note, e.channel });
        else
            voices.erase ({ e.note, e.channel });
    }

    std::vector<Sent> filtered (bool noteOn) const
    {
        std::vector<Sent> out;
        for (const auto& s : sent)
            if (s.event.noteOn == noteOn)
                out.push_back (s);
        return out;
    }
    std::vector<Sent> ons() const { return filtered (true); }
    std::vector<Sent> offs() const { return filtered (false); }

    std::vector<int> onNotes() const
    {
        std::vector<int> notes;
        for (const auto& s : ons())
            notes.push_back (s.event.note);
        return notes;
    }

    /** The sample at which the first note-off of `note` at or after `from` arrived, -1 if none. */
    int64_t offAfter (int note, int64_t from) const
    {
        for (const auto& s : sent)
            if (! s.event.noteOn && s.event.note == note && s.sample >= from)
                return s.sample;
        return -1;
    }
};

/** The processor's per-sample road, with plain settings: 120 bpm, 1/16, no swing or humanize, full lane. */
struct ArpRig
{
    Arpeggiator arp;
    RecordingSink sink;
    ArpParams p;
    // Host tempo, read only when p.sync is on.
    double tempo = 120.0;

    ArpRig()
    {
        p.enabled = true;
        p.sync = false;
        // At 120 bpm a sixteenth is 60 / 120 / 4 = 0.125 s, which is 6000 samples at 48 kHz; most
        // tests count in this step.
        p.bpm = 120.0;
        p.humanize = 0.0;
        // Every lane step is at full level, so velocities come out as pressed unless a test
        // changes a step.
        std::fill (std::begin (p.stepVel), std::end (p.stepVel), 1.0f);
        arp.sampleRate = 48000.0;
        // The first block applies p.enabled before any key arrives.
        block();
    }

    void press (int note, float velocity = 1.0f, int channel = 1) { arp.addHeldNote (note, velocity, channel, p.latch, sink); }
    void release (int note, int channel = 1) { arp.handleNoteOff (note, channel, p, sink); }
    void block() { arp.updateForBlock (p.enabled, p.latch, sink); }

    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            arp.processSample (p, tempo, sink);
            ++sink.now;
        }
    }
};

std::vector<int64_t> onTimes (const RecordingSink& sink)
{
    std::vector<int64_t> t;
    for (const auto& s : sink.ons())
        t.push_back (s.sample);
    return t;
}

//==============================================================================
TEST (Arpeggiator, StepAndGateLengthsAcrossTemposDivisionsAndRates)
{
    struct Case
    {
        double bpm;
        ArpDivision div;
        double rate;
        double gate;
        int64_t step;
        int64_t gateLength;
    };
    // Step = 60 / bpm × beats of the division × sample rate, rounded. Eighth triplets at 90 bpm
    // give 60 / 90 × 1/3 × 44100 = 9800, and the gate length is step × gate, 9800 × 0.68 = 6664.
    const Case cases[] = {
        { 120.0, ArpDivision::sixteenth, 48000.0, 0.68, 6000, 4080 },
        { 90.0, ArpDivision::eighthTriplet, 44100.0, 0.68, 9800, 6664 },
        { 133.0, ArpDivision::sixteenthDotted, 44100.0, 0.68, 7461, 5073 },  // 7460.53 rounds up
        { 30.0, ArpDivision::whole, 96000.0, 0.68, 768000, 522240 },
        { 300.0, ArpDivision::thirtySecond, 8000.0, 0.5, 200, 100 },
        { 300.0, ArpDivision::thirtySecond, 8000.0, 0.01, 200, 16 },           // gate 0.05 gives 10, raised to 16
        { 120.0, ArpDivision::quarter, 48000.0, 2.0, 24000, 30000 },           // gate clamped to 1.25
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, division " << static_cast<int> (c.div) << ", " << c.rate << " Hz");
        ArpRig rig;
        rig.arp.sampleRate = c.rate;
        rig.p.bpm = c.bpm;
        rig.p.div = static_cast<int32_t> (c.div);
        rig.p.gate = c.gate;
        rig.p.octaves = 1;
        rig.press (60);
        rig.press (64);
        // Three steps plus one sample, so the note-on at sample 3 × step is the last one recorded,
        // four in all.
        rig.run (static_cast<int> (3 * c.step + 1));

        const auto ons = onTimes (rig.sink);
        ASSERT_EQ (ons.size(), 4u);
        // The two held keys alternate, 60 then 64, and each starts exactly on its step.
        for (size_t k = 0; k < ons.size(); ++k)
            EXPECT_EQ (ons[k], static_cast<int64_t> (k) * c.step);

        // A queued note-off fires one sample after its delay has run out.
        EXPECT_EQ (rig.sink.offAfter (60, 1), c.gateLength + 1);
        EXPECT_EQ (rig.sink.offAfter (64, c.step + 1), c.step + c.gateLength + 1);
    }
}

TEST (Arpeggiator, SwingLengthensEvenStepsAndShortensOddOnes)
{
    struct Case
    {
        double swing;
        int64_t even, odd;
    };
    // Even steps grow by 0.45 × swing and odd steps shrink by the same amount, so a pair stays at
    // 12000. Swing 0.5 gives 6000 × 1.225 = 7350 and 4650. Swing above 0.75 acts as 0.75, and
    // negative swing acts as none.
    const Case cases[] = { { 0.0, 6000, 6000 }, { 0.5, 7350, 4650 }, { 0.75, 8025, 3975 }, { 1.0, 8025, 3975 }, { -0.3, 6000, 6000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.swing);
        ArpRig rig;
        rig.p.swing = c.swing;
        rig.press (60);
        // Two pairs plus one sample give five note-ons, the last at the end of the second pair.
        rig.run (static_cast<int> (2 * (c.even + c.odd) + 1));
        const auto ons = onTimes (rig.sink);
        ASSERT_EQ (ons.size(), 5u);
        EXPECT_EQ (ons[1] - ons[0], c.even);
        EXPECT_EQ (ons[2] - ons[1], c.odd);
        EXPECT_EQ (ons[3] - ons[2], c.even);
        EXPECT_EQ (ons[4] - ons[3], c.odd);
    }
}

TEST (Arpeggiator, TempoFollowsTheHostOnlyWhenSyncedAndClampsTo30To300)
{
    struct Case
    {
        bool sync;
        double tempo;
        double bpm;
        int64_t step;
    };
    // A host tempo of 20 or below falls back to the own bpm, and 100 bpm gives 60 / 100 / 4 ×
    // 48000 = 7200. Usable tempi are clamped to 30..300, so 25 plays as 30 (24000) and 340 as 300
    // (2400).
    const Case cases[] = {
        { true, 10.0, 100.0, 7200 },   // no usable host tempo: the own bpm
        { true, 20.0, 100.0, 7200 },
        { true, 340.0, 100.0, 2400 },  // clamped to 300
        { true, 25.0, 100.0, 24000 },  // clamped to 30
        { true, 150.0, 100.0, 4800 },
        { false, 150.0, 100.0, 7200 },
        { false, 0.0, 1000.0, 2400 },  // the own bpm is clamped too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << " tempo " << c.tempo);
        ArpRig rig;
        rig.p.sync = c.sync;
        rig.p.bpm = c.bpm;
        rig.tempo = c.tempo;
        rig.press (60);
        rig.run (static_cast<int> (c.step + 1));
        const auto ons = onTimes (rig.sink);
        ASSERT_EQ (ons.size(), 2u);
        EXPECT_EQ (ons[1], c.step);
    }
}

//==============================================================================
TEST (Arpeggiator, OrderedListByModeAndOctaves)
{
    struct Case
    {
        ArpMode mode;
        int octaves;
        std::vector<int> pressed;
        std::vector<int> list;
    };
    // Octave copies add 12 to the whole base list in its own order, so up over {75, 60} with 2
    // octaves gives 60, 75, then 72, 87, not a sorted list. Copies above 127 are dropped, 0
    // octaves play as 1 and more than 4 as 4. Converge takes the lowest, the highest, the next
    // lowest and so on toward the middle.
    const Case cases[] = {
        { ArpMode::up, 1, { 64, 60, 67 }, { 60, 64, 67 } },
        { ArpMode::down, 1, { 64, 60, 67 }, { 67, 64, 60 } },
        { ArpMode::downUp, 1, { 64, 60, 67 }, { 67, 64, 60 } },
        { ArpMode::strumDown, 1, { 64, 60, 67 }, { 67, 64, 60 } },
        { ArpMode::order, 1, { 64, 60, 67 }, { 64, 60, 67 } },
        { ArpMode::converge, 1, { 65, 60, 67, 62, 64 }, { 60, 67, 62, 65, 64 } },
        { ArpMode::converge, 1, { 60, 62, 64, 65 }, { 60, 65, 62, 64 } },
        { ArpMode::up, 2, { 75, 60 }, { 60, 75, 72, 87 } },
        { ArpMode::up, 4, { 60, 120 }, { 60, 120, 72, 84, 96 } },  // notes above 127 are left out
        { ArpMode::down, 2, { 60, 64 }, { 76, 72, 64, 60 } },
        { ArpMode::order, 2, { 64, 60 }, { 64, 60, 76, 72 } },
        { ArpMode::up, 0, { 60 }, { 60 } },
        { ArpMode::up, 9, { 60 }, { 60, 72, 84, 96 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << static_cast<int> (c.mode) << ", octaves " << c.octaves);
        ArpRig rig;
        rig.p.mode = static_cast<int32_t> (c.mode);
        rig.p.octaves = c.octaves;
        // Channel 3 and velocity 0.5 show that every list entry, octave copies included, keeps the
        // pressed key's channel and velocity.
        for (int n : c.pressed)
            rig.press (n, 0.5f, 3);

        ArpNote list[kArpMaxOrderedNotes];
        const int count = rig.arp.buildNoteOrder (rig.p, list);
        std::vector<int> notes;
        for (int i = 0; i < count; ++i)
        {
            notes.push_back (list[i].note);
            EXPECT_EQ (list[i].channel, 3);
            EXPECT_FLOAT_EQ (list[i].velocity, 0.5f);
        }
        EXPECT_EQ (notes, c.list);
    }

    Arpeggiator empty;
    ArpNote list[kArpMaxOrderedNotes];
    // With no held keys the list is empty.
    EXPECT_EQ (empty.buildNoteOrder (ArpParams {}, list), 0);
}

TEST (Arpeggiator, EachModeWalksItsListStepByStep)
{
    struct Case
    {
        ArpMode mode;
        std::vector<int> pressed;
        std::vector<int> played;
    };
    // Six steps plus one sample give 7 note-ons. upDown and downUp turn without repeating the end
    // notes (60 64 67 64 60), and with one key they repeat that key.
    const Case cases[] = {
        { ArpMode::up, { 67, 60, 64 }, { 60, 64, 67, 60, 64, 67, 60 } },
        { ArpMode::down, { 67, 60, 64 }, { 67, 64, 60, 67, 64, 60, 67 } },
        { ArpMode::upDown, { 67, 60, 64 }, { 60, 64, 67, 64, 60, 64, 67 } },
        { ArpMode::downUp, { 67, 60, 64 }, { 67, 64, 60, 64, 67, 64, 60 } },
        { ArpMode::upDown, { 64, 60 }, { 60, 64, 60, 64, 60, 64, 60 } },
        { ArpMode::converge, { 60, 62, 64, 65, 67 }, { 60, 67, 62, 65, 64, 60, 67 } },
        { ArpMode::order, { 67, 60, 64 }, { 67, 60, 64, 67, 60, 64, 67 } },
        { ArpMode::upDown, { 60 }, { 60, 60, 60, 60, 60, 60, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.mode));
        ArpRig rig;
        rig.p.mode = static_cast<int32_t> (c.mode);
        for (int n : c.pressed)
            rig.press (n);
        rig.run (6000 * 6 + 1);
        EXPECT_EQ (rig.sink.onNotes(), c.played);
    }
}

TEST (Arpeggiator, RandomPicksFromTheFixedSeedAndDrawsInOrder)
{
    // Per step with humanize off: one draw picks the entry, one draw sets the hit's velocity.
    // With humanize on, the step-length jitter is drawn first.
    for (double humanize : { 0.0, 1.0 })
    {
        SCOPED_TRACE (humanize);
        ArpRig rig;
        rig.p.mode = static_cast<int32_t> (ArpMode::random);
        rig.p.humanize = humanize;
        const int held[] = { 60, 62, 64, 65, 67 };
        for (int n : held)
            rig.press (n, 0.5f);
        rig.run (6000 * 12);

        // The starting state of the generator. Each step draws in the order stated above, and the
        // note is pick % 5 over the five held keys.
        uint32_t state = 0xCAFE9123u;
        int64_t at = 0;
        const auto ons = rig.sink.ons();
        ASSERT_GE (ons.size(), 10u);
        for (size_t k = 0; k < 10; ++k)
        {
            double jitter = 0.0;
            if (humanize > 0.0)
                jitter = (xorshift32 (state) * 0.016 / kTwoPow32 - 0.008) * humanize;
            const uint32_t pick = xorshift32 (state);
            const uint32_t spread = xorshift32 (state);
            // The velocity spread is ±0.12 × humanize around 1, times the pressed 0.5. With
            // humanize 0 the draw is still taken but changes nothing.
            const auto expectedVelocity = static_cast<float> (1.0 + (spread * 0.24 / kTwoPow32 - 0.12) * humanize) * 0.5f;

            EXPECT_EQ (ons[k].sample, at);
            EXPECT_EQ (ons[k].event.note, held[pick % 5]);
            EXPECT_NEAR (ons[k].event.velocity, expectedVelocity, 1e-6);
            // Each step is rounded on its own and added up, so the expected starts follow the same
            // rounding.
            at += std::llround ((0.125 + jitter) * 48000.0);
        }
    }
}

TEST (Arpeggiator, HumanizeDrawsJitterThenEachHitsOffsetAndVelocity)
{
    ArpRig rig;
    rig.p.humanize = 0.7;
    rig.p.div = static_cast<int32_t> (ArpDivision::quarter);
    rig.p.stepRatchet[0] = 2;
    rig.p.stepVel[0] = 0.9f;
    rig.press (60, 0.8f);
    rig.run (30000);

    uint32_t state = 0xCAFE9123u;
    // The draws for a quarter step with two ratchet hits come in this order: step jitter, first
    // hit velocity, second hit lateness, second hit velocity.
    const double jitter = (xorshift32 (state) * 0.016 / kTwoPow32 - 0.008) * 0.7;
    const uint32_t v0 = xorshift32 (state);
    const uint32_t late = xorshift32 (state);
    const uint32_t v1 = xorshift32 (state);

    const int64_t step = std::llround ((0.5 + jitter) * 48000.0);
    const int spacing = 1536;  // min(24000 / 2, (0.014 + 0.018) * 48000)
    // The second hit lands at the spacing plus a lateness of |2u - 1| × 0.7 × 0.004 s, truncated,
    // which is at most 134 samples.
    const int64_t hit1 = spacing + static_cast<int64_t> (std::abs (late * 2.0 / kTwoPow32 - 1.0) * 0.7 * 0.004 * 48000.0);

    const auto ons = rig.sink.ons();
    ASSERT_GE (ons.size(), 3u);
    EXPECT_EQ (ons[0].sample, 0);
    // Hits after the first wait in the queue and sound one sample after their offset.
    EXPECT_EQ (ons[1].sample, hit1 + 1);
    EXPECT_EQ (ons[2].sample, step);
    EXPECT_NEAR (ons[0].event.velocity, static_cast<float> (1.0 + (v0 * 0.24 / kTwoPow32 - 0.12) * 0.7) * 0.8f * 0.9f, 1e-6);
    // The second hit's level is the ratchet's 0.8 times the lane's 0.9, times the pressed 0.8 and
    // the velocity spread.
    EXPECT_NEAR (ons[1].event.velocity, static_cast<float> (1.0 + (v1 * 0.24 / kTwoPow32 - 0.12) * 0.7) * 0.8f * (0.8f * 0.9f), 1e-6);
}

//==============================================================================
TEST (Arpeggiator, SilentLaneStepsStillCountForLaneAndSwing)
{
    ArpRig rig;
    rig.p.swing = 0.5;
    rig.p.stepVel[0] = 0.9f;
    // A level of 0.02 mutes step 1, while steps 0 and 2 play at their lane levels.
    rig.p.stepVel[1] = 0.02f;
    rig.p.stepVel[2] = 0.6f;
    rig.press (60);
    rig.press (64);

    // playingStep counts lane steps, silent ones too. The swung lengths 7350 and 4650 show that
    // the silent step kept its odd-step place.
    rig.run (1);
    EXPECT_EQ (rig.arp.playingStep, 0);
    rig.run (7350);
    EXPECT_EQ (rig.arp.playingStep, 1);
    rig.run (4650);
    EXPECT_EQ (rig.arp.playingStep, 2);
    rig.run (7350);

    // The silent step plays nothing and leaves the note position alone.
    const auto ons = rig.sink.ons();
    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (ons[0].sample, 0);
    EXPECT_EQ (ons[1].sample, 7350 + 4650);
    EXPECT_EQ (ons[2].sample, 7350 + 4650 + 7350);
    // After 60 on step 0, the silent step 1 leaves the note position on 64, which step 2 plays;
    // step 3 goes back to 60.
    EXPECT_EQ (rig.sink.onNotes(), (std::vector<int> { 60, 64, 60 }));
    EXPECT_FLOAT_EQ (ons[0].event.velocity, 0.9f);
    EXPECT_FLOAT_EQ (ons[1].event.velocity, 0.6f);
}

TEST (Arpeggiator, LaneWrapsAfterSixteenSteps)
{
    ArpRig rig;
    rig.p.div = static_cast<int32_t> (ArpDivision::thirtySecond);
    // Levels run from 0.05 to 0.8 over the 16 steps, each one different, so a note-on's velocity
    // tells which step played it.
    for (int i = 0; i < kArpSteps; ++i)
        rig.p.stepVel[i] = 0.05f * static_cast<float> (i + 1);
    rig.press (60);
    // 1/32 at 120 bpm is 3000 samples. Eighteen steps run, so the lane wraps after step 15 back to
    // steps 0 and 1.
    rig.run (3000 * 18);
    const auto ons = rig.sink.ons();
    ASSERT_EQ (ons.size(), 18u);
    EXPECT_FLOAT_EQ (ons[15].event.velocity, 0.8f);
    EXPECT_FLOAT_EQ (ons[16].event.velocity, 0.05f);
    EXPECT_FLOAT_EQ (ons[17].event.velocity, 0.1f);
    EXPECT_EQ (rig.arp.playingStep, 1);
}

TEST (Arpeggiator, RatchetsSpaceHitsAndScaleTheirLevels)
{
    struct Case
    {
        int ratchet;
        std::vector<int64_t> on, off;
        std::vector<float> level;
    };
    // 1/4 at 120 bpm: 24000-sample steps; spacing min(24000 / r, 1536) = 1536, hits last 1152.
    const Case cases[] = {
        { 1, { 0 }, { 16321 }, { 1.0f } },
        { 2, { 0, 1537 }, { 1153, 2689 }, { 1.0f, 0.8f } },
        { 3, { 0, 1537, 3073 }, { 1153, 2689, 4225 }, { 1.0f, 0.8f, 0.65f } },
        { 4, { 0, 1537, 3073 }, { 1153, 2689, 4225 }, { 1.0f, 0.8f, 0.65f } },  // a stored 4 plays as 3
        { 0, { 0 }, { 16321 }, { 1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratchet);
        ArpRig rig;
        rig.p.div = static_cast<int32_t> (ArpDivision::quarter);
        rig.p.strumMs = 14.0;
        // A stored count of 0 plays as one hit, and a stored 4 plays as three.
        rig.p.stepRatchet[0] = static_cast<uint8_t> (c.ratchet);
        rig.p.stepVel[0] = 0.8f;
        rig.press (60, 0.9f);
        rig.run (23999);

        const auto ons = rig.sink.ons();
        const auto offs = rig.sink.offs();
        ASSERT_EQ (ons.size(), c.on.size());
        ASSERT_EQ (offs.size(), c.off.size());
        for (size_t h = 0; h < ons.size(); ++h)
        {
            EXPECT_EQ (ons[h].sample, c.on[h]);
            EXPECT_EQ (offs[h].sample, c.off[h]);
            // Hit levels 1, 0.8 and 0.65 multiply the pressed 0.9 and the lane's 0.8. A single hit
            // keeps the step's gate of 16320 samples (24000 × 0.68) and ends at 16321.
            EXPECT_NEAR (ons[h].event.velocity, 0.9f * 0.8f * c.level[h], 1e-6);
        }
    }
}

TEST (Arpeggiator, PanRollPlaysHalfStepHitsWithAlternatingAccents)
{
    ArpRig rig;
    rig.p.mode = static_cast<int32_t> (ArpMode::panRoll);
    rig.press (60);
    rig.press (64);
    rig.run (12000);

    // 6000-sample steps, two hits 3000 apart lasting 2250, the second a little softer and accented 0.86.
    // Queued hits start one sample after their offset; every note-off does.
    const auto ons = rig.sink.ons();
    ASSERT_EQ (ons.size(), 4u);
    const int64_t offset[] = { 0, 3000, 6000, 9000 };
    const int notes[] = { 60, 60, 64, 64 };
    const float level[] = { 1.0f, 0.8f * 0.86f, 1.0f, 0.8f * 0.86f };
    for (size_t h = 0; h < 4; ++h)
    {
        // h % 2 adds one sample to the second hit of each step, which waits in the queue; the
        // first hit starts on the step itself.
        EXPECT_EQ (ons[h].sample, offset[h] + (h % 2));
        EXPECT_EQ (ons[h].event.note, notes[h]);
        EXPECT_NEAR (ons[h].event.velocity, level[h], 1e-6);
        EXPECT_EQ (rig.sink.offAfter (notes[h], ons[h].sample + 1), offset[h] + 2250 + 1);
    }
}

TEST (Arpeggiator, PanRollRatchetsKeepFullSpacingAndAccentsCarryAcrossSteps)
{
    ArpRig rig;
    rig.p.mode = static_cast<int32_t> (ArpMode::panRoll);
    // Three ratchets on every step. In pan roll the hits split the 6000-sample step evenly, 2000
    // apart, rather than being capped at 1536.
    std::fill (std::begin (rig.p.stepRatchet), std::end (rig.p.stepRatchet), uint8_t { 3 });
    rig.press (60);
    rig.run (12000);

    const auto ons = rig.sink.ons();
    ASSERT_EQ (ons.size(), 6u);
    const int64_t on[] = { 0, 2001, 4001, 6000, 8001, 10001 };
    // Within a step the levels cycle 1, 0.8, 0.65. The 0.86 accent falls on every second hit
    // counted over the whole run, so it lands on hits 1, 3 and 5 across the step boundary.
    const float level[] = { 1.0f, 0.8f * 0.86f, 0.65f, 0.86f, 0.8f, 0.65f * 0.86f };
    for (size_t h = 0; h < 6; ++h)
    {
        EXPECT_EQ (ons[h].sample, on[h]);
        EXPECT_NEAR (ons[h].event.velocity, level[h], 1e-6);
    }
    // Each hit lasts 1500 samples, three quarters of the 2000 spacing.
    EXPECT_EQ (rig.sink.offAfter (60, 1), 1500 + 1);
}

TEST (Arpeggiator, StrumsSpreadNotesAndShortenLaterOnes)
{
    for (ArpMode mode : { ArpMode::strumUp, ArpMode::strumDown })
    {
        SCOPED_TRACE (static_cast<int> (mode));
        ArpRig rig;
        rig.p.mode = static_cast<int32_t> (mode);
        rig.p.div = static_cast<int32_t> (ArpDivision::quarter);
        rig.p.strumMs = 14.0;
        rig.p.stepVel[0] = 0.5f;
        // Keys pressed out of order still strum sorted low to high, or high to low for strumDown.
        for (int n : { 65, 60, 69, 62, 67, 64 })
            rig.press (n);
        rig.run (24000);

        // 672 samples apart; G = 16320 less half the offset.
        std::vector<int> order = { 60, 62, 64, 65, 67, 69 };
        if (mode == ArpMode::strumDown)
            std::reverse (order.begin(), order.end());
        const auto ons = rig.sink.ons();
        ASSERT_EQ (ons.size(), 6u);
        EXPECT_EQ (rig.sink.onNotes(), order);
        for (int k = 0; k < 6; ++k)
        {
            const int64_t offset = 672 * k;
            // 14 ms at 48 kHz is 672 samples between notes, and every note after the first waits
            // in the queue and starts one sample late. A note at offset 672 × k keeps 16320 minus
            // half that offset, so the last (k = 5, offset 3360) lasts 14640.
            const int64_t start = k == 0 ? 0 : offset + 1;
            EXPECT_EQ (ons[static_cast<size_t> (k)].sample, start);
            EXPECT_EQ (rig.sink.offAfter (order[static_cast<size_t> (k)], 1), offset + 16320 - offset / 2 + 1);
            EXPECT_FLOAT_EQ (ons[static_cast<size_t> (k)].event.velocity, 0.5f);
        }
    }
}

TEST (Arpeggiator, StrumCapsAtSixteenNotesAndKeepsAMinimumLength)
{
    ArpRig rig;
    rig.arp.sampleRate = 8000.0;
    rig.p.mode = static_cast<int32_t> (ArpMode::strumUp);
    rig.p.bpm = 300.0;
    rig.p.div = static_cast<int32_t> (ArpDivision::thirtySecond);
    rig.p.gate = 0.05;       // G = 16, half 8
    // At 8 kHz, 1/32 at 300 bpm gives 60 / 300 / 8 × 8000 = 200-sample steps.
    rig.p.strumMs = 500.0;   // acts as 80 ms: 640 samples
    for (int n = 40; n < 60; ++n)
        rig.press (n);
    rig.run (199);

    // Only the first step runs here; every note still lasts at least 24 samples.
    const auto ons = rig.sink.ons();
    ASSERT_EQ (ons.size(), 1u);
    // Note 40 starts at 0 and ends at 25: its 16-sample gate is raised to 24, and the note-off
    // fires one sample later.
    EXPECT_EQ (rig.sink.offAfter (40, 1), 25);

    // Twenty keys are held, but the strum takes only the lowest 16, notes 40 to 55.
    rig.run (640 * 16);
    std::set<int> strummed;
    for (const auto& s : rig.sink.ons())
        strummed.insert (s.event.note);
    EXPECT_EQ (strummed.size(), 16u);
    EXPECT_EQ (*strummed.rbegin(), 55);
}

TEST (Arpeggiator, StrumVelocityDrawsOncePerNote)
{
    ArpRig rig;
    rig.p.mode = static_cast<int32_t> (ArpMode::strumUp);
    rig.p.humanize = 1.0;
    rig.p.div = static_cast<int32_t> (ArpDivision::quarter);
    for (int n : { 60, 64, 67 })
        rig.press (n, 0.7f);
    rig.run (2000);

    uint32_t state = 0xCAFE9123u;
    xorshift32 (state);  // the step-length jitter comes first
    const auto ons = rig.sink.ons();
    ASSERT_EQ (ons.size(), 3u);
    for (const auto& s : ons)
    {
        // Strum velocities use a narrower ±0.1 spread, with one draw per note in strum order, and
        // are then clamped to 0.03..1.
        const float spread = static_cast<float> (1.0 + (xorshift32 (state) * 0.2 / kTwoPow32 - 0.1));
        EXPECT_NEAR (s.event.velocity, std::clamp (spread * 0.7f, 0.03f, 1.0f), 1e-6);
    }
}

//==============================================================================
TEST (Arpeggiator, LatchKeepsPlayingAndANewKeyStartsANewChordFromStepZero)
{
    ArpRig rig;
    rig.p.latch = true;
    // block() applies latch before the keys arrive.
    rig.block();
    rig.press (60);
    rig.press (64);
    rig.run (100);
    rig.release (60);
    rig.release (64);
    // After both keys are up the latched chord keeps stepping (60, 64, 60, 64), and both keys stay
    // in the held list.
    rig.run (6000 * 3);
    EXPECT_EQ (rig.sink.onNotes(), (std::vector<int> { 60, 64, 60, 64 }));
    EXPECT_EQ (rig.arp.heldCount, 2);

    const int64_t at = rig.sink.now;
    const size_t before = rig.sink.sent.size();
    // A key pressed when no key is physically down replaces the latched chord. Its voices end at
    // once, and the new key plays on the very next sample from step 0.
    rig.press (67);
    EXPECT_EQ (rig.arp.heldCount, 1);
    EXPECT_TRUE (rig.sink.voices.empty());  // the latched chord was ended
    rig.run (1);
    EXPECT_EQ (rig.arp.playingStep, 0);
    ASSERT_GT (rig.sink.sent.size(), before);
    EXPECT_EQ (rig.sink.sent.back().sample, at);
    EXPECT_EQ (rig.sink.sent.back().event.note, 67);
}

TEST (Arpeggiator, LatchAddsToAChordThatIsStillPartlyHeld)
{
    ArpRig rig;
    rig.p.latch = true;
    rig.block();
    rig.press (60);
    rig.press (64);
    rig.release (60);
    // 64 is still down when 67 arrives, so 67 joins the chord instead of replacing it.
    rig.press (67);
    EXPECT_EQ (rig.arp.heldCount, 3);
    rig.run (6000 * 2 + 1);
    EXPECT_EQ (rig.sink.onNotes(), (std::vector<int> { 60, 64, 67 }));
}

TEST (Arpeggiator, DroppingLatchDropsReleasedKeysUnlessThePedalIsDown)
{
    {
        ArpRig rig;
        rig.p.latch = true;
        rig.block();
        rig.press (60);
        rig.press (64);
        rig.release (60);
        rig.run (10);
        rig.p.latch = false;
        // Turning latch off drops keys that are already up and keeps 64, which is still held.
        rig.block();
        EXPECT_EQ (rig.arp.heldCount, 1);
        EXPECT_EQ (rig.arp.heldNotes[0].note, 64);
    }
    {
        ArpRig rig;
        rig.p.latch = true;
        rig.block();
        rig.press (60);
        rig.release (60);
        rig.run (10);
        rig.p.latch = false;
        rig.block();
        // With nothing left the arpeggiator stops: there is no step, no voice and no further
        // event.
        EXPECT_EQ (rig.arp.heldCount, 0);
        EXPECT_EQ (rig.arp.playingStep, -1);
        EXPECT_TRUE (rig.sink.voices.empty());
        const size_t sent = rig.sink.sent.size();
        rig.run (12000);
        EXPECT_EQ (rig.sink.sent.size(), sent);
    }
    {
        ArpRig rig;
        rig.p.latch = true;
        rig.block();
        rig.press (60);
        rig.release (60);
        // With the sustain pedal down, released keys survive latch going off.
        rig.arp.setSustain (true, rig.p, rig.sink);
        rig.p.latch = false;
        rig.block();
        EXPECT_EQ (rig.arp.heldCount, 1);
    }
}

TEST (Arpeggiator, SustainPedalKeepsReleasedKeysUntilItGoesUp)
{
    ArpRig rig;
    rig.arp.setSustain (true, rig.p, rig.sink);
    rig.press (60);
    rig.press (64);
    rig.release (60);
    rig.release (64);
    rig.run (6000 * 2 + 1);
    EXPECT_EQ (rig.sink.onNotes(), (std::vector<int> { 60, 64, 60 }));

    rig.press (67);  // held while the pedal goes up: stays
    rig.arp.setSustain (false, rig.p, rig.sink);
    EXPECT_EQ (rig.arp.heldCount, 1);
    EXPECT_EQ (rig.arp.heldNotes[0].note, 67);

    rig.arp.setSustain (true, rig.p, rig.sink);
    rig.release (67);
    // Keys released while the pedal is down go when the pedal comes up. With none left, playing
    // stops and every voice ends.
    rig.arp.setSustain (false, rig.p, rig.sink);
    EXPECT_EQ (rig.arp.heldCount, 0);
    EXPECT_EQ (rig.arp.playingStep, -1);
    EXPECT_TRUE (rig.sink.voices.empty());
}

TEST (Arpeggiator, SwitchingOffEndsEverythingAndNoteOffsThenGoStraightThrough)
{
    ArpRig rig;
    rig.p.mode = static_cast<int32_t> (ArpMode::strumUp);
    rig.press (60);
    rig.press (64);
    rig.run (10);
    // A strum leaves its later notes waiting in the queue.
    EXPECT_GT (rig.arp.queueCount, 0);

    rig.p.enabled = false;
    rig.block();
    EXPECT_EQ (rig.arp.heldCount, 0);
    EXPECT_EQ (rig.arp.queueCount, 0);
    EXPECT_EQ (rig.arp.playingStep, -1);
    EXPECT_TRUE (rig.sink.voices.empty());

    const size_t sent = rig.sink.sent.size();
    // While off, a note-off goes straight to the sink with its own note and channel.
    rig.release (72, 5);
    ASSERT_EQ (rig.sink.sent.size(), sent + 1);
    EXPECT_FALSE (rig.sink.sent.back().event.noteOn);
    EXPECT_EQ (rig.sink.sent.back().event.note, 72);
    EXPECT_EQ (rig.sink.sent.back().event.channel, 5);

    // Note 128 is out of range and is dropped.
    rig.release (128);
    EXPECT_EQ (rig.sink.sent.size(), sent + 1);
}

TEST (Arpeggiator, ClearAndResetEmptyTheLists)
{
    ArpRig rig;
    rig.p.latch = true;
    rig.block();
    rig.arp.setSustain (true, rig.p, rig.sink);
    rig.press (60);
    rig.press (64);
    rig.run (100);
    // clear ends every voice and empties the held keys, the queue and the pedal state.
    rig.arp.clear (rig.sink);
    EXPECT_EQ (rig.arp.heldCount, 0);
    EXPECT_EQ (rig.arp.queueCount, 0);
    EXPECT_FALSE (rig.arp.sustainHeld);
    EXPECT_EQ (rig.arp.playingStep, -1);
    EXPECT_TRUE (rig.sink.voices.empty());

    // Reset sends nothing and leaves the generator running on.
    rig.p.latch = false;
    rig.p.mode = static_cast<int32_t> (ArpMode::random);
    rig.press (60);
    rig.press (64);
    rig.run (100);
    const uint32_t state = rig.arp.rngState;
    const size_t sent = rig.sink.sent.size();
    // reset sends nothing and clears the held keys, but it keeps the generator's state, which has
    // moved on from its seed after the random steps.
    rig.arp.reset();
    EXPECT_EQ (rig.sink.sent.size(), sent);
    EXPECT_EQ (rig.arp.heldCount, 0);
    EXPECT_EQ (rig.arp.rngState, state);
    EXPECT_NE (state, 0xCAFE9123u);
}

TEST (Arpeggiator, CapacityLimitsDropTheThirtyThirdKeyAndTheNinetySeventhEvent)
{
    ArpRig rig;
    for (int n = 40; n < 73; ++n)
        rig.press (n);
    // The held list takes kArpMaxHeldNotes keys. The 33rd press, note 72, is dropped, and 71 is
    // the last entry.
    EXPECT_EQ (rig.arp.heldCount, kArpMaxHeldNotes);
    EXPECT_EQ (rig.arp.heldNotes[31].note, 71);

    // Long strums over short steps pile events up faster than they fire.
    rig.p.mode = static_cast<int32_t> (ArpMode::strumUp);
    rig.p.bpm = 300.0;
    rig.p.div = static_cast<int32_t> (ArpDivision::thirtySecond);
    rig.p.strumMs = 80.0;
    int most = 0;
    for (int i = 0; i < 20000; ++i)
    {
        rig.run (1);
        most = std::max (most, static_cast<int> (rig.arp.queueCount));
    }
    // The queue fills to kArpQueueSize and goes no further.
    EXPECT_EQ (most, kArpQueueSize);

    for (int n = 40; n < 73; ++n)
        rig.release (n);
    // Voices started from a full queue still all end once the keys are released.
    EXPECT_TRUE (rig.sink.voices.empty());
}

//==============================================================================
TEST (Arpeggiator, NotesFromOtherChannelsEndOnTheirOwnChannel)
{
    enum class Ending { releaseKeys, switchOff, dropLatch, clear };
    for (Ending ending : { Ending::releaseKeys, Ending::switchOff, Ending::dropLatch, Ending::clear })
    {
        SCOPED_TRACE (static_cast<int> (ending));
        ArpRig rig;
        // Gate 1.25 keeps each note sounding into the next step, so voices are open whichever way
        // playing ends.
        rig.p.gate = 1.25;
        rig.p.latch = ending == Ending::dropLatch;
        rig.block();
        // Keys on channels 2 and 3: each way of ending must send the note-off on the key's own
        // channel for the sink's pair to be removed.
        rig.press (60, 1.0f, 2);
        rig.press (64, 1.0f, 3);
        rig.run (6000 + 100);
        EXPECT_FALSE (rig.sink.voices.empty());

        switch (ending)
        {
            case Ending::releaseKeys:
                rig.release (60, 2);
                rig.release (64, 3);
                break;
            case Ending::switchOff:
                rig.p.enabled = false;
                rig.block();
                break;
            case Ending::dropLatch:
                rig.release (60, 2);
                rig.release (64, 3);
                rig.p.latch = false;
                rig.block();
                break;
            case Ending::clear:
                rig.arp.clear (rig.sink);
                break;
        }
        EXPECT_TRUE (rig.sink.voices.empty());
    }
}

TEST (Arpeggiator, AKeyHeldBeforeSwitchingOnGetsItsNoteOff)
{
    for (bool latch : { false, true })
    {
        SCOPED_TRACE (latch);
        ArpRig rig;
        rig.p.enabled = false;
        rig.p.latch = latch;
        rig.block();
        // A voice started while the arpeggiator was off, sent directly to the sink.
        rig.sink.dispatchNoteEvent ({ 0, true, 62, 1.0f, 4 });  // played straight through while off

        rig.p.enabled = true;
        rig.block();
        rig.press (60);
        rig.run (100);
        // Its release after switching on must reach the sink as a note-off on channel 4. The held
        // list keeps only 60, and latchReleased stays false.
        rig.release (62, 4);
        EXPECT_EQ (rig.sink.voices.count ({ 62, 4 }), 0u);
        EXPECT_EQ (rig.arp.heldCount, 1);
        EXPECT_EQ (rig.arp.latchReleased, false);
    }
}

TEST (Arpeggiator, ARetriggeredNoteIsNotCutByTheEarlierNoteOff)
{
    struct Case
    {
        double gate;
        int64_t secondStrumOff;
    };
    // Strum over 60 and 64 with 6000-sample steps: 64 starts 673 samples into each step. At gate 1
    // its note-off (672 + 6000 - 336) comes before the next 64; at gate 1.25 the next 64 ends it.
    const Case cases[] = { { 1.0, 6000 + 672 + 6000 - 336 + 1 }, { 1.25, 12000 + 673 } };
    for (const auto& c : cases)
    {
        const double gate = c.gate;
        SCOPED_TRACE (gate);
        ArpRig rig;
        rig.p.gate = gate;
        rig.press (60);
        // One key with 6000-sample steps gives four note-ons, at 0, 6000, 12000 and 18000.
        rig.run (6000 * 4);

        // Each step ends the previous note and starts it again at the same sample; no note-off
        // lands anywhere else, so the note never has a one-sample life.
        const auto ons = onTimes (rig.sink);
        ASSERT_EQ (ons.size(), 4u);
        for (const auto& off : rig.sink.offs())
            EXPECT_NE (std::find (ons.begin(), ons.end(), off.sample), ons.end()) << off.sample;
        // The last note is still sounding at the end.
        EXPECT_EQ (rig.sink.voices.count ({ 60, 1 }), 1u);

        // Strummed note-ons that wait in the queue keep their length too.
        ArpRig strum;
        strum.p.gate = gate;
        strum.p.mode = static_cast<int32_t> (ArpMode::strumUp);
        strum.press (60);
        strum.press (64);
        strum.run (6000 * 3 + 1000);
        const auto strummed = strum.sink.ons();
        ASSERT_EQ (strummed.size(), 8u);
        // The second step's 64 waits in the queue and starts at 6673, one sample after its 672
        // offset.
        EXPECT_EQ (strummed[3].sample, 6000 + 673);
        EXPECT_EQ (strum.sink.offAfter (64, 6000 + 674), c.secondStrumOff);
    }
}

//==============================================================================
/** The longest life of any note in the sink's record: from its note-on to the note-off (or the
    next note-on, which ends it) of the same note; a note still sounding lasts to `end`. */
int64_t longestNote (const RecordingSink& sink, int64_t end)
{
    // Start sample per note number, or -1 while that note is silent; note numbers index the array
    // directly.
    int64_t started[128];
    std::fill (std::begin (started), std::end (started), int64_t { -1 });
    int64_t longest = 0;
    for (const auto& s : sink.sent)
    {
        int64_t& on = started[s.event.note];
        // A note-off, or a later note-on of the same note, ends the current life. A note-on on the
        // very sample the note started counts nothing.
        if (on >= 0 && (! s.event.noteOn || s.sample > on))
            longest = std::max (longest, s.sample - on);
        // A note-on starts a new life from its own sample.
        if (! s.event.noteOn)
            on = -1;
        else
            on = s.sample;
    }
    // Notes still sounding are measured up to end.
    for (const int64_t on : started)
        if (on >= 0)
            longest = std::max (longest, end - on);
    return longest;
}

TEST (Arpeggiator, NoNoteOutlastsItsGateByMoreThanAStepEvenWithAFullQueue)
{
    struct Case
    {
        const char* name;
        ArpMode mode;
        ArpDivision div;
        double bpm, gate, strumMs, swing, humanize;
        int octaves;
        uint8_t ratchet;
        bool fillsQueue;
    };
    // Long strums over short steps overfill the queue.
    const Case cases[] = {
        { "strum 65 ms over 1/16 at 120", ArpMode::strumUp, ArpDivision::sixteenth, 120.0, 0.68, 65.0, 0.0, 0.0, 1, 1, true },
        { "strum 14 ms over 1/32 at 240", ArpMode::strumUp, ArpDivision::thirtySecond, 240.0, 0.68, 14.0, 0.0, 0.0, 1, 1, false },
        { "strum down, swing, humanize", ArpMode::strumDown, ArpDivision::thirtySecond, 300.0, 1.25, 80.0, 0.75, 1.0, 4, 1, true },
        { "random ratchets at the shortest steps", ArpMode::random, ArpDivision::thirtySecond, 300.0, 1.25, 80.0, 0.75, 1.0, 4, 3, false },
        { "pan roll, humanize", ArpMode::panRoll, ArpDivision::sixteenthTriplet, 300.0, 1.25, 80.0, 0.5, 1.0, 2, 3, false },
        { "up, long gate", ArpMode::up, ArpDivision::sixteenth, 120.0, 1.25, 14.0, 0.0, 1.0, 2, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRig rig;
        rig.p.mode = static_cast<int32_t> (c.mode);
        rig.p.div = static_cast<int32_t> (c.div);
        rig.p.bpm = c.bpm;
        rig.p.gate = c.gate;
        rig.p.strumMs = c.strumMs;
        rig.p.swing = c.swing;
        rig.p.humanize = c.humanize;
        rig.p.octaves = c.octaves;
        std::fill (std::begin (rig.p.stepRatchet), std::end (rig.p.stepRatchet), c.ratchet);
        // Sixteen keys, 48 to 63, so strums and random picks have a full list.
        for (int n = 48; n < 64; ++n)
            rig.press (n);

        constexpr int64_t length = 10 * 48000;
        int most = 0;
        // One sample at a time, so the queue's peak count is seen after every sample.
        for (int64_t i = 0; i < length; ++i)
        {
            rig.run (1);
            most = std::max (most, static_cast<int> (rig.arp.queueCount));
        }
        // Cases marked as filling the queue must come within one of its size, so the bound is also
        // checked with the queue full.
        if (c.fillsQueue)
            EXPECT_GE (most, kArpQueueSize - 1) << "the case must fill the queue";

        // The longest step (swing and late jitter included) and the gate of such a step.
        const double stepSamples = (60.0 / c.bpm * kArpDivisionBeats[static_cast<int> (c.div)] * (1.0 + 0.45 * c.swing)
                                    + 0.008 * c.humanize) * 48000.0;
        const double gateSamples = stepSamples * c.gate;
        EXPECT_LE (static_cast<double> (longestNote (rig.sink, rig.sink.now)), gateSamples + stepSamples);

        for (int n = 48; n < 64; ++n)
            rig.release (n);
        // After the keys are released no voice is left, even after the queue overflowed.
        EXPECT_TRUE (rig.sink.voices.empty());
    }
}

} // namespace
} // namespace tinar
