// Benchmark of the updater's long steps: how long each takes on a large release and on an archive
// of many folders, and how long closing the plug-in takes during each; how long a plug-in load
// takes with what a close left, and how long the worker then needs to remove it. It runs in the
// updater tests' world (a fresh home, a loopback HTTPS service of its own trusted only inside a
// private mount namespace) and measures: it asserts nothing.
//
//   tinar_bench_updater [--release-mib=N] [--folder-entries=N] [--folder-depth=N] [--leftover-folders=N]
//
// The output format is described in bench/README.md.

#include "LoopbackHttpsServer.h"
#include "TestReleaseSigner.h"
#include "TestZipWriter.h"
#include "UpdaterTestSupport.h"
#include "platform/PlatformFiles.h"
#include "updater/ReleaseSignature.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

namespace
{
using namespace tinar;
using Access = UpdateManagerTestAccess;
using Step = UpdateManager::Step;
using Clock = std::chrono::steady_clock;

constexpr int kReachMs = 600000;   // how long a step may take to come at all

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Options
{
    int releaseMib = 500;
    int folderEntries = 3000;
    int folderDepth = 8;
    int leftoverFolders = 20000;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const auto value = [&] (const char* name, int& out)
        {
            const std::string prefix = std::string ("--") + name + "=";
            if (a.rfind (prefix, 0) != 0)
                return false;
            out = std::atoi (a.c_str() + prefix.size());
            return out > 0;
        };
        if (! (value ("release-mib", o.releaseMib) || value ("folder-entries", o.folderEntries)
               || value ("folder-depth", o.folderDepth) || value ("leftover-folders", o.leftoverFolders)))
            return false;
    }
    return true;
}

/** When each step first and last asked its stop check: its span in an uninterrupted run. */
class StepClock
{
public:
    StepClock() { Access::setStepObserver (&observer); }
    ~StepClock() { Access::setStepObserver (nullptr); }

    void reset()
    {
        const std::lock_guard<std::mutex> sl (mutex);
        spans.clear();
    }

    /** From the step's first ask to its last, in ms; -1 when it never asked. */
    double spanMs (Step step) const
    {
        const std::lock_guard<std::mutex> sl (mutex);
        const auto it = spans.find (step);
        return it == spans.end() ? -1.0 : std::chrono::duration<double, std::milli> (it->second.second - it->second.first).count();
    }

    int asks (Step step) const
    {
        const std::lock_guard<std::mutex> sl (mutex);
        const auto it = counts.find (step);
        return it == counts.end() ? 0 : it->second;
    }

private:
    mutable std::mutex mutex;
    std::map<Step, std::pair<Clock::time_point, Clock::time_point>> spans;
    std::map<Step, int> counts;
    const UpdateManager::StepObserver observer = [this] (Step step, const std::function<bool()>&)
    {
        const auto now = Clock::now();
        const std::lock_guard<std::mutex> sl (mutex);
        auto [it, isNew] = spans.try_emplace (step, now, now);
        it->second.second = now;
        ++counts[step];
    };
};

std::string releaseBytes (size_t size)
{
    std::string bytes (size, '\0');
    uint32_t x = 2654435761u;
    for (auto& b : bytes)
    {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        b = static_cast<char> (x & 0xff);
    }
    return bytes;
}

class Bench
{
public:
    explicit Bench (const Options& o) : options (o)
    {
        const auto* certs = test::getTestCertificates();
        server = std::make_unique<test::LoopbackHttpsServer> (certs->trustedCert, certs->trustedKey);
        service.host = server->getHost();
        service.publicKeyHex = signer.getPublicKeyHex();
        home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        downloads = home.getChildFile ("Downloads");
    }

    void run()
    {
        std::printf ("# tinar_bench_updater release-mib=%d folder-entries=%d folder-depth=%d leftover-folders=%d\n",
                     options.releaseMib, options.folderEntries, options.folderDepth, options.leftoverFolders);
        std::printf ("%-22s %10s %10s %12s\n", "step", "step-ms", "close-ms", "close/step");
        std::fflush (stdout);
        largeRelease();
        folderArchive();
        leftover();
    }

private:
    void row (const char* name, double stepMs, double closeMs)
    {
        std::printf ("%-22s %10.1f %10.1f %12.5f\n", name, stepMs, closeMs, stepMs > 0 ? closeMs / stepMs : 0.0);
        std::fflush (stdout);
    }

    void serve (const std::string& bytes, const std::string& fileName)
    {
        body = bytes;
        test::ScriptedReply reply;
        reply.body = bytes;
        server->setReply (reply);

        release = {};
        release.version = "2.8.0";
        release.url = service.getBaseAddress() + "files/release";
        release.fileName = fileName;
        release.entryKey = "linux";
        release.sha256 = test::sha256Hex (body);
        release.fileSize = static_cast<juce::int64> (body.size());
        release.signature = signer.sign (ReleaseSignature::buildMessage (release));
        release.valid = true;
    }

    std::unique_ptr<UpdateManager> start()
    {
        auto m = std::make_unique<UpdateManager> (service);
        Access::waitForWorker (*m);
        UpdateSnapshot offer;
        offer.state = UpdateState::available;
        offer.release = release;
        Access::setSnapshot (*m, offer);
        clock.reset();
        m->startDownload();
        return m;
    }

    /** How long the manager takes to go, as a host's close of the plug-in waits for it. */
    static double close (std::unique_ptr<UpdateManager>& m)
    {
        const auto t = Clock::now();
        m.reset();
        return msSince (t);
    }

    /** The next start after a close: the constructor, then the worker's clean-up of what was left. */
    std::pair<double, double> nextStart()
    {
        const auto t = Clock::now();
        UpdateManager next (service);
        const double constructed = msSince (t);
        Access::waitForWorker (next);
        return { constructed, msSince (t) };
    }

    void cleanSlate()
    {
        for (const auto& f : downloads.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (! platform::deleteTree (f))
                platform::deleteFile (f);
        nextStart();
    }

    /** A release of `releaseMib` MiB, an installer, so it ends in Downloads; Downloads is a file
        system of its own, so the verified file is copied there. */
    void largeRelease()
    {
        const auto size = static_cast<size_t> (options.releaseMib) << 20;
        downloads.createDirectory();
        const auto mountOptions = "size=" + std::to_string (options.releaseMib + 64) + "m,mode=0755";
        const bool mounted = ::mount ("tmpfs", downloads.getFullPathName().toRawUTF8(), "tmpfs", 0, mountOptions.c_str()) == 0;
        if (! mounted)
            std::printf ("# Downloads could not get a file system of its own: the copy rows are renames\n");
        serve (releaseBytes (size), "Kivra Tinar Setup 2.8.0.msi");

        // Uninterrupted, every step's span.
        auto m = start();
        Access::waitForWorker (*m);
        const double bodyMs = clock.spanMs (Step::body), digestMs = clock.spanMs (Step::digest),
                     saveMs = clock.spanMs (Step::save), removeMs = clock.spanMs (Step::cleanUp);
        m.reset();
        cleanSlate();

        const auto bytesIn = [&] (UpdateManager& mm) { return mm.getSnapshot().bytesDownloaded == static_cast<juce::int64> (size); };
        const auto copies = [&] { return downloads.findChildFiles (juce::File::findFiles, false, ".kivra-move-*"); };
        struct Case { const char* name; double stepMs; std::function<bool (UpdateManager&)> reached; };
        const Case cases[] = {
            { "body-end", bodyMs, bytesIn },
            { "digest", digestMs, [] (UpdateManager& mm) { return mm.getSnapshot().state == UpdateState::verifying; } },
            { "copy-into-downloads", saveMs, [&] (UpdateManager&) { const auto c = copies(); return ! c.isEmpty() && c[0].getSize() > (1 << 20); } },
        };
        for (const auto& c : cases)
        {
            auto job = start();
            if (! test::waitUntil ([&] { return c.reached (*job) || ! Access::isWorkerRunning (*job); }, kReachMs) || ! c.reached (*job))
                std::printf ("# %s was never reached: %s\n", c.name, job->getSnapshot().statusText.toRawUTF8());
            row (c.name, c.stepMs, close (job));
            cleanSlate();
        }
        std::printf ("# the job's folder of %d MiB went on the worker in %.1f ms\n", options.releaseMib, removeMs);

        if (mounted)
            ::umount (downloads.getFullPathName().toRawUTF8());
        body.clear();
        server->setReply ({});
    }

    /** An archive that installs in place: the module, then `folderEntries` folders `folderDepth`
        deep. Removing its job folder is the clean-up's after "installed". */
    void folderArchive()
    {
        const auto bundle = home.getChildFile (".vst3/Kivra Tinar.vst3");
        const auto module = platform::getModuleInBundle (bundle);
        const std::string oldModule (100000, 'o'), newModule (120000, 'n');
        module.getParentDirectory().createDirectory();
        module.replaceWithData (oldModule.data(), oldModule.size());

        std::vector<test::TestZipEntry> entries { { "Kivra Tinar.vst3/Contents/x86_64-linux/Kivra Tinar.so", newModule, true } };
        for (int i = 0; i < options.folderEntries; ++i)
        {
            std::string name = "Kivra Tinar.vst3/Contents/Resources/e" + std::to_string (i) + "/";
            for (int level = 1; level < options.folderDepth; ++level)
                name.append ("l").append (std::to_string (level)).append ("/");
            entries.push_back ({ name, "", false, 040755 });
        }
        serve (test::makeZip (entries), "kivra-tinar-2.8.0.zip");

        const auto resetModule = [&] { module.replaceWithData (oldModule.data(), oldModule.size()); };
        const auto installed = [] (UpdateManager& mm) { return mm.getSnapshot().state == UpdateState::installed; };

        auto m = start();
        Access::waitForWorker (*m);
        const double unpackMs = clock.spanMs (Step::unpack), removeMs = clock.spanMs (Step::cleanUp);
        const int unpackAsks = clock.asks (Step::unpack);
        m.reset();
        resetModule();

        // Closing a quarter into the unpack.
        auto unpacking = start();
        if (! test::waitUntil ([&] { return clock.asks (Step::unpack) > unpackAsks / 4; }, kReachMs))
            std::printf ("# the unpack was never reached\n");
        row ("unpack-folders", unpackMs, close (unpacking));
        cleanSlate();
        resetModule();

        // Closing right after "installed", during the removal of the job's folder.
        auto done = start();
        if (! test::waitUntil ([&] { return installed (*done) && clock.asks (Step::cleanUp) > 0; }, kReachMs))
            std::printf ("# the install never ended\n");
        row ("remove-job-folder", removeMs, close (done));
        const auto [constructed, removed] = nextStart();
        std::printf ("# next start with that job folder left: constructor-ms=%.2f removal-ms=%.1f\n", constructed, removed);

        platform::deleteTree (bundle);
        server->setReply ({});
    }

    /** A job folder a kill left, of `leftoverFolders` folders: the plug-in's next load. */
    void leftover()
    {
        const auto work = UpdateManager::getTempFolder();
        int fd = -1, folderFd = -1;
        const auto left = platform::makeHeldFolder (work, "job-", fd, folderFd);
        const auto unpacked = left.getChildFile ("unpacked");
        unpacked.createDirectory();
        for (int i = 0; i < options.leftoverFolders; ++i)
            ::mkdir (unpacked.getChildFile ("d" + juce::String (i)).getFullPathName().toRawUTF8(), 0700);
        ::close (fd);
        ::close (folderFd);

        const auto [constructed, removed] = nextStart();
        std::printf ("# leftover of %d folders: constructor-ms=%.2f removal-ms=%.1f\n", options.leftoverFolders, constructed, removed);
    }

    const Options options;
    test::TestReleaseSigner signer;
    std::unique_ptr<test::LoopbackHttpsServer> server;
    UpdateService service;
    UpdateManager::ReleaseInfo release;
    std::string body;
    juce::File home, downloads;
    StepClock clock;
};
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: tinar_bench_updater [--release-mib=N] [--folder-entries=N] [--folder-depth=N] [--leftover-folders=N]\n");
        return 2;
    }

    tinar::test::setUpEnvironment();
    if (tinar::test::getTestCertificates() == nullptr)
    {
        std::fprintf (stderr, "no private mount namespace for the test CA: %s\n", tinar::test::getTlsSkipReason().c_str());
        return 1;
    }
    std::signal (SIGPIPE, SIG_IGN);

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        Bench (options).run();
    }
    tinar::test::getTestRoot().deleteRecursively();
    return 0;
}
