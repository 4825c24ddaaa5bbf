/*
 * Drives ModalEngine through note-on, note-off, sustain and all-notes-off, and checks how voices
 * are chosen, reused and stolen. It also covers the sympathetic companion voices and their
 * coupling drive, the random grace notes, the velocity curve, and how the published tuning is read
 * when a note starts. Most tests build an engine from quietParams, either play notes or write
 * voice fields directly, and then read the engine's public state: voices, voiceSerial, the grace
 * fields, sympatheticDrive and the display record. The coupling tests call
 * computeSympatheticCoupling directly and compare the drive with expectedPairDrive, which restates
 * the pair formula.
 */
#include "engine/ModalEngine.h"

#include "common/AudioAnalysis.h"
#include "common/EngineTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
constexpr double kRate = 48000.0;

/** Plain notes: no companions, no grace notes, no expression copied from the channels. */
SoundParams quietParams()
{
    SoundParams p;
    p.sympathy = 0.0;
    p.humanNoise = 0.0;
    p.model.humanize = 0.0;
    p.mpeEnabled = false;
    return p;
}

std::unique_ptr<ModalEngine> makeEngine (const SoundParams& p)
{
    return test::makePreparedEngine (p, kRate);
}

// Each output sample is the mean of left and right, sized to n before rendering.
Signal renderMono (ModalEngine& engine, size_t n)
{
    Signal out (n);
    for (size_t i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        engine.renderSample (0.0f, 0.0f, l, r);
        out[i] = 0.5 * (l + r);
    }
    return out;
}

size_t seconds (double s)
{
    // Truncates to whole samples, so 0.3 s is 14400.
    return static_cast<size_t> (s * kRate);
}

int activeCount (const ModalEngine& engine)
{
    // Counts every active voice, including companions and grace notes as well as struck notes.
    int n = 0;
    for (const ModalVoice& v : engine.voices)
        n += v.active ? 1 : 0;
    return n;
}

/** The voice that the last start took (the one holding the newest serial), or -1. */
int newestVoice (const ModalEngine& engine)
{
    // voiceSerial holds the serial given to the latest start, so the one active voice carrying it
    // is the voice that start took.
    for (int i = 0; i < kNumVoices; ++i)
        if (engine.voices[i].active && engine.voices[i].serial == engine.voiceSerial)
            return i;
    return -1;
}

/** The active-voice count of the newest display record. */
int publishedVoiceCount (ModalEngine& engine)
{
    // Renders 256 samples so a display record has been written, then expects acquire to succeed
    // before reading the voice count.
    renderMono (engine, 256);
    EXPECT_TRUE (engine.visualState.acquire());
    return engine.visualState.readSlot().activeVoices;
}

void publishTuning (ModalEngine& engine, const TuningTable& table)
{
    engine.tuning.publish (table);
}

/** 12-TET marked as a non-standard table, with one key left unavailable. */
TuningTable tableWithout (int unavailableNote)
{
    TuningTable t;
    t.standard = false;
    // The unavailable key is marked in both the availability flag and the frequency, with
    // frequency 0.
    t.available[unavailableNote] = 0;
    t.frequency[unavailableNote] = 0.0;
    return t;
}

/**
 * The drive a silent voice on silentNote receives from a pair partner with its two lowest slots at
 * (y0, y1), in a pair of two with the interval weight e at amount s.
 */
double expectedPairDrive (const ModalVoice& source, int silentNote, double y0, double y1, double e, double s)
{
    // o is the weighted sum of the two slots, scaled by the voice's internal rate over its angular
    // frequency, with 60 as the floor. f rises from 0 at note 55 to 1 at note 84, using the higher
    // note of the pair.
    const double o = (y0 + 0.65 * y1) * source.internalRate / std::max (source.noteOmega, 60.0);
    const double f = std::clamp ((std::max (source.note, silentNote) - 55) / 29.0, 0.0, 1.0);
    // The weight is capped at 0.42 before the 2.2 gain. Example: e = 0.038, s = 1 and the higher
    // note 62 give f = 7/29, about 0.241, so 0.076 + 0.0126 = 0.0886 and w is about 0.195.
    const double w = std::min (2.0 * e * s + 1.375 * e * s * f, 0.42) * 2.2;
    return w * softClip3 (0.45 * o);
}

} // namespace

//==============================================================================
TEST (ModalEngineNotes, AllocationReusesFreesAndStealsByScore)
{
    struct VoiceState
    {
        int note;
        bool keyHeld;
        // levelScore is the voice's loudness used for stealing; a lower score is taken first.
        double levelScore;
    };
    struct Case
    {
        std::string name;
        double attackMs;
        double releaseSec;
        // Voice i of the engine takes entry i, and every voice past the list stays free.
        std::vector<VoiceState> voices; // voices 0.. in order, all active; the rest free
        int note;
        int expected;
    };

    std::vector<VoiceState> sixteenHeld;
    // All voices held on notes 40 to 55 with scores 0.5 to 15.5, so voice 0 is the quietest held
    // voice unless a case replaces one.
    for (int i = 0; i < kNumVoices; ++i)
        sixteenHeld.push_back ({ 40 + i, true, 0.5 + i });

    auto quietestAt = [&] (int index, VoiceState state) {
        auto v = sixteenHeld;
        v[static_cast<size_t> (index)] = state;
        return v;
    };

    const std::vector<Case> cases = {
        { "reuse the voice on the note", 0.0, 0.0, { { 50, true, 1.0 }, { 60, true, 1.0 } }, 60, 1 },
        { "reuse a released voice without guard", 0.0, 0.0, { { 60, false, 1.0 } }, 60, 0 },
        { "release guard passes a released voice over", 0.0, 0.5, { { 60, false, 1.0 } }, 60, 1 },
        { "attack guard passes a released voice over", 10.0, 0.0, { { 60, false, 1.0 } }, 60, 1 },
        { "release guard still reuses a held voice", 0.0, 0.5, { { 60, true, 1.0 } }, 60, 0 },
        { "release guard ends at 10 sounding voices", 0.0, 0.5,
          { { 60, false, 1.0 }, { 41, true, 1 }, { 42, true, 1 }, { 43, true, 1 }, { 44, true, 1 }, { 45, true, 1 },
            { 46, true, 1 }, { 47, true, 1 }, { 48, true, 1 }, { 49, true, 1 } },
          60, 0 },
        { "first free voice", 0.0, 0.0, { { 50, true, 1.0 }, { 51, true, 1.0 } }, 70, 2 },
        { "steal the lowest score among held voices", 0.0, 0.0, quietestAt (7, { 47, true, 0.01 }), 90, 7 },
        { "a released voice goes before a held one", 0.0, 0.0, quietestAt (9, { 49, false, 50.0 }), 90, 9 },
        { "a loud released voice outweighs a quiet held one", 0.0, 0.0,
          quietestAt (9, { 49, false, 101.0 }), 90, 0 },
        { "equal scores steal the lower index", 0.0, 0.0,
          std::vector<VoiceState> (kNumVoices, VoiceState { 30, true, 2.0 }), 90, 0 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SoundParams p = quietParams();
        p.model.attackMs = c.attackMs;
        p.model.releaseSec = c.releaseSec;
        auto engine = makeEngine (p);
        renderMono (*engine, 1);
        for (size_t i = 0; i < c.voices.size(); ++i)
        {
            ModalVoice& v = engine->voices[i];
            v.active = true;
            v.note = c.voices[i].note;
            v.keyHeld = c.voices[i].keyHeld;
            // releasing is set as the opposite of keyHeld so each voice looks like a real held or
            // released note.
            v.releasing = ! c.voices[i].keyHeld;
            v.levelScore = c.voices[i].levelScore;
        }
        engine->noteOn (c.note, 0.8, 1);
        // The check uses the newest serial, so the voice must actually have been started by this
        // call and not only carry the right note.
        EXPECT_EQ (newestVoice (*engine), c.expected);
        EXPECT_EQ (engine->voices[c.expected].note, c.note);
        EXPECT_TRUE (engine->voices[c.expected].keyHeld);
    }
}

TEST (ModalEngineNotes, RepeatedNoteRetriggersOrRingsOnByTheReleaseGuard)
{
    for (const double releaseSec : { 0.0, 0.5 })
    {
        SCOPED_TRACE (releaseSec);
        SoundParams p = quietParams();
        p.model.releaseSec = releaseSec;
        auto engine = makeEngine (p);
        engine->noteOn (60, 0.8, 1);
        renderMono (*engine, 2000);
        engine->noteOff (60, 1);
        renderMono (*engine, 2000);
        engine->noteOn (60, 0.8, 1);
        renderMono (*engine, 2000);
        // 2000 samples is about 42 ms. Without a release time the second strike retriggers voice 0
        // (one active voice). With 0.5 s the guard lets the released voice ring and starts a
        // second one.
        EXPECT_EQ (activeCount (*engine), releaseSec > 0.0 ? 2 : 1);
        EXPECT_TRUE (engine->voices[0].active);
    }
}

TEST (ModalEngineNotes, UnavailableAndOutOfRangeNotesProduceNothing)
{
    SoundParams p = quietParams();
    // High sympathy and hand noise would add companions and grace notes to any note that did
    // start.
    p.sympathy = 1.5;
    p.humanNoise = 1.0;
    auto engine = makeEngine (p);
    publishTuning (*engine, tableWithout (61));
    const uint32_t graceState = engine->graceRandom;

    // Note 61 is unavailable in the published table, and -1 and 128 are outside the MIDI range.
    for (const int note : { 61, -1, 128 })
        engine->noteOn (note, 0.9, 1);
    const Signal out = renderMono (*engine, seconds (0.3));

    EXPECT_EQ (activeCount (*engine), 0);
    // The serial, the grace generator and the grace delay stay untouched, so a rejected note
    // allocates nothing and draws nothing.
    EXPECT_EQ (engine->voiceSerial, 0u);
    EXPECT_EQ (engine->graceRandom, graceState);
    EXPECT_EQ (engine->graceDelay, 0);
    EXPECT_TRUE (isExactSilence (out));

    engine->noteOn (62, 0.9, 1); // the rest of that tuning plays
    EXPECT_GE (activeCount (*engine), 1);
}

TEST (ModalEngineNotes, TuningIsTakenAtNoteOnAndStandardTuningLeavesThePitchToTheVoice)
{
    auto engine = makeEngine (quietParams());
    TuningTable t;
    t.standard = false;
    t.frequency[69] = 452.0;
    publishTuning (*engine, t);
    engine->noteOn (69, 0.8, 1);
    // A non-standard table supplies the frequency as it stands: 452 Hz for note 69.
    EXPECT_NEAR (engine->voices[0].noteFreq, 452.0, 1e-9);

    t.fill12Tet (440.0);
    publishTuning (*engine, t);
    engine->noteOn (57, 0.8, 1);
    // Voice 0 is still held, so the second note takes voice 1. Note 57 in the 440 Hz table gives
    // exactly 220 Hz.
    EXPECT_NEAR (engine->voices[1].noteFreq, 220.0, 1e-9);
}

TEST (ModalEngineNotes, VelocityCurveBendsTheStrikeVelocity)
{
    struct Case
    {
        double velCurve;
        double velocity;
        double curved;
    };
    // The expected values use velocitySens 1, which gives the power 1.2. For example curve 1 and
    // velocity 0.5 give 0.5^2.5, about 0.177, and 0.177^1.2 = 0.5^3 = 0.125. In the last case
    // 0.001^2.5 is below the 0.01 floor, so the result is 0.01^1.2.
    const Case cases[] = {
        { 0.0, 0.5, 0.5 },
        { 1.0, 0.5, std::pow (0.5, 2.5) },
        { -1.0, 0.5, std::pow (0.5, 0.4) },
        { 3.0, 0.5, std::pow (0.5, 2.5) },       // the curve is clamped to -1..1
        { 1.0, 0.0, std::pow (0.001, 2.5) },     // and the velocity to 0.001..1 first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.velCurve);
        SoundParams p = quietParams();
        p.velCurve = c.velCurve;
        p.model.velocitySens = 1.0;
        auto engine = makeEngine (p);
        engine->noteOn (60, c.velocity, 1);
        // The voice maps its velocity by the power 0.32 + 0.88 x velocitySens, after a floor of 0.01.
        EXPECT_NEAR (engine->voices[0].velocityAmp, std::pow (std::max (c.curved, 0.01), 1.2), 1e-9);
    }
}

TEST (ModalEngineNotes, NewVoicesTakeTheirChannelsExpression)
{
    SoundParams p = quietParams();
    p.mpeEnabled = true;
    auto engine = makeEngine (p);
    engine->setChannelBend (2, 1.0);    // the full MPE range, 48 semitones
    engine->setChannelSlide (2, 1.5);   // beyond the range: the note takes 1
    engine->setChannelBend (1, 0.25);   // the master channel bends engine-wide
    engine->setChannelPressure (1, 0.7);

    engine->noteOn (60, 0.8, 2);
    const ModalVoice& v2 = engine->voices[0];
    // The voice on member channel 2 takes that channel's bend and slide, but not the pressure sent
    // on channel 1.
    EXPECT_DOUBLE_EQ (v2.mpeBendTarget, 48.0);
    EXPECT_DOUBLE_EQ (v2.mpeSlideTarget, 1.0);
    EXPECT_DOUBLE_EQ (v2.mpePressureTarget, 0.0);
    EXPECT_TRUE (engine->isExpressionActive());

    engine->noteOn (62, 0.8, 1); // the MPE master channel copies nothing
    EXPECT_DOUBLE_EQ (engine->voices[1].mpeBendTarget, 0.0);
    EXPECT_DOUBLE_EQ (engine->voices[1].mpeSlideTarget, 0.0);

    p.mpeEnabled = false;
    engine->setParams (p);
    engine->noteOn (64, 0.8, 2);
    EXPECT_DOUBLE_EQ (engine->voices[2].mpeBendTarget, 0.0);
    // Without MPE the note on channel 2 takes no bend target, but it does take the 0.7 pressure
    // sent earlier on channel 1.
    EXPECT_DOUBLE_EQ (engine->voices[2].mpePressureTarget, 0.7);
}

TEST (ModalEngineNotes, OneShotLfosRestartOnEveryNote)
{
    SoundParams p = quietParams();
    p.lfo1.oneShot = true;
    auto engine = makeEngine (p);
    // Both LFOs get a mid phase and a set latch, so the note-on can be seen to reset only the
    // one-shot LFO 1.
    for (ModMatrix::Lfo& lfo : engine->modMatrix.lfo)
    {
        lfo.phase = 0.6;
        lfo.oneShotLatched = true;
    }
    engine->noteOn (60, 0.8, 1);
    EXPECT_DOUBLE_EQ (engine->modMatrix.lfo[0].phase, 0.0);
    EXPECT_FALSE (engine->modMatrix.lfo[0].oneShotLatched);
    EXPECT_DOUBLE_EQ (engine->modMatrix.lfo[1].phase, 0.6);
    EXPECT_TRUE (engine->modMatrix.lfo[1].oneShotLatched);
}

//==============================================================================
TEST (ModalEngineNotes, SustainDefersNoteOffUntilThePedalLifts)
{
    SoundParams p = quietParams();
    p.model.releaseSec = 0.05;
    auto engine = makeEngine (p);
    engine->noteOn (60, 0.8, 1);
    engine->noteOn (64, 0.8, 1);
    engine->setSustain (true);
    engine->noteOff (60, 1);
    engine->setSustain (true); // a repeated pedal-down changes nothing
    renderMono (*engine, seconds (0.5));

    // The sustained key stays held and unreleased; the pedal has only marked it for release.
    EXPECT_TRUE (engine->voices[0].active);
    EXPECT_TRUE (engine->voices[0].keyHeld);
    EXPECT_FALSE (engine->voices[0].releasing);
    EXPECT_TRUE (engine->isReleaseDeferred (0));
    EXPECT_FALSE (engine->isReleaseDeferred (1));

    engine->setSustain (false);
    EXPECT_FALSE (engine->voices[0].keyHeld);
    EXPECT_TRUE (engine->voices[0].releasing);
    EXPECT_FALSE (engine->isReleaseDeferred (0));
    // Lifting the pedal releases only the key whose note-off was held back.
    EXPECT_TRUE (engine->voices[1].keyHeld); // never released, so the pedal does not release it

    renderMono (*engine, seconds (0.5));
    // With releaseSec 0.05, the released voice has ended within 0.5 s.
    EXPECT_FALSE (engine->voices[0].active);
    EXPECT_TRUE (engine->voices[1].active);
}

TEST (ModalEngineNotes, ReplayingASustainedNoteClearsItsDeferredRelease)
{
    auto engine = makeEngine (quietParams());
    engine->noteOn (60, 0.8, 1);
    engine->setSustain (true);
    engine->noteOff (60, 1);
    engine->noteOn (60, 0.8, 1);
    // Striking the key again cancels the pending release, so lifting the pedal leaves it held.
    EXPECT_FALSE (engine->isReleaseDeferred (0));
    engine->setSustain (false);
    EXPECT_TRUE (engine->voices[0].keyHeld);
}

TEST (ModalEngineNotes, AllNotesOffReleasesHeldAndSustainedNotesAndLiftsThePedal)
{
    SoundParams p = quietParams();
    p.model.releaseSec = 0.05;
    // Plays one note whose release the pedal holds back and one still-held note, optionally sends
    // all-notes-off, renders 1.5 s, and returns the last 0.25 s. It also plays a new note and
    // reports whether its note-off released it at once, which shows whether the pedal is still
    // down.
    const auto play = [&p] (bool allNotesOff) {
        auto engine = makeEngine (p);
        engine->setSustain (true);
        engine->noteOn (60, 0.8, 1);
        engine->noteOff (60, 1);   // held back by the pedal
        engine->noteOn (67, 0.8, 2); // still held
        renderMono (*engine, seconds (0.1));
        if (allNotesOff)
            engine->allNotesOff();
        const Signal tail = renderMono (*engine, seconds (1.5));
        // The pedal is up again: a new note's release is not held back.
        engine->noteOn (72, 0.8, 1);
        engine->noteOff (72, 1);
        const bool nextReleased = engine->voices[newestVoice (*engine)].releasing;
        // The window is the final 12000 samples of the tail.
        return std::pair { Signal (tail.end() - static_cast<long> (seconds (0.25)), tail.end()), nextReleased };
    };

    const auto [sounding, heldBack] = play (false);
    EXPECT_GT (rms (sounding), 1.0e-3);
    EXPECT_FALSE (heldBack);

    const auto [released, nextReleased] = play (true);
    // Voices also reach a silent state after the release; only effect stages keep a small tail.
    EXPECT_LT (rms (released), 1.0e-4 * rms (sounding)); // the voices have ended; only the stages' tails remain
    EXPECT_TRUE (nextReleased);
}

TEST (ModalEngineNotes, NoteOffMatchesTheChannelOnlyUnderMpe)
{
    for (const bool mpe : { true, false })
    {
        SCOPED_TRACE (mpe);
        SoundParams p = quietParams();
        p.mpeEnabled = mpe;
        auto engine = makeEngine (p);
        engine->noteOn (60, 0.8, 2);
        engine->noteOn (60, 0.8, 3);
        // Under MPE the same note on two channels takes two voices. Without MPE the second strike
        // retriggers the first.
        EXPECT_EQ (activeCount (*engine), mpe ? 2 : 1);

        engine->noteOff (60, 5);
        // Under MPE a note-off on channel 5 matches no voice; without MPE it releases the note on
        // any channel.
        EXPECT_EQ (engine->voices[0].keyHeld, mpe);
        if (! mpe)
            continue;
        engine->noteOff (60, 3);
        EXPECT_TRUE (engine->voices[0].keyHeld);
        EXPECT_FALSE (engine->voices[1].keyHeld);
        engine->noteOff (60, 2);
        EXPECT_FALSE (engine->voices[0].keyHeld);
    }
}

//==============================================================================
TEST (ModalEngineNotes, CompanionCountsFollowSympathyAndDensity)
{
    struct Case
    {
        std::string name;
        double sympathy;
        double density;
        int note;
        int voices;
    };
    const Case cases[] = {
        { "layout defaults: octave and fifth", 0.55, 0.65, 60, 3 },
        { "member defaults: octave only", 0.48, 0.65, 60, 2 },
        { "full sympathy: all four", 1.2, 0.65, 60, 5 },
        { "dense and above 0.5: all four", 0.6, 0.9, 60, 5 },
        { "thin density: only the wide pair", 1.2, 0.2, 60, 3 },
        { "high note: only the octave below fits", 1.2, 0.65, 90, 2 },
        { "low note: the octave below is out of range", 1.2, 0.65, 30, 4 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SoundParams p = quietParams();
        p.sympathy = c.sympathy;
        p.model.resDensity = c.density;
        auto engine = makeEngine (p);
        engine->noteOn (c.note, 0.8, 1);
        EXPECT_EQ (publishedVoiceCount (*engine), c.voices);

        for (const ModalVoice& v : engine->voices)
        {
            if (! v.active || v.note == c.note)
                continue;
            EXPECT_GE (v.note, 28);
            EXPECT_LE (v.note, 96);
            // A companion is never a held key.
            EXPECT_FALSE (v.keyHeld);
        }
    }
}

TEST (ModalEngineNotes, CompanionsNeverDoubleNeverStealAndStopAtFifteenVoices)
{
    SoundParams p = quietParams();
    p.sympathy = 1.2;
    auto engine = makeEngine (p);

    engine->noteOn (60, 0.8, 1); // 60 with 72, 67, 79, 48
    // 72 is already sounding as a companion, so it is retriggered. Of its companions, 84 and 91
    // are new, while 79 and 60 already sound and are not doubled. That gives 5 + 2 = 7 distinct
    // notes.
    engine->noteOn (72, 0.8, 1); // retriggers the companion: 84, 79 (sounding), 91, 60 (sounding)
    std::multiset<int> notes;
    for (const ModalVoice& v : engine->voices)
        if (v.active)
            notes.insert (v.note);
    EXPECT_EQ (notes.size(), 7u);
    EXPECT_EQ (std::set<int> (notes.begin(), notes.end()).size(), notes.size());

    // Fill to 14 sounding voices: the next note makes 15 and gets no companion.
    auto full = makeEngine (p);
    // The 14 notes are played with sympathy 0 so that they add no companions.
    p.sympathy = 0.0;
    full->setParams (p);
    for (int i = 0; i < 14; ++i)
        full->noteOn (30 + 3 * i, 0.8, 1);
    p.sympathy = 1.2;
    full->setParams (p);
    full->noteOn (90, 0.8, 1);
    // Note 90 makes the 15th voice and no companion is started, even though its octave below (78)
    // fits the range.
    EXPECT_EQ (activeCount (*full), 15);

    // With every voice taken a companion start changes nothing.
    full->noteOn (91, 0.8, 1);
    uint64_t serials[kNumVoices];
    for (int i = 0; i < kNumVoices; ++i)
        serials[i] = full->voices[i].serial;
    // With all 16 voices taken, a companion start steals nothing: every serial is unchanged.
    full->startSympatheticVoice (50);
    for (int i = 0; i < kNumVoices; ++i)
        EXPECT_EQ (full->voices[i].serial, serials[i]);
}

TEST (ModalEngineNotes, CompanionStartsReleasedAndSilentWithoutAStrike)
{
    SoundParams p = quietParams();
    // At 0.3 only the octave companion is started, and it lands on the first free voice.
    p.sympathy = 0.3;
    auto engine = makeEngine (p);
    engine->noteOn (60, 0.8, 1);
    const ModalVoice& c = engine->voices[1];
    ASSERT_TRUE (c.active);
    EXPECT_EQ (c.note, 72);
    EXPECT_EQ (c.channel, 1);
    EXPECT_TRUE (c.releasing);
    EXPECT_FALSE (c.keyHeld);
    EXPECT_TRUE (c.mallet.isIdle());
    EXPECT_DOUBLE_EQ (c.releaseEnv, 1.0);
    // 523.2511306 Hz is 440 * 2^(3/12), the exact equal-tempered frequency of note 72.
    EXPECT_NEAR (c.noteFreq, 523.2511306, 1e-6); // no humanize jitter
    // Every mode starts at rest, so the companion sounds only through coupling.
    for (double y : c.bank.modeY)
        EXPECT_EQ (y, 0.0);
}

TEST (ModalEngineNotes, CompanionBelowItsSourceIsDrivenAndHeard)
{
    SoundParams p = quietParams();
    auto engine = makeEngine (p);
    engine->noteOn (50, 0.8, 1); // voice 0
    engine->noteOn (60, 0.8, 1); // voice 1
    // Freeing voice 0 puts the next companion at an index below its source, on voice 0 ahead of
    // the source on voice 1.
    engine->voices[0].active = false; // voice 0 free again

    p.sympathy = 0.3; // octave companion only
    engine->setParams (p);
    engine->noteOn (60, 0.8, 1); // retriggers voice 1; its companion 72 lands on voice 0
    ASSERT_TRUE (engine->voices[0].active);
    ASSERT_EQ (engine->voices[0].note, 72);

    double strongestDrive = 0.0;
    for (size_t i = 0; i < seconds (0.2); ++i)
    {
        // Rendering one sample at a time lets each sample's drive on voice 0 be read.
        renderMono (*engine, 1);
        strongestDrive = std::max (strongestDrive, std::abs (engine->sympatheticDrive[0]));
    }
    EXPECT_GT (strongestDrive, 1e-4);
    EXPECT_TRUE (engine->voices[0].active);
    EXPECT_GT (engine->voices[0].levelScore, 1e-6);
    // The driven companion is heard: its level score and last output are above zero.
    EXPECT_GT (std::abs (engine->voices[0].lastOut[0]) + std::abs (engine->voices[0].lastOut[1]), 0.0);
}

//==============================================================================
TEST (ModalEngineNotes, GraceNotesStayInRangeAndNeverArmWhilePendingOrCooling)
{
    SoundParams p = quietParams();
    p.humanNoise = 1.0;
    auto engine = makeEngine (p);

    int armed = 0;
    const int trials = 200;
    for (int n = 0; n < trials; ++n)
    {
        engine->reset(); // clears the pending note and the cool-down, keeps the generator running
        // Notes alternate between the low range 20 to 49 and the high range 100 down to 71, so the
        // clamp of the grace note to 36..88 is tested from both sides.
        const int note = n % 2 == 0 ? 20 + n % 30 : 100 - n % 30;
        engine->noteOn (note, 0.7, 1);
        if (engine->graceDelay == 0)
            continue;
        ++armed;
        EXPECT_GE (engine->graceNote, 36);
        EXPECT_LE (engine->graceNote, 88);
        // In samples the pending delay lies between 2160 and 10080 and the cool-down between 18240
        // and 48000.
        EXPECT_GE (engine->graceDelay, static_cast<int> (0.045 * kRate));
        EXPECT_LE (engine->graceDelay, static_cast<int> (0.21 * kRate));
        EXPECT_GE (engine->graceCooldown, static_cast<int> (0.38 * kRate));
        EXPECT_LE (engine->graceCooldown, static_cast<int> (1.0 * kRate));

        // While pending, nothing is drawn or re-armed.
        const auto state = std::tuple (engine->graceRandom, engine->graceNote, engine->graceDelay, engine->graceCooldown);
        engine->noteOn (note, 0.7, 1);
        EXPECT_EQ (state, std::tuple (engine->graceRandom, engine->graceNote, engine->graceDelay, engine->graceCooldown));
    }
    // Between 101 and 149 of the 200 trials must arm a grace note.
    EXPECT_GT (armed, trials / 2); // 62 % of the notes arm one at full hand noise
    EXPECT_LT (armed, trials * 3 / 4);

    // Once the pending note has started, the cool-down still holds new ones back, then lets them through.
    while (engine->graceDelay == 0)
    {
        engine->reset();
        engine->noteOn (60, 0.7, 1);
    }
    // Rendering exactly the delay starts the pending note and brings the delay to 0, while the
    // cool-down is still running.
    renderMono (*engine, static_cast<size_t> (engine->graceDelay));
    ASSERT_EQ (engine->graceDelay, 0);
    ASSERT_GT (engine->graceCooldown, 0);
    const uint32_t random = engine->graceRandom;
    engine->noteOn (64, 0.7, 1);
    EXPECT_EQ (engine->graceRandom, random);
    EXPECT_EQ (engine->graceDelay, 0);
    renderMono (*engine, static_cast<size_t> (engine->graceCooldown));
    engine->noteOn (64, 0.7, 1);
    // Once the cool-down has passed, the next note-on draws from the generator again.
    EXPECT_NE (engine->graceRandom, random);
}

TEST (ModalEngineNotes, GraceNoteStartsReleasedOnAFreeVoiceOnly)
{
    SoundParams p = quietParams();
    p.humanNoise = 1.0;
    auto engine = makeEngine (p);
    while (engine->graceDelay == 0)
    {
        engine->reset();
        engine->noteOn (60, 0.7, 1);
    }
    renderMono (*engine, static_cast<size_t> (engine->graceDelay));
    // Voice 0 holds the struck note, so the grace note takes voice 1, the first free voice, and
    // starts released.
    ASSERT_TRUE (engine->voices[1].active);
    EXPECT_EQ (engine->voices[1].note, engine->graceNote);
    EXPECT_FALSE (engine->voices[1].keyHeld);
    EXPECT_TRUE (engine->voices[1].releasing);

    // A parameter change recomputes the voices; the grace note keeps its short decay.
    p.model.decaySec = 8.0;
    engine->setParams (p);
    renderMono (*engine, 1);
    // The grace voice keeps a decay of at most 0.42 s after the new 8 s decay is applied, while
    // the struck voice takes the 8 s.
    EXPECT_LE (engine->voices[1].cachedParams.decaySec, 0.42);
    EXPECT_DOUBLE_EQ (engine->voices[0].cachedParams.decaySec, 8.0);

    // With every voice held, a pending grace note is dropped.
    auto full = makeEngine (p);
    for (int i = 0; i < kNumVoices; ++i)
        full->noteOn (40 + i, 0.7, 1);
    // A grace note is forced to be pending. With every voice held it must be dropped without
    // stealing, so no serial changes.
    full->graceDelay = 10;
    full->graceNote = 70;
    uint64_t serials[kNumVoices];
    for (int i = 0; i < kNumVoices; ++i)
        serials[i] = full->voices[i].serial;
    renderMono (*full, 20);
    for (int i = 0; i < kNumVoices; ++i)
        EXPECT_EQ (full->voices[i].serial, serials[i]);
}

TEST (ModalEngineNotes, GraceNotesFollowTheLiveTuning)
{
    SoundParams p = quietParams();
    p.humanNoise = 1.0;
    auto engine = makeEngine (p);
    // Key 70 is made unavailable and key 72 is set to 600 Hz.
    TuningTable t = tableWithout (70);
    t.frequency[72] = 600.0;
    publishTuning (*engine, t);
    engine->noteOn (60, 0.7, 1);

    engine->graceDelay = 10;
    engine->graceNote = 70; // unavailable: dropped
    renderMono (*engine, 20);
    // Forcing the unavailable note 70 starts nothing, so only the struck voice sounds.
    EXPECT_EQ (activeCount (*engine), 1);

    engine->graceDelay = 10;
    engine->graceNote = 72;
    renderMono (*engine, 20);
    ASSERT_TRUE (engine->voices[1].active);
    // The grace note reads the tuning when it starts, taking 600 Hz for note 72.
    EXPECT_NEAR (engine->voices[1].noteFreq, 600.0, 1e-9);
}

//==============================================================================
TEST (ModalEngineNotes, CouplingWeighsPairsByTheirInterval)
{
    struct Case
    {
        int interval;
        double weight;
    };
    // Interval weights: an octave or two octaves 0.038, a fifth or twelfth 0.026, a fourth 0.02,
    // unison, semitone or whole tone 0.01, and 0 for the other intervals listed.
    const Case cases[] = { { 12, 0.038 }, { 24, 0.038 }, { 7, 0.026 }, { 19, 0.026 }, { 5, 0.02 }, { 0, 0.01 },
                           { 1, 0.01 },   { 2, 0.01 },   { 3, 0.0 },   { 4, 0.0 },    { 11, 0.0 }, { 36, 0.0 } };
    const double s = 1.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.interval);
        auto engine = makeEngine (quietParams());
        ModalVoice& source = engine->voices[3];
        ModalVoice& silent = engine->voices[1]; // below the source: driven all the same
        for (ModalVoice* v : { &source, &silent })
        {
            v->active = true;
            // endFade 1 and two active mode slots let both voices count as sounding for the
            // coupling.
            v->endFade = 1.0;
            v->bank.modeActive[0] = v->bank.modeActive[1] = true;
        }
        source.note = 50;
        silent.note = 50 + c.interval;
        source.bank.modeY[0] = 0.02;
        source.bank.modeY[1] = -0.01;

        engine->computeSympatheticCoupling (s);
        EXPECT_NEAR (engine->sympatheticDrive[1], expectedPairDrive (source, silent.note, 0.02, -0.01, c.weight, s), 1e-12);
        // The silent voice's modes are all zero, so it sends no drive back to the source.
        EXPECT_EQ (engine->sympatheticDrive[3], 0.0); // the silent voice drives nothing back
    }
}

TEST (ModalEngineNotes, CouplingFollowsEachChangeOfNotesVoicesAndAmount)
{
    // One engine throughout: whatever it keeps between samples must follow every change.
    struct Step
    {
        int interval;
        double weight;
        double sympathy;
        int silentVoice;
    };
    // Each step changes one of interval, sympathy or the silent voice's index, so a value kept
    // from the previous step would give the wrong drive.
    const Step steps[] = { { 12, 0.038, 1.0, 1 }, { 12, 0.038, 0.5, 1 }, { 7, 0.026, 0.5, 1 }, { 3, 0.0, 0.5, 1 },
                           { 5, 0.02, 0.5, 1 },   { 5, 0.02, 0.5, 5 },   { 0, 0.01, 1.0, 5 }, { 19, 0.026, 0.25, 0 } };
    auto engine = makeEngine (quietParams());
    ModalVoice& source = engine->voices[3];
    source.active = true;
    source.endFade = 1.0;
    source.bank.modeActive[0] = source.bank.modeActive[1] = true;
    source.note = 50;
    source.bank.modeY[0] = 0.02;
    source.bank.modeY[1] = -0.01;
    for (const Step& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "interval " << step.interval << ", sympathy " << step.sympathy
                                         << ", voice " << step.silentVoice);
        // Voices 0, 1 and 5 are cleared before each step, so only the source and this step's
        // silent voice are active.
        for (int i : { 0, 1, 5 })
            engine->voices[i].active = false;
        ModalVoice& silent = engine->voices[step.silentVoice];
        silent.active = true;
        silent.endFade = 1.0;
        silent.bank.modeActive[0] = silent.bank.modeActive[1] = true;
        silent.note = 50 + step.interval;

        engine->computeSympatheticCoupling (step.sympathy);
        EXPECT_NEAR (engine->sympatheticDrive[step.silentVoice],
                     expectedPairDrive (source, silent.note, 0.02, -0.01, step.weight, step.sympathy), 1e-12);
        EXPECT_EQ (engine->sympatheticDrive[3], 0.0);
    }
}

TEST (ModalEngineNotes, NoCouplingWithOneVoiceOrWithoutSympathy)
{
    SoundParams p = quietParams();
    // With sympathy 0 no drive is applied even though three notes sound together.
    p.sympathy = 0.0;
    auto engine = makeEngine (p);
    engine->noteOn (48, 0.9, 1);
    engine->noteOn (60, 0.9, 1);
    engine->noteOn (67, 0.9, 1);
    for (size_t i = 0; i < 2000; ++i)
    {
        renderMono (*engine, 1);
        for (double d : engine->sympatheticDrive)
            ASSERT_EQ (d, 0.0);
    }

    // At 0.2 no companion starts, so the single voice has no partner and the drive stays zero.
    p.sympathy = 0.2; // too little for companions
    auto single = makeEngine (p);
    single->noteOn (60, 0.9, 1);
    ASSERT_EQ (activeCount (*single), 1);
    for (size_t i = 0; i < 2000; ++i)
    {
        renderMono (*single, 1);
        for (double d : single->sympatheticDrive)
            ASSERT_EQ (d, 0.0);
    }
}

TEST (ModalEngineNotes, CouplingAtItsStrongestDiesAwayAfterRelease)
{
    SoundParams p = quietParams();
    // Sympathy 2 and full density give the most companions, so five notes fill at least 10 voices.
    p.sympathy = 2.0;
    p.model.resDensity = 1.0;
    p.model.decaySec = 1.5;
    auto engine = makeEngine (p);
    for (const int note : { 48, 55, 60, 64, 67 })
        engine->noteOn (note, 1.0, 1);
    EXPECT_GE (activeCount (*engine), 10);
    const Signal held = renderMono (*engine, seconds (0.5));
    EXPECT_TRUE (allFinite (held));
    for (const int note : { 48, 55, 60, 64, 67 })
        engine->noteOff (note, 1);

    const Signal released = renderMono (*engine, seconds (6.0));
    EXPECT_TRUE (allFinite (released));
    EXPECT_EQ (activeCount (*engine), 0);
    // The last 4800 samples (0.1 s) of the 6 s after release stay below 1e-3.
    EXPECT_LT (peakAbs (Signal (released.end() - 4800, released.end())), 1e-3);
}

TEST (ModalEngineNotes, ExternalInputVoiceFollowsTheLiveTuning)
{
    SoundParams p = quietParams();
    p.extAudioDrive = 1.0;
    auto engine = makeEngine (p);
    TuningTable t;
    t.standard = false;
    t.frequency[60] = 250.0;
    publishTuning (*engine, t);
    // Note 200 is outside the MIDI range, so no voice starts.
    engine->noteOn (200, 0.5, 1); // out of range: only takes the new table
    ASSERT_EQ (activeCount (*engine), 0);

    float l = 0.0f, r = 0.0f;
    // A nonzero input starts the voice on note 60 at the table's 250 Hz and leaves it releasing.
    engine->renderSample (0.5f, 0.5f, l, r);
    ASSERT_TRUE (engine->voices[0].active);
    EXPECT_EQ (engine->voices[0].note, 60);
    EXPECT_NEAR (engine->voices[0].noteFreq, 250.0, 1e-9);
    EXPECT_TRUE (engine->voices[0].releasing);
}

TEST (ModalEngineNotes, AKeyStruckAgainAfterATuningChangeTakesItsNewPitchInModesAndString)
{
    // Modes alone, the string alone, and both: whatever sounds after the second strike sits at
    // the key's new pitch, and nothing is left ringing at the old one.
    for (const double stringMix : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "stringMix " << stringMix);
        SoundParams p = quietParams();
        p.model.stringMix = stringMix;
        p.model.decaySec = 4.0;
        auto engine = makeEngine (p);
        engine->noteOn (60, 0.8, 1);
        renderMono (*engine, seconds (0.5));

        TuningTable t;
        t.standard = false;
        t.frequency[60] = 300.0;
        publishTuning (*engine, t);
        engine->noteOn (60, 0.8, 1);
        ASSERT_EQ (activeCount (*engine), 1) << "the key must retrigger its voice";
        const ModalVoice& v = engine->voices[0];
        // The retriggered voice's first mode sits at its ratio times the new 300 Hz.
        EXPECT_NEAR (v.bank.modeFreq[0], v.bank.baseRatio[0] * 300.0, 1e-9);

        const Signal out = renderMono (*engine, seconds (1.5));
        // The analysis skips the first 0.5 s after the retrigger.
        const Signal tail (out.begin() + static_cast<std::ptrdiff_t> (seconds (0.5)), out.end());
        const double measured = dominantFrequencyHz (tail, kRate, 240.0, 330.0);
        EXPECT_NEAR (centsBetween (measured, 300.0), 0.0, 3.0);
        // 261.626 Hz is note 60 in 440 Hz equal temperament. Its magnitude must stay below 5 % of
        // the new peak.
        EXPECT_LT (magnitudeAt (tail, kRate, 261.626), 0.05 * magnitudeAt (tail, kRate, measured));
    }
}

TEST (ModalEngineNotes, ARetriggerWithHumanizeRetunesTheModesToItsNewDraw)
{
    SoundParams p = quietParams();
    p.model.humanize = 1.0;
    p.model.stringMix = 0.5;
    auto engine = makeEngine (p);
    double previous = 0.0;
    for (int strike = 0; strike < 6; ++strike)
    {
        SCOPED_TRACE (strike);
        engine->noteOn (64, 0.8, 1);
        ASSERT_EQ (activeCount (*engine), 1);
        const ModalVoice& v = engine->voices[0];
        // Humanize 1 gives each strike its own jitter, so noteFreq changes on every retrigger.
        EXPECT_NE (v.noteFreq, previous) << "each strike draws its own jitter";
        previous = v.noteFreq;
        // The first mode follows this strike's frequency to within 1e-9 relative.
        EXPECT_NEAR (v.bank.modeFreq[0], v.bank.baseRatio[0] * v.noteFreq, 1e-9 * v.noteFreq);
        renderMono (*engine, seconds (0.1));
    }
}
