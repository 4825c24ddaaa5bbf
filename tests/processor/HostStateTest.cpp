#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

using namespace tinar;

namespace
{
juce::MemoryBlock saveState (TinarEngineProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TinarEngineProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** A state chunk around the given XML, the way the host stores it. */
juce::MemoryBlock chunkFor (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> stateOf (TinarEngineProcessor& p)
{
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
    EXPECT_NEAR (b.getLfoCurvePoint (0, 3), 0.123f, 1e-6); // three decimals
    EXPECT_FLOAT_EQ (b.getAdditiveBar (7), 1.5f);
    EXPECT_EQ (b.getArpStepRatchet (2), 3);
    EXPECT_FLOAT_EQ (b.getArpStepVelocity (11), 0.25f);
    EXPECT_EQ (b.customSclText, a.customSclText);
    EXPECT_EQ (b.customScaleName, "A scale");
    EXPECT_EQ (b.getCurrentPresetName(), a.getCurrentPresetName());
    EXPECT_EQ (b.getCurrentProgram(), 12);
}

TEST (HostState, ChunkLayoutIsJucesXmlWrapper)
{
    TinarEngineProcessor p;
    const auto block = saveState (p);
    ASSERT_GT (block.getSize(), 8u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ (block.getSize(), 8u + length + 1u);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TinarEngineState"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("lfo1Curve=\"0.500,0.690,0.850,0.960,1.000,"));
    EXPECT_TRUE (text.contains ("schemaVersion=\"" + juce::String (JucePlugin_VersionString) + "\""));
    EXPECT_TRUE (text.contains ("<PARAM id=\"decaySec\" value=\"3.2"));
}

TEST (HostState, ListsParseWithDefaultsAndClamps)
{
    TinarEngineProcessor p;
    p.setLfoCurvePoint (1, 5, 0.0f); // must not survive a restore that lacks the list
    auto xml = stateOf (p);
    xml->setAttribute ("lfo2Curve", "0.2,1.7");
    xml->setAttribute ("arpStepRatchet", "0,5,2");
    xml->removeAttribute ("lfo1Curve");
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
        EXPECT_EQ (p.presetChangeCounter.load(), presetCounter + 1);
    }
}

TEST (HostState, UnreadableChunksChangeNothing)
{
    TinarEngineProcessor p;
    p.apvts.getParameter ("decaySec")->setValueNotifyingHost (0.8f);
    p.setAdditiveBar (0, 0.5f);
    const float decay = p.apvts.getRawParameterValue ("decaySec")->load();
    const int stateCounter = p.stateChangeCounter.load();

    juce::XmlElement wrongRoot ("SomethingElse");
    wrongRoot.setAttribute ("lfo1Curve", "0,0,0");
    const auto wrong = chunkFor (wrongRoot);

    const auto good = saveState (p);
    auto badMagic = good;
    static_cast<uint8_t*> (badMagic.getData())[0] ^= 0xff;
    auto zeroLength = good;
    std::memset (static_cast<uint8_t*> (zeroLength.getData()) + 4, 0, 4);
    auto topBit = good;
    static_cast<uint8_t*> (topBit.getData())[7] |= 0x80;
    juce::MemoryBlock truncated (good.getData(), 8);
    juce::MemoryBlock notXml;
    {
        juce::XmlElement dummy ("x");
        juce::AudioProcessor::copyXmlToBinary (dummy, notXml);
        static_cast<char*> (notXml.getData())[8] = '#';
    }

    const std::array<const juce::MemoryBlock*, 6> bad { &wrong, &badMagic, &zeroLength, &topBit, &truncated, &notXml };
    for (const auto* block : bad)
    {
        restore (p, *block);
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("decaySec")->load(), decay);
        EXPECT_FLOAT_EQ (p.getAdditiveBar (0), 0.5f);
        EXPECT_EQ (p.stateChangeCounter.load(), stateCounter);
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.stateChangeCounter.load(), stateCounter);
}
