/*
 * Runs the instrument's processor. It owns the parameter tree, the engine and arpeggiator, and
 * atomic arrays (LFO curves, additive bars, arp step velocities and ratchets) that the editor
 * edits through clamped setters. buildSoundParams turns the parameters, the mod wheel choice
 * between parameter and MIDI, and those arrays into one SoundParams snapshot for the engine.
 * Program changes from any thread are moved onto the message thread and end in loadFactoryPreset,
 * which under StateTreeLock writes each preset parameter in a fixed order, tells the host only of
 * values that change, then copies the arrays, stores the extra state in the tree and announces the
 * change.
 */
#include "processor/TinarEngineProcessor.h"

#include "editor/TinarEngineEditor.h"
#include "presets/FactoryPreset.h"

#include <cmath>
#include <new>

namespace tinar
{

namespace
{
// Returned as the tail length only if the decaySec value pointer was not found.
constexpr float kDefaultTailSeconds = 3.0f;
// How far the mod wheel parameter must move from the value recorded at the last check before a
// held MIDI wheel value stops overriding it.
constexpr float kModWheelMoveThreshold = 1.0e-4f;

// Keeps editor indices inside the arrays: -3 reads point 0, and any index past the end reads point
// kCurvePoints - 1.
int clampIndex (int i) noexcept
{
    return std::clamp (i, 0, kCurvePoints - 1);
}

// Copies the first N entries of source with relaxed stores; source needs at least N entries.
template <size_t N, typename Source>
void fillAtomics (std::array<std::atomic<float>, N>& dest, const Source& source)
{
    for (size_t i = 0; i < N; ++i)
        dest[i].store (static_cast<float> (source[i]), std::memory_order_relaxed);
}

// Any other channel set, such as 5.1, is rejected by isBusesLayoutSupported.
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// The order in which a preset load writes the parameters, which hosts and listeners see; it is not
// the layout order. Every parameter of the table appears once, here or among those a preset leaves alone.
namespace write_order
{
using namespace ParamIndex;
// Orders the writes so that groups land before later ones. The aftertouch and slide rows come
// before the tuning group, which ends at tuningRoot; the loop clears the custom tuning texts at
// tuningRoot. The grain freeze, jitter and shape rows and the mod wheel and random rows move ahead
// of saturation, delay and space, unlike the layout.
constexpr Index kWriteOrder[] = {
    profile, ratioStretch, detune2, detune3, doubletSplit, brightness, bloomQuad, pitchGlide, curvature,
    nonlinearDrive, crashShimmer, malletHardness, malletMass, strikePos, malletNoise, bowDrive, velocitySens,
    humanize, decaySec, hfDamping, sympathy, shellSize, shellMix, cavityFreq, bodyAir, resDensity,
    radiationSheen, extAudioDrive, stereoSpread, dryWet, outputGainDb, clapperMetal, modalChaos, reverseSwell,
    modalOrbit, modalFreeze, grainFeedback, grainPitch, velCurve, humanNoise, humanFingerSlide,
    humanMicroTouch, humanHallTone, attackMs, releaseSec, pitchBendRange, modWheel, additiveMix, spectralComb,
    combPhase, modalFmDepth, modalFmRatio, wavefold, lfo1Shape, lfo1Rate, lfo1OneShot, lfo1TargetA,
    lfo1DepthA, lfo1TargetB, lfo1DepthB, lfo2Shape, lfo2Rate, lfo2OneShot, lfo2TargetA, lfo2DepthA,
    lfo2TargetB, lfo2DepthB, atTarget, atDepth, slideTarget, slideDepth, tuningScale, tuningRefHz, tuningRoot,
    transposeSemis, fineTuneCents, subBody, grainSizeMs, grainDensity, grainReverse, grainInject, grainSpray,
    grainFreeze, grainJitter, grainShape, mwTarget, mwDepth, rndModRate, rndModSmooth, rndModTarget,
    rndModDepth, satDrive, satFlux, satTone, satMix, delayMix, delayTimeMs, delayInertia, delayFeedback,
    delayRotate, delayDiffuse, delayTone, delayReverse, spaceMix, spaceSize, spaceDecay, spacePreDelayMs,
    spaceErBalance, spaceLoMidDamp, spaceHiDamp, spaceWidth, stringMix, stringDamp, stringStiff, stringJawari,
    stringShellCouple, tarafMix, arpEnabled, arpSync, arpLatch, arpBpm, arpDiv, arpMode, arpOctaves, arpGate,
    arpSwing, arpStrumMs, arpHumanize
};
// A preset load leaves MPE mode, MPE bend range and FX HQ at whatever the user set.
constexpr Index kNotWritten[] = { mpeEnabled, mpePitchRange, fxHqMode };

// Counts each index across both lists and demands exactly one of each. A duplicate gives 2 and an
// omission gives 0. An index outside the table is an out-of-bounds write, which constant
// evaluation rejects, so that too fails the build.
constexpr bool coversTheTableOnce()
{
    int seen[kNumParameters] {};
    for (const auto i : kWriteOrder)
        ++seen[i];
    for (const auto i : kNotWritten)
        ++seen[i];
    for (const int n : seen)
        if (n != 1)
            return false;
    return true;
}
// Adding a parameter to the table without placing it in one of the two lists stops the build here.
static_assert (coversTheTableOnce(), "the write order must name every parameter of the table once");
} // namespace write_order
} // namespace

// Defaults to stereo in and stereo out; isBusesLayoutSupported also allows mono or a disabled
// input.
TinarEngineProcessor::TinarEngineProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, kStateType, createParameterLayout())
{
    // JUCE returns nullptr for an unknown identifier, so the readers of this cache (tail length,
    // mod wheel) check for null.
    for (int i = 0; i < kNumParameters; ++i)
        rawParameterValues[static_cast<size_t> (i)] = apvts.getRawParameterValue (kParameterIds[i]);

    // A value-initialised SoundParams gives the same starting curves, bars and step velocities
    // that loadExtraStateFromTree falls back to.
    const SoundParams defaults;
    fillAtomics (lfo1Curve, defaults.lfo1.curve);
    fillAtomics (lfo2Curve, defaults.lfo2.curve);
    fillAtomics (additiveBars, defaults.model.additiveBars);
    fillAtomics (arpStepVelocities, defaults.arp.stepVel);
    // One hit per step, the low end of the 1..3 range that setArpStepRatchet clamps to.
    for (auto& r : arpStepRatchets)
        r.store (1, std::memory_order_relaxed);

    for (auto& v : noteVelocities)
        v.store (0.0f, std::memory_order_relaxed);
    for (auto& p : notePressures)
        p.store (0.0f, std::memory_order_relaxed);
    // -1 is a value no MIDI note number takes.
    for (auto& n : lastNoteByChannel)
        n.store (-1, std::memory_order_relaxed);

    // Puts the arrays, tuning texts, preset name, program and schemaVersion into the tree from the
    // start, before any save.
    storeExtraStateInTree();
    updateTuning();
    tuningRefreshTimer.setActive (true);
}

// The timer stops first so no new refresh starts; taking the lock then waits for a running one.
TinarEngineProcessor::~TinarEngineProcessor()
{
    // A refresh already running on the message thread holds the lock until it is done.
    tuningRefreshTimer.setActive (false);
    const StateTreeLock lock (messageSideLock);
}

const juce::String TinarEngineProcessor::getName() const
{
    return "Kivra Tinar";
}

// Rebuilds everything that depends on the rate, clears queued MIDI and fades, then hands the
// engine a full snapshot and the editor's bend, so the first block already plays the current
// sound.
void TinarEngineProcessor::prepareToPlay (double sampleRate, int)
{
    const double rate = usableSampleRate (sampleRate);
    engine.prepare (rate);
    arpeggiator.sampleRate = rate;
    arpeggiator.reset();
    carriedMidi.clear();
    // At least one sample long, even when the product rounds to 0.
    silenceFadeLength = std::max (1, static_cast<int> (std::lround (kSilenceFadeSeconds * rate)));
    silenceFadeLeft = 0;
    silencing = allSoundOffPending = false;
    peakLeft.store (0.0f, std::memory_order_relaxed);
    peakRight.store (0.0f, std::memory_order_relaxed);
    updateTuning();
    buildSoundParams (blockSnapshot);
    engine.setParams (blockSnapshot);
    engine.setPitchBend (uiPitchBend.load (std::memory_order_relaxed));
}

// Unlike reset(), this clears the arpeggiator and engine, so ringing voices stop.
void TinarEngineProcessor::releaseResources()
{
    uiNotes.markProcessingStopped();
    carriedMidi.clear();
    silenceFadeLeft = 0;
    silencing = allSoundOffPending = false;
    arpeggiator.reset();
    engine.reset();
}

void TinarEngineProcessor::reset()
{
    // The VST3 client calls this when the host stops processing without deactivating: voices ring on.
    uiNotes.markProcessingStopped();
}

// The decay parameter in seconds doubles as the tail, e.g. 3.2 at its default and at most 30.
double TinarEngineProcessor::getTailLengthSeconds() const
{
    const auto* decay = rawParameterValues[ParamIndex::decaySec];
    return decay != nullptr ? decay->load() : kDefaultTailSeconds;
}

juce::AudioProcessorEditor* TinarEngineProcessor::createEditor()
{
    return new TinarEngineEditor (*this);
}

// Mono in with stereo out passes; a stereo output with a 5.1 input does not.
bool TinarEngineProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();
    if (! isMonoOrStereo (output))
        return false;
    return input.isDisabled() || isMonoOrStereo (input);
}

//==============================================================================
int TinarEngineProcessor::getNumPrograms()
{
    // Calls getFactoryPresets before reporting the count, as getProgramName and setCurrentProgram
    // do.
    getFactoryPresets();
    return kNumPrograms;
}

const juce::String TinarEngineProcessor::getProgramName (int index)
{
    const auto& presets = getFactoryPresets();
    // The unsigned cast turns -1 into a huge value, so one comparison rejects both negative and
    // too-large indices.
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (kNumPrograms))
        return {};
    return presets[static_cast<size_t> (index)].name;
}

juce::String TinarEngineProcessor::getCurrentPresetName() const
{
    // The host may load a program on its own thread while the editor reads the name.
    const juce::ScopedLock sl (messageSideLock);
    return currentPresetName;
}

void TinarEngineProcessor::setCurrentProgram (int index)
{
    // The host changes programs on threads of its own. The load is made on the message thread,
    // which owns the state tree, and this returns when it is done. The VST3 client hands the new
    // values to its edit controller and has the host read them again; they never reach the host as
    // edits, which it could pass on late and so take back a restore or a later move of its own
    // (cmake/PatchedVst3Client.cmake).
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Off the message thread and without its lock, the call is sent over and re-entered there.
    // JUCE blocks until it returns, so the stack-held Call stays valid. With no message manager,
    // it runs right here.
    if (mm != nullptr && ! mm->isThisTheMessageThread() && ! mm->currentThreadHasLockedMessageManager())
    {
        struct Call
        {
            TinarEngineProcessor* processor;
            int index;
        };
        Call call { this, index };
        mm->callFunctionOnMessageThread (
            [] (void* c) -> void* {
                auto* call = static_cast<Call*> (c);
                call->processor->setCurrentProgram (call->index);
                return nullptr;
            },
            &call);
        return;
    }

    const StateTreeLock lock (messageSideLock);
    getFactoryPresets();
    // Asking for the current program again does nothing.
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (kNumPrograms) || index == currentProgram)
        return;

    // Just after a state restore, a request for program 0 is refused and the host is told the
    // current program again. A preset load clears this guard.
    if (index == 0 && millisecondClock() < programZeroGuardUntilMs)
    {
        notifyHostProgramChanged();
        return;
    }
    // While set, notifyHostProgramChanged reports no program change, since the host asked for it;
    // the old value returns on scope exit.
    const juce::ScopedValueSetter<bool> fromHost (hostChangesProgram, true);
    loadFactoryPreset (index);
}

void TinarEngineProcessor::notifyHostProgramChanged()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;
    // Works only on the message thread, and never re-entrantly, because updateHostDisplay may call
    // back into the processor.
    if (! mm->isThisTheMessageThread() || notifyingHost)
        return;

    // The host's own program parameter follows a change it asked for by itself, and the VST3
    // client has the host read every value again once the load is done; told of it here as well,
    // mid-change, JUCE would ask the host for that a second time, from this thread.
    notifyingHost = true;
    // The program flag is set only for changes the host did not request; non-parameter state
    // (curves, names, tuning texts) is always flagged.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}
                           .withProgramChanged (! hostChangesProgram)
                           .withNonParameterStateChanged (true));
    notifyingHost = false;
}

void TinarEngineProcessor::loadFactoryPreset (int index)
{
    // juce::CriticalSection is re-entrant, so taking it again under setCurrentProgram does not
    // deadlock.
    const StateTreeLock lock (messageSideLock);
    const auto& presets = getFactoryPresets();
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (kNumPrograms))
        return;
    const auto& preset = presets[static_cast<size_t> (index)];

    // After a deliberate load, program 0 requests go through again.
    programZeroGuardUntilMs = 0.0;
    // Freeze is released before anything else moves; the loop then writes the preset's own freeze
    // value.
    setParameterNotifyingHost (ParamIndex::modalFreeze, 0.0f);
    resetRequested = true;
    currentProgram = index;
    currentPresetName = preset.name;
    ++presetChangeCounter;

    // Plain value of every written parameter, by layout position.
    std::array<float, kNumParameters> values {};
    const auto& sound = preset.sound;
    // bool members become 0 or 1 and int members their index.
    forEachParameterField (sound, [&values] (int i, auto& member) { values[static_cast<size_t> (i)] = static_cast<float> (member); });
    values[ParamIndex::modWheel] = static_cast<float> (sound.modWheel);
    values[ParamIndex::tuningScale] = static_cast<float> (preset.tuningScale);
    values[ParamIndex::tuningRefHz] = static_cast<float> (preset.tuningRefHz);
    // Overrides the sound's tuningRoot, which forEachParameterField copied above, with the
    // preset's own.
    values[ParamIndex::tuningRoot] = static_cast<float> (preset.tuningRoot);

    // The host hears of each parameter whose value the preset changes, once, and of no other.
    for (const auto i : write_order::kWriteOrder)
    {
        // setParameterNotifyingHost skips values within 1e-6 (normalised) of the current one, so
        // unchanged parameters send nothing.
        setParameterNotifyingHost (i, values[static_cast<size_t> (i)]);
        // Dropping the MIDI override lets the preset's wheel value take effect.
        if (i == ParamIndex::modWheel)
            midiModWheel = -1.0f;
        // tuningRoot is the last tuning row written, so the imported scale texts are dropped once
        // the preset's scale, reference and root are all in.
        if (i == ParamIndex::tuningRoot)
        {
            customSclText.clear();
            customKbmText.clear();
            customTunText.clear();
            customScaleName.clear();
        }
    }

    // The arrays are not parameters, so they are copied after the parameter writes and the host
    // hears of them only through the notification below.
    for (size_t s = 0; s < kArpSteps; ++s)
    {
        lfo1Curve[s].store (sound.lfo1.curve[s], std::memory_order_relaxed);
        lfo2Curve[s].store (sound.lfo2.curve[s], std::memory_order_relaxed);
        additiveBars[s].store (sound.model.additiveBars[s], std::memory_order_relaxed);
        arpStepVelocities[s].store (sound.arp.stepVel[s], std::memory_order_relaxed);
        arpStepRatchets[s].store (sound.arp.stepRatchet[s], std::memory_order_relaxed);
    }
    ++stateChangeCounter;
    // Puts the new arrays and the cleared tuning texts into the tree, then rebuilds the tuning
    // from them before the host is told.
    storeExtraStateInTree();
    updateTuning();
    notifyHostProgramChanged();
}

//==============================================================================
void TinarEngineProcessor::buildSoundParams (SoundParams& out)
{
    // Starts from defaults so members this code never writes keep their default values.
    out = SoundParams {};
    // Example: an int32_t member reading 2.6 becomes 3, and a toggle reading 0.13 becomes false.
    forEachParameterField (out, [this] (int i, auto& member) {
        const float v = readParameter (i);
        using Member = std::remove_reference_t<decltype (member)>;
        if constexpr (std::is_same_v<Member, bool>)
            member = v > 0.5f;
        else if constexpr (std::is_same_v<Member, int32_t>)
            member = static_cast<int32_t> (std::lround (v));
        else
            member = static_cast<double> (v);
    });

    // Index 0 gives 12 semitones, 1 gives 24, and 2 (the default) or anything else gives 48.
    const auto bendIndex = std::lround (readParameter (ParamIndex::mpePitchRange));
    out.mpePitchRange = bendIndex == 0 ? 12.0 : (bendIndex == 1 ? 24.0 : 48.0);

    const float p = readParameter (ParamIndex::modWheel);
    const float seen = modWheelParamAtCc.load (std::memory_order_relaxed);
    // A recorded value below -0.5 means none is recorded yet (a state load sets -1), so this pass
    // only records the parameter.
    if (seen >= -0.5f)
    {
        // Example: MIDI set 0.8 while the parameter sat at 0.2. The snapshot keeps 0.8 until the
        // parameter moves to 0.3, a change over 1e-4, which drops the MIDI value and records 0.3.
        if (std::abs (p - seen) > kModWheelMoveThreshold)
        {
            modWheelParamAtCc.store (p, std::memory_order_relaxed);
            midiModWheel.store (-1.0f, std::memory_order_relaxed);
        }
    }
    else
    {
        modWheelParamAtCc.store (p, std::memory_order_relaxed);
    }
    const float midi = midiModWheel.load (std::memory_order_relaxed);
    // A MIDI value of 0 or more wins; otherwise the parameter is used.
    out.modWheel = midi >= 0.0f ? static_cast<double> (midi) : static_cast<double> (p);

    // Copies each array point by point, so an editor write during the copy may show up on one
    // array and not yet on another.
    for (size_t s = 0; s < kCurvePoints; ++s)
    {
        out.lfo1.curve[s] = lfo1Curve[s].load (std::memory_order_relaxed);
        out.lfo2.curve[s] = lfo2Curve[s].load (std::memory_order_relaxed);
        out.model.additiveBars[s] = additiveBars[s].load (std::memory_order_relaxed);
        out.arp.stepVel[s] = arpStepVelocities[s].load (std::memory_order_relaxed);
        out.arp.stepRatchet[s] = arpStepRatchets[s].load (std::memory_order_relaxed);
    }
}

//============================================================================== editor exchange
float TinarEngineProcessor::getAdditiveBar (int i) const
{
    return additiveBars[static_cast<size_t> (clampIndex (i))].load (std::memory_order_relaxed);
}

void TinarEngineProcessor::setAdditiveBar (int i, float v)
{
    // Bars clamp to 0..2, the same range loadExtraStateFromTree allows.
    additiveBars[static_cast<size_t> (clampIndex (i))].store (std::clamp (v, 0.0f, 2.0f), std::memory_order_relaxed);
    ++stateChangeCounter;
}

int TinarEngineProcessor::getArpStepRatchet (int i) const
{
    return arpStepRatchets[static_cast<size_t> (clampIndex (i))].load (std::memory_order_relaxed);
}

void TinarEngineProcessor::setArpStepRatchet (int i, uint8_t count)
{
    // A count of 0 becomes 1, and 5 becomes 3.
    arpStepRatchets[static_cast<size_t> (clampIndex (i))].store (std::clamp<uint8_t> (count, 1, 3), std::memory_order_relaxed);
    ++stateChangeCounter;
}

float TinarEngineProcessor::getArpStepVelocity (int i) const
{
    return arpStepVelocities[static_cast<size_t> (clampIndex (i))].load (std::memory_order_relaxed);
}

void TinarEngineProcessor::setArpStepVelocity (int i, float v)
{
    arpStepVelocities[static_cast<size_t> (clampIndex (i))].store (std::clamp (v, 0.0f, 1.0f), std::memory_order_relaxed);
    ++stateChangeCounter;
}

float TinarEngineProcessor::getLfoCurvePoint (int lfo, int i) const
{
    // Odd numbers pick lfo2Curve and even ones lfo1Curve: 1 and -1 give LFO 2, while 0 and 2 give
    // LFO 1.
    const auto& curve = (lfo % 2 != 0) ? lfo2Curve : lfo1Curve;
    return curve[static_cast<size_t> (clampIndex (i))].load (std::memory_order_relaxed);
}

void TinarEngineProcessor::setLfoCurvePoint (int lfo, int i, float v)
{
    auto& curve = (lfo % 2 != 0) ? lfo2Curve : lfo1Curve;
    curve[static_cast<size_t> (clampIndex (i))].store (std::clamp (v, 0.0f, 1.0f), std::memory_order_relaxed);
    ++stateChangeCounter;
}

float TinarEngineProcessor::getModWheelValue() const
{
    // The same precedence as buildSoundParams, but without the move check that clears the MIDI
    // value.
    const float midi = midiModWheel.load (std::memory_order_relaxed);
    if (midi >= 0.0f)
        return midi;
    const auto* parameter = rawParameterValues[ParamIndex::modWheel];
    return parameter != nullptr ? parameter->load() : 0.0f;
}

void TinarEngineProcessor::setUiPitchBend (float v)
{
    uiPitchBend.store (std::clamp (v, -1.0f, 1.0f), std::memory_order_relaxed);
}

void TinarEngineProcessor::triggerUiNote (int note, float velocity)
{
    // A note-on from the editor never carries zero velocity: 0 becomes 0.05.
    uiNotes.post ({ note, std::clamp (velocity, 0.05f, 1.0f), true });
}

void TinarEngineProcessor::releaseUiNote (int note)
{
    uiNotes.post ({ note, 0.0f, false });
}

void TinarEngineProcessor::requestPanic()
{
    // Unlike a preset load, this always notifies the host, even when freeze is already off.
    if (auto* freeze = apvts.getParameter (kParameterIds[ParamIndex::modalFreeze]))
        freeze->setValueNotifyingHost (0.0f);
    resetRequested = true;
}

} // namespace tinar

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The processor is over-aligned, so the aligned form of new (and its matching delete) is used.
    return new tinar::TinarEngineProcessor();
}
