// The file and shell calls the updater and the editor need, done without a shell on Linux.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tinar::platform
{

/** Renames `source` over `target` (same file system); false when that fails. */
bool replaceFile (const juce::File& source, const juce::File& target);

/** Asked between the chunks of a long file operation; true ends it. */
using StopCheck = std::function<bool()>;

/** Writes a copy of `source` to a temporary file beside `target`, flushes it, makes it 0755 and
    renames it over `target`. A host that has the old module mapped keeps its bytes. Nothing is
    left behind on failure or when `shouldStop` ends the copy. */
bool copyOverwrite (const juce::File& source, const juce::File& target, const StopCheck& shouldStop = {});

/** Deletes a file, or a link itself (never what it points at); refuses folders. True when
    something was removed. */
bool deleteFile (const juce::File& file);

/** Shows a folder in the file browser: xdg-open started from an argument vector (no shell),
    its process reaped. False when the folder does not exist or nothing could be started. */
bool openFolder (const juce::File& folder);

/** True for an http or https address of printable ASCII (no blanks) that names a host. */
bool isOpenableUrl (const juce::String& url);

/** Opens an http or https address in the browser: xdg-open started from an argument vector (no
    shell), its process reaped. False for any other address or when nothing could be started. */
bool openUrl (const juce::String& url);

/** The plug-in module inside a bundle: `<name>.vst3/Contents/<arch>-linux/<name>.so`. */
juce::File getModuleInBundle (const juce::File& bundle);

/** True when `module` sits at the place getModuleInBundle gives for its own bundle. */
bool isModuleInBundle (const juce::File& module);

/** `base` / each of `names` in turn, created 0700 when missing, each a real folder (no link)
    owned by this user; the folders above the last must not be writable by others, and the last is
    made 0700. A `base` that is a link is followed once, to a folder of this user's that no other
    user can move or swap: every folder above it is root's or this user's and not writable by
    others, or sticky (like /tmp) with the next step root's or this user's. The result then lies
    below where the link leads. None when any step fails or is refused, so no other user can have
    made or redirected it; `whyRefused` then names the folder and what is wrong with it. */
juce::File makePrivateFolder (const juce::File& base, const juce::StringArray& names, juce::String* whyRefused = nullptr);

/** A fresh folder (0700) inside `parent`, named `prefix` and six letters or digits, and held by a
    lock on a file inside it, "hold.lock", opened for writing, that `lockFd` keeps until it is
    closed (the caller closes it once the folder is gone). `folderLockFd` holds a lock on the
    folder itself, as the previous release held its job folders and its clean-up looks for (-1
    where folders cannot be locked); it is closed with `lockFd`. Where the hold file's lock cannot
    be had (the file system cannot lock, or its lock service fails) the folder is still made,
    unheld (both -1), named `prefix`, "unheld-" and six letters or digits: no clean-up ever takes
    it, and a killed job leaves it for good. None on failure. */
juce::File makeHeldFolder (const juce::File& parent, const juce::String& prefix, int& lockFd, int& folderLockFd);

/** Removes, with all they hold, the folders in `parent` that makeHeldFolder made with `prefix`
    and nobody holds any more (a killed or finished job's leftovers), and those releaseUnheldFolder
    let go of. A folder stays while its hold file or the folder itself (as the previous release
    held its job folders) is locked by anyone else, and wherever either lock cannot be had at all.
    Only real folders of this user with exactly such a name are taken; links and everything else
    stay. `shouldStop` is asked before each entry of `parent` and of every folder removed; false
    when it ended the work, and what is left stays for the next call. */
bool removeUnheldFolders (const juce::File& parent, const juce::String& prefix, const StopCheck& shouldStop = {});

/** Renames a folder that makeHeldFolder made unheld (`prefix`, "unheld-" and six letters or
    digits) once its job is done with it, so that removeUnheldFolders takes it. False when it is no
    such folder or cannot be renamed; it then stays for good. */
bool releaseUnheldFolder (const juce::File& folder, const juce::String& prefix);

/** Removes the hidden temporaries that moveWithoutReplacing copies made in `folder` and nobody
    holds any more: a killed copy's leftovers. Only regular files of this user named exactly like
    them are taken (never links, nor one that cannot be locked at all); everything else stays.
    `shouldStop` is asked before each entry; false when it ended the walk. */
bool removeUnheldMoveTemporaries (const juce::File& folder, const StopCheck& shouldStop = {});

/** The temporaries copyOverwrite would leave beside `target` if killed mid-copy: regular files
    of this user named exactly like them (links and anything else are not). Only the caller knows
    whether a copy is running. */
juce::Array<juce::File> findStaleTemporaries (const juce::File& target);

/** Deletes a folder and everything in it, never following a link (a link inside goes itself).
    `shouldStop` is asked before each entry is removed: once it says so, the rest stays and the
    result is false. */
bool deleteTree (const juce::File& folder, const StopCheck& shouldStop = {});

/** Moves `source` into `folder` as `fileName`, or as the first free "stem (2).ext", "stem (3).ext"
    and so on (the stem, then the extension, shortened where the name would pass 255 bytes):
    nothing already there, not even a link, is ever replaced or followed. Across file systems the
    file is copied (to a hidden temporary, flushed) and the source removed only once the copy is in
    place. The temporary is held by a lock until it is placed or gone, so that
    removeUnheldMoveTemporaries never takes it; where no lock can be had it is named so that
    nothing takes it. Returns the new file, or none when nothing was placed or `shouldStop` ended
    the copy. */
juce::File moveWithoutReplacing (const juce::File& source, const juce::File& folder, const juce::String& fileName,
                                 const StopCheck& shouldStop = {});

/** Renames the folder `source` (on the same file system) to `parent` / `name`, or the first free
    "name (2)", "name (3)" and so on: nothing already there is ever replaced, so a folder appears
    under such a name only once whole. Returns the new folder, or none when it could not be placed. */
juce::File moveFolderWithoutReplacing (const juce::File& source, const juce::File& parent, const juce::String& name);

/** Writes `data` as `file`, 0600 whatever the umask: to a temporary beside it, flushed, renamed
    over it, so a reader sees the old file or the new one whole. */
bool writePrivateFile (const juce::File& file, const char* data, size_t size);

/** `folder` / `name` for a plain name: unlike getChildFile, a leading "~" stays part of the name. */
juce::File childOf (const juce::File& folder, const juce::String& name);

/** Keeps `file` under the name `old` too: a hard link, so `file` never goes missing, or a rename
    where the file system has no links. */
bool keepAsOld (const juce::File& file, const juce::File& old);

/** Undoes keepAsOld after a failed replacement: `old` goes back to `file`'s name. */
bool restoreOld (const juce::File& old, const juce::File& file);

/** Writes all of `data` to `fd`, retrying short writes; false on any error. */
bool writeAll (int fd, const char* data, size_t size);

/** True for a regular file (links followed); FIFOs and devices are not files here. */
bool isRegularFile (const juce::File& file);

} // namespace tinar::platform
