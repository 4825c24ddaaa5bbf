// Writes listening renders as 16-bit PCM WAV files (no JUCE, so every test can use it).
#pragma once

#include "common/AudioAnalysis.h"

#include <string>

namespace tinar::test
{

/** Writes the first `maxSamples` frames (0 = all) of a stereo signal, clipped to +-1; false on failure. */
bool writeStereoWav16 (const std::string& path, const StereoSignal& signal, double sampleRate, size_t maxSamples = 0);

} // namespace tinar::test
