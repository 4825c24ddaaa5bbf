// Set-up for the fuzz targets that run the plug-in's JUCE code: a message thread, a home of their
// own, and the messages an input left queued delivered before the next one.
#pragma once

#include "FuzzSupport.h"
#include "../common/MessagePump.h"

#include <juce_events/juce_events.h>

namespace tinar::fuzz
{

/** Once per process, before any JUCE object: the home, settings and Downloads folders lie in the
    scratch folder, and the calling thread becomes the message thread. */
inline void initialiseJuce()
{
    static const bool done = [] // the home first: JUCE reads it once
    {
        const auto home = scratchRoot() + "/home";
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",
                                  "XDG_DOWNLOAD_DIR" })
            unsetenv (name);
        juce::File (home).createDirectory();
        setenv ("HOME", home.c_str(), 1);
        return true;
    }();
    // Lives as long as the process: libFuzzer ends it with exit(), and JUCE's shutdown is no part of any input.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    (void) done;
    (void) juceInitialiser;
}

/** Delivers what the last input queued on the message thread (timers, async updates). */
inline void deliverQueuedMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

} // namespace tinar::fuzz
