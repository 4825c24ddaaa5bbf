// A release archive unpacked into a private folder of its own, as an install does. Besides
// crashes it catches a write outside that folder: the folder lies a few levels deep in the
// scratch folder, and after each input every level above it must hold only the way down.
// scripts/fuzz.sh runs this target with the rest of the file system read-only, so an escape
// deeper than those levels fails too instead of writing anywhere.
#include "FuzzJuceSupport.h"
#include "updater/UpdateManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace tinar;

namespace
{
constexpr int kLevels = 12;
// Small, so a zip bomb among the inputs stops early; the budget check is part of what is fuzzed.
constexpr juce::int64 kUnpackLimitBytes = 8 << 20;

struct Sandbox
{
    juce::File root { juce::String (fuzz::scratchRoot()) + "/zip" };
    juce::File archive = root.getChildFile ("archive.zip");
    juce::Array<juce::File> levels;   // root/l1, root/l1/l2, ...
    juce::File destination;

    Sandbox()
    {
        std::filesystem::remove_all (root.getFullPathName().toStdString());
        auto folder = root;
        for (int i = 1; i <= kLevels; ++i)
        {
            folder = folder.getChildFile ("l" + juce::String (i));
            levels.add (folder);
        }
        fuzz::require (folder.createDirectory().wasOk(), "the sandbox folders are made");
        destination = folder.getChildFile ("unpacked");
    }

    /** Everything in `folder` but the one child that leads on; names are bytes, whatever the archive made of them. */
    static std::vector<std::string> strangers (const juce::File& folder, const std::string& allowed)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
            if (entry.path().filename().string() != allowed)
                names.push_back (entry.path().string());
        return names;
    }

    void checkNothingEscaped() const
    {
        auto found = strangers (root, "l1");
        found.erase (std::remove (found.begin(), found.end(), archive.getFullPathName().toStdString()), found.end());
        for (int i = 0; i < kLevels && found.empty(); ++i)
            found = strangers (levels[i], i + 1 < kLevels ? "l" + std::to_string (i + 2) : "unpacked");
        if (! found.empty())
            fuzz::fail ("the archive wrote outside its folder: " + found.front());
    }
};

Sandbox& getSandbox()
{
    static auto* sandbox = []
    {
        fuzz::initialiseJuce();
        return new Sandbox();
    }();
    return *sandbox;
}

/** The real path of `file` lies inside the real path of `folder`, compared as bytes. */
bool liesInside (const juce::File& file, const juce::File& folder)
{
    char* inner = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    char* outer = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
    const bool inside = inner != nullptr && outer != nullptr
                        && std::string_view (inner).starts_with (std::string (outer) + "/");
    std::free (inner);
    std::free (outer);
    return inside;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    getSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return -1;
    auto& box = getSandbox();
    fuzz::require (box.archive.replaceWithData (data, size), "the scratch archive is written");

    juce::Array<juce::File> extracted;
    UpdateManager::extractZipSafely (box.archive, box.destination, &extracted, kUnpackLimitBytes);

    box.checkNothingEscaped();
    for (const auto& file : extracted)
        if (! liesInside (file, box.destination))
            fuzz::fail ("an extracted file lies outside the folder: " + file.getFullPathName().toStdString());
    // The folder is made for each archive: a missing one, as an install makes it. Removed by bytes,
    // as JUCE's own iteration reads names that are not UTF-8 wrongly.
    std::error_code error;
    std::filesystem::remove_all (box.destination.getFullPathName().toStdString(), error);
    fuzz::require (! error, "the unpacked folder is removed");
    return 0;
}
