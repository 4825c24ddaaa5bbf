/*
 * Saves the processor's parameter tree as a preset file in the user's documents folder, and loads
 * one back. Writing builds a legal file name, joins it to the folder by hand, stamps the name and
 * the plug-in version into a copy of the state, and writes the XML. Reading caps the file size and
 * checks the XML and its root tag before it touches the processor, then installs the tree through
 * migrateState.
 */
#include "presets/UserPresetFiles.h"

#include "platform/SmallFileReading.h"
#include "presets/StateMigration.h"
#include "presets/StateXml.h"

#include <cstring>

namespace tinar
{

const char* const kUserPresetExtension = ".tinarpreset";

namespace
{
// 16 << 20 is 16,777,216 bytes; larger files are refused before any parsing.
constexpr size_t kMaxPresetFileBytes = 16 << 20;

// Linux limits a file name to 255 bytes; XmlElement::writeTo writes through a temporary file
// beside the target named "<name>_temp<up to 8 hex digits><extension>".
constexpr size_t kMaxFileNameBytes = 255;
// Five bytes for "_temp" plus at most eight hex digits.
constexpr size_t kTemporarySuffixBytes = 5 + 8;
} // namespace

juce::File getUserPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Kivra Studio")
        .getChildFile ("Kivra Tinar")
        .getChildFile ("Presets");
}

juce::String makePresetFileName (const juce::String& presetName)
{
    auto name = juce::File::createLegalFileName (presetName.trim());
    // With the 12-byte ".tinarpreset" the budget is 255 - 12 - 13 = 230 bytes of UTF-8 for the
    // name.
    const size_t budget = kMaxFileNameBytes - std::strlen (kUserPresetExtension) - kTemporarySuffixBytes;
    if (name.getNumBytesAsUTF8() > budget)
    {
        // Drops whole characters, so a multi-byte character is never split; the cut can leave a
        // trailing space, which trimEnd removes and which only shortens the name further.
        while (name.getNumBytesAsUTF8() > budget)
            name = name.dropLastCharacters (1);
        name = name.trimEnd();
    }
    return name.isEmpty() ? juce::String ("Untitled") : name;
}

juce::String writePresetFile (const juce::String& presetName, juce::AudioProcessorValueTreeState& apvts)
{
    const auto folder = getUserPresetDirectory();
    if (folder.exists() ? ! folder.isDirectory() : ! folder.createDirectory().wasOk())
        return {};

    // Joined by hand: File::getChildFile reads a name that begins with "~" as a home-relative path.
    const auto legalName = makePresetFileName (presetName);
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + legalName + kUserPresetExtension);
    // Refuses a path that resolves outside the preset folder, and a target that is already a
    // directory.
    if (file.getParentDirectory() != folder || file.isDirectory())
        return {};

    auto state = apvts.copyState();
    state.setProperty ("presetName", legalName, nullptr);
    state.setProperty ("schemaVersion", kPluginVersionText, nullptr);
    const auto xml = createStateXml (state);
    if (xml == nullptr || ! xml->writeTo (file))
        return {};
    return file.getFullPathName();
}

bool readPresetFileIntoState (const juce::File& file, juce::AudioProcessorValueTreeState& apvts)
{
    std::string bytes;
    if (platform::readSmallRegularFile (file, kMaxPresetFileBytes, bytes) != platform::SmallFileRead::ok)
        return false;
    const auto xml = parseStateXml (bytes);
    // The root tag must match the live tree's type, so a document of another kind is refused
    // before any state is replaced.
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return false;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;
    if (! tree.hasProperty ("presetName"))
        tree.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);
    apvts.replaceState (migrateState (tree, apvts.processor));
    return true;
}

} // namespace tinar
