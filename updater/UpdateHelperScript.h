// The elevated helper that replaces the plug-in where the user may not write: its text only.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar
{

/** What the elevated stage runs: a PowerShell script and the command line that starts it. Only
    the text is made here; nothing is written or run on a system without PowerShell. */
struct UpdateHelperScript
{
    /** `text` as a PowerShell single-quoted literal. PowerShell ends such a literal at any of
        ', U+2018, U+2019, U+201A and U+201B, so each of them is doubled. */
    static juce::String quote (const juce::String& text);

    /** The script that puts `source` in place of `target` (CRLF line ends). */
    static juce::String makeText (const juce::String& source, const juce::String& target);

    /** The script as written: a UTF-8 byte-order mark, then the text. Windows PowerShell reads a
        script without the mark in the ANSI code page, which would change non-ASCII paths. */
    static juce::MemoryBlock makeFileBytes (const juce::String& source, const juce::String& target);

    /** powershell.exe by its full path in the system folder (say "C:\Windows\System32"), so no
        program of that name elsewhere on the search path runs elevated. */
    static juce::String getProgramPath (const juce::String& systemFolder);

    static juce::String getParameters (const juce::String& scriptPath);
};

} // namespace tinar
