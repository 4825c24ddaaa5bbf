// Work that might hang for good, run so that a hang fails the test instead of blocking the run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tinar::test
{

/**
    Runs `work` on this thread (so a call that needs the message thread still gets it) and fails
    the test when it took longer than `deadlineMs`, a generous bound rather than a measure of
    speed. A hang cannot be stopped: when `work` is still running after `hangMs`, a watchdog
    thread ends the test program with a message.
*/
inline void expectDoneWithin (int deadlineMs, const std::string& what, const std::function<void()>& work, int hangMs = 60000)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> lock (mutex);
        if (finished.wait_for (lock, std::chrono::milliseconds (hangMs), [&done] { return done; }))
            return;
        std::fprintf (stderr, "%s: still running after %d ms; it hangs, so the test program ends here\n", what.c_str(), hangMs);
        std::fflush (stderr);
        std::_Exit (1);
    });
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    EXPECT_LE (tookMs, deadlineMs) << what << ": took " << tookMs << " ms";
}

} // namespace tinar::test
