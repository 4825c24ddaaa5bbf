// A private home (and with it the user preset folder), a recording stand-in for xdg-open, and
// folders that cannot be written, for the tests of the preset browser.
#pragma once

#include "common/RecordingXdgOpen.h"
#include "ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar::test
{

/**
 * HOME in a fresh scratch folder while in scope (its name may carry any characters), XDG
 * settings pointing inside it, and a recording xdg-open first on PATH. Nothing of the real home
 * is read or written.
 */
struct ScratchPresetHome
{
    juce::File root, home;
    std::unique_ptr<RecordingXdgOpen> opener;
    std::unique_ptr<ScopedEnvironment> environment;

    explicit ScratchPresetHome (const juce::String& homeName = "home")
        : root (juce::File::createTempFile ("tinar-browser"))
    {
        root.createDirectory();
        // Joined by hand so a name such as "$(touch PWNED)" is taken as it is.
        home = juce::File (root.getFullPathName() + "/" + homeName);
        home.createDirectory();
        opener = std::make_unique<RecordingXdgOpen> (root);
        environment = std::make_unique<ScopedEnvironment> (ScopedEnvironment::Values {
            { "HOME", home.getFullPathName().toStdString() },
            { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() } });
    }

    ~ScratchPresetHome()
    {
        environment.reset();
        opener.reset();
        root.deleteRecursively();
    }

    juce::File documents() const { return home.getChildFile ("Documents"); }
    juce::File presetFolder() const { return documents().getChildFile ("Kivra Studio").getChildFile ("Kivra Tinar").getChildFile ("Presets"); }

    /** What the stand-in xdg-open was last given. */
    const RecordingXdgOpen& xdgOpen() const { return *opener; }
};

/**
 * A folder nobody can create, rename or remove files in while in scope: mode 0555 and, since
 * the mode does not stop root, the immutable flag as well when running as root.
 */
struct ScopedReadOnlyFolder
{
    juce::File folder;
    bool immutable = false;

    explicit ScopedReadOnlyFolder (const juce::File& f) : folder (f)
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        if (::geteuid() == 0)
            immutable = setImmutable (true);
    }

    ~ScopedReadOnlyFolder()
    {
        if (immutable)
            setImmutable (false);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    /** True when a file really cannot be made in it (false where the file system cannot say no to root). */
    bool holds() const
    {
        const auto probe = folder.getFullPathName() + "/.probe";
        const int fd = ::open (probe.toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return true;
        ::close (fd);
        ::unlink (probe.toRawUTF8());
        return false;
    }

private:
    bool setImmutable (bool on)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }
};

} // namespace tinar::test
