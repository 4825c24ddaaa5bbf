// Which SoundParams member each parameter fills: one list serves the snapshot and the preset loader.
#pragma once

#include "engine/SoundParams.h"
#include "processor/ParameterIds.h"

namespace tinar
{

/**
 * Calls f (index, member) for every parameter that maps straight onto one member (a double,
 * int32_t or bool). Not listed: tuningScale and tuningRefHz (no member), mpePitchRange (an index
 * that becomes semitones) and modWheel (overridden by MIDI controller 1).
 */
template <typename Record, typename Visitor>
void forEachParameterField (Record& p, Visitor&& f)
{
    // Visits rows in layout order with four left out, so the indices rise but skip. Record may be
    // const: loadFactoryPreset passes a preset's sound and reads each member into a float, while
    // buildSoundParams passes a fresh record and writes. In buildSoundParams the member's own type
    // picks the conversion: bool takes value > 0.5, int32_t is rounded, anything else becomes a
    // double.
    f (ParamIndex::profile, p.model.profile);
    f (ParamIndex::ratioStretch, p.model.ratioStretch);
    f (ParamIndex::detune2, p.model.detune2);
    f (ParamIndex::detune3, p.model.detune3);
    f (ParamIndex::doubletSplit, p.model.doubletSplit);
    f (ParamIndex::brightness, p.model.brightness);
    f (ParamIndex::bloomQuad, p.model.bloomQuad);
    f (ParamIndex::pitchGlide, p.model.pitchGlide);
    f (ParamIndex::curvature, p.model.curvature);
    f (ParamIndex::nonlinearDrive, p.model.nonlinearDrive);
    f (ParamIndex::crashShimmer, p.model.crashShimmer);
    f (ParamIndex::malletHardness, p.model.malletHardness);
    f (ParamIndex::malletMass, p.model.malletMass);
    f (ParamIndex::strikePos, p.model.strikePos);
    f (ParamIndex::malletNoise, p.model.malletNoise);
    f (ParamIndex::bowDrive, p.model.bowDrive);
    f (ParamIndex::velocitySens, p.model.velocitySens);
    f (ParamIndex::humanize, p.model.humanize);
    f (ParamIndex::decaySec, p.model.decaySec);
    f (ParamIndex::hfDamping, p.model.hfDamping);
    // From here on, members sit either on the record itself or under model. The line, not the
    // index, decides where a value lands.
    f (ParamIndex::sympathy, p.sympathy);
    f (ParamIndex::shellSize, p.shellSize);
    f (ParamIndex::shellMix, p.shellMix);
    f (ParamIndex::cavityFreq, p.cavityFreq);
    f (ParamIndex::bodyAir, p.bodyAir);
    // resDensity goes back under model, between top-level body members.
    f (ParamIndex::resDensity, p.model.resDensity);
    f (ParamIndex::radiationSheen, p.radiationSheen);
    f (ParamIndex::extAudioDrive, p.extAudioDrive);
    f (ParamIndex::stereoSpread, p.model.stereoSpread);
    f (ParamIndex::dryWet, p.dryWet);
    f (ParamIndex::outputGainDb, p.outputGainDb);
    f (ParamIndex::clapperMetal, p.model.clapperMetal);
    f (ParamIndex::modalChaos, p.model.modalChaos);
    f (ParamIndex::reverseSwell, p.model.reverseSwell);
    f (ParamIndex::modalOrbit, p.model.modalOrbit);
    f (ParamIndex::modalFreeze, p.model.modalFreeze);
    f (ParamIndex::grainFeedback, p.grainFeedback);
    f (ParamIndex::grainPitch, p.grainPitch);
    f (ParamIndex::velCurve, p.velCurve);
    f (ParamIndex::humanNoise, p.humanNoise);
    f (ParamIndex::humanFingerSlide, p.humanFingerSlide);
    f (ParamIndex::humanMicroTouch, p.humanMicroTouch);
    f (ParamIndex::humanHallTone, p.humanHallTone);
    f (ParamIndex::attackMs, p.model.attackMs);
    f (ParamIndex::releaseSec, p.model.releaseSec);
    // The next layout row, modWheel, is skipped. buildSoundParams picks between it and a MIDI
    // value, and loadFactoryPreset fills it from sound.modWheel itself.
    f (ParamIndex::pitchBendRange, p.pitchBendRange);
    f (ParamIndex::additiveMix, p.model.additiveMix);
    f (ParamIndex::spectralComb, p.model.spectralComb);
    f (ParamIndex::combPhase, p.model.combPhase);
    f (ParamIndex::modalFmDepth, p.model.modalFmDepth);
    f (ParamIndex::modalFmRatio, p.model.modalFmRatio);
    f (ParamIndex::wavefold, p.wavefold);
    // The LFO rows fill the lfo1 and lfo2 sub-records; their 16-point curves are not parameters
    // and are copied separately from this list.
    f (ParamIndex::lfo1Shape, p.lfo1.shape);
    f (ParamIndex::lfo1Rate, p.lfo1.rate);
    f (ParamIndex::lfo1OneShot, p.lfo1.oneShot);
    f (ParamIndex::lfo1TargetA, p.lfo1.targetA);
    f (ParamIndex::lfo1DepthA, p.lfo1.depthA);
    f (ParamIndex::lfo1TargetB, p.lfo1.targetB);
    f (ParamIndex::lfo1DepthB, p.lfo1.depthB);
    f (ParamIndex::lfo2Shape, p.lfo2.shape);
    f (ParamIndex::lfo2Rate, p.lfo2.rate);
    f (ParamIndex::lfo2OneShot, p.lfo2.oneShot);
    f (ParamIndex::lfo2TargetA, p.lfo2.targetA);
    f (ParamIndex::lfo2DepthA, p.lfo2.depthA);
    f (ParamIndex::lfo2TargetB, p.lfo2.targetB);
    f (ParamIndex::lfo2DepthB, p.lfo2.depthB);
    // tuningScale and tuningRefHz come just before this row in layout and are skipped.
    // loadFactoryPreset takes both, and the root too, from the preset record, overwriting the
    // value this line gives tuningRoot.
    f (ParamIndex::tuningRoot, p.tuningRoot);
    // mpePitchRange follows in layout and is skipped, because its index becomes 12, 24 or 48
    // semitones only in buildSoundParams.
    f (ParamIndex::mpeEnabled, p.mpeEnabled);
    f (ParamIndex::atTarget, p.atTarget);
    f (ParamIndex::atDepth, p.atDepth);
    f (ParamIndex::slideTarget, p.slideTarget);
    f (ParamIndex::slideDepth, p.slideDepth);
    // fxHqMode, like mpeEnabled, is listed, so the snapshot carries it. loadFactoryPreset still
    // never writes it to the host, so a preset's value for it has no effect on load.
    f (ParamIndex::fxHqMode, p.fxHqMode);
    f (ParamIndex::transposeSemis, p.model.transposeSemis);
    f (ParamIndex::fineTuneCents, p.model.fineTuneCents);
    f (ParamIndex::subBody, p.subBody);
    f (ParamIndex::grainSizeMs, p.grainSizeMs);
    f (ParamIndex::grainDensity, p.grainDensity);
    f (ParamIndex::grainReverse, p.grainReverse);
    f (ParamIndex::grainInject, p.grainInject);
    f (ParamIndex::grainSpray, p.grainSpray);
    f (ParamIndex::satDrive, p.satDrive);
    f (ParamIndex::satFlux, p.satFlux);
    f (ParamIndex::satTone, p.satTone);
    f (ParamIndex::satMix, p.satMix);
    f (ParamIndex::delayMix, p.delayMix);
    f (ParamIndex::delayTimeMs, p.delayTimeMs);
    f (ParamIndex::delayInertia, p.delayInertia);
    f (ParamIndex::delayFeedback, p.delayFeedback);
    f (ParamIndex::delayRotate, p.delayRotate);
    f (ParamIndex::delayDiffuse, p.delayDiffuse);
    f (ParamIndex::delayTone, p.delayTone);
    f (ParamIndex::delayReverse, p.delayReverse);
    f (ParamIndex::spaceMix, p.spaceMix);
    f (ParamIndex::spaceSize, p.spaceSize);
    f (ParamIndex::spaceDecay, p.spaceDecay);
    f (ParamIndex::spacePreDelayMs, p.spacePreDelayMs);
    f (ParamIndex::spaceErBalance, p.spaceErBalance);
    f (ParamIndex::spaceLoMidDamp, p.spaceLoMidDamp);
    f (ParamIndex::spaceHiDamp, p.spaceHiDamp);
    f (ParamIndex::spaceWidth, p.spaceWidth);
    f (ParamIndex::grainFreeze, p.grainFreeze);
    f (ParamIndex::grainJitter, p.grainJitter);
    f (ParamIndex::grainShape, p.grainShape);
    f (ParamIndex::mwTarget, p.mwTarget);
    f (ParamIndex::mwDepth, p.mwDepth);
    f (ParamIndex::rndModRate, p.rndModRate);
    f (ParamIndex::rndModSmooth, p.rndModSmooth);
    f (ParamIndex::rndModTarget, p.rndModTarget);
    f (ParamIndex::rndModDepth, p.rndModDepth);
    f (ParamIndex::stringMix, p.model.stringMix);
    f (ParamIndex::stringDamp, p.model.stringDamp);
    f (ParamIndex::stringStiff, p.model.stringStiff);
    f (ParamIndex::stringJawari, p.model.stringJawari);
    f (ParamIndex::stringShellCouple, p.model.stringShellCouple);
    f (ParamIndex::tarafMix, p.tarafMix);
    // The arp rows fill arp; the step velocities and ratchets are copied separately.
    f (ParamIndex::arpEnabled, p.arp.enabled);
    f (ParamIndex::arpSync, p.arp.sync);
    f (ParamIndex::arpLatch, p.arp.latch);
    f (ParamIndex::arpBpm, p.arp.bpm);
    f (ParamIndex::arpDiv, p.arp.div);
    f (ParamIndex::arpMode, p.arp.mode);
    f (ParamIndex::arpOctaves, p.arp.octaves);
    f (ParamIndex::arpGate, p.arp.gate);
    f (ParamIndex::arpSwing, p.arp.swing);
    f (ParamIndex::arpStrumMs, p.arp.strumMs);
    // A new parameter that maps onto one member needs a line here. Otherwise loadFactoryPreset,
    // whose values start zeroed, writes it as 0 unless it gets its own assignment there or sits in
    // kNotWritten.
    f (ParamIndex::arpHumanize, p.arp.humanize);
}

} // namespace tinar
