// The later plucks, pads and spaces and the arpeggiated sounds.
#include "presets/FactorySounds.h"

namespace tinar
{

void configureClavinetFunkWire (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureClavichordTangentSpark (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 2; // Handpan 1:2:3
}

void configureToyMusicBoxSteel (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 14; // Crotales Chime
}

void configurePizzicatoMetalEnsemble (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 2; // Handpan 1:2:3
}

void configureChokedHitStringBloom (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 8; // Bronze Bell
}

void configureSymphonicBowedStrings (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 1; // Steelpan 1:2:2:3
}

void configureCathedralHarpNebula (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureEBowInfiniteSitar (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureBowedSitarShimmerPad (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureTarafCathedralCloud (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureKotoReverseRain (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureDubPlateSteelChord (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configurePreparedPianoTapeCloud (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 7; // Circular Plate
}

void configureSubWireReeseBass (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureJawariGlitchRagaMakam (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureCyberHarpMatrix (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureTrinidadPanRollCascader (SoundParams& s)
{
    // Pan rolls: a bright tenor pan played as a swung roll across two octaves.
    s.model.detune2 = 0.03;
    s.model.detune3 = -0.02;
    s.model.doubletSplit = 0.68;
    s.model.brightness = 0.92;
    s.model.bloomQuad = 0.92;
    s.model.curvature = 0.66;
    s.model.nonlinearDrive = 0.74;
    s.model.decaySec = 3.1;
    s.model.hfDamping = 0.2;
    s.model.malletHardness = 0.64;
    s.model.humanize = 0.48;
    s.sympathy = 0.64;
    s.shellSize = 0.34;
    s.cavityFreq = 255.0;
    s.bodyAir = 0.16;
    s.radiationSheen = 0.9;
    s.outputGainDb = -2.0;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.45;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.58;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.38;
    s.atTarget = choice (ModTarget::spectralComb);
    s.atDepth = 0.84;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.76;
    s.delayMix = 0.08;
    s.delayTimeMs = 215.0;
    s.delayFeedback = 0.42;
    s.delayRotate = 0.75;
    s.spaceMix = 0.18;
    s.spaceSize = 0.46;
    s.spaceDecay = 1.75;
    s.arp.enabled = true;
    s.arp.bpm = 112.0;
    s.arp.mode = choice (ArpMode::panRoll);
    s.arp.octaves = 2;
    s.arp.gate = 0.62;
    s.arp.swing = 0.14;
    s.arp.humanize = 0.38;
    setSteps (s.arp.stepVel, { 0.96f, 0.76f, 0.88f, 0.74f, 0.94f, 0.78f, 0.86f, 0.72f, 0.98f, 0.76f, 0.9f, 0.74f, 0.92f, 0.78f, 0.88f, 0.82f });
    setSteps (s.arp.stepRatchet, { 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2 });
}

void configureHandpanHypnoticArpJust (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 2; // Handpan 1:2:3
}

void configureSitarJhalaStrummer (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureKotoCyberSequencer (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 2; // Handpan 1:2:3
}

void configureCrystalHarpStaircase (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureFibonacciGoldenArpeggiator (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureKalimbaPolyrhythmArp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureClavinetFunkArpeggiator (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureSlowNebulaBloomArp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 13; // Tibetan Singing Bowl
}

void configureCathedralGlassWavesArp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureGrainCloudCascadeArp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 10; // Space Drum
}

void configureTapeShimmerEchoArp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureAcidSteelSequencer (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configureSubReesePulseArp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureRatchetGlitchMachine (SoundParams& s)
{
    // A random glitch sequence on a plate: ratchets, gaps and S&H colour through a rotating delay.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.12;
    s.model.brightness = 0.92;
    s.model.decaySec = 2.4;
    s.model.modalChaos = 0.24;
    s.model.modalOrbit = 0.7;
    s.model.spectralComb = 0.64;
    s.model.modalFmRatio = 3.14;
    s.shellMix = 0.04;
    s.outputGainDb = -3.5;
    s.grainFeedback = 0.46;
    s.wavefold = 0.24;
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 5.2;
    s.lfo1.targetA = choice (ModTarget::dispersion);
    s.lfo1.depthA = 0.52;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.82;
    s.lfo2.shape = choice (LfoShape::draw);
    s.lfo2.rate = 2.5;
    s.lfo2.targetA = choice (ModTarget::grainPitch);
    s.lfo2.depthA = 0.65;
    s.lfo2.targetB = choice (ModTarget::orbit3d);
    s.lfo2.depthB = 0.75;
    setSteps (s.lfo2.curve, { 0.2f, 0.85f, 0.2f, 0.95f, 0.4f, 0.4f, 0.9f, 0.1f, 0.75f, 0.75f, 0.3f, 0.98f, 0.5f, 0.15f, 0.88f, 0.88f });
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.9;
    s.grainSizeMs = 58.0;
    s.grainSpray = 0.85;
    s.grainShape = 0.9;
    s.mwTarget = choice (ModTarget::wavefold);
    s.mwDepth = 0.88;
    s.delayMix = 0.28;
    s.delayTimeMs = 175.0;
    s.delayFeedback = 0.44;
    s.delayRotate = 0.94;
    s.arp.enabled = true;
    s.arp.bpm = 130.0;
    s.arp.mode = choice (ArpMode::random);
    s.arp.octaves = 2;
    s.arp.gate = 0.52;
    s.arp.swing = 0.22;
    setSteps (s.arp.stepVel, { 0.98f, 0.76f, 0.0f, 0.92f, 0.86f, 0.64f, 0.94f, 0.0f, 0.9f, 0.82f, 0.96f, 0.68f, 0.88f, 0.0f, 0.92f, 0.84f });
    setSteps (s.arp.stepRatchet, { 1, 3, 1, 2, 1, 1, 4, 1, 2, 1, 1, 3, 1, 1, 2, 4 });
}

void configurePelogChaosSequencerPelog (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 6; // Gamelan Gong
}

} // namespace tinar
