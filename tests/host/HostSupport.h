// What the host test program was started with, for the test files that share it.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar::test::host
{

/** The path of the built "Kivra Tinar.vst3" bundle. */
juce::String bundlePath();

/** Where renders go; the empty file when none was given. */
juce::File renderDirectory();

/**
 * With --fresh-home, the empty folder that HOME points at, with the XDG config, cache, data and
 * runtime folders inside it, set before any thread started; the empty file without it.
 */
juce::File freshHome();

} // namespace tinar::test::host
