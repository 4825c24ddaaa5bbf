// Imports Scala and AnaMark tuning files into the processor's custom tuning, and resets it.
#include "processor/TinarEngineProcessor.h"

#include "platform/SmallFileReading.h"
#include "tuning/AnaMarkTuning.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningScaleId.h"
#include "tuning/TuningText.h"

#include <string>

namespace tinar
{

namespace
{
/** The bytes of a tuning file; a FIFO or device named like one is refused without blocking. */
bool readTuningFileBytes (const juce::File& file, std::string& bytes, juce::String& reason)
{
    // readSmallRegularFile caps the read at kMaxTuningFileBytes and sorts the outcome into four
    // cases. Only `ok` returns true. Each other case writes the text the editor will show into
    // `reason` and falls through to return false.
    switch (platform::readSmallRegularFile (file, static_cast<size_t> (kMaxTuningFileBytes), bytes))
    {
        case platform::SmallFileRead::ok: return true;
        case platform::SmallFileRead::notRegularFile: reason = "not a regular file"; break;
        case platform::SmallFileRead::tooLarge: reason = "file larger than 1 MiB"; break;
        case platform::SmallFileRead::unreadable: reason = "file unreadable"; break;
    }
    return false;
}
} // namespace

// The reason is written under messageSideLock so that getLastTuningImportError, called from
// another thread, never reads a half-written string. juce::CriticalSection is reentrant, so
// importTuningFile can call this while its StateTreeLock holds the same lock. It always returns
// false, so callers can write `return failTuningImport (...)`.
bool TinarEngineProcessor::failTuningImport (const juce::String& reason)
{
    const juce::ScopedLock sl (messageSideLock);
    lastTuningImportError = reason;
    return false;
}

void TinarEngineProcessor::notifyHostStateChanged()
{
    // With no MessageManager, or from any other thread, this does nothing at all.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true));
}

bool TinarEngineProcessor::importTuningFile (const juce::File& file)
{
    // The extension is lowercased first, so ".SCL" or ".Tun" is accepted too.
    const auto extension = file.getFileExtension().toLowerCase();
    const bool isScale = extension == ".scl", isMapping = extension == ".kbm", isTuning = extension == ".tun";
    if (! (isScale || isMapping || isTuning))
        return failTuningImport ("not a .scl, .kbm or .tun file");

    std::string bytes;
    juce::String reason;
    if (! readTuningFileBytes (file, bytes, reason))
        return failTuningImport (reason);

    // The file is read before the lock: a slow disk never holds up the message thread.
    const StateTreeLock lock (messageSideLock);
    // What is stored is exactly what was parsed, so every later rebuild reads it the same way.
    const auto decoded = decodeTuningFileBytes (bytes);
    const auto text = juce::String::fromUTF8 (decoded.data(), static_cast<int> (decoded.size()));
    const auto parsedText = text.toStdString();
    // This checks the text after decoding and re-encoding. A file whose bytes decode to nothing is
    // refused here, before any parser sees it.
    if (parsedText.empty())
        return failTuningImport ("file is empty");

    std::string why;
    if (isScale)
    {
        // Each branch parses into a throwaway object only to validate the text; updateTuning
        // parses the stored text again. A ".scl" and a ".tun" exclude each other: the newer one
        // clears the other, because the rebuild prefers ".tun" whenever both are present.
        Scale scale;
        if (! parseScalaScale (parsedText, scale, &why))
            return failTuningImport (why);
        customSclText = text;
        customTunText.clear();
    }
    else if (isTuning)
    {
        TuningTable table;
        if (! parseAnaMarkTuning (parsedText, table, &why))
            return failTuningImport (why);
        customTunText = text;
        customSclText.clear();
    }
    else
    {
        KeyboardMapping mapping;
        if (! parseKeyboardMapping (parsedText, mapping, &why))
            return failTuningImport (why);
        // A mapping is kept alongside whichever scale text is stored and clears neither. The
        // rebuild applies it to ".scl" and built-in scales, but never to a ".tun".
        customKbmText = text;
    }

    // The error is cleared only after a parse succeeded. Every failure before this point leaves
    // all three texts and the parameters untouched.
    lastTuningImportError.clear();
    // A ".kbm" alone keeps the current scale parameter and its name. A scale or tuning file
    // switches the parameter to custom and takes its name from the file, e.g. "bohlen.scl" becomes
    // "bohlen".
    if (! isMapping)
    {
        customScaleName = file.getFileNameWithoutExtension();
        setParameterNotifyingHost (ParamIndex::tuningScale, static_cast<float> (TuningScaleId::custom));
    }
    // The table is rebuilt from the new texts, the tree then stores them so a saved project
    // carries them, and the host is told the project changed.
    updateTuning();
    storeExtraStateInTree();
    notifyHostStateChanged();
    return true;
}

juce::String TinarEngineProcessor::getLastTuningImportError() const
{
    const juce::ScopedLock sl (messageSideLock);
    return lastTuningImportError;
}

// This clears the ".kbm" as well, so updateTuning takes the plain 12-TET fill at 440 Hz. Each
// parameter is only pushed to the host if its value actually changes.
void TinarEngineProcessor::resetTuning()
{
    const StateTreeLock lock (messageSideLock);
    customSclText.clear();
    customKbmText.clear();
    customTunText.clear();
    customScaleName.clear();
    setParameterNotifyingHost (ParamIndex::tuningScale, static_cast<float> (TuningScaleId::tet12));
    setParameterNotifyingHost (ParamIndex::tuningRefHz, 440.0f);
    setParameterNotifyingHost (ParamIndex::tuningRoot, 0.0f);
    updateTuning();
    storeExtraStateInTree();
    notifyHostStateChanged();
}

} // namespace tinar
