// Shared by the host state and user preset tests: everything a restore or a load may change, the
// host notifications, chunks, a comma-decimal locale and a scratch home folder.
#pragma once

#include "common/ScopedEnvironment.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <locale>
#include <string>
#include <vector>

namespace tinar::test
{

/** What a refused chunk or preset file must leave as it was. */
struct ObservableState
{
    std::array<float, kNumParameters> parameters {};
    std::array<float, 16> lfo1 {}, lfo2 {}, bars {}, velocities {};
    std::array<int, 16> ratchets {};
    juce::String scl, kbm, tun, scaleName, presetName;
    int program = 0;
    double guardUntilMs = 0.0;
    int stateCounter = 0, presetCounter = 0, tuningVersion = 0;

    static ObservableState of (TinarEngineProcessor& p)
    {
        ObservableState s;
        for (int i = 0; i < kNumParameters; ++i)
            s.parameters[static_cast<size_t> (i)] = p.rawParameterValues[static_cast<size_t> (i)]->load();
        for (int i = 0; i < 16; ++i)
        {
            const auto k = static_cast<size_t> (i);
            s.lfo1[k] = p.getLfoCurvePoint (0, i);
            s.lfo2[k] = p.getLfoCurvePoint (1, i);
            s.bars[k] = p.getAdditiveBar (i);
            s.velocities[k] = p.getArpStepVelocity (i);
            s.ratchets[k] = p.getArpStepRatchet (i);
        }
        s.scl = p.customSclText;
        s.kbm = p.customKbmText;
        s.tun = p.customTunText;
        s.scaleName = p.customScaleName;
        s.presetName = p.getCurrentPresetName();
        s.program = p.getCurrentProgram();
        s.guardUntilMs = p.programZeroGuardUntilMs;
        s.stateCounter = p.stateChangeCounter.load();
        s.presetCounter = p.presetChangeCounter.load();
        s.tuningVersion = p.tuningVersion.load();
        return s;
    }

    /** The names of the fields that differ, "" when none does. */
    std::string differencesFrom (const ObservableState& o) const
    {
        std::string d;
        for (int i = 0; i < kNumParameters; ++i)
            if (parameters[static_cast<size_t> (i)] != o.parameters[static_cast<size_t> (i)])
                d += std::string (kParameterIds[i]) + " ";
        const auto note = [&d] (bool differs, const char* what) {
            if (differs)
                d += std::string (what) + " ";
        };
        note (lfo1 != o.lfo1, "lfo1Curve");
        note (lfo2 != o.lfo2, "lfo2Curve");
        note (bars != o.bars, "additiveBars");
        note (velocities != o.velocities, "arpStepVel");
        note (ratchets != o.ratchets, "arpStepRatchet");
        note (scl != o.scl || kbm != o.kbm || tun != o.tun || scaleName != o.scaleName, "tuning texts");
        note (presetName != o.presetName, "preset name");
        note (program != o.program, "program");
        note (guardUntilMs != o.guardUntilMs, "program-0 guard");
        note (stateCounter != o.stateCounter || presetCounter != o.presetCounter, "counters");
        note (tuningVersion != o.tuningVersion, "tuning");
        return d;
    }
};

/** Counts what the processor tells its host: changes of state or program, and parameter moves. */
struct HostNotifications : juce::AudioProcessorListener
{
    int changes = 0, programChanges = 0, parameterChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++changes;
        if (details.programChanged)
            ++programChanges;
    }
    int total() const { return changes + parameterChanges; }
};

inline juce::MemoryBlock saveState (TinarEngineProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (TinarEngineProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** A chunk of the host's layout around any text: magic, length, the bytes, a zero byte. */
inline juce::MemoryBlock chunkAround (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The XML text of a chunk the processor wrote. */
inline std::string chunkText (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    return std::string (bytes + 8, length);
}

/** A state's text that the processor must refuse without hanging, changing nothing. */
struct HostileStateText
{
    std::string what;
    std::string text;
};

/**
    A saved state's text (a chunk's or a preset file's) with one construct put in that JUCE's XML
    parser never finishes or takes seconds over, or that is refused for being one of its kind: a
    processing instruction anywhere but before the root (before text JUCE loops for ever), the
    declaration out of its place, and far more elements, attributes or references than a state holds.
    Its time shows no refusal: give a `good` text that differs from the state it is loaded into, so
    one that slipped through to JUCE's parser changes what the test sees.
*/
inline std::vector<HostileStateText> hostileStateTexts (const std::string& good)
{
    const auto inserted = [&good] (const std::string& before, const std::string& piece, size_t skip = 0) {
        auto text = good;
        const auto at = text.find (before);
        EXPECT_NE (at, std::string::npos) << before;
        return at == std::string::npos ? text : text.insert (at + skip, piece);
    };
    const auto repeated = [] (const std::string& piece, int times) {
        std::string text;
        text.reserve (piece.size() * static_cast<size_t> (times));
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string end = "</TinarEngineState>";
    const std::string root = "<TinarEngineState";
    std::string attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string (i) + "=\"1\"";
    auto references = repeated ("x", 1 << 20) + repeated ("&amp;", 1 << 16);

    return {
        { "a processing instruction before text", inserted (end, "<?a?>x") },
        { "a processing instruction before blanks and text", inserted (end, "<?a?>\n  x") },
        { "a processing instruction and a comment before text", inserted (end, "<?a?><!-- c -->x") },
        { "text, a processing instruction, text", inserted (end, "x<?a?>y") },
        { "a processing instruction before a child", inserted ("<PARAM", "<?a?>") },
        { "a processing instruction before the end tag", inserted (end, "<?a?>") },
        { "a processing instruction inside a nested element", inserted (end, "<a><b><?a?>x</b></a>") },
        { "a processing instruction in a tag", inserted (root, " <?a?>", root.size()) },
        { "a processing instruction after the root", good + "<?a?>" },
        { "the declaration inside the root", inserted (end, "<?xml version=\"1.0\"?>x") },
        { "the declaration after a comment", "<!-- c -->" + good },
        { "the declaration after the root", good + "<?xml version=\"1.0\"?>" },
        { "100,000 elements", inserted (end, repeated ("<PARAM/>", 100000)) },
        { "a million empty children (4 MB)", inserted (end, repeated ("<a/>", 1000000)) },
        { "100,000 attributes", inserted (root, attributes, root.size()) },
        { "100,000 CDATA sections", inserted (end, repeated ("<![CDATA[]]>", 100000)) },
        { "a megabyte, then 65,536 ampersands in a value", inserted (root, " big=\"" + references + "\"", root.size()) },
    };
}

inline void setPlainValue (TinarEngineProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float plainValue (TinarEngineProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline float layoutDefault (const char* id)
{
    for (const auto& spec : kParameterSpecs)
        if (juce::String (spec.id) == id)
            return static_cast<float> (spec.defaultValue);
    ADD_FAILURE() << id;
    return 0.0f;
}

/** C and C++ global locales set to a comma-decimal one while in scope; `active` is false when the system lacks it. */
struct ScopedCommaLocale
{
    std::locale previousGlobal;
    std::string previousC;
    bool active = false;

    ScopedCommaLocale()
    {
        const char* c = std::setlocale (LC_ALL, nullptr);
        previousC = c != nullptr ? c : "C";
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8" })
        {
            if (std::setlocale (LC_ALL, name) == nullptr)
                continue;
            previousGlobal = std::locale::global (std::locale (name));
            active = true;
            return;
        }
    }

    ~ScopedCommaLocale()
    {
        if (active)
            std::locale::global (previousGlobal);
        std::setlocale (LC_ALL, previousC.c_str());
    }
};

/** HOME (and with it the documents folder) in a fresh scratch folder while in scope; XDG settings cleared. */
struct ScopedScratchHome
{
    juce::File folder { juce::File::createTempFile ("tinar-home") };
    ScopedEnvironment environment { { { "HOME", folder.getFullPathName().toStdString() },
                                      { "XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toStdString() } } };

    ScopedScratchHome() { folder.createDirectory(); }
    ~ScopedScratchHome() { folder.deleteRecursively(); }
};

inline juce::File testFile (const char* relative)
{
    return juce::File (TINAR_TEST_FILES_DIR).getChildFile (relative);
}

} // namespace tinar::test
