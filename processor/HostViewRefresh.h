// Brings the host's view of the parameters and the program up to date from the message thread.
#pragma once

#include "engine/ParameterTable.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace tinar
{

class TinarEngineProcessor;

/**
 * A program change or state restore made on a thread other than the message thread reaches the
 * host's side only partly: JUCE passes parameter changes and program notices to the host from
 * the message thread alone. This repeats them there once the call is over: the values the call
 * left, then the program notice. A parameter that moved again in between is not repeated, so a
 * late refresh never takes back a newer change.
 */
class HostViewRefresh : private juce::AsyncUpdater
{
public:
    explicit HostViewRefresh (TinarEngineProcessor& processorToRefresh) : processor (processorToRefresh) {}
    ~HostViewRefresh() override { cancelPendingUpdate(); }

    /** Any thread but the audio thread: notes the current values and schedules the refresh. */
    void request();

private:
    void handleAsyncUpdate() override;

    TinarEngineProcessor& processor;
    std::array<std::atomic<float>, kNumParameters> valuesToRepeat {};
};

} // namespace tinar
