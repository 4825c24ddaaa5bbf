#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tinar;

TEST (EditorExchange, SettersClampIndicesAndValuesAndCountEveryCall)
{
    TinarEngineProcessor p;
    int counter = p.stateChangeCounter.load();
    const auto expectBump = [&] { EXPECT_EQ (p.stateChangeCounter.load(), ++counter); };

    p.setAdditiveBar (3, 2.5f);
    expectBump();
    EXPECT_FLOAT_EQ (p.getAdditiveBar (3), 2.0f);
    p.setAdditiveBar (-1, -1.0f);
    expectBump();
    EXPECT_FLOAT_EQ (p.getAdditiveBar (0), 0.0f);

    p.setArpStepRatchet (4, 0);
    expectBump();
    EXPECT_EQ (p.getArpStepRatchet (4), 1);
    p.setArpStepRatchet (4, 7);
    expectBump();
    EXPECT_EQ (p.getArpStepRatchet (4), 3);

    p.setArpStepVelocity (20, 1.5f);
    expectBump();
    EXPECT_FLOAT_EQ (p.getArpStepVelocity (15), 1.0f);

    p.setLfoCurvePoint (3, 20, 0.4f);
    expectBump();
    EXPECT_FLOAT_EQ (p.lfo2Curve[15].load(), 0.4f);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 15), 0.4f);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (0, 15), 0.31f); // lfo1 untouched

    p.setLfoCurvePoint (0, 15, 0.31f); // same value: still a change to count
    expectBump();
}

TEST (EditorExchange, InitialArraysAndMailboxes)
{
    TinarEngineProcessor p;
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (0, 4), 1.0f);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 12), 0.0f);
    EXPECT_FLOAT_EQ (p.getAdditiveBar (9), 1.0f);
    EXPECT_FLOAT_EQ (p.getArpStepVelocity (0), 0.95f);
    EXPECT_EQ (p.getArpStepRatchet (7), 1);
    EXPECT_EQ (p.uiNotes.size(), 0u);
    EXPECT_EQ (p.lastNoteByChannel[5].load(), -1);
    EXPECT_EQ (p.noteOnCounter.load(), 0);
    EXPECT_EQ (p.tuningVersion.load(), 2); // the constructor publishes the first tuning
}

TEST (EditorExchange, UiNotesKeepEveryRequestInOrder)
{
    TinarEngineProcessor p;
    p.triggerUiNote (60, 0.01f);
    p.triggerUiNote (64, 0.7f);
    p.releaseUiNote (60);
    p.releaseUiNote (64);
    ASSERT_EQ (p.uiNotes.size(), 4u);

    const UiNoteMailbox::Request expected[] = { { 60, 0.05f, true }, { 64, 0.7f, true }, { 60, 0.0f, false }, { 64, 0.0f, false } };
    for (const auto& e : expected)
    {
        UiNoteMailbox::Request r;
        ASSERT_TRUE (p.uiNotes.take (r));
        EXPECT_EQ (r.note, e.note);
        EXPECT_FLOAT_EQ (r.velocity, e.velocity);
        EXPECT_EQ (r.noteOn, e.noteOn);
    }
    UiNoteMailbox::Request none;
    EXPECT_FALSE (p.uiNotes.take (none));

    p.setUiPitchBend (3.0f);
    EXPECT_FLOAT_EQ (p.uiPitchBend.load(), 1.0f);
    p.setUiPitchBend (-0.25f);
    EXPECT_FLOAT_EQ (p.uiPitchBend.load(), -0.25f);
}

TEST (EditorExchange, UiNoteMailboxLosesNothingAcrossThreads)
{
    // A glissando posting faster than the audio thread drains: every request arrives, in order.
    // A side that finds the box full or empty sleeps a moment before it tries again: a yield on a
    // busy core hands the core to whatever else runs there for its whole slice. A lock to wake it
    // instead would order the two threads' calls and hide a missing barrier in the box.
    UiNoteMailbox box;
    constexpr int kRequests = 200000;
    // Notes repeat every 127 requests, a period that shares no factor with the box's 128 slots:
    // a request written over one not yet taken, or one taken twice, breaks the run of notes.
    constexpr int kNotes = 127;
    constexpr auto kRetryAfter = std::chrono::microseconds (10);
    std::thread producer ([&box, kRetryAfter] {
        for (int i = 0; i < kRequests; ++i)
            while (! box.post ({ i % kNotes, 0.5f, (i % 2) == 0 }))
                std::this_thread::sleep_for (kRetryAfter);
    });
    // Taken to the end even past a request out of its place, so that the producer can finish.
    int received = 0;
    int firstOutOfPlace = -1;
    while (received < kRequests)
    {
        UiNoteMailbox::Request r;
        if (! box.take (r))
        {
            std::this_thread::sleep_for (kRetryAfter);
            continue;
        }
        if (firstOutOfPlace < 0 && (r.note != received % kNotes || r.noteOn != ((received % 2) == 0)))
            firstOutOfPlace = received;
        ++received;
    }
    producer.join();
    EXPECT_EQ (firstOutOfPlace, -1) << "the first request taken out of its place";
    EXPECT_EQ (box.size(), 0u);
}

TEST (EditorExchange, FullMailboxRefusesInsteadOfOverwriting)
{
    UiNoteMailbox box;
    for (uint32_t i = 0; i < UiNoteMailbox::kCapacity; ++i)
        EXPECT_TRUE (box.post ({ static_cast<int> (i % 128), 0.5f, true }));
    EXPECT_FALSE (box.post ({ 1, 0.5f, false }));
    UiNoteMailbox::Request r;
    ASSERT_TRUE (box.take (r));
    EXPECT_EQ (r.note, 0);
    box.discardAll();
    EXPECT_FALSE (box.take (r));
}

TEST (EditorExchange, PanicSwitchesFreezeOffAndRequestsAReset)
{
    TinarEngineProcessor p;
    auto* freeze = p.apvts.getParameter ("modalFreeze");
    freeze->setValueNotifyingHost (1.0f);
    p.requestPanic();
    EXPECT_EQ (p.apvts.getRawParameterValue ("modalFreeze")->load(), 0.0f);
    EXPECT_TRUE (p.resetRequested.load());
}

TEST (EditorExchange, ModWheelValueFollowsMidiUntilTheParameterMoves)
{
    TinarEngineProcessor p;
    auto* wheel = p.apvts.getParameter ("modWheel");
    wheel->setValueNotifyingHost (0.2f);
    SoundParams s;
    p.buildSoundParams (s); // records the parameter
    p.midiModWheel = 0.7f;
    EXPECT_FLOAT_EQ (p.getModWheelValue(), 0.7f);
    p.buildSoundParams (s);
    EXPECT_DOUBLE_EQ (s.modWheel, 0.7f);

    wheel->setValueNotifyingHost (0.3f);
    p.buildSoundParams (s);
    EXPECT_NEAR (s.modWheel, 0.3, 1e-6);
    EXPECT_EQ (p.midiModWheel.load(), -1.0f);
    EXPECT_NEAR (p.getModWheelValue(), 0.3f, 1e-6);
}
