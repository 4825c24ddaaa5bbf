/*
 * Tests migrateState and readSavedParamValue on parameter trees made from a processor's saved
 * state. savedTree turns the state into a tree holding text values, as a host load gives. It then
 * drops some PARAM children and rewrites or strips others, so each case starts from an old or
 * damaged save. The cases pin the subBody rule for old sounds and the appending of missing
 * parameters in parameter order. They also check that non-finite or unreadable values count as
 * missing, that unknown children stay, and that the loaded tree is left as it was.
 */
#include "presets/StateMigration.h"
#include "processor/StateTestSupport.h"
#include "processor/TinarEngineProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace tinar;
using namespace tinar::test;

namespace
{
/** A saved tree with every parameter, then the children named in `drop` removed and the values in `set` written as text. */
juce::ValueTree savedTree (TinarEngineProcessor& p, std::initializer_list<const char*> drop,
                           std::map<std::string, std::optional<std::string>> set = {})
{
    auto tree = juce::ValueTree::fromXml (*p.apvts.copyState().createXml()); // every value as text, as loaded
    for (const char* id : drop)
        tree.removeChild (tree.getChildWithProperty ("id", id), nullptr);
    for (const auto& [id, value] : set)
    {
        auto child = tree.getChildWithProperty ("id", juce::String (id));
        if (! child.isValid())
        {
            // An id the tree lacks, such as retiredKnob, gets a new PARAM child appended at the
            // end.
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", juce::String (id), nullptr);
            tree.appendChild (child, nullptr);
        }
        // A nullopt value keeps the child but strips its value property, giving a PARAM with an id
        // and nothing to read.
        if (value.has_value())
            child.setProperty ("value", juce::String (*value), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
    return tree;
}

/** The parameter tree reads values as floats. */
std::optional<float> valueOf (const juce::ValueTree& tree, const char* id)
{
    const auto child = tree.getChildWithProperty ("id", id);
    if (! child.isValid() || ! child.hasProperty ("value"))
        return std::nullopt;
    // juce::var's float conversion parses text, so values still stored as text and numeric values
    // read alike.
    return static_cast<float> (child.getProperty ("value"));
}
} // namespace

TEST (StateMigration, SubBodyAndMissingParameters)
{
    TinarEngineProcessor p;
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> drop;
        std::map<std::string, std::optional<std::string>> set;
        float subBody, bodyAir, shellMix;
    };
    // The cases fix the rule for a missing, non-finite or unreadable subBody. It becomes 1 only
    // when bodyAir is below 0.08 and shellMix below 0.1, otherwise 0. A missing or unreadable
    // bodyAir or shellMix counts as its default (0.16 and 0.36). So bodyAir 0.05 with shellMix
    // 0.05 gives 1, while bodyAir exactly 0.08 or shellMix exactly 0.1 gives 0. A subBody that is
    // present is kept, even out of range.
    const Case cases[] = {
        { "old sound with both shut", { "subBody" }, { { "bodyAir", "0.05" }, { "shellMix", "0.05" } }, 1.0, 0.05, 0.05 },
        { "missing shellMix counts as its default", { "subBody", "shellMix" }, { { "bodyAir", "0.05" } }, 0.0, 0.05, 0.36f },
        { "missing bodyAir counts as its default", { "subBody", "bodyAir" }, { { "shellMix", "0.05" } }, 0.0, 0.16f, 0.05 },
        { "bodyAir exactly 0.08", { "subBody" }, { { "bodyAir", "0.08" }, { "shellMix", "0.05" } }, 0.0, 0.08, 0.05 },
        { "shellMix exactly 0.1", { "subBody" }, { { "bodyAir", "0.05" }, { "shellMix", "0.1" } }, 0.0, 0.05, 0.1 },
        { "a present subBody is kept", {}, { { "subBody", "0.3" }, { "bodyAir", "0.05" }, { "shellMix", "0.05" } }, 0.3, 0.05, 0.05 },
        { "a present subBody out of range is kept", {}, { { "subBody", "7" } }, 7.0, 0.16f, 0.36f },
        { "bodyAir without a value reads as its default", { "subBody" }, { { "bodyAir", std::nullopt }, { "shellMix", "0.05" } }, 0.0, -1.0, 0.05 },
        { "a NaN subBody counts as missing", {}, { { "subBody", "nan" }, { "bodyAir", "0.05" }, { "shellMix", "0.05" } }, 1.0, 0.05, 0.05 },
        { "an infinite subBody counts as missing", {}, { { "subBody", "-inf" }, { "bodyAir", "0.05" }, { "shellMix", "0.05" } }, 1.0, 0.05, 0.05 },
        { "a NaN bodyAir counts as missing", { "subBody" }, { { "bodyAir", "nan" }, { "shellMix", "0.05" } }, 0.0, 0.16f, 0.05 },
        { "text that is no number counts as missing", { "subBody" }, { { "bodyAir", "abc" }, { "shellMix", "0.05" } }, 0.0, 0.16f, 0.05 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto loaded = savedTree (p, c.drop, c.set);
        const auto migrated = migrateState (loaded, p);
        const auto expectValue = [&migrated] (const char* id, float expected) {
            const auto value = valueOf (migrated, id);
            ASSERT_TRUE (value.has_value()) << id;
            EXPECT_FLOAT_EQ (*value, expected) << id;
        };
        expectValue ("subBody", c.subBody);
        // A negative expected bodyAir marks the case whose bodyAir lost its value. Migration reads
        // it as its default for the rule but must not fill it in.
        if (c.bodyAir < 0.0f)
            EXPECT_FALSE (migrated.getChildWithProperty ("id", "bodyAir").hasProperty ("value")); // left as it was
        else
            expectValue ("bodyAir", c.bodyAir);
        expectValue ("shellMix", c.shellMix);
        // The dropped parameters come back and none are doubled, so each case ends with exactly
        // one child per parameter.
        EXPECT_EQ (migrated.getNumChildren(), kNumParameters);
    }
}

TEST (StateMigration, CopiesAppendsInOrderAndKeepsTheRest)
{
    TinarEngineProcessor p;
    // Complete: an equal copy (the values now numbers, read the same).
    const auto complete = savedTree (p, {});
    const auto same = migrateState (complete, p);
    ASSERT_EQ (same.getNumChildren(), complete.getNumChildren());
    for (int i = 0; i < complete.getNumChildren(); ++i)
    {
        EXPECT_EQ (same.getChild (i)["id"].toString(), complete.getChild (i)["id"].toString());
        EXPECT_EQ (static_cast<float> (same.getChild (i)["value"]), complete.getChild (i)["value"].toString().getFloatValue());
    }
    EXPECT_EQ (same.getNumProperties(), complete.getNumProperties());

    // Missing ones are appended in parameter order, after the children there were; unknown children stay.
    auto loaded = savedTree (p, { "tarafMix", "profile", "arpHumanize", "subBody" }, { { "retiredKnob", "0.5" } });
    loaded.appendChild (juce::ValueTree ("Extra").setProperty ("note", "kept", nullptr), nullptr);
    loaded.getChildWithProperty ("id", "decaySec").setProperty ("value", "nan", nullptr);
    const auto untouched = loaded.createCopy();
    const auto migrated = migrateState (loaded, p);

    EXPECT_TRUE (loaded.isEquivalentTo (untouched)); // the loaded tree itself is not changed
    const int before = loaded.getNumChildren();
    // before counts retiredKnob and the Extra child. Exactly the four dropped parameters are
    // added, and decaySec, which keeps its own child, is not appended again.
    ASSERT_EQ (migrated.getNumChildren(), before + 4);
    const char* appended[] = { "profile", "subBody", "tarafMix", "arpHumanize" };
    for (int i = 0; i < 4; ++i)
    {
        const auto child = migrated.getChild (before + i);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ (child["id"].toString(), appended[i]);
        EXPECT_EQ (static_cast<float> (child["value"]), layoutDefault (appended[i])) << appended[i];
    }
    // A PARAM whose id no parameter has is kept with its value, not pruned.
    EXPECT_EQ (valueOf (migrated, "retiredKnob"), 0.5f);
    EXPECT_EQ (migrated.getChildWithName ("Extra")["note"].toString(), "kept");
    // A non-finite value is replaced where it stands.
    EXPECT_EQ (valueOf (migrated, "decaySec"), layoutDefault ("decaySec"));
}

TEST (StateMigration, ReadSavedParamValue)
{
    juce::ValueTree tree ("TinarEngineState");
    const auto add = [&tree] (const char* id, juce::var value) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };
    add ("text", "0.25");
    add ("number", 0.75);
    add ("noValue", {});
    add ("nan", "nan");
    add ("inf", "inf");
    add ("word", "abc");
    add ("blanks", "  2.5 ");
    struct Case
    {
        const char* id;
        float expected;
    };
    // 9 is the fallback passed in. An absent child, a missing value, NaN, an infinity or a
    // non-number all return it. Blanks around a number are ignored, so "  2.5 " reads 2.5.
    const Case cases[] = { { "text", 0.25f }, { "number", 0.75f }, { "noValue", 9.0f }, { "nan", 9.0f }, { "inf", 9.0f },
                           { "word", 9.0f }, { "blanks", 2.5f }, { "absent", 9.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (readSavedParamValue (tree, c.id, 9.0f), c.expected) << c.id;
}
