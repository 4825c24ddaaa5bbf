// The processor's own 10 Hz tuning refresh, for while no editor runs one.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tinar
{

/**
    Calls `refresh` ten times a second on the message thread while active, so tuning
    parameters moved by the host, automation or a headless render reach the notes without an
    editor. The callback takes the same message-side lock as the work it starts.
*/
class TuningRefreshTimer : private juce::Timer
{
public:
    explicit TuningRefreshTimer (std::function<void()> refreshCall) : refresh (std::move (refreshCall)) {}
    ~TuningRefreshTimer() override { stopTimer(); }

    void setActive (bool active)
    {
        if (active)
            startTimerHz (kRefreshHz);
        else
            stopTimer();
    }

    bool isActive() const noexcept { return isTimerRunning(); }

private:
    static constexpr int kRefreshHz = 10;

    void timerCallback() override { refresh(); }

    std::function<void()> refresh;
};

} // namespace tinar
