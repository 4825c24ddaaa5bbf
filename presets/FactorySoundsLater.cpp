// The later plucks, pads and spaces and the arpeggiated sounds.
#include "presets/FactorySounds.h"

namespace tinar
{

// Every function in this file only assigns the fields it names on s and returns nothing. Any field
// it leaves out, here lfo2 and the whole arp block among others, keeps whatever value s held on
// entry, so each finished sound depends on s being in a known starting state before the call.
void configureClavinetFunkWire (SoundParams& s)
{
    // A funky clavinet: a short, stiff, slightly buzzing wire with an envelope-swept bite.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    // A doubletSplit of 0.22 is near the low end of this file, where values run from 0.18 up to
    // 1.2 in the reese basses.
    s.model.doubletSplit = 0.22;
    s.model.brightness = 0.9;
    s.model.bloomQuad = 0.34;
    s.model.pitchGlide = 0.12;
    s.model.decaySec = 1.1;
    s.model.hfDamping = 0.22;
    s.model.malletHardness = 0.86;
    s.model.malletMass = 0.1;
    s.model.strikePos = 0.12;
    s.model.malletNoise = 0.08;
    s.model.velocitySens = 0.9;
    s.model.humanize = 0.3;
    s.model.releaseSec = 0.08;
    s.model.stringMix = 0.55;
    s.model.stringDamp = 0.46;
    s.model.stringStiff = 0.42;
    s.model.stringJawari = 0.12;
    s.model.stringShellCouple = 0.4;
    s.shellSize = 0.26;
    s.shellMix = 0.12;
    s.cavityFreq = 320.0;
    s.bodyAir = 0.12;
    s.outputGainDb = 0.5;
    // lfo1 is a one-shot saw with a negative depth of -0.3 on brightness. It therefore moves
    // brightness the opposite way to the positive brightness depths used elsewhere in this file,
    // which is the swept bite the heading describes.
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 6.5;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::brightness);
    s.lfo1.depthA = -0.3;
    // Aftertouch is routed to jawari buzz and the mod wheel to saturation drive. The wheel's
    // target, satDrive, gets its base value of 0.28 a few lines below, so the wheel acts on a
    // drive that is already engaged.
    s.atTarget = choice (ModTarget::jawariBuzz);
    s.atDepth = 0.6;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.7;
    s.satDrive = 0.28;
    s.satTone = 0.2;
    s.satMix = 0.7;
    s.spaceMix = 0.1;
    s.spaceSize = 0.3;
    s.spaceDecay = 0.9;
}

// profile 2 is shared with the handpan, pizzicato and koto sequence sounds; the string settings
// below are what set this one apart.
void configureClavichordTangentSpark (SoundParams& s)
{
    // A clavichord: a quiet, intimate tangent tap on a thin string, with bebung on aftertouch.
    s.model.profile = 2; // Handpan 1:2:3
    s.model.doubletSplit = 0.18;
    s.model.brightness = 0.8;
    s.model.bloomQuad = 0.3;
    s.model.pitchGlide = 0.08;
    // crashShimmer is set in only two functions here, this one and the bowed sitar pad.
    s.model.crashShimmer = 0.1;
    s.model.decaySec = 2.0;
    s.model.hfDamping = 0.26;
    s.model.malletHardness = 0.84;
    s.model.malletMass = 0.04;
    s.model.strikePos = 0.1;
    s.model.malletNoise = 0.12;
    s.model.velocitySens = 0.92;
    s.model.humanize = 0.36;
    s.model.releaseSec = 0.18;
    s.model.stringMix = 0.4;
    s.model.stringDamp = 0.34;
    s.model.stringStiff = 0.18;
    s.shellSize = 0.3;
    s.shellMix = 0.2;
    s.cavityFreq = 310.0;
    s.bodyAir = 0.22;
    s.radiationSheen = 0.7;
    s.outputGainDb = 0.5;
    // Aftertouch on pitch at depth 0.04 is the smallest of the three aftertouch pitch routings in
    // this file. The sitar e-bow uses 0.14 and the jawari glitch uses 0.1, so here pressure gives
    // only a slight bend for bebung.
    s.atTarget = choice (ModTarget::pitch);
    s.atDepth = 0.04;
    s.mwTarget = choice (ModTarget::brightness);
    s.mwDepth = 0.3;
    s.spaceMix = 0.14;
    s.spaceSize = 0.34;
    s.spaceDecay = 1.2;
}

// The whole voice is shifted up 12 semitones further down. That is a frequency ratio of 2^(12/12)
// = 2, so a played A at 440 Hz sounds at 880 Hz.
void configureToyMusicBoxSteel (SoundParams& s)
{
    // A toy music box: tiny hard-plucked steel tines an octave up in a small wooden box.
    s.model.profile = 14; // Crotales Chime
    s.model.detune2 = 0.01;
    s.model.doubletSplit = 0.3;
    s.model.brightness = 0.9;
    s.model.bloomQuad = 0.4;
    s.model.pitchGlide = 0.1;
    s.model.decaySec = 2.2;
    s.model.hfDamping = 0.36;
    s.model.malletHardness = 0.9;
    s.model.malletMass = 0.02;
    s.model.strikePos = 0.08;
    s.model.malletNoise = 0.08;
    s.model.velocitySens = 0.7;
    s.model.humanize = 0.4;
    s.model.resDensity = 0.4;
    s.model.transposeSemis = 12.0;
    s.shellSize = 0.12;
    s.shellMix = 0.3;
    s.cavityFreq = 390.0;
    s.bodyAir = 0.3;
    s.radiationSheen = 0.7;
    // At -3.5 dB the output amplitude is scaled by 10^(-3.5/20) ≈ 0.67, which offsets the
    // octave-up transpose and high brightness.
    s.outputGainDb = -3.5;
    // lfo1.shape is not assigned here, so the vibrato runs with whatever shape s already held.
    // Only its rate, a pitch target and a very small 0.005 depth are set.
    s.lfo1.rate = 5.4;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.005;
    s.mwTarget = choice (ModTarget::modeDetune);
    s.mwDepth = 0.4;
    s.spaceMix = 0.16;
    s.spaceSize = 0.28;
    s.spaceDecay = 1.1;
}

void configurePizzicatoMetalEnsemble (SoundParams& s)
{
    // A pizzicato section of metal strings: short loose plucks, wide and drifting like many players.
    s.model.profile = 2; // Handpan 1:2:3
    // detune2 and detune3 take opposite signs, +0.04 and -0.035, so the two detuned partials sit
    // on either side of the base instead of both leaning one way.
    s.model.detune2 = 0.04;
    s.model.detune3 = -0.035;
    s.model.doubletSplit = 0.44;
    s.model.brightness = 0.78;
    s.model.bloomQuad = 0.5;
    s.model.decaySec = 1.6;
    s.model.hfDamping = 0.34;
    s.model.malletHardness = 0.7;
    s.model.malletMass = 0.1;
    s.model.strikePos = 0.2;
    s.model.malletNoise = 0.06;
    // humanize 0.72 is the highest model humanize in this file, matching the loose, many-player
    // feel, together with the 0.92 stereo spread.
    s.model.humanize = 0.72;
    s.model.stereoSpread = 0.92;
    s.model.stringMix = 0.45;
    s.model.stringDamp = 0.5;
    s.model.stringStiff = 0.34;
    s.sympathy = 0.7;
    s.shellMix = 0.24;
    s.outputGainDb = 0.5;
    s.atTarget = choice (ModTarget::stringMix);
    s.atDepth = 0.3;
    s.mwTarget = choice (ModTarget::tarafMix);
    s.mwDepth = 0.5;
    // The random modulator slowly pushes mode detune by up to 0.18, with rate 0.8 and rndModSmooth
    // left unset. That adds drift that is not tied to either LFO.
    s.rndModRate = 0.8;
    s.rndModTarget = choice (ModTarget::modeDetune);
    s.rndModDepth = 0.18;
    s.spaceMix = 0.22;
    s.spaceSize = 0.6;
    s.spaceDecay = 1.9;
    s.tarafMix = 0.18;
}

// malletHardness 0.95 is the hardest strike in this file, giving the choked bronze hit its sharp
// onset.
void configureChokedHitStringBloom (SoundParams& s)
{
    // A bronze hit choked at once, then the bowed string and its sympathetic strings bloom out of it.
    s.model.profile = 8; // Bronze Bell
    s.model.doubletSplit = 0.5;
    s.model.brightness = 0.84;
    s.model.decaySec = 1.4;
    s.model.hfDamping = 0.4;
    s.model.malletHardness = 0.95;
    s.model.malletMass = 0.22;
    s.model.malletNoise = 0.12;
    // bowDrive 0.45 and reverseSwell 0.3 supply the bowed part that the curve below then brings
    // in.
    s.model.bowDrive = 0.45;
    s.model.reverseSwell = 0.3;
    s.model.stringMix = 0.2;
    s.model.stringDamp = 0.14;
    s.model.stringShellCouple = 0.8;
    s.shellMix = 0.28;
    s.outputGainDb = 0.5;
    // The draw shape reads its values from lfo1.curve, which is filled further down. One curve
    // drives two targets at once: stringMix at depth 0.45 and tarafMix at 0.6.
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 1.2;
    // oneShot is set here, as in the other draw and saw envelopes of this file, so the curve acts
    // as a per-note swell and not as a free-running wave.
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::stringMix);
    s.lfo1.depthA = 0.45;
    s.lfo1.targetB = choice (ModTarget::tarafMix);
    s.lfo1.depthB = 0.6;
    // The 16 curve values climb from 0.0 at index 0 to 1.0 at index 13 and hold 1.0 through index
    // 15. The rises start small (0.02, then 0.03), grow to 0.15 per step around the middle (0.3 to
    // 0.45 to 0.6) and shrink again to 0.02 near the top, so the bloom eases in and out.
    setSteps (s.lfo1.curve, { 0.0f, 0.02f, 0.05f, 0.1f, 0.18f, 0.3f, 0.45f, 0.6f, 0.72f, 0.82f, 0.9f, 0.95f, 0.98f, 1.0f, 1.0f, 1.0f });
    s.atTarget = choice (ModTarget::decay);
    s.atDepth = 0.5;
    s.mwTarget = choice (ModTarget::stringMix);
    s.mwDepth = 0.6;
    s.spaceMix = 0.2;
    s.spaceSize = 0.5;
    s.spaceDecay = 2.2;
    s.tarafMix = 0.5;
}

// attackMs 220 is the slowest attack in this file, ahead of the 180 ms bowed sitar pad. With
// malletNoise at 0.0 and bowDrive 0.6, the onset is a bow swell and not a strike.
void configureSymphonicBowedStrings (SoundParams& s)
{
    // A bowed string section: slow bow attack, vibrato and ensemble drift in a concert hall.
    s.model.profile = 1; // Steelpan 1:2:2:3
    s.model.detune2 = 0.05;
    s.model.detune3 = -0.04;
    s.model.doubletSplit = 0.5;
    s.model.brightness = 0.74;
    s.model.decaySec = 5.5;
    s.model.hfDamping = 0.4;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.6;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.6;
    s.model.stereoSpread = 0.92;
    s.model.attackMs = 220.0;
    s.model.releaseSec = 1.4;
    s.model.stringMix = 0.55;
    s.model.stringDamp = 0.2;
    s.shellMix = 0.12;
    s.outputGainDb = -0.5;
    // lfo1 keeps its incoming shape and gives vibrato: pitch at depth 0.01 and rate 5.2. lfo2, a
    // slow triangle at 0.18, moves mode detune for the ensemble drift, so the two speeds never
    // line up.
    s.lfo1.rate = 5.2;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.01;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.18;
    s.lfo2.targetA = choice (ModTarget::modeDetune);
    s.lfo2.depthA = 0.2;
    s.atTarget = choice (ModTarget::brightness);
    s.atDepth = 0.4;
    s.mwTarget = choice (ModTarget::stringMix);
    s.mwDepth = 0.5;
    s.spaceMix = 0.36;
    s.spaceSize = 0.8;
    s.spaceDecay = 3.4;
    // A 24 ms pre-delay separates the dry attack from the hall tail. The cathedral sounds use
    // longer pre-delays, up to 55 ms.
    s.spacePreDelayMs = 24.0;
}

// One slow triangle LFO at 0.14 moves both orbit3d and spaceMix, so the drifting motion and the
// reverb amount rise and fall together.
void configureCathedralHarpNebula (SoundParams& s)
{
    // Harp strings swelling into a sustained, drifting grain nebula under a huge cathedral reverb.
    s.model.profile = 9; // Crystal Bell
    s.model.doubletSplit = 0.4;
    s.model.brightness = 0.8;
    s.model.decaySec = 7.5;
    s.model.hfDamping = 0.26;
    s.model.malletHardness = 0.7;
    s.model.malletNoise = 0.04;
    s.model.bowDrive = 0.3;
    s.model.reverseSwell = 0.2;
    s.model.modalOrbit = 0.55;
    s.model.attackMs = 60.0;
    s.model.releaseSec = 2.4;
    s.model.stringMix = 0.5;
    s.model.stringDamp = 0.16;
    s.shellMix = 0.06;
    s.outputGainDb = -0.5;
    // s.grainInject is not assigned here, so aftertouch on grainInject at depth 0.6 works from
    // whatever base level s already held. grainFeedback 0.3 then lets the injected grains build
    // up.
    s.grainFeedback = 0.3;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.14;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.6;
    s.lfo1.targetB = choice (ModTarget::spaceMix);
    s.lfo1.depthB = 0.2;
    s.atTarget = choice (ModTarget::grainInject);
    s.atDepth = 0.6;
    s.grainSizeMs = 220.0;
    s.grainDensity = 0.7;
    s.grainSpray = 0.7;
    s.mwTarget = choice (ModTarget::stringMix);
    s.mwDepth = 0.4;
    s.spaceMix = 0.45;
    s.spaceSize = 0.95;
    s.spaceDecay = 6.5;
    s.spacePreDelayMs = 42.0;
    // spaceWidth is set to its largest value in this file, 1.0, only here.
    s.spaceWidth = 1.0;
}

// decaySec 9.0 is the longest decay in this file. Together with bowDrive and the 0.82 string mix,
// it gives the endless sustain.
void configureEBowInfiniteSitar (SoundParams& s)
{
    // A sitar string held by an e-bow: endless buzzing sustain with the taraf ringing along.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.doubletSplit = 0.26;
    s.model.brightness = 0.86;
    s.model.decaySec = 9.0;
    s.model.hfDamping = 0.2;
    s.model.malletHardness = 0.3;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.5;
    s.model.attackMs = 90.0;
    s.model.releaseSec = 1.6;
    s.model.stringMix = 0.82;
    s.model.stringDamp = 0.1;
    s.model.stringStiff = 0.24;
    s.model.stringJawari = 0.7;
    s.model.stringShellCouple = 0.64;
    s.shellMix = 0.18;
    s.cavityFreq = 140.0;
    // -5.5 dB scales the output by 10^(-5.5/20) ≈ 0.53, the same cut as the sitar jhala, to tame
    // the heavy jawari and taraf.
    s.outputGainDb = -5.5;
    // lfo1 keeps its incoming shape and slowly sways the jawari buzz by 0.25 at rate 0.3 around
    // the 0.7 base set above.
    s.lfo1.rate = 0.3;
    s.lfo1.targetA = choice (ModTarget::jawariBuzz);
    s.lfo1.depthA = 0.25;
    // Aftertouch on pitch at depth 0.14 is the widest pitch pressure in this file, enough for
    // sitar-style bends.
    s.atTarget = choice (ModTarget::pitch);
    s.atDepth = 0.14;
    s.mwTarget = choice (ModTarget::tarafMix);
    s.mwDepth = 0.4;
    s.spaceMix = 0.3;
    // spaceSize is not assigned here, so the room size comes from s as passed in. Only the mix and
    // decay are set.
    s.spaceDecay = 3.2;
    s.tarafMix = 0.55;
}

// profile 15 is also used by the taraf cloud, the jawari glitch, the Fibonacci arp and the tape
// echo arp.
void configureBowedSitarShimmerPad (SoundParams& s)
{
    // A bowed sitar pad: a soft buzzing swell lifted by octave grains and a shimmering hall.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.doubletSplit = 0.36;
    s.model.brightness = 0.88;
    s.model.crashShimmer = 0.18;
    s.model.decaySec = 7.0;
    s.model.malletHardness = 0.3;
    s.model.malletNoise = 0.0;
    s.model.bowDrive = 0.36;
    s.model.modalOrbit = 0.4;
    s.model.attackMs = 180.0;
    s.model.releaseSec = 2.0;
    s.model.stringMix = 0.6;
    s.model.stringDamp = 0.14;
    s.model.stringJawari = 0.45;
    s.shellMix = 0.08;
    s.radiationSheen = 0.9;
    s.outputGainDb = -4.0;
    s.grainFeedback = 0.35;
    s.lfo1.rate = 0.2;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.4;
    // lfo2 drives two targets from one slow triangle at 0.11, orbit3d at 0.6 and jawariBuzz at
    // 0.25, so the buzz swells in step with the spatial motion.
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.11;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.6;
    s.lfo2.targetB = choice (ModTarget::jawariBuzz);
    s.lfo2.depthB = 0.25;
    s.atTarget = choice (ModTarget::grainInject);
    s.atDepth = 0.5;
    // grainSizeMs is not assigned here, unlike the other grain sounds, so grain length comes from
    // s. Only reverse, density and feedback are set.
    s.grainReverse = 0.3;
    s.grainDensity = 0.75;
    s.mwTarget = choice (ModTarget::tarafMix);
    s.mwDepth = 0.6;
    s.spaceMix = 0.48;
    s.spaceSize = 0.88;
    s.spaceDecay = 5.2;
    s.tarafMix = 0.35;
}

// tarafMix 0.9, set at the end, is the highest taraf level in this file. lfo1 at rate 0.09 moves
// it further by depth 0.3.
void configureTarafCathedralCloud (SoundParams& s)
{
    // Twelve sympathetic strings set ringing and smeared into a grain cloud in a cathedral.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.doubletSplit = 0.3;
    s.model.brightness = 0.8;
    s.model.decaySec = 6.8;
    s.model.hfDamping = 0.24;
    s.model.malletHardness = 0.46;
    s.model.malletMass = 0.26;
    s.model.malletNoise = 0.04;
    s.model.stringMix = 0.35;
    s.model.stringDamp = 0.2;
    s.shellMix = 0.1;
    s.outputGainDb = -2.5;
    s.grainFeedback = 0.42;
    s.lfo1.rate = 0.09;
    s.lfo1.targetA = choice (ModTarget::tarafMix);
    s.lfo1.depthA = 0.3;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.27;
    // lfo2 adds up to 0.35 of grain injection on top of the base grainInject of 0.3 set below.
    s.lfo2.targetA = choice (ModTarget::grainInject);
    s.lfo2.depthA = 0.35;
    s.atTarget = choice (ModTarget::jawariBuzz);
    s.atDepth = 0.5;
    s.grainSizeMs = 240.0;
    s.grainDensity = 0.8;
    s.grainInject = 0.3;
    s.grainSpray = 0.8;
    s.mwTarget = choice (ModTarget::spaceMix);
    s.mwDepth = 0.3;
    s.spaceMix = 0.58;
    s.spaceSize = 0.96;
    s.spaceDecay = 7.5;
    // A 55 ms pre-delay is the longest in this file. It pairs with the largest room here
    // (spaceSize 0.96) and a 7.5 s decay.
    s.spacePreDelayMs = 55.0;
    s.tarafMix = 0.9;
}

// profile 3 is shared with the reese bass, cyber harp, kalimba and sub reese arp.
void configureKotoReverseRain (SoundParams& s)
{
    // Koto plucks falling back as reversed grains and reverse echoes, like rain drawn upwards.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.doubletSplit = 0.3;
    s.model.brightness = 0.86;
    s.model.decaySec = 2.6;
    s.model.hfDamping = 0.26;
    s.model.malletHardness = 0.78;
    s.model.malletMass = 0.08;
    s.model.strikePos = 0.16;
    s.model.stringMix = 0.55;
    s.model.stringDamp = 0.34;
    s.model.stringStiff = 0.3;
    s.shellMix = 0.16;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.48;
    // A sample-and-hold LFO at 6.0 sets a new grain pitch offset at each tick, scattering the
    // reversed grains in pitch.
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 6.0;
    s.lfo1.targetA = choice (ModTarget::grainPitch);
    s.lfo1.depthA = 0.3;
    // Aftertouch raises delayMix from its 0.3 base. The delay is the only one in this file with
    // delayReverse set, at 0.7.
    s.atTarget = choice (ModTarget::delayMix);
    s.atDepth = 0.5;
    s.grainSizeMs = 90.0;
    s.grainDensity = 0.75;
    // grainReverse 0.9 is the most reversed grain setting in this file; the bowed sitar pad uses
    // 0.3 and the tape echo arp 0.2.
    s.grainReverse = 0.9;
    s.grainSpray = 0.9;
    s.grainJitter = 0.45;
    s.mwTarget = choice (ModTarget::grainInject);
    s.mwDepth = 0.6;
    s.delayMix = 0.3;
    s.delayTimeMs = 330.0;
    s.delayFeedback = 0.5;
    s.delayReverse = 0.7;
    s.spaceMix = 0.3;
    s.spaceDecay = 3.6;
}

// Neither profile nor brightness is assigned here, so the steel chord's partial layout and
// brightness come from s as passed in.
void configureDubPlateSteelChord (SoundParams& s)
{
    // A dub chord stab on steel: dark, saturated and thrown into a long filtered echo.
    s.model.doubletSplit = 0.5;
    s.model.decaySec = 1.8;
    s.model.hfDamping = 0.46;
    s.model.malletHardness = 0.5;
    s.model.malletMass = 0.24;
    s.model.malletNoise = 0.04;
    s.shellMix = 0.3;
    s.outputGainDb = -0.5;
    // lfo1 keeps its incoming shape and nudges delayMix by 0.1 at rate 0.25 around the 0.38 base.
    // The mod wheel targets the same delayMix with a much larger depth of 0.6.
    s.lfo1.rate = 0.25;
    s.lfo1.targetA = choice (ModTarget::delayMix);
    s.lfo1.depthA = 0.1;
    s.atTarget = choice (ModTarget::satDrive);
    s.atDepth = 0.5;
    s.subBody = 0.3;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.6;
    s.satDrive = 0.25;
    // Negative tone values darken the sound: satTone -0.3 on the drive and delayTone -0.45 on the
    // echo. spaceHiDamp, set only in this function, damps the reverb's highs as well.
    s.satTone = -0.3;
    s.delayMix = 0.38;
    // A 375 ms echo with feedback 0.62, the highest delay feedback in this file, gives the long
    // dub throw. delayRotate and delayDiffuse spread it in space.
    s.delayTimeMs = 375.0;
    s.delayInertia = 0.6;
    s.delayFeedback = 0.62;
    s.delayRotate = 0.6;
    s.delayDiffuse = 0.45;
    s.delayTone = -0.45;
    s.spaceMix = 0.22;
    s.spaceSize = 0.7;
    s.spaceDecay = 3.0;
    s.spaceHiDamp = 0.6;
}

// clapperMetal is set only here; ratioStretch is used here (0.18) and in the ratchet glitch
// machine (0.12).
void configurePreparedPianoTapeCloud (SoundParams& s)
{
    // A prepared piano, bolts rattling on stiff strings, smeared through a wobbling tape cloud.
    s.model.profile = 7; // Circular Plate
    s.model.ratioStretch = 0.18;
    s.model.brightness = 0.7;
    s.model.decaySec = 3.4;
    s.model.hfDamping = 0.36;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.3;
    s.model.clapperMetal = 0.2;
    s.model.stringMix = 0.5;
    // stringStiff 0.55 is the stiffest string setting in this file, with jawari 0.25 added for the
    // rattling bolts.
    s.model.stringStiff = 0.55;
    s.model.stringJawari = 0.25;
    s.shellMix = 0.22;
    s.outputGainDb = -0.5;
    s.grainFeedback = 0.36;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.4;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.005;
    s.atTarget = choice (ModTarget::jawariBuzz);
    s.atDepth = 0.6;
    s.grainSizeMs = 180.0;
    s.grainJitter = 0.3;
    s.grainShape = 0.4;
    s.mwTarget = choice (ModTarget::grainInject);
    s.mwDepth = 0.5;
    // The random modulator wanders delayMix by up to 0.15 at rate 0.6, on top of the 0.32 base, so
    // the tape cloud level drifts.
    s.rndModRate = 0.6;
    s.rndModTarget = choice (ModTarget::delayMix);
    s.rndModDepth = 0.15;
    s.delayMix = 0.32;
    s.delayTimeMs = 420.0;
    // delayInertia 0.85 is the highest in this file; the tape echo arp uses 0.75 and the dub chord
    // 0.6.
    s.delayInertia = 0.85;
    s.delayFeedback = 0.55;
    s.delayDiffuse = 0.5;
    s.delayTone = -0.35;
    s.spaceMix = 0.26;
}

// doubletSplit 1.1 here and 1.2 in the sub reese arp are the only values above 1.0 in this file.
// Together with the opposite detunes of +0.12 and -0.1 they give the beating.
void configureSubWireReeseBass (SoundParams& s)
{
    // A reese bass on low wires: two detuned strings beating over a heavy saturated sub.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.detune2 = 0.12;
    s.model.detune3 = -0.1;
    s.model.doubletSplit = 1.1;
    s.model.brightness = 0.46;
    s.model.decaySec = 3.75;
    s.model.hfDamping = 0.6;
    s.model.malletHardness = 0.4;
    s.model.malletMass = 0.6;
    s.model.malletNoise = 0.0;
    s.model.releaseSec = 0.25;
    // -12 semitones is a frequency ratio of 2^(-12/12) = 0.5, so a 110 Hz note sounds at 55 Hz.
    s.model.transposeSemis = -12.0;
    s.model.stringMix = 0.45;
    s.model.stringDamp = 0.2;
    s.shellMix = 0.1;
    s.outputGainDb = -1.0;
    // The base wavefold of 0.18 is the starting point that aftertouch raises with its depth of
    // 0.7.
    s.wavefold = 0.18;
    s.lfo1.rate = 0.35;
    s.lfo1.targetA = choice (ModTarget::modeDetune);
    s.lfo1.depthA = 0.45;
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.7;
    // subBody 0.8 adds the heavy sub. satFlux 0.7 with a negative satTone keeps the saturation
    // dark.
    s.subBody = 0.8;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.6;
    s.satDrive = 0.42;
    s.satFlux = 0.7;
    s.satTone = -0.3;
}

// stringJawari 0.92 is the strongest jawari setting in this file, with modalChaos 0.28 and
// spectralComb 0.3 adding roughness.
void configureJawariGlitchRagaMakam (SoundParams& s)
{
    // A buzzing jawari raga broken into glitches: random buzz, stuttering grains, microtonal 53-EDO.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.doubletSplit = 0.28;
    s.model.brightness = 0.9;
    s.model.decaySec = 3.45;
    s.model.hfDamping = 0.2;
    s.model.malletHardness = 0.88;
    s.model.malletMass = 0.08;
    s.model.strikePos = 0.14;
    s.model.modalChaos = 0.28;
    s.model.spectralComb = 0.3;
    s.model.stringMix = 0.4;
    s.model.stringDamp = 0.24;
    s.model.stringJawari = 0.92;
    s.shellMix = 0.18;
    s.outputGainDb = 0.5;
    s.grainFeedback = 0.32;
    // A sample-and-hold at 8.5 is the fastest LFO rate in this file. It jumps grain pitch by up to
    // 0.5 at each step.
    s.lfo1.shape = choice (LfoShape::sampleAndHold);
    s.lfo1.rate = 8.5;
    s.lfo1.targetA = choice (ModTarget::grainPitch);
    s.lfo1.depthA = 0.5;
    s.lfo2.shape = choice (LfoShape::saw);
    s.lfo2.rate = 3.2;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.5;
    s.atTarget = choice (ModTarget::pitch);
    s.atDepth = 0.1;
    // A 45 ms grain is the shortest in this file, which makes the stuttering grains.
    s.grainSizeMs = 45.0;
    s.grainSpray = 0.7;
    s.mwTarget = choice (ModTarget::grainInject);
    s.mwDepth = 0.7;
    // A fast random modulator at rate 7.5 with little smoothing (0.1) hits jawariBuzz at depth
    // 0.6, giving the random buzz bursts.
    s.rndModRate = 7.5;
    s.rndModSmooth = 0.1;
    s.rndModTarget = choice (ModTarget::jawariBuzz);
    s.rndModDepth = 0.6;
    s.delayMix = 0.18;
    s.delayTimeMs = 160.0;
    s.delayRotate = 0.8;
    s.tarafMix = 0.5;
}

// modalFmDepth 0.12 at ratio 1.5 adds FM colour that lfo1 and the mod wheel then push further.
void configureCyberHarpMatrix (SoundParams& s)
{
    // Harp plucks run through a stepped drawn pattern of comb and FM colour and a rotating delay.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.doubletSplit = 0.34;
    s.model.brightness = 0.92;
    s.model.decaySec = 2.8;
    s.model.hfDamping = 0.22;
    s.model.malletHardness = 0.72;
    s.model.malletMass = 0.1;
    s.model.modalFmDepth = 0.12;
    s.model.modalFmRatio = 1.5;
    s.model.stringMix = 0.56;
    s.model.stringDamp = 0.3;
    s.shellMix = 0.1;
    s.outputGainDb = -1.0;
    // The draw shape reads the 16-step curve set below and drives two targets: spectralComb at 0.8
    // and modalFm at 0.5.
    s.lfo1.shape = choice (LfoShape::draw);
    s.lfo1.rate = 3.5;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.8;
    s.lfo1.targetB = choice (ModTarget::modalFm);
    s.lfo1.depthB = 0.5;
    // The curve is a stepped pattern, not a ramp. Values jump between low and high, for example
    // 0.0, 0.6, 0.2, 0.9, and repeat at indices 4-5 (0.4, 0.4) and 9-10 (0.3, 0.3), so those pairs
    // hold one level for two steps.
    setSteps (s.lfo1.curve, { 0.0f, 0.6f, 0.2f, 0.9f, 0.4f, 0.4f, 1.0f, 0.1f, 0.7f, 0.3f, 0.3f, 0.85f, 0.15f, 0.55f, 0.95f, 0.25f });
    s.lfo2.shape = choice (LfoShape::saw);
    s.lfo2.rate = 0.5;
    s.lfo2.targetA = choice (ModTarget::orbit3d);
    s.lfo2.depthA = 0.5;
    s.atTarget = choice (ModTarget::dispersion);
    s.atDepth = 0.4;
    s.mwTarget = choice (ModTarget::modalFm);
    s.mwDepth = 0.7;
    s.satDrive = 0.2;
    s.delayMix = 0.22;
    // No arp or bpm is set in this function, so the 250 ms delay is a fixed time and is not
    // derived from a tempo in this code.
    s.delayTimeMs = 250.0;
    s.delayFeedback = 0.4;
    s.delayRotate = 0.9;
}

// profile is not assigned, so the pan's partial layout comes from s. curvature and nonlinearDrive
// are set only in this function, and bloomQuad 0.92 is the highest in this file.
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
    // The mode is panRoll, and div is not assigned, so the step length comes from s as passed in.
    s.arp.mode = choice (ArpMode::panRoll);
    s.arp.octaves = 2;
    s.arp.gate = 0.62;
    s.arp.swing = 0.14;
    s.arp.humanize = 0.38;
    // Even steps are accented (0.86 to 0.98) and odd steps are softer (0.72 to 0.82), which gives
    // the roll a strong-weak pulse.
    setSteps (s.arp.stepVel, { 0.96f, 0.76f, 0.88f, 0.74f, 0.94f, 0.78f, 0.86f, 0.72f, 0.98f, 0.76f, 0.9f, 0.74f, 0.92f, 0.78f, 0.88f, 0.82f });
    // Ratchets of 2 sit at indices 3, 11 and 15. Every other step plays once.
    setSteps (s.arp.stepRatchet, { 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2 });
}

void configureHandpanHypnoticArpJust (SoundParams& s)
{
    // A handpan pattern rocking up and down in just intonation, hypnotic and gently swung.
    s.model.profile = 2; // Handpan 1:2:3
    s.model.detune2 = 0.01;
    s.model.doubletSplit = 0.5;
    s.model.brightness = 0.78;
    s.model.bloomQuad = 0.7;
    s.model.decaySec = 3.8;
    s.model.hfDamping = 0.3;
    s.model.malletHardness = 0.64;
    s.model.malletMass = 0.3;
    s.model.malletNoise = 0.06;
    s.model.humanize = 0.4;
    s.shellSize = 0.5;
    s.shellMix = 0.48;
    s.cavityFreq = 180.0;
    s.bodyAir = 0.28;
    s.outputGainDb = 0.5;
    s.lfo1.rate = 0.12;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.4;
    s.atTarget = choice (ModTarget::spectralComb);
    s.atDepth = 0.5;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.6;
    s.delayMix = 0.15;
    // At 96 bpm a beat is 625 ms and an eighth step is 312.5 ms, so 468.5 ms is about 1.5 steps,
    // three quarters of a beat.
    s.delayTimeMs = 468.5;
    s.delayFeedback = 0.4;
    s.spaceMix = 0.26;
    s.spaceDecay = 2.6;
    s.arp.enabled = true;
    s.arp.bpm = 96.0;
    s.arp.div = choice (ArpDivision::eighth);
    s.arp.mode = choice (ArpMode::upDown);
    s.arp.octaves = 2;
    s.arp.gate = 0.8;
    s.arp.swing = 0.1;
    s.arp.humanize = 0.3;
    setSteps (s.arp.stepVel, { 0.94f, 0.62f, 0.78f, 0.6f, 0.9f, 0.64f, 0.8f, 0.7f, 0.92f, 0.6f, 0.76f, 0.62f, 0.88f, 0.66f, 0.82f, 0.72f });
    // Single doubled hits at indices 7 and 14 break up the otherwise even pattern.
    setSteps (s.arp.stepRatchet, { 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1 });
}

// stringMix 0.84 is the highest string mix in this file, and the body cavity is tuned low, at 138
// Hz, like the sitar e-bow's 140 Hz.
void configureSitarJhalaStrummer (SoundParams& s)
{
    // Sitar jhala: fast strummed chikari strokes on buzzing strings, accented at each beat.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.doubletSplit = 0.28;
    s.model.brightness = 0.9;
    s.model.decaySec = 2.45;
    s.model.hfDamping = 0.2;
    s.model.malletHardness = 0.84;
    s.model.malletMass = 0.06;
    s.model.strikePos = 0.14;
    s.model.malletNoise = 0.05;
    s.model.humanize = 0.4;
    s.model.stereoSpread = 0.74;
    s.model.stringMix = 0.84;
    s.model.stringDamp = 0.22;
    s.model.stringStiff = 0.26;
    s.model.stringJawari = 0.74;
    s.model.stringShellCouple = 0.62;
    s.shellSize = 0.52;
    s.shellMix = 0.2;
    s.cavityFreq = 138.0;
    s.bodyAir = 0.3;
    s.outputGainDb = -5.5;
    s.atTarget = choice (ModTarget::jawariBuzz);
    s.atDepth = 0.3;
    s.mwTarget = choice (ModTarget::tarafMix);
    s.mwDepth = 0.5;
    s.spaceMix = 0.2;
    s.spaceDecay = 1.9;
    s.tarafMix = 0.64;
    s.arp.enabled = true;
    s.arp.bpm = 132.0;
    s.arp.mode = choice (ArpMode::strumUp);
    s.arp.gate = 0.45;
    // strumMs is set only in this function, paired with the strumUp mode. arp.div, octaves and
    // stepRatchet are not assigned, so they come from s.
    s.arp.strumMs = 22.0;
    s.arp.humanize = 0.35;
    // Accents of 0.9 to 1.0 fall on indices 0, 4, 8 and 12, one every four steps. The steps
    // between sit around 0.52 to 0.7.
    setSteps (s.arp.stepVel, { 1.0f, 0.55f, 0.6f, 0.58f, 0.92f, 0.52f, 0.62f, 0.56f, 0.96f, 0.54f, 0.6f, 0.57f, 0.9f, 0.6f, 0.66f, 0.7f });
}

// modalFmRatio 3.0 with depth 0.18, plus spectralComb 0.3, colour the plucks before lfo1 and
// aftertouch move them.
void configureKotoCyberSequencer (SoundParams& s)
{
    // A koto sequence in a fixed order, its plucks coloured by FM and comb and bounced around a delay.
    s.model.profile = 2; // Handpan 1:2:3
    s.model.doubletSplit = 0.3;
    s.model.brightness = 0.9;
    s.model.decaySec = 1.9;
    s.model.hfDamping = 0.24;
    s.model.malletHardness = 0.8;
    s.model.malletMass = 0.06;
    s.model.strikePos = 0.16;
    s.model.spectralComb = 0.3;
    s.model.modalFmDepth = 0.18;
    s.model.modalFmRatio = 3.0;
    s.model.stringMix = 0.6;
    s.model.stringDamp = 0.32;
    s.model.stringStiff = 0.32;
    s.shellMix = 0.12;
    s.outputGainDb = -0.5;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.3;
    s.lfo1.targetA = choice (ModTarget::spectralComb);
    s.lfo1.depthA = 0.5;
    s.atTarget = choice (ModTarget::modalFm);
    s.atDepth = 0.6;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.5;
    s.satDrive = 0.18;
    s.delayMix = 0.24;
    // At 124 bpm a beat is about 483.9 ms, so 363 ms is about three quarters of a beat.
    s.delayTimeMs = 363.0;
    s.delayRotate = 0.85;
    s.arp.enabled = true;
    s.arp.bpm = 124.0;
    s.arp.mode = choice (ArpMode::order);
    s.arp.octaves = 2;
    s.arp.gate = 0.5;
    s.arp.swing = 0.08;
    setSteps (s.arp.stepVel, { 0.96f, 0.7f, 0.84f, 0.66f, 0.9f, 0.72f, 0.8f, 0.68f, 0.94f, 0.74f, 0.86f, 0.64f, 0.9f, 0.7f, 0.98f, 0.76f });
    // Ratchets of 2 at indices 2 and 9 and a triple at index 14 add fills.
    setSteps (s.arp.stepRatchet, { 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 1 });
}

// arp.mode is not assigned here, so the note order comes from s. Only the division, octave range,
// gate and the rising velocities are set.
void configureCrystalHarpStaircase (SoundParams& s)
{
    // Crystal harp notes climbing a three-octave staircase in triplets, each step a little louder.
    s.model.profile = 9; // Crystal Bell
    s.model.doubletSplit = 0.4;
    s.model.brightness = 0.94;
    s.model.decaySec = 3.6;
    s.model.hfDamping = 0.18;
    s.model.malletHardness = 0.7;
    s.model.malletMass = 0.08;
    s.model.stringMix = 0.45;
    s.model.stringDamp = 0.26;
    s.shellMix = 0.06;
    s.outputGainDb = -1.5;
    s.lfo1.rate = 0.2;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.3;
    s.atTarget = choice (ModTarget::brightness);
    s.atDepth = 0.3;
    s.mwTarget = choice (ModTarget::spaceMix);
    s.mwDepth = 0.4;
    s.delayMix = 0.12;
    s.delayTimeMs = 300.0;
    s.spaceMix = 0.34;
    s.spaceSize = 0.7;
    s.spaceDecay = 3.4;
    s.arp.enabled = true;
    s.arp.bpm = 100.0;
    // At 100 bpm a beat is 600 ms and an eighth-triplet step is 200 ms. The 300 ms delay is one
    // eighth, or 1.5 steps.
    s.arp.div = choice (ArpDivision::eighthTriplet);
    s.arp.octaves = 3;
    s.arp.gate = 0.7;
    s.arp.humanize = 0.15;
    // Two eight-step ramps, from 0.6 and 0.62, each climb by 0.06 per step up to 1.0, so the
    // loudness rises across each half of the pattern.
    setSteps (s.arp.stepVel, { 0.6f, 0.66f, 0.72f, 0.78f, 0.84f, 0.9f, 0.96f, 1.0f, 0.62f, 0.68f, 0.74f, 0.8f, 0.86f, 0.92f, 0.98f, 1.0f });
}

// modalOrbit 0.5 and spectralComb 0.2 are the base values that lfo1 (orbit3d) and lfo2
// (spectralComb) then move.
void configureFibonacciGoldenArpeggiator (SoundParams& s)
{
    // Golden-ratio bells converging from both ends, with Fibonacci ratchets and golden-section accents.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.doubletSplit = 0.38;
    s.model.brightness = 0.9;
    s.model.decaySec = 3.2;
    s.model.hfDamping = 0.22;
    s.model.malletHardness = 0.74;
    s.model.modalOrbit = 0.5;
    s.model.spectralComb = 0.2;
    s.shellMix = 0.1;
    s.outputGainDb = 0.5;
    s.lfo1.rate = 0.38;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.5;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.62;
    s.lfo2.targetA = choice (ModTarget::spectralComb);
    s.lfo2.depthA = 0.3;
    s.atTarget = choice (ModTarget::modeDetune);
    s.atDepth = 0.4;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.6;
    s.delayMix = 0.2;
    // At 110 bpm an eighth step is about 272.7 ms, so 409 ms is about 1.5 steps.
    s.delayTimeMs = 409.0;
    s.delayFeedback = 0.46;
    s.delayRotate = 0.62;
    s.spaceMix = 0.22;
    s.arp.enabled = true;
    s.arp.bpm = 110.0;
    s.arp.div = choice (ArpDivision::eighth);
    s.arp.mode = choice (ArpMode::converge);
    s.arp.octaves = 3;
    s.arp.gate = 0.6;
    setSteps (s.arp.stepVel, { 0.77f, 0.54f, 0.91f, 0.68f, 0.45f, 0.82f, 0.6f, 0.97f, 0.74f, 0.51f, 0.88f, 0.65f, 0.42f, 0.79f, 0.56f, 0.93f });
    // The ratchet pattern opens with 1, 1, 2, 3, the start of the Fibonacci sequence, and later
    // uses counts of 2 and 3 again.
    setSteps (s.arp.stepRatchet, { 1, 1, 2, 3, 1, 2, 1, 1, 3, 1, 2, 1, 1, 1, 2, 3 });
}

// malletNoise 0.08 and shellMix 0.42 with a 220 Hz cavity give the tines a small box resonance.
void configureKalimbaPolyrhythmArp (SoundParams& s)
{
    // Kalimba tines on dotted sixteenths with accents in threes, crossing the beat as a polyrhythm.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.doubletSplit = 0.32;
    s.model.brightness = 0.84;
    s.model.decaySec = 2.25;
    s.model.hfDamping = 0.3;
    s.model.malletHardness = 0.66;
    s.model.malletMass = 0.2;
    s.model.strikePos = 0.18;
    s.model.malletNoise = 0.08;
    s.shellSize = 0.3;
    s.shellMix = 0.42;
    s.cavityFreq = 220.0;
    s.bodyAir = 0.3;
    s.outputGainDb = 0.5;
    s.atTarget = choice (ModTarget::brightness);
    s.atDepth = 0.3;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.5;
    s.delayMix = 0.1;
    // At 108 bpm a sixteenth is about 138.9 ms and a dotted sixteenth step is about 208.3 ms, so
    // 417 ms is two steps, or three quarters of a beat.
    s.delayTimeMs = 417.0;
    s.spaceMix = 0.16;
    s.spaceSize = 0.4;
    s.spaceDecay = 1.6;
    s.arp.enabled = true;
    s.arp.bpm = 108.0;
    s.arp.div = choice (ArpDivision::sixteenthDotted);
    s.arp.mode = choice (ArpMode::downUp);
    s.arp.octaves = 2;
    s.arp.gate = 0.5;
    s.arp.humanize = 0.3;
    // Accents of 0.9 to 1.0 fall on every third index: 0, 3, 6, 9, 12 and 15. Across 16 steps the
    // accents drift against a four-step grouping, which is the polyrhythm.
    setSteps (s.arp.stepVel, { 1.0f, 0.5f, 0.62f, 0.96f, 0.52f, 0.64f, 0.94f, 0.5f, 0.66f, 0.98f, 0.54f, 0.6f, 0.92f, 0.5f, 0.62f, 0.9f });
    // Ratchets of 2 at indices 5 and 12 fall on unaccented steps.
    setSteps (s.arp.stepRatchet, { 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1 });
}

// decaySec 0.8 and releaseSec 0.06 are the shortest in this file, so each pluck dies almost at
// once.
void configureClavinetFunkArpeggiator (SoundParams& s)
{
    // Clavinet funk in swung sixteenths: short biting plucks, ghost notes and quick doubled hits.
    s.model.profile = 11; // Radiant Steel 1:2:4:8
    s.model.doubletSplit = 0.2;
    s.model.brightness = 0.92;
    s.model.bloomQuad = 0.3;
    s.model.decaySec = 0.8;
    s.model.hfDamping = 0.2;
    s.model.malletHardness = 0.88;
    s.model.malletMass = 0.05;
    s.model.strikePos = 0.11;
    s.model.malletNoise = 0.1;
    s.model.velocitySens = 0.92;
    s.model.releaseSec = 0.06;
    s.model.stringMix = 0.4;
    s.model.stringDamp = 0.5;
    s.model.stringStiff = 0.44;
    s.model.stringJawari = 0.16;
    s.shellMix = 0.1;
    s.cavityFreq = 330.0;
    s.outputGainDb = 0.5;
    // The same one-shot negative saw as the single clavinet sound, slightly stronger (-0.35) and
    // faster (7.0), sweeps brightness down on each note.
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 7.0;
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::brightness);
    s.lfo1.depthA = -0.35;
    s.atTarget = choice (ModTarget::jawariBuzz);
    s.atDepth = 0.5;
    s.mwTarget = choice (ModTarget::satDrive);
    s.mwDepth = 0.6;
    s.satDrive = 0.32;
    s.satTone = 0.25;
    s.satMix = 0.7;
    s.spaceMix = 0.08;
    s.spaceSize = 0.26;
    s.spaceDecay = 0.8;
    s.arp.enabled = true;
    s.arp.bpm = 104.0;
    s.arp.mode = choice (ArpMode::upDown);
    s.arp.gate = 0.45;
    // swing 0.28 is the heaviest swing in this file. arp.div and octaves are not assigned, so step
    // length and range come from s.
    s.arp.swing = 0.28;
    s.arp.humanize = 0.2;
    // Ghost notes of 0.3 to 0.45 sit at indices 1, 4, 6, 9, 12 and 14, between accents up to 1.0.
    setSteps (s.arp.stepVel, { 1.0f, 0.3f, 0.55f, 0.85f, 0.32f, 0.9f, 0.4f, 0.6f, 0.98f, 0.35f, 0.58f, 0.82f, 0.3f, 0.88f, 0.45f, 0.7f });
    // Doubled hits at indices 7, 10 and 15 supply the quick repeats.
    setSteps (s.arp.stepRatchet, { 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 2 });
}

// profile 13 is used only here, with doubletSplit 0.8, the widest outside the reese basses.
void configureSlowNebulaBloomArp (SoundParams& s)
{
    // Singing bowls unfolding slowly note by note, each blooming in and overlapping in a wide space.
    s.model.profile = 13; // Tibetan Singing Bowl
    s.model.doubletSplit = 0.8;
    s.model.decaySec = 8.5;
    s.model.hfDamping = 0.3;
    s.model.malletHardness = 0.54;
    s.model.malletMass = 0.4;
    s.model.malletNoise = 0.02;
    s.model.reverseSwell = 0.25;
    s.model.modalOrbit = 0.45;
    s.model.attackMs = 120.0;
    s.model.releaseSec = 2.2;
    s.shellMix = 0.2;
    s.outputGainDb = 0.5;
    // lfo1 at rate 0.08 is the slowest LFO in this file, moving orbit3d by 0.5 while the notes
    // unfold.
    s.lfo1.rate = 0.08;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.5;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.17;
    s.lfo2.targetA = choice (ModTarget::modeDetune);
    s.lfo2.depthA = 0.15;
    s.atTarget = choice (ModTarget::grainInject);
    s.atDepth = 0.5;
    s.grainFeedback = 0.22;
    s.grainSizeMs = 260.0;
    s.mwTarget = choice (ModTarget::spaceMix);
    s.mwDepth = 0.3;
    s.spaceMix = 0.5;
    s.spaceSize = 0.9;
    s.spaceDecay = 6.0;
    s.spacePreDelayMs = 30.0;
    s.arp.enabled = true;
    // At 70 bpm, the slowest tempo here, a quarter step is about 857 ms. A gate of 1.1 is the only
    // gate above 1.0 in this file, which fits the overlapping notes the heading describes.
    s.arp.bpm = 70.0;
    s.arp.div = choice (ArpDivision::quarter);
    s.arp.mode = choice (ArpMode::converge);
    s.arp.octaves = 2;
    s.arp.gate = 1.1;
    s.arp.humanize = 0.4;
    // Velocities stay between 0.5 and 0.76, the narrowest spread of the arps here, so no step
    // stands out strongly.
    setSteps (s.arp.stepVel, { 0.7f, 0.55f, 0.62f, 0.5f, 0.74f, 0.58f, 0.66f, 0.52f, 0.72f, 0.56f, 0.64f, 0.5f, 0.76f, 0.6f, 0.68f, 0.54f });
}

void configureCathedralGlassWavesArp (SoundParams& s)
{
    // Glass notes rising and falling in slow triplet waves, softly bowed, in a cathedral.
    s.model.profile = 9; // Crystal Bell
    s.model.doubletSplit = 0.42;
    s.model.brightness = 0.88;
    s.model.decaySec = 5.8;
    s.model.hfDamping = 0.24;
    s.model.malletHardness = 0.6;
    s.model.bowDrive = 0.28;
    s.model.modalOrbit = 0.4;
    s.model.attackMs = 40.0;
    s.model.releaseSec = 1.6;
    s.shellMix = 0.04;
    s.outputGainDb = -0.5;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.2;
    s.lfo1.targetA = choice (ModTarget::orbit3d);
    s.lfo1.depthA = 0.6;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.4;
    // s.wavefold is not assigned here, so aftertouch at depth 0.5 works from the incoming wavefold
    // level.
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.5;
    s.mwTarget = choice (ModTarget::spaceMix);
    s.mwDepth = 0.3;
    s.spaceMix = 0.5;
    s.spaceSize = 0.9;
    s.spaceDecay = 5.0;
    s.spacePreDelayMs = 34.0;
    s.spaceWidth = 0.95;
    s.arp.enabled = true;
    s.arp.bpm = 84.0;
    // At 84 bpm a beat is about 714 ms and a quarter-triplet step about 476 ms. With gate 1.0 and
    // three octaves, the notes fill each step.
    s.arp.div = choice (ArpDivision::quarterTriplet);
    s.arp.mode = choice (ArpMode::upDown);
    s.arp.octaves = 3;
    s.arp.gate = 1.0;
    s.arp.humanize = 0.3;
    // Velocities rise and fall in two triangles: 0.5 up to 0.95 and back to 0.62, then 0.52 up to
    // 0.98 and back to 0.64. These are the waves the heading names.
    setSteps (s.arp.stepVel, { 0.5f, 0.62f, 0.74f, 0.86f, 0.95f, 0.86f, 0.74f, 0.62f, 0.52f, 0.64f, 0.76f, 0.88f, 0.98f, 0.88f, 0.76f, 0.64f });
}

// profile 10 is used only in this function.
void configureGrainCloudCascadeArp (SoundParams& s)
{
    // A cascade falling down three octaves, each note scattered into a dense cloud of grains.
    s.model.profile = 10; // Space Drum
    s.model.doubletSplit = 0.6;
    s.model.brightness = 0.82;
    s.model.decaySec = 2.15;
    s.model.hfDamping = 0.28;
    s.model.malletHardness = 0.6;
    s.model.malletMass = 0.14;
    s.shellMix = 0.24;
    s.outputGainDb = -1.5;
    // grainFeedback 0.55 and grainDensity 0.9 are the highest grain settings in this file, which
    // makes the dense cloud.
    s.grainFeedback = 0.55;
    s.lfo1.rate = 0.3;
    s.lfo1.targetA = choice (ModTarget::grainInject);
    s.lfo1.depthA = 0.3;
    // A sample-and-hold at 4.0 jumps grain pitch by up to 0.25, while lfo1 slowly varies injection
    // on top of the 0.4 base.
    s.lfo2.shape = choice (LfoShape::sampleAndHold);
    s.lfo2.rate = 4.0;
    s.lfo2.targetA = choice (ModTarget::grainPitch);
    s.lfo2.depthA = 0.25;
    s.atTarget = choice (ModTarget::grainInject);
    s.atDepth = 0.6;
    s.grainSizeMs = 70.0;
    s.grainDensity = 0.9;
    s.grainInject = 0.4;
    s.grainSpray = 0.9;
    s.grainJitter = 0.4;
    s.mwTarget = choice (ModTarget::spaceMix);
    s.mwDepth = 0.4;
    s.spaceMix = 0.36;
    s.spaceSize = 0.74;
    s.spaceDecay = 3.6;
    s.arp.enabled = true;
    s.arp.bpm = 120.0;
    s.arp.mode = choice (ArpMode::down);
    s.arp.octaves = 3;
    s.arp.gate = 0.55;
    s.arp.humanize = 0.3;
    // Four groups of four steps each fall in level, for example 0.98, 0.8, 0.7, 0.62, matching the
    // downward mode.
    setSteps (s.arp.stepVel, { 0.98f, 0.8f, 0.7f, 0.62f, 0.9f, 0.76f, 0.66f, 0.58f, 0.94f, 0.78f, 0.68f, 0.6f, 0.88f, 0.74f, 0.64f, 0.56f });
    // The pattern has doubles at indices 1, 9 and 15 and a triple at index 6.
    setSteps (s.arp.stepRatchet, { 1, 2, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1, 1, 1, 1, 2 });
}

void configureTapeShimmerEchoArp (SoundParams& s)
{
    // An arpeggio of golden bells in a wobbling tape echo, with octave shimmer grains above.
    s.model.profile = 15; // Golden Ratio Helix
    s.model.doubletSplit = 0.34;
    s.model.brightness = 0.86;
    s.model.decaySec = 3.3;
    s.model.hfDamping = 0.26;
    s.model.malletHardness = 0.68;
    s.model.malletMass = 0.12;
    s.shellMix = 0.1;
    s.outputGainDb = -0.5;
    s.grainFeedback = 0.3;
    s.lfo1.rate = 0.6;
    s.lfo1.targetA = choice (ModTarget::pitch);
    s.lfo1.depthA = 0.005;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.15;
    s.lfo2.targetA = choice (ModTarget::delayMix);
    s.lfo2.depthA = 0.15;
    s.atTarget = choice (ModTarget::grainInject);
    s.atDepth = 0.5;
    s.grainSizeMs = 200.0;
    s.grainReverse = 0.2;
    s.mwTarget = choice (ModTarget::delayMix);
    s.mwDepth = 0.5;
    s.delayMix = 0.36;
    // At 120 bpm an eighth step is 250 ms, so 375 ms is 1.5 steps, or three quarters of a beat.
    s.delayTimeMs = 375.0;
    // delayInertia 0.75, diffusion and a darker delayTone -0.3 give the tape-like echo, while lfo2
    // slowly moves delayMix by 0.15.
    s.delayInertia = 0.75;
    s.delayFeedback = 0.52;
    s.delayDiffuse = 0.35;
    s.delayTone = -0.3;
    s.spaceMix = 0.4;
    s.spaceSize = 0.78;
    s.spaceDecay = 4.4;
    s.arp.enabled = true;
    s.arp.bpm = 120.0;
    s.arp.div = choice (ArpDivision::eighth);
    s.arp.mode = choice (ArpMode::order);
    s.arp.octaves = 2;
    s.arp.gate = 0.6;
    s.arp.humanize = 0.2;
    setSteps (s.arp.stepVel, { 0.92f, 0.68f, 0.8f, 0.64f, 0.88f, 0.7f, 0.78f, 0.62f, 0.9f, 0.66f, 0.82f, 0.6f, 0.86f, 0.72f, 0.84f, 0.74f });
}

// profile is not assigned here, so the steel partial layout comes from s. The additive layer below
// supplies the saw-like body.
void configureAcidSteelSequencer (SoundParams& s)
{
    // An acid line on steel an octave down: a saw-like additive body, a swept bite, accents and octave jumps.
    s.model.doubletSplit = 0.3;
    s.model.brightness = 0.6;
    s.model.decaySec = 1.15;
    s.model.hfDamping = 0.4;
    s.model.malletHardness = 0.7;
    s.model.malletMass = 0.12;
    s.model.malletNoise = 0.02;
    s.model.releaseSec = 0.12;
    s.model.additiveMix = 0.6;
    // Each bar n (counting from 1) is about 2/n: 2.0, 1.0, 0.66, 0.5, 0.4 and so on down to 0.12
    // at n = 16, where 2/16 is 0.125. This 1/n falloff is the harmonic spectrum of a sawtooth
    // wave.
    setSteps (s.model.additiveBars, { 2.0f, 1.0f, 0.66f, 0.5f, 0.4f, 0.33f, 0.28f, 0.25f, 0.22f, 0.2f, 0.18f, 0.16f, 0.15f, 0.14f, 0.13f, 0.12f });
    s.model.transposeSemis = -12.0;
    s.shellMix = 0.08;
    s.outputGainDb = -1.5;
    s.wavefold = 0.3;
    s.lfo1.shape = choice (LfoShape::saw);
    s.lfo1.rate = 5.0;
    // This one-shot saw has a positive depth of 0.4 on brightness, unlike the negative depth in
    // the clavinets.
    s.lfo1.oneShot = true;
    s.lfo1.targetA = choice (ModTarget::brightness);
    s.lfo1.depthA = 0.4;
    s.lfo2.shape = choice (LfoShape::triangle);
    s.lfo2.rate = 0.1;
    s.lfo2.targetA = choice (ModTarget::wavefold);
    s.lfo2.depthA = 0.3;
    s.atTarget = choice (ModTarget::wavefold);
    s.atDepth = 0.6;
    s.mwTarget = choice (ModTarget::brightness);
    s.mwDepth = 0.5;
    s.satDrive = 0.5;
    s.satFlux = 0.6;
    s.satTone = 0.15;
    s.delayMix = 0.18;
    // At 126 bpm a beat is about 476.2 ms, so 357 ms is about three quarters of a beat.
    s.delayTimeMs = 357.0;
    s.delayFeedback = 0.4;
    s.arp.enabled = true;
    s.arp.bpm = 126.0;
    s.arp.mode = choice (ArpMode::order);
    s.arp.octaves = 2;
    s.arp.gate = 0.42;
    s.arp.swing = 0.12;
    s.arp.humanize = 0.1;
    // Full accents of 1.0 at indices 0 and 8, and strong steps at 4, 11 and 15, stand out over
    // soft steps near 0.42 to 0.5.
    setSteps (s.arp.stepVel, { 1.0f, 0.45f, 0.7f, 0.5f, 0.95f, 0.42f, 0.75f, 0.55f, 1.0f, 0.48f, 0.65f, 0.9f, 0.44f, 0.72f, 0.5f, 0.85f });
    // Ratchets of 2 at indices 4 and 14 and a triple at index 11 give the octave-jump fills.
    setSteps (s.arp.stepRatchet, { 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 2, 1 });
}

void configureSubReesePulseArp (SoundParams& s)
{
    // A pulsing sub reese an octave down: detuned beating wires gated in steady eighths.
    s.model.profile = 3; // Steel Tongue Drum
    s.model.detune2 = 0.1;
    s.model.detune3 = -0.12;
    // doubletSplit 1.2 is the largest value in this file. Together with detunes of +0.1 and -0.12
    // it gives the strongest beating.
    s.model.doubletSplit = 1.2;
    s.model.brightness = 0.42;
    s.model.decaySec = 1.35;
    s.model.hfDamping = 0.62;
    s.model.malletHardness = 0.42;
    s.model.malletMass = 0.55;
    s.model.malletNoise = 0.0;
    s.model.releaseSec = 0.1;
    s.model.transposeSemis = -12.0;
    s.model.stringMix = 0.35;
    s.model.stringDamp = 0.26;
    s.shellMix = 0.1;
    s.outputGainDb = -1.5;
    s.lfo1.shape = choice (LfoShape::triangle);
    s.lfo1.rate = 0.2;
    s.lfo1.targetA = choice (ModTarget::modeDetune);
    s.lfo1.depthA = 0.5;
    s.atTarget = choice (ModTarget::satDrive);
    s.atDepth = 0.5;
    // subBody 0.9 is the heaviest sub in this file, above the 0.8 of the sustained reese.
    s.subBody = 0.9;
    s.mwTarget = choice (ModTarget::wavefold);
    s.mwDepth = 0.6;
    s.satDrive = 0.5;
    s.satFlux = 0.72;
    s.satTone = -0.35;
    s.arp.enabled = true;
    s.arp.bpm = 122.0;
    s.arp.div = choice (ArpDivision::eighth);
    // Neither arp.mode nor octaves is assigned here, so note order and range come from s. Only the
    // steady eighths, gate and velocity pattern are set.
    s.arp.gate = 0.5;
    s.arp.humanize = 0.1;
    setSteps (s.arp.stepVel, { 1.0f, 0.78f, 0.86f, 0.74f, 0.96f, 0.76f, 0.84f, 0.72f, 0.98f, 0.8f, 0.88f, 0.7f, 0.94f, 0.78f, 0.9f, 0.82f });
}

// modalOrbit 0.7 and spectralComb 0.64 are the highest base values of these fields in this file,
// and both are then driven by the LFOs.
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
    // modalFmRatio 3.14 is set but modalFmDepth is not, so the FM amount starts from the incoming
    // depth. Aftertouch on modalFm at 0.9 then adds to it.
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
    // The draw curve pairs repeated values at indices 8-9 (0.75) and 14-15 (0.88). lfo2 uses this
    // one curve for both grainPitch at 0.65 and orbit3d at 0.75.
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
    // Velocities of 0.0 sit at indices 2, 7 and 13, the gaps in the pattern.
    setSteps (s.arp.stepVel, { 0.98f, 0.76f, 0.0f, 0.92f, 0.86f, 0.64f, 0.94f, 0.0f, 0.9f, 0.82f, 0.96f, 0.68f, 0.88f, 0.0f, 0.92f, 0.84f });
    // Ratchet counts reach 4 at indices 6 and 15, the highest in this file. Triples sit at indices
    // 1 and 11.
    setSteps (s.arp.stepRatchet, { 1, 3, 1, 2, 1, 1, 4, 1, 2, 1, 1, 3, 1, 1, 2, 4 });
}

void configurePelogChaosSequencerPelog (SoundParams& s)
{
    // Gamelan bronzes in Pelog played in random order, with chaotic detune, ratchets and a spinning delay.
    s.model.profile = 6; // Gamelan Gong
    s.model.detune2 = 0.04;
    s.model.doubletSplit = 0.7;
    s.model.brightness = 0.84;
    s.model.decaySec = 3.5;
    s.model.hfDamping = 0.26;
    s.model.malletMass = 0.22;
    s.model.modalChaos = 0.35;
    s.shellMix = 0.22;
    // -5.0 dB scales the output by 10^(-5/20) ≈ 0.56 for the loud gong partials.
    s.outputGainDb = -5.0;
    s.grainFeedback = 0.38;
    // The chaos shape is used only in this function. One LFO drives both modeDetune at 0.3 and
    // spectralComb at 0.45.
    s.lfo1.shape = choice (LfoShape::chaos);
    s.lfo1.rate = 2.2;
    s.lfo1.targetA = choice (ModTarget::modeDetune);
    s.lfo1.depthA = 0.3;
    s.lfo1.targetB = choice (ModTarget::spectralComb);
    s.lfo1.depthB = 0.45;
    s.atTarget = choice (ModTarget::grainInject);
    s.atDepth = 0.6;
    s.grainSizeMs = 80.0;
    s.grainSpray = 0.8;
    s.mwTarget = choice (ModTarget::modalFm);
    s.mwDepth = 0.6;
    // A random modulator at rate 3.5 with smoothing 0.2 moves grain pitch by 0.4. lfo1 already
    // drives other targets, so this adds a second source of change.
    s.rndModRate = 3.5;
    s.rndModSmooth = 0.2;
    s.rndModTarget = choice (ModTarget::grainPitch);
    s.rndModDepth = 0.4;
    s.delayMix = 0.22;
    s.delayTimeMs = 254.0;
    s.delayFeedback = 0.44;
    s.delayRotate = 0.9;
    s.arp.enabled = true;
    s.arp.bpm = 118.0;
    // At 118 bpm a beat is about 508.5 ms and an eighth-triplet step about 169.5 ms. The 254 ms
    // delay is about one eighth, or 1.5 steps.
    s.arp.div = choice (ArpDivision::eighthTriplet);
    s.arp.mode = choice (ArpMode::random);
    s.arp.octaves = 2;
    s.arp.gate = 0.5;
    // arp humanize 0.6 is the highest in this file, loosening the timing of the random note order
    // further.
    s.arp.humanize = 0.6;
    setSteps (s.arp.stepVel, { 0.96f, 0.7f, 0.5f, 0.88f, 0.62f, 0.8f, 0.58f, 0.92f, 0.66f, 0.74f, 0.54f, 0.9f, 0.6f, 0.84f, 0.7f, 0.78f });
    setSteps (s.arp.stepRatchet, { 1, 1, 3, 1, 2, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1, 1 });
}

} // namespace tinar
