// A host's state chunk restored into the processor: the chunk reader, the XML scan and JUCE's
// parser behind it, the migration and every extra property read back, the tuning texts included.
// Whatever it restored, the chunk the processor then writes must read again, or a saved project
// would lose its sound.
#include "FuzzProcessor.h"
#include "presets/StateXml.h"

#include <climits>

using namespace tinar;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return -1;
    auto& processor = fuzz::getProcessor();
    processor.setStateInformation (data, static_cast<int> (size));
    fuzz::deliverQueuedMessages();

    juce::MemoryBlock written;
    processor.getStateInformation (written);
    fuzz::require (readStateChunk (written.getData(), static_cast<int> (written.getSize())) != nullptr,
                   "the chunk the processor wrote after a restore reads back");
    return 0;
}
