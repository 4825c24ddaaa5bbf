// Reading a small file whole without following it to a pipe or device that could block.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace tinar::platform
{

enum class SmallFileRead
{
    ok,
    notRegularFile, // missing, a folder, a FIFO, a device, ...
    tooLarge,
    unreadable
};

/**
    The bytes of a regular file (links followed) of at most `maxBytes`. The file is opened without
    blocking and checked on the open descriptor, so a FIFO swapped in for it cannot hang the
    caller; a file that grows past the cap while it is read counts as too large. `bytes` is only
    set on success.
*/
SmallFileRead readSmallRegularFile (const juce::File& file, size_t maxBytes, std::string& bytes);

} // namespace tinar::platform
