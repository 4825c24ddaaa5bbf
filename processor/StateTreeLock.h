// The one lock that every user of the processor's state tree holds.
#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace tinar
{

/**
 * The state tree (`apvts.state`), the listeners JUCE keeps on it and the processor's message-side
 * members belong to the plug-in's message thread: JUCE's parameter tree flushes its values into
 * the tree from a timer there, and the editor and the processor's own timers run there. A host
 * calls in on threads of its own; such a call stops the message thread with the message manager's
 * lock before it touches any of that and holds it to its end, and the message-side lock then keeps
 * two host threads apart (on the message thread itself only that one is taken).
 *
 * Take it before any other lock, and never while holding one: the message thread may need that
 * other lock before it can stop.
 */
class StateTreeLock
{
public:
    explicit StateTreeLock (const juce::CriticalSection& messageSideLock) : held (messageSideLock) {}

private:
    struct MessageThreadStopped
    {
        MessageThreadStopped()
        {
            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
                lock.emplace();
        }
        std::optional<juce::MessageManagerLock> lock;
    };

    MessageThreadStopped stopped; // first: the message thread stands still before the lock is taken
    juce::ScopedLock held;
};

} // namespace tinar
