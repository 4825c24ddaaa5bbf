// The updater's small settings file: when the last valid reply came, which version was dismissed.
#include "platform/PlatformFiles.h"
#include "updater/BoundedJson.h"
#include "updater/UpdateManager.h"

namespace tinar
{

juce::String UpdateManager::getCurrentVersion()
{
    return "2.7.5";
}

juce::File UpdateManager::getSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("KIVRA").getChildFile ("kivra-tinar").getChildFile ("settings.json");
}

juce::CriticalSection& UpdateManager::getSettingsLock()
{
    // One function-local lock is shared by every caller. readSettings and writeSettings do not
    // take it themselves, so a read-modify-write must hold it across both.
    static juce::CriticalSection settingsLock;
    return settingsLock;
}

void UpdateManager::readSettings (juce::int64& lastCheckedTimestamp, juce::String& dismissedVersion)
{
    // Reset first, so an unreadable file, a non-object or a missing key each leave 0 and an empty
    // version.
    lastCheckedTimestamp = 0;
    dismissedVersion.clear();

    juce::var settings;
    if (! BoundedJson::parseFile (getSettingsFile(), settings))
        return;

    const auto* object = settings.getDynamicObject();
    if (object == nullptr)
        return;

    if (object->hasProperty ("lastCheckedTimestamp"))
        lastCheckedTimestamp = BoundedJson::toInt64 (object->getProperty ("lastCheckedTimestamp"));

    juce::String dismissed;
    if (BoundedJson::getText (settings, "dismissedVersion", dismissed))
        dismissedVersion = dismissed.trim();
}

bool UpdateManager::writeSettings (juce::int64 lastCheckedTimestamp, const juce::String& dismissedVersion)
{
    // Private whatever the umask: whoever may write the folder can rewrite the settings.
    const auto named = getSettingsFile().getParentDirectory();
    // The two folder levels are created as private below the application data directory. An empty
    // File means that failed, and nothing is written.
    const auto folder = platform::makePrivateFolder (named.getParentDirectory().getParentDirectory(),
                                                     { named.getParentDirectory().getFileName(), named.getFileName() });
    if (folder == juce::File())
        return false;
    const auto file = folder.getChildFile (getSettingsFile().getFileName());

    auto* object = new juce::DynamicObject();
    // The var holds the new DynamicObject by reference count, so it is released when settings goes
    // out of scope.
    const juce::var settings (object);
    object->setProperty ("lastCheckedTimestamp", lastCheckedTimestamp);
    object->setProperty ("dismissedVersion", dismissedVersion);

    // JUCE's writer ends lines with CRLF already; the conversion keeps them so if that changes.
    const auto text = juce::JSON::toString (settings).replace ("\r\n", "\n").replace ("\n", "\r\n").toStdString();
    return platform::writePrivateFile (file, text.data(), text.size());
}

void UpdateManager::clearDismissedVersion()
{
    const juce::ScopedLock sl (getSettingsLock());
    juce::int64 lastChecked = 0;
    juce::String dismissed;
    readSettings (lastChecked, dismissed);

    // The file is rewritten only when a version was dismissed, and the last-checked time read just
    // before is written back unchanged.
    if (dismissed.isNotEmpty())
        writeSettings (lastChecked, {});
}

} // namespace tinar
