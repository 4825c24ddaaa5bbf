/*
 * Builds the plug-in's parameter layout from the kParameterSpecs table. Each spec becomes a float,
 * choice or bool parameter, in table order. Choice parameters take their item names from the list
 * functions at the end of the file. Those lists are built once per layout into ChoiceLists and
 * looked up there by the spec's list tag.
 */
#include "processor/ParameterLayout.h"

#include "engine/ParameterTable.h"

namespace tinar
{

namespace
{
using Kind = ParameterSpec::Kind;
using ChoiceList = ParameterSpec::ChoiceList;

// The same version hint goes into every parameter ID.
constexpr int kParameterVersionHint = 1;

// Builds each choice list once per layout, so parameters that share a list read it from here
// instead of calling its name function again.
struct ChoiceLists
{
    juce::StringArray profile = profileChoiceNames();
    juce::StringArray lfoShape = lfoShapeChoiceNames();
    juce::StringArray modTarget = modTargetChoiceNames();
    juce::StringArray tuningScale = tuningScaleChoiceNames();
    juce::StringArray tuningRoot = tuningRootChoiceNames();
    juce::StringArray mpeBendRange = mpeBendRangeChoiceNames();
    juce::StringArray arpDivision = arpDivisionChoiceNames();
    juce::StringArray arpMode = arpModeChoiceNames();

    const juce::StringArray& get (ChoiceList list) const
    {
        switch (list)
        {
            case ChoiceList::profile: return profile;
            case ChoiceList::lfoShape: return lfoShape;
            case ChoiceList::modTarget: return modTarget;
            case ChoiceList::tuningScale: return tuningScale;
            case ChoiceList::tuningRoot: return tuningRoot;
            case ChoiceList::mpeBendRange: return mpeBendRange;
            case ChoiceList::arpDivision: return arpDivision;
            case ChoiceList::arpMode: return arpMode;
            case ChoiceList::none: break;
        }
        // A spec with no list falls back to the profile list after the assertion stops debug
        // builds.
        jassertfalse;
        return profile;
    }
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& s, const ChoiceLists& lists)
{
    const juce::ParameterID id { s.id, kParameterVersionHint };
    // The table holds doubles; JUCE's float parameters take floats.
    const auto f = [] (double v) { return static_cast<float> (v); };
    switch (s.kind)
    {
        case Kind::continuous:
            return std::make_unique<juce::AudioParameterFloat> (
                id, s.name, juce::NormalisableRange<float> (f (s.start), f (s.end), f (s.interval), f (s.skew)), f (s.defaultValue));
        case Kind::choice:
            // A choice spec's end is its last index, so its list must hold end + 1 names; a
            // three-name list, for example, needs an end of 2.
            jassert (lists.get (s.choices).size() == static_cast<int> (s.end) + 1);
            return std::make_unique<juce::AudioParameterChoice> (id, s.name, lists.get (s.choices),
                                                                 static_cast<int> (s.defaultValue));
        case Kind::toggle:
            // Any default above 0.5 starts the toggle on.
            return std::make_unique<juce::AudioParameterBool> (id, s.name, s.defaultValue > 0.5);
    }
    // Reached only for a kind outside the three handled cases.
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const ChoiceLists lists;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // One parameter per spec, in table order, which is also the order the host sees.
    for (const auto& spec : kParameterSpecs)
        layout.add (makeParameter (spec, lists));
    return layout;
}

juce::StringArray profileChoiceNames()
{
    // Each name's position in a list is the choice parameter's index, so reordering a list changes
    // what stored indices mean.
    return { "Steelpan 1:2:2:4", "Steelpan 1:2:2:3", "Handpan 1:2:3", "Steel Tongue Drum", "Tam-Tam Gong",
             "Tubular Bell", "Gamelan Gong", "Circular Plate", "Bronze Bell", "Crystal Bell", "Space Drum",
             "Radiant Steel 1:2:4:8", "Slit Drum 1:3:5:7", "Tibetan Singing Bowl", "Crotales Chime",
             "Golden Ratio Helix" };
}

juce::StringArray lfoShapeChoiceNames()
{
    return { "Sine", "Triangle", "Saw", "S&H Random", "Chaos", "Draw" };
}

juce::StringArray modTargetChoiceNames()
{
    return { "None", "Dispersion", "Brightness", "Pitch (+/-12st)", "Modal FM", "Spectral Comb", "Decay",
             "Mode Detune", "3D Orbit", "Wavefold", "Grain Pitch", "Additive Mix", "Sat Drive", "Delay Mix",
             "Space Mix", "Grain Inject", "String Mix", "Jawari Buzz", "Taraf Mix" };
}

juce::StringArray tuningScaleChoiceNames()
{
    // The last entry stands for a custom scale file, as its name says.
    return { "12-TET (Standard)", "12-TET (432 Hz)", "Just Intonation 5L", "Pythagorean", "1/4-Comma Meantone",
             "19-EDO", "24-EDO (1/4-Tone)", "31-EDO", "53-EDO (Makam)", "Pelog (7-Tone)", "Slendro (5-Tone)",
             "Bohlen-Pierce (3:1)", "Carlos Alpha (78c)", "Carlos Beta (64c)", "Carlos Gamma (35c)",
             "Harmonic (16..32)", "Custom (.scl/.tun)" };
}

juce::StringArray tuningRootChoiceNames()
{
    return { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

juce::StringArray mpeBendRangeChoiceNames()
{
    // Three ranges, so a spec using this list needs an end of 2.
    return { "+/-12 st", "+/-24 st", "+/-48 st" };
}

juce::StringArray arpDivisionChoiceNames()
{
    return { "1/1", "1/2", "1/2 T", "1/4", "1/4 D", "1/4 T", "1/8", "1/8 D", "1/8 T", "1/16", "1/16 D", "1/16 T", "1/32" };
}

juce::StringArray arpModeChoiceNames()
{
    return { "Up", "Down", "Up / Down", "Down / Up", "Converge", "Order", "Random", "Pan Roll", "Strum Up", "Strum Down" };
}

} // namespace tinar
