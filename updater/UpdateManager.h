// The online updater: owns the worker thread on which update commands run.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace tinar
{

class UpdateManager
{
public:
    UpdateManager();
    ~UpdateManager();

    /** Runs one pending command per start and ends; created with the manager, started only on demand. */
    class WorkerThread : public juce::Thread
    {
    public:
        explicit WorkerThread (UpdateManager& ownerToUse);
        void run() override;

    private:
        UpdateManager& owner;
    };

    /** Monotonic counter the editor polls; moves after every change it should see. */
    int getChangeCounter() const noexcept { return changeCounter.load(); }

private:
    static constexpr int kStopTimeoutMs = 3500;

    juce::CriticalSection lock;
    std::atomic<bool> cancelRequested { false };
    std::atomic<int> changeCounter { 1 };
    WorkerThread worker { *this };

    JUCE_DECLARE_NON_COPYABLE (UpdateManager)
};

} // namespace tinar
