// Catches allocation and locking calls made on the audio thread.
#pragma once

#include <string>

namespace tinar::test
{

/**
 * A trap for calls the audio thread must never make. The test binary that links
 * RealtimeTrap.cpp replaces operator new/delete in all their forms and defines malloc,
 * calloc, realloc, free, posix_memalign, aligned_alloc, memalign, the pthread mutex,
 * condition-variable and read-write-lock waits, sem_wait and the sleeps; each forwards to the
 * C library. While the trap is armed on a thread, every such call made on that thread is
 * counted, and the first few are recorded with a backtrace. Calls on other threads (JUCE's
 * timer thread, the test framework) are never counted.
 *
 * Freeing a null pointer is not counted: it does nothing.
 */
struct RealtimeTrap
{
    /** Starts counting on the calling thread. */
    static void arm() noexcept;

    /** Stops counting on the calling thread. */
    static void disarm() noexcept;

    /** Calls caught since the last clear, on every thread that was armed. */
    static int caughtCount() noexcept;

    /** Forgets every caught call. */
    static void clear() noexcept;

    /** The recorded calls, one block per call: what was called and the demangled backtrace. */
    static std::string describeCaught();

    /** Arms the trap for its lifetime. */
    struct ScopedArm
    {
        ScopedArm() noexcept { arm(); }
        ~ScopedArm() { disarm(); }
        ScopedArm (const ScopedArm&) = delete;
        ScopedArm& operator= (const ScopedArm&) = delete;
    };
};

} // namespace tinar::test
