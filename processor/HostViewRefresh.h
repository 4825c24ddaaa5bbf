// Brings the host's view of the parameters and the program up to date from the message thread.
#pragma once

#include <juce_events/juce_events.h>

namespace tinar
{

class TinarEngineProcessor;

/**
 * A program change or state restore made on a thread other than the message thread reaches the
 * host's side only partly: JUCE passes parameter changes and program notices to the host from
 * the message thread alone. This repeats them there once the call is over: every parameter's
 * current value, then the program notice.
 */
class HostViewRefresh : private juce::AsyncUpdater
{
public:
    explicit HostViewRefresh (TinarEngineProcessor& processorToRefresh) : processor (processorToRefresh) {}
    ~HostViewRefresh() override { cancelPendingUpdate(); }

    /** Any thread: schedules the refresh on the message thread. */
    void request() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override;

    TinarEngineProcessor& processor;
};

} // namespace tinar
