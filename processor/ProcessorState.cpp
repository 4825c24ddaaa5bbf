// The host state chunk: the parameter tree plus the extra properties that have no parameter.
#include "processor/TinarEngineProcessor.h"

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
        text << juce::String (values[i].load (std::memory_order_relaxed), 3);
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

juce::StringArray splitAtCommas (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", "");
    return pieces;
}
} // namespace

/** Fills 16 floats from a comma-separated list, clamped to lo..hi; missing entries take the defaults. */
void parseFloatList16 (const juce::String& text, float* dest, const float* defaults, float lo, float hi)
{
    if (text.isEmpty())
    {
        std::copy (defaults, defaults + kListSize, dest);
        return;
    }
    const auto pieces = splitAtCommas (text);
    for (int i = 0; i < kListSize; ++i)
        dest[i] = i < pieces.size() ? std::clamp (pieces[i].trimStart().getFloatValue(), lo, hi) : defaults[i];
}

void TinarEngineProcessor::storeExtraStateInTree()
{
    const juce::ScopedLock sl (messageSideLock);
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
    state.setProperty ("currentPreset", currentProgram, nullptr);
    state.setProperty ("schemaVersion", kPluginVersionText, nullptr);
}

void TinarEngineProcessor::loadExtraStateFromTree()
{
    const juce::ScopedLock sl (messageSideLock);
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

    const auto ratchetText = state.getProperty ("arpStepRatchet").toString();
    const auto ratchets = splitAtCommas (ratchetText);
    for (int i = 0; i < kListSize; ++i)
    {
        const int count = (ratchetText.isNotEmpty() && i < ratchets.size()) ? std::clamp (ratchets[i].getIntValue(), 1, 3) : 1;
        arpStepRatchets[static_cast<size_t> (i)].store (static_cast<uint8_t> (count), std::memory_order_relaxed);
    }

    customSclText = state.getProperty ("customSclText").toString();
    customKbmText = state.getProperty ("customKbmText").toString();
    customTunText = state.getProperty ("customTunText").toString();
    customScaleName = state.getProperty ("customScaleName").toString();

    const auto name = state.getProperty ("presetName").toString();
    if (name.isNotEmpty())
        currentPresetName = name;
    else if (! state.hasProperty ("schemaVersion"))
        currentPresetName = "Imported 2.7.4";

    if (state.hasProperty ("currentPreset"))
    {
        const int program = static_cast<int> (state.getProperty ("currentPreset"));
        if (program >= 0 && program < kNumPrograms)
            currentProgram = program;
    }

    midiModWheel.store (-1.0f, std::memory_order_relaxed);
    modWheelParamAtCc.store (-1.0f, std::memory_order_relaxed);
    ++stateChangeCounter;
    ++presetChangeCounter;
    updateTuning();
}

void TinarEngineProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (messageSideLock);
    storeExtraStateInTree();
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TinarEngineProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (messageSideLock);
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    apvts.replaceState (tree);
    loadExtraStateFromTree();
    programZeroGuardUntilMs = millisecondClock() + kProgramZeroGuardMs;
    notifyHostProgramChanged();
}

} // namespace tinar
