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
    // An alto double-second pan: warmer and rounder than the tenor, with a deeper shell.
    s.model.profile = 1; // Steelpan 1:2:2:3
    s.model.detune2 = 0.025;
    s.model.detune3 = -0.015;
    s.model.doubletSplit = 0.58;
    s.model.brightness = 0.78;
    s.model.bloomQuad = 0.74;
    s.model.pitchGlide = 0.2;
    s.model.curvature = 0.62;
    s.model.nonlinearDrive = 0.66;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.22;
    s.model.strikePos = 0.3;
    s.model.malletNoise = 0.02;
    s.model.velocitySens = 0.82;
    s.model.humanize = 0.46;
    s.model.decaySec = 3.6;
    s.model.hfDamping = 0.3;
    s.sympathy = 0.62;
    s.shellSize = 0.46;
    s.shellMix = 0.38;
    s.cavityFreq = 210.0;
    s.bodyAir = 0.22;
    s.radiationSheen = 0.74;
    s.model.stereoSpread = 0.72;
    s.outputGainDb = -1.0;
}

void configureTankDrumRubber (SoundParams& s)
{
    // A steel tongue drum played with rubber mallets: round, soft attack, few overtones.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.doubletSplit = 0.3;
    s.model.brightness = 0.56;
    s.model.bloomQuad = 0.3;
    s.model.pitchGlide = 0.12;
    s.model.nonlinearDrive = 0.45;
    s.model.malletHardness = 0.4;
    s.model.malletMass = 0.5;
    s.model.strikePos = 0.3;
    s.model.malletNoise = 0.0;
    s.model.velocitySens = 0.74;
    s.model.decaySec = 2.6;
    s.model.hfDamping = 0.45;
    s.sympathy = 0.4;
    s.shellSize = 0.58;
    s.shellMix = 0.46;
    s.cavityFreq = 150.0;
    s.bodyAir = 0.45;
    s.radiationSheen = 0.35;
}

void configureSpaceDrum (SoundParams& s)
{
    // A UFO-shaped space drum: soft hands on a wide shell, long airy ring, a touch of room.
    s.model.profile = 10; // Space Drum
    s.model.doubletSplit = 0.8;
    s.model.brightness = 0.66;
    s.model.bloomQuad = 0.55;
    s.model.pitchGlide = 0.28;
    s.model.malletHardness = 0.38;
    s.model.malletMass = 0.34;
    s.model.strikePos = 0.22;
    s.model.malletNoise = 0.01;
    s.model.decaySec = 4.8;
    s.model.hfDamping = 0.34;
    s.sympathy = 0.8;
    s.shellSize = 0.62;
    s.shellMix = 0.42;
    s.cavityFreq = 180.0;
    s.bodyAir = 0.34;
    s.radiationSheen = 0.58;
    s.model.stereoSpread = 0.78;
    s.outputGainDb = -1.5;
    s.spaceMix = 0.18;
    s.spaceSize = 0.6;
    s.spaceDecay = 2.6;
}

void configureTibetanSingingBowl (SoundParams& s)
{
    // A struck Tibetan bowl: a felt beater, then a long singing tone with slow beating.
    s.model.profile = 13; // Tibetan Singing Bowl
    s.model.doubletSplit = 1.1;
    s.model.brightness = 0.6;
    s.model.bloomQuad = 0.4;
    s.model.pitchGlide = 0.1;
    s.model.nonlinearDrive = 0.4;
    s.model.malletHardness = 0.3;
    s.model.malletMass = 0.5;
    s.model.strikePos = 0.5;
    s.model.malletNoise = 0.0;
    s.model.decaySec = 9.0;
    s.model.hfDamping = 0.22;
    s.sympathy = 0.7;
    s.shellMix = 0.2;
    s.bodyAir = 0.12;
    s.radiationSheen = 0.5;
    s.model.stereoSpread = 0.8;
    s.outputGainDb = -2.0;
}

void configureGamelanGenderBarung (SoundParams& s)
{
    // A gender barung: padded mallets on bronze keys over tube resonators, tuned to slendro.
    s.model.profile = 6; // Gamelan Gong
    s.model.doubletSplit = 0.7;
    s.model.brightness = 0.64;
    s.model.bloomQuad = 0.5;
    s.model.pitchGlide = 0.08;
    s.model.nonlinearDrive = 0.48;
    s.model.malletHardness = 0.45;
    s.model.malletMass = 0.25;
    s.model.strikePos = 0.3;
    s.model.malletNoise = 0.01;
    s.model.humanize = 0.4;
    s.model.decaySec = 4.2;
    s.model.hfDamping = 0.36;
    s.shellSize = 0.5;
    s.shellMix = 0.1;
    s.cavityFreq = 260.0;
    s.bodyAir = 0.15;
    s.radiationSheen = 0.55;
    s.outputGainDb = -3.5;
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
    // A large cathedral bell: an iron clapper on bronze, a humming partial and a long bloom.
    s.model.profile = 8; // Bronze Bell
    s.model.doubletSplit = 0.45;
    s.model.brightness = 0.76;
    s.model.bloomQuad = 0.5;
    s.model.pitchGlide = 0.05;
    s.model.nonlinearDrive = 0.55;
    s.model.malletHardness = 0.7;
    s.model.malletMass = 0.7;
    s.model.strikePos = 0.2;
    s.model.malletNoise = 0.05;
    s.model.decaySec = 9.5;
    s.model.hfDamping = 0.25;
    s.sympathy = 0.5;
    s.shellSize = 0.8;
    s.shellMix = 0.3;
    s.cavityFreq = 110.0;
    s.bodyAir = 0.28;
    s.radiationSheen = 0.6;
    s.model.stereoSpread = 0.75;
    s.outputGainDb = -2.5;
    s.model.clapperMetal = 0.6;
    s.spaceMix = 0.22;
    s.spaceSize = 0.82;
    s.spaceDecay = 3.4;
}

void configureTubularChurchBells (SoundParams& s)
{
    // Tubular chimes struck at the top with a rawhide hammer: clear, bright and lasting.
    s.model.profile = 5; // Tubular Bell
    s.model.doubletSplit = 0.35;
    s.model.brightness = 0.8;
    s.model.bloomQuad = 0.45;
    s.model.pitchGlide = 0.04;
    s.model.nonlinearDrive = 0.5;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.3;
    s.model.strikePos = 0.08;
    s.model.malletNoise = 0.04;
    s.model.decaySec = 6.5;
    s.model.hfDamping = 0.24;
    s.sympathy = 0.6;
    s.shellMix = 0.12;
    s.bodyAir = 0.1;
    s.radiationSheen = 0.7;
    s.model.stereoSpread = 0.7;
    s.outputGainDb = -3.0;
    s.spaceMix = 0.14;
    s.spaceSize = 0.7;
    s.spaceDecay = 3.0;
}

void configureBalineseGamelanBronze (SoundParams& s)
{
    // Balinese bronze keys in beating pairs (ombak): hard mallets, bright and shimmering.
    s.model.profile = 6; // Gamelan Gong
    s.model.detune2 = 0.05;
    s.model.doubletSplit = 1.05;
    s.model.brightness = 0.86;
    s.model.bloomQuad = 0.7;
    s.model.pitchGlide = 0.1;
    s.model.nonlinearDrive = 0.7;
    s.model.malletHardness = 0.68;
    s.model.malletMass = 0.14;
    s.model.strikePos = 0.24;
    s.model.malletNoise = 0.05;
    s.model.decaySec = 3.8;
    s.model.hfDamping = 0.22;
    s.sympathy = 0.75;
    s.shellMix = 0.26;
    s.cavityFreq = 230.0;
    s.bodyAir = 0.2;
    s.radiationSheen = 0.82;
    s.model.stereoSpread = 0.8;
    s.outputGainDb = -3.0;
}

void configureCircularChladniPlate (SoundParams& s)
{
    // A struck circular plate: dense, inharmonic modes that wash for several seconds.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.06;
    s.model.doubletSplit = 0.9;
    s.model.brightness = 0.88;
    s.model.bloomQuad = 0.6;
    s.model.curvature = 0.5;
    s.model.nonlinearDrive = 0.62;
    s.model.crashShimmer = 0.25;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.2;
    s.model.strikePos = 0.62;
    s.model.malletNoise = 0.06;
    s.model.decaySec = 5.5;
    s.model.hfDamping = 0.2;
    s.sympathy = 0.65;
    s.shellMix = 0.18;
    s.bodyAir = 0.12;
    s.model.resDensity = 0.9;
    s.radiationSheen = 0.8;
    s.model.stereoSpread = 0.82;
    s.outputGainDb = -2.5;
}

void configureAfricanMbiraBuzz (SoundParams& s)
{
    // A mbira with bottle-cap rattles: plucked steel tongues buzzing over a gourd.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.brightness = 0.62;
    s.model.nonlinearDrive = 0.64;
    s.model.malletHardness = 0.66;
    s.model.malletMass = 0.1;
    s.model.strikePos = 0.12;
    s.model.malletNoise = 0.08;
    s.model.humanize = 0.5;
    s.model.decaySec = 2.2;
    s.model.hfDamping = 0.5;
    s.shellSize = 0.5;
    s.shellMix = 0.5;
    s.cavityFreq = 160.0;
    s.bodyAir = 0.45;
    s.radiationSheen = 0.45;
    s.outputGainDb = -1.5;
    s.model.stringMix = 0.55;
    s.model.stringDamp = 0.3;
    s.model.stringStiff = 0.4;
    s.model.stringJawari = 0.42;
    s.model.stringShellCouple = 0.6;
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
    // A kora: plucked nylon strings over a calabash, in just intonation, sympathetic ring.
    s.model.profile = 12; // Slit Drum 1:3:5:7
    s.model.brightness = 0.74;
    s.model.malletHardness = 0.7;
    s.model.malletMass = 0.06;
    s.model.strikePos = 0.16;
    s.model.malletNoise = 0.03;
    s.model.humanize = 0.5;
    s.model.decaySec = 3.4;
    s.model.hfDamping = 0.34;
    s.shellSize = 0.66;
    s.shellMix = 0.42;
    s.cavityFreq = 120.0;
    s.bodyAir = 0.5;
    s.radiationSheen = 0.4;
    s.model.stereoSpread = 0.76;
    s.outputGainDb = -1.5;
    s.spaceMix = 0.1;
    s.model.stringMix = 0.82;
    s.model.stringDamp = 0.42;
    s.model.stringStiff = 0.12;
    s.model.stringShellCouple = 0.7;
    s.tarafMix = 0.2;
}

void configurePreparedPianoCage (SoundParams& s)
{
    // A piano with bolts and screws between its strings: stiff, rattling, detuned metal.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.14;
    s.model.brightness = 0.66;
    s.model.crashShimmer = 0.15;
    s.model.malletHardness = 0.8;
    s.model.malletMass = 0.35;
    s.model.strikePos = 0.2;
    s.model.malletNoise = 0.06;
    s.model.decaySec = 2.4;
    s.model.hfDamping = 0.5;
    s.sympathy = 0.9;
    s.shellSize = 0.7;
    s.shellMix = 0.3;
    s.cavityFreq = 95.0;
    s.bodyAir = 0.3;
    s.model.resDensity = 0.85;
    s.radiationSheen = 0.42;
    s.outputGainDb = 0.4;
    s.rndModRate = 3.2;
    s.rndModTarget = choice (ModTarget::modeDetune);
    s.rndModDepth = 0.12;
    s.model.stringMix = 0.85;
    s.model.stringStiff = 0.6;
    s.model.stringJawari = 0.18;
}

void configureHarpsichordBrassChoir (SoundParams& s)
{
    // A harpsichord strung in brass: quill plucks, a choir of unison courses, bright.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.detune2 = 0.02;
    s.model.brightness = 0.9;
    s.model.malletHardness = 0.92;
    s.model.malletMass = 0.04;
    s.model.strikePos = 0.1;
    s.model.malletNoise = 0.06;
    s.model.decaySec = 2.8;
    s.model.hfDamping = 0.2;
    s.shellSize = 0.6;
    s.shellMix = 0.26;
    s.cavityFreq = 175.0;
    s.bodyAir = 0.26;
    s.radiationSheen = 0.86;
    s.model.stereoSpread = 0.7;
    s.outputGainDb = -2.5;
    s.model.stringMix = 0.88;
    s.model.stringDamp = 0.22;
    s.model.stringStiff = 0.3;
    s.model.stringShellCouple = 0.62;
    s.tarafMix = 0.4;
}

void configureSantoorHammeredWire (SoundParams& s)
{
    // A santoor: light walnut hammers on courses of steel wire, ringing and sympathetic.
    s.model.brightness = 0.86;
    s.model.malletHardness = 0.74;
    s.model.malletMass = 0.12;
    s.model.strikePos = 0.18;
    s.model.malletNoise = 0.05;
    s.model.humanize = 0.5;
    s.model.decaySec = 4.4;
    s.model.hfDamping = 0.22;
    s.sympathy = 0.85;
    s.shellSize = 0.55;
    s.shellMix = 0.3;
    s.cavityFreq = 200.0;
    s.bodyAir = 0.3;
    s.radiationSheen = 0.8;
    s.model.stereoSpread = 0.78;
    s.outputGainDb = -2.0;
    s.model.stringMix = 0.8;
    s.model.stringDamp = 0.2;
    s.model.stringStiff = 0.22;
    s.model.stringShellCouple = 0.58;
    s.tarafMix = 0.45;
}

void configureSteelHarpCeleste (SoundParams& s)
{
    // A celesta-like steel harp: soft hammers on steel bars in a wooden box, sweet and clear.
    s.model.profile = 9; // Crystal Bell
    s.model.brightness = 0.8;
    s.model.bloomQuad = 0.4;
    s.model.pitchGlide = 0.05;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.2;
    s.model.strikePos = 0.2;
    s.model.malletNoise = 0.01;
    s.model.decaySec = 3.6;
    s.model.hfDamping = 0.3;
    s.shellSize = 0.36;
    s.shellMix = 0.22;
    s.cavityFreq = 280.0;
    s.bodyAir = 0.24;
    s.radiationSheen = 0.7;
    s.model.stereoSpread = 0.7;
    s.outputGainDb = -1.0;
    s.spaceMix = 0.12;
    s.model.stringMix = 0.35;
    s.tarafMix = 0.2;
    s.mwTarget = choice (ModTarget::orbit3d); // the wheel sets the bars gently swaying
    s.mwDepth = 0.3;
}

void configureCristalBaschetGlass (SoundParams& s)
{
    // Glass rods rubbed with wet fingers: a bowed, swelling glass tone over metal cones.
    s.model.profile = 9; // Crystal Bell
    s.model.doubletSplit = 0.5;
    s.model.brightness = 0.84;
    s.model.malletHardness = 0.45;
    s.model.malletMass = 0.3;
    s.model.malletNoise = 0.05;
    s.model.bowDrive = 0.8;
    s.model.humanize = 0.35;
    s.model.decaySec = 5.2;
    s.model.hfDamping = 0.2;
    s.shellMix = 0.16;
    s.radiationSheen = 0.72;
    s.model.stereoSpread = 0.8;
    s.outputGainDb = -0.5;
    s.model.modalOrbit = 0.2;
    s.model.attackMs = 80.0;
    s.model.releaseSec = 1.2;
    s.spaceMix = 0.2;
    s.spaceSize = 0.7;
    s.spaceDecay = 3.2;
    s.atTarget = choice (ModTarget::brightness); // pressing harder rubs the glass brighter
    s.atDepth = 0.35;
}

void configureCyberKalimba (SoundParams& s)
{
    // A kalimba with digital partials: an FM chirp on each pluck and a rotating echo.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.brightness = 0.86;
    s.model.malletHardness = 0.72;
    s.model.malletMass = 0.08;
    s.model.strikePos = 0.14;
    s.model.malletNoise = 0.04;
    s.model.decaySec = 2.3;
    s.model.hfDamping = 0.3;
    s.shellMix = 0.3;
    s.outputGainDb = -2.0;
    s.model.additiveMix = 0.35;
    setSteps (s.model.additiveBars, { 1.2f, 0.2f, 0.9f, 0.1f, 0.6f, 0.1f, 0.4f, 0.0f, 0.3f, 0.0f, 0.2f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f });
    s.model.modalFmDepth = 0.18;
    s.model.modalFmRatio = 3.5;
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 6.0;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::modalFm);
    s.lfo1.depthA = 0.5;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.6;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.7;
    s.delayMix = 0.2;
    s.delayTimeMs = 187.5;
    s.delayFeedback = 0.36;
    s.delayRotate = 0.6;
    s.spaceMix = 0.12;
}

void configureBuchlaBongo (SoundParams& s)
{
    // A west-coast bongo: a folded, FM-struck skin with a pitch drop, each hit a new colour.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.brightness = 0.62;
    s.model.pitchGlide = 0.6;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.3;
    s.model.velocitySens = 0.9;
    s.model.decaySec = 0.9;
    s.model.hfDamping = 0.5;
    s.shellMix = 0.4;
    s.cavityFreq = 170.0;
    s.bodyAir = 0.3;
    s.outputGainDb = -1.5;
    s.model.additiveMix = 0.28;
    setSteps (s.model.additiveBars, { 1.6f, 0.8f, 0.3f, 0.5f, 0.1f, 0.3f, 0.0f, 0.2f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    s.model.modalFmDepth = 0.3;
    s.model.modalFmRatio = 1.41;
    s.wavefold = 0.22;
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 7.0;
    s.lfo1.targetA = choice (ModTarget::wavefold);
    s.lfo1.depthA = 0.3;
    s.rndModTarget = choice (ModTarget::brightness);
    s.rndModDepth = 0.25;
    s.satDrive = 0.25;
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
    // A harpsichord of glass: hard quills on glassy strings, combed partials and a slow orbit.
    s.model.profile = 9; // Crystal Bell
    s.model.brightness = 0.92;
    s.model.malletHardness = 0.8;
    s.model.malletMass = 0.04;
    s.model.strikePos = 0.1;
    s.model.decaySec = 2.6;
    s.model.hfDamping = 0.16;
    s.shellMix = 0.14;
    s.radiationSheen = 0.88;
    s.outputGainDb = -2.5;
    s.model.additiveMix = 0.3;
    setSteps (s.model.additiveBars, { 1.0f, 0.6f, 1.2f, 0.4f, 0.9f, 0.3f, 0.7f, 0.2f, 0.5f, 0.2f, 0.4f, 0.1f, 0.3f, 0.1f, 0.2f, 0.1f });
    s.model.spectralComb = 0.2;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.35;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.3;
    s.spaceMix = 0.2;
    s.model.stringMix = 0.55;
    s.model.stringStiff = 0.45;
}

void configureCrotaleLaserHarp (SoundParams& s)
{
    // Crotales fired like a laser: a downward pitch zap on every strike, ping-ponged.
    s.model.profile = 14; // Crotales Chime
    s.model.brightness = 0.95;
    s.model.pitchGlide = 0.4;
    s.model.malletHardness = 0.85;
    s.model.malletMass = 0.06;
    s.model.malletNoise = 0.05;
    s.model.decaySec = 4.0;
    s.model.hfDamping = 0.14;
    s.model.stereoSpread = 0.9;
    s.outputGainDb = -3.0;
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 9.0;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = -0.08;
    s.lfo1.targetB = choice (ModTarget::modalFm);
    s.lfo1.depthB = 0.4;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.5;
    s.delayMix = 0.22;
    s.delayTimeMs = 240.0;
    s.delayFeedback = 0.45;
    s.delayRotate = 0.8;
    s.spaceMix = 0.2;
}

void configureSlitPluckMarimba (SoundParams& s)
{
    // A slit-drum marimba: short woody plucks over a resonator, with a light echo.
    s.model.profile = 12; // Slit Drum 1:3:5:7
    s.model.brightness = 0.58;
    s.model.pitchGlide = 0.1;
    s.model.malletHardness = 0.52;
    s.model.malletMass = 0.38;
    s.model.decaySec = 1.2;
    s.model.hfDamping = 0.5;
    s.shellSize = 0.66;
    s.shellMix = 0.55;
    s.cavityFreq = 140.0;
    s.bodyAir = 0.5;
    s.radiationSheen = 0.3;
    s.outputGainDb = -0.5;
    s.model.spectralComb = 0.12;
    s.atTarget = choice (ModTarget::brightness);
    s.atDepth = 0.5;
    s.mwTarget = choice (ModTarget::spectralComb);
    s.mwDepth = 0.6;
    s.delayMix = 0.14;
    s.delayTimeMs = 300.0;
    s.model.stringMix = 0.2;
}

void configureKotoOverdrivePluck (SoundParams& s)
{
    // A koto through an overdriven amp: pressed-string bends, buzzing bridge, grit.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.brightness = 0.8;
    s.model.pitchGlide = 0.3;
    s.model.malletHardness = 0.86;
    s.model.malletMass = 0.05;
    s.model.strikePos = 0.12;
    s.model.decaySec = 2.0;
    s.outputGainDb = 0.3;
    s.model.additiveMix = 0.22;
    setSteps (s.model.additiveBars, { 1.3f, 1.0f, 0.7f, 0.8f, 0.4f, 0.5f, 0.2f, 0.3f, 0.1f, 0.2f, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f });
    s.atTarget = choice (ModTarget::pitch);
    s.atDepth = 0.04;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.6;
    s.satDrive = 0.7;
    s.satFlux = 0.4;
    s.satTone = 0.2;
    s.delayMix = 0.12;
    s.model.stringMix = 0.7;
    s.model.stringDamp = 0.28;
    s.model.stringStiff = 0.2;
    s.model.stringJawari = 0.2;
}

void configureElasticRubberPluck (SoundParams& s)
{
    // A rubber band plucked: a bouncing pitch drawn by LFO 1 and a soft elastic body.
    s.model.profile = 2; // Handpan 1:2:3
    s.model.brightness = 0.66;
    s.model.pitchGlide = 1.2;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.4;
    s.model.decaySec = 1.4;
    s.model.hfDamping = 0.5;
    s.shellMix = 0.3;
    s.outputGainDb = 0.2;
    s.model.additiveMix = 0.45;
    s.model.modalFmDepth = 0.12;
    s.model.modalFmRatio = 1.0;
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 5.0;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.06;
    s.lfo1.targetB = choice (ModTarget::brightness);
    s.lfo1.depthB = 0.3;
    setSteps (s.lfo1.curve, { 1.0f, 0.15f, 0.85f, 0.25f, 0.7f, 0.35f, 0.6f, 0.42f, 0.55f, 0.46f, 0.52f, 0.48f, 0.5f, 0.5f, 0.5f, 0.5f });
}

void configureMicroClickTelemetry (SoundParams& s)
{
    // Telemetry clicks: tiny hard ticks on a plate, randomly combed, echoed in a fast loop.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.3;
    s.model.brightness = 0.97;
    s.model.malletHardness = 1.0;
    s.model.malletMass = 0.0;
    s.model.malletNoise = 0.25;
    s.model.decaySec = 0.36;
    s.model.hfDamping = 0.1;
    s.shellMix = 0.05;
    s.model.resDensity = 0.9;
    s.model.stereoSpread = 0.95;
    s.outputGainDb = -1.5;
    s.model.modalChaos = 0.1;
    s.model.spectralComb = 0.4;
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 12.0;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.6;
    s.rndModRate = 9.0;
    s.rndModTarget = choice (ModTarget::modeDetune);
    s.rndModDepth = 0.5;
    s.delayMix = 0.35;
    s.delayTimeMs = 90.0;
    s.delayFeedback = 0.5;
    s.delayRotate = 0.9;
    s.delayDiffuse = 0.1;
}

void configureBowedTibetanNebula (SoundParams& s)
{
    // A singing bowl rubbed with a stick inside a nebula: slow orbit, shimmer grains, vast room.
    s.model.profile = 13; // Tibetan Singing Bowl
    s.model.doubletSplit = 1.0;
    s.model.brightness = 0.62;
    s.model.malletHardness = 0.2;
    s.model.malletMass = 0.5;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.6;
    s.model.decaySec = 10.0;
    s.shellMix = 0.1;
    s.outputGainDb = -4.0;
    s.model.modalOrbit = 0.55;
    s.grainFeedback = 0.3;
    s.model.attackMs = 220.0;
    s.model.releaseSec = 2.4;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.12;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.6;
    s.lfo2.rate = 0.27;
    s.lfo2.targetA = choice (ModTarget::modeDetune);
    s.lfo2.depthA = 0.25;
    s.atTarget = choice (ModTarget::orbit3d);
    s.atDepth = 0.7;
    s.grainInject = 0.25;
    s.mwTarget = choice (ModTarget::grainInject);
    s.mwDepth = 0.8;
    s.spaceMix = 0.55;
    s.spaceSize = 0.95;
    s.spaceDecay = 6.5;
    s.spacePreDelayMs = 40.0;
}

void configureRadiantChoirSwell (SoundParams& s)
{
    // A choir that swells in: formant-shaped partials, a gentle vibrato, a wide hall.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.brightness = 0.7;
    s.model.malletHardness = 0.35;
    s.model.malletMass = 0.4;
    s.model.malletNoise = 0.05;
    s.model.bowDrive = 0.6;
    s.model.decaySec = 7.0;
    s.outputGainDb = -1.0;
    s.model.reverseSwell = 0.2;
    s.model.attackMs = 320.0;
    s.model.releaseSec = 2.0;
    s.model.additiveMix = 0.6;
    setSteps (s.model.additiveBars, { 1.0f, 1.4f, 1.6f, 0.8f, 0.4f, 0.9f, 1.1f, 0.5f, 0.2f, 0.3f, 0.5f, 0.2f, 0.1f, 0.1f, 0.2f, 0.1f });
    s.model.spectralComb = 0.3;
    s.lfo1.rate = 5.2;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.005;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.18;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.4;
    s.spaceMix = 0.5;
    s.spaceSize = 0.88;
    s.spaceDecay = 5.0;
    s.tarafMix = 0.3;
}

void configureGoldenRatioAurora (SoundParams& s)
{
    // An aurora of golden-ratio partials: a slow orbit and comb sweep, echoes at 618 ms.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.brightness = 0.78;
    s.model.malletHardness = 0.35;
    s.model.malletMass = 0.5;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.6;
    s.model.decaySec = 9.0;
    s.outputGainDb = -2.0;
    s.model.modalOrbit = 0.7;
    s.grainPitch = 7.0;
    s.model.attackMs = 260.0;
    s.model.releaseSec = 2.6;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.08;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.7;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.4;
    s.lfo2.rate = 0.62;
    s.lfo2.targetA = choice (ModTarget::modeDetune);
    s.lfo2.depthA = 0.3;
    s.grainInject = 0.2;
    s.delayMix = 0.2;
    s.delayTimeMs = 618.0;
    s.delayFeedback = 0.5;
    s.spaceMix = 0.5;
    s.spaceSize = 0.9;
    s.spaceDecay = 6.0;
}

void configureVelvetSteelPad (SoundParams& s)
{
    // A soft steel pad: handpan partials, dark and warm, breathing slowly.
    s.model.profile = 2; // Handpan 1:2:3
    s.model.brightness = 0.52;
    s.model.malletHardness = 0.35;
    s.model.malletMass = 0.45;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.55;
    s.model.decaySec = 6.0;
    s.model.hfDamping = 0.5;
    s.outputGainDb = -1.0;
    s.model.modalOrbit = 0.3;
    s.model.attackMs = 180.0;
    s.model.releaseSec = 1.6;
    s.model.additiveMix = 0.4;
    setSteps (s.model.additiveBars, { 1.5f, 0.7f, 0.9f, 0.3f, 0.5f, 0.15f, 0.3f, 0.05f, 0.15f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    s.lfo1.rate = 0.2;
    s.lfo1.targetA = choice (ModTarget::brightness);
    s.lfo1.depthA = 0.2;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.35;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.4;
    s.satDrive = 0.15;
    s.spaceMix = 0.4;
    s.spaceSize = 0.75;
    s.spaceDecay = 4.2;
}

void configureVocalFormantChoir (SoundParams& s)
{
    // A vowel choir: formant bars and a moving comb morph between vowels, with vibrato.
    s.model.profile = 10; // Space Drum
    s.model.brightness = 0.68;
    s.model.bowDrive = 0.25;
    s.model.decaySec = 5.0;
    s.outputGainDb = -4.0;
    s.model.attackMs = 140.0;
    s.model.releaseSec = 1.4;
    s.model.additiveMix = 0.7;
    setSteps (s.model.additiveBars, { 0.6f, 1.8f, 1.2f, 0.3f, 0.2f, 1.0f, 1.4f, 0.4f, 0.1f, 0.2f, 0.6f, 0.3f, 0.1f, 0.1f, 0.2f, 0.1f });
    s.model.spectralComb = 0.45;
    s.model.combPhase = 0.3;
    s.lfo1.rate = 5.5;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.005;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.4;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.5;
    s.atTarget = choice (ModTarget::spectralComb);
    s.atDepth = 0.6;
    s.mwTarget = choice (ModTarget::additiveMix);
    s.mwDepth = 0.5;
    s.spaceMix = 0.38;
    s.spaceSize = 0.7;
    s.spaceDecay = 3.5;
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
