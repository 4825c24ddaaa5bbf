// Runs JUCE's message loop for a while in test programs that link the plug-in's code, where
// runDispatchLoopUntil is compiled out of the modules.
#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of its message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tinar::test
{

/**
 * Delivers this (the message) thread's queued messages and timer callbacks until `condition`
 * holds; false when `timeoutMs` passed first. Generous by default, for busy 2-core machines.
 */
template <typename Condition>
bool runMessageLoopUntil (Condition&& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Delivers this (the message) thread's queued messages and timer callbacks for about `ms` milliseconds. */
inline void runMessageLoopFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace tinar::test
