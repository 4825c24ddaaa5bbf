// Saving and loading the current sound as a user preset file.
#include "processor/TinarEngineProcessor.h"

#include "presets/UserPresetFiles.h"

namespace tinar
{

// Under the message-side lock, stores the extra state in the tree before writing, so the file
// carries both parameters and that state; returns what writePresetFile returns.
juce::String TinarEngineProcessor::saveUserPreset (const juce::String& name)
{
    const StateTreeLock lock (messageSideLock);
    currentPresetName = makePresetFileName (name);
    ++presetChangeCounter;
    storeExtraStateInTree();
    return writePresetFile (currentPresetName, apvts);
}

bool TinarEngineProcessor::loadUserPresetFile (const juce::File& file)
{
    const StateTreeLock lock (messageSideLock);
    // A failed load stops the sound all the same.
    setParameterNotifyingHost (ParamIndex::modalFreeze, 0.0f);
    // Set before the read, so the reset is requested even when reading fails and false is
    // returned.
    resetRequested = true;

    if (! readPresetFileIntoState (file, apvts))
        return false;

    // The host values are aligned and the extra state restored only after a successful read, since
    // both rely on the new tree contents.
    alignHostValues();
    loadExtraStateFromTree();
    if (currentPresetName.isEmpty())
        currentPresetName = file.getFileNameWithoutExtension();
    // Sets the deadline of the program-zero guard to kProgramZeroGuardMs from now.
    programZeroGuardUntilMs = millisecondClock() + kProgramZeroGuardMs;
    ++presetChangeCounter;
    // The counter is bumped before the host is told, so anything reacting to the notification sees
    // the new count.
    notifyHostProgramChanged();
    return true;
}

void TinarEngineProcessor::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (messageSideLock);
    currentPresetName = name;
    ++presetChangeCounter;
}

} // namespace tinar
