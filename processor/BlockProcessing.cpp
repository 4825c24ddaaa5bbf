// The audio callback: one snapshot per block, then MIDI, arpeggiator and engine sample by sample.
#include "processor/TinarEngineProcessor.h"

namespace tinar
{

namespace
{
constexpr int kSustainController = 64;
constexpr int kModWheelController = 1;
constexpr int kSlideController = 74;
constexpr int kFirstMpeMemberChannel = 2;

float unitFrom7Bit (int value) noexcept
{
    return std::clamp (static_cast<float> (value) / 127.0f, 0.0f, 1.0f);
}
} // namespace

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

    buildSoundParams (blockSnapshot);
    engine.setParams (blockSnapshot);
    engine.pitchBend = std::clamp (static_cast<double> (uiPitchBend.load (std::memory_order_relaxed)), -1.0, 1.0);

    if (resetRequested.exchange (false))
    {
        engine.reset();
        pendingUiNoteOn.store (-1);
        pendingUiNoteOff.store (-1);
        clearNoteDisplay();
        buffer.clear();
        peakLeft.store (0.0f, std::memory_order_relaxed);
        peakRight.store (0.0f, std::memory_order_relaxed);
        return;
    }

    // Editor notes reach the engine once note handling joins; until then they are taken and dropped.
    pendingUiNoteOn.exchange (-1);
    pendingUiNoteOff.exchange (-1);

    const int channelCount = buffer.getNumChannels();
    float* outL = outputChannels > 0 && channelCount > 0 ? buffer.getWritePointer (0) : nullptr;
    float* outR = outputChannels > 1 && channelCount > 1 ? buffer.getWritePointer (1) : outL;
    const float* inL = inputChannels > 0 && channelCount > 0 ? buffer.getReadPointer (0) : nullptr;
    const float* inR = inputChannels > 1 && channelCount > 1 ? buffer.getReadPointer (1) : inL;

    float peakL = 0.0f, peakR = 0.0f;
    auto event = midi.cbegin();
    const auto end = midi.cend();
    for (int i = 0; i < n; ++i)
    {
        for (; event != end && (*event).samplePosition <= i; ++event)
            dispatchMidi ((*event).getMessage());

        engine.arpStepDisplay = -1;

        // The input is read before the output is written: they may share a channel.
        const float l = inL != nullptr ? inL[i] : 0.0f;
        const float r = inR != nullptr ? inR[i] : 0.0f;
        float yl = 0.0f, yr = 0.0f;
        engine.renderSample (l, r, yl, yr);
        peakL = std::max (peakL, std::abs (yl));
        peakR = std::max (peakR, std::abs (yr));
        if (outL != nullptr)
            outL[i] = yl;
        if (outR != nullptr && outR != outL)
            outR[i] = yr;
    }
    peakLeft.store (peakL, std::memory_order_relaxed);
    peakRight.store (peakR, std::memory_order_relaxed);

    for (int ch = 2; ch < channelCount; ++ch)
        buffer.clear (ch, 0, n);
}

void TinarEngineProcessor::dispatchMidi (const juce::MidiMessage& message)
{
    const int channel = std::clamp (message.getChannel() > 0 ? message.getChannel() : 1, 1, 16);
    const bool mpe = engine.params.mpeEnabled;
    const bool mpeMember = mpe && channel >= kFirstMpeMemberChannel;

    if (message.isController() && message.getControllerNumber() == kModWheelController)
    {
        const float w = unitFrom7Bit (message.getControllerValue());
        midiModWheel.store (w, std::memory_order_relaxed);
        pendingMidiModWheel.store (w, std::memory_order_relaxed);
        return;
    }
    if (message.isPitchWheel())
    {
        const double b = std::clamp ((message.getPitchWheelValue() - 8192) / 8192.0, -1.0, 1.0);
        const bool mpeParameterOn = readParameter (ParamIndex::mpeEnabled) > 0.5f;
        if (! (mpeParameterOn && channel > 1))
            uiPitchBend.store (static_cast<float> (b), std::memory_order_relaxed);
        if (mpeMember)
        {
            const double semis = b * std::clamp (engine.params.mpePitchRange, 1.0, 48.0);
            engine.channelBendSemis[channel - 1] = semis;
            for (auto& voice : engine.voices)
                if (voice.active && voice.channel == channel)
                {
                    voice.mpeBendTarget = std::clamp (semis, -48.0, 48.0);
                    voice.mpeActive = true;
                }
        }
        else
        {
            engine.pitchBend = b;
        }
        return;
    }
    juce::ignoreUnused (kSustainController, kSlideController);
}

} // namespace tinar
