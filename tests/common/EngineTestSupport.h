// Set-up shared by the tests that drive the whole engine.
#pragma once

#include "engine/ModalEngine.h"

#include <memory>

namespace tinar::test
{

/** The engine is large (rings, voices): keep it on the heap, with the sound applied and prepared. */
inline std::unique_ptr<ModalEngine> makePreparedEngine (const SoundParams& p = {}, double sampleRate = 48000.0)
{
    auto engine = std::make_unique<ModalEngine>();
    engine->setParams (p);
    engine->prepare (sampleRate);
    return engine;
}

} // namespace tinar::test
