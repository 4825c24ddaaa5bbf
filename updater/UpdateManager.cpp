#include "updater/UpdateManager.h"

namespace tinar
{

UpdateManager::WorkerThread::WorkerThread (UpdateManager& ownerToUse)
    : juce::Thread ("KivraTinarUpdater"), owner (ownerToUse)
{
}

void UpdateManager::WorkerThread::run()
{
    // No command is issued until the update check joins; the thread is never started before then.
    juce::ignoreUnused (owner);
}

UpdateManager::UpdateManager() = default;

UpdateManager::~UpdateManager()
{
    cancelRequested = true;
    worker.signalThreadShouldExit();
    worker.stopThread (kStopTimeoutMs);
}

} // namespace tinar
