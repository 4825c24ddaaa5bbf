// Imports Scala and AnaMark tuning files into the processor's custom tuning, and resets it.
#include "processor/TinarEngineProcessor.h"

#include "tuning/AnaMarkTuning.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningScaleId.h"
#include "tuning/TuningText.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace tinar
{

namespace
{
/**
    The bytes of a regular file of at most kMaxTuningFileBytes, reading no further than one byte
    past the cap. Anything else (a directory, a FIFO, a device) is refused before it is opened,
    so a pipe named like a tuning file cannot block the caller.
*/
bool readSmallRegularFile (const juce::File& file, std::string& bytes, juce::String& reason)
{
    const std::filesystem::path path (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8()));
    std::error_code error;
    if (! std::filesystem::is_regular_file (std::filesystem::status (path, error)) || error)
    {
        reason = "not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size (path, error);
    if (error)
    {
        reason = "file unreadable";
        return false;
    }
    if (size > kMaxTuningFileBytes)
    {
        reason = "file larger than 1 MiB";
        return false;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        reason = "file unreadable";
        return false;
    }
    // The file may have grown since its size was read: one byte past the cap tells.
    bytes.resize (static_cast<size_t> (kMaxTuningFileBytes) + 1);
    size_t got = 0;
    while (got < bytes.size())
    {
        const int n = in.read (bytes.data() + got, static_cast<int> (bytes.size() - got));
        if (n <= 0)
            break;
        got += static_cast<size_t> (n);
    }
    if (got > kMaxTuningFileBytes)
    {
        reason = "file larger than 1 MiB";
        return false;
    }
    bytes.resize (got);
    return true;
}
} // namespace

bool TinarEngineProcessor::failTuningImport (const juce::String& reason)
{
    lastTuningImportError = reason;
    return false;
}

void TinarEngineProcessor::notifyHostStateChanged()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true));
}

bool TinarEngineProcessor::importTuningFile (const juce::File& file)
{
    const juce::ScopedLock sl (messageSideLock);
    const auto extension = file.getFileExtension().toLowerCase();
    const bool isScale = extension == ".scl", isMapping = extension == ".kbm", isTuning = extension == ".tun";
    if (! (isScale || isMapping || isTuning))
        return failTuningImport ("not a .scl, .kbm or .tun file");

    std::string bytes;
    juce::String reason;
    if (! readSmallRegularFile (file, bytes, reason))
        return failTuningImport (reason);

    // What is stored is exactly what was parsed, so every later rebuild reads it the same way.
    const auto decoded = decodeTuningFileBytes (bytes);
    const auto text = juce::String::fromUTF8 (decoded.data(), static_cast<int> (decoded.size()));
    const auto parsedText = text.toStdString();
    if (parsedText.empty())
        return failTuningImport ("file is empty");

    std::string why;
    if (isScale)
    {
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
        customKbmText = text;
    }

    lastTuningImportError.clear();
    if (! isMapping)
    {
        customScaleName = file.getFileNameWithoutExtension();
        setParameterNotifyingHost (kParameterIds[ParamIndex::tuningScale], static_cast<float> (TuningScaleId::custom));
    }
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

void TinarEngineProcessor::resetTuning()
{
    const juce::ScopedLock sl (messageSideLock);
    customSclText.clear();
    customKbmText.clear();
    customTunText.clear();
    customScaleName.clear();
    setParameterNotifyingHost (kParameterIds[ParamIndex::tuningScale], static_cast<float> (TuningScaleId::tet12));
    setParameterNotifyingHost (kParameterIds[ParamIndex::tuningRefHz], 440.0f);
    setParameterNotifyingHost (kParameterIds[ParamIndex::tuningRoot], 0.0f);
    updateTuning();
    storeExtraStateInTree();
    notifyHostStateChanged();
}

} // namespace tinar
