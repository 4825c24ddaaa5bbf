// The release download.
#include "updater/UpdateManager.h"

namespace tinar
{

void UpdateManager::runDownloadAndInstall()
{
    // Downloading comes with its own change; until then an accepted release stays on offer.
    {
        const juce::ScopedLock sl (lock);
        snapshot->state = UpdateState::failed;
        snapshot->statusText = "Downloading updates is not available in this build";
    }
    changed();
}

} // namespace tinar
