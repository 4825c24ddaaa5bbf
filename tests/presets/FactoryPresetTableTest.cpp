// The factory table against the published list: rows of all 100 presets, and the thirteen
// sounds that are given member by member.
#include "PresetTestSupport.h"
#include "engine/ParameterTable.h"
#include "presets/FactoryPreset.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tinar;
using namespace tinar::test;

namespace
{
// One row of the published table for a single preset: the four fields that kTableRows lists for
// every preset, compared one to one with the row at the same index of getFactoryPresets().
struct TableRow
{
    // Must match the preset's name exactly, compared with EXPECT_STREQ; the names test also caps
    // its length at 29 characters.
    const char* name;
    // The folder number, compared against the preset's category enum after casting it to int, so a
    // reordered enum breaks these rows.
    int category;
    // Compared with sound.model.profile, the profile the sound is built on, not a separate field
    // of the preset.
    int profile;
    // Zero for most rows; the rows holding another value are exactly the indices that the scales
    // test lists (7, 14, 15, 66, 67, 82, 85, 86, 99).
    int tuningScale;
};

// One scalar member of a given preset, addressed by the same parameter id that setMemberById and
// getMemberById accept.
struct GivenValue
{
    // Must be an id setMemberById knows; an unknown id fails the ASSERT and ends the whole test
    // there, including the presets after it.
    const char* id;
    // Written as a double whatever the member's type; integer-valued entries such as profile 4 or
    // lfo1Shape 2 rely on the setter's conversion.
    double value;
};

// A 16-step array member of a given preset, which setMemberById does not reach, so the test writes
// its steps into the sound by hand.
struct GivenArray
{
    // One of the five names the given-values test branches on (lfo1Curve, lfo2Curve, additiveBars,
    // arpStepVel, arpStepRatchet); a step array under any other key changes nothing in the
    // expected sound.
    const char* key;
    // Exactly 16 values, checked by an ASSERT before any step is written; arpStepRatchet steps are
    // cast to uint8_t, so they must be small whole numbers.
    std::vector<double> steps;
};

// A preset given member by member: expected starts as a default SoundParams and only the listed
// values and arrays are changed, so every member left out must equal its default in the table.
struct GivenPreset
{
    // Position in the factory table, used both to pick the actual sound and to name the trace;
    // every entry here lies within 0 to 98.
    int index;
    // Where an entry sets profile, it agrees with that row's profile in kTableRows, e.g. index 8
    // gives 4 and index 98 gives 7.
    std::vector<GivenValue> values;
    // Empty for the first five given presets; later ones add additive bars, LFO curves or
    // arpeggiator steps.
    std::vector<GivenArray> arrays;
};

// Name, category, profile and scale of every preset, as the table lists them.
const TableRow kTableRows[factoryPresetCount] = {
    { "Steel Drum (Classic)", 0, 0, 0 },
    { "Steel Drum (Bright)", 0, 0, 0 },
    { "Steel Drum (Super Resonant)", 0, 0, 0 },
    { "Steelpan Double Second", 0, 1, 0 },
    { "Tank Drum (Rubber)", 0, 3, 0 },
    { "Space Drum", 0, 10, 0 },
    { "Tibetan Singing Bowl", 0, 13, 0 },
    { "Gamelan Gender Barung", 0, 6, 10 },
    { "Tam-Tam Gong", 1, 4, 0 },
    { "Cathedral Bronze Bell", 1, 8, 0 },
    { "Tubular Church Bells", 1, 5, 0 },
    { "Balinese Gamelan Bronze", 1, 6, 0 },
    { "Circular Chladni Plate", 1, 7, 0 },
    { "African Mbira Buzz", 2, 3, 0 },
    { "Sitar Jawari Classic", 2, 11, 2 },
    { "Kora Poly-Harp", 2, 12, 2 },
    { "Prepared Piano Cage", 2, 7, 0 },
    { "Harpsichord Brass Choir", 2, 11, 0 },
    { "Santoor Hammered Wire", 2, 0, 0 },
    { "Steel Harp Celeste", 2, 9, 0 },
    { "Cristal Baschet Glass", 2, 9, 0 },
    { "Cyber Kalimba", 3, 3, 0 },
    { "Buchla Bongo", 3, 3, 0 },
    { "DX7 Crystal E-Piano", 3, 2, 0 },
    { "Glass Harpsichord", 3, 9, 0 },
    { "Crotale Laser Harp", 3, 14, 0 },
    { "Slit Pluck Marimba", 3, 12, 0 },
    { "Koto Overdrive Pluck", 3, 11, 0 },
    { "Elastic Rubber Pluck", 3, 2, 0 },
    { "Micro-Click Telemetry", 3, 7, 0 },
    { "Bowed Tibetan Nebula", 4, 13, 0 },
    { "Radiant Choir Swell", 4, 11, 0 },
    { "Golden Ratio Aurora", 4, 15, 0 },
    { "Velvet Steel Pad", 4, 2, 0 },
    { "Vocal Formant Choir", 4, 10, 0 },
    { "Bowed Glass Cathedral", 4, 9, 0 },
    { "Solar Wind Drone", 4, 10, 0 },
    { "Hollow Flute Cloud", 4, 12, 0 },
    { "Liquid Wavefold Pad", 4, 3, 0 },
    { "Reverse Angel Harp", 5, 9, 0 },
    { "Grain-Injected Bowl", 5, 13, 0 },
    { "Tape Inertia Echoes", 5, 11, 0 },
    { "Reverse Tape Shimmer", 5, 15, 0 },
    { "Shattered Fifths", 5, 0, 0 },
    { "Percussive Grain Rain", 5, 14, 0 },
    { "Abyssal Sub Delay", 5, 8, 0 },
    { "Swirling Matrix Dub", 5, 12, 0 },
    { "Fractal Orbit Cloud", 5, 10, 0 },
    { "Frozen Mist Tail", 5, 0, 0 },
    { "Flux Transformer Sub", 6, 13, 0 },
    { "Dynamic Tube Bass", 6, 12, 0 },
    { "Buchla Liquid Bass", 6, 3, 0 },
    { "Sub-Abyss Folded Braaam", 6, 8, 0 },
    { "Radiant FM Overdrive", 6, 11, 0 },
    { "Acid Spectral Lead", 6, 0, 0 },
    { "Clangorous Plate Bell", 6, 7, 0 },
    { "Metal Sub-Reese", 6, 3, 0 },
    { "Hyper-Harmonic FM Lead", 6, 11, 0 },
    { "FM Slit Punch", 6, 12, 0 },
    { "Glitch Step Matrix", 7, 0, 0 },
    { "Fibonacci Chaos Engine", 7, 15, 0 },
    { "Industrial Anvil Crush", 7, 4, 0 },
    { "Rusty Factory Pistons", 7, 7, 0 },
    { "Tremolo Metal Slicer", 7, 0, 0 },
    { "Random Crotale Storm", 7, 14, 0 },
    { "Spectral Comb Stepper", 7, 11, 0 },
    { "Pelog Gamelan [Pelog]", 7, 6, 9 },
    { "Alien Helix [Bohlen-Pierce]", 7, 15, 11 },
    { "Clavinet Funk Wire", 3, 11, 0 },
    { "Clavichord Tangent Spark", 3, 2, 0 },
    { "Toy Music Box Steel", 3, 14, 0 },
    { "Pizzicato Metal Ensemble", 3, 2, 0 },
    { "Choked Hit -> String Bloom", 3, 8, 0 },
    { "Symphonic Bowed Strings", 4, 1, 0 },
    { "Cathedral Harp Nebula", 4, 9, 0 },
    { "E-Bow Infinite Sitar", 4, 11, 0 },
    { "Bowed Sitar Shimmer Pad", 4, 15, 0 },
    { "Taraf Cathedral Cloud", 5, 15, 0 },
    { "Koto Reverse Rain", 5, 3, 0 },
    { "Dub Plate Steel Chord", 5, 0, 0 },
    { "Prepared Piano Tape Cloud", 5, 7, 0 },
    { "Sub Wire Reese Bass", 6, 3, 0 },
    { "Jawari Glitch Raga [Makam]", 7, 15, 8 },
    { "Cyber Harp Matrix", 7, 3, 0 },
    { "Trinidad Pan Roll Cascader", 8, 0, 0 },
    { "Handpan Hypnotic Arp [Just]", 8, 2, 2 },
    { "Sitar Jhala Strummer", 8, 11, 2 },
    { "Koto Cyber Sequencer", 8, 2, 0 },
    { "Crystal Harp Staircase", 8, 9, 0 },
    { "Fibonacci Golden Arpeggiator", 8, 15, 0 },
    { "Kalimba Polyrhythm Arp", 3, 3, 0 },
    { "Clavinet Funk Arpeggiator", 3, 11, 0 },
    { "Slow Nebula Bloom Arp", 4, 13, 0 },
    { "Cathedral Glass Waves [Arp]", 4, 9, 0 },
    { "Grain Cloud Cascade Arp", 5, 10, 0 },
    { "Tape Shimmer Echo Arp", 5, 15, 0 },
    { "Acid Steel Sequencer", 6, 0, 0 },
    { "Sub Reese Pulse Arp", 6, 3, 0 },
    { "Ratchet Glitch Machine", 7, 7, 0 },
    { "Pelog Chaos Sequencer [Pelog]", 7, 6, 9 },
};

// The thirteen presets given in full: every member that differs from the base, by parameter id.
const GivenPreset kGivenPresets[] = {
    { 0,
      { { "detune2", 0.02 }, { "detune3", -0.02 }, { "doubletSplit", 0.52 }, { "brightness", 0.82 }, { "bloomQuad", 0.82 }, { "pitchGlide", 0.22 }, { "nonlinearDrive", 0.72 }, { "decaySec", 3.2 }, { "hfDamping", 0.28 }, { "malletHardness", 0.56 }, { "malletMass", 0.16 }, { "strikePos", 0.26 }, { "malletNoise", 0.02 }, { "velocitySens", 0.84 }, { "humanize", 0.45 }, { "sympathy", 0.55 }, { "shellSize", 0.36 }, { "shellMix", 0.34 }, { "bodyAir", 0.18 }, { "radiationSheen", 0.78 } },
      {  } },
    { 1,
      { { "detune2", 0.03 }, { "detune3", -0.02 }, { "doubletSplit", 0.68 }, { "brightness", 0.94 }, { "bloomQuad", 0.96 }, { "pitchGlide", 0.25 }, { "curvature", 0.7 }, { "nonlinearDrive", 0.82 }, { "decaySec", 3.4 }, { "hfDamping", 0.2 }, { "malletHardness", 0.66 }, { "malletMass", 0.12 }, { "strikePos", 0.3 }, { "malletNoise", 0.03 }, { "velocitySens", 0.86 }, { "humanize", 0.48 }, { "stereoSpread", 0.7 }, { "resDensity", 0.78 }, { "sympathy", 0.68 }, { "shellSize", 0.32 }, { "shellMix", 0.4 }, { "cavityFreq", 260 }, { "bodyAir", 0.14 }, { "radiationSheen", 0.92 }, { "outputGainDb", -0.5 } },
      {  } },
    { 2,
      { { "ratioStretch", 0.01 }, { "detune2", 0.06 }, { "detune3", -0.05 }, { "doubletSplit", 0.95 }, { "brightness", 0.94 }, { "bloomQuad", 0.9 }, { "pitchGlide", 0.32 }, { "curvature", 0.75 }, { "nonlinearDrive", 0.8 }, { "decaySec", 11 }, { "hfDamping", 0.12 }, { "malletHardness", 0.72 }, { "malletMass", 0.1 }, { "strikePos", 0.32 }, { "malletNoise", 0.03 }, { "velocitySens", 0.88 }, { "stereoSpread", 0.85 }, { "resDensity", 1 }, { "sympathy", 1.75 }, { "shellMix", 0.52 }, { "bodyAir", 0.2 }, { "radiationSheen", 0.85 }, { "outputGainDb", -2 } },
      {  } },
    { 8,
      { { "profile", 4 }, { "ratioStretch", 0.1 }, { "detune2", -0.06 }, { "detune3", 0.12 }, { "doubletSplit", 0.92 }, { "brightness", 0.9 }, { "bloomQuad", 0.82 }, { "pitchGlide", 0.52 }, { "curvature", 0.46 }, { "nonlinearDrive", 0.76 }, { "decaySec", 10.5 }, { "hfDamping", 0.16 }, { "malletHardness", 0.34 }, { "malletMass", 0.85 }, { "strikePos", 0.55 }, { "malletNoise", 0.04 }, { "velocitySens", 0.9 }, { "stereoSpread", 0.88 }, { "resDensity", 0.92 }, { "sympathy", 0.78 }, { "shellSize", 0.88 }, { "shellMix", 0.58 }, { "cavityFreq", 130 }, { "bodyAir", 0.3 }, { "radiationSheen", 0.78 }, { "outputGainDb", -2 }, { "spaceMix", 0.3 }, { "spaceSize", 0.76 }, { "spaceDecay", 3.8 }, { "spaceErBalance", 0.32 } },
      {  } },
    { 14,
      { { "profile", 11 }, { "doubletSplit", 0.28 }, { "brightness", 0.92 }, { "decaySec", 3.6 }, { "hfDamping", 0.18 }, { "malletHardness", 0.82 }, { "malletMass", 0.08 }, { "strikePos", 0.14 }, { "malletNoise", 0.04 }, { "velocitySens", 0.88 }, { "humanize", 0.42 }, { "stereoSpread", 0.72 }, { "resDensity", 0.82 }, { "stringMix", 0.86 }, { "stringDamp", 0.18 }, { "stringStiff", 0.26 }, { "stringJawari", 0.78 }, { "stringShellCouple", 0.64 }, { "shellSize", 0.52 }, { "shellMix", 0.22 }, { "cavityFreq", 138 }, { "bodyAir", 0.32 }, { "radiationSheen", 0.84 }, { "outputGainDb", -2 }, { "atTarget", 3 }, { "atDepth", 0.14 }, { "spaceMix", 0.24 }, { "spaceDecay", 2.1 }, { "tarafMix", 0.72 } },
      {  } },
    { 23,
      { { "profile", 2 }, { "doubletSplit", 0.28 }, { "brightness", 0.84 }, { "bloomQuad", 0.22 }, { "decaySec", 2.85 }, { "hfDamping", 0.3 }, { "malletHardness", 0.64 }, { "additiveMix", 0.42 }, { "spectralComb", 0.22 }, { "modalFmDepth", 0.24 }, { "releaseSec", 0.62 }, { "shellMix", 0.04 }, { "outputGainDb", -1.5 }, { "lfo1Shape", 2 }, { "lfo1Rate", 3.8 }, { "lfo1OneShot", 1 }, { "lfo1TargetA", 4 }, { "lfo1DepthA", 0.55 }, { "lfo1TargetB", 5 }, { "lfo1DepthB", 0.42 }, { "lfo2Rate", 4.2 }, { "lfo2TargetA", 8 }, { "lfo2DepthA", 0.48 }, { "lfo2TargetB", 7 }, { "lfo2DepthB", 0.16 }, { "atTarget", 4 }, { "atDepth", 0.78 }, { "mwTarget", 5 }, { "mwDepth", 0.88 }, { "satDrive", 0.22 }, { "satFlux", 0.1 }, { "satMix", 0.8 }, { "spaceMix", 0.24 }, { "spaceSize", 0.54 }, { "spaceDecay", 2.1 }, { "spaceLoMidDamp", 0.42 }, { "spaceHiDamp", 0.28 }, { "spaceWidth", 0.88 } },
      { { "additiveBars", { 1.5, 1.1, 0.4, 0.7, 0.2, 0.4, 0.1, 0.3, 0.1, 0.2, 0, 0.1, 0, 0, 0, 0 } } } },
    { 35,
      { { "profile", 9 }, { "doubletSplit", 0.42 }, { "brightness", 0.9 }, { "decaySec", 6.2 }, { "bowDrive", 0.26 }, { "modalOrbit", 0.65 }, { "attackMs", 145 }, { "additiveMix", 0.45 }, { "spectralComb", 0.35 }, { "releaseSec", 1.8 }, { "shellMix", 0.03 }, { "outputGainDb", -3.5 }, { "lfo1Shape", 1 }, { "lfo1Rate", 0.22 }, { "lfo1TargetA", 8 }, { "lfo1DepthA", 0.82 }, { "lfo1TargetB", 5 }, { "lfo1DepthB", 0.72 }, { "lfo2Rate", 0.32 }, { "lfo2TargetA", 7 }, { "lfo2DepthA", 0.35 }, { "lfo2TargetB", 18 }, { "lfo2DepthB", 0.45 }, { "atTarget", 9 }, { "atDepth", 0.82 }, { "mwTarget", 4 }, { "mwDepth", 0.86 }, { "spaceMix", 0.52 }, { "spaceSize", 0.92 }, { "spaceDecay", 4.6 }, { "spacePreDelayMs", 36 }, { "spaceErBalance", 0.25 }, { "spaceLoMidDamp", 0.44 }, { "spaceWidth", 0.96 }, { "tarafMix", 0.22 } },
      { { "additiveBars", { 1.4, 0.9, 0.4, 1.1, 0.3, 0.8, 0.2, 0.7, 0.2, 0.5, 0.2, 0.4, 0.1, 0.3, 0.1, 0.2 } } } },
    { 40,
      { { "profile", 13 }, { "doubletSplit", 0.88 }, { "brightness", 0.82 }, { "decaySec", 4.8 }, { "shellMix", 0.32 }, { "outputGainDb", -3 }, { "grainFeedback", 0.58 }, { "grainPitch", 7 }, { "lfo1Rate", 0.45 }, { "lfo1TargetA", 15 }, { "lfo1DepthA", 0.52 }, { "lfo1TargetB", 8 }, { "lfo1DepthB", 0.72 }, { "lfo2Shape", 1 }, { "lfo2Rate", 0.21 }, { "lfo2TargetA", 5 }, { "lfo2DepthA", 0.55 }, { "atTarget", 4 }, { "atDepth", 0.86 }, { "subBody", 0.35 }, { "grainSizeMs", 120 }, { "grainDensity", 0.85 }, { "grainReverse", 0.55 }, { "grainInject", 0.55 }, { "grainSpray", 0.75 }, { "grainJitter", 0.28 }, { "mwTarget", 9 }, { "mwDepth", 0.82 }, { "spaceMix", 0.34 }, { "spaceSize", 0.72 }, { "spaceDecay", 3.1 }, { "spaceLoMidDamp", 0.45 } },
      {  } },
    { 52,
      { { "profile", 8 }, { "brightness", 0.24 }, { "decaySec", 4.6 }, { "hfDamping", 0.8 }, { "malletMass", 0.85 }, { "malletNoise", 0 }, { "bowDrive", 0.08 }, { "attackMs", 22 }, { "additiveMix", 0.88 }, { "modalFmRatio", 1 }, { "transposeSemis", -12 }, { "shellMix", 0.03 }, { "outputGainDb", -4 }, { "wavefold", 0.48 }, { "lfo1Shape", 2 }, { "lfo1Rate", 0.65 }, { "lfo1OneShot", 1 }, { "lfo1TargetA", 3 }, { "lfo1DepthA", -0.25 }, { "lfo1TargetB", 9 }, { "lfo1DepthB", 0.45 }, { "atTarget", 9 }, { "atDepth", 0.86 }, { "subBody", 0.95 }, { "mwTarget", 4 }, { "mwDepth", 0.84 }, { "satDrive", 0.48 }, { "satFlux", 0.8 }, { "satTone", -0.45 }, { "spaceMix", 0.32 }, { "spaceSize", 0.85 }, { "spaceDecay", 3.2 }, { "spaceLoMidDamp", 0.65 }, { "spaceHiDamp", 0.7 } },
      { { "additiveBars", { 2, 1.65, 0.65, 0.18, 0.08, 0.04, 0.02, 0, 0, 0, 0, 0, 0, 0, 0, 0 } } } },
    { 60,
      { { "profile", 15 }, { "brightness", 0.9 }, { "decaySec", 3.8 }, { "modalChaos", 0.32 }, { "modalOrbit", 0.75 }, { "spectralComb", 0.35 }, { "shellMix", 0.14 }, { "outputGainDb", -3.5 }, { "grainFeedback", 0.46 }, { "lfo1Shape", 4 }, { "lfo1Rate", 1.4 }, { "lfo1TargetA", 1 }, { "lfo1DepthA", 0.45 }, { "lfo1TargetB", 5 }, { "lfo1DepthB", 0.62 }, { "lfo2Shape", 5 }, { "lfo2Rate", 3 }, { "lfo2TargetA", 4 }, { "lfo2DepthA", 0.42 }, { "lfo2TargetB", 8 }, { "lfo2DepthB", 0.65 }, { "atTarget", 7 }, { "atDepth", 0.9 }, { "grainSizeMs", 110 }, { "grainInject", 0.36 }, { "grainJitter", 0.32 }, { "mwTarget", 9 }, { "mwDepth", 0.86 }, { "rndModRate", 5.5 }, { "rndModSmooth", 0.15 }, { "rndModTarget", 7 }, { "rndModDepth", 0.85 }, { "delayMix", 0.24 }, { "delayTimeMs", 230 }, { "delayFeedback", 0.42 }, { "delayRotate", 0.68 } },
      { { "lfo2Curve", { 0.2, 0.85, 0.35, 0.95, 0.15, 0.7, 0.45, 0.9, 0.25, 0.65, 0.55, 0.8, 0.1, 0.6, 0.4, 0.75 } } } },
    { 65,
      { { "profile", 11 }, { "brightness", 0.92 }, { "decaySec", 3.2 }, { "additiveMix", 0.55 }, { "spectralComb", 0.78 }, { "shellMix", 0.05 }, { "outputGainDb", -3 }, { "wavefold", 0.24 }, { "lfo1Shape", 5 }, { "lfo1Rate", 4 }, { "lfo1TargetA", 5 }, { "lfo1DepthA", 0.92 }, { "lfo1TargetB", 9 }, { "lfo1DepthB", 0.36 }, { "atTarget", 9 }, { "atDepth", 0.88 }, { "mwTarget", 13 }, { "mwDepth", 0.78 }, { "satDrive", 0.35 }, { "satFlux", 0.6 }, { "satMix", 0.85 }, { "delayMix", 0.2 }, { "delayTimeMs", 220 }, { "delayFeedback", 0.42 }, { "delayRotate", 0.88 } },
      { { "additiveBars", { 1.4, 0.4, 1.3, 0.5, 1.2, 0.6, 1.1, 0.7, 1, 0.8, 0.9, 0.9, 0.7, 0.8, 0.6, 0.7 } }, { "lfo1Curve", { 0.1, 0.1, 0.85, 0.85, 0.3, 0.3, 1, 1, 0.2, 0.2, 0.65, 0.65, 0.45, 0.45, 0.95, 0.95 } } } },
    { 84,
      { { "detune2", 0.03 }, { "detune3", -0.02 }, { "doubletSplit", 0.68 }, { "brightness", 0.92 }, { "bloomQuad", 0.92 }, { "curvature", 0.66 }, { "nonlinearDrive", 0.74 }, { "decaySec", 3.1 }, { "hfDamping", 0.2 }, { "malletHardness", 0.64 }, { "humanize", 0.48 }, { "sympathy", 0.64 }, { "shellSize", 0.34 }, { "cavityFreq", 255 }, { "bodyAir", 0.16 }, { "radiationSheen", 0.9 }, { "outputGainDb", -2 }, { "lfo1Shape", 1 }, { "lfo1Rate", 0.45 }, { "lfo1TargetA", 8 }, { "lfo1DepthA", 0.58 }, { "lfo1TargetB", 5 }, { "lfo1DepthB", 0.38 }, { "atTarget", 5 }, { "atDepth", 0.84 }, { "mwTarget", 13 }, { "mwDepth", 0.76 }, { "delayMix", 0.08 }, { "delayTimeMs", 215 }, { "delayFeedback", 0.42 }, { "delayRotate", 0.75 }, { "spaceMix", 0.18 }, { "spaceSize", 0.46 }, { "spaceDecay", 1.75 }, { "arpEnabled", 1 }, { "arpBpm", 112 }, { "arpMode", 7 }, { "arpOctaves", 2 }, { "arpGate", 0.62 }, { "arpSwing", 0.14 }, { "arpHumanize", 0.38 } },
      { { "arpStepVel", { 0.96, 0.76, 0.88, 0.74, 0.94, 0.78, 0.86, 0.72, 0.98, 0.76, 0.9, 0.74, 0.92, 0.78, 0.88, 0.82 } }, { "arpStepRatchet", { 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2 } } } },
    { 98,
      { { "profile", 7 }, { "ratioStretch", 0.12 }, { "brightness", 0.92 }, { "decaySec", 2.4 }, { "modalChaos", 0.24 }, { "modalOrbit", 0.7 }, { "spectralComb", 0.64 }, { "modalFmRatio", 3.14 }, { "shellMix", 0.04 }, { "outputGainDb", -3.5 }, { "grainFeedback", 0.46 }, { "wavefold", 0.24 }, { "lfo1Shape", 3 }, { "lfo1Rate", 5.2 }, { "lfo1TargetA", 1 }, { "lfo1DepthA", 0.52 }, { "lfo1TargetB", 5 }, { "lfo1DepthB", 0.82 }, { "lfo2Shape", 5 }, { "lfo2Rate", 2.5 }, { "lfo2TargetA", 10 }, { "lfo2DepthA", 0.65 }, { "lfo2TargetB", 8 }, { "lfo2DepthB", 0.75 }, { "atTarget", 4 }, { "atDepth", 0.9 }, { "grainSizeMs", 58 }, { "grainSpray", 0.85 }, { "grainShape", 0.9 }, { "mwTarget", 9 }, { "mwDepth", 0.88 }, { "delayMix", 0.28 }, { "delayTimeMs", 175 }, { "delayFeedback", 0.44 }, { "delayRotate", 0.94 }, { "arpEnabled", 1 }, { "arpBpm", 130 }, { "arpMode", 6 }, { "arpOctaves", 2 }, { "arpGate", 0.52 }, { "arpSwing", 0.22 } },
      { { "lfo2Curve", { 0.2, 0.85, 0.2, 0.95, 0.4, 0.4, 0.9, 0.1, 0.75, 0.75, 0.3, 0.98, 0.5, 0.15, 0.88, 0.88 } }, { "arpStepVel", { 0.98, 0.76, 0, 0.92, 0.86, 0.64, 0.94, 0, 0.9, 0.82, 0.96, 0.68, 0.88, 0, 0.92, 0.84 } }, { "arpStepRatchet", { 1, 3, 1, 2, 1, 1, 4, 1, 2, 1, 1, 3, 1, 1, 2, 4 } } } },
};
} // namespace

// Walks all factoryPresetCount presets against kTableRows; more rows than presets would not
// compile, since the array is sized by that constant.
TEST (FactoryPresetTable, EveryRowHasItsNameCategoryProfileAndTuning)
{
    const auto& table = getFactoryPresets();
    for (int i = 0; i < factoryPresetCount; ++i)
    {
        // Puts the index into every failure message below, so a mismatch can be found in the list
        // by position.
        SCOPED_TRACE (i);
        const auto& preset = table[static_cast<size_t> (i)];
        const auto& row = kTableRows[i];
        EXPECT_STREQ (preset.name, row.name);
        // E.g. index 8, the tam-tam, must be category 1 with profile 4 and scale 0.
        EXPECT_EQ (static_cast<int> (preset.category), row.category);
        EXPECT_EQ (preset.sound.model.profile, row.profile);
        EXPECT_EQ (preset.tuningScale, row.tuningScale);
        // Every preset, whatever its scale, must keep a 440 Hz reference and root 0; only the
        // scale number varies by row.
        EXPECT_EQ (preset.tuningRefHz, 440.0);
        EXPECT_EQ (preset.tuningRoot, 0);
    }
}

// Checks the table as a whole: distinct names, the size of each folder and which presets leave
// scale 0.
TEST (FactoryPresetTable, NamesFoldersAndScalesOfTheWholeTable)
{
    const auto& table = getFactoryPresets();
    std::set<std::string> names;
    std::map<int, int> perCategory;
    std::set<int> otherScales;
    for (int i = 0; i < factoryPresetCount; ++i)
    {
        const auto& preset = table[static_cast<size_t> (i)];
        // 29 characters is the cap; "Pelog Chaos Sequencer [Pelog]", checked at index 99 below, is
        // exactly 29 long.
        EXPECT_LE (std::string (preset.name).size(), 29u) << preset.name;
        // The set drops duplicates, so its size below counts distinct names only.
        names.insert (preset.name);
        // operator[] starts an unseen category at 0 before counting it.
        ++perCategory[static_cast<int> (preset.category)];
        // Stores the preset's index, not its scale, so the expected set below is a list of
        // positions.
        if (preset.tuningScale != 0)
            otherScales.insert (i);
        // No preset may use scale number 16, whatever the row says.
        EXPECT_NE (preset.tuningScale, 16) << i;
    }
    // With 100 presets, 100 distinct names means no two presets share a name.
    EXPECT_EQ (names.size(), 100u);
    // Map equality checks both keys and counts, so a preset in any folder other than 0 to 8 also
    // fails here; the counts add up to 100.
    EXPECT_EQ (perCategory, (std::map<int, int> { { 0, 8 }, { 1, 5 }, { 2, 8 }, { 3, 16 }, { 4, 15 }, { 5, 16 }, { 6, 13 }, { 7, 13 }, { 8, 6 } }));
    EXPECT_EQ (otherScales, (std::set<int> { 7, 14, 15, 66, 67, 82, 85, 86, 99 }));
    // Pins the last entry, so a row inserted or dropped anywhere shows up here as well as in the
    // row test.
    EXPECT_STREQ (table[99].name, "Pelog Chaos Sequencer [Pelog]");
}

// For each of the thirteen given presets, builds the expected sound from the base and compares it
// with the table's sound three ways.
TEST (FactoryPresetTable, GivenSoundsHoldExactlyTheirListedValues)
{
    const auto& table = getFactoryPresets();
    for (const auto& given : kGivenPresets)
    {
        SCOPED_TRACE (table[static_cast<size_t> (given.index)].name);
        // The default-constructed sound is the base the given values are differences from.
        SoundParams expected;
        for (const auto& v : given.values)
            ASSERT_TRUE (setMemberById (expected, v.id, v.value)) << v.id;
        for (const auto& a : given.arrays)
        {
            // Guards the fixed loop below, which reads exactly 16 steps.
            ASSERT_EQ (a.steps.size(), 16u) << a.key;
            for (size_t s = 0; s < 16; ++s)
            {
                const std::string key (a.key);
                const auto value = a.steps[s];
                // Matched by string on every step; a key with no branch here leaves expected
                // unchanged.
                if (key == "lfo1Curve")
                    expected.lfo1.curve[s] = static_cast<float> (value);
                else if (key == "lfo2Curve")
                    expected.lfo2.curve[s] = static_cast<float> (value);
                else if (key == "additiveBars")
                    expected.model.additiveBars[s] = static_cast<float> (value);
                else if (key == "arpStepVel")
                    expected.arp.stepVel[s] = static_cast<float> (value);
                else if (key == "arpStepRatchet")
                    expected.arp.stepRatchet[s] = static_cast<uint8_t> (value);
            }
        }

        // The sound stored in the table at the same index, compared against the expected sound
        // built above.
        const auto& actual = table[static_cast<size_t> (given.index)].sound;
        // Member by member first, so a failure names the parameter.
        for (int i = 0; i < kNumParameters; ++i)
        {
            double want = 0.0, got = 0.0;
            // Both reads must succeed; an id that cannot be read back is skipped here and left to
            // the whole-sound equality at the end.
            if (getMemberById (expected, kParameterIds[i], want) && getMemberById (actual, kParameterIds[i], got))
            {
                // Exact equality, no tolerance: a value must come out of the table exactly as it
                // comes out of the expected sound.
                EXPECT_EQ (got, want) << kParameterIds[i];
            }
        }
        // The step arrays are compared key by key, since the id loop above does not cover them.
        for (const auto* key : kArrayKeys)
            EXPECT_EQ (arrayByKey (actual, key), arrayByKey (expected, key)) << key;
        // The final verdict on the whole sound; the two loops before it only make a failure name
        // the member or array at fault.
        EXPECT_TRUE (actual == expected);
    }
}

// Checks that getFactoryPresets returns the same object every time, from the main thread and from
// two others.
TEST (FactoryPresetTable, OneTableForEveryCallerAndThread)
{
    // Taken before the threads start, so the table already exists when they call.
    const auto* first = &getFactoryPresets();
    // One slot per thread, null until the thread writes it.
    const std::array<FactoryPreset, factoryPresetCount>* fromThreads[2] = {};
    std::thread a ([&] { fromThreads[0] = &getFactoryPresets(); });
    std::thread b ([&] { fromThreads[1] = &getFactoryPresets(); });
    // Both joins come before the reads below, so each thread's write is complete and visible when
    // it is compared.
    a.join();
    b.join();
    // An address compare: a table rebuilt per call or per thread would give a different address
    // here.
    EXPECT_EQ (fromThreads[0], first);
    EXPECT_EQ (fromThreads[1], first);
    // A third call on the main thread after the threads must still return the first table.
    EXPECT_EQ (&getFactoryPresets(), first);
}
