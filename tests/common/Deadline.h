// Work that might hang for good, run so that a hang fails the test instead of blocking the run.
#pragma once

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
    Far beyond what any call guarded by expectNoHang takes on a loaded machine, so that passing it
    means a hang, never slowness: the slowest, restoring a megabyte of tuning text, took 1.2 s with
    the machine's cores loaded three times over.
*/
inline constexpr int kHangMs = 30000;

/**
    Runs `work` on this thread (so a call that needs the message thread still gets it). A hang
    cannot be stopped: when `work` is still running after `hangMs`, a watchdog thread ends the test
    program with a message, which fails the test. This detects hangs only; it measures no speed.
*/
inline void expectNoHang (const std::string& what, const std::function<void()>& work, int hangMs = kHangMs)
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
    work();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

} // namespace tinar::test
