/*
 * Exercises saving the current sound as a user preset file and loading such files into
 * TinarEngineProcessor. The fixture holds a scratch home folder, drives the processor's
 * millisecond clock from nowMs and counts program changes reported to the host. Tests check file
 * names, preset names, program numbers, the change counter and the timed guard after a load.
 * Missing, unreadable, broken and hostile files must be refused without notifying the host. They
 * must leave the observable state unchanged, except that modalFreeze is switched off and a reset
 * is requested.
 */
#include "common/Deadline.h"
#include "presets/UserPresetFiles.h"
#include "processor/StateTestSupport.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tinar;
using namespace tinar::test;

namespace
{
// Fake time in milliseconds read through testClock; SetUp starts it at 5000 and tests advance it
// by hand.
double nowMs = 0.0;
double testClock() { return nowMs; }

struct UserPresets : testing::Test
{
    // Declared before processor, so it is constructed first and destroyed last, following member
    // order.
    ScopedScratchHome home;
    TinarEngineProcessor processor;
    HostNotifications notifications;

    void SetUp() override
    {
        nowMs = 5000.0;
        processor.setMillisecondClock (&testClock);
        processor.addListener (&notifications);
    }
    void TearDown() override { processor.removeListener (&notifications); }

    juce::File scratchFile (const char* name, const juce::String& text) const
    {
        const auto file = home.folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }
};
} // namespace

// Surrounding spaces are trimmed for both file and name, and each save bumps presetChangeCounter.
// Saving the same name again overwrites the one file, and names with nothing usable become
// Untitled.
TEST_F (UserPresets, SavingNamesTheSoundAndReplacesTheFile)
{
    const int counter = processor.presetChangeCounter.load();
    const juce::File first (processor.saveUserPreset ("  Deep Gong  "));
    EXPECT_EQ (first.getFileName(), "Deep Gong.tinarpreset");
    EXPECT_EQ (first.getParentDirectory(), getUserPresetDirectory());
    EXPECT_EQ (processor.getCurrentPresetName(), "Deep Gong");
    EXPECT_EQ (processor.presetChangeCounter.load(), counter + 1);

    setPlainValue (processor, "decaySec", 9.5f);
    const juce::File again (processor.saveUserPreset ("Deep Gong"));
    EXPECT_EQ (again, first);
    const auto saved = juce::parseXML (first);
    ASSERT_NE (saved, nullptr);
    EXPECT_NEAR (saved->getChildByAttribute ("id", "decaySec")->getDoubleAttribute ("value"), 9.5, 1e-4);
    // Two saves under one name leave exactly one file in the folder.
    EXPECT_EQ (getUserPresetDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    for (const char* name : { "", "<>|" })
    {
        EXPECT_EQ (juce::File (processor.saveUserPreset (name)).getFileName(), "Untitled.tinarpreset");
        EXPECT_EQ (processor.getCurrentPresetName(), "Untitled");
    }

    // A failed write still names the sound.
    getUserPresetDirectory().deleteRecursively();
    // A plain file where the preset folder should be makes the write fail: the returned path is
    // empty, yet the current name still changes.
    getUserPresetDirectory().replaceWithText ("a file");
    EXPECT_EQ (processor.saveUserPreset ("Lost"), "");
    EXPECT_EQ (processor.getCurrentPresetName(), "Lost");
}

// A second processor loading the file reaches the first one's saved state, including the LFO
// curve, a ratchet and the custom mapping text, and reports exactly one program change.
TEST_F (UserPresets, SavedInOneInstanceLoadedIntoAFreshOne)
{
    processor.setCurrentProgram (12);
    setPlainValue (processor, "decaySec", 6.25f);
    processor.setLfoCurvePoint (1, 4, 0.125f);
    processor.setArpStepRatchet (9, 3);
    processor.customKbmText = "! m.kbm\n0\n0\n127\n60\n69\n440\n0\n";
    const juce::File file (processor.saveUserPreset ("Shared Sound"));
    const auto chunkA = saveState (processor);

    TinarEngineProcessor b;
    HostNotifications told;
    b.addListener (&told);
    b.setCurrentProgram (3);
    // Cleared after setCurrentProgram above, so only the load's notification is counted.
    told.programChanges = 0;
    ASSERT_TRUE (b.loadUserPresetFile (file));
    b.removeListener (&told);
    EXPECT_EQ (told.programChanges, 1);
    EXPECT_EQ (b.getCurrentProgram(), 12);
    EXPECT_EQ (b.getCurrentPresetName(), "Shared Sound");
    // A successful load also asks the audio side to reset.
    EXPECT_TRUE (b.resetRequested.load());
    EXPECT_EQ (chunkText (saveState (b)), chunkText (chunkA));
}

// Without a presetName attribute, the name is taken from the file name minus its extension.
TEST_F (UserPresets, NamesOfLoadedFiles)
{
    auto xml = processor.apvts.copyState().createXml();
    xml->removeAttribute ("presetName");
    const auto unnamed = scratchFile ("Named After File.tinarpreset", xml->toString());
    ASSERT_TRUE (processor.loadUserPresetFile (unnamed));
    EXPECT_EQ (processor.getCurrentPresetName(), "Named After File");

    // An empty name and no schemaVersion make the file count as an import, and the name says so.
    xml->setAttribute ("presetName", "");
    xml->removeAttribute ("schemaVersion");
    ASSERT_TRUE (processor.loadUserPresetFile (scratchFile ("Old.tinarpreset", xml->toString())));
    EXPECT_EQ (processor.getCurrentPresetName(), "Imported 2.7.4");
}

TEST_F (UserPresets, AnOlderFileLoadsThroughMigration)
{
    // Set first so the load visibly replaces it: the migrated file returns tarafMix to its layout
    // default.
    setPlainValue (processor, "tarafMix", 0.8f);
    ASSERT_TRUE (processor.loadUserPresetFile (testFile ("presets/files/Old Bell.tinarpreset")));
    EXPECT_EQ (processor.getCurrentPresetName(), "Old Bell");
    EXPECT_EQ (processor.getCurrentProgram(), 12);
    EXPECT_FLOAT_EQ (plainValue (processor, "subBody"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "tarafMix"), layoutDefault ("tarafMix"));
    EXPECT_FLOAT_EQ (plainValue (processor, "decaySec"), 7.5f);
}

// Each case has to be refused: a missing file, a FIFO, a wrong root tag, truncated text, and
// invalid UTF-8 in the name.
TEST_F (UserPresets, RefusedFilesChangeNothingButStillSilence)
{
    processor.setCurrentProgram (7);
    setPlainValue (processor, "modalFreeze", 1.0f);
    processor.setAdditiveBar (2, 0.25f);
    const auto good = juce::File (processor.saveUserPreset ("Good")).loadFileAsString();
    const auto fifo = home.folder.getChildFile ("pipe.tinarpreset");
    // A FIFO, not a regular file, at a preset path; it is unlinked after the loop.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const juce::File cases[] = {
        home.folder.getChildFile ("missing.tinarpreset"),
        fifo,
        scratchFile ("root.tinarpreset", good.replace ("TinarEngineState", "OtherState")),
        scratchFile ("cut.tinarpreset", good.substring (0, good.length() - 40)),
        scratchFile ("nan-utf8.tinarpreset", good.replace ("presetName=\"Good\"", "presetName=\"\xC3(\"")),
    };
    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFileName());
        // Freeze goes back on before each case, so the load's switch to off shows every time.
        setPlainValue (processor, "modalFreeze", 1.0f);
        processor.resetRequested = false;
        notifications.programChanges = 0;
        // The expected state is taken just before the load, with only modalFreeze changed to off.
        auto expected = ObservableState::of (processor);
        expected.parameters[ParamIndex::modalFreeze] = 0.0f;
        EXPECT_FALSE (processor.loadUserPresetFile (file));
        EXPECT_EQ (ObservableState::of (processor).differencesFrom (expected), "");
        EXPECT_TRUE (processor.resetRequested.load());
        EXPECT_EQ (notifications.programChanges, 0);
    }
    ::unlink (fifo.getFullPathName().toRawUTF8());
}

TEST_F (UserPresets, HostileFilesAreRefusedPromptlyAndChangeNothingButStillSilence)
{
    processor.setCurrentProgram (7);
    processor.setAdditiveBar (2, 0.25f);
    const auto good = juce::File (processor.saveUserPreset ("Good")).loadFileAsString().toStdString();
    for (const auto& c : hostileStateTexts (good))
    {
        SCOPED_TRACE (c.what);
        const auto file = home.folder.getChildFile ("hostile.tinarpreset");
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        setPlainValue (processor, "modalFreeze", 1.0f);
        processor.resetRequested = false;
        notifications.programChanges = 0;
        auto expected = ObservableState::of (processor);
        expected.parameters[ParamIndex::modalFreeze] = 0.0f;
        bool loaded = true;
        // expectNoHang bounds how long each load may take.
        expectNoHang (c.what, [&] { loaded = processor.loadUserPresetFile (file); });
        EXPECT_FALSE (loaded);
        EXPECT_EQ (ObservableState::of (processor).differencesFrom (expected), "");
        EXPECT_TRUE (processor.resetRequested.load());
        EXPECT_EQ (notifications.programChanges, 0);
    }
}

// Non-finite values fall back to defaults. The nan and −inf parameters take their layout defaults,
// and a nan LFO point takes the default curve point while the valid 0.25 after it is kept. An
// unparsable currentPreset leaves the program at 4.
TEST_F (UserPresets, BadValuesLoadWithTheFallbacks)
{
    auto xml = processor.apvts.copyState().createXml();
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (child->getStringAttribute ("id") == "decaySec")
            child->setAttribute ("value", "nan");
        if (child->getStringAttribute ("id") == "cavityFreq")
            child->setAttribute ("value", "-inf");
    }
    xml->setAttribute ("lfo1Curve", "nan,0.25");
    xml->setAttribute ("currentPreset", "abc");
    processor.setCurrentProgram (4);
    setPlainValue (processor, "decaySec", 20.0f);
    ASSERT_TRUE (processor.loadUserPresetFile (scratchFile ("Bad Values.tinarpreset", xml->toString())));
    EXPECT_FLOAT_EQ (plainValue (processor, "decaySec"), layoutDefault ("decaySec"));
    EXPECT_FLOAT_EQ (plainValue (processor, "cavityFreq"), layoutDefault ("cavityFreq"));
    EXPECT_FLOAT_EQ (processor.getLfoCurvePoint (0, 0), kDefaultLfoCurve[0]);
    EXPECT_FLOAT_EQ (processor.getLfoCurvePoint (0, 1), 0.25f);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
}

// For a minute after a load, a host call to setCurrentProgram (0) is ignored.
TEST_F (UserPresets, TheProgramZeroGuardHoldsForAMinuteAfterALoad)
{
    processor.setCurrentProgram (12);
    setPlainValue (processor, "decaySec", 13.0f);
    const juce::File file (processor.saveUserPreset ("Guarded"));
    processor.setCurrentProgram (3);
    ASSERT_TRUE (processor.loadUserPresetFile (file));
    EXPECT_FLOAT_EQ (plainValue (processor, "decaySec"), 13.0f);

    // 59 s after the load, 5000 to 64000 ms: program and decay stay as loaded.
    nowMs += 59000.0;
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 12);
    EXPECT_FLOAT_EQ (plainValue (processor, "decaySec"), 13.0f);

    // At 61 s the guard has lapsed, and program 0 takes effect.
    nowMs += 2000.0;
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}
