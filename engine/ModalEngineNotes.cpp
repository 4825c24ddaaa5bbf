// Note events into voices: allocation, sustain, sympathetic companions, grace notes and the
// sympathetic coupling between sounding voices.
#include "engine/ModalEngine.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
// Channels outside 1..16 are clamped into this range; the per-channel arrays are indexed by
// channel - 1.
constexpr int kMinChannel = 1;
constexpr int kMaxChannel = 16;

// A slow attack or an audible release: a repeated note then takes a new voice so the old one rings on.
constexpr double kGuardAttackMs = 5.0;
// Releases longer than 10 ms also count as audible, so a repeated note leaves the released voice
// ringing.
constexpr double kGuardReleaseSec = 0.01;
// The guard holds only while fewer than 10 voices sound, so repeated notes cannot use up the pool.
constexpr int kGuardVoiceLimit = 10;
// A held voice's score is its level plus 100, so a released voice is stolen first unless its level
// beats the held one's by more than 100.
constexpr double kHeldKeyWeight = 100.0;

// The curve maps v to clamp(v, 0.001, 1)^(2.5^curve): at curve 1 a velocity of 0.5 becomes about
// 0.177, at curve -1 about 0.758.
constexpr double kMinCurvedVelocity = 0.001;
constexpr double kVelocityCurveBase = 2.5;
// Bounds both the MPE pitch range and every per-voice bend target.
constexpr double kMaxMpeBendSemis = 48.0;

// Companions
constexpr int kLowestCompanion = 28;
constexpr int kHighestCompanion = 96;
constexpr int kOctaveCompanionVoiceLimit = 15;
constexpr int kWideCompanionVoiceLimit = 11;

// Grace notes
constexpr int kLowestGraceNote = 36;
constexpr int kHighestGraceNote = 88;
// Eight entries, picked by the top three bits of one xorshift draw (>> 29 gives 0..7).
constexpr int kGraceIntervals[8] = { -12, -7, -5, -2, 2, 5, 7, 12 };

// Coupling
constexpr double kSilentCouplingOutput = 1.0e-6;
constexpr double kSecondSlotWeight = 0.65;
// Floor on the note's angular frequency, so very low notes do not inflate the velocity scale.
constexpr double kMinCouplingOmega = 60.0;

/** Coupling weight of an interval in semitones; 0 for intervals that do not couple. */
double intervalWeight (int d) noexcept
{
    // d is an absolute semitone distance: octaves couple most, fifths and fourths less, unisons
    // and seconds least.
    switch (d)
    {
        case 12: case 24: return 0.038;
        case 7: case 19:  return 0.026;
        case 5:           return 0.02;
        case 0: case 1: case 2: return 0.01;
        default:          return 0.0;
    }
}

/** A soft, short, dull touch of a neighbouring note. */
ModelParams graceTouch (const ModelParams& model) noexcept
{
    // Example: a decay of 2 s becomes 0.28 s; 5 s would give 0.7 s and is clamped to 0.42 s.
    ModelParams grace = model;
    grace.decaySec = std::clamp (grace.decaySec * 0.14, 0.16, 0.42);
    grace.hfDamping = std::clamp (grace.hfDamping + 0.42, 0.55, 0.96);
    grace.malletHardness = 0.08;
    grace.malletMass = 0.22;
    grace.strikePos = 0.74;
    grace.malletNoise = 0.0;
    grace.clapperMetal = 0.0;
    grace.reverseSwell = 0.0;
    grace.modalFreeze = 0.0;
    grace.bloomQuad *= 0.18;
    grace.nonlinearDrive *= 0.25;
    grace.ratioStretch = std::clamp (grace.ratioStretch + 0.09, -0.5, 1.0);
    grace.velocitySens = 0.95;
    return grace;
}
} // namespace

//==============================================================================
void ModalEngine::noteOn (int note, double velocity, int channel) noexcept
{
    // Applied first so that modulatedModel, mpeEnabled and velCurve are current before the voice
    // copies them.
    applyPendingParams();
    // A newly published table is taken before the availability test, so the test and the
    // sympathetic strings use the same tuning.
    if (tuning.acquire (liveTuning))
        taraf.retune (liveTuning, params.tuningRoot, params.model.decaySec);

    // The range test comes before `available` is indexed.
    if (note < 0 || note >= kNumMidiNotes || liveTuning.available[note] == 0)
        return;

    const int ch = std::clamp (channel, kMinChannel, kMaxChannel);
    const bool mpe = params.mpeEnabled;
    // Under MPE a voice is reused only if its channel matches too.
    const int index = chooseVoiceForNote (note, ch, mpe);

    double v = velocity;
    // Near a zero curve the velocity passes through unchanged and unclamped.
    if (std::abs (params.velCurve) > kSettledAmount)
        v = std::pow (std::clamp (velocity, kMinCurvedVelocity, 1.0),
                      std::pow (kVelocityCurveBase, std::clamp (params.velCurve, -1.0, 1.0)));

    modMatrix.restartOneShotLfos (params.lfo1, params.lfo2);

    ModalVoice& voice = voices[index];
    // Cleared so that lifting the pedal does not release a voice whose old note-off was deferred
    // before it was reused or stolen.
    deferredRelease[index] = false;
    // The serial rises before each start, so every start has its own serial; -1 as frequency lets
    // the voice use its 12-TET pitch.
    voice.start (note, v, modulatedModel, ++voiceSerial, tunedFrequency (note), ch, mpe);
    copyChannelExpression (voice, ch, mpe);

    // Both run after the main voice has started, so startCompanions counts that voice as sounding.
    maybeArmGraceNote (note, v);
    startCompanions (note);
}

int ModalEngine::chooseVoiceForNote (int note, int channel, bool matchChannel) const noexcept
{
    const bool guard = params.model.attackMs > kGuardAttackMs || params.model.releaseSec > kGuardReleaseSec;
    // While the guard holds, a released voice on the same note is skipped, so the new strike takes
    // another voice.
    const bool keepReleasedRinging = guard && countSoundingVoices() < kGuardVoiceLimit;

    for (int i = 0; i < kNumVoices; ++i)
    {
        const ModalVoice& v = voices[i];
        if (! v.active || v.note != note || (matchChannel && v.channel != channel))
            continue;
        if (keepReleasedRinging && ! v.keyHeld)
            continue;
        return i;
    }

    for (int i = 0; i < kNumVoices; ++i)
        if (! voices[i].active)
            return i;

    // Strict < keeps the lowest index when scores tie.
    int quietest = 0;
    double lowest = 0.0;
    for (int i = 0; i < kNumVoices; ++i)
    {
        const double score = voices[i].levelScore + (voices[i].keyHeld ? kHeldKeyWeight : 0.0);
        if (i == 0 || score < lowest)
        {
            quietest = i;
            lowest = score;
        }
    }
    return quietest;
}

double ModalEngine::tunedFrequency (int note) const noexcept
{
    return liveTuning.standard ? -1.0 : liveTuning.frequency[note];
}

void ModalEngine::copyChannelExpression (ModalVoice& voice, int channel, bool mpe) noexcept
{
    if (mpe)
    {
        // The master channel carries no per-note bend or slide.
        if (channel < kFirstMpeMemberChannel)
            return;
        const double bend = channelBendSemis[channel - 1];
        const double slide = channelSlide[channel - 1];
        // Only bend or slide away from rest is copied; start has already set the voice's targets
        // to 0.
        if (std::abs (bend) > kSettledAmount)
        {
            voice.mpeBendTarget = std::clamp (bend, -kMaxMpeBendSemis, kMaxMpeBendSemis);
            expressionActive = true;
        }
        if (slide > kSettledAmount)
        {
            voice.mpeSlideTarget = std::min (slide, 1.0);
            expressionActive = true;
        }
        return;
    }

    // Without MPE the last channel pressure carries into the new note.
    if (channelPressure > kSettledAmount)
    {
        voice.mpePressureTarget = std::min (channelPressure, 1.0);
        expressionActive = true;
    }
}

//==============================================================================
void ModalEngine::noteOff (int note, int channel) noexcept
{
    const int ch = std::clamp (channel, kMinChannel, kMaxChannel);
    const bool mpe = params.mpeEnabled;
    for (int i = 0; i < kNumVoices; ++i)
    {
        ModalVoice& v = voices[i];
        // Only keys still held are released; under MPE the channel must also match.
        if (! v.active || v.note != note || ! v.keyHeld || (mpe && v.channel != ch))
            continue;
        if (sustain)
        {
            // keyHeld stays true while deferred, so the voice keeps its held weight when stealing
            // and still follows channel pressure and slide.
            deferredRelease[i] = true;
            continue;
        }
        v.keyHeld = false;
        v.releasing = true;
    }
}

void ModalEngine::setSustain (bool down) noexcept
{
    // A repeated pedal state changes nothing.
    if (down == sustain)
        return;
    sustain = down;
    if (down)
        return;
    for (int i = 0; i < kNumVoices; ++i)
    {
        if (! deferredRelease[i])
            continue;
        deferredRelease[i] = false;
        voices[i].keyHeld = false;
        voices[i].releasing = true;
    }
}

void ModalEngine::allNotesOff() noexcept
{
    sustain = false;
    for (bool& deferred : deferredRelease)
        deferred = false;
    // Every voice is flagged, companions and grace notes included; a later start sets the flags
    // again.
    for (ModalVoice& v : voices)
    {
        v.keyHeld = false;
        v.releasing = true;
    }
}

//==============================================================================
bool ModalEngine::isMpeMember (int channel) const noexcept
{
    // Clamping first means a channel above 16 counts as 16, a member, and one below 1 counts as
    // the master channel.
    return params.mpeEnabled && std::clamp (channel, kMinChannel, kMaxChannel) >= kFirstMpeMemberChannel;
}

template <typename Select, typename Set>
void ModalEngine::setVoiceExpression (Select&& select, Set&& set) noexcept
{
    for (ModalVoice& v : voices)
        if (v.active && select (v))
        {
            set (v);
            // expressionActive is raised only when at least one voice was selected.
            expressionActive = true;
        }
}

void ModalEngine::setPitchBend (double bend) noexcept
{
    pitchBend = std::clamp (bend, -1.0, 1.0);
}

void ModalEngine::setChannelBend (int channel, double bend) noexcept
{
    if (! isMpeMember (channel))
    {
        setPitchBend (bend);
        return;
    }
    const int ch = std::clamp (channel, kMinChannel, kMaxChannel);
    // Example: bend 0.5 with a range of 48 gives 24 semitones; a range below 1 counts as 1.
    const double semis = bend * std::clamp (params.mpePitchRange, 1.0, kMaxMpeBendSemis);
    // Stored even when no voice is on the channel, for the channel's next note.
    channelBendSemis[ch - 1] = semis;
    setVoiceExpression ([ch] (const ModalVoice& v) { return v.channel == ch; },
                        [semis] (ModalVoice& v) { v.mpeBendTarget = std::clamp (semis, -kMaxMpeBendSemis, kMaxMpeBendSemis); });
}

void ModalEngine::setChannelPressure (int channel, double pressure) noexcept
{
    const int ch = std::clamp (channel, kMinChannel, kMaxChannel);
    const auto set = [pressure] (ModalVoice& v) { v.mpePressureTarget = pressure; };
    if (isMpeMember (ch))
    {
        setVoiceExpression ([ch] (const ModalVoice& v) { return v.channel == ch; }, set);
        return;
    }
    // Only the master or non-MPE path stores the pressure that later note-ons copy.
    channelPressure = pressure;
    if (pressure > kSettledAmount)
        expressionActive = true;
    // Voices already released keep their last pressure target.
    setVoiceExpression ([] (const ModalVoice& v) { return v.keyHeld; }, set);
}

void ModalEngine::setNotePressure (int note, int channel, double pressure) noexcept
{
    const int ch = std::clamp (channel, kMinChannel, kMaxChannel);
    const bool mpe = params.mpeEnabled;
    // Without MPE the channel is ignored and every sounding voice on the note follows.
    setVoiceExpression ([note, ch, mpe] (const ModalVoice& v) { return v.note == note && (! mpe || v.channel == ch); },
                        [pressure] (ModalVoice& v) { v.mpePressureTarget = pressure; });
}

void ModalEngine::setChannelSlide (int channel, double slide) noexcept
{
    const int ch = std::clamp (channel, kMinChannel, kMaxChannel);
    const auto set = [slide] (ModalVoice& v) { v.mpeSlideTarget = slide; };
    if (isMpeMember (ch))
    {
        // Only member channels remember slide for their next note.
        channelSlide[ch - 1] = slide;
        setVoiceExpression ([ch] (const ModalVoice& v) { return v.channel == ch; }, set);
        return;
    }
    setVoiceExpression ([] (const ModalVoice& v) { return v.keyHeld; }, set);
}

//==============================================================================
void ModalEngine::startCompanions (int note) noexcept
{
    // Example: sympathy 0.3 and density 0.3 start only the octave above; sympathy above 1.05 adds
    // the twelfth and the octave below whatever the density.
    const double s = params.sympathy;
    const double density = params.model.resDensity;
    const int sounding = countSoundingVoices();

    if (s > 0.25 && density > 0.22 && sounding < kOctaveCompanionVoiceLimit)
        startSympatheticVoice (note + 12);
    // The wider companions need fewer than 11 sounding voices, the octave fewer than 15.
    if (sounding >= kWideCompanionVoiceLimit)
        return;
    if (s > 0.48 && density > 0.55)
        startSympatheticVoice (note + 7);
    if (s > 1.05 || (s > 0.5 && density > 0.85))
    {
        startSympatheticVoice (note + 19);
        startSympatheticVoice (note - 12);
    }
}

void ModalEngine::startSympatheticVoice (int note) noexcept
{
    // The range test comes first, so note + 19 never indexes past the table.
    if (note < kLowestCompanion || note > kHighestCompanion || liveTuning.available[note] == 0)
        return;

    ModalVoice* freeVoice = nullptr;
    for (ModalVoice& v : voices)
    {
        // Any active voice already on the note, held or companion, means no duplicate is started.
        if (v.active && v.note == note)
            return;
        if (! v.active && freeVoice == nullptr)
            freeVoice = &v;
    }
    if (freeVoice == nullptr)
        return;

    freeVoice->startSympathetic (note, modulatedModel, ++voiceSerial, tunedFrequency (note)); // a steady bend applies to companions too
}

//==============================================================================
void ModalEngine::maybeArmGraceNote (int note, double velocity) noexcept
{
    const double h = params.humanNoise;
    // A grace note needs human noise, a finished cooldown and no grace note already pending.
    if (h <= kSettledAmount || graceCooldown != 0 || graceDelay != 0)
        return;
    // It fires with probability 0.2 + 0.42 h, so 0.62 at full human noise.
    if (randomUnipolar (graceRandom) >= 0.2 + 0.42 * h)
        return;

    const int interval = kGraceIntervals[xorshift32 (graceRandom) >> 29];
    // Example: velocity 1 and h 1 give 0.22; the start clamps it to 0.04..0.24.
    graceVelocity = 0.027 + 0.033 * velocity + 0.088 * velocity * h + 0.072 * h;
    graceNote = std::clamp (note + interval, kLowestGraceNote, kHighestGraceNote);
    // A delay of 45 to 210 ms in samples, so 2160 to 10080 at 48 kHz.
    graceDelay = static_cast<int32_t> ((0.045 + 0.165 * randomUnipolar (graceRandom)) * sampleRate);
    graceCooldown = static_cast<int32_t> ((0.38 + 0.62 * randomUnipolar (graceRandom)) * sampleRate);
}

void ModalEngine::startPendingGraceNote() noexcept
{
    // graceNote is clamped to 36..88, so this index is always in range.
    if (liveTuning.available[graceNote] == 0)
        return;
    for (int i = 0; i < kNumVoices; ++i)
    {
        if (voices[i].active)
            continue;
        startReleasedVoice (voices[i], graceNote, std::clamp (graceVelocity, 0.04, 0.24), graceTouch (params.model));
        // The voice counts as a grace note only until it is restarted with a new serial.
        graceSerial[i] = voices[i].serial;
        return;
    }
    // No free voice: the grace note is dropped.
}

void ModalEngine::startReleasedVoice (ModalVoice& voice, int note, double velocity, const ModelParams& model) noexcept
{
    // Channel 1 with no channel matching, so a later note-on on this note may retrigger it.
    voice.start (note, velocity, model, ++voiceSerial, tunedFrequency (note), kMinChannel, false);
    voice.keyHeld = false;
    voice.releasing = true;
}

ModelParams ModalEngine::modelForVoice (const ModalVoice& voice, const ModelParams& model) const noexcept
{
    const auto index = &voice - voices;
    // serial != 0 stops a reset voice (serial 0) from matching an unused graceSerial slot, which
    // also starts at 0.
    if (index >= 0 && index < kNumVoices && voice.serial == graceSerial[index] && voice.serial != 0)
        return graceTouch (model);
    return model;
}

//==============================================================================
void ModalEngine::computeSympatheticCoupling (double sympathy) noexcept
{
    for (double& d : sympatheticDrive)
        d = 0.0;

    int32_t notes[kNumVoices];
    int indices[kNumVoices];
    double outputs[kNumVoices];
    int count = 0;
    for (int i = 0; i < kNumVoices; ++i)
    {
        const ModalVoice& v = voices[i];
        if (! v.active)
            continue;
        // The displacement step times internalRate / omega gives a velocity on the displacement's
        // scale; endFade lets an ending voice fade out of the coupling.
        const double scale = v.internalRate / std::max (v.noteOmega, kMinCouplingOmega) * v.endFade;
        const double v0 = v.bank.modeActive[0] ? (v.bank.modeY[0] - v.bank.modeYPrev[0]) * scale : 0.0;
        const double v1 = v.bank.modeActive[1] ? (v.bank.modeY[1] - v.bank.modeYPrev[1]) * scale : 0.0;
        notes[count] = v.note;
        indices[count] = i;
        outputs[count] = v0 + kSecondSlotWeight * v1;
        ++count;
    }
    // With fewer than two sounding voices every drive stays 0.
    if (count < 2)
        return;

    // Each voice's drive is the same for every partner: shaped once, not once per pair.
    double shaped[kNumVoices];
    for (int j = 0; j < count; ++j)
        shaped[j] = softClip3 (0.45 * outputs[j]);

    // The weights are recomputed only when the sounding notes, their order or the amount change.
    updateCouplingWeights (notes, count, sympathy);
    for (int j = 0; j < count - 1; ++j)
    {
        // A silent voice drives nobody, but is still driven: a companion starts silent.
        const bool jSounds = std::abs (outputs[j]) >= kSilentCouplingOutput;
        const double driveFromJ = shaped[j];
        const double* weights = couplingWeights.weight[j];
        for (int k = j + 1; k < count; ++k)
        {
            const double w = weights[k];
            if (w == 0.0)
                continue;
            if (jSounds)
                sympatheticDrive[indices[k]] += w * driveFromJ;
            // j is always driven by k; a silent k contributes only its near-zero shaped output.
            sympatheticDrive[indices[j]] += w * shaped[k];
        }
    }
}

void ModalEngine::updateCouplingWeights (const int32_t* notes, int count, double sympathy) noexcept
{
    CouplingWeights& c = couplingWeights;
    // The cache matches only the same count, amount and notes in the same voice order.
    if (count == c.count && sympathy == c.sympathy && std::equal (notes, notes + count, c.notes))
        return;
    c.count = count;
    c.sympathy = sympathy;
    std::copy (notes, notes + count, c.notes);

    // Example: 8 voices give 6/8 = 0.75; 16 give 0.375, raised to the floor of 0.42.
    const double norm = count > 6 ? std::max (6.0 / count, 0.42) : 1.0;
    for (int j = 0; j < count - 1; ++j)
        for (int k = j + 1; k < count; ++k)
        {
            const double e = intervalWeight (std::abs (notes[k] - notes[j]));
            // The register factor runs from 0 at note 55 to 1 at note 84, by the higher note of
            // the pair.
            const double f = std::clamp ((std::max (notes[j], notes[k]) - 55) / 29.0, 0.0, 1.0);
            // Example: an octave (0.038) at sympathy 1 and f 0 gives min(0.076, 0.42) × 2.2 ≈
            // 0.167 before norm; at f 1 about 0.282.
            c.weight[j][k] = e == 0.0 ? 0.0 : std::min (2.0 * e * sympathy + 1.375 * e * sympathy * f, 0.42) * 2.2 * norm;
        }
}

} // namespace tinar
