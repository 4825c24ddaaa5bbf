// Shared by the processor's tuning tests: parameters, the published table, scratch files.
#pragma once

#include "common/MessagePump.h"
#include "processor/TinarEngineProcessor.h"
#include "tuning/ReferenceScales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tinar::test
{

inline void setTuningParameter (TinarEngineProcessor& p, int index, float plain)
{
    auto* parameter = p.apvts.getParameter (kParameterIds[index]);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** The newest table the processor handed to the audio side (read as the audio thread would). */
inline TuningTable publishedTable (TinarEngineProcessor& p)
{
    p.engine.tuning.acquire();
    return p.engine.tuning.readSlot();
}

inline double tet440 (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** Degree 0 on key 60 + root, A4 kept at a4Hz (no mapping), from the scale's cents. */
inline double scaleHz (const std::vector<double>& cents, int root, double a4Hz, int key)
{
    const double above = centsOfDegree (cents, key - 60 - root) - centsOfDegree (cents, 9 - root);
    return std::clamp (a4Hz * std::pow (2.0, above / 1200.0), 8.0, 22000.0);
}

/** A folder of its own under the temporary folder, removed with everything in it. */
struct ScratchFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tinar-tuning-test", "", false);

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const void* data, size_t size) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }

    juce::File write (const juce::String& name, const std::string& bytes) const
    {
        return write (name, bytes.data(), bytes.size());
    }
};

inline juce::File committedTuningFile (const char* name)
{
    return juce::File (juce::String (TINAR_TUNING_FILES_DIR)).getChildFile (name);
}

} // namespace tinar::test
