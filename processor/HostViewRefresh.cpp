#include "processor/HostViewRefresh.h"

#include "processor/TinarEngineProcessor.h"

namespace tinar
{

void HostViewRefresh::handleAsyncUpdate()
{
    // Repeating an unchanged value is harmless for every listener; the host learns the values it missed.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    processor.notifyHostProgramChanged();
}

} // namespace tinar
