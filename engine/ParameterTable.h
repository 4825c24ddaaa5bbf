// The instrument's parameters as one table, in layout order: identifier, name, kind, range,
// default, choice list and the SoundParams member each one fills. The layout hosts see, the index
// enum, the identifiers and the field visitor all derive from it; JUCE-free, so the engine takes
// the ranges it clamps modulation to from here, and engine tests draw values in the host's ranges.
//
// Adding a parameter is one row here; its place is part of the host interface, so rows are only
// ever appended. The preset loader's write order (processor) is checked against this table.
#pragma once

#include "engine/SoundParams.h"

#include <algorithm>

namespace tinar
{

// One row of the table as the host layout sees it, built by TINAR_PARAMETER_SPEC. It carries no
// SoundParams member. That mapping exists only in forEachParameterField, so code holding a spec
// cannot reach the field it fills.
struct ParameterSpec
{
    // Each row's third column is pasted as ParameterSpec::Kind::kind, so a row whose kind is not
    // one of these enumerator names fails to compile.
    enum class Kind
    {
        // A numeric range that uses its own interval and skew, for example decaySec at 0.15 to 30
        // in steps of 0.01.
        continuous,
        // An index into the list named by the row's ChoiceList. The profile row spans 0 to 15, so
        // its list needs 16 entries.
        choice,
        // A switch held as 0 or 1, for example mpeEnabled defaults to 1 and modalFreeze to 0.
        toggle
    };

    // Names the label list of a choice row, pasted from the ninth column as
    // ParameterSpec::ChoiceList::choices. Continuous and toggle rows all give none.
    enum class ChoiceList
    {
        // Used by every continuous and toggle row.
        none,
        // Used only by the profile row, whose range is 0 to 15.
        profile,
        // Shared by lfo1Shape and lfo2Shape, both 0 to 5.
        lfoShape,
        // Shared by the eight target rows: the four LFO targets, atTarget, slideTarget, mwTarget
        // and rndModTarget. Each spans 0 to 18, so one list serves all of them and must keep 19
        // entries.
        modTarget,
        // Used by the tuningScale row, an OTHER row that still has a label list; it spans 0 to 16.
        tuningScale,
        // Used by tuningRoot, which spans 0 to 11.
        tuningRoot,
        // Used by mpePitchRange, whose range is 0 to 2 and whose default of 2 is its last index.
        mpeBendRange,
        // Used by arpDiv, which spans 0 to 12 and defaults to index 9.
        arpDivision,
        // Used by arpMode, which spans 0 to 9.
        arpMode
    };

    // The first column stringized, so it matches kParameterIds at the same index and the
    // ParamIndex enumerator's spelling. It points at a string literal with static storage.
    const char* id;
    // The display name taken verbatim from the second column; unlike id, it can change without
    // touching the identifiers that key stored state.
    const char* name;
    Kind kind;
    // These values reach the spec exactly as written in the row. clampToParameterRange reads only
    // start and end, so interval and skew affect only what the layout builds from them.
    double start, end, interval, skew; // choices: 0 to the last index in steps of 1; switches: 0..1
    // A plain value inside the row's range, for example grainPitch defaults to 12.0, the top of
    // its -12 to 12 range.
    double defaultValue;               // plain units; the index for choices, 0 or 1 for switches
    // none for every row that is not a choice.
    ChoiceList choices;
};

// FIELD (identifier, name, kind, start, end, interval, skew, default, choice list, SoundParams member)
// OTHER (identifier, name, kind, start, end, interval, skew, default, choice list): no member of its
//       own, or one with rules of its own (modWheel is overridden by MIDI controller 1,
//       mpePitchRange is an index that becomes semitones, the tuning reaches the engine as a table).
// Range and default are the host's plain values; the layout stores them as floats.
#define TINAR_PARAMETER_TABLE(FIELD, OTHER) \
    FIELD (profile, "Harmonic Profile", choice, 0.0, 15.0, 1.0, 1.0, 0.0, profile, model.profile)                     \
    FIELD (ratioStretch, "Dispersion", continuous, -0.5, 1.0, 0.001, 1.0, 0.0, none, model.ratioStretch)              \
    FIELD (detune2, "Mode 2 Detune", continuous, -1.0, 1.0, 0.001, 1.0, 0.04, none, model.detune2)                    \
    FIELD (detune3, "Mode 3 Detune", continuous, -1.0, 1.0, 0.001, 1.0, -0.03, none, model.detune3)                   \
    FIELD (doubletSplit, "Doublet Split", continuous, 0.0, 1.5, 0.001, 1.0, 0.65, none, model.doubletSplit)           \
    FIELD (brightness, "Brightness", continuous, 0.0, 1.0, 0.001, 1.0, 0.82, none, model.brightness)                  \
    FIELD (bloomQuad, "Bloom 1:2:2:4", continuous, 0.0, 1.5, 0.001, 1.0, 0.82, none, model.bloomQuad)                 \
    FIELD (pitchGlide, "Pitch Glide", continuous, 0.0, 1.5, 0.001, 1.0, 0.22, none, model.pitchGlide)                 \
    FIELD (curvature, "Curvature", continuous, 0.0, 1.0, 0.001, 1.0, 0.65, none, model.curvature)                     \
    FIELD (nonlinearDrive, "NL Drive", continuous, 0.0, 1.5, 0.001, 1.0, 0.72, none, model.nonlinearDrive)            \
    FIELD (crashShimmer, "Crash Shimmer", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.crashShimmer)            \
    FIELD (malletHardness, "Mallet Hard", continuous, 0.0, 1.0, 0.001, 1.0, 0.56, none, model.malletHardness)         \
    FIELD (malletMass, "Mallet Mass", continuous, 0.0, 1.0, 0.001, 1.0, 0.16, none, model.malletMass)                 \
    FIELD (strikePos, "Strike Pos", continuous, 0.0, 1.0, 0.001, 1.0, 0.26, none, model.strikePos)                    \
    FIELD (malletNoise, "Tip Ping", continuous, 0.0, 1.0, 0.001, 1.0, 0.02, none, model.malletNoise)                  \
    FIELD (bowDrive, "Bow / Rub", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.bowDrive)                        \
    FIELD (velocitySens, "Vel Sens", continuous, 0.0, 1.0, 0.001, 1.0, 0.8, none, model.velocitySens)                 \
    FIELD (humanize, "Humanize", continuous, 0.0, 1.0, 0.001, 1.0, 0.55, none, model.humanize)                        \
    FIELD (decaySec, "Decay (s)", continuous, 0.15, 30.0, 0.01, 0.42, 3.2, none, model.decaySec)                      \
    FIELD (hfDamping, "HF Damping", continuous, 0.0, 1.0, 0.001, 1.0, 0.28, none, model.hfDamping)                    \
    FIELD (sympathy, "Sympathy", continuous, 0.0, 2.0, 0.001, 1.0, 0.55, none, sympathy)                              \
    FIELD (shellSize, "Shell Size", continuous, 0.0, 1.0, 0.001, 1.0, 0.32, none, shellSize)                          \
    FIELD (shellMix, "Shell Mix", continuous, 0.0, 1.0, 0.001, 1.0, 0.36, none, shellMix)                             \
    FIELD (cavityFreq, "Cavity (Hz)", continuous, 65.0, 420.0, 1.0, 0.5, 255.0, none, cavityFreq)                     \
    FIELD (bodyAir, "Body Air", continuous, 0.0, 1.0, 0.001, 1.0, 0.16, none, bodyAir)                                \
    FIELD (resDensity, "Res Density", continuous, 0.0, 1.0, 0.001, 1.0, 0.65, none, model.resDensity)                 \
    FIELD (radiationSheen, "Steel Sheen", continuous, 0.0, 1.0, 0.001, 1.0, 0.88, none, radiationSheen)               \
    FIELD (extAudioDrive, "Ext FX In", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, extAudioDrive)                    \
    FIELD (stereoSpread, "Stereo Width", continuous, 0.0, 1.0, 0.001, 1.0, 0.65, none, model.stereoSpread)            \
    FIELD (dryWet, "Dry / Wet", continuous, 0.0, 1.0, 0.001, 1.0, 1.0, none, dryWet)                                  \
    FIELD (outputGainDb, "Output (dB)", continuous, -24.0, 12.0, 0.1, 1.0, 0.0, none, outputGainDb)                   \
    FIELD (clapperMetal, "Bell Clapper", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.clapperMetal)             \
    FIELD (modalChaos, "Modal Chaos", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.modalChaos)                  \
    FIELD (reverseSwell, "Reverse Swell", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.reverseSwell)            \
    FIELD (modalOrbit, "3D Orbit", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.modalOrbit)                     \
    FIELD (modalFreeze, "Modal Freeze", toggle, 0.0, 1.0, 1.0, 1.0, 0.0, none, model.modalFreeze)                     \
    FIELD (grainFeedback, "Grain Loop", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, grainFeedback)                   \
    FIELD (grainPitch, "Grain Shift", continuous, -12.0, 12.0, 1.0, 1.0, 12.0, none, grainPitch)                      \
    FIELD (velCurve, "Vel Curve", continuous, -1.0, 1.0, 0.01, 1.0, 0.0, none, velCurve)                              \
    FIELD (humanNoise, "Hand Noise", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, humanNoise)                         \
    FIELD (humanFingerSlide, "Finger Slide", continuous, 0.0, 1.0, 0.001, 1.0, 0.7, none, humanFingerSlide)           \
    FIELD (humanMicroTouch, "Micro Touch", continuous, 0.0, 1.0, 0.001, 1.0, 0.55, none, humanMicroTouch)             \
    FIELD (humanHallTone, "Room Noise", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, humanHallTone)                   \
    FIELD (attackMs, "Attack (ms)", continuous, 0.0, 500.0, 0.5, 0.42, 0.0, none, model.attackMs)                     \
    FIELD (releaseSec, "Release (s)", continuous, 0.0, 4.0, 0.01, 0.55, 0.0, none, model.releaseSec)                  \
    FIELD (pitchBendRange, "Bend Range", continuous, 1.0, 24.0, 1.0, 1.0, 2.0, none, pitchBendRange)                  \
    OTHER (modWheel, "Mod Wheel", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none)                                        \
    FIELD (additiveMix, "Additive Mix", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.additiveMix)               \
    FIELD (spectralComb, "Spectral Comb", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.spectralComb)            \
    FIELD (combPhase, "Comb Phase", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.combPhase)                     \
    FIELD (modalFmDepth, "Modal FM", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.modalFmDepth)                 \
    FIELD (modalFmRatio, "FM Ratio", continuous, 0.5, 8.0, 0.01, 0.65, 2.0, none, model.modalFmRatio)                 \
    FIELD (wavefold, "Wavefold", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, wavefold)                               \
    FIELD (lfo1Shape, "LFO 1 Shape", choice, 0.0, 5.0, 1.0, 1.0, 0.0, lfoShape, lfo1.shape)                           \
    FIELD (lfo1Rate, "LFO 1 Rate", continuous, 0.05, 24.0, 0.01, 0.35, 1.5, none, lfo1.rate)                          \
    FIELD (lfo1OneShot, "LFO 1 Env", toggle, 0.0, 1.0, 1.0, 1.0, 0.0, none, lfo1.oneShot)                             \
    FIELD (lfo1TargetA, "LFO 1 Target A", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, lfo1.targetA)                  \
    FIELD (lfo1DepthA, "LFO 1 Depth A", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, lfo1.depthA)                    \
    FIELD (lfo1TargetB, "LFO 1 Target B", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, lfo1.targetB)                  \
    FIELD (lfo1DepthB, "LFO 1 Depth B", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, lfo1.depthB)                    \
    FIELD (lfo2Shape, "LFO 2 Shape", choice, 0.0, 5.0, 1.0, 1.0, 0.0, lfoShape, lfo2.shape)                           \
    FIELD (lfo2Rate, "LFO 2 Rate", continuous, 0.05, 24.0, 0.01, 0.35, 0.65, none, lfo2.rate)                         \
    FIELD (lfo2OneShot, "LFO 2 Env", toggle, 0.0, 1.0, 1.0, 1.0, 0.0, none, lfo2.oneShot)                             \
    FIELD (lfo2TargetA, "LFO 2 Target A", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, lfo2.targetA)                  \
    FIELD (lfo2DepthA, "LFO 2 Depth A", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, lfo2.depthA)                    \
    FIELD (lfo2TargetB, "LFO 2 Target B", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, lfo2.targetB)                  \
    FIELD (lfo2DepthB, "LFO 2 Depth B", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, lfo2.depthB)                    \
    OTHER (tuningScale, "Tuning Scale", choice, 0.0, 16.0, 1.0, 1.0, 0.0, tuningScale)                                \
    OTHER (tuningRefHz, "A4 Ref (Hz)", continuous, 380.0, 480.0, 0.1, 1.0, 440.0, none)                               \
    FIELD (tuningRoot, "Tuning Root", choice, 0.0, 11.0, 1.0, 1.0, 0.0, tuningRoot, tuningRoot)                       \
    FIELD (mpeEnabled, "MPE Mode", toggle, 0.0, 1.0, 1.0, 1.0, 1.0, none, mpeEnabled)                                 \
    OTHER (mpePitchRange, "MPE Bend Range", choice, 0.0, 2.0, 1.0, 1.0, 2.0, mpeBendRange)                            \
    FIELD (atTarget, "Aftertouch Target", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, atTarget)                      \
    FIELD (atDepth, "Aftertouch Depth", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, atDepth)                        \
    FIELD (slideTarget, "Slide CC74 Target", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, slideTarget)                \
    FIELD (slideDepth, "Slide CC74 Depth", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, slideDepth)                  \
    FIELD (fxHqMode, "FX Studio HQ", toggle, 0.0, 1.0, 1.0, 1.0, 1.0, none, fxHqMode)                                 \
    FIELD (transposeSemis, "Pitch (st)", continuous, -24.0, 24.0, 1.0, 1.0, 0.0, none, model.transposeSemis)          \
    FIELD (fineTuneCents, "Fine (ct)", continuous, -100.0, 100.0, 1.0, 1.0, 0.0, none, model.fineTuneCents)           \
    FIELD (subBody, "Low Body", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, subBody)                                 \
    FIELD (grainSizeMs, "Grain Size (ms)", continuous, 15.0, 380.0, 1.0, 0.6, 165.0, none, grainSizeMs)               \
    FIELD (grainDensity, "Grain Density", continuous, 0.0, 1.0, 0.001, 1.0, 0.65, none, grainDensity)                 \
    FIELD (grainReverse, "Grain Reverse", continuous, 0.0, 1.0, 0.001, 1.0, 0.62, none, grainReverse)                 \
    FIELD (grainInject, "Grain Inject", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, grainInject)                     \
    FIELD (grainSpray, "Grain Spray", continuous, 0.0, 1.0, 0.001, 1.0, 0.55, none, grainSpray)                       \
    FIELD (satDrive, "Sat Drive", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, satDrive)                              \
    FIELD (satFlux, "Sat Flux", continuous, 0.0, 1.0, 0.001, 1.0, 0.5, none, satFlux)                                 \
    FIELD (satTone, "Sat Tone", continuous, -1.0, 1.0, 0.005, 1.0, 0.0, none, satTone)                                \
    FIELD (satMix, "Sat Mix", continuous, 0.0, 1.0, 0.001, 1.0, 1.0, none, satMix)                                    \
    FIELD (delayMix, "Delay Mix", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, delayMix)                              \
    FIELD (delayTimeMs, "Delay Time (ms)", continuous, 10.0, 1200.0, 0.5, 0.5, 280.0, none, delayTimeMs)              \
    FIELD (delayInertia, "Delay Inertia", continuous, 0.0, 1.0, 0.001, 1.0, 0.35, none, delayInertia)                 \
    FIELD (delayFeedback, "Delay Feedback", continuous, 0.0, 1.12, 0.001, 1.0, 0.38, none, delayFeedback)             \
    FIELD (delayRotate, "Delay Rotation", continuous, 0.0, 1.0, 0.001, 1.0, 0.35, none, delayRotate)                  \
    FIELD (delayDiffuse, "Delay Diffuse", continuous, 0.0, 1.0, 0.001, 1.0, 0.2, none, delayDiffuse)                  \
    FIELD (delayTone, "Delay Tone", continuous, -1.0, 1.0, 0.005, 1.0, -0.15, none, delayTone)                        \
    FIELD (delayReverse, "Delay Reverse", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, delayReverse)                  \
    FIELD (spaceMix, "Space Mix", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, spaceMix)                              \
    FIELD (spaceSize, "Space Size", continuous, 0.0, 1.0, 0.001, 1.0, 0.52, none, spaceSize)                          \
    FIELD (spaceDecay, "Space Decay (s)", continuous, 0.35, 12.0, 0.01, 0.5, 2.8, none, spaceDecay)                   \
    FIELD (spacePreDelayMs, "Space PreDelay (ms)", continuous, 0.0, 150.0, 0.5, 0.6, 16.0, none, spacePreDelayMs)     \
    FIELD (spaceErBalance, "Space ER Bal", continuous, 0.0, 1.0, 0.001, 1.0, 0.38, none, spaceErBalance)              \
    FIELD (spaceLoMidDamp, "Space LoMid Damp", continuous, 0.0, 1.0, 0.001, 1.0, 0.35, none, spaceLoMidDamp)          \
    FIELD (spaceHiDamp, "Space Hi Soften", continuous, 0.0, 1.0, 0.001, 1.0, 0.35, none, spaceHiDamp)                 \
    FIELD (spaceWidth, "Space Width", continuous, 0.0, 1.0, 0.001, 1.0, 0.85, none, spaceWidth)                       \
    FIELD (grainFreeze, "Grain Freeze", toggle, 0.0, 1.0, 1.0, 1.0, 0.0, none, grainFreeze)                           \
    FIELD (grainJitter, "Grain Jitter", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, grainJitter)                     \
    FIELD (grainShape, "Grain Shape", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, grainShape)                        \
    FIELD (mwTarget, "Mod Wheel Target", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, mwTarget)                       \
    FIELD (mwDepth, "Mod Wheel Depth", continuous, -1.0, 1.0, 0.001, 1.0, 0.0, none, mwDepth)                         \
    FIELD (rndModRate, "Random Rate", continuous, 0.05, 20.0, 0.01, 0.35, 1.5, none, rndModRate)                      \
    FIELD (rndModSmooth, "Random Smooth", continuous, 0.0, 1.0, 0.001, 1.0, 0.5, none, rndModSmooth)                  \
    FIELD (rndModTarget, "Random Target", choice, 0.0, 18.0, 1.0, 1.0, 0.0, modTarget, rndModTarget)                  \
    FIELD (rndModDepth, "Random Depth", continuous, -1.0, 1.0, 0.001, 1.0, 0.0, none, rndModDepth)                    \
    FIELD (stringMix, "String Mix", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.stringMix)                     \
    FIELD (stringDamp, "String Damp", continuous, 0.0, 1.0, 0.001, 1.0, 0.35, none, model.stringDamp)                 \
    FIELD (stringStiff, "String Stiffness", continuous, 0.0, 1.0, 0.001, 1.0, 0.25, none, model.stringStiff)          \
    FIELD (stringJawari, "Jawari Bridge", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, model.stringJawari)            \
    FIELD (stringShellCouple, "String->Shell", continuous, 0.0, 1.0, 0.001, 1.0, 0.55, none, model.stringShellCouple) \
    FIELD (tarafMix, "Taraf 12-Str", continuous, 0.0, 1.0, 0.001, 1.0, 0.0, none, tarafMix)                           \
    FIELD (arpEnabled, "Arp On", toggle, 0.0, 1.0, 1.0, 1.0, 0.0, none, arp.enabled)                                  \
    FIELD (arpSync, "Arp Host Sync", toggle, 0.0, 1.0, 1.0, 1.0, 1.0, none, arp.sync)                                 \
    FIELD (arpLatch, "Arp Latch", toggle, 0.0, 1.0, 1.0, 1.0, 0.0, none, arp.latch)                                   \
    FIELD (arpBpm, "Arp BPM", continuous, 40.0, 240.0, 0.5, 1.0, 116.0, none, arp.bpm)                                \
    FIELD (arpDiv, "Arp Division", choice, 0.0, 12.0, 1.0, 1.0, 9.0, arpDivision, arp.div)                            \
    FIELD (arpMode, "Arp Mode", choice, 0.0, 9.0, 1.0, 1.0, 0.0, arpMode, arp.mode)                                   \
    FIELD (arpOctaves, "Arp Octaves", continuous, 1.0, 4.0, 1.0, 1.0, 1.0, none, arp.octaves)                         \
    FIELD (arpGate, "Arp Gate", continuous, 0.08, 1.2, 0.01, 1.0, 0.68, none, arp.gate)                               \
    FIELD (arpSwing, "Arp Swing", continuous, 0.0, 0.75, 0.005, 1.0, 0.0, none, arp.swing)                            \
    FIELD (arpStrumMs, "Arp Strum ms", continuous, 0.0, 65.0, 0.5, 1.0, 14.0, none, arp.strumMs)                      \
    FIELD (arpHumanize, "Arp Humanize", continuous, 0.0, 1.0, 0.005, 1.0, 0.25, none, arp.humanize)

/** Position of each parameter in the layout (and in the processor's raw value pointers). */
namespace ParamIndex
{
// Keeps only the first column and swallows the rest, so it fits both the nine-column OTHER rows
// and the ten-column FIELD rows.
#define TINAR_PARAMETER_ENUMERATOR(identifier, ...) identifier,
// An unscoped enum inside a namespace, so ParamIndex::decaySec converts to int and indexes
// kParameterIds and kParameterSpecs directly. Enumerators count up from 0 in table order: profile
// is 0, ratioStretch 1 and detune2 2.
enum Index : int
{
    // OTHER rows get enumerators too, so every row keeps its place. Leaving modWheel out, for
    // example, would move additiveMix and every later index down by one.
    TINAR_PARAMETER_TABLE (TINAR_PARAMETER_ENUMERATOR, TINAR_PARAMETER_ENUMERATOR)
};
#undef TINAR_PARAMETER_ENUMERATOR
} // namespace ParamIndex

// Every row, FIELD or OTHER, expands to the token +1.
#define TINAR_PARAMETER_COUNT(...) +1
// The expansion reads 0 +1 +1 …, one term per row; a three-row table would give 0+1+1+1 = 3. The
// arrays below take this bound, so they, the enum and the row count stay equal without being kept
// in step by hand.
constexpr int kNumParameters = 0 TINAR_PARAMETER_TABLE (TINAR_PARAMETER_COUNT, TINAR_PARAMETER_COUNT);
#undef TINAR_PARAMETER_COUNT

/** Identifiers in layout order; they key the host state, preset files and editor attachments. */
#define TINAR_PARAMETER_ID(identifier, ...) #identifier,
// The preprocessor turns each first column into a string, so decaySec becomes "decaySec". Because
// these strings key saved state and presets, renaming an identifier changes what old state and
// presets are looked up by.
constexpr const char* kParameterIds[kNumParameters] = { TINAR_PARAMETER_TABLE (TINAR_PARAMETER_ID, TINAR_PARAMETER_ID) };
#undef TINAR_PARAMETER_ID

// The trailing ... absorbs the member column of FIELD rows and is empty for OTHER rows, so one
// macro builds a spec from either kind. kind and choices are pasted as enumerator names, while the
// other columns pass through as written.
#define TINAR_PARAMETER_SPEC(identifier, name, kind, start, end, interval, skew, defaultValue, choices, ...) \
    { #identifier, name, ParameterSpec::Kind::kind, start, end, interval, skew, defaultValue, ParameterSpec::ChoiceList::choices },
// constexpr, so each spec is available at compile time and clampToParameterRange can be evaluated
// in constant expressions. Entry i describes the row with ParamIndex i.
constexpr ParameterSpec kParameterSpecs[kNumParameters] = { TINAR_PARAMETER_TABLE (TINAR_PARAMETER_SPEC, TINAR_PARAMETER_SPEC) };
#undef TINAR_PARAMETER_SPEC

/** `value` held within the host range of parameter `index`. */
constexpr double clampToParameterRange (ParamIndex::Index index, double value) noexcept
{
    // The value is clamped to start and end but not snapped to interval. For example, decaySec
    // clamps 45.0 to 30.0 and 0.05 to 0.15. std::clamp needs start no greater than end, which
    // holds in every row.
    return std::clamp (value, kParameterSpecs[index].start, kParameterSpecs[index].end);
}

/**
 * Calls f (index, member) in layout order for every FIELD row: each parameter that maps straight
 * onto one member (a double, int32_t or bool) of `p`, a SoundParams (const or not).
 */
template <typename Record, typename Visitor>
void forEachParameterField (Record& p, Visitor&& f)
{
// The tenth column is a member path under p, so the decaySec row becomes f (ParamIndex::decaySec,
// p.model.decaySec). f gets the member itself as an lvalue, writable unless Record is const. Since
// members differ in type from row to row, f must accept each of them, as a generic lambda does.
#define TINAR_PARAMETER_VISIT(identifier, name, kind, start, end, interval, skew, defaultValue, choices, member) \
    f (ParamIndex::identifier, p.member);
// Expands to nothing, so modWheel, tuningScale, tuningRefHz and mpePitchRange produce no call. The
// indices f sees therefore skip those rows: after pitchBendRange the next call is for additiveMix.
#define TINAR_PARAMETER_SKIP(...)
    // Unrolls into one call per FIELD row in table order, with no loop at run time. The table
    // macro is undefined at the end of this header, so this function and the definitions above are
    // the only expansions of it.
    TINAR_PARAMETER_TABLE (TINAR_PARAMETER_VISIT, TINAR_PARAMETER_SKIP)
#undef TINAR_PARAMETER_VISIT
#undef TINAR_PARAMETER_SKIP
}

#undef TINAR_PARAMETER_TABLE

} // namespace tinar
