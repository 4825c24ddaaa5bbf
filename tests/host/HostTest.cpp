// Loads the built VST3 bundle through JUCE's VST3 hosting and checks it as a host sees it.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::String bundlePath;

struct HostedPlugin
{
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    HostedPlugin()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat vst3;
        vst3.findAllTypesForFile (found, bundlePath);
        if (found.isEmpty())
            return;
        description = *found[0];
        juce::String error;
        instance = formats.createPluginInstance (description, 48000.0, 512, error);
    }

    /** The plug-in's own parameters: everything before the client's bypass, program and MIDI CC parameters. */
    juce::Array<juce::AudioProcessorParameter*> ownParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> own;
        for (auto* p : instance->getParameters())
        {
            const auto name = p->getName (100);
            if (name == "Bypass" || name == "Program" || name.startsWith ("MIDI CC"))
                continue;
            own.add (p);
        }
        return own;
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* p : ownParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }
};

/** Lets the plug-in's own message thread deliver queued parameter changes; true once `condition` holds. */
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** The XML document inside the plug-in's state chunk (magic, length, text). */
std::unique_ptr<juce::XmlElement> stateXml (juce::AudioPluginInstance& proc)
{
    // The hosting layer wraps the component's chunk as base64 in a document of its own.
    juce::MemoryBlock hostState;
    proc.getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return {};
    if (chunk.getSize() < 9)
        return {};
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > chunk.getSize() - 8)
        return {};
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (length)));
}

double paramValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    return -1.0;
}

HostedPlugin& plugin()
{
    static HostedPlugin hosted;
    return hosted;
}

// Names and plain defaults of a few parameters spread over the layout, read back through the host.
struct NamedDefault
{
    int index;
    const char* name;
    const char* defaultText;
};
} // namespace

TEST (Vst3Host, IdentityAndBuses)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr) << "could not load " << bundlePath;
    EXPECT_EQ (p.description.name, "Kivra Tinar");
    EXPECT_EQ (p.description.manufacturerName, "Kivra Studio");
    EXPECT_EQ (p.description.version, "2.7.5");
    EXPECT_TRUE (p.description.isInstrument);
    EXPECT_TRUE (p.description.category.contains ("Instrument"));
    EXPECT_TRUE (p.description.category.contains ("Synth"));

    auto& proc = *p.instance;
    ASSERT_EQ (proc.getBusCount (true), 1);
    ASSERT_EQ (proc.getBusCount (false), 1);
    EXPECT_EQ (proc.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (proc.getBus (true, 0)->getNumberOfChannels(), 2);
    EXPECT_EQ (proc.getBus (false, 0)->getNumberOfChannels(), 2);
    EXPECT_TRUE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_EQ (proc.getLatencySamples(), 0);
    EXPECT_NEAR (proc.getTailLengthSeconds(), 3.2, 1e-3);
}

TEST (Vst3Host, ParametersInLayoutOrderWithDefaults)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    const auto own = p.ownParameters();
    ASSERT_EQ (own.size(), 131);

    const NamedDefault samples[] = {
        { 0, "Harmonic Profile", "Steelpan 1:2:2:4" },
        { 18, "Decay (s)", "3.20" },
        { 35, "Modal Freeze", "Off" },
        { 67, "Tuning Scale", "12-TET (Standard)" },
        { 70, "MPE Mode", "On" },
        { 71, "MPE Bend Range", "+/-48 st" },
        { 92, "Delay Feedback", "0.380" },
        { 124, "Arp Division", "1/16" },
        { 130, "Arp Humanize", "0.250" },
    };
    for (const auto& s : samples)
    {
        SCOPED_TRACE (s.name);
        auto* param = own[s.index];
        EXPECT_EQ (param->getName (100), s.name);
        EXPECT_EQ (param->getText (param->getDefaultValue(), 100), s.defaultText);
        EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1e-6);
    }
}

TEST (Vst3Host, ProgramsAndProgramChange)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;
    ASSERT_EQ (proc.getNumPrograms(), 100);
    EXPECT_EQ (proc.getProgramName (0), "Steel Drum (Classic)");
    EXPECT_EQ (proc.getProgramName (8), "Tam-Tam Gong");
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (proc.getProgramName (i).isNotEmpty()) << i;
    EXPECT_EQ (proc.getCurrentProgram(), 0);

    proc.setCurrentProgram (8);
    EXPECT_EQ (proc.getCurrentProgram(), 8);
    // Tam-Tam Gong is built on profile 4; a preset load also writes the preset base (decay 3 s).
    // What the plug-in wrote into its parameters shows in the state it hands the host.
    const auto state = stateXml (proc);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (paramValue (*state, "profile"), 4.0);
    EXPECT_EQ (paramValue (*state, "decaySec"), 3.0);
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Tam-Tam Gong");
}

TEST (Vst3Host, StateRoundTripAndBadChunk)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;

    auto* decay = p.parameterNamed ("Decay (s)");
    auto* mode = p.parameterNamed ("Arp Mode");
    ASSERT_NE (decay, nullptr);
    ASSERT_NE (mode, nullptr);
    decay->setValueNotifyingHost (0.75f);
    mode->setValueNotifyingHost (1.0f);
    const float savedDecay = decay->getValue();

    juce::MemoryBlock saved;
    proc.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 8u);

    decay->setValueNotifyingHost (0.1f);
    mode->setValueNotifyingHost (0.0f);

    // An unreadable chunk changes nothing.
    const char garbage[] = "not a state chunk at all";
    proc.setStateInformation (garbage, static_cast<int> (sizeof (garbage)));
    EXPECT_NEAR (decay->getValue(), 0.1f, 1e-6);

    proc.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (decay->getValue(), savedDecay, 1e-4);
    EXPECT_EQ (mode->getCurrentValueAsText(), "Strum Down");
    EXPECT_EQ (proc.getCurrentProgram(), 8);

    // Within the minute after a restore a host request for program 0 does not overwrite the restored sound.
    proc.setCurrentProgram (0);
    EXPECT_NEAR (decay->getValue(), savedDecay, 1e-4);
}

TEST (Vst3Host, MessageSideCallsFromTheHostThreadStayConsistent)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;
    // The host's thread is not the plug-in's message thread: program changes and state calls
    // arriving here race the plug-in's own timers; they must neither crash nor tear.
    juce::MemoryBlock state;
    for (int round = 0; round < 40; ++round)
    {
        proc.setCurrentProgram (1 + (round % 20));
        proc.getStateInformation (state);
        proc.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (proc.getCurrentProgram(), 1 + (round % 20));
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: TinarHostTest <path to Kivra Tinar.vst3>\n");
        return 2;
    }
    bundlePath = juce::String (argv[1]);
    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    plugin().instance.reset();
    return result;
}
