// The update server's reply to a check, read as a whole reply of status 200 is: the bounded JSON
// parser, the version, the platform entry and its signature. A release is offered only when its
// signature covers what the prompt shows and the download fetches.
#include "FuzzJuceSupport.h"
#include "updater/BoundedJson.h"
#include "updater/ReleaseSignature.h"
#include "../updater/UpdaterTestSupport.h"

using namespace tinar;

namespace
{
// The seeds in tests/fuzz/corpus/manifest were signed with a key made for them alone, whose
// private half was not kept.
constexpr const char* kSeedPublicKeyHex = "2bbf5a461966153bffa4d1a98386323e3a4f40c3e7e435d2a354a98cb5636d0b";

UpdateService fuzzService()
{
    UpdateService service;
    service.host = "updates.example.org";
    service.publicKeyHex = kSeedPublicKeyHex;
    return service;
}

UpdateManager& getManager()
{
    static auto* manager = []
    {
        fuzz::initialiseJuce();
        return new UpdateManager (fuzzService());
    }();
    return *manager;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    getManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 2 * BoundedJson::kMaxBytes)
        return -1;
    auto& manager = getManager();
    const juce::MemoryBlock body (data, size);
    for (const bool manual : { true, false })
    {
        UpdateManagerTestAccess::setSnapshot (manager, {});
        UpdateManagerTestAccess::readCheckReply (manager, body, manual);

        const auto s = manager.getSnapshot();
        if (s.state != UpdateState::available)
            continue;
        const auto& r = s.release;
        fuzz::require (r.valid, "an offered release is valid");
        fuzz::require (ReleaseSignature::verify (kSeedPublicKeyHex, ReleaseSignature::buildMessage (r), r.signature),
                       "an offered release is signed as it is shown");
        fuzz::require (r.url.startsWith (fuzzService().getBaseAddress()), "an offered release lies on the service");
        fuzz::require (r.fileName.isNotEmpty() && ! r.fileName.containsAnyOf ("/\\") && ! r.fileName.startsWithChar ('.'),
                       "an offered release file is one plain name");
    }
    return 0;
}
