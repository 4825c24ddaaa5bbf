// The parameter layout as plain data: identifier, name, kind, range, default and choice list of
// each parameter, in layout order. JUCE-free, so engine tests can draw values in the host's ranges.
#pragma once

#include "processor/ParameterIds.h"

namespace tinar
{

struct ParameterSpec
{
    // In the table, every choice and toggle row has interval 1 and skew 1; only continuous rows
    // vary these. Seven continuous rows also step by 1 (cavityFreq, grainPitch, pitchBendRange,
    // transposeSemis, fineTuneCents, grainSizeMs, arpOctaves): they move in whole steps but keep
    // their own range rather than a list of items.
    enum class Kind
    {
        // A range from start to end in steps of interval, in plain units such as seconds, hertz,
        // decibels, semitones or a 0..1 amount; for example decaySec runs 0.15..30 with default
        // 3.2.
        continuous,
        // An index into the list named by choices, from 0 to end; arpDiv, for example, runs 0..12
        // over thirteen arpDivision items and starts at item 9.
        choice,
        // Stored as 0 or 1. mpeEnabled, fxHqMode and arpSync start on; the other six switches
        // (modalFreeze, both LFO envelope switches, grainFreeze, arpEnabled, arpLatch) start off.
        toggle
    };

    // The table's end values imply these item counts: profile 16, lfoShape 6, modTarget 19,
    // tuningScale 17, tuningRoot 12, mpeBendRange 3, arpDivision 13, arpMode 10. The matching
    // *ChoiceNames list has to return that many texts.
    enum class ChoiceList
    {
        // Carried by every continuous and toggle row.
        none,
        // Used by the first row alone, profile, which defaults to item 0.
        profile,
        // Shared by lfo1Shape and lfo2Shape.
        lfoShape,
        // Shared by eight rows: the A and B targets of both LFOs, atTarget, slideTarget, mwTarget
        // and rndModTarget. Each is followed by its depth row on -1..1, which starts at 0. The
        // depths step by 0.005, except mwDepth and rndModDepth, which step by 0.001.
        modTarget,
        // Used only by tuningScale, whose default is item 0.
        tuningScale,
        // Used only by tuningRoot: twelve items, 0..11, default 0.
        tuningRoot,
        // Used only by mpePitchRange. buildSoundParams turns index 0 into 12 semitones, 1 into 24
        // and anything else into 48, so the default index 2 means 48.
        mpeBendRange,
        // Used only by arpDiv.
        arpDivision,
        // Used only by arpMode, with indices 0..9.
        arpMode
    };

    // A string literal, so the pointer stays valid for the program's whole life. No code checks
    // that identifiers are unique; each row's text has to differ from every other.
    const char* id;
    // Display text, also a literal; units appear in parentheses on some rows, e.g. "Decay (s)" or
    // "Cavity (Hz)".
    const char* name;
    // Decides how start, end and defaultValue are read; see the Kind items.
    Kind kind;
    // start and end bound the value and interval is its step. skew is 1 on every row except twelve
    // wide continuous ranges: the LFO and random rates at 0.35, decaySec and attackMs at 0.42,
    // releaseSec 0.55, cavityFreq, delayTimeMs and spaceDecay 0.5, grainSizeMs and spacePreDelayMs
    // 0.6, and modalFmRatio 0.65.
    float start, end, interval, skew; // choices: 0 to the last index in steps of 1; switches: 0..1
    // Every row's default lies inside its range, some at an edge: grainPitch starts at its top,
    // 12, mpePitchRange at its last index, 2, and attackMs at its bottom, 0.
    float defaultValue;               // plain units; the index for choices, 0 or 1 for switches
    // Set only on choice rows. Leaving it at none on a choice row would give that parameter no
    // item list.
    ChoiceList choices;
};

namespace parameter_spec_detail
{
using Kind = ParameterSpec::Kind;
using ChoiceList = ParameterSpec::ChoiceList;

// The array is sized by kNumParameters. A row left out of the brace list would be zero-filled with
// a null id, so rows and the count have to change together. Row order is the order of the
// ParamIndex names: forEachParameterField and the processor's write order both start at profile
// and end at arpHumanize, as this table does.
constexpr ParameterSpec kParameterSpecs[kNumParameters] = {
    { "profile", "Harmonic Profile", Kind::choice, 0.0f, 15.0f, 1.0f, 1.0f, 0.0f, ChoiceList::profile },
    { "ratioStretch", "Dispersion", Kind::continuous, -0.5f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "detune2", "Mode 2 Detune", Kind::continuous, -1.0f, 1.0f, 0.001f, 1.0f, 0.04f, ChoiceList::none },
    { "detune3", "Mode 3 Detune", Kind::continuous, -1.0f, 1.0f, 0.001f, 1.0f, -0.03f, ChoiceList::none },
    { "doubletSplit", "Doublet Split", Kind::continuous, 0.0f, 1.5f, 0.001f, 1.0f, 0.65f, ChoiceList::none },
    { "brightness", "Brightness", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.82f, ChoiceList::none },
    { "bloomQuad", "Bloom 1:2:2:4", Kind::continuous, 0.0f, 1.5f, 0.001f, 1.0f, 0.82f, ChoiceList::none },
    { "pitchGlide", "Pitch Glide", Kind::continuous, 0.0f, 1.5f, 0.001f, 1.0f, 0.22f, ChoiceList::none },
    { "curvature", "Curvature", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.65f, ChoiceList::none },
    { "nonlinearDrive", "NL Drive", Kind::continuous, 0.0f, 1.5f, 0.001f, 1.0f, 0.72f, ChoiceList::none },
    { "crashShimmer", "Crash Shimmer", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "malletHardness", "Mallet Hard", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.56f, ChoiceList::none },
    { "malletMass", "Mallet Mass", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.16f, ChoiceList::none },
    { "strikePos", "Strike Pos", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.26f, ChoiceList::none },
    { "malletNoise", "Tip Ping", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.02f, ChoiceList::none },
    { "bowDrive", "Bow / Rub", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "velocitySens", "Vel Sens", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.8f, ChoiceList::none },
    { "humanize", "Humanize", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.55f, ChoiceList::none },
    { "decaySec", "Decay (s)", Kind::continuous, 0.15f, 30.0f, 0.01f, 0.42f, 3.2f, ChoiceList::none },
    { "hfDamping", "HF Damping", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.28f, ChoiceList::none },
    { "sympathy", "Sympathy", Kind::continuous, 0.0f, 2.0f, 0.001f, 1.0f, 0.55f, ChoiceList::none },
    { "shellSize", "Shell Size", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.32f, ChoiceList::none },
    { "shellMix", "Shell Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.36f, ChoiceList::none },
    { "cavityFreq", "Cavity (Hz)", Kind::continuous, 65.0f, 420.0f, 1.0f, 0.5f, 255.0f, ChoiceList::none },
    { "bodyAir", "Body Air", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.16f, ChoiceList::none },
    { "resDensity", "Res Density", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.65f, ChoiceList::none },
    { "radiationSheen", "Steel Sheen", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.88f, ChoiceList::none },
    { "extAudioDrive", "Ext FX In", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "stereoSpread", "Stereo Width", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.65f, ChoiceList::none },
    { "dryWet", "Dry / Wet", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, ChoiceList::none },
    { "outputGainDb", "Output (dB)", Kind::continuous, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, ChoiceList::none },
    { "clapperMetal", "Bell Clapper", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "modalChaos", "Modal Chaos", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "reverseSwell", "Reverse Swell", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "modalOrbit", "3D Orbit", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "modalFreeze", "Modal Freeze", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "grainFeedback", "Grain Loop", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "grainPitch", "Grain Shift", Kind::continuous, -12.0f, 12.0f, 1.0f, 1.0f, 12.0f, ChoiceList::none },
    { "velCurve", "Vel Curve", Kind::continuous, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, ChoiceList::none },
    { "humanNoise", "Hand Noise", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "humanFingerSlide", "Finger Slide", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.7f, ChoiceList::none },
    { "humanMicroTouch", "Micro Touch", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.55f, ChoiceList::none },
    { "humanHallTone", "Room Noise", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "attackMs", "Attack (ms)", Kind::continuous, 0.0f, 500.0f, 0.5f, 0.42f, 0.0f, ChoiceList::none },
    { "releaseSec", "Release (s)", Kind::continuous, 0.0f, 4.0f, 0.01f, 0.55f, 0.0f, ChoiceList::none },
    { "pitchBendRange", "Bend Range", Kind::continuous, 1.0f, 24.0f, 1.0f, 1.0f, 2.0f, ChoiceList::none },
    { "modWheel", "Mod Wheel", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "additiveMix", "Additive Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "spectralComb", "Spectral Comb", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "combPhase", "Comb Phase", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "modalFmDepth", "Modal FM", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "modalFmRatio", "FM Ratio", Kind::continuous, 0.5f, 8.0f, 0.01f, 0.65f, 2.0f, ChoiceList::none },
    { "wavefold", "Wavefold", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "lfo1Shape", "LFO 1 Shape", Kind::choice, 0.0f, 5.0f, 1.0f, 1.0f, 0.0f, ChoiceList::lfoShape },
    { "lfo1Rate", "LFO 1 Rate", Kind::continuous, 0.05f, 24.0f, 0.01f, 0.35f, 1.5f, ChoiceList::none },
    { "lfo1OneShot", "LFO 1 Env", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "lfo1TargetA", "LFO 1 Target A", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "lfo1DepthA", "LFO 1 Depth A", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "lfo1TargetB", "LFO 1 Target B", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "lfo1DepthB", "LFO 1 Depth B", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "lfo2Shape", "LFO 2 Shape", Kind::choice, 0.0f, 5.0f, 1.0f, 1.0f, 0.0f, ChoiceList::lfoShape },
    { "lfo2Rate", "LFO 2 Rate", Kind::continuous, 0.05f, 24.0f, 0.01f, 0.35f, 0.65f, ChoiceList::none },
    { "lfo2OneShot", "LFO 2 Env", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "lfo2TargetA", "LFO 2 Target A", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "lfo2DepthA", "LFO 2 Depth A", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "lfo2TargetB", "LFO 2 Target B", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "lfo2DepthB", "LFO 2 Depth B", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "tuningScale", "Tuning Scale", Kind::choice, 0.0f, 16.0f, 1.0f, 1.0f, 0.0f, ChoiceList::tuningScale },
    { "tuningRefHz", "A4 Ref (Hz)", Kind::continuous, 380.0f, 480.0f, 0.1f, 1.0f, 440.0f, ChoiceList::none },
    { "tuningRoot", "Tuning Root", Kind::choice, 0.0f, 11.0f, 1.0f, 1.0f, 0.0f, ChoiceList::tuningRoot },
    { "mpeEnabled", "MPE Mode", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, ChoiceList::none },
    { "mpePitchRange", "MPE Bend Range", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 2.0f, ChoiceList::mpeBendRange },
    { "atTarget", "Aftertouch Target", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "atDepth", "Aftertouch Depth", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "slideTarget", "Slide CC74 Target", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "slideDepth", "Slide CC74 Depth", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "fxHqMode", "FX Studio HQ", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, ChoiceList::none },
    { "transposeSemis", "Pitch (st)", Kind::continuous, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "fineTuneCents", "Fine (ct)", Kind::continuous, -100.0f, 100.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "subBody", "Low Body", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "grainSizeMs", "Grain Size (ms)", Kind::continuous, 15.0f, 380.0f, 1.0f, 0.6f, 165.0f, ChoiceList::none },
    { "grainDensity", "Grain Density", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.65f, ChoiceList::none },
    { "grainReverse", "Grain Reverse", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.62f, ChoiceList::none },
    { "grainInject", "Grain Inject", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "grainSpray", "Grain Spray", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.55f, ChoiceList::none },
    { "satDrive", "Sat Drive", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "satFlux", "Sat Flux", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, ChoiceList::none },
    { "satTone", "Sat Tone", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "satMix", "Sat Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, ChoiceList::none },
    { "delayMix", "Delay Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "delayTimeMs", "Delay Time (ms)", Kind::continuous, 10.0f, 1200.0f, 0.5f, 0.5f, 280.0f, ChoiceList::none },
    { "delayInertia", "Delay Inertia", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, ChoiceList::none },
    { "delayFeedback", "Delay Feedback", Kind::continuous, 0.0f, 1.12f, 0.001f, 1.0f, 0.38f, ChoiceList::none },
    { "delayRotate", "Delay Rotation", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, ChoiceList::none },
    { "delayDiffuse", "Delay Diffuse", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.2f, ChoiceList::none },
    { "delayTone", "Delay Tone", Kind::continuous, -1.0f, 1.0f, 0.005f, 1.0f, -0.15f, ChoiceList::none },
    { "delayReverse", "Delay Reverse", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "spaceMix", "Space Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "spaceSize", "Space Size", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.52f, ChoiceList::none },
    { "spaceDecay", "Space Decay (s)", Kind::continuous, 0.35f, 12.0f, 0.01f, 0.5f, 2.8f, ChoiceList::none },
    { "spacePreDelayMs", "Space PreDelay (ms)", Kind::continuous, 0.0f, 150.0f, 0.5f, 0.6f, 16.0f, ChoiceList::none },
    { "spaceErBalance", "Space ER Bal", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.38f, ChoiceList::none },
    { "spaceLoMidDamp", "Space LoMid Damp", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, ChoiceList::none },
    { "spaceHiDamp", "Space Hi Soften", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, ChoiceList::none },
    { "spaceWidth", "Space Width", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.85f, ChoiceList::none },
    { "grainFreeze", "Grain Freeze", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "grainJitter", "Grain Jitter", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "grainShape", "Grain Shape", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "mwTarget", "Mod Wheel Target", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "mwDepth", "Mod Wheel Depth", Kind::continuous, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "rndModRate", "Random Rate", Kind::continuous, 0.05f, 20.0f, 0.01f, 0.35f, 1.5f, ChoiceList::none },
    { "rndModSmooth", "Random Smooth", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, ChoiceList::none },
    { "rndModTarget", "Random Target", Kind::choice, 0.0f, 18.0f, 1.0f, 1.0f, 0.0f, ChoiceList::modTarget },
    { "rndModDepth", "Random Depth", Kind::continuous, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "stringMix", "String Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "stringDamp", "String Damp", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, ChoiceList::none },
    { "stringStiff", "String Stiffness", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.25f, ChoiceList::none },
    { "stringJawari", "Jawari Bridge", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "stringShellCouple", "String->Shell", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.55f, ChoiceList::none },
    { "tarafMix", "Taraf 12-Str", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ChoiceList::none },
    { "arpEnabled", "Arp On", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "arpSync", "Arp Host Sync", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, ChoiceList::none },
    { "arpLatch", "Arp Latch", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ChoiceList::none },
    { "arpBpm", "Arp BPM", Kind::continuous, 40.0f, 240.0f, 0.5f, 1.0f, 116.0f, ChoiceList::none },
    { "arpDiv", "Arp Division", Kind::choice, 0.0f, 12.0f, 1.0f, 1.0f, 9.0f, ChoiceList::arpDivision },
    { "arpMode", "Arp Mode", Kind::choice, 0.0f, 9.0f, 1.0f, 1.0f, 0.0f, ChoiceList::arpMode },
    { "arpOctaves", "Arp Octaves", Kind::continuous, 1.0f, 4.0f, 1.0f, 1.0f, 1.0f, ChoiceList::none },
    { "arpGate", "Arp Gate", Kind::continuous, 0.08f, 1.2f, 0.01f, 1.0f, 0.68f, ChoiceList::none },
    { "arpSwing", "Arp Swing", Kind::continuous, 0.0f, 0.75f, 0.005f, 1.0f, 0.0f, ChoiceList::none },
    { "arpStrumMs", "Arp Strum ms", Kind::continuous, 0.0f, 65.0f, 0.5f, 1.0f, 14.0f, ChoiceList::none },
    { "arpHumanize", "Arp Humanize", Kind::continuous, 0.0f, 1.0f, 0.005f, 1.0f, 0.25f, ChoiceList::none },
};
} // namespace parameter_spec_detail

using parameter_spec_detail::kParameterSpecs;

} // namespace tinar
