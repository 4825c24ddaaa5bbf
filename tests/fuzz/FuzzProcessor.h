// The one processor of a fuzz target that restores states into it, made at start-up.
#pragma once

#include "FuzzJuceSupport.h"
#include "processor/TinarEngineProcessor.h"

namespace tinar::fuzz
{

/** One processor for the whole run, as a host restores many states into one instance. */
inline TinarEngineProcessor& getProcessor()
{
    static auto* processor = []
    {
        initialiseJuce();
        return new TinarEngineProcessor();
    }();
    return *processor;
}

} // namespace tinar::fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tinar::fuzz::getProcessor();
    tinar::fuzz::deliverQueuedMessages();
    return 0;
}
