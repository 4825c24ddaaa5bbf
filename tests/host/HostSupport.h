// What the host test program was started with, for the test files that share it.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar::test::host
{

/** The path of the built "Kivra Tinar.vst3" bundle. */
juce::String bundlePath();

/** Where renders go; the empty file when none was given. */
juce::File renderDirectory();

} // namespace tinar::test::host
