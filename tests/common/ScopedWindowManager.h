// A window manager on the test's display while in scope: some faults show only in a managed window.
#pragma once

#include "common/WaitUntil.h"
#include "common/XTestDevice.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tinar::test
{

/**
 * Starts evilwm (scripts/install-deps.sh installs it) on $DISPLAY and waits until it manages the
 * display; stops it when the scope ends, and its windows go back to the root as they were.
 * `running()` is false when it is not installed or did not take the display in time. Needs
 * xtest::open() first.
 */
class ScopedWindowManager
{
public:
    static constexpr const char* kProgram = "evilwm";

    ScopedWindowManager()
    {
        // The server's built-in font: evilwm stops when its default font is missing, as on Xvfb.
        char name[] = "evilwm", fontOption[] = "-fn", font[] = "fixed";
        char* arguments[] = { name, fontOption, font, nullptr };
        if (posix_spawnp (&pid, kProgram, nullptr, nullptr, arguments, environ) != 0)
        {
            pid = -1;
            return;
        }
        managing = waitUntil ([this] { return xtest::windowManagerRunning() || ! alive(); });
        managing = managing && alive();
    }

    ~ScopedWindowManager()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        if (! waitUntil ([this] { return ! alive(); }))
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        // The server lets go of the display once it has seen the connection close.
        waitUntil ([] { return ! xtest::windowManagerRunning(); });
    }

    bool running() const noexcept { return managing; }

    ScopedWindowManager (const ScopedWindowManager&) = delete;
    ScopedWindowManager& operator= (const ScopedWindowManager&) = delete;

private:
    /** False once the process has ended (and is reaped). */
    bool alive()
    {
        if (exited)
            return false;
        exited = waitpid (pid, nullptr, WNOHANG) == pid;
        return ! exited;
    }

    pid_t pid = -1;
    bool exited = false;
    bool managing = false;
};

} // namespace tinar::test
