// The updater tests' world, also the updater benchmark's: a fresh home folder of the process's
// own, and a private mount namespace whose CA bundle trusts the test certificates.
#include "UpdaterTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment, passed on to every spawned program and child.
extern char** environ;

namespace tinar::test
{

namespace
{
// The folder made by makeFreshHome, or the one given to useSharedRoot; all test paths are under
// it.
juce::File testRoot;
TestCertificates certificates;
bool haveCertificates = false;
// Says why TLS tests are skipped. It stays "not set up" until setUpTestCertificates runs and is
// overwritten at each failing step.
std::string tlsSkipReason = "not set up";

// The system CA bundle path that the merged bundle is bind-mounted over, inside the private
// namespace only.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Opens without O_CREAT, so the file must already exist, as the /proc files do. A short write or a
// failed close counts as failure.
bool writeFile (const std::string& path, const std::string& text)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write (fd, text.data(), text.size()) == static_cast<ssize_t> (text.size());
    return (::close (fd) == 0) && ok;
}

/** A mount namespace of this process's own: as root directly, else inside a user namespace.
    Must run before any thread exists. */
bool enterPrivateMountNamespace (std::string& why)
{
    // The ids are read before unshare, because inside a new user namespace they are not mapped
    // until uid_map and gid_map are written.
    const auto uid = ::geteuid();
    const auto gid = ::getegid();

    // Root can create a mount namespace directly; other users first need a user namespace to gain
    // that right.
    if (uid == 0)
    {
        if (::unshare (CLONE_NEWNS) != 0)
        {
            why = std::string ("unshare (CLONE_NEWNS) failed: ") + std::strerror (errno);
            return false;
        }
    }
    else
    {
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
        {
            why = std::string ("no user namespace: ") + std::strerror (errno);
            return false;
        }
        // An unprivileged process must deny setgroups before it may write gid_map; the result of
        // this write is not checked.
        writeFile ("/proc/self/setgroups", "deny");
        // Maps id 0 inside the namespace to the caller's own uid and gid, one id each.
        if (! writeFile ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1")
            || ! writeFile ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1"))
        {
            why = "could not map the user into its namespace";
            return false;
        }
    }

    // Nothing mounted here may reach the machine's own mount table.
    if (::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    {
        why = std::string ("could not make the mounts private: ") + std::strerror (errno);
        return false;
    }
    return true;
}

// Runs a program found on PATH with stdout and stderr sent to /dev/null. It returns true only if
// the spawn worked and the program exited normally with status 0; death by a signal counts as
// failure.
bool run (const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const bool started = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    int status = 0;
    return started && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool makeCertificate (const std::string& cert, const std::string& key)
{
    return run ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE" });
}

/** The system bundle plus this process's test certificate, laid over the system bundle inside
    the private namespace only. */
void setUpTestCertificates()
{
    // The certificates are made before the namespace is entered, so a missing openssl is reported
    // without changing any mounts.
    const auto folder = testRoot.getChildFile ("tls").getFullPathName().toStdString();
    ::mkdir (folder.c_str(), 0700);
    // The paths are filled in even if a later step fails, but haveCertificates stays false, so
    // getTestCertificates returns null.
    certificates = { folder + "/trusted.pem", folder + "/trusted.key", folder + "/untrusted.pem", folder + "/untrusted.key" };

    if (! makeCertificate (certificates.trustedCert, certificates.trustedKey)
        || ! makeCertificate (certificates.untrustedCert, certificates.untrustedKey))
    {
        tlsSkipReason = "openssl could not make a test certificate";
        return;
    }

    // On failure the reason is written straight into tlsSkipReason.
    if (! enterPrivateMountNamespace (tlsSkipReason))
        return;

    const auto bundle = folder + "/bundle.pem";
    {
        // The merged bundle is the system bundle, a line break, then only the trusted certificate.
        // The untrusted one is left out, so a server presenting it should fail verification.
        std::ifstream system (kSystemBundle, std::ios::binary), test (certificates.trustedCert, std::ios::binary);
        std::ofstream out (bundle, std::ios::binary);
        out << system.rdbuf() << "\n" << test.rdbuf();
    }

    // Because the mounts were made private first, this bind mount is seen only by this process and
    // the children it starts.
    if (::mount (bundle.c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) != 0)
    {
        tlsSkipReason = std::string ("could not bind-mount the test CA bundle: ") + std::strerror (errno);
        return;
    }

    haveCertificates = true;
}

// Creates a fresh root from a mkdtemp pattern and exits with status 2 if it cannot. TMPDIR is used
// only when it is an absolute path; otherwise /tmp is used.
void makeFreshHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && base[0] == '/' ? base : "/tmp") + "/kivra-updater-test-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }

    testRoot = juce::File (juce::String (pattern));
    for (const char* sub : { "home", "home/.config", "home/.cache", "home/.local/share", "tmp" })
        testRoot.getChildFile (sub).createDirectory();

    // HOME, the XDG folders and TMPDIR all point inside the root, so JUCE's special locations and
    // the updater's settings and temp folders resolve there.
    const auto home = testRoot.getChildFile ("home").getFullPathName();
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", (home + "/.cache").toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/.local/share").toRawUTF8(), 1);
    ::setenv ("TMPDIR", testRoot.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
}
} // namespace

// The home must come first, because the certificates are created under testRoot. The namespace
// step needs to run before any thread exists.
void setUpEnvironment()
{
    makeFreshHome();
    setUpTestCertificates();
}

// Adopts a root that already holds the tls folder, such as the one startDownloadChild passes in
// KIVRA_TEST_CHILD_ROOT. It marks the certificates present without making or checking them.
void useSharedRoot (const char* root)
{
    testRoot = juce::File (juce::String::fromUTF8 (root));
    const auto folder = testRoot.getChildFile ("tls").getFullPathName().toStdString();
    certificates = { folder + "/trusted.pem", folder + "/trusted.key", folder + "/untrusted.pem", folder + "/untrusted.key" };
    haveCertificates = true;
}

// Returns null when certificate setup did not finish.
const TestCertificates* getTestCertificates()
{
    return haveCertificates ? &certificates : nullptr;
}

std::string getTlsSkipReason()
{
    return tlsSkipReason;
}

// Re-runs this executable with no arguments, passing its current environment plus the KIVRA_*
// values that describe the service, the release, the result file and the hold value. It returns
// the child's pid, or 0 if the spawn failed; waiting for the child is left to the caller.
int startDownloadChild (const UpdateService& service, const UpdateManager::ReleaseInfo& release, const juce::File& result,
                        const std::string& hold)
{
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e)
        all.emplace_back (*e);
    for (const auto& e : { "KIVRA_TEST_CHILD_ROOT=" + testRoot.getFullPathName().toStdString(),
                           "KIVRA_CHILD_HOST=" + service.host.toStdString(),
                           "KIVRA_CHILD_KEY=" + service.publicKeyHex.toStdString(),
                           "KIVRA_CHILD_URL=" + release.url.toStdString(),
                           "KIVRA_CHILD_NAME=" + release.fileName.toStdString(),
                           "KIVRA_CHILD_SHA=" + release.sha256.toStdString(),
                           "KIVRA_CHILD_SIZE=" + std::to_string (release.fileSize),
                           "KIVRA_CHILD_SIG=" + release.signature.toStdString(),
                           "KIVRA_CHILD_RESULT=" + result.getFullPathName().toStdString(),
                           "KIVRA_CHILD_HOLD=" + hold })
        all.push_back (e);
    // envp points into the strings in `all`, which must outlive the posix_spawn call below.
    std::vector<char*> envp;
    for (auto& e : all)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    char* argv[] = { self.data(), nullptr };
    pid_t child = 0;
    return ::posix_spawn (&child, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? child : 0;
}

// True exactly when certificate setup, including the bind mount, succeeded, or when useSharedRoot
// was called.
bool canBindMount()
{
    return haveCertificates;
}

juce::File getTestRoot()
{
    return testRoot;
}

// Writes the given bytes as they are, truncating any old file. This bypasses writeSettings's
// layout and mode handling, so tests can plant damaged or hand-made texts.
void writeSettingsText (const std::string& text)
{
    const auto file = UpdateManager::getSettingsFile();
    file.getParentDirectory().createDirectory();
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
}

// Returns the file's exact bytes, with no line-end translation.
std::string readFileBytes (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A service at loopback port 1 for tests that need a host which cannot be reached.
UpdateService refusedLoopbackService()
{
    UpdateService s;
    s.host = "127.0.0.1:1";
    s.publicKeyHex = juce::String::repeatedString ("00", 32);
    return s;
}

} // namespace tinar::test

