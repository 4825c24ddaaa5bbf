// A user preset file loaded into the processor: the file reader, the XML scan and JUCE's parser
// behind it, the migration and every extra property read back. A loaded preset saved again must
// read again, or the user's own file would lose the sound.
#include "FuzzProcessor.h"
#include "presets/StateXml.h"
#include "presets/UserPresetFiles.h"

using namespace tinar;

namespace
{
const juce::File& getPresetFile()
{
    static const juce::File file (juce::String (fuzz::scratchRoot()) + "/Fuzzed" + kUserPresetExtension);
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::require (getPresetFile().replaceWithData (data, size), "the scratch preset file is written");
    auto& processor = fuzz::getProcessor();
    const bool loaded = processor.loadUserPresetFile (getPresetFile());
    fuzz::deliverQueuedMessages();
    if (! loaded)
        return 0;

    // What writePresetFile would write of it.
    processor.storeExtraStateInTree();
    const auto xml = createStateXml (processor.getValueTreeState().copyState());
    fuzz::require (xml != nullptr, "a loaded preset can be saved");
    fuzz::require (parseStateXml (xml->toString().toStdString()) != nullptr, "a loaded preset saved again reads back");
    return 0;
}
