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

/** Delivers this (the message) thread's queued messages and timer callbacks for about `ms` milliseconds. */
inline void runMessageLoopFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace tinar::test
