// Tells the host from the message thread that the program changed.
#pragma once

#include <juce_events/juce_events.h>

namespace tinar
{

class TinarEngineProcessor;

/**
 * JUCE passes program notices to the host from the message thread alone. A restore made on
 * another thread has its notice sent from there once the call is over. No parameter value is
 * repeated: the host reads the values back itself as part of a restore, and a repeat arriving
 * later could only take back what the host set since.
 *
 * Threads: `request` on any thread; the notice on the message thread.
 */
class HostViewRefresh : private juce::AsyncUpdater
{
public:
    explicit HostViewRefresh (TinarEngineProcessor& processorToRefresh) : processor (processorToRefresh) {}
    ~HostViewRefresh() override { cancelPendingUpdate(); }

    /** Schedules the program notice on the message thread. */
    void request() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override;

    TinarEngineProcessor& processor;
};

} // namespace tinar
