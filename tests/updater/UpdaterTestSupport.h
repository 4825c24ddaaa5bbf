// Set-up shared by the updater tests: a fresh home per process, reaching into the manager.
#pragma once

#include "../common/ScopedEnvironment.h"
#include "../common/WaitUntil.h"
#include "updater/UpdateManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tinar
{

/** Sets the manager's state directly and holds its worker, so a test sees what a command did
    before the job runs. */
struct UpdateManagerTestAccess
{
    static void setSnapshot (UpdateManager& m, const UpdateSnapshot& s)
    {
        const juce::ScopedLock sl (m.lock);
        *m.snapshot = s;
    }

    /** The worker takes the manager lock first, so holding it keeps a started job from running. */
    static juce::CriticalSection& getLock (UpdateManager& m) { return m.lock; }

    static UpdateManager::Command getPending (UpdateManager& m)
    {
        const juce::ScopedLock sl (m.lock);
        return m.pending;
    }

    /** Set before the first command: called after every change, on the thread that made it, so
        a test sees every state a job passes through. One call at a time: a worker that is cleaning
        up takes a command at once, so its first change can come while the message thread still
        reports the command's own. */
    static void observeChanges (UpdateManager& m, std::function<void()> observer)
    {
        if (observer)
            m.changeObserver = [one = std::make_shared<std::mutex>(), observer = std::move (observer)]
            {
                const std::lock_guard<std::mutex> atATime (*one);
                observer();
            };
        else
            m.changeObserver = {};
    }

    static juce::String unsafeLibraryText (const juce::String& version, unsigned int versionNumber)
    {
        return UpdateManager::getUnsafeLibraryText (version, versionNumber);
    }

    /** What a check makes of a reply's body, without the network. */
    static void readCheckReply (UpdateManager& m, const juce::MemoryBlock& body, bool manual)
    {
        m.readCheckReply (body, juce::Time::currentTimeMillis(), manual);
    }

    static bool isWorkerRunning (UpdateManager& m) { return m.worker.isThreadRunning(); }
    /** Until the worker has run every command given and the clean-up after them, the one the
        manager starts with included. */
    static void waitForWorker (UpdateManager& m) { m.worker.waitForThreadToExit (-1); }

    /** Process-wide: set before the manager whose steps it watches is made, cleared once it is gone. */
    static void setStepObserver (const UpdateManager::StepObserver* observer) { UpdateManager::stepObserver.store (observer); }
};

namespace test
{

/** Makes a fresh folder this process takes for its home (HOME, XDG folders, TMPDIR) and, in a
    mount namespace of its own, test certificates its CA bundle trusts. Before any thread starts. */
void setUpEnvironment();
/** For the child of the two-process tests: its parent's home and certificates. */
void useSharedRoot (const char* root);

/** The fresh folder that stands for this test process's home (HOME, XDG folders, TMPDIR). */
juce::File getTestRoot();

void writeSettingsText (const std::string& text);
std::string readFileBytes (const juce::File& file);

/** A loopback service that nothing answers on: connections are refused at once. */
UpdateService refusedLoopbackService();

/** Certificates for 127.0.0.1 made by this process. The trusted one is in the CA bundle that
    this process's private mount namespace lays over the system's; the other one is in none. */
struct TestCertificates
{
    std::string trustedCert, trustedKey, untrustedCert, untrustedKey;
};

/** Null when the test could not get a namespace of its own; then `getTlsSkipReason` says why. */
const TestCertificates* getTestCertificates();
std::string getTlsSkipReason();

/** The second process of the two-process download test: downloads the release its environment
    names into the shared home and writes where it ended. */
int runDownloadChild();

/** Starts this test binary again as the child of the two-process tests, downloading `release`
    of `service` in this process's namespace and home; it writes its end state to `result`.
    With `hold` ("save", "install" or "unpack") the child holds that step for good once the step
    has written its first bytes (into Downloads, beside the installed module, into a hidden unpack
    folder in Downloads), to be killed there. Returns the child's id, or 0 when it could not be
    started. */
int startDownloadChild (const UpdateService& service, const UpdateManager::ReleaseInfo& release, const juce::File& result,
                        const std::string& hold = {});

/** True when the namespace also lets the test bind-mount (a read-only Downloads folder, say). */
bool canBindMount();

/** Every variable that can name a proxy for an HTTPS address, unset, and then `values`. */
inline ScopedEnvironment::Values proxyEnvironment (ScopedEnvironment::Values values)
{
    ScopedEnvironment::Values all;
    for (const char* name : { "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
        all.emplace_back (name, std::nullopt);
    all.insert (all.end(), values.begin(), values.end());
    return all;
}

/** `object`, the text of a JSON object with members, with members around `value` put first that
    JUCE's lenient parser reads while a scan that skips quoted texts does not: JUCE takes any
    character after a "-" for a digit, so `-"1` is the number 139 to it, where the scan sees a
    text begin at the quote and end at the next one. */
inline std::string withMembersHidingFromAScan (const std::string& object, const std::string& value)
{
    return "{\"zz\": -\"1, \"d\": " + value + ", \"yy\": -\"1, " + object.substr (1);
}

/** `levels` nested arrays, innermost empty. */
inline std::string nestedArrays (size_t levels)
{
    return std::string (levels, '[') + std::string (levels, ']');
}

/** What the plug-in names itself as in every request. */
inline const char* const kUserAgentLine = "\r\nUser-Agent: Kivra Tinar/2.7.5";

} // namespace test
} // namespace tinar
