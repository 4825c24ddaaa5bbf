// The audio callback: one snapshot per block, then MIDI, arpeggiator and engine sample by sample.
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
// Controller 1 sets the shared mod wheel value, not a per-channel one.
constexpr int kModWheelController = 1;
// Controller 74 drives each channel's slide in the engine.
constexpr int kSlideController = 74;
constexpr int kAllSoundOffController = 120;
// Controller status with the channel nibble cleared; it is compared against data[0] & 0xf0.
constexpr uint8_t kControllerStatus = 0xb0;
constexpr uint8_t kSysExStart = 0xf0;
// Note, controller, pressure and bend messages are at most three bytes; longer events are skipped
// in dispatch.
constexpr int kLongestChannelMessage = 3;
constexpr double kMinHostTempo = 20.0; // host tempos outside (20, 350) leave the arpeggiator on its own tempo
constexpr double kMaxHostTempo = 350.0;
constexpr float kSoundingVelocity = 0.001f; // display: a note counts as sounding above this velocity

// The note is narrowed to a byte, so callers pass 0..127.
ArpEvent noteEvent (bool on, int note, float velocity, int channel) noexcept
{
    ArpEvent e;
    e.noteOn = on;
    e.note = static_cast<uint8_t> (note);
    e.velocity = velocity;
    e.channel = channel;
    return e;
}

// Maps a 7-bit MIDI value to 0..1: 64 gives about 0.504 and 127 gives 1; the clamp keeps
// out-of-range input inside the range.
float unitFrom7Bit (int value) noexcept
{
    return std::clamp (static_cast<float> (value) / 127.0f, 0.0f, 1.0f);
}

// Recognises controller 120 on any channel from the raw bytes, without building a MidiMessage.
bool isAllSoundOff (const uint8_t* data, int size) noexcept
{
    return size == kLongestChannelMessage && (data[0] & 0xf0) == kControllerStatus && data[1] == kAllSoundOffController;
}
} // namespace

// Each call drops the arpeggiator state, pending UI notes and the note display, but only the first
// call starts a fade; a call during a fade leaves it running. With nothing sounding the engine
// resets at once, yet silencing stays set until the block ends, so the rest of the block is silent
// and its MIDI is held.
void TinarEngineProcessor::beginSilencing (bool sounding) noexcept
{
    arpeggiator.reset();
    uiNotes.discardAll();
    clearNoteDisplay();
    if (silencing)
        return;
    silencing = true;
    silenceFadeLeft = sounding ? silenceFadeLength : 0;
    if (silenceFadeLeft == 0)
        completeReset();
}

// Loads the block's parameters and the current bend into the engine before resetting it, so the
// sound after the reset starts from the new settings.
void TinarEngineProcessor::completeReset() noexcept
{
    engine.setParams (blockSnapshot);
    engine.setPitchBend (uiPitchBend.load (std::memory_order_relaxed));
    engine.reset();
}

// While silencing, MIDI is held for replay instead of played. Tuning SysEx reaches the engine at
// once, and All Sound Off is dropped because the reset under way already does its work.
void TinarEngineProcessor::holdMidiEvent (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes <= 0 || event.data == nullptr)
        return;
    // A tuning is not a note: it holds for the sound after the reset as well.
    if (event.data[0] == kSysExStart)
        engine.applyTuningMessage (event.data, event.numBytes);
    else if (! isAllSoundOff (event.data, event.numBytes))
        carriedMidi.keep (event.data, event.numBytes);
}

void TinarEngineProcessor::clearNoteDisplay() noexcept
{
    for (auto& v : noteVelocities)
        v.store (0.0f, std::memory_order_relaxed);
    for (auto& p : notePressures)
        p.store (0.0f, std::memory_order_relaxed);
    for (auto& n : lastNoteByChannel)
        n.store (-1, std::memory_order_relaxed);
}

void TinarEngineProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const int inputChannels = getTotalNumInputChannels();
    const int outputChannels = getTotalNumOutputChannels();

    // One parameter snapshot serves the whole block; every later step reads blockSnapshot.
    buildSoundParams (blockSnapshot);
    // When the mark is set, this block's UI note-on requests are discarded; their note-offs still
    // go through.
    const bool notesPlayedWhileStopped = uiNotes.takeStoppedMark();
    // The meters hold what sounded since the engine's last reset: a reset of silence fades nothing.
    const bool soundedLastBlock = peakLeft.load (std::memory_order_relaxed) > 0.0f || peakRight.load (std::memory_order_relaxed) > 0.0f;

    // exchange clears the request, so each request is handled in exactly one block.
    const bool reset = resetRequested.exchange (false);
    // Another sound restored over ringing notes replaces them as a program change does; over
    // silence it has nothing to fade, and it plays from this block as any restore does.
    const bool newSoundOverRinging = newSoundRequested.exchange (false) && soundedLastBlock;
    if (reset || newSoundOverRinging)
        beginSilencing (soundedLastBlock);

    const auto& arp = blockSnapshot.arp;
    const double tempo = blockTempo();
    // While silencing, new parameters, UI notes and carried MIDI are all held back until the block
    // after the fade.
    if (! silencing)
    {
        // While the old sound fades, the engine keeps its parameters: the new ones would reach
        // its ringing notes for those few milliseconds as a jump.
        engine.setParams (blockSnapshot);
        engine.setPitchBend (uiPitchBend.load (std::memory_order_relaxed));
        arpeggiator.updateForBlock (arp.enabled, arp.latch, *this);

        // UI notes always play on channel 1; notes outside 0..127 are skipped.
        for (UiNoteMailbox::Request request; uiNotes.take (request);)
        {
            if (request.note < 0 || request.note > 127 || (request.noteOn && notesPlayedWhileStopped))
                continue;
            if (! request.noteOn)
                arpeggiator.handleNoteOff (request.note, 1, arp, *this);
            else if (arp.enabled)
                arpeggiator.addHeldNote (request.note, request.velocity, 1, arp.latch, *this);
            else
                dispatchNoteEvent (noteEvent (true, request.note, request.velocity, 1));
        }

        // Held messages play at the start of the block. Once one of them starts a reset, the
        // messages after it return false and stay held for the next replay. The one exception is a
        // repeated All Sound Off, which returns true and is dropped.
        carriedMidi.replay ([this, soundedLastBlock] (const uint8_t* data, int size) {
            if (silencing)
                return isAllSoundOff (data, size); // one reset at a time: a repeated All Sound Off is done by it
            dispatchMidi (juce::MidiMessage (data, size, 0.0));
            if (std::exchange (allSoundOffPending, false))
                beginSilencing (soundedLastBlock);
            return true;
        });
    }

    const int channelCount = buffer.getNumChannels();
    // With one output channel, outR falls back to outL and is written only once; with no output
    // channel nothing is written.
    float* outL = outputChannels > 0 && channelCount > 0 ? buffer.getWritePointer (0) : nullptr;
    float* outR = outputChannels > 1 && channelCount > 1 ? buffer.getWritePointer (1) : outL;
    const float* inL = inputChannels > 0 && channelCount > 0 ? buffer.getReadPointer (0) : nullptr;
    // Mono input feeds both engine inputs; with no input channel both read as 0.
    const float* inR = inputChannels > 1 && channelCount > 1 ? buffer.getReadPointer (1) : inL;

    float peakL = 0.0f, peakR = 0.0f;
    // Events are walked alongside the samples: every event at or before sample i is handled before
    // sample i is rendered.
    auto event = midi.cbegin();
    const auto end = midi.cend();
    for (int i = 0; i < n; ++i)
    {
        for (; event != end && (*event).samplePosition <= i; ++event)
        {
            if (silencing)
            {
                holdMidiEvent (*event);
                continue;
            }
            dispatchMidiEvent (*event);
            if (std::exchange (allSoundOffPending, false))
            {
                // Anything already output in this block counts as sounding, so an All Sound Off in
                // mid-block fades ringing notes.
                beginSilencing (soundedLastBlock || peakL > 0.0f || peakR > 0.0f);
                // With no fade, the meters restart from zero so that they report only the silence
                // after the reset.
                if (silenceFadeLeft == 0)
                    peakL = peakR = 0.0f;
            }
        }

        // The input is read before the output is written: they may share a channel.
        const float l = inL != nullptr ? inL[i] : 0.0f;
        const float r = inR != nullptr ? inR[i] : 0.0f;
        float yl = 0.0f, yr = 0.0f;
        bool fadeEnds = false;
        // While silencing with no fade left, nothing is rendered and the output stays 0.
        if (! silencing)
        {
            if (arp.enabled)
            {
                arpeggiator.processSample (arp, tempo, *this);
                engine.arpStepDisplay = arpeggiator.playingStep;
            }
            else
            {
                engine.arpStepDisplay = -1;
            }
            engine.renderSample (l, r, yl, yr);
        }
        else if (silenceFadeLeft > 0)
        {
            engine.renderSample (l, r, yl, yr);
            // A half cosine from 1 to exactly 0 at the fade's last sample.
            const int done = silenceFadeLength - --silenceFadeLeft;
            const auto gain = static_cast<float> (0.5 * (1.0 + std::cos (kPi * done / silenceFadeLength)));
            yl *= gain;
            yr *= gain;
            fadeEnds = silenceFadeLeft == 0;
        }
        peakL = std::max (peakL, std::abs (yl));
        peakR = std::max (peakR, std::abs (yr));
        if (outL != nullptr)
            outL[i] = yl;
        if (outR != nullptr && outR != outL)
            outR[i] = yr;

        // The reset comes after the last faded sample is written; the rest of the block stays
        // silent.
        if (fadeEnds)
        {
            completeReset();
            peakL = peakR = 0.0f;
        }
    }
    // Silencing ends only at the block's end; the MIDI held meanwhile plays from the next block
    // through carriedMidi.
    if (silencing && silenceFadeLeft == 0)
        silencing = false;
    peakLeft.store (peakL, std::memory_order_relaxed);
    peakRight.store (peakR, std::memory_order_relaxed);

    // Channels beyond the stereo pair are cleared, so no input passes through them.
    for (int ch = 2; ch < channelCount; ++ch)
        buffer.clear (ch, 0, n);
}

// Uses the arpeggiator's own bpm unless the arpeggiator is enabled and synced and the host reports
// a tempo strictly between 20 and 350. For example, a synced host at 120 replaces it, while a host
// at 400 leaves it.
double TinarEngineProcessor::blockTempo()
{
    const auto& arp = blockSnapshot.arp;
    double tempo = arp.bpm;
    if (! (arp.enabled && arp.sync))
        return tempo;
    auto* head = getPlayHead();
    if (head == nullptr)
        return tempo;
    if (const auto position = head->getPosition())
        if (const auto bpm = position->getBpm())
            if (*bpm > kMinHostTempo && *bpm < kMaxHostTempo)
                tempo = *bpm;
    return tempo;
}

void TinarEngineProcessor::dispatchNoteEvent (const ArpEvent& event)
{
    // The engine gets the raw channel; the display tables use the channel clamped to 1..16 and
    // only notes below 128.
    const int channel = std::clamp (event.channel, 1, 16);
    const bool onTable = event.note < 128;
    if (event.noteOn)
    {
        engine.noteOn (event.note, static_cast<double> (event.velocity), event.channel);
        lastNoteByChannel[static_cast<size_t> (channel - 1)].store (event.note, std::memory_order_relaxed);
        if (onTable)
        {
            noteVelocities[static_cast<size_t> (event.note)].store (event.velocity, std::memory_order_relaxed);
            notePressures[static_cast<size_t> (event.note)].store (0.0f, std::memory_order_relaxed);
        }
        lastVelocity.store (event.velocity, std::memory_order_relaxed);
        ++noteOnCounter;
        return;
    }

    engine.noteOff (event.note, event.channel);
    auto& last = lastNoteByChannel[static_cast<size_t> (channel - 1)];
    // Clears the channel's last note only when it is this note, so a later note on the same
    // channel stays shown.
    if (last.load (std::memory_order_relaxed) == event.note)
        last.store (-1, std::memory_order_relaxed);
    if (onTable)
    {
        noteVelocities[static_cast<size_t> (event.note)].store (0.0f, std::memory_order_relaxed);
        notePressures[static_cast<size_t> (event.note)].store (0.0f, std::memory_order_relaxed);
    }
}

void TinarEngineProcessor::dispatchMidiEvent (const juce::MidiMessageMetadata& event)
{
    if (event.numBytes <= 0 || event.data == nullptr)
        return;
    // System exclusive messages are read where they lie: a MidiMessage copy of a long one would allocate.
    if (event.data[0] == kSysExStart)
    {
        engine.applyTuningMessage (event.data, event.numBytes);
        return;
    }
    // Nothing else worth reading is longer than a channel message; longer events (SysEx
    // continuation packets, meta events) are skipped rather than copied, which would allocate.
    if (event.numBytes > kLongestChannelMessage)
        return;
    // Short messages fit the message's inline storage, so this copy allocates nothing.
    dispatchMidi (juce::MidiMessage (event.data, event.numBytes, event.samplePosition));
}

void TinarEngineProcessor::dispatchMidi (const juce::MidiMessage& message)
{
    // Messages without a channel count as channel 1.
    const int channel = std::clamp (message.getChannel() > 0 ? message.getChannel() : 1, 1, 16);

    if (message.isNoteOn())
    {
        const int note = message.getNoteNumber();
        if (note < 0 || note > 127)
            return;
        const float velocity = static_cast<float> (message.getVelocity()) / 127.0f;
        if (blockSnapshot.arp.enabled)
            arpeggiator.addHeldNote (note, velocity, channel, blockSnapshot.arp.latch, *this);
        else
            dispatchNoteEvent (noteEvent (true, note, velocity, channel));
        return;
    }
    if (message.isNoteOff())
    {
        // Note-offs always go to the arpeggiator, whether it is enabled or not.
        arpeggiator.handleNoteOff (message.getNoteNumber(), channel, blockSnapshot.arp, *this);
        return;
    }
    if (message.isSustainPedalOn() || message.isSustainPedalOff())
    {
        const bool down = message.isSustainPedalOn();
        engine.setSustain (down);
        arpeggiator.setSustain (down, blockSnapshot.arp, *this);
        return;
    }
    if (message.isAftertouch())
    {
        const int note = message.getNoteNumber();
        const double p = unitFrom7Bit (message.getAfterTouchValue());
        engine.setNotePressure (note, channel, p);
        if (note >= 0 && note <= 127)
            notePressures[static_cast<size_t> (note)].store (static_cast<float> (p), std::memory_order_relaxed);
        return;
    }
    if (message.isChannelPressure())
    {
        const float p = unitFrom7Bit (message.getChannelPressureValue());
        engine.setChannelPressure (channel, p);

        // With MPE on, pressure on a member channel shows on that channel's last note; otherwise
        // it shows on every note whose velocity is above kSoundingVelocity.
        if (readParameter (ParamIndex::mpeEnabled) > 0.5f && channel >= kFirstMpeMemberChannel)
        {
            const int last = lastNoteByChannel[static_cast<size_t> (channel - 1)].load (std::memory_order_relaxed);
            if (last >= 0 && last <= 127)
                notePressures[static_cast<size_t> (last)].store (p, std::memory_order_relaxed);
        }
        else
        {
            for (size_t k = 0; k < notePressures.size(); ++k)
                if (noteVelocities[k].load (std::memory_order_relaxed) > kSoundingVelocity)
                    notePressures[k].store (p, std::memory_order_relaxed);
        }
        return;
    }
    if (message.isPitchWheel())
    {
        // Pitch wheel values are 14-bit: 0 gives -1, 8192 gives 0 and 16383 gives about 0.99988.
        const double b = std::clamp ((message.getPitchWheelValue() - 8192) / 8192.0, -1.0, 1.0);
        // With MPE on, only channel 1 moves the shared bend the engine gets each block and at a
        // reset; member channels bend their own notes only.
        if (! (readParameter (ParamIndex::mpeEnabled) > 0.5f && channel > 1))
            uiPitchBend.store (static_cast<float> (b), std::memory_order_relaxed);
        engine.setChannelBend (channel, b);
        return;
    }
    if (message.isControllerOfType (kModWheelController))
    {
        const float w = unitFrom7Bit (message.getControllerValue());
        midiModWheel.store (w, std::memory_order_relaxed);
        // Kept both as the current value and as a pending value.
        pendingMidiModWheel.store (w, std::memory_order_relaxed);
        return;
    }
    if (message.isControllerOfType (kSlideController))
    {
        engine.setChannelSlide (channel, unitFrom7Bit (message.getControllerValue()));
        return;
    }
    if (message.isAllSoundOff())
    {
        // Whoever dispatched it starts the reset: it knows whether anything sounds.
        allSoundOffPending = true;
        return;
    }
    if (message.isAllNotesOff())
    {
        // Clears arpeggiated notes, engine notes and the display, without the fade or reset that
        // All Sound Off brings.
        arpeggiator.clear (*this);
        engine.allNotesOff();
        clearNoteDisplay();
    }
}

} // namespace tinar
