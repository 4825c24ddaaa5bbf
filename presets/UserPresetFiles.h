// User preset files: the saved state as an XML file per sound in the documents folder.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tinar
{

/** ".tinarpreset" */
extern const char* const kUserPresetExtension;

/** Documents / Kivra Studio / Kivra Tinar / Presets (not created here). On Linux the documents
    folder is the XDG documents directory, else Documents in the home folder. */
juce::File getUserPresetDirectory();

/**
    The name as the file is called, without the extension: trimmed, without the characters file
    names cannot hold, and short enough (cut at whole characters) that the file and the temporary
    file it is written through fit the 255-byte name limit; "Untitled" when nothing is left.
*/
juce::String makePresetFileName (const juce::String& presetName);

/**
    Writes the parameter tree with its extra properties, `presetName` set to the legal name and
    `schemaVersion` to the plug-in version, into the preset folder (created when missing), whole or
    not at all. The file's full path, or "" when nothing was written: the folder is a file or
    cannot be made, the target is a folder, or the write failed.
*/
juce::String writePresetFile (const juce::String& presetName, juce::AudioProcessorValueTreeState& apvts);

/**
    Installs the state of a preset file into `apvts` (through migrateState); a file without a
    `presetName` is named after the file. False, with `apvts` untouched, for anything but a
    regular file of at most 16 MiB holding a well-formed document whose root is the state type.
*/
bool readPresetFileIntoState (const juce::File& file, juce::AudioProcessorValueTreeState& apvts);

} // namespace tinar
