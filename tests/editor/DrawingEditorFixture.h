// Shared set-up of the drawing-editor tests: a prepared processor, its audio, and host notices.
#pragma once

#include "EditorTestHarness.h"

#include "editor/TinarLookAndFeel.h"
#include "processor/TinarEngineProcessor.h"

#include "common/AudioAnalysis.h"

namespace tinar::test
{

/** Counts the host notices that state outside the parameters changed. */
struct StateNoticeLog : juce::AudioProcessorListener
{
    explicit StateNoticeLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~StateNoticeLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++notices;
    }

    juce::AudioProcessor& processor;
    int notices = 0;
};

/** Marks the window iconic the way a window manager does, so its peer reports itself minimised. */
void setWindowIconic (juce::Component& topLevel, bool iconic);

class DrawingEditorTest : public EditorTest
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256; // one display record per block

    DrawingEditorTest() { processor->prepareToPlay (sampleRate, blockSize); }
    ~DrawingEditorTest() override { processor->releaseResources(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->getValueTreeState().getParameter (id); }
    void setPlain (const char* id, float v) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (v)); }
    float raw (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    /** Renders `samples` (whole blocks) and returns the left channel; `midi` lands at the first block's start. */
    Signal render (int samples, const juce::MidiBuffer& midi = {})
    {
        Signal out;
        out.reserve (static_cast<size_t> (samples));
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < samples; done += blockSize)
        {
            buffer.clear();
            juce::MidiBuffer events;
            if (done == 0)
                events = midi;
            processor->processBlock (buffer, events);
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }

    static juce::MidiBuffer noteOn (int note, float velocity = 0.8f)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
        return midi;
    }

    /** A second instance restored from this one's host state. */
    std::unique_ptr<TinarEngineProcessor> restoredCopy()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto copy = std::make_unique<TinarEngineProcessor>();
        copy->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        return copy;
    }

    std::unique_ptr<TinarEngineProcessor> processor = std::make_unique<TinarEngineProcessor>();
    TinarLookAndFeel lookAndFeel;
    Stage stage;
};

} // namespace tinar::test
