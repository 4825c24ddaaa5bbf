#include "processor/HostViewRefresh.h"

#include "processor/TinarEngineProcessor.h"

namespace tinar
{

void HostViewRefresh::request()
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size() && i < kNumParameters; ++i)
        valuesToRepeat[static_cast<size_t> (i)].store (parameters[i]->getValue(), std::memory_order_relaxed);
    triggerAsyncUpdate();
}

void HostViewRefresh::handleAsyncUpdate()
{
    // Repeating an unchanged value is harmless for every listener; the host learns the values it missed.
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size() && i < kNumParameters; ++i)
    {
        const float value = parameters[i]->getValue();
        if (value == valuesToRepeat[static_cast<size_t> (i)].load (std::memory_order_relaxed))
            parameters[i]->sendValueChangedMessageToListeners (value);
    }
    processor.notifyHostProgramChanged();
}

} // namespace tinar
