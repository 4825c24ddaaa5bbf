// The host state chunk: the parameter tree plus the extra properties that have no parameter.
#include "processor/TinarEngineProcessor.h"

#include "presets/StateMigration.h"
#include "presets/StateText.h"
#include "presets/StateXml.h"
#include "tuning/TuningText.h"

#include <optional>

namespace tinar
{

namespace
{
constexpr int kListSize = 16;

juce::String formatFloatList (const std::array<std::atomic<float>, kListSize>& values)
{
    juce::String text;
    for (size_t i = 0; i < kListSize; ++i)
    {
        if (i > 0)
            text << ",";
        text << formatFixed3 (values[i].load (std::memory_order_relaxed));
    }
    return text;
}

juce::String formatRatchets (const std::array<std::atomic<uint8_t>, kListSize>& values)
{
    juce::String text;
    for (size_t i = 0; i < kListSize; ++i)
    {
        if (i > 0)
            text << ",";
        text << juce::String (static_cast<int> (values[i].load (std::memory_order_relaxed)));
    }
    return text;
}

/** The name a restored tree gives the sound: its own, a fixed one for states older than names, else `current`. */
juce::String restoredPresetName (const juce::ValueTree& state, const juce::String& current)
{
    const auto name = state.getProperty ("presetName").toString();
    if (name.isNotEmpty())
        return name;
    if (! state.hasProperty ("schemaVersion"))
        return "Imported 2.7.4";
    return current;
}

/** The factory program a restored tree names, when it names one. */
std::optional<int> restoredProgram (const juce::ValueTree& state)
{
    if (const auto program = readStateWholeNumber (state.getProperty ("currentPreset")))
        if (*program >= 0 && *program < kNumPrograms)
            return program;
    return std::nullopt;
}

/** A restored custom tuning text; one longer than an import could have made counts as empty. */
juce::String readTuningText (const juce::ValueTree& state, const char* key)
{
    auto text = state.getProperty (key).toString();
    if (static_cast<std::uintmax_t> (text.length()) > kMaxTuningFileBytes)
        return {};
    return text;
}
} // namespace

void TinarEngineProcessor::storeExtraStateInTree()
{
    const StateTreeLock lock (messageSideLock);
    auto& state = apvts.state;
    state.setProperty ("lfo1Curve", formatFloatList (lfo1Curve), nullptr);
    state.setProperty ("lfo2Curve", formatFloatList (lfo2Curve), nullptr);
    state.setProperty ("additiveBars", formatFloatList (additiveBars), nullptr);
    state.setProperty ("arpStepVel", formatFloatList (arpStepVelocities), nullptr);
    state.setProperty ("arpStepRatchet", formatRatchets (arpStepRatchets), nullptr);
    state.setProperty ("customSclText", customSclText, nullptr);
    state.setProperty ("customKbmText", customKbmText, nullptr);
    state.setProperty ("customTunText", customTunText, nullptr);
    state.setProperty ("customScaleName", customScaleName, nullptr);
    state.setProperty ("presetName", currentPresetName, nullptr);
    state.setProperty ("currentPreset", currentProgram.load(), nullptr);
    state.setProperty ("schemaVersion", kPluginVersionText, nullptr);
}

void TinarEngineProcessor::loadExtraStateFromTree()
{
    const StateTreeLock lock (messageSideLock);
    const auto& state = apvts.state;
    const SoundParams defaults;

    const auto readList = [&state] (const char* key, std::array<std::atomic<float>, kListSize>& dest,
                                    const float* defaultValues, float lo, float hi) {
        float values[kListSize];
        parseFloatList16 (state.getProperty (key).toString(), values, defaultValues, lo, hi);
        for (size_t i = 0; i < kListSize; ++i)
            dest[i].store (values[i], std::memory_order_relaxed);
    };
    readList ("lfo1Curve", lfo1Curve, defaults.lfo1.curve, 0.0f, 1.0f);
    readList ("lfo2Curve", lfo2Curve, defaults.lfo2.curve, 0.0f, 1.0f);
    readList ("additiveBars", additiveBars, defaults.model.additiveBars, 0.0f, 2.0f);
    readList ("arpStepVel", arpStepVelocities, defaults.arp.stepVel, 0.0f, 1.0f);

    uint8_t ratchets[kListSize];
    parseRatchetList16 (state.getProperty ("arpStepRatchet").toString(), ratchets);
    for (size_t i = 0; i < kListSize; ++i)
        arpStepRatchets[i].store (ratchets[i], std::memory_order_relaxed);

    customSclText = readTuningText (state, "customSclText");
    customKbmText = readTuningText (state, "customKbmText");
    customTunText = readTuningText (state, "customTunText");
    customScaleName = state.getProperty ("customScaleName").toString();

    currentPresetName = restoredPresetName (state, currentPresetName);
    if (const auto program = restoredProgram (state))
        currentProgram = *program;

    midiModWheel.store (-1.0f, std::memory_order_relaxed);
    modWheelParamAtCc.store (-1.0f, std::memory_order_relaxed);
    ++stateChangeCounter;
    ++presetChangeCounter;
    updateTuning();
}

void TinarEngineProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const StateTreeLock lock (messageSideLock);
    storeExtraStateInTree();
    writeStateChunk (apvts.copyState(), destData);
}

void TinarEngineProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const StateTreeLock lock (messageSideLock);
    const auto xml = readStateChunk (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A state of another program or preset replaces the ringing notes as a program change does:
    // they fade out on the parameters they have, so the request goes up before the first moves.
    // The same sound restored (an undo, a state sent again) goes on ringing and takes the values.
    const auto restored = migrateState (tree, *this);
    if (restoredPresetName (restored, currentPresetName) != currentPresetName
        || restoredProgram (restored).value_or (currentProgram) != currentProgram)
        newSoundRequested = true;

    // Installing the tree tells the host of each parameter whose value it changes, on this thread.
    apvts.replaceState (restored);
    alignHostValues();
    loadExtraStateFromTree();
    programZeroGuardUntilMs = millisecondClock() + kProgramZeroGuardMs;
    notifyHostProgramChanged();
}

void TinarEngineProcessor::alignHostValues()
{
    // A host may hold a value the parameter never took (0.13 for a switch reads as off) and that
    // the restored plain value leaves alone; after a restore it reads back exactly what the
    // processor holds. Every other parameter was told already, or did not change.
    for (int i = 0; i < kNumParameters; ++i)
        setParameterNotifyingHost (i, readParameter (i));
}

void TinarEngineProcessor::setParameterNotifyingHost (int index, float plainValue)
{
    // Within this of the current value the parameter holds the same plain value already.
    constexpr float kSameValue = 1.0e-6f;
    auto* parameter = apvts.getParameter (kParameterIds[index]);
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1 (plainValue);
    if (std::abs (parameter->getValue() - normalised) > kSameValue)
        parameter->setValueNotifyingHost (normalised);
}

} // namespace tinar
