/*
 * Pins the processor's host parameter interface: all 131 parameters, in order, against a
 * hand-written table of ids, names, kinds, ranges, defaults and choice lists. Each host parameter
 * is also checked against the engine's own kParameterIds and kParameterSpecs. That keeps the host
 * ranges and the ranges the engine clamps to as the same floats. A last test sets plain values
 * through the normalised range and checks that they come back clamped to the range ends and
 * snapped to the step. Any renamed, reordered or re-ranged parameter fails here.
 */
#include "processor/TinarEngineProcessor.h"

#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

using namespace tinar;

namespace
{
// One row of the expected interface. For choice rows, start and end are 0 and go unchecked;
// defaultValue is then the default index, and choices names a list that expectedChoices resolves.
// For bool rows only the default is checked, as above 0.5 or not.
struct Expected
{
    const char* id;
    const char* name;
    char kind; // 'f' continuous, 'c' choice, 'b' switch
    // Plain-value range and step as a NormalisableRange holds them; skew 1 is linear, and a skew
    // below 1 gives the low end more of the control's travel, as decaySec's 0.42 does over 0.15 to
    // 30 s.
    double start, end, interval, skew, defaultValue;
    // Key into expectedChoices; nullptr for float and bool rows.
    const char* choices;
};

// The parameter interface as hosts, saved projects and preset files see it.
const Expected kExpected[] = {
    { "profile", "Harmonic Profile", 'c', 0, 0, 1, 1, 0, "profile" },
    { "ratioStretch", "Dispersion", 'f', -0.5, 1, 0.001, 1, 0, nullptr },
    { "detune2", "Mode 2 Detune", 'f', -1, 1, 0.001, 1, 0.04, nullptr },
    { "detune3", "Mode 3 Detune", 'f', -1, 1, 0.001, 1, -0.03, nullptr },
    { "doubletSplit", "Doublet Split", 'f', 0, 1.5, 0.001, 1, 0.65, nullptr },
    { "brightness", "Brightness", 'f', 0, 1, 0.001, 1, 0.82, nullptr },
    { "bloomQuad", "Bloom 1:2:2:4", 'f', 0, 1.5, 0.001, 1, 0.82, nullptr },
    { "pitchGlide", "Pitch Glide", 'f', 0, 1.5, 0.001, 1, 0.22, nullptr },
    { "curvature", "Curvature", 'f', 0, 1, 0.001, 1, 0.65, nullptr },
    { "nonlinearDrive", "NL Drive", 'f', 0, 1.5, 0.001, 1, 0.72, nullptr },
    { "crashShimmer", "Crash Shimmer", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "malletHardness", "Mallet Hard", 'f', 0, 1, 0.001, 1, 0.56, nullptr },
    { "malletMass", "Mallet Mass", 'f', 0, 1, 0.001, 1, 0.16, nullptr },
    { "strikePos", "Strike Pos", 'f', 0, 1, 0.001, 1, 0.26, nullptr },
    { "malletNoise", "Tip Ping", 'f', 0, 1, 0.001, 1, 0.02, nullptr },
    { "bowDrive", "Bow / Rub", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "velocitySens", "Vel Sens", 'f', 0, 1, 0.001, 1, 0.8, nullptr },
    { "humanize", "Humanize", 'f', 0, 1, 0.001, 1, 0.55, nullptr },
    { "decaySec", "Decay (s)", 'f', 0.15, 30, 0.01, 0.42, 3.2, nullptr },
    { "hfDamping", "HF Damping", 'f', 0, 1, 0.001, 1, 0.28, nullptr },
    { "sympathy", "Sympathy", 'f', 0, 2, 0.001, 1, 0.55, nullptr },
    { "shellSize", "Shell Size", 'f', 0, 1, 0.001, 1, 0.32, nullptr },
    { "shellMix", "Shell Mix", 'f', 0, 1, 0.001, 1, 0.36, nullptr },
    { "cavityFreq", "Cavity (Hz)", 'f', 65, 420, 1, 0.5, 255, nullptr },
    { "bodyAir", "Body Air", 'f', 0, 1, 0.001, 1, 0.16, nullptr },
    { "resDensity", "Res Density", 'f', 0, 1, 0.001, 1, 0.65, nullptr },
    { "radiationSheen", "Steel Sheen", 'f', 0, 1, 0.001, 1, 0.88, nullptr },
    { "extAudioDrive", "Ext FX In", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "stereoSpread", "Stereo Width", 'f', 0, 1, 0.001, 1, 0.65, nullptr },
    { "dryWet", "Dry / Wet", 'f', 0, 1, 0.001, 1, 1, nullptr },
    { "outputGainDb", "Output (dB)", 'f', -24, 12, 0.1, 1, 0, nullptr },
    { "clapperMetal", "Bell Clapper", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "modalChaos", "Modal Chaos", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "reverseSwell", "Reverse Swell", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "modalOrbit", "3D Orbit", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "modalFreeze", "Modal Freeze", 'b', 0, 1, 1, 1, 0, nullptr },
    { "grainFeedback", "Grain Loop", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "grainPitch", "Grain Shift", 'f', -12, 12, 1, 1, 12, nullptr },
    { "velCurve", "Vel Curve", 'f', -1, 1, 0.01, 1, 0, nullptr },
    { "humanNoise", "Hand Noise", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "humanFingerSlide", "Finger Slide", 'f', 0, 1, 0.001, 1, 0.7, nullptr },
    { "humanMicroTouch", "Micro Touch", 'f', 0, 1, 0.001, 1, 0.55, nullptr },
    { "humanHallTone", "Room Noise", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "attackMs", "Attack (ms)", 'f', 0, 500, 0.5, 0.42, 0, nullptr },
    { "releaseSec", "Release (s)", 'f', 0, 4, 0.01, 0.55, 0, nullptr },
    { "pitchBendRange", "Bend Range", 'f', 1, 24, 1, 1, 2, nullptr },
    { "modWheel", "Mod Wheel", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "additiveMix", "Additive Mix", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "spectralComb", "Spectral Comb", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "combPhase", "Comb Phase", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "modalFmDepth", "Modal FM", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "modalFmRatio", "FM Ratio", 'f', 0.5, 8, 0.01, 0.65, 2, nullptr },
    { "wavefold", "Wavefold", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "lfo1Shape", "LFO 1 Shape", 'c', 0, 0, 1, 1, 0, "lfoShape" },
    { "lfo1Rate", "LFO 1 Rate", 'f', 0.05, 24, 0.01, 0.35, 1.5, nullptr },
    { "lfo1OneShot", "LFO 1 Env", 'b', 0, 1, 1, 1, 0, nullptr },
    { "lfo1TargetA", "LFO 1 Target A", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "lfo1DepthA", "LFO 1 Depth A", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "lfo1TargetB", "LFO 1 Target B", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "lfo1DepthB", "LFO 1 Depth B", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "lfo2Shape", "LFO 2 Shape", 'c', 0, 0, 1, 1, 0, "lfoShape" },
    { "lfo2Rate", "LFO 2 Rate", 'f', 0.05, 24, 0.01, 0.35, 0.65, nullptr },
    { "lfo2OneShot", "LFO 2 Env", 'b', 0, 1, 1, 1, 0, nullptr },
    { "lfo2TargetA", "LFO 2 Target A", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "lfo2DepthA", "LFO 2 Depth A", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "lfo2TargetB", "LFO 2 Target B", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "lfo2DepthB", "LFO 2 Depth B", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "tuningScale", "Tuning Scale", 'c', 0, 0, 1, 1, 0, "tuningScale" },
    { "tuningRefHz", "A4 Ref (Hz)", 'f', 380, 480, 0.1, 1, 440, nullptr },
    { "tuningRoot", "Tuning Root", 'c', 0, 0, 1, 1, 0, "tuningRoot" },
    { "mpeEnabled", "MPE Mode", 'b', 0, 1, 1, 1, 1, nullptr },
    { "mpePitchRange", "MPE Bend Range", 'c', 0, 0, 1, 1, 2, "mpeBendRange" },
    { "atTarget", "Aftertouch Target", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "atDepth", "Aftertouch Depth", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "slideTarget", "Slide CC74 Target", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "slideDepth", "Slide CC74 Depth", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "fxHqMode", "FX Studio HQ", 'b', 0, 1, 1, 1, 1, nullptr },
    { "transposeSemis", "Pitch (st)", 'f', -24, 24, 1, 1, 0, nullptr },
    { "fineTuneCents", "Fine (ct)", 'f', -100, 100, 1, 1, 0, nullptr },
    { "subBody", "Low Body", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "grainSizeMs", "Grain Size (ms)", 'f', 15, 380, 1, 0.6, 165, nullptr },
    { "grainDensity", "Grain Density", 'f', 0, 1, 0.001, 1, 0.65, nullptr },
    { "grainReverse", "Grain Reverse", 'f', 0, 1, 0.001, 1, 0.62, nullptr },
    { "grainInject", "Grain Inject", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "grainSpray", "Grain Spray", 'f', 0, 1, 0.001, 1, 0.55, nullptr },
    { "satDrive", "Sat Drive", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "satFlux", "Sat Flux", 'f', 0, 1, 0.001, 1, 0.5, nullptr },
    { "satTone", "Sat Tone", 'f', -1, 1, 0.005, 1, 0, nullptr },
    { "satMix", "Sat Mix", 'f', 0, 1, 0.001, 1, 1, nullptr },
    { "delayMix", "Delay Mix", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "delayTimeMs", "Delay Time (ms)", 'f', 10, 1200, 0.5, 0.5, 280, nullptr },
    { "delayInertia", "Delay Inertia", 'f', 0, 1, 0.001, 1, 0.35, nullptr },
    { "delayFeedback", "Delay Feedback", 'f', 0, 1.12, 0.001, 1, 0.38, nullptr },
    { "delayRotate", "Delay Rotation", 'f', 0, 1, 0.001, 1, 0.35, nullptr },
    { "delayDiffuse", "Delay Diffuse", 'f', 0, 1, 0.001, 1, 0.2, nullptr },
    { "delayTone", "Delay Tone", 'f', -1, 1, 0.005, 1, -0.15, nullptr },
    { "delayReverse", "Delay Reverse", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "spaceMix", "Space Mix", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "spaceSize", "Space Size", 'f', 0, 1, 0.001, 1, 0.52, nullptr },
    { "spaceDecay", "Space Decay (s)", 'f', 0.35, 12, 0.01, 0.5, 2.8, nullptr },
    { "spacePreDelayMs", "Space PreDelay (ms)", 'f', 0, 150, 0.5, 0.6, 16, nullptr },
    { "spaceErBalance", "Space ER Bal", 'f', 0, 1, 0.001, 1, 0.38, nullptr },
    { "spaceLoMidDamp", "Space LoMid Damp", 'f', 0, 1, 0.001, 1, 0.35, nullptr },
    { "spaceHiDamp", "Space Hi Soften", 'f', 0, 1, 0.001, 1, 0.35, nullptr },
    { "spaceWidth", "Space Width", 'f', 0, 1, 0.001, 1, 0.85, nullptr },
    { "grainFreeze", "Grain Freeze", 'b', 0, 1, 1, 1, 0, nullptr },
    { "grainJitter", "Grain Jitter", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "grainShape", "Grain Shape", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "mwTarget", "Mod Wheel Target", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "mwDepth", "Mod Wheel Depth", 'f', -1, 1, 0.001, 1, 0, nullptr },
    { "rndModRate", "Random Rate", 'f', 0.05, 20, 0.01, 0.35, 1.5, nullptr },
    { "rndModSmooth", "Random Smooth", 'f', 0, 1, 0.001, 1, 0.5, nullptr },
    { "rndModTarget", "Random Target", 'c', 0, 0, 1, 1, 0, "modTarget" },
    { "rndModDepth", "Random Depth", 'f', -1, 1, 0.001, 1, 0, nullptr },
    { "stringMix", "String Mix", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "stringDamp", "String Damp", 'f', 0, 1, 0.001, 1, 0.35, nullptr },
    { "stringStiff", "String Stiffness", 'f', 0, 1, 0.001, 1, 0.25, nullptr },
    { "stringJawari", "Jawari Bridge", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "stringShellCouple", "String->Shell", 'f', 0, 1, 0.001, 1, 0.55, nullptr },
    { "tarafMix", "Taraf 12-Str", 'f', 0, 1, 0.001, 1, 0, nullptr },
    { "arpEnabled", "Arp On", 'b', 0, 1, 1, 1, 0, nullptr },
    { "arpSync", "Arp Host Sync", 'b', 0, 1, 1, 1, 1, nullptr },
    { "arpLatch", "Arp Latch", 'b', 0, 1, 1, 1, 0, nullptr },
    { "arpBpm", "Arp BPM", 'f', 40, 240, 0.5, 1, 116, nullptr },
    { "arpDiv", "Arp Division", 'c', 0, 0, 1, 1, 9, "arpDivision" },
    { "arpMode", "Arp Mode", 'c', 0, 0, 1, 1, 0, "arpMode" },
    { "arpOctaves", "Arp Octaves", 'f', 1, 4, 1, 1, 1, nullptr },
    { "arpGate", "Arp Gate", 'f', 0.08, 1.2, 0.01, 1, 0.68, nullptr },
    { "arpSwing", "Arp Swing", 'f', 0, 0.75, 0.005, 1, 0, nullptr },
    { "arpStrumMs", "Arp Strum ms", 'f', 0, 65, 0.5, 1, 14, nullptr },
    { "arpHumanize", "Arp Humanize", 'f', 0, 1, 0.005, 1, 0.25, nullptr },
};

// Returns the exact choice strings for a list key, in index order. Order matters because defaults
// are compared by index, e.g. arpDiv's default 9 is "1/16" in arpDivision. An unknown key records
// a non-fatal failure and returns an empty array, which then also fails the comparison at the call
// site.
juce::StringArray expectedChoices (const std::string& list)
{
    // Sixteen profiles; a profile value is an index into this list, e.g. 4 is "Tam-Tam Gong".
    if (list == "profile")
        return { "Steelpan 1:2:2:4", "Steelpan 1:2:2:3", "Handpan 1:2:3", "Steel Tongue Drum", "Tam-Tam Gong",
                 "Tubular Bell", "Gamelan Gong", "Circular Plate", "Bronze Bell", "Crystal Bell", "Space Drum",
                 "Radiant Steel 1:2:4:8", "Slit Drum 1:3:5:7", "Tibetan Singing Bowl", "Crotales Chime", "Golden Ratio Helix" };
    if (list == "lfoShape")
        return { "Sine", "Triangle", "Saw", "S&H Random", "Chaos", "Draw" };
    // Nineteen targets, so the spec end of every modTarget parameter must be 18.
    if (list == "modTarget")
        return { "None", "Dispersion", "Brightness", "Pitch (+/-12st)", "Modal FM", "Spectral Comb", "Decay", "Mode Detune",
                 "3D Orbit", "Wavefold", "Grain Pitch", "Additive Mix", "Sat Drive", "Delay Mix", "Space Mix",
                 "Grain Inject", "String Mix", "Jawari Buzz", "Taraf Mix" };
    if (list == "tuningScale")
        return { "12-TET (Standard)", "12-TET (432 Hz)", "Just Intonation 5L", "Pythagorean", "1/4-Comma Meantone",
                 "19-EDO", "24-EDO (1/4-Tone)", "31-EDO", "53-EDO (Makam)", "Pelog (7-Tone)", "Slendro (5-Tone)",
                 "Bohlen-Pierce (3:1)", "Carlos Alpha (78c)", "Carlos Beta (64c)", "Carlos Gamma (35c)",
                 "Harmonic (16..32)", "Custom (.scl/.tun)" };
    if (list == "tuningRoot")
        return { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // mpePitchRange defaults to index 2, the +/-48 st entry.
    if (list == "mpeBendRange")
        return { "+/-12 st", "+/-24 st", "+/-48 st" };
    if (list == "arpDivision")
        return { "1/1", "1/2", "1/2 T", "1/4", "1/4 D", "1/4 T", "1/8", "1/8 D", "1/8 T", "1/16", "1/16 D", "1/16 T", "1/32" };
    if (list == "arpMode")
        return { "Up", "Down", "Up / Down", "Down / Up", "Converge", "Order", "Random", "Pan Roll", "Strum Up", "Strum Down" };
    ADD_FAILURE() << "unknown list " << list;
    return {};
}
} // namespace

TEST (ParameterLayout, MatchesThePublishedInterfaceInOrder)
{
    TinarEngineProcessor processor;
    const auto& parameters = processor.getParameters();
    // Both sizes are asserted before the loop, so kExpected[i] never reads past the table.
    ASSERT_EQ (parameters.size(), 131);
    ASSERT_EQ (std::size (kExpected), 131u);

    int floats = 0, choices = 0, toggles = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = kExpected[i];
        SCOPED_TRACE (e.id);
        // Every parameter must be ranged; ASSERT stops at the first one that is not, since the
        // casts below build on it.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (e.id));
        // getName (100) allows up to 100 characters, so the full name is compared rather than a
        // shortened one.
        EXPECT_EQ (ranged->getName (100), juce::String (e.name));
        // The engine's id array must follow the same order, because index i is shared by it,
        // rawParameterValues and the host list.
        EXPECT_EQ (juce::String (kParameterIds[i]), juce::String (e.id));
        // The cached raw-value pointer at index i must be the very atomic that the value tree
        // hands out for that id.
        EXPECT_EQ (processor.rawParameterValues[static_cast<size_t> (i)], processor.apvts.getRawParameterValue (e.id));

        if (e.kind == 'f')
        {
            ++floats;
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (ranged);
            ASSERT_NE (p, nullptr);
            const auto& r = p->getNormalisableRange();
            // EXPECT_FLOAT_EQ allows a few ulps here; the next test compares the engine spec
            // exactly.
            EXPECT_FLOAT_EQ (r.start, static_cast<float> (e.start));
            EXPECT_FLOAT_EQ (r.end, static_cast<float> (e.end));
            EXPECT_FLOAT_EQ (r.interval, static_cast<float> (e.interval));
            EXPECT_FLOAT_EQ (r.skew, static_cast<float> (e.skew));
            // Ranges use one-sided skew; a symmetric skew would centre the skew at mid-range
            // instead.
            EXPECT_FALSE (r.symmetricSkew);
            // A fresh processor holds every parameter at its layout default.
            EXPECT_NEAR (p->get(), e.defaultValue, 1e-6);
        }
        else if (e.kind == 'c')
        {
            ++choices;
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (ranged);
            ASSERT_NE (p, nullptr);
            // Compares the whole list, count and order alike.
            EXPECT_EQ (p->choices, expectedChoices (e.choices));
            EXPECT_EQ (kParameterSpecs[i].end, static_cast<double> (p->choices.size() - 1)); // the engine tests draw in it
            EXPECT_EQ (p->getIndex(), static_cast<int> (e.defaultValue));
        }
        else
        {
            ++toggles;
            auto* p = dynamic_cast<juce::AudioParameterBool*> (ranged);
            ASSERT_NE (p, nullptr);
            // Bool defaults are 0 or 1, so 0.5 splits them.
            EXPECT_EQ (p->get(), e.defaultValue > 0.5);
        }
        // The raw value is the plain value for every kind: the float itself, the choice index as a
        // float, or 0 / 1 for a bool.
        EXPECT_NEAR (processor.rawParameterValues[static_cast<size_t> (i)]->load(), e.defaultValue, 1e-6);
    }
    // The three kinds together must account for all 131 parameters: 106 + 16 + 9.
    EXPECT_EQ (floats, 106);
    EXPECT_EQ (choices, 16);
    EXPECT_EQ (toggles, 9);
}

// The engine clamps modulated values to the table's ranges: the host's ranges must be the same
// numbers exactly (as floats), and every default lies inside its range.
TEST (ParameterLayout, HostRangesAreTheTableRangesExactly)
{
    TinarEngineProcessor processor;
    const auto& parameters = processor.getParameters();
    // Checked against the engine's parameter count, independent of the hand-written table.
    ASSERT_EQ (parameters.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = kParameterSpecs[i];
        SCOPED_TRACE (spec.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& r = ranged->getNormalisableRange();
        // EXPECT_EQ compares the floats bit for bit: the host range must be the double spec cast
        // to float, with no other rounding.
        EXPECT_EQ (r.start, static_cast<float> (spec.start));
        EXPECT_EQ (r.end, static_cast<float> (spec.end));
        EXPECT_EQ (r.interval, static_cast<float> (spec.interval));
        EXPECT_EQ (r.skew, static_cast<float> (spec.skew));
        // The default is checked against its range in double, before any cast.
        EXPECT_TRUE (spec.start <= spec.defaultValue && spec.defaultValue <= spec.end);
    }
}

TEST (ParameterLayout, HostValuesSnapToTheirSteps)
{
    TinarEngineProcessor processor;
    struct Case { const char* id; float plain; float expected; };
    // Each case writes a plain value and reads back the stored one. 3.2049 snaps to 3.2 on the
    // 0.01 grid, and 100 and 0 clamp to decaySec's 30 and 0.15. 300.4 snaps to 300 on cavityFreq's
    // whole-hertz grid and 10 clamps to 65. 2 clamps to 1.12, and 12 at grainPitch's top end stays
    // 12.
    const Case cases[] = {
        { "decaySec", 3.2049f, 3.2f },
        { "decaySec", 100.0f, 30.0f },
        { "decaySec", 0.0f, 0.15f },
        { "cavityFreq", 300.4f, 300.0f },
        { "cavityFreq", 10.0f, 65.0f },
        { "delayFeedback", 2.0f, 1.12f },
        { "grainPitch", 12.0f, 12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.apvts.getParameter (c.id);
        // convertTo0to1 clamps to the range; the round trip through 0..1 can drift slightly on
        // skewed ranges, hence the 1e-4 tolerance below.
        p->setValueNotifyingHost (p->convertTo0to1 (c.plain));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1e-4);
    }
}
