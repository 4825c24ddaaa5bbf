/*
 * Tests importTuningFile with Scala scales (.scl), keyboard mappings (.kbm) and tuning tables
 * (.tun), read from committed and scratch files. A successful import stores the file's text, and a
 * scale or tuning import sets tuningScale to the custom choice and names it after the file. A
 * scale clears the tuning text and a tuning clears the scale text, while a mapping keeps the
 * selected scale. The tests check the published 128-key table, and they check that each refused
 * file sets an error message and leaves the texts, the tree, the tuning parameters and
 * tuningVersion unchanged. Further tests cover a FIFO, the 1 MiB size limit, resetTuning and a
 * state round trip into a new instance.
 */
#include "processor/TinarEngineProcessor.h"
#include "processor/TuningTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace tinar;
using namespace tinar::test;

namespace
{
// The plain value of tuningScale once a scale or tuning has been imported as the custom choice.
constexpr float kCustom = 16.0f;

// Reads the plain value from the raw atomic rather than the parameter's normalized value.
float plainValue (TinarEngineProcessor& p, int index)
{
    return p.rawParameterValues[static_cast<size_t> (index)]->load();
}

// Turns a frequency ratio into cents: 1.5 gives about 701.955 and 2 gives 1200.
double cents (double ratio)
{
    return 1200.0 * std::log2 (ratio);
}

/** Everything a failed import must leave as it was. */
struct Observed
{
    // tree is the whole parameter state as XML text, so a failed import that touched any tree
    // property or value shows up here.
    juce::String scl, kbm, tun, name, tree;
    float scale, ref, root;
    int version;

    // The initializer follows the field order: the texts, the tree, then scale, reference
    // frequency, root and version.
    static Observed of (TinarEngineProcessor& p)
    {
        return { p.customSclText, p.customKbmText, p.customTunText, p.customScaleName,
                 p.apvts.copyState().createXml()->toString(), plainValue (p, ParamIndex::tuningScale),
                 plainValue (p, ParamIndex::tuningRefHz), plainValue (p, ParamIndex::tuningRoot), p.tuningVersion.load() };
    }

    void expectSame (const Observed& o) const
    {
        EXPECT_EQ (scl, o.scl);
        EXPECT_EQ (kbm, o.kbm);
        EXPECT_EQ (tun, o.tun);
        EXPECT_EQ (name, o.name);
        EXPECT_EQ (tree, o.tree);
        EXPECT_EQ (scale, o.scale);
        EXPECT_EQ (ref, o.ref);
        EXPECT_EQ (root, o.root);
        EXPECT_EQ (version, o.version); // no rebuild either
    }
};
} // namespace

TEST (TuningImport, CommittedScalesImportAsTheCustomScale)
{
    struct Case
    {
        const char* file;
        const char* name;
        juce::String description; // the scale's own first line, as stored UTF-8
        // The scale's degrees in cents, the last one being the period the pattern repeats at.
        std::vector<double> cents;
    };
    const Case cases[] = {
        { "bom-crlf.scl", "bom-crlf", juce::String::fromUTF8 ("Septimal sketch \xE2\x80\x93 5 notes"),
          { 100.0, cents (7.0 / 6.0), cents (1.5), 968.826, 1200.0 } },
        { "latin1.scl", "latin1", juce::String::fromUTF8 ("P\xC3\xA9log approximation (Latin-1)"),
          { 120, 270, 540, 670, 785, 955, 1200 } },
        // Classic Mac OS line ends: carriage returns only.
        { "mac-cr.scl", "mac-cr", "1/4-comma meantone, saved on a classic Mac OS",
          { 76.049, 193.15686, 310.26471, cents (1.25), 503.42157, 579.47057, 696.57843, cents (25.0 / 16.0), 889.73529,
            1006.84314, 1082.89214, 1200.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        TinarEngineProcessor p;
        // A tuning text put in place first, to show that a scale import clears it.
        p.customTunText = "[Tuning]\nnote 69=6900\n";
        ASSERT_TRUE (p.importTuningFile (committedTuningFile (c.file)));
        EXPECT_TRUE (p.getLastTuningImportError().isEmpty());
        EXPECT_EQ (plainValue (p, ParamIndex::tuningScale), kCustom);
        EXPECT_EQ (p.customScaleName, c.name);
        EXPECT_TRUE (p.customTunText.isEmpty());
        // Stored as valid UTF-8 without the byte-order mark; the description is its first kept line.
        EXPECT_NE (p.customSclText[0], static_cast<juce::juce_wchar> (0xFEFF));
        EXPECT_TRUE (p.customSclText.contains (c.description));
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (p.customSclText.toRawUTF8(), -1));
        EXPECT_EQ (p.apvts.state.getProperty ("customSclText").toString(), p.customSclText);

        const auto t = publishedTable (p);
        EXPECT_FALSE (t.standard);
        for (int k = 0; k < kNumMidiNotes; ++k)
        {
            // With no mapping imported, every key is mapped, so each of the 128 must be available
            // and match within one part in a billion.
            const double expected = scaleHz (c.cents, 0, 440.0, k);
            EXPECT_NEAR (t.frequency[k], expected, 1e-9 * expected) << "key " << k;
            EXPECT_EQ (t.available[k], 1);
        }
    }
}

TEST (TuningImport, CommittedMappingKeepsTheScale)
{
    TinarEngineProcessor p;
    // Setting the scale to 0 first shows that a mapping import leaves the selected scale alone.
    setTuningParameter (p, ParamIndex::tuningScale, 0.0f);
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("wide.kbm")));
    EXPECT_EQ (plainValue (p, ParamIndex::tuningScale), 0.0f);
    EXPECT_TRUE (p.customScaleName.isEmpty());
    EXPECT_TRUE (p.customKbmText.startsWith ("! wide.kbm"));

    // Map size 200 reads as 128: one pattern from key 60 up, its twelve entries leave the black keys out.
    const auto t = publishedTable (p);
    EXPECT_FALSE (t.standard);
    for (int k = 0; k < kNumMidiNotes; ++k)
    {
        const int i = k - 60;
        // The pattern holds the 12 keys from 60 up, where '1' is mapped: key 62 gives i = 2, a
        // '1'; key 61 gives i = 1, a '0'. Keys outside 60 to 71 are unmapped.
        const bool white = i >= 0 && i < 12 && std::string ("101011010101")[static_cast<size_t> (i)] == '1';
        EXPECT_EQ (t.available[k], white ? 1 : 0) << "key " << k;
        // Mapped keys keep 12-TET at 440 Hz because scale 0 is still selected; unmapped keys have
        // frequency 0.
        EXPECT_NEAR (t.frequency[k], white ? tet440 (k) : 0.0, 1e-9) << "key " << k;
    }
}

TEST (TuningImport, CommittedTuningsGiveTheir128Frequencies)
{
    // Converts cents counted from note 0, where 6900 is A440, into Hz: 6950 gives 440 ×
    // 2^(50/1200), about 452.89.
    const auto aboveNoteZero = [] (double c) { return 440.0 * std::pow (2.0, (c - 6900.0) / 1200.0); };
    struct Case
    {
        const char* file;
        // Only the keys listed here differ from 12-TET at 440 Hz; every other key must equal
        // tet440.
        std::map<int, double> changed;
    };
    const Case cases[] = {
        { "tuning-only.tun", { { 69, aboveNoteZero (6950) } } },
        { "exact.tun", { { 61, aboveNoteZero (6150) }, { 69, aboveNoteZero (6886.3137) } } },
        { "UPPER.tun", { { 70, aboveNoteZero (7050) } } },
        { "quarter-tone.tun", { { 69, aboveNoteZero (6950) }, { 71, aboveNoteZero (7075.5) } } }, // comments after the entries
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        TinarEngineProcessor p;
        // An old scale text, to show that a tuning import clears it.
        p.customSclText = "Old\n1\n2\n";
        ASSERT_TRUE (p.importTuningFile (committedTuningFile (c.file)));
        EXPECT_EQ (plainValue (p, ParamIndex::tuningScale), kCustom);
        EXPECT_TRUE (p.customSclText.isEmpty());
        EXPECT_EQ (p.customScaleName, juce::File (c.file).getFileNameWithoutExtension());
        const auto t = publishedTable (p);
        for (int k = 0; k < kNumMidiNotes; ++k)
        {
            const auto it = c.changed.find (k);
            const double expected = it != c.changed.end() ? it->second : tet440 (k);
            EXPECT_NEAR (t.frequency[k], expected, 1e-9 * expected) << "key " << k;
            EXPECT_EQ (t.available[k], 1);
        }
    }
}

TEST (TuningImport, ExtensionIsComparedInLowerCase)
{
    ScratchFolder scratch;
    TinarEngineProcessor p;
    // An upper-case .SCL extension must still be accepted, and the name is the file name without
    // it.
    const auto file = scratch.write ("Loud.SCL", std::string ("Loud\n1\n3/2\n"));
    ASSERT_TRUE (p.importTuningFile (file));
    EXPECT_EQ (p.customScaleName, "Loud");
}

TEST (TuningImport, BadFilesFailAndChangeNothing)
{
    ScratchFolder scratch;
    // Header lines padded with '!' to one byte over 1 MiB, so size is the only reason to refuse
    // it; the test at the end of the size cases reads the same text at exactly 1 MiB.
    const std::string bigScale = [] {
        std::string s = "Big\n1\n3/2\n";
        s.resize ((1u << 20) + 1, '!'); // the rest is one long comment line
        return s;
    }();
    // A picture's bytes under a .scl name, so the refusal must come from the content, not the
    // extension.
    const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R',
                                  0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1F, 0x15, 0xC4, 0x89 };
    // The mapping lines before the reference frequency; each kbm case below changes only that
    // sixth line.
    const std::string sevenLines = "12\n0\n127\n60\n69\n";
    struct Case
    {
        const char* what;
        juce::File file;
    };
    std::vector<Case> cases = {
        { "truncated pitch list", scratch.write ("short.scl", std::string ("Short\n3\n100.0\n200.0\n")) },
        { "empty file", scratch.write ("empty.scl", std::string()) },
        { "only a byte-order mark", scratch.write ("bom.tun", std::string ("\xEF\xBB\xBF")) },
        { "PNG renamed", scratch.write ("picture.scl", png, sizeof (png)) },
        { "text file", scratch.write ("scale.txt", std::string ("Plain\n1\n3/2\n")) },
        { "no extension", scratch.write ("scale", std::string ("Plain\n1\n3/2\n")) },
        { "1 MiB + 1 byte", scratch.write ("big.scl", bigScale) },
        { "missing file", scratch.folder.getChildFile ("missing.scl") },
        { "count 4097", scratch.write ("many.scl", std::string ("Many\n4097\n")) },
        { "count beyond 32 bits", scratch.write ("wrap.scl", std::string ("Wrap\n4294967297\n3/2\n")) },
        { "pitch 0/1", scratch.write ("zero.scl", std::string ("Zero\n1\n0/1\n")) },
        { "pitch -3/2", scratch.write ("negative.scl", std::string ("Negative\n1\n-3/2\n")) },
        { "pitch abc", scratch.write ("word.scl", std::string ("Word\n1\nabc\n")) },
        { "cents nan", scratch.write ("nan.scl", std::string ("NaN\n1\nnan.0\n")) },
        { "cents inf", scratch.write ("inf.scl", std::string ("Inf\n1\n-inf.0\n")) },
        { "cents 1e400", scratch.write ("huge.scl", std::string ("Huge\n1\n1e400.0\n")) },
        { "cents 2e6", scratch.write ("overflow.scl", std::string ("Overflow\n1\n2e6.\n")) },
        { "kbm reference 1", scratch.write ("ref1.kbm", sevenLines + "1\n12\n") },
        { "kbm reference nan", scratch.write ("refnan.kbm", sevenLines + "nan\n12\n") },
        { "kbm reference 1e400", scratch.write ("refhuge.kbm", sevenLines + "1e400\n12\n") },
        { "tun with only basefreq", scratch.write ("base.tun", std::string ("[Exact Tuning]\nbasefreq=440\n")) },
        { "tun note inf", scratch.write ("inf.tun", std::string ("[Tuning]\nnote 69=inf\n")) },
    };
    // A directory carrying a scale's name must be refused like any other entry that is not a file.
    const auto folderScale = scratch.folder.getChildFile ("x.scl");
    ASSERT_TRUE (folderScale.createDirectory().wasOk());
    cases.push_back ({ "directory named x.scl", folderScale });

    TinarEngineProcessor p;
    // A custom scale with a mapping, root 3 and 442 Hz make a state that differs from the
    // defaults, so a failed import that reset anything would be seen.
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("bom-crlf.scl")));
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("wide.kbm")));
    setTuningParameter (p, ParamIndex::tuningRoot, 3.0f);
    setTuningParameter (p, ParamIndex::tuningRefHz, 442.0f);
    // Rebuilding and storing into the tree first lets the version and the tree settle before each
    // before-snapshot is taken.
    p.updateTuning();
    p.storeExtraStateInTree();

    for (const auto& c : cases)
    {
        const auto before = Observed::of (p);
        EXPECT_FALSE (p.importTuningFile (c.file)) << c.what;
        EXPECT_TRUE (p.getLastTuningImportError().isNotEmpty()) << c.what;
        Observed::of (p).expectSame (before);
    }
    // The scale imported at the start survives every refused file.
    EXPECT_EQ (p.customScaleName, "bom-crlf");
}

TEST (TuningImport, FifoNamedLikeAScaleIsRefusedAtOnce)
{
    ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("x.scl");
    // A named pipe: opening it for reading blocks until a writer opens the other end.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    TinarEngineProcessor p;
    const auto before = Observed::of (p);
    // The import runs on another thread so that a blocking open can be timed out instead of
    // hanging the test.
    auto result = std::async (std::launch::async, [&p, &fifo] { return p.importTuningFile (fifo); });
    if (result.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // Unblock a reader stuck on the pipe so the test ends with a failure rather than a hang.
        const int fd = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close (fd);
        ADD_FAILURE() << "importing a FIFO blocked";
    }
    EXPECT_FALSE (result.get());
    // The exact message shows that the refusal came from the file-type check, before any read.
    EXPECT_EQ (p.getLastTuningImportError(), "not a regular file");
    Observed::of (p).expectSame (before);
}

TEST (TuningImport, AFileOfExactly1MiBIsRead)
{
    ScratchFolder scratch;
    std::string s = "Big\n1\n3/2\n";
    // Exactly 1 << 20 bytes must be accepted, while one byte more is refused in the bad-file
    // cases.
    s.resize (1u << 20, '!');
    TinarEngineProcessor p;
    EXPECT_TRUE (p.importTuningFile (scratch.write ("big.scl", s))) << p.getLastTuningImportError();
}

TEST (TuningImport, ImportsReplaceTheRightTextsAndResetReturnsTo12Tet)
{
    TinarEngineProcessor p;
    // A scale of 5 first, so that the mapping import is seen to keep it.
    setTuningParameter (p, ParamIndex::tuningScale, 5.0f);
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("wide.kbm")));
    EXPECT_EQ (plainValue (p, ParamIndex::tuningScale), 5.0f); // the mapping keeps the selected scale
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("tuning-only.tun")));
    EXPECT_EQ (plainValue (p, ParamIndex::tuningScale), kCustom);
    EXPECT_TRUE (p.customTunText.isNotEmpty());
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("latin1.scl")));
    EXPECT_TRUE (p.customTunText.isEmpty()); // a scale clears the tuning
    EXPECT_TRUE (p.customSclText.isNotEmpty());
    EXPECT_TRUE (p.customKbmText.isNotEmpty()); // and keeps the mapping
    ASSERT_TRUE (p.importTuningFile (committedTuningFile ("UPPER.tun")));
    EXPECT_TRUE (p.customSclText.isEmpty()); // a tuning clears the scale
    EXPECT_EQ (p.customScaleName, "UPPER");

    // Root and reference are set away from their defaults so that the reset visibly brings them
    // back to 0 and 440.
    setTuningParameter (p, ParamIndex::tuningRoot, 7.0f);
    setTuningParameter (p, ParamIndex::tuningRefHz, 432.0f);
    const int version = p.tuningVersion.load();
    p.resetTuning();
    // A reset rebuilds the tuning once, raising the version by exactly one.
    EXPECT_EQ (p.tuningVersion.load(), version + 1);
    EXPECT_TRUE (p.customSclText.isEmpty() && p.customKbmText.isEmpty() && p.customTunText.isEmpty() && p.customScaleName.isEmpty());
    EXPECT_EQ (plainValue (p, ParamIndex::tuningScale), 0.0f);
    EXPECT_EQ (plainValue (p, ParamIndex::tuningRefHz), 440.0f);
    EXPECT_EQ (plainValue (p, ParamIndex::tuningRoot), 0.0f);
    EXPECT_EQ (p.apvts.state.getProperty ("customTunText").toString(), "");
    const auto t = publishedTable (p);
    EXPECT_TRUE (t.standard);
    EXPECT_EQ (t.frequency[69], 440.0);
}

TEST (TuningImport, StateAfterAnImportRestoresIntoAFreshInstance)
{
    // The second scale's lines end in carriage returns alone, which the state must keep.
    for (const char* file : { "latin1.scl", "mac-cr.scl" })
    {
        SCOPED_TRACE (file);
        TinarEngineProcessor a;
        ASSERT_TRUE (a.importTuningFile (committedTuningFile (file)));
        ASSERT_TRUE (a.importTuningFile (committedTuningFile ("wide.kbm")));
        juce::MemoryBlock state;
        a.getStateInformation (state);

        // A fresh instance receives only the saved chunk, so every text and parameter it holds
        // comes from the state.
        TinarEngineProcessor b;
        b.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (b.customSclText, a.customSclText);
        EXPECT_EQ (b.customKbmText, a.customKbmText);
        EXPECT_TRUE (b.customTunText.isEmpty());
        EXPECT_EQ (b.customScaleName, juce::File (file).getFileNameWithoutExtension());
        EXPECT_EQ (plainValue (b, ParamIndex::tuningScale), kCustom);
        const auto ta = publishedTable (a), tb = publishedTable (b);
        EXPECT_FALSE (tb.standard);
        for (int k = 0; k < kNumMidiNotes; ++k)
        {
            // The same texts and parameters must rebuild the same table, so exact equality is
            // required.
            EXPECT_EQ (tb.frequency[k], ta.frequency[k]) << k;
            EXPECT_EQ (tb.available[k], ta.available[k]) << k;
        }
    }
}
