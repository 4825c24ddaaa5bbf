// Waiting for a condition on a thread that runs no message loop: a worker of the test's own, or a
// test of code that needs none.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tinar::test
{

/** Polls `condition` until it holds or `timeoutMs` passed; generous by default, for 2-core machines. */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

} // namespace tinar::test
