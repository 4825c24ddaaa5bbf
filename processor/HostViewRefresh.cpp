/*
 * Passes the program-changed notice to the processor once the asynchronous update runs on the
 * message thread.
 */
#include "processor/HostViewRefresh.h"

#include "processor/TinarEngineProcessor.h"

namespace tinar
{

void HostViewRefresh::handleAsyncUpdate()
{
    processor.notifyHostProgramChanged();
}

} // namespace tinar
