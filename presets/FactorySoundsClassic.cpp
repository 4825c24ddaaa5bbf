// The acoustic drums, bells and strings and the first plucks and pads.
#include "presets/FactorySounds.h"

namespace tinar
{

void configureSteelDrumClassic (SoundParams& s)
{
    // A classic tenor pan: warm hammered steel with a moderate ring.
    s.model.detune2 = 0.02;
    s.model.detune3 = -0.02;
    s.model.doubletSplit = 0.52;
    s.model.brightness = 0.82;
    s.model.bloomQuad = 0.82;
    s.model.pitchGlide = 0.22;
    s.model.nonlinearDrive = 0.72;
    s.model.decaySec = 3.2;
    s.model.hfDamping = 0.28;
    s.model.malletHardness = 0.56;
    s.model.malletMass = 0.16;
    s.model.strikePos = 0.26;
    s.model.malletNoise = 0.02;
    s.model.velocitySens = 0.84;
    s.model.humanize = 0.45;
    s.sympathy = 0.55;
    s.shellSize = 0.36;
    s.shellMix = 0.34;
    s.bodyAir = 0.18;
    s.radiationSheen = 0.78;
}

void configureSteelDrumBright (SoundParams& s)
{
    // A harder, brighter pan with more bloom and sheen for leads that cut through.
    s.model.detune2 = 0.03;
    s.model.detune3 = -0.02;
    s.model.doubletSplit = 0.68;
    s.model.brightness = 0.94;
    s.model.bloomQuad = 0.96;
    s.model.pitchGlide = 0.25;
    s.model.curvature = 0.7;
    s.model.nonlinearDrive = 0.82;
    s.model.decaySec = 3.4;
    s.model.hfDamping = 0.2;
    s.model.malletHardness = 0.66;
    s.model.malletMass = 0.12;
    s.model.strikePos = 0.3;
    s.model.malletNoise = 0.03;
    s.model.velocitySens = 0.86;
    s.model.humanize = 0.48;
    s.model.stereoSpread = 0.7;
    s.model.resDensity = 0.78;
    s.sympathy = 0.68;
    s.shellSize = 0.32;
    s.shellMix = 0.4;
    s.cavityFreq = 260.0;
    s.bodyAir = 0.14;
    s.radiationSheen = 0.92;
    s.outputGainDb = -0.5;
}

void configureSteelDrumSuperResonant (SoundParams& s)
{
    // A pan left ringing: strong sympathy and a very long, shimmering decay.
    s.model.ratioStretch = 0.01;
    s.model.detune2 = 0.06;
    s.model.detune3 = -0.05;
    s.model.doubletSplit = 0.95;
    s.model.brightness = 0.94;
    s.model.bloomQuad = 0.9;
    s.model.pitchGlide = 0.32;
    s.model.curvature = 0.75;
    s.model.nonlinearDrive = 0.8;
    s.model.decaySec = 11.0;
    s.model.hfDamping = 0.12;
    s.model.malletHardness = 0.72;
    s.model.malletMass = 0.1;
    s.model.strikePos = 0.32;
    s.model.malletNoise = 0.03;
    s.model.velocitySens = 0.88;
    s.model.stereoSpread = 0.85;
    s.model.resDensity = 1.0;
    s.sympathy = 1.75;
    s.shellMix = 0.52;
    s.bodyAir = 0.2;
    s.radiationSheen = 0.85;
    s.outputGainDb = -2.0;
}

void configureSteelpanDoubleSecond (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 1; // Steelpan 1:2:2:3
}

void configureTankDrumRubber (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureSpaceDrum (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 10; // Space Drum
}

void configureTibetanSingingBowl (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 13; // Tibetan Singing Bowl
}

void configureGamelanGenderBarung (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 6; // Gamelan Gong
}

void configureTamTamGong (SoundParams& s)
{
    // A large tam-tam: soft heavy beater, slow bloom and a long washing roar in a big room.
    s.model.profile = 4; // Tam-Tam Gong
    s.model.ratioStretch = 0.1;
    s.model.detune2 = -0.06;
    s.model.detune3 = 0.12;
    s.model.doubletSplit = 0.92;
    s.model.brightness = 0.9;
    s.model.bloomQuad = 0.82;
    s.model.pitchGlide = 0.52;
    s.model.curvature = 0.46;
    s.model.nonlinearDrive = 0.76;
    s.model.decaySec = 10.5;
    s.model.hfDamping = 0.16;
    s.model.malletHardness = 0.34;
    s.model.malletMass = 0.85;
    s.model.strikePos = 0.55;
    s.model.malletNoise = 0.04;
    s.model.velocitySens = 0.9;
    s.model.stereoSpread = 0.88;
    s.model.resDensity = 0.92;
    s.sympathy = 0.78;
    s.shellSize = 0.88;
    s.shellMix = 0.58;
    s.cavityFreq = 130.0;
    s.bodyAir = 0.3;
    s.radiationSheen = 0.78;
    s.outputGainDb = -2.0;
    s.spaceMix = 0.3;
    s.spaceSize = 0.76;
    s.spaceDecay = 3.8;
    s.spaceErBalance = 0.32;
}

void configureCathedralBronzeBell (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 8; // Bronze Bell
}

void configureTubularChurchBells (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 5; // Tubular Bell
}

void configureBalineseGamelanBronze (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 6; // Gamelan Gong
}

void configureCircularChladniPlate (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 7; // Circular Plate
}

void configureAfricanMbiraBuzz (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureSitarJawariClassic (SoundParams& s)
{
    // A sitar: buzzing jawari strings over a just scale with sympathetic taraf strings.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.doubletSplit = 0.28;
    s.model.brightness = 0.92;
    s.model.decaySec = 3.6;
    s.model.hfDamping = 0.18;
    s.model.malletHardness = 0.82;
    s.model.malletMass = 0.08;
    s.model.strikePos = 0.14;
    s.model.malletNoise = 0.04;
    s.model.velocitySens = 0.88;
    s.model.humanize = 0.42;
    s.model.stereoSpread = 0.72;
    s.model.resDensity = 0.82;
    s.model.stringMix = 0.86;
    s.model.stringDamp = 0.18;
    s.model.stringStiff = 0.26;
    s.model.stringJawari = 0.78;
    s.model.stringShellCouple = 0.64;
    s.shellSize = 0.52;
    s.shellMix = 0.22;
    s.cavityFreq = 138.0;
    s.bodyAir = 0.32;
    s.radiationSheen = 0.84;
    s.outputGainDb = -2.0;
    s.atTarget = choice (ModTarget::pitch);
    s.atDepth = 0.14;
    s.spaceMix = 0.24;
    s.spaceDecay = 2.1;
    s.tarafMix = 0.72;
}

void configureKoraPolyHarp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 12; // Slit Drum 1:3:5:7
}

void configurePreparedPianoCage (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 7; // Circular Plate
}

void configureHarpsichordBrassChoir (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureSantoorHammeredWire (SoundParams& s)
{
    // Not designed yet.
    (void) s;
}

void configureSteelHarpCeleste (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureCristalBaschetGlass (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureCyberKalimba (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureBuchlaBongo (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 3; // Steel Tongue Drum
}

void configureDX7CrystalEPiano (SoundParams& s)
{
    // A glassy FM electric piano: additive tine partials with an FM bark that fades on each note.
    s.model.profile = 2; // Handpan 1:2:3
    s.model.doubletSplit = 0.28;
    s.model.brightness = 0.84;
    s.model.bloomQuad = 0.22;
    s.model.decaySec = 2.85;
    s.model.hfDamping = 0.3;
    s.model.malletHardness = 0.64;
    s.model.additiveMix = 0.42;
    setSteps (s.model.additiveBars, { 1.5f, 1.1f, 0.4f, 0.7f, 0.2f, 0.4f, 0.1f, 0.3f, 0.1f, 0.2f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f });
    s.model.spectralComb = 0.22;
    s.model.modalFmDepth = 0.24;
    s.model.releaseSec = 0.62;
    s.shellMix = 0.04;
    s.outputGainDb = -1.5;
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 3.8;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::modalFm);
    s.lfo1.depthA = 0.55;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.42;
    s.lfo2.rate = 4.2;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.48;
    s.lfo2.targetB = choice (ModTarget::modeDetune);
    s.lfo2.depthB = 0.16;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.78;
    s.mwTarget = choice (ModTarget::spectralComb);
    s.mwDepth = 0.88;
    s.satDrive = 0.22;
    s.satFlux = 0.1;
    s.satMix = 0.8;
    s.spaceMix = 0.24;
    s.spaceSize = 0.54;
    s.spaceDecay = 2.1;
    s.spaceLoMidDamp = 0.42;
    s.spaceHiDamp = 0.28;
    s.spaceWidth = 0.88;
}

void configureGlassHarpsichord (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 9; // Crystal Bell
}

void configureCrotaleLaserHarp (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 14; // Crotales Chime
}

void configureSlitPluckMarimba (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 12; // Slit Drum 1:3:5:7
}

void configureKotoOverdrivePluck (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureElasticRubberPluck (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 2; // Handpan 1:2:3
}

void configureMicroClickTelemetry (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 7; // Circular Plate
}

void configureBowedTibetanNebula (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 13; // Tibetan Singing Bowl
}

void configureRadiantChoirSwell (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
}

void configureGoldenRatioAurora (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 15; // Golden Ratio Helix
}

void configureVelvetSteelPad (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 2; // Handpan 1:2:3
}

void configureVocalFormantChoir (SoundParams& s)
{
    // Not designed yet.
    s.model.profile = 10; // Space Drum
}

void configureBowedGlassCathedral (SoundParams& s)
{
    // Bowed crystal in a cathedral: a slow swell with drifting orbit and comb colour.
    s.model.profile = 9; // Crystal Bell
    s.model.doubletSplit = 0.42;
    s.model.brightness = 0.9;
    s.model.decaySec = 6.2;
    s.model.bowDrive = 0.26;
    s.model.modalOrbit = 0.65;
    s.model.attackMs = 145.0;
    s.model.additiveMix = 0.45;
    setSteps (s.model.additiveBars, { 1.4f, 0.9f, 0.4f, 1.1f, 0.3f, 0.8f, 0.2f, 0.7f, 0.2f, 0.5f, 0.2f, 0.4f, 0.1f, 0.3f, 0.1f, 0.2f });
    s.model.spectralComb = 0.35;
    s.model.releaseSec = 1.8;
    s.shellMix = 0.03;
    s.outputGainDb = -3.5;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.22;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.82;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.72;
    s.lfo2.rate = 0.32;
    s.lfo2.targetA = choice (ModTarget::modeDetune);
    s.lfo2.depthA = 0.35;
    s.lfo2.targetB = choice (ModTarget::tarafMix);
    s.lfo2.depthB = 0.45;
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.82;
    s.mwTarget = choice (ModTarget::modalFm);
    s.mwDepth = 0.86;
    s.spaceMix = 0.52;
    s.spaceSize = 0.92;
    s.spaceDecay = 4.6;
    s.spacePreDelayMs = 36.0;
    s.spaceErBalance = 0.25;
    s.spaceLoMidDamp = 0.44;
    s.spaceWidth = 0.96;
    s.tarafMix = 0.22;
}

} // namespace tinar
