// Decides the active tuning from the tuning parameters and hands it to the audio thread.
#include "processor/TinarEngineProcessor.h"

#include "tuning/BuiltInScales.h"

namespace tinar
{

namespace
{
constexpr int kCustomScaleId = 16;
constexpr int kLowered432ScaleId = 1;
constexpr float kStandardReferenceTolerance = 0.05f;
} // namespace

void TinarEngineProcessor::updateTuning()
{
    const juce::ScopedLock sl (messageSideLock);
    const auto* scaleValue = rawParameterValues[ParamIndex::tuningScale];
    const auto* rootValue = rawParameterValues[ParamIndex::tuningRoot];
    const auto* refValue = rawParameterValues[ParamIndex::tuningRefHz];
    const int scale = scaleValue != nullptr ? static_cast<int> (std::lround (scaleValue->load())) : 0;
    const int root = rootValue != nullptr ? static_cast<int> (std::lround (rootValue->load())) : 0;
    const float ref = refValue != nullptr ? refValue->load() : 440.0f;
    lastTuningScale = scale;
    lastTuningRoot = root;
    lastTuningRefHz = ref;
    const int id = std::clamp (scale, 0, kCustomScaleId);

    TuningTable table;
    if (id == kCustomScaleId)
        table.fill12Tet (ref); // imported scale files are not read yet: the reference still applies
    else if (id == 0 && std::abs (ref - 440.0f) < kStandardReferenceTolerance)
        table.fill12Tet (440.0);
    else
        table = TuningTable::buildFromScale (getBuiltInScale (id), nullptr, root, ref, id == kLowered432ScaleId);

    engine.tuning.publish (table);
    ++tuningVersion;
}

} // namespace tinar
