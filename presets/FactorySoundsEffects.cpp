// The pads, spaces, FM and bass and chaos sounds.
#include "presets/FactorySounds.h"

namespace tinar
{

void configureSolarWindDrone (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 10; // Space Drum
}

void configureHollowFluteCloud (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 12; // Slit Drum 1:3:5:7
}

void configureLiquidWavefoldPad (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureReverseAngelHarp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureGrainInjectedBowl (SoundParams& s)
{
    // A singing bowl fed into a reversed, pitched grain cloud.
    s.model.profile = 13; // Tibetan Singing Bowl
    s.model.doubletSplit = 0.88;
    s.model.brightness = 0.82;
    s.model.decaySec = 4.8;
    s.shellMix = 0.32;
    s.outputGainDb = -3.0;
    s.grainFeedback = 0.58;
    s.grainPitch = 7.0;
    s.lfo1.rate = 0.45;
    s.lfo1.targetA = choice (ModTarget::grainInject);
    s.lfo1.depthA = 0.52;
    s.lfo1.targetB = choice (ModTarget::orbit3d);
    s.lfo1.depthB = 0.72;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.21;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.55;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.86;
    s.subBody = 0.35;
    s.grainSizeMs = 120.0;
    s.grainDensity = 0.85;
    s.grainReverse = 0.55;
    s.grainInject = 0.55;
    s.grainSpray = 0.75;
    s.grainJitter = 0.28;
    s.mwTarget = choice (ModTarget::wavefold);
    s.mwDepth = 0.82;
    s.spaceMix = 0.34;
    s.spaceSize = 0.72;
    s.spaceDecay = 3.1;
    s.spaceLoMidDamp = 0.45;
}

void configureTapeInertiaEchoes (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureReverseTapeShimmer (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureShatteredFifths (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configurePercussiveGrainRain (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 14; // Crotales Chime
}

void configureAbyssalSubDelay (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 8; // Bronze Bell
}

void configureSwirlingMatrixDub (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 12; // Slit Drum 1:3:5:7
}

void configureFractalOrbitCloud (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 10; // Space Drum
}

void configureFrozenMistTail (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configureFluxTransformerSub (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 13; // Tibetan Singing Bowl
}

void configureDynamicTubeBass (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 12; // Slit Drum 1:3:5:7
}

void configureBuchlaLiquidBass (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureSubAbyssFoldedBraaam (SoundParams& s)
{
    // A huge folded sub braaam: dark bronze an octave down through wavefold and saturation.
    s.model.profile = 8; // Bronze Bell
    s.model.brightness = 0.24;
    s.model.decaySec = 4.6;
    s.model.hfDamping = 0.8;
    s.model.malletMass = 0.85;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.08;
    s.model.attackMs = 22.0;
    s.model.additiveMix = 0.88;
    setSteps (s.model.additiveBars, { 2.0f, 1.65f, 0.65f, 0.18f, 0.08f, 0.04f, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    s.model.modalFmRatio = 1.0;
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.03;
    s.outputGainDb = -4.0;
    s.wavefold = 0.48;
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 0.65;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = -0.25;
    s.lfo1.targetB = choice (ModTarget::wavefold);
    s.lfo1.depthB = 0.45;
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.86;
    s.subBody = 0.95;
    s.mwTarget = choice (ModTarget::modalFm);
    s.mwDepth = 0.84;
    s.satDrive = 0.48;
    s.satFlux = 0.8;
    s.satTone = -0.45;
    s.spaceMix = 0.32;
    s.spaceSize = 0.85;
    s.spaceDecay = 3.2;
    s.spaceLoMidDamp = 0.65;
    s.spaceHiDamp = 0.7;
}

void configureRadiantFMOverdrive (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureAcidSpectralLead (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configureClangorousPlateBell (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 7; // Circular Plate
}

void configureMetalSubReese (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureHyperHarmonicFMLead (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureFMSlitPunch (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 12; // Slit Drum 1:3:5:7
}

void configureGlitchStepMatrix (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configureFibonacciChaosEngine (SoundParams& s)
{
    // Golden-ratio partials thrown around by chaos and a drawn LFO, echoed through a rotating delay.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.brightness = 0.9;
    s.model.decaySec = 3.8;
    s.model.modalChaos = 0.32;
    s.model.modalOrbit = 0.75;
    s.model.spectralComb = 0.35;
    s.shellMix = 0.14;
    s.outputGainDb = -3.5;
    s.grainFeedback = 0.46;
    s.lfo1.shape = choice (LfoShape::chaos);
    s.lfo1.rate = 1.4;
    s.lfo1.targetA = choice (ModTarget::dispersion);
    s.lfo1.depthA = 0.45;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.62;
    s.lfo2.shape = choice (LfoShape::draw);
    s.lfo2.rate = 3.0;
    s.lfo2.targetA = choice (ModTarget::modalFm);
    s.lfo2.depthA = 0.42;
    s.lfo2.targetB = choice (ModTarget::orbit3d);
    s.lfo2.depthB = 0.65;
    setSteps (s.lfo2.curve, { 0.2f, 0.85f, 0.35f, 0.95f, 0.15f, 0.7f, 0.45f, 0.9f, 0.25f, 0.65f, 0.55f, 0.8f, 0.1f, 0.6f, 0.4f, 0.75f });
    s.atTarget = choice (ModTarget::modeDetune);
    s.atDepth = 0.9;
    s.grainSizeMs = 110.0;
    s.grainInject = 0.36;
    s.grainJitter = 0.32;
    s.mwTarget = choice (ModTarget::wavefold);
    s.mwDepth = 0.86;
    s.rndModRate = 5.5;
    s.rndModSmooth = 0.15;
    s.rndModTarget = choice (ModTarget::modeDetune);
    s.rndModDepth = 0.85;
    s.delayMix = 0.24;
    s.delayTimeMs = 230.0;
    s.delayFeedback = 0.42;
    s.delayRotate = 0.68;
}

void configureIndustrialAnvilCrush (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 4; // Tam-Tam Gong
}

void configureRustyFactoryPistons (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 7; // Circular Plate
}

void configureTremoloMetalSlicer (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configureRandomCrotaleStorm (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 14; // Crotales Chime
}

void configureSpectralCombStepper (SoundParams& s)
{
    // A stepping comb sweep: a drawn LFO steps the spectral comb over even and odd partials.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.brightness = 0.92;
    s.model.decaySec = 3.2;
    s.model.additiveMix = 0.55;
    setSteps (s.model.additiveBars, { 1.4f, 0.4f, 1.3f, 0.5f, 1.2f, 0.6f, 1.1f, 0.7f, 1.0f, 0.8f, 0.9f, 0.9f, 0.7f, 0.8f, 0.6f, 0.7f });
    s.model.spectralComb = 0.78;
    s.shellMix = 0.05;
    s.outputGainDb = -3.0;
    s.wavefold = 0.24;
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 4.0;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.92;
    s.lfo1.targetB = choice (ModTarget::wavefold);
    s.lfo1.depthB = 0.36;
    setSteps (s.lfo1.curve, { 0.1f, 0.1f, 0.85f, 0.85f, 0.3f, 0.3f, 1.0f, 1.0f, 0.2f, 0.2f, 0.65f, 0.65f, 0.45f, 0.45f, 0.95f, 0.95f });
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.88;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.78;
    s.satDrive = 0.35;
    s.satFlux = 0.6;
    s.satMix = 0.85;
    s.delayMix = 0.2;
    s.delayTimeMs = 220.0;
    s.delayFeedback = 0.42;
    s.delayRotate = 0.88;
}

void configurePelogGamelanPelog (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 6; // Gamelan Gong
}

void configureAlienHelixBohlenPierce (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

} // namespace tinar
