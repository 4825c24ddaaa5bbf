// A stand-in for xdg-open that only records what it was given, first on PATH while in scope.
#pragma once

#include "ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/stat.h>

namespace tinar::test
{

/**
 * Makes `folder`/bin/xdg-open, a script that writes its argument count and then each argument,
 * one a line, to `log` (whole: written aside and moved into place, so a reader never sees half a
 * call), and puts that folder before the rest of PATH until destroyed. Each call replaces the last.
 */
struct RecordingXdgOpen
{
    explicit RecordingXdgOpen (const juce::File& folder)
        : bin (folder.getChildFile ("bin")),
          log (folder.getChildFile ("xdg-open.log"))
    {
        bin.createDirectory();
        log.deleteFile();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "log='" + log.getFullPathName() + "'\n"
                                "printf '%s\\n' \"$#\" > \"$log.tmp\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log.tmp\"; done\n"
                                "mv \"$log.tmp\" \"$log\"\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
        const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        path = std::make_unique<ScopedEnvironment> (ScopedEnvironment::Values {
            { "PATH", (bin.getFullPathName() + ":" + previousPath).toStdString() } });
    }

    /** The last call's record, as `calledWith` would write it; empty before the first. */
    juce::String text() const { return log.loadFileAsString(); }
    bool wasCalled() const { return log.existsAsFile(); }
    void forget() const { log.deleteFile(); }

    /** The record of a call with the one argument `argument`. */
    static juce::String calledWith (const juce::String& argument) { return "1\n" + argument + "\n"; }

    juce::File bin, log;
    std::unique_ptr<ScopedEnvironment> path;

    JUCE_DECLARE_NON_COPYABLE (RecordingXdgOpen)
};

} // namespace tinar::test
