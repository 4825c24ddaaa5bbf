/*
 * Tests the user preset files. It covers where the folder lies, how a name becomes a file name,
 * and that writes stay in the folder and leave nothing behind when they fail. It also covers what
 * a written file holds and that numbers keep a dot under a comma locale. A bad file must be
 * refused with the processor's state untouched. The fixture points HOME at a scratch folder, and
 * home is declared first, so HOME is already switched when the processor is constructed.
 */
#include "common/Deadline.h"
#include "presets/UserPresetFiles.h"
#include "processor/StateTestSupport.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace tinar;
using namespace tinar::test;

namespace
{
/** A processor with HOME, and so the documents folder, in a scratch folder. */
struct UserPresetFiles : testing::Test
{
    ScopedScratchHome home;
    TinarEngineProcessor processor;

    juce::File folder() const { return getUserPresetDirectory(); }

    juce::Array<juce::File> filesInFolder() const
    {
        // Not recursive, files and folders alike, links not followed, so a folder left where a
        // file should be is counted too.
        return folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    }
};

// Consecutive characters from 0x4E00, each taking three bytes in UTF-8, so 200 of them make 600
// bytes.
juce::String cjk (int count)
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s += juce::String::charToString (static_cast<juce::juce_wchar> (0x4E00 + i));
    return s;
}
} // namespace

TEST_F (UserPresetFiles, TheFolderIsInTheDocumentsOfTheScratchHome)
{
    EXPECT_EQ (folder(), home.folder.getChildFile ("Documents/Kivra Studio/Kivra Tinar/Presets"));
    EXPECT_FALSE (folder().exists()); // nothing creates it but a save
}

TEST_F (UserPresetFiles, LegalNames)
{
    struct Case
    {
        juce::String name, legal;
    };
    // Blanks around a name are trimmed, and the characters of the fourth case are removed. A name
    // left empty becomes Untitled. A leading '~' and a bare ".." remain, while '/' is dropped, so
    // "../x" becomes "..x".
    const Case cases[] = {
        { "  Deep Gong  ", "Deep Gong" }, { "", "Untitled" }, { "   ", "Untitled" }, { "\"#@,;:<>*^|?\\/", "Untitled" },
        { "~evil", "~evil" }, { "~", "~" }, { "../x", "..x" }, { "a/b", "ab" }, { "..", ".." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makePresetFileName (c.name), c.legal) << c.name;

    // 200 CJK characters: cut to whole characters so the name and the temporary file beside it fit 255 bytes.
    const auto longName = makePresetFileName (cjk (200));
    EXPECT_TRUE (cjk (200).startsWith (longName));
    EXPECT_LE (longName.getNumBytesAsUTF8() + std::strlen (kUserPresetExtension) + 13, 255u);
    // At least 70 characters, 210 bytes, must survive, so the cut cannot fall far short of the
    // room there is.
    EXPECT_GE (longName.length(), 70);
}

TEST_F (UserPresetFiles, BadNamesStayInsideTheFolder)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Each awkward name must give a file directly in the folder, named by its legal form plus the
    // extension.
    for (const juce::String& name : juce::StringArray { "~evil", "~", "../x", "a/b", "..", cjk (200) })
    {
        SCOPED_TRACE (name);
        const auto path = writePresetFile (name, processor.apvts);
        ASSERT_TRUE (path.isNotEmpty());
        const juce::File written (path);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (written.getParentDirectory(), folder());
        EXPECT_EQ (written.getFileName(), makePresetFileName (name) + kUserPresetExtension);
    }
    // Nothing beside the working directory or the home folder (joined by hand: "~" must not expand here).
    for (const auto& base : { cwd, home.folder, home.folder.getParentDirectory() })
        for (const char* stray : { "~evil.tinarpreset", "~.tinarpreset", "x.tinarpreset" })
            EXPECT_FALSE (juce::File (base.getFullPathName() + "/" + stray).exists()) << base.getFullPathName() << "/" << stray;
    // The six names have six distinct legal forms, so six files and no temporary file may be
    // there.
    EXPECT_EQ (filesInFolder().size(), 6);
}

TEST_F (UserPresetFiles, UnwritablePlacesGiveNothingAndLeaveNothing)
{
    // The folder's place holds a file.
    folder().getParentDirectory().createDirectory();
    // A plain file sits where the folder should be. The write must fail and leave that file's text
    // as it was.
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));
    EXPECT_EQ (writePresetFile ("Deep Gong", processor.apvts), "");
    EXPECT_EQ (folder().loadFileAsString(), "not a folder");
    folder().deleteFile();

    // A parent of the folder is a file: it cannot be created.
    folder().getParentDirectory().deleteRecursively();
    ASSERT_TRUE (folder().getParentDirectory().replaceWithText ("x"));
    EXPECT_EQ (writePresetFile ("Deep Gong", processor.apvts), "");
    folder().getParentDirectory().deleteFile();

    // The target is a folder: nothing written, no temporary file left.
    ASSERT_TRUE (folder().getChildFile ("Deep Gong.tinarpreset").createDirectory().wasOk());
    EXPECT_EQ (writePresetFile ("Deep Gong", processor.apvts), "");
    const auto left = filesInFolder();
    ASSERT_EQ (left.size(), 1);
    EXPECT_TRUE (left[0].isDirectory());
}

TEST_F (UserPresetFiles, TheWrittenFile)
{
    // A program is selected and the extra state stored first, so the written root carries
    // currentPreset 12 and the step arrays.
    processor.setCurrentProgram (12);
    processor.storeExtraStateInTree();
    const juce::File file (writePresetFile ("  My Sound ", processor.apvts));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "My Sound.tinarpreset");
    const auto text = file.loadFileAsString();
    // The file opens with the XML declaration and CRLF, and children are indented by two spaces.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\n  <PARAM id=\"profile\" value=\""));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TinarEngineState");
    for (const char* key : { "lfo1Curve", "lfo2Curve", "additiveBars", "arpStepVel", "arpStepRatchet", "customSclText",
                             "customKbmText", "customTunText", "customScaleName", "presetName", "currentPreset", "schemaVersion" })
        EXPECT_TRUE (xml->hasAttribute (key)) << key;
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Sound");
    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), kPluginVersionText);
    EXPECT_EQ (xml->getStringAttribute ("currentPreset"), "12");
    // One PARAM per parameter, and the ids form a set of that size holding every entry of
    // kParameterIds, so none is missing or doubled.
    EXPECT_EQ (xml->getNumChildElements(), kNumParameters);
    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.addIfNotAlreadyThere (child->getStringAttribute ("id"));
    EXPECT_EQ (ids.size(), kNumParameters);
    for (const char* id : kParameterIds)
        EXPECT_TRUE (ids.contains (id)) << id;
    // The parameter tree itself keeps its own name: only the file says "My Sound".
    EXPECT_NE (processor.apvts.state.getProperty ("presetName").toString(), "My Sound");
}

TEST_F (UserPresetFiles, WrittenUnderACommaLocaleTheNumbersStayPlain)
{
    // Makes the comma the decimal separator for the test's scope. Without that locale installed
    // the test is skipped.
    const ScopedCommaLocale comma;
    if (! comma.active)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/test.sh generates it)";
    setPlainValue (processor, "decaySec", 3.25f);
    processor.storeExtraStateInTree();
    const juce::File file (writePresetFile ("Comma", processor.apvts));
    const auto text = file.loadFileAsString();
    // Even under the comma locale, decaySec is written with a dot and the curve list as dot
    // decimals with three places, split by commas.
    EXPECT_TRUE (text.contains ("<PARAM id=\"decaySec\" value=\"3.25\"/>"));
    EXPECT_TRUE (text.contains ("lfo1Curve=\"0.500,0.690,"));

    // A second processor reading the file under the same locale gets 3.25 back.
    TinarEngineProcessor other;
    ASSERT_TRUE (readPresetFileIntoState (file, other.apvts));
    EXPECT_FLOAT_EQ (plainValue (other, "decaySec"), 3.25f);
}

TEST_F (UserPresetFiles, BadFilesAreRefusedWithNothingInstalled)
{
    const auto scratch = home.folder.getChildFile ("scratch");
    scratch.createDirectory();
    const auto fileWith = [&scratch] (const char* name, const std::string& text) {
        const auto f = scratch.getChildFile (name);
        f.replaceWithData (text.data(), text.size());
        return f;
    };
    // A real written file, cut in half for one case and given a broken value for another.
    const std::string good = juce::File (writePresetFile ("Good", processor.apvts)).loadFileAsString().toStdString();

    const auto fifo = scratch.getChildFile ("pipe.tinarpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = scratch.getChildFile ("big.tinarpreset");
    big.create();
    // One byte over 16 MiB, sized by resize_file so no data has to be written.
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 16 * 1024 * 1024 + 1);
    // Entities a DOCTYPE would pull in from another file.
    const auto other = fileWith ("other.dtd", "<!ENTITY secret \"TOP SECRET\">");
    const std::string systemReference = "<?xml version=\"1.0\"?>\n<!DOCTYPE TinarEngineState SYSTEM \"" + other.getFullPathName().toStdString()
                                        + "\">\n<TinarEngineState presetName=\"&secret;\"/>\n";

    // Every case must fail: a missing file, a folder, the pipe, the oversized file, half a good
    // file, a wrong root, a self-referencing entity, a DOCTYPE naming another file, and invalid
    // UTF-8.
    const juce::File cases[] = {
        scratch.getChildFile ("missing.tinarpreset"),
        scratch,
        fifo,
        big,
        fileWith ("truncated.tinarpreset", good.substr (0, good.size() / 2)),
        fileWith ("root.tinarpreset", "<?xml version=\"1.0\"?>\n<SomethingElse presetName=\"x\"/>\n"),
        fileWith ("entity.tinarpreset", "<?xml version=\"1.0\"?><!DOCTYPE TinarEngineState [<!ENTITY a \"&a;&a;\">]>"
                                        "<TinarEngineState presetName=\"&a;\"/>"),
        fileWith ("system.tinarpreset", systemReference),
        fileWith ("utf8.tinarpreset", juce::String (good).replace ("presetName=\"Good\"", "presetName=\"G\xC3(d\"").toStdString()),
    };
    auto& freeze = *processor.apvts.getParameter ("modalFreeze");
    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFileName());
        TinarEngineProcessor p;
        // The state as text before the read, compared afterwards to show that nothing was
        // installed.
        const auto before = p.apvts.copyState().createXml()->toString();
        bool read = true;
        // The FIFO has no writer: a read that waited for one would never return.
        expectNoHang (file.getFileName().toStdString(), [&] { read = readPresetFileIntoState (file, p.apvts); });
        EXPECT_FALSE (read);
        EXPECT_EQ (p.apvts.copyState().createXml()->toString(), before);
        // The text defined in other.dtd must never reach the state.
        EXPECT_FALSE (p.apvts.copyState().createXml()->toString().contains ("SECRET"));
    }
    juce::ignoreUnused (freeze);
    ::unlink (fifo.getFullPathName().toRawUTF8());
}
