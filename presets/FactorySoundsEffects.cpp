// The pads, spaces, FM and bass and chaos sounds.
#include "presets/FactorySounds.h"

namespace tinar
{

void configureSolarWindDrone (SoundParams& s)
{
    // A dark bowed drone that breathes like a slow solar wind through a wide space.
    s.model.profile = 10; // Space Drum
    s.model.doubletSplit = 0.82;
    s.model.brightness = 0.56;
    s.model.decaySec = 8.4;
    s.model.hfDamping = 0.46;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.6;
    s.model.malletNoise = 0.04;
    s.model.bowDrive = 0.42;
    s.model.modalOrbit = 0.45;
    s.model.attackMs = 420.0;
    s.model.releaseSec = 2.8;
    s.shellMix = 0.18;
    s.outputGainDb = 0.5;
    s.lfo1.rate = 0.08;
    s.lfo1.targetA = choice (ModTarget::brightness);
    s.lfo1.depthA = 0.25;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.13;
    s.lfo2.targetA = choice (ModTarget::modeDetune);
    s.lfo2.depthA = 0.2;
    s.lfo2.targetB = choice (ModTarget::orbit3d);
    s.lfo2.depthB = 0.35;
    s.subBody = 0.22;
    s.mwTarget = choice (ModTarget::spaceMix);
    s.mwDepth = 0.4;
    s.spaceMix = 0.42;
    s.spaceSize = 0.86;
    s.spaceDecay = 5.4;
    s.spaceHiDamp = 0.48;
}

void configureHollowFluteCloud (SoundParams& s)
{
    // A breathy, hollow odd-harmonic pad drifting in a soft cloud of octave grains.
    s.model.profile = 12; // Slit Drum 1:3:5:7
    s.model.brightness = 0.64;
    s.model.decaySec = 6.8;
    s.model.hfDamping = 0.4;
    s.model.malletHardness = 0.3;
    s.model.malletMass = 0.42;
    s.model.strikePos = 0.5;
    s.model.malletNoise = 0.12;
    s.model.bowDrive = 0.34;
    s.model.attackMs = 260.0;
    s.model.releaseSec = 2.2;
    s.shellMix = 0.1;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.32;
    s.lfo1.rate = 0.18;
    s.lfo1.targetA = choice (ModTarget::grainInject);
    s.lfo1.depthA = 0.3;
    s.lfo2.rate = 0.31;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.4;
    s.atTarget = choice (ModTarget::brightness);
    s.atDepth = 0.45;
    s.grainSizeMs = 220.0;
    s.grainDensity = 0.7;
    s.grainReverse = 0.3;
    s.grainInject = 0.25;
    s.grainSpray = 0.6;
    s.spaceMix = 0.38;
    s.spaceSize = 0.74;
    s.spaceDecay = 4.2;
}

void configureLiquidWavefoldPad (SoundParams& s)
{
    // A soft tongue-drum pad whose additive body slowly folds and unfolds like liquid.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.brightness = 0.6;
    s.model.decaySec = 7.2;
    s.model.malletNoise = 0.06;
    s.model.bowDrive = 0.22;
    s.model.reverseSwell = 0.3;
    s.model.attackMs = 310.0;
    s.model.additiveMix = 0.5;
    setSteps (s.model.additiveBars, { 1.6f, 1.2f, 0.5f, 0.8f, 0.3f, 0.45f, 0.15f, 0.25f, 0.1f, 0.15f, 0.05f, 0.1f, 0.0f, 0.05f, 0.0f, 0.0f });
    s.model.releaseSec = 2.4;
    s.shellMix = 0.12;
    s.outputGainDb = 0.5;
    s.wavefold = 0.32;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.14;
    s.lfo1.targetA = choice (ModTarget::wavefold);
    s.lfo1.depthA = 0.35;
    s.lfo2.rate = 0.09;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.3;
    s.mwTarget = choice (ModTarget::wavefold);
    s.mwDepth = 0.6;
    s.spaceMix = 0.35;
    s.spaceSize = 0.7;
    s.spaceDecay = 3.6;
}

void configureReverseAngelHarp (SoundParams& s)
{
    // Glassy harp notes that swell in backwards and bloom into reversed echoes and a high hall.
    s.model.profile = 9; // Crystal Bell
    s.model.brightness = 0.86;
    s.model.decaySec = 5.4;
    s.model.strikePos = 0.18;
    s.model.malletNoise = 0.08;
    s.model.reverseSwell = 0.5;
    s.model.additiveMix = 0.35;
    setSteps (s.model.additiveBars, { 1.5f, 1.0f, 0.75f, 0.55f, 0.42f, 0.3f, 0.22f, 0.16f, 0.12f, 0.08f, 0.06f, 0.04f, 0.03f, 0.02f, 0.01f, 0.01f });
    s.model.releaseSec = 1.2;
    s.shellMix = 0.06;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.25;
    s.lfo1.rate = 0.25;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.4;
    s.grainReverse = 0.9;
    s.grainSpray = 0.7;
    s.delayMix = 0.3;
    s.delayTimeMs = 380.0;
    s.delayFeedback = 0.45;
    s.delayReverse = 0.6;
    s.spaceMix = 0.45;
    s.spaceSize = 0.9;
    s.spaceDecay = 5.2;
    s.spacePreDelayMs = 28.0;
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
    // Radiant steel strikes into a worn tape echo whose time drifts and whose repeats darken and saturate.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.brightness = 0.8;
    s.model.decaySec = 2.6;
    s.model.malletHardness = 0.66;
    s.model.malletNoise = 0.1;
    s.shellMix = 0.2;
    s.outputGainDb = -3.0;
    s.lfo1.rate = 0.55;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.005;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.5;
    s.satDrive = 0.22;
    s.satFlux = 0.3;
    s.satTone = -0.2;
    s.delayMix = 0.38;
    s.delayTimeMs = 340.0;
    s.delayInertia = 0.85;
    s.delayFeedback = 0.52;
    s.delayRotate = 0.3;
    s.delayDiffuse = 0.35;
    s.delayTone = -0.4;
    s.spaceMix = 0.16;
}

void configureReverseTapeShimmer (SoundParams& s)
{
    // Golden-ratio partials read backwards off the tape and lifted an octave into a shimmering hall.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.brightness = 0.88;
    s.model.decaySec = 4.4;
    s.model.malletNoise = 0.08;
    s.model.reverseSwell = 0.2;
    s.shellMix = 0.1;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.42;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.2;
    s.lfo1.targetA = choice (ModTarget::grainInject);
    s.lfo1.depthA = 0.35;
    s.grainSizeMs = 260.0;
    s.grainReverse = 0.8;
    s.grainInject = 0.3;
    s.delayMix = 0.34;
    s.delayTimeMs = 460.0;
    s.delayFeedback = 0.56;
    s.delayTone = 0.25;
    s.delayReverse = 0.85;
    s.spaceMix = 0.48;
    s.spaceSize = 0.88;
    s.spaceDecay = 6.2;
    s.spaceHiDamp = 0.22;
}

void configureShatteredFifths (SoundParams& s)
{
    // Hard steelpan strikes shattered into short, scattered grains a fifth above, thrown across a ping-pong delay.
    s.model.brightness = 0.9;
    s.model.nonlinearDrive = 0.8;
    s.model.decaySec = 2.9;
    s.model.malletHardness = 0.74;
    s.model.malletNoise = 0.06;
    s.outputGainDb = -2.0;
    s.grainFeedback = 0.5;
    s.grainPitch = 7.0;
    s.lfo1.rate = 0.7;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.3;
    s.grainSizeMs = 48.0;
    s.grainDensity = 0.78;
    s.grainSpray = 0.9;
    s.grainJitter = 0.55;
    s.grainShape = 0.6;
    s.delayMix = 0.22;
    s.delayTimeMs = 285.0;
    s.delayRotate = 0.7;
}

void configurePercussiveGrainRain (SoundParams& s)
{
    // Bright crotale ticks broken into a dense rain of tiny, sprayed grains.
    s.model.profile = 14; // Crotales Chime
    s.model.brightness = 0.96;
    s.model.decaySec = 2.3;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.06;
    s.model.malletNoise = 0.04;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.6;
    s.lfo1.rate = 1.2;
    s.lfo1.targetA = choice (ModTarget::grainInject);
    s.lfo1.depthA = 0.4;
    s.grainSizeMs = 26.0;
    s.grainDensity = 0.95;
    s.grainReverse = 0.2;
    s.grainInject = 0.35;
    s.grainSpray = 1.0;
    s.grainJitter = 0.7;
    s.grainShape = 0.85;
    s.spaceMix = 0.42;
    s.spaceSize = 0.6;
    s.spaceDecay = 2.4;
}

void configureAbyssalSubDelay (SoundParams& s)
{
    // A dark, heavy bronze strike sinking through long, murky repeats with a deep low body.
    s.model.profile = 8; // Bronze Bell
    s.model.brightness = 0.38;
    s.model.decaySec = 5.8;
    s.model.hfDamping = 0.62;
    s.model.malletHardness = 0.3;
    s.model.malletMass = 0.7;
    s.model.malletNoise = 0.02;
    s.shellMix = 0.14;
    s.outputGainDb = -1.0;
    s.lfo1.rate = 0.12;
    s.lfo1.targetA = choice (ModTarget::delayMix);
    s.lfo1.depthA = 0.2;
    s.subBody = 0.7;
    s.delayMix = 0.36;
    s.delayTimeMs = 620.0;
    s.delayInertia = 0.6;
    s.delayFeedback = 0.58;
    s.delayDiffuse = 0.5;
    s.delayTone = -0.65;
    s.spaceMix = 0.34;
    s.spaceSize = 0.84;
    s.spaceDecay = 4.8;
    s.spaceLoMidDamp = 0.25;
    s.spaceHiDamp = 0.6;
}

void configureSwirlingMatrixDub (SoundParams& s)
{
    // Woody slit-drum hits spun round a warm, rotating dub delay that swirls between the speakers.
    s.model.profile = 12; // Slit Drum 1:3:5:7
    s.model.brightness = 0.68;
    s.model.decaySec = 1.9;
    s.model.malletHardness = 0.58;
    s.model.malletMass = 0.3;
    s.model.malletNoise = 0.12;
    s.model.modalOrbit = 0.5;
    s.shellMix = 0.24;
    s.outputGainDb = -3.0;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.18;
    s.lfo1.targetA = choice (ModTarget::delayMix);
    s.lfo1.depthA = 0.25;
    s.lfo2.rate = 0.37;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.6;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.45;
    s.satDrive = 0.18;
    s.delayMix = 0.42;
    s.delayTimeMs = 375.0;
    s.delayInertia = 0.5;
    s.delayFeedback = 0.64;
    s.delayRotate = 0.92;
    s.delayDiffuse = 0.45;
    s.delayTone = -0.3;
    s.spaceMix = 0.22;
}

void configureFractalOrbitCloud (SoundParams& s)
{
    // A space drum whose partials orbit restlessly inside a dense cloud of fourth-shifted grains.
    s.model.profile = 10; // Space Drum
    s.model.brightness = 0.76;
    s.model.decaySec = 4.1;
    s.model.malletHardness = 0.44;
    s.model.malletNoise = 0.08;
    s.model.modalOrbit = 0.85;
    s.shellMix = 0.22;
    s.outputGainDb = -1.0;
    s.grainFeedback = 0.55;
    s.grainPitch = 5.0;
    s.lfo1.shape = choice (LfoShape::chaos);
    s.lfo1.rate = 0.9;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.5;
    s.lfo2.rate = 0.23;
    s.lfo2.targetA = choice (ModTarget::grainInject);
    s.lfo2.depthA = 0.4;
    s.grainSizeMs = 180.0;
    s.grainDensity = 0.9;
    s.grainInject = 0.3;
    s.grainSpray = 0.8;
    s.grainJitter = 0.4;
    s.spaceMix = 0.4;
    s.spaceSize = 0.8;
    s.spaceDecay = 4.4;
}

void configureFrozenMistTail (SoundParams& s)
{
    // Soft pan notes dissolving into a vast, dark, misty tail of long grains and hall.
    s.model.brightness = 0.62;
    s.model.decaySec = 5.2;
    s.model.hfDamping = 0.5;
    s.model.malletHardness = 0.38;
    s.model.malletNoise = 0.04;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.6;
    s.grainSizeMs = 340.0;
    s.grainDensity = 0.8;
    s.grainReverse = 0.5;
    s.grainSpray = 0.7;
    s.spaceMix = 0.62;
    s.spaceSize = 0.98;
    s.spaceDecay = 9.5;
    s.spacePreDelayMs = 48.0;
    s.spaceErBalance = 0.2;
    s.spaceLoMidDamp = 0.5;
    s.spaceHiDamp = 0.68;
    s.spaceWidth = 1.0;
    s.mwTarget = choice (ModTarget::grainInject); // the wheel dissolves the notes into the grains
    s.mwDepth = 0.4;
}

void configureFluxTransformerSub (SoundParams& s)
{
    // A humming sub an octave down: a struck bowl pushed through the flux saturator like an overloaded transformer.
    s.model.profile = 13; // Tibetan Singing Bowl
    s.model.brightness = 0.42;
    s.model.decaySec = 3.65;
    s.model.hfDamping = 0.5;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.55;
    s.model.malletNoise = 0.02;
    s.model.bowDrive = 0.12;
    s.model.attackMs = 6.0;
    s.model.modalFmDepth = 0.18;
    s.model.modalFmRatio = 0.5;
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.12;
    s.bodyAir = 0.12;
    s.outputGainDb = -1.5;
    s.lfo1.rate = 0.35;
    s.lfo1.targetA = choice (ModTarget::satDrive);
    s.lfo1.depthA = 0.2;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.6;
    s.subBody = 0.88;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.35;
    s.satDrive = 0.62;
    s.satFlux = 0.95;
    s.satTone = -0.35;
}

void configureDynamicTubeBass (SoundParams& s)
{
    // A round slit-drum bass an octave down whose tube drive and bite follow the playing strength.
    s.model.profile = 12; // Slit Drum 1:3:5:7
    s.model.brightness = 0.5;
    s.model.decaySec = 1.6;
    s.model.malletMass = 0.4;
    s.model.malletNoise = 0.05;
    s.model.velocitySens = 0.95;
    s.model.modalFmDepth = 0.12;
    s.model.modalFmRatio = 1.0;
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.08;
    s.bodyAir = 0.1;
    s.outputGainDb = -2.0;
    s.atTarget = choice (ModTarget::satDrive);
    s.atDepth = 0.5;
    s.subBody = 0.72;
    s.mwTarget = choice (ModTarget::brightness);
    s.mwDepth = 0.4;
    s.satDrive = 0.45;
    s.satFlux = 0.2;
    s.satTone = 0.1;
}

void configureBuchlaLiquidBass (SoundParams& s)
{
    // A rubbery, gliding tongue-drum bass an octave down, folded and wobbling like a low-pass gate.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.brightness = 0.46;
    s.model.pitchGlide = 0.6;
    s.model.decaySec = 1.25;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.35;
    s.model.malletNoise = 0.04;
    s.model.additiveMix = 0.62;
    setSteps (s.model.additiveBars, { 2.0f, 0.2f, 1.3f, 0.15f, 0.6f, 0.1f, 0.3f, 0.05f, 0.12f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    s.model.modalFmDepth = 0.2;
    s.model.modalFmRatio = 1.5;
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.06;
    s.bodyAir = 0.14;
    s.outputGainDb = -1.5;
    s.wavefold = 0.36;
    s.lfo1.rate = 2.2;
    s.lfo1.targetA = choice (ModTarget::wavefold);
    s.lfo1.depthA = 0.3;
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.55;
    s.subBody = 0.8;
    s.mwTarget = choice (ModTarget::modalFm);
    s.mwDepth = 0.6;
    s.satDrive = 0.2;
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
    // Octave-stacked steel driven hard through modal FM and an overdriven saturator: a snarling metallic lead.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.brightness = 0.88;
    s.model.nonlinearDrive = 0.95;
    s.model.decaySec = 2.2;
    s.model.malletHardness = 0.72;
    s.model.malletNoise = 0.08;
    s.model.modalFmDepth = 0.58;
    s.model.modalFmRatio = 4.0;
    s.shellMix = 0.12;
    s.outputGainDb = -2.0;
    s.lfo1.rate = 5.5;
    s.lfo1.targetA = choice (ModTarget::modalFm);
    s.lfo1.depthA = 0.12;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.6;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.5;
    s.satDrive = 0.66;
    s.satFlux = 0.55;
    s.satTone = 0.2;
    s.spaceMix = 0.14;
}

void configureAcidSpectralLead (SoundParams& s)
{
    // A squelchy pan lead: a saw-like additive stack swept by the spectral comb and pushed into saturation.
    s.model.brightness = 0.9;
    s.model.decaySec = 1.7;
    s.model.malletHardness = 0.7;
    s.model.malletNoise = 0.06;
    s.model.additiveMix = 0.75;
    setSteps (s.model.additiveBars, { 2.0f, 1.0f, 0.67f, 0.5f, 0.4f, 0.33f, 0.29f, 0.25f, 0.22f, 0.2f, 0.18f, 0.17f, 0.15f, 0.14f, 0.13f, 0.12f });
    s.model.spectralComb = 0.5;
    s.shellMix = 0.08;
    s.outputGainDb = -1.0;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.9;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.6;
    s.lfo1.targetB = choice (ModTarget::brightness);
    s.lfo1.depthB = 0.3;
    s.atTarget = choice (ModTarget::spectralComb);
    s.atDepth = 0.7;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.5;
    s.satDrive = 0.5;
    s.satTone = 0.35;
    s.delayMix = 0.18;
    s.delayTimeMs = 187.5;
}

void configureClangorousPlateBell (SoundParams& s)
{
    // A struck plate bell with inharmonic FM clang that steps through a drawn pattern.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.14;
    s.model.brightness = 0.93;
    s.model.crashShimmer = 0.3;
    s.model.decaySec = 6.6;
    s.model.malletHardness = 0.6;
    s.model.clapperMetal = 0.4;
    s.model.modalFmDepth = 0.48;
    s.model.modalFmRatio = 3.41;
    s.shellMix = 0.2;
    s.outputGainDb = -6.5;
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 0.8;
    s.lfo1.targetA = choice (ModTarget::modalFm);
    s.lfo1.depthA = 0.4;
    s.lfo1.targetB = choice (ModTarget::dispersion);
    s.lfo1.depthB = 0.2;
    setSteps (s.lfo1.curve, { 0.9f, 0.7f, 0.5f, 0.35f, 0.8f, 0.6f, 0.4f, 0.25f, 0.7f, 0.5f, 0.3f, 0.15f, 0.6f, 0.4f, 0.2f, 0.05f });
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.7;
    s.spaceMix = 0.28;
    s.spaceSize = 0.7;
}

void configureMetalSubReese (SoundParams& s)
{
    // A sustained, beating reese an octave down: detuned metal doublets on a saturated sub body.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.detune2 = 0.22;
    s.model.detune3 = -0.18;
    s.model.doubletSplit = 1.1;
    s.model.brightness = 0.55;
    s.model.decaySec = 4.0;
    s.model.malletHardness = 0.45;
    s.model.malletNoise = 0.03;
    s.model.bowDrive = 0.3;
    s.model.attackMs = 12.0;
    s.model.additiveMix = 0.7;
    setSteps (s.model.additiveBars, { 2.0f, 1.4f, 0.9f, 0.7f, 0.5f, 0.42f, 0.32f, 0.26f, 0.2f, 0.16f, 0.12f, 0.1f, 0.08f, 0.06f, 0.04f, 0.03f });
    s.model.releaseSec = 0.35;
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.06;
    s.bodyAir = 0.12;
    s.outputGainDb = -4.5;
    s.wavefold = 0.18;
    s.lfo1.rate = 0.17;
    s.lfo1.targetA = choice (ModTarget::modeDetune);
    s.lfo1.depthA = 0.35;
    s.mwTarget = choice (ModTarget::wavefold);
    s.mwDepth = 0.55;
    s.subBody = 0.85;
    s.satDrive = 0.38;
    s.satFlux = 0.7;
}

void configureHyperHarmonicFMLead (SoundParams& s)
{
    // A bright singing lead of stacked octave partials under modal FM, with vibrato and a rubbed sustain.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.brightness = 0.95;
    s.model.decaySec = 2.65;
    s.model.malletHardness = 0.68;
    s.model.malletNoise = 0.06;
    s.model.bowDrive = 0.18;
    s.model.additiveMix = 0.52;
    setSteps (s.model.additiveBars, { 1.6f, 1.5f, 0.3f, 1.3f, 0.2f, 0.25f, 0.15f, 1.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.05f, 0.05f, 0.05f, 0.8f });
    s.model.modalFmDepth = 0.46;
    s.model.modalFmRatio = 3.0;
    s.shellMix = 0.1;
    s.outputGainDb = -4.0;
    s.lfo1.rate = 5.2;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.01;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.4;
    s.lfo2.targetA = choice (ModTarget::modalFm);
    s.lfo2.depthA = 0.25;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.55;
    s.satDrive = 0.3;
    s.delayMix = 0.16;
    s.delayTimeMs = 300.0;
}

void configureFMSlitPunch (SoundParams& s)
{
    // A short, punchy FM thump an octave down: the slit drum's pitch and FM drop away in an instant.
    s.model.profile = 12; // Slit Drum 1:3:5:7
    s.model.brightness = 0.78;
    s.model.pitchGlide = 0.9;
    s.model.nonlinearDrive = 0.9;
    s.model.decaySec = 0.62;
    s.model.hfDamping = 0.4;
    s.model.malletHardness = 0.9;
    s.model.malletMass = 0.22;
    s.model.malletNoise = 0.1;
    s.model.modalFmDepth = 0.62;
    s.model.modalFmRatio = 1.5;
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.1;
    s.outputGainDb = -1.0;
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 6.0;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::modalFm);
    s.lfo1.depthA = 0.6;
    s.subBody = 0.55;
    s.satDrive = 0.42;
}

void configureGlitchStepMatrix (SoundParams& s)
{
    // A pan struck into a stuttering step pattern: a drawn comb sequence, sampled-and-held dispersion and tiny grains.
    s.model.brightness = 0.9;
    s.model.decaySec = 2.15;
    s.model.malletHardness = 0.66;
    s.model.modalChaos = 0.2;
    s.model.additiveMix = 0.62;
    setSteps (s.model.additiveBars, { 1.2f, 0.0f, 1.4f, 0.0f, 0.9f, 0.2f, 1.1f, 0.0f, 0.6f, 0.3f, 0.8f, 0.0f, 0.5f, 0.2f, 0.4f, 0.0f });
    s.shellMix = 0.1;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.35;
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 0.94;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.8;
    s.lfo1.targetB = choice (ModTarget::additiveMix);
    s.lfo1.depthB = 0.5;
    setSteps (s.lfo1.curve, { 1.0f, 0.0f, 0.6f, 0.0f, 1.0f, 1.0f, 0.2f, 0.0f, 0.8f, 0.0f, 0.4f, 0.9f, 0.0f, 0.7f, 0.0f, 0.3f });
    s.lfo2.shape = choice (LfoShape::sampleAndHold);
    s.lfo2.rate = 8.0;
    s.lfo2.targetA = choice (ModTarget::dispersion);
    s.lfo2.depthA = 0.3;
    s.grainSizeMs = 32.0;
    s.grainSpray = 0.4;
    s.rndModRate = 4.0;
    s.rndModSmooth = 0.0;
    s.rndModTarget = choice (ModTarget::grainPitch);
    s.rndModDepth = 0.5;
    s.delayMix = 0.3;
    s.delayTimeMs = 125.0;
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
    // A hammer on a chaotic tam-tam anvil, crushed by saturation and folding into a harsh industrial clang.
    s.model.profile = 4; // Tam-Tam Gong
    s.model.brightness = 0.92;
    s.model.curvature = 0.85;
    s.model.nonlinearDrive = 1.3;
    s.model.crashShimmer = 0.7;
    s.model.decaySec = 2.35;
    s.model.malletHardness = 0.98;
    s.model.malletMass = 0.75;
    s.model.clapperMetal = 0.5;
    s.model.modalChaos = 0.45;
    s.shellMix = 0.3;
    s.outputGainDb = -3.5;
    s.wavefold = 0.3;
    s.lfo1.shape = choice (LfoShape::chaos);
    s.lfo1.rate = 3.5;
    s.lfo1.targetA = choice (ModTarget::dispersion);
    s.lfo1.depthA = 0.3;
    s.rndModRate = 9.0;
    s.rndModSmooth = 0.2;
    s.rndModTarget = choice (ModTarget::satDrive);
    s.rndModDepth = 0.3;
    s.satDrive = 0.8;
    s.satFlux = 0.35;
}

void configureRustyFactoryPistons (SoundParams& s)
{
    // Dull, rusty plate clanks a fifth down, thumping in random steps like worn pistons.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.2;
    s.model.brightness = 0.58;
    s.model.decaySec = 1.35;
    s.model.hfDamping = 0.55;
    s.model.malletHardness = 0.7;
    s.model.malletMass = 0.5;
    s.model.modalChaos = 0.3;
    s.model.additiveMix = 0.4;
    setSteps (s.model.additiveBars, { 0.8f, 1.6f, 0.3f, 1.2f, 0.9f, 0.1f, 1.0f, 0.4f, 0.2f, 0.7f, 0.1f, 0.5f, 0.3f, 0.1f, 0.2f, 0.1f });
    s.model.transposeSemis = -7.0;
    s.shellMix = 0.28;
    s.outputGainDb = -1.5;
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 3.2;
    s.lfo1.targetA = choice (ModTarget::decay);
    s.lfo1.depthA = 0.4;
    s.lfo1.targetB = choice (ModTarget::brightness);
    s.lfo1.depthB = 0.3;
    s.rndModRate = 2.5;
    s.rndModTarget = choice (ModTarget::modeDetune);
    s.rndModDepth = 0.4;
    s.satDrive = 0.35;
    s.satFlux = 0.8;
    s.delayMix = 0.15;
    s.delayTimeMs = 250.0;
    s.delayFeedback = 0.3;
}

void configureTremoloMetalSlicer (SoundParams& s)
{
    // A rubbed pan tone sliced by a fast drawn gate on its additive layer and brightness.
    s.model.brightness = 0.86;
    s.model.decaySec = 4.3;
    s.model.malletHardness = 0.6;
    s.model.bowDrive = 0.2;
    s.model.modalChaos = 0.12;
    s.model.additiveMix = 0.5;
    setSteps (s.model.additiveBars, { 1.5f, 1.2f, 1.0f, 0.8f, 0.7f, 0.6f, 0.5f, 0.45f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f, 0.05f });
    s.model.releaseSec = 0.4;
    s.shellMix = 0.12;
    s.outputGainDb = -2.5;
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 1.88;
    s.lfo1.targetA = choice (ModTarget::additiveMix);
    s.lfo1.depthA = 0.9;
    s.lfo1.targetB = choice (ModTarget::brightness);
    s.lfo1.depthB = 0.6;
    setSteps (s.lfo1.curve, { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f });
    s.rndModRate = 0.8;
    s.rndModTarget = choice (ModTarget::spectralComb);
    s.rndModDepth = 0.25;
}

void configureRandomCrotaleStorm (SoundParams& s)
{
    // A storm of chaotic crotale pings, their comb, orbit and detune thrown about at random and scattered in echoes.
    s.model.profile = 14; // Crotales Chime
    s.model.brightness = 0.97;
    s.model.decaySec = 2.45;
    s.model.malletHardness = 0.68;
    s.model.malletMass = 0.08;
    s.model.modalChaos = 0.55;
    s.outputGainDb = 0.5;
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 9.0;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.6;
    s.lfo2.shape = choice (LfoShape::chaos);
    s.lfo2.rate = 2.2;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.7;
    s.rndModRate = 7.0;
    s.rndModSmooth = 0.05;
    s.rndModTarget = choice (ModTarget::modeDetune);
    s.rndModDepth = 0.6;
    s.delayMix = 0.36;
    s.delayTimeMs = 145.0;
    s.delayFeedback = 0.5;
    s.delayRotate = 0.85;
    s.spaceMix = 0.36;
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
    // Gamelan gongs in pelog whose paired partials beat and drift with a slow, wandering microtonal shimmer.
    s.model.profile = 6; // Gamelan Gong
    s.model.detune2 = 0.08;
    s.model.detune3 = -0.06;
    s.model.doubletSplit = 0.9;
    s.model.brightness = 0.74;
    s.model.decaySec = 5.6;
    s.model.malletHardness = 0.45;
    s.model.malletMass = 0.45;
    s.model.malletNoise = 0.05;
    s.model.modalChaos = 0.14;
    s.shellMix = 0.3;
    s.outputGainDb = -2.0;
    s.lfo1.shape = choice (LfoShape::chaos);
    s.lfo1.rate = 0.5;
    s.lfo1.targetA = choice (ModTarget::modeDetune);
    s.lfo1.depthA = 0.12;
    s.rndModRate = 0.4;
    s.rndModTarget = choice (ModTarget::orbit3d);
    s.rndModDepth = 0.3;
    s.spaceMix = 0.26;
}

void configureAlienHelixBohlenPierce (SoundParams& s)
{
    // Golden-ratio partials in the tritave scale, twisting in a chaotic orbit with a restless comb: an alien voice.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.ratioStretch = 0.08;
    s.model.brightness = 0.86;
    s.model.decaySec = 4.9;
    s.model.malletHardness = 0.56;
    s.model.modalChaos = 0.28;
    s.model.modalOrbit = 0.6;
    s.model.spectralComb = 0.3;
    s.shellMix = 0.16;
    s.outputGainDb = -1.0;
    s.lfo1.shape = choice (LfoShape::chaos);
    s.lfo1.rate = 0.7;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.6;
    s.lfo2.rate = 0.19;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.4;
    s.rndModRate = 3.2;
    s.rndModTarget = choice (ModTarget::pitch);
    s.rndModDepth = 0.02;
    s.delayMix = 0.22;
    s.delayTimeMs = 410.0;
    s.delayRotate = 0.6;
    s.spaceMix = 0.3;
}

} // namespace tinar
