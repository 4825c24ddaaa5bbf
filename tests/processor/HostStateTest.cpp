/*
 * Tests how the processor saves its state as a host chunk and restores it. They cover the round
 * trip into a fresh instance, the byte layout of the chunk, and how list attributes and preset or
 * program attributes are read. They also check that malformed or hostile chunks are refused
 * without any change or host notification, that older states are migrated, that bad values take
 * fallbacks, and that a comma-decimal locale changes nothing. Host-visible parameter values and
 * the number of change notices per load are checked too. Most cases build a chunk from a
 * processor's own saved state and then edit its XML or text before restoring it.
 */
#include "common/Deadline.h"
#include "processor/StateTestSupport.h"
#include "processor/TinarEngineProcessor.h"
#include "tuning/TuningText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
/** A state chunk around the given XML, the way the host stores it. */
juce::MemoryBlock chunkFor (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // copyXmlToBinary writes a 4-byte magic, a 4-byte little-endian text length, the UTF-8 text
    // and one terminating zero byte; ChunkLayoutIsJucesXmlWrapper checks this layout byte by byte.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> stateOf (TinarEngineProcessor& p)
{
    // The extra state (curves, bars, steps, tuning texts) is written into the tree first, so the
    // XML copied next carries it as attributes such as lfo2Curve and arpStepRatchet, which the
    // cases below edit or remove.
    p.storeExtraStateInTree();
    return p.apvts.copyState().createXml();
}
} // namespace

TEST (HostState, RoundTripIntoAFreshInstance)
{
    TinarEngineProcessor a;
    a.setCurrentProgram (12);
    a.apvts.getParameter ("decaySec")->setValueNotifyingHost (0.9f);
    a.setLfoCurvePoint (0, 3, 0.1234f);
    a.setAdditiveBar (7, 1.5f);
    a.setArpStepRatchet (2, 3);
    a.setArpStepVelocity (11, 0.25f);
    a.customSclText = "! test.scl\nA scale\n1\n2/1\n";
    a.customScaleName = "A scale";

    TinarEngineProcessor b;
    restore (b, saveState (a));
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_FLOAT_EQ (b.rawParameterValues[static_cast<size_t> (i)]->load(), a.rawParameterValues[static_cast<size_t> (i)]->load())
            << kParameterIds[i];
    // Curve points are saved with three decimals (see the lfo1Curve text in the next test), so
    // 0.1234 comes back as 0.123 and is only near the value that was set.
    EXPECT_NEAR (b.getLfoCurvePoint (0, 3), 0.123f, 1e-6); // three decimals
    EXPECT_FLOAT_EQ (b.getAdditiveBar (7), 1.5f);
    EXPECT_EQ (b.getArpStepRatchet (2), 3);
    EXPECT_FLOAT_EQ (b.getArpStepVelocity (11), 0.25f);
    EXPECT_EQ (b.customSclText, a.customSclText);
    EXPECT_EQ (b.customScaleName, "A scale");
    EXPECT_EQ (b.getCurrentPresetName(), a.getCurrentPresetName());
    // The program number travels in the state alongside the preset name, so program 12 survives
    // the restore.
    EXPECT_EQ (b.getCurrentProgram(), 12);
}

TEST (HostState, ChunkLayoutIsJucesXmlWrapper)
{
    TinarEngineProcessor p;
    const auto block = saveState (p);
    ASSERT_GT (block.getSize(), 8u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // The first four bytes must hold the magic number that copyXmlToBinary writes, read as a
    // little-endian integer.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Total size = 8 header bytes + the text length + 1 terminating zero, so a length field that
    // disagrees with the block fails here.
    ASSERT_EQ (block.getSize(), 8u + length + 1u);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TinarEngineState"));
    EXPECT_FALSE (text.containsChar ('\n'));
    // The default LFO curve is written as one comma-separated list with three decimals per point.
    EXPECT_TRUE (text.contains ("lfo1Curve=\"0.500,0.690,0.850,0.960,1.000,"));
    EXPECT_TRUE (text.contains ("schemaVersion=\"" + juce::String (JucePlugin_VersionString) + "\""));
    // 3.2 is the fresh instance's decaySec; the refusal test later restores this chunk and expects
    // exactly that value back.
    EXPECT_TRUE (text.contains ("<PARAM id=\"decaySec\" value=\"3.2"));
}

TEST (HostState, ListsParseWithDefaultsAndClamps)
{
    TinarEngineProcessor p;
    // A point set away from its default before the restore shows whether a short list resets the
    // remaining points or leaves them alone.
    p.setLfoCurvePoint (1, 5, 0.0f); // must not survive a restore that lacks the list
    auto xml = stateOf (p);
    xml->setAttribute ("lfo2Curve", "0.2,1.7");
    xml->setAttribute ("arpStepRatchet", "0,5,2");
    xml->removeAttribute ("lfo1Curve");
    // Expected results: 1.7 clamps to 1.0; lfo2 points past the two given take their defaults; the
    // removed lfo1Curve falls back entirely to the default; ratchets "0,5,2" read as 1, 3 and 2
    // (clamped to 1..3), and the rest stay 1.
    restore (p, chunkFor (*xml));

    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 0), 0.2f);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 1), 1.0f);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 5), kDefaultLfoCurve[5]);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (p.getLfoCurvePoint (0, i), kDefaultLfoCurve[i]);
    EXPECT_EQ (p.getArpStepRatchet (0), 1);
    EXPECT_EQ (p.getArpStepRatchet (1), 3);
    EXPECT_EQ (p.getArpStepRatchet (2), 2);
    EXPECT_EQ (p.getArpStepRatchet (3), 1);
}

TEST (HostState, PresetNameAndProgramRules)
{
    struct Case { const char* presetName; bool withSchema; const char* currentPreset; const char* expectedName; int expectedProgram; };
    // Without a schemaVersion and without a preset name the name becomes "Imported 2.7.4". With a
    // schema, an empty name takes the factory name of program 5. A given name with an out-of-range
    // program (100 or -1) keeps the name and sets program 0.
    const Case cases[] = {
        { "", false, "5", "Imported 2.7.4", 5 },
        { "", true, "5", "Steel Drum (Classic)", 5 },
        { "My Sound", true, "100", "My Sound", 0 },
        { "My Sound", true, "-1", "My Sound", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedName);
        TinarEngineProcessor p;
        auto xml = stateOf (p);
        xml->setAttribute ("presetName", c.presetName);
        xml->setAttribute ("currentPreset", c.currentPreset);
        if (! c.withSchema)
            xml->removeAttribute ("schemaVersion");
        const int presetCounter = p.presetChangeCounter.load();
        restore (p, chunkFor (*xml));
        EXPECT_EQ (p.getCurrentPresetName(), c.expectedName);
        EXPECT_EQ (p.getCurrentProgram(), c.expectedProgram);
        // Each accepted restore bumps presetChangeCounter exactly once, whichever rule picked the
        // name.
        EXPECT_EQ (p.presetChangeCounter.load(), presetCounter + 1);
    }
}

namespace
{
/** An instance whose sound is far from a fresh one's, so a restore that slipped through shows. */
void moveAwayFromDefaults (TinarEngineProcessor& p)
{
    p.setCurrentProgram (12);
    setPlainValue (p, "decaySec", 11.5f);
    setPlainValue (p, "arpEnabled", 1.0f);
    p.setLfoCurvePoint (0, 3, 0.25f);
    p.setAdditiveBar (0, 0.5f);
    p.setArpStepRatchet (4, 2);
    p.customSclText = "! a.scl\nA\n1\n3/2\n";
    p.customScaleName = "A";
    // Pushing the extra state into the tree lets a chunk saved from this instance carry the
    // changed curve, bar, ratchet and scale.
    p.storeExtraStateInTree();
}

/** The chunk text with the "value" of parameter `id` replaced by `value`. */
std::string withParamValue (std::string text, const std::string& id, const std::string& value)
{
    // The first PARAM element with this id is found, and everything from its value's opening quote
    // up to the next quote is replaced. For example, value="3.2" with "nan" becomes value="nan".
    const std::string key = "<PARAM id=\"" + id + "\" value=\"";
    const auto at = text.find (key);
    // A missing key records a failure but the text is returned unchanged, so the test keeps
    // running.
    EXPECT_NE (at, std::string::npos) << id;
    if (at != std::string::npos)
    {
        const auto from = at + key.size();
        text.replace (from, text.find ('"', from) - from, value);
    }
    return text;
}

// Only the first occurrence of `what` is replaced; a missing one records a failure and leaves the
// text as it was.
std::string replaced (std::string text, const std::string& what, const std::string& with)
{
    const auto at = text.find (what);
    EXPECT_NE (at, std::string::npos) << what;
    if (at != std::string::npos)
        text.replace (at, what.size(), with);
    return text;
}
} // namespace

TEST (HostState, RefusedChunksChangeNothingAndTellTheHostNothing)
{
    TinarEngineProcessor source;
    const auto good = saveState (source);
    const auto text = chunkText (good);

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    std::vector<Case> cases;
    // Each byte case edits a copy of the good chunk in place, so only the header differs from a
    // chunk the processor accepts.
    const auto withBytes = [&good] (std::function<void (uint8_t*)> edit) {
        auto block = good;
        edit (static_cast<uint8_t*> (block.getData()));
        return block;
    };
    cases.push_back ({ "8 bytes", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "XML cut short", chunkAround (text.substr (0, text.size() / 2)) });
    cases.push_back ({ "wrong magic", withBytes ([] (uint8_t* b) { b[0] ^= 0xff; }) });
    // Zeroing bytes 4..7 sets the declared text length to 0 while the text is still there.
    cases.push_back ({ "zero length", withBytes ([] (uint8_t* b) { std::memset (b + 4, 0, 4); }) });
    // Byte 7 is the most significant byte of the little-endian length, so this declares a length
    // far beyond the block's size.
    cases.push_back ({ "top bit of the length", withBytes ([] (uint8_t* b) { b[7] |= 0x80; }) });
    cases.push_back ({ "not XML", chunkAround ("not a state chunk at all") });
    cases.push_back ({ "wrong root", chunkAround ("<?xml version=\"1.0\"?> <SomethingElse lfo1Curve=\"0,0,0\"/>") });
    // The root name is compared case by case, so a lower-case root must be refused even though the
    // rest is the real state.
    cases.push_back ({ "root in other case", chunkAround (replaced (replaced (text, "<TinarEngineState", "<tinarenginestate"),
                                                                    "</TinarEngineState>", "</tinarenginestate>")) });
    // The entity refers to itself twice over; expanding it would never end, so the chunk must be
    // refused rather than parsed through.
    cases.push_back ({ "self-referencing entity",
                       chunkAround ("<?xml version=\"1.0\"?><!DOCTYPE TinarEngineState [<!ENTITY a \"&a;&a;\">]>"
                                    "<TinarEngineState presetName=\"&a;\"><PARAM id=\"decaySec\" value=\"1\"/></TinarEngineState>") });
    cases.push_back ({ "entity without a DOCTYPE", chunkAround (replaced (text, "presetName=\"", "presetName=\"&a;")) });
    // 0xC3 must be followed by a continuation byte; 0x28 is not one, so the attribute is not valid
    // UTF-8.
    cases.push_back ({ "invalid UTF-8", chunkAround (replaced (text, "presetName=\"", "presetName=\"\xC3\x28")) });
    // An overlong two-byte form is rejected as invalid UTF-8 even though each byte on its own
    // looks like a lead and a continuation.
    cases.push_back ({ "overlong UTF-8", chunkAround (replaced (text, "presetName=\"", "presetName=\"\xC0\xAF")) });
    cases.push_back ({ "control character", chunkAround (replaced (text, "presetName=\"", "presetName=\"\x01")) });
    // Dropping "/>" after the first decaySec value leaves that PARAM tag unclosed.
    cases.push_back ({ "a tag cut short", chunkAround (replaced (text, "value=\"3.2\"/>", "value=\"3.2\"")) });
    cases.push_back ({ "unquoted attribute", chunkAround (replaced (text, "value=\"3.2\"", "value=3.2")) });
    cases.push_back ({ "attribute twice", chunkAround (replaced (text, "value=\"3.2\"", "value=\"3.2\" value=\"9\"")) });
    cases.push_back ({ "unbalanced tags", chunkAround (replaced (text, "</TinarEngineState>", "</PARAM></TinarEngineState>")) });
    cases.push_back ({ "text after the root", chunkAround (text + "<PARAM/>") });
    {
        // Far deeper than any state: JUCE's parser would recurse once per level.
        std::string deep = "<?xml version=\"1.0\"?> <TinarEngineState>";
        // 200000 nested elements of the same name; the chunk must be refused without descending
        // level by level.
        for (int i = 0; i < 200000; ++i)
            deep += "<a>";
        for (int i = 0; i < 200000; ++i)
            deep += "</a>";
        cases.push_back ({ "200000 levels deep", chunkAround (deep + "</TinarEngineState>") });
    }

    TinarEngineProcessor p;
    moveAwayFromDefaults (p);
    p.programZeroGuardUntilMs = 1234.0;
    HostNotifications notifications;
    p.addListener (&notifications);
    const auto before = ObservableState::of (p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (p, c.chunk);
        // Each refused chunk must leave every observable part of the processor as it was, and must
        // send no listener notification.
        EXPECT_EQ (ObservableState::of (p).differencesFrom (before), "");
        EXPECT_EQ (notifications.total(), 0);
    }
    // A null pointer and a negative size are refused in the same way, before any bytes are read.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (good.getData(), -5);
    EXPECT_EQ (ObservableState::of (p).differencesFrom (before), "");
    p.removeListener (&notifications);

    // The same instance still takes a good chunk.
    restore (p, good);
    // The good chunk comes from a fresh instance, so decaySec returning to 3.2 proves the instance
    // still accepts chunks after all the refusals.
    EXPECT_FLOAT_EQ (plainValue (p, "decaySec"), 3.2f);
}

TEST (HostState, HostileChunksAreRefusedPromptlyAndChangeNothing)
{
    // Built on a fresh instance's state, so that a chunk that slipped through would change p.
    TinarEngineProcessor source;
    // The hostile texts are derived from a fresh instance's state, so a chunk that slipped through
    // would pull p's moved values back toward the defaults.
    const auto fresh = chunkText (saveState (source));
    TinarEngineProcessor p;
    moveAwayFromDefaults (p);
    const auto good = saveState (p);
    HostNotifications notifications;
    p.addListener (&notifications);
    const auto before = ObservableState::of (p);
    for (const auto& c : hostileStateTexts (fresh))
    {
        SCOPED_TRACE (c.what);
        const auto chunk = chunkAround (c.text);
        // Each restore must finish within expectNoHang's deadline, as well as change nothing and
        // notify no one.
        expectNoHang (c.what, [&] { restore (p, chunk); });
        EXPECT_EQ (ObservableState::of (p).differencesFrom (before), "");
        EXPECT_EQ (notifications.total(), 0);
    }
    p.removeListener (&notifications);
    restore (p, good);
    // The good chunk is p's own moved state, so decaySec 11.5 shows the final restore was
    // accepted.
    EXPECT_FLOAT_EQ (plainValue (p, "decaySec"), 11.5f);
}

TEST (HostState, TuningTextsOfTheLargestSizeRestorePromptly)
{
    // JUCE writes every character outside ASCII and every line end as a reference, which its
    // parser reads into a value by copying all of it so far.
    const std::string line = "! n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\r\n"; // 8 characters
    std::string lines;
    // Each line is 8 characters, so kMaxTuningFileBytes / 8 copies make a text of exactly
    // kMaxTuningFileBytes characters, as the next assertion checks.
    for (size_t i = 0; i < kMaxTuningFileBytes / 8; ++i)
        lines += line;
    const auto text = juce::String::fromUTF8 (lines.data(), static_cast<int> (lines.size()));
    ASSERT_EQ (static_cast<std::uintmax_t> (text.length()), kMaxTuningFileBytes);
    TinarEngineProcessor source;
    source.customTunText = text;
    // The kbm text starts with the five characters XML must escape, so escaping and unescaping are
    // both exercised on it.
    source.customKbmText = "& < > \" ' " + text.substring (0, 1000);
    const auto chunk = saveState (source);

    TinarEngineProcessor restored;
    expectNoHang ("restoring a megabyte of tuning text", [&] { restore (restored, chunk); });
    EXPECT_TRUE (restored.customTunText == source.customTunText);
    EXPECT_TRUE (restored.customKbmText == source.customKbmText);
}

TEST (HostState, OlderStateRestoresThroughMigration)
{
    juce::MemoryBlock chunk;
    // The stored chunk is an older state written without schemaVersion, as asserted next.
    ASSERT_TRUE (testFile ("processor/files/state-2.7.4.chunk").loadFileAsData (chunk));
    const auto oldText = chunkText (chunk);
    ASSERT_EQ (oldText.find ("schemaVersion"), std::string::npos);
    // These parameters do not appear in the old chunk at all; the restore has to supply them
    // itself.
    const char* const missing[] = { "subBody", "stringMix", "stringDamp", "stringStiff", "stringJawari",
                                    "stringShellCouple", "tarafMix", "rndModRate", "rndModSmooth", "rndModTarget", "rndModDepth" };
    for (const char* id : missing)
        ASSERT_EQ (oldText.find ("\"" + std::string (id) + "\""), std::string::npos) << id;

    TinarEngineProcessor p;
    // The instance's own values of the missing parameters must not survive the restore.
    setPlainValue (p, "stringMix", 0.9f);
    setPlainValue (p, "tarafMix", 0.7f);
    setPlainValue (p, "rndModTarget", 4.0f);
    setPlainValue (p, "stringDamp", 0.9f);
    restore (p, chunk);

    EXPECT_FLOAT_EQ (plainValue (p, "subBody"), 1.0f); // bodyAir and shellMix at 0.05
    for (const char* id : missing)
        if (juce::String (id) != "subBody")
            EXPECT_FLOAT_EQ (plainValue (p, id), layoutDefault (id)) << id;
    EXPECT_FLOAT_EQ (plainValue (p, "bodyAir"), 0.05f);
    EXPECT_FLOAT_EQ (plainValue (p, "shellMix"), 0.05f);
    EXPECT_FLOAT_EQ (plainValue (p, "decaySec"), 7.5f);
    EXPECT_FLOAT_EQ (plainValue (p, "tuningRefHz"), 432.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "Imported 2.7.4");
    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_EQ (p.getArpStepRatchet (3), 3);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 9), 1.0f);

    // Saved again, the state is complete and current.
    const auto again = chunkText (saveState (p));
    // Saved again, the chunk carries the current version and writes the migrated subBody
    // explicitly.
    EXPECT_NE (again.find ("schemaVersion=\"" + std::string (kPluginVersionText) + "\""), std::string::npos);
    EXPECT_NE (again.find ("<PARAM id=\"subBody\" value=\"1\"/>"), std::string::npos);
}

TEST (HostState, AcceptedChunksWithBadValuesTakeTheFallbacks)
{
    TinarEngineProcessor source;
    setPlainValue (source, "tuningScale", 16.0f); // custom: the texts decide
    // A scale that parses, padded with comment lines to 2 MiB: over the import cap.
    juce::String bigScale ("! big.scl\nBig\n1\n3/2\n");
    // 2 << 20 = 2,097,152 characters, twice the 1 << 20 size the KBM text below is held to.
    bigScale = bigScale.paddedRight ('!', 2 << 20);
    source.customSclText = bigScale;
    source.customScaleName = "Big";
    // Exactly at the cap a text is kept.
    source.customKbmText = juce::String ("! at the cap\n").paddedRight ('!', 1 << 20);
    source.storeExtraStateInTree();
    auto text = chunkText (saveState (source));
    // Four parameter values are replaced with text that is not a finite number: NaN, infinity, a
    // word, and an exponent that overflows a float.
    text = withParamValue (text, "decaySec", "nan");
    text = withParamValue (text, "brightness", "inf");
    text = withParamValue (text, "cavityFreq", "abc");
    text = withParamValue (text, "outputGainDb", "-1e999");
    // "3.5" is not a whole number, so the program attribute must be ignored.
    text = replaced (text, "currentPreset=\"0\"", "currentPreset=\"3.5\"");
    // The first three lfo2 points are replaced with NaN, infinity and a word; the fourth is a
    // valid 0.123.
    text = replaced (text, "lfo2Curve=\"0.500,0.690,", "lfo2Curve=\"nan,inf,abc,0.123,");

    TinarEngineProcessor p;
    p.setCurrentProgram (9);
    setPlainValue (p, "decaySec", 20.0f);
    setPlainValue (p, "brightness", 0.1f);
    setPlainValue (p, "cavityFreq", 100.0f);
    setPlainValue (p, "outputGainDb", -12.0f);
    restore (p, chunkAround (text));

    for (const char* id : { "decaySec", "brightness", "cavityFreq", "outputGainDb" })
    {
        // Each bad value takes the layout default, not the value this instance held before the
        // restore, and the result is finite.
        EXPECT_FLOAT_EQ (plainValue (p, id), layoutDefault (id)) << id;
        EXPECT_TRUE (std::isfinite (plainValue (p, id))) << id;
    }
    EXPECT_EQ (p.getCurrentProgram(), 9); // "3.5" is no program number
    // NaN and infinity are discarded point by point, so those points take the default curve's
    // values.
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 0), kDefaultLfoCurve[0]);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 1), kDefaultLfoCurve[1]);
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 2), 0.0f); // no number at all reads as 0
    EXPECT_FLOAT_EQ (p.getLfoCurvePoint (1, 3), 0.123f);

    EXPECT_TRUE (p.customSclText.isEmpty());
    // The KBM text at exactly 1 << 20 characters is kept whole, while the 2 MiB scale above was
    // dropped.
    EXPECT_EQ (p.customKbmText.length(), 1 << 20);
    // With the oversized scale dropped the custom tuning falls back to equal temperament.
    EXPECT_FLOAT_EQ (plainValue (p, "tuningScale"), 16.0f);
    // acquire is called before readSlot so the slot that is read holds the tuning published by the
    // restore.
    p.engine.tuning.acquire();
    // Equal temperament at A = 440 Hz: note 69 is 440 Hz and note 81, twelve steps up, is 880 Hz.
    EXPECT_NEAR (p.engine.tuning.readSlot().frequency[69], 440.0, 1e-9);
    EXPECT_NEAR (p.engine.tuning.readSlot().frequency[81], 880.0, 1e-9);

    for (const char* program : { "abc", "", "1e1", "7.0" })
    {
        SCOPED_TRACE (program);
        TinarEngineProcessor q;
        q.setCurrentProgram (9);
        auto xml = stateOf (source);
        xml->setAttribute ("currentPreset", program);
        restore (q, chunkFor (*xml));
        // Whole numbers in any notation are accepted ("1e1" gives 10, "7.0" gives 7); "abc" and ""
        // leave the earlier program 9 in place.
        EXPECT_EQ (q.getCurrentProgram(), juce::String (program) == "1e1" ? 10 : (juce::String (program) == "7.0" ? 7 : 9));
    }
}

TEST (HostState, CommaDecimalLocaleLosesNothing)
{
    // The comma locale is set for this scope only; without an installed de_DE.UTF-8 locale the
    // test is skipped.
    const ScopedCommaLocale comma;
    if (! comma.active)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/test.sh generates it)";
    // The hazard itself: JUCE's conversions follow the global locale.
    EXPECT_EQ (juce::String (3.25), "3,25");

    TinarEngineProcessor a;
    moveAwayFromDefaults (a);
    setPlainValue (a, "decaySec", 3.25f);
    setPlainValue (a, "tuningRefHz", 431.7f);
    setPlainValue (a, "satTone", -0.355f);
    a.setLfoCurvePoint (1, 2, 0.123f);
    a.setArpStepVelocity (5, 0.875f);
    const auto chunk = saveState (a);
    const auto text = chunkText (chunk);
    // Saved numbers use a decimal point regardless of the locale, as do the list values checked
    // next.
    EXPECT_NE (text.find ("<PARAM id=\"decaySec\" value=\"3.25\"/>"), std::string::npos);
    EXPECT_NE (text.find (",0.123,"), std::string::npos);

    TinarEngineProcessor b;
    restore (b, chunk);
    const auto sa = ObservableState::of (a), sb = ObservableState::of (b);
    EXPECT_EQ (sb.parameters, sa.parameters);
    EXPECT_FLOAT_EQ (b.getLfoCurvePoint (1, 2), 0.123f);
    EXPECT_FLOAT_EQ (b.getArpStepVelocity (5), 0.875f);
    EXPECT_EQ (sb.ratchets, sa.ratchets);
    EXPECT_EQ (b.customSclText, a.customSclText);
    // And what B writes is what A wrote.
    EXPECT_EQ (chunkText (saveState (b)), text);
}

TEST (HostState, HostReadsBackWhatTheProcessorHolds)
{
    // A host may leave a switch at any normalised value; it reads off (or on), and after a
    // restore or a program change the host must read exactly 0 or 1 again.
    TinarEngineProcessor reference;
    const auto chunk = saveState (reference);

    TinarEngineProcessor p;
    int n = 0;
    for (const auto& spec : kParameterSpecs)
        if (spec.kind == ParameterSpec::Kind::toggle)
            p.apvts.getParameter (spec.id)->setValueNotifyingHost ((n++ % 2) == 0 ? 0.13f : 0.87f);
    // At least six toggles have to exist for the alternation to mean anything.
    ASSERT_GT (n, 5);
    restore (p, chunk);
    // After a restore every normalised value equals the reference exactly, so the toggles are back
    // at exactly 0 or 1.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (p.apvts.getParameter (kParameterIds[i])->getValue(), reference.apvts.getParameter (kParameterIds[i])->getValue())
            << kParameterIds[i];

    // A program change writes switches of its own exactly; the three it leaves alone keep what the host set.
    p.apvts.getParameter ("fxHqMode")->setValueNotifyingHost (0.87f);
    p.apvts.getParameter ("mpeEnabled")->setValueNotifyingHost (0.13f);
    p.apvts.getParameter ("arpEnabled")->setValueNotifyingHost (0.13f);
    p.setCurrentProgram (4);
    EXPECT_EQ (p.apvts.getParameter ("fxHqMode")->getValue(), 0.87f);
    EXPECT_EQ (p.apvts.getParameter ("mpeEnabled")->getValue(), 0.13f);
    // Program 4 writes arpEnabled itself, so it reads exactly 0; fxHqMode and mpeEnabled are not
    // touched and keep the host's values.
    EXPECT_EQ (p.apvts.getParameter ("arpEnabled")->getValue(), 0.0f);
}

namespace
{
/** How often the host heard of each parameter, by the processor's index. */
struct ParameterNotices final : juce::AudioProcessorListener
{
    // One counter per parameter index; at() throws on an index outside kNumParameters instead of
    // writing past the end.
    std::vector<int> count = std::vector<int> (kNumParameters, 0);
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++count.at (static_cast<size_t> (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Values are collected in getParameters() order, which the notice test relies on to match notice
// indices and kParameterIds.
std::vector<float> hostValues (TinarEngineProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST (HostState, EachLoadTellsTheHostOnceForEachParameterItChangesAndNeverForTheOthers)
{
    // The scratch home is held for the whole test, which saves a user preset and loads it back.
    ScopedScratchHome home;
    TinarEngineProcessor p;
    ASSERT_EQ (p.getParameters().size(), kNumParameters);
    p.loadFactoryPreset (8);
    // Preset 8's state is captured first, then preset 23 is saved as a user preset, and the loop
    // starts from preset 0.
    const auto gongState = saveState (p);
    p.loadFactoryPreset (23);
    const juce::File preset23 (p.saveUserPreset ("Twenty-three"));
    ASSERT_TRUE (preset23.existsAsFile());
    p.loadFactoryPreset (0);

    struct Case
    {
        const char* what;
        std::function<void()> load;
        bool changesSome;
        std::function<void()> before = [] {};
    };
    const Case cases[] = {
        { "factory preset 8 over 0", [&] { p.loadFactoryPreset (8); }, true },
        { "factory preset 8 again", [&] { p.loadFactoryPreset (8); }, false },
        { "program 23 from the host", [&] { p.setCurrentProgram (23); }, true },
        { "restore of preset 8's state", [&] { restore (p, gongState); }, true },
        { "the same restore again", [&] { restore (p, gongState); }, false },
        { "user preset of 23", [&] { EXPECT_TRUE (p.loadUserPresetFile (preset23)); }, true },
        { "the same user preset again", [&] { EXPECT_TRUE (p.loadUserPresetFile (preset23)); }, false },
        // A switch the host left between off and on is told its exact value once.
        { "restore over a switch left at 0.13", [&] { restore (p, gongState); }, true,
          [&] { p.apvts.getParameter ("grainFreeze")->setValueNotifyingHost (0.13f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParameterNotices notices;
        // The setup step runs before the listener is attached, so its own notification is not
        // counted for the load.
        c.before();
        const auto before = hostValues (p);
        p.addListener (&notices);
        c.load();
        p.removeListener (&notices);
        const auto after = hostValues (p);
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
        {
            // Exactly one notice is expected for each parameter whose host value changed and none
            // for the others; loading the same thing twice must therefore send no notices at all.
            const int expected = before[i] != after[i] ? 1 : 0;
            changed += expected;
            EXPECT_EQ (notices.count[i], expected) << kParameterIds[i] << " " << before[i] << " -> " << after[i];
        }
        EXPECT_EQ (changed > 0, c.changesSome) << changed << " changed";
    }
}
