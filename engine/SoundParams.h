// One plain record holding a value for every sound parameter at one moment.
//
// The member defaults here are not the parameter layout's defaults: they are the common base
// from which every factory preset is built. Equality is exact and member by member.
#pragma once

#include "engine/DspMath.h"

#include <cstdint>

namespace tinar
{

constexpr int kCurvePoints = 16;
constexpr int kArpSteps = 16;
constexpr int kAdditiveBars = 16;

/** The default drawn LFO curve: one sine period sampled at 16 points, 0..1. */
constexpr float kDefaultLfoCurve[kCurvePoints] = { 0.5f, 0.69f, 0.85f, 0.96f, 1.0f, 0.96f, 0.85f, 0.69f,
                                                   0.5f, 0.31f, 0.15f, 0.04f, 0.0f, 0.04f, 0.15f, 0.31f };

/** The default arpeggiator step velocities. */
constexpr float kDefaultArpStepVelocities[kArpSteps] = { 0.95f, 0.72f, 0.85f, 0.68f, 0.92f, 0.74f, 0.86f, 0.7f,
                                                         0.95f, 0.72f, 0.88f, 0.66f, 0.9f,  0.76f, 0.85f, 0.8f };

/** Parameters that shape each voice's modes, exciter and string. */
struct ModelParams
{
    int32_t profile = 0;
    double ratioStretch = 0.0;
    double detune2 = 0.0;
    double detune3 = 0.0;
    double doubletSplit = 0.65;
    double brightness = 0.72;
    double bloomQuad = 0.62;
    double pitchGlide = 0.35;
    double curvature = 0.65;
    double nonlinearDrive = 0.58;
    double crashShimmer = 0.0;
    double decaySec = 3.0;
    double hfDamping = 0.32;
    double malletHardness = 0.62;
    double malletMass = 0.18;
    double strikePos = 0.28;
    double malletNoise = 0.3;
    double bowDrive = 0.0;
    double velocitySens = 0.8;
    double humanize = 0.55;
    double stereoSpread = 0.65;
    double resDensity = 0.65;
    double clapperMetal = 0.0;
    double modalChaos = 0.0;
    double reverseSwell = 0.0;
    double modalOrbit = 0.0;
    double modalFreeze = 0.0; // 0 or 1
    double attackMs = 0.0;
    double additiveMix = 0.0;
    float additiveBars[kAdditiveBars] = { 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f };
    double spectralComb = 0.0;
    double combPhase = 0.0;
    double modalFmDepth = 0.0;
    double modalFmRatio = 2.0;
    double pitchOffsetSemis = 0.0; // no parameter: only the engine's modulated copy fills it
    double releaseSec = 0.0;
    double transposeSemis = 0.0;
    double fineTuneCents = 0.0;
    double stringMix = 0.0;
    double stringDamp = 0.35;
    double stringStiff = 0.25;
    double stringJawari = 0.0;
    double stringShellCouple = 0.55;

    bool operator== (const ModelParams&) const = default;
};

/** One LFO's settings (shape is an LfoShape value, targets are ModTarget values). */
struct LfoParams
{
    int32_t shape = 0;
    double rate = 1.5;
    bool oneShot = false;
    int32_t targetA = 0;
    double depthA = 0.0;
    int32_t targetB = 0;
    double depthB = 0.0;
    float curve[kCurvePoints] = { 0.5f, 0.69f, 0.85f, 0.96f, 1.0f, 0.96f, 0.85f, 0.69f,
                                  0.5f, 0.31f, 0.15f, 0.04f, 0.0f, 0.04f, 0.15f, 0.31f };

    /** True when at least one of the two routes has a target and a depth beyond +-kSettledAmount. */
    bool isActive() const noexcept
    {
        return (targetA != 0 && (depthA > kSettledAmount || depthA < -kSettledAmount))
               || (targetB != 0 && (depthB > kSettledAmount || depthB < -kSettledAmount));
    }

    bool operator== (const LfoParams&) const = default;
};

/** The arpeggiator's settings (div is an ArpDivision value, mode an ArpMode value). */
struct ArpParams
{
    bool enabled = false;
    bool sync = true;
    bool latch = false;
    double bpm = 116.0;
    int32_t div = 9;
    int32_t mode = 0;
    int32_t octaves = 1;
    double gate = 0.68;
    double swing = 0.0;
    double strumMs = 14.0;
    double humanize = 0.25;
    float stepVel[kArpSteps] = { 0.95f, 0.72f, 0.85f, 0.68f, 0.92f, 0.74f, 0.86f, 0.7f,
                                 0.95f, 0.72f, 0.88f, 0.66f, 0.9f,  0.76f, 0.85f, 0.8f };
    uint8_t stepRatchet[kArpSteps] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

    bool operator== (const ArpParams&) const = default;
};

/** Every sound parameter but tuningScale and tuningRefHz, which reach the engine through the tuning rebuild. */
struct SoundParams
{
    ModelParams model;

    double sympathy = 0.48;
    double shellSize = 0.42;
    double shellMix = 0.36;
    double cavityFreq = 245.0;
    double bodyAir = 0.35;
    double radiationSheen = 0.62;
    double extAudioDrive = 0.0;
    double dryWet = 1.0;
    double outputGainDb = 0.0;
    double grainFeedback = 0.0;
    double grainPitch = 12.0;
    double velCurve = 0.0;
    double humanNoise = 0.0;
    double humanFingerSlide = 0.7;
    double humanMicroTouch = 0.55;
    double humanHallTone = 0.0;
    double wavefold = 0.0;

    LfoParams lfo1;
    LfoParams lfo2;

    double pitchBendRange = 2.0;
    double modWheel = 0.0;
    bool mpeEnabled = true;
    double mpePitchRange = 48.0; // semitones
    int32_t atTarget = 0;
    double atDepth = 0.0;
    int32_t slideTarget = 0;
    double slideDepth = 0.0;
    bool fxHqMode = true;
    double subBody = 0.0;
    double grainSizeMs = 165.0;
    double grainDensity = 0.65;
    double grainReverse = 0.62;
    double grainInject = 0.0;
    double grainSpray = 0.55;
    bool grainFreeze = false;
    double grainJitter = 0.0;
    double grainShape = 0.0;
    int32_t mwTarget = 0;
    double mwDepth = 0.0;
    double rndModRate = 1.5;
    double rndModSmooth = 0.5;
    int32_t rndModTarget = 0;
    double rndModDepth = 0.0;
    double satDrive = 0.0;
    double satFlux = 0.5;
    double satTone = 0.0;
    double satMix = 1.0;
    double delayMix = 0.0;
    double delayTimeMs = 280.0;
    double delayInertia = 0.35;
    double delayFeedback = 0.38;
    double delayRotate = 0.35;
    double delayDiffuse = 0.2;
    double delayTone = -0.15;
    double delayReverse = 0.0;
    double spaceMix = 0.0;
    double spaceSize = 0.52;
    double spaceDecay = 2.8;
    double spacePreDelayMs = 16.0;
    double spaceErBalance = 0.38;
    double spaceLoMidDamp = 0.35;
    double spaceHiDamp = 0.35;
    double spaceWidth = 0.85;
    double tarafMix = 0.0;
    int32_t tuningRoot = 0;

    ArpParams arp;

    bool operator== (const SoundParams&) const = default;
};

} // namespace tinar
