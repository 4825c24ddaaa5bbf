// Loads the built VST3 bundle through JUCE's VST3 hosting and checks it as a host sees it.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostEditorSupport.h"
#include "HostSupport.h"
#include "common/AudioAnalysis.h"
#include "common/Deadline.h"
#include "presets/FactoryPreset.h"
#include "engine/Enumerations.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include <sys/stat.h>

namespace
{
juce::String bundlePath;
juce::File renderDirectory; // where listening renders go; empty when not given
juce::File freshHome;       // the empty home given by --fresh-home

struct HostedPlugin
{
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    HostedPlugin()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat vst3;
        vst3.findAllTypesForFile (found, bundlePath);
        if (found.isEmpty())
            return;
        description = *found[0];
        juce::String error;
        instance = formats.createPluginInstance (description, 48000.0, 512, error);
    }

    /** The plug-in's own parameters: everything before the client's bypass, program and MIDI CC parameters. */
    juce::Array<juce::AudioProcessorParameter*> ownParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> own;
        for (auto* p : instance->getParameters())
        {
            const auto name = p->getName (100);
            if (name == "Bypass" || name == "Program" || name.startsWith ("MIDI CC"))
                continue;
            own.add (p);
        }
        return own;
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* p : ownParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }
};

// Lets the plug-in's own message thread deliver queued parameter changes; true once the condition holds.
using tinar::test::host::pumpUntil;

using tinar::test::host::componentChunk;
using tinar::test::host::stateXml;

double paramValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    return -1.0;
}

HostedPlugin& plugin()
{
    static HostedPlugin hosted;
    return hosted;
}

// Names and plain defaults of a few parameters spread over the layout, read back through the host.
struct NamedDefault
{
    int index;
    const char* name;
    const char* defaultText;
};

constexpr double kHostRate = 48000.0;
constexpr int kHostBlock = 512;

/** Equal-tempered frequency of a MIDI note at A4 = 440 Hz. */
double equalTemperedHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

/** A transport that reports a fixed tempo (or none) and counts the samples it has played. */
struct HostTransport final : juce::AudioPlayHead
{
    std::optional<double> bpm;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (samplePosition);
        info.setIsPlaying (true);
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }
};

/** A MIDI message due at a sample counted from the start of one render call. */
struct TimedMessage
{
    int at;
    juce::MidiMessage message;
};

/** Both output channels of one render. */
struct StereoRender
{
    tinar::test::Signal left, right;
};

/** A freshly loaded, prepared instance that renders audio in host-sized blocks. */
struct PlayingPlugin
{
    HostedPlugin hosted;
    HostTransport transport;

    PlayingPlugin()
    {
        if (hosted.instance == nullptr)
            return;
        hosted.instance->setPlayHead (&transport);
        hosted.instance->prepareToPlay (kHostRate, kHostBlock);
    }

    ~PlayingPlugin()
    {
        if (hosted.instance != nullptr)
            hosted.instance->releaseResources();
    }

    bool loaded() const { return hosted.instance != nullptr; }

    /** Sets a parameter from its display text, as a host's text entry does; false if the name is
        unknown or the plug-in does not read the text back as that value. */
    bool set (const juce::String& name, const juce::String& text)
    {
        auto* param = hosted.parameterNamed (name);
        if (param == nullptr)
            return false;
        const float value = param->getValueForText (text);
        param->setValueNotifyingHost (value);
        const auto shown = param->getText (value, 100);
        return text.containsOnly ("-0123456789.") ? std::abs (shown.getDoubleValue() - text.getDoubleValue()) < 1e-6
                                                  : shown == text;
    }

    /** Renders numSamples with the messages at their sample positions; the host's blocks stay 512 long. */
    StereoRender render (int numSamples, const std::vector<TimedMessage>& messages = {})
    {
        StereoRender out;
        out.left.reserve (static_cast<size_t> (numSamples));
        out.right.reserve (static_cast<size_t> (numSamples));
        juce::AudioBuffer<float> buffer (2, kHostBlock);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += kHostBlock)
        {
            const int n = std::min (kHostBlock, numSamples - start);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            midi.clear();
            for (const auto& m : messages)
                if (m.at >= start && m.at < start + n)
                    midi.addEvent (m.message, m.at - start);
            hosted.instance->processBlock (buffer, midi);
            transport.samplePosition += n;
            for (int i = 0; i < n; ++i)
            {
                out.left.push_back (buffer.getSample (0, i));
                out.right.push_back (buffer.getSample (1, i));
            }
        }
        return out;
    }
};

tinar::test::Signal slice (const tinar::test::Signal& x, size_t from, size_t length)
{
    from = std::min (from, x.size());
    length = std::min (length, x.size() - from);
    return tinar::test::Signal (x.begin() + static_cast<std::ptrdiff_t> (from),
                                x.begin() + static_cast<std::ptrdiff_t> (from + length));
}

juce::MidiMessage noteOn (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity));
}

juce::MidiMessage noteOff (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}
} // namespace

TEST (Vst3Host, IdentityAndBuses)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr) << "could not load " << bundlePath;
    EXPECT_EQ (p.description.name, "Kivra Tinar");
    EXPECT_EQ (p.description.manufacturerName, "Kivra Studio");
    EXPECT_EQ (p.description.version, TINAR_PROJECT_VERSION);
    EXPECT_TRUE (p.description.isInstrument);
    EXPECT_TRUE (p.description.category.contains ("Instrument"));
    EXPECT_TRUE (p.description.category.contains ("Synth"));

    auto& proc = *p.instance;
    ASSERT_EQ (proc.getBusCount (true), 1);
    ASSERT_EQ (proc.getBusCount (false), 1);
    EXPECT_EQ (proc.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (proc.getBus (true, 0)->getNumberOfChannels(), 2);
    EXPECT_EQ (proc.getBus (false, 0)->getNumberOfChannels(), 2);
    EXPECT_TRUE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_EQ (proc.getLatencySamples(), 0);
    EXPECT_NEAR (proc.getTailLengthSeconds(), 3.2, 1e-3);
}

TEST (Vst3Host, ParametersInLayoutOrderWithDefaults)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    const auto own = p.ownParameters();
    ASSERT_EQ (own.size(), 131);

    const NamedDefault samples[] = {
        { 0, "Harmonic Profile", "Steelpan 1:2:2:4" },
        { 18, "Decay (s)", "3.20" },
        { 35, "Modal Freeze", "Off" },
        { 67, "Tuning Scale", "12-TET (Standard)" },
        { 70, "MPE Mode", "On" },
        { 71, "MPE Bend Range", "+/-48 st" },
        { 92, "Delay Feedback", "0.380" },
        { 124, "Arp Division", "1/16" },
        { 130, "Arp Humanize", "0.250" },
    };
    for (const auto& s : samples)
    {
        SCOPED_TRACE (s.name);
        auto* param = own[s.index];
        EXPECT_EQ (param->getName (100), s.name);
        EXPECT_EQ (param->getText (param->getDefaultValue(), 100), s.defaultText);
        EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1e-6);
    }
}

TEST (Vst3Host, ProgramsAndProgramChange)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;
    ASSERT_EQ (proc.getNumPrograms(), 100);
    EXPECT_EQ (proc.getProgramName (0), "Steel Drum (Classic)");
    EXPECT_EQ (proc.getProgramName (8), "Tam-Tam Gong");
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (proc.getProgramName (i).isNotEmpty()) << i;
    EXPECT_EQ (proc.getCurrentProgram(), 0);

    proc.setCurrentProgram (8);
    EXPECT_EQ (proc.getCurrentProgram(), 8);
    // Tam-Tam Gong is built on profile 4 with a 10.5 s decay.
    // What the plug-in wrote into its parameters shows in the state it hands the host.
    const auto state = stateXml (proc);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (paramValue (*state, "profile"), 4.0);
    EXPECT_NEAR (paramValue (*state, "decaySec"), 10.5, 1e-4);
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Tam-Tam Gong");

    // The host's own view follows at once: it reads the program's values again before the change returns.
    auto* decay = p.parameterNamed ("Decay (s)");
    ASSERT_NE (decay, nullptr);
    EXPECT_EQ (decay->getCurrentValueAsText().getDoubleValue(), 10.5);
}

TEST (Vst3Host, StateRoundTripAndBadChunk)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;

    auto* decay = p.parameterNamed ("Decay (s)");
    auto* mode = p.parameterNamed ("Arp Mode");
    ASSERT_NE (decay, nullptr);
    ASSERT_NE (mode, nullptr);
    decay->setValueNotifyingHost (0.75f);
    mode->setValueNotifyingHost (1.0f);
    const float savedDecay = decay->getValue();

    juce::MemoryBlock saved;
    proc.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 8u);

    decay->setValueNotifyingHost (0.1f);
    mode->setValueNotifyingHost (0.0f);

    // An unreadable chunk changes nothing.
    const char garbage[] = "not a state chunk at all";
    proc.setStateInformation (garbage, static_cast<int> (sizeof (garbage)));
    EXPECT_NEAR (decay->getValue(), 0.1f, 1e-6);

    proc.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (decay->getValue(), savedDecay, 1e-4);
    EXPECT_EQ (mode->getCurrentValueAsText(), "Strum Down");
    EXPECT_EQ (proc.getCurrentProgram(), 8);

    // Within the minute after a restore a host request for program 0 does not overwrite the restored sound.
    proc.setCurrentProgram (0);
    EXPECT_NEAR (decay->getValue(), savedDecay, 1e-4);
}

TEST (Vst3Host, MessageSideCallsFromTheHostThreadStayConsistent)
{
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;
    // The host's thread is not the plug-in's message thread: program changes and state calls
    // arriving here race the plug-in's own timers; they must neither crash nor tear.
    juce::MemoryBlock state;
    for (int round = 0; round < 40; ++round)
    {
        proc.setCurrentProgram (1 + (round % 20));
        proc.getStateInformation (state);
        proc.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (proc.getCurrentProgram(), 1 + (round % 20));
    }
}

//==============================================================================
// Playing through the VST3 interface: notes, offsets, bend, host tempo, silence.

TEST (Vst3Host, NotesSoundAtEqualTemperedPitch)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    // Humanize detunes each strike by up to a cent or two; off, the pitch is the tuning table's.
    ASSERT_TRUE (p.set ("Humanize", "0"));
    for (const int note : { 24, 33, 45, 57, 64, 69, 76, 81, 93, 105 })
    {
        SCOPED_TRACE (note);
        p.hosted.instance->reset();
        const auto r = p.render (static_cast<int> (3.0 * kHostRate), { { 0, noteOn (note, 80) } });
        ASSERT_TRUE (tinar::test::allFinite (r.left));
        // The quiet tail: the mallet's glide and the loudness-dependent stiffening (slowest to let
        // go in the bass) have settled by then.
        const auto tail = slice (r.left, static_cast<size_t> (2.0 * kHostRate), static_cast<size_t> (kHostRate));
        const double expected = equalTemperedHz (note);
        const double measured = tinar::test::dominantFrequencyHz (tail, kHostRate, 0.94 * expected, 1.06 * expected);
        EXPECT_NEAR (tinar::test::centsBetween (measured, expected), 0.0, 2.0) << measured << " Hz";
    }
}

TEST (Vst3Host, EventOffsetsAreHonoured)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    // Offsets inside the first block, on its edges and inside later blocks.
    for (const int at : { 0, 1, 137, kHostBlock - 1, kHostBlock, kHostBlock + 200, 3 * kHostBlock + 5 })
    {
        SCOPED_TRACE (at);
        p.hosted.instance->reset();
        const auto r = p.render (5 * kHostBlock, { { at, noteOn (64) } });
        EXPECT_EQ (tinar::test::firstIndexAbove (r.left, 0.0), at);
        EXPECT_EQ (tinar::test::firstIndexAbove (r.right, 0.0), at);
    }

    // A note-off at an offset ends the note there. Fresh instances render bit-identically, so
    // the release shows as the first sample where the two renders part. (Without a release time
    // a struck note rings on through its note-off.)
    const int offAt = 2 * kHostBlock + 300;
    PlayingPlugin heldPlugin, releasedPlugin;
    ASSERT_TRUE (heldPlugin.loaded() && releasedPlugin.loaded());
    ASSERT_TRUE (heldPlugin.set ("Release (s)", "0.1"));
    ASSERT_TRUE (releasedPlugin.set ("Release (s)", "0.1"));
    const auto held = heldPlugin.render (12 * kHostBlock, { { 0, noteOn (64) } });
    const auto released = releasedPlugin.render (12 * kHostBlock, { { 0, noteOn (64) }, { offAt, noteOff (64) } });
    long firstDifference = -1;
    for (size_t i = 0; i < held.left.size() && firstDifference < 0; ++i)
        if (held.left[i] != released.left[i])
            firstDifference = static_cast<long> (i);
    EXPECT_EQ (firstDifference, offAt);
    EXPECT_LT (tinar::test::rms (released.left, 10 * kHostBlock, kHostBlock),
               0.1 * tinar::test::rms (held.left, 10 * kHostBlock, kHostBlock));
}

/** The hosted parameter JUCE's VST3 client maps a MIDI controller of channel 1 to (129: pitch bend). */
juce::AudioProcessorParameter* midiControllerParameter (const HostedPlugin& hosted, int controller)
{
    const auto name = "MIDI CC 0|" + juce::String (controller);
    for (auto* param : hosted.instance->getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

TEST (Vst3Host, PitchBendThroughMidiControllerParametersMovesByTheBendRange)
{
    constexpr int kPitchBendController = 129;
    constexpr int kNote = 69;

    struct BendCase
    {
        const char* bendRange;
        int wheel;            // 14-bit pitch-wheel value, centre 8192
        bool asParameter;     // move the client's parameter directly instead of sending a MIDI message
    };
    const BendCase cases[] = {
        // 7 semitones, not 12: an unbent note's second mode sits an octave up and would pass for it.
        { "2", 16383, false }, { "2", 0, false }, { "2", 4096, false }, { "7", 16383, false }, { "2", 16383, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("range ") + c.bendRange + " wheel " + juce::String (c.wheel) + (c.asParameter ? " as parameter" : " as MIDI"));
        PlayingPlugin p;
        ASSERT_TRUE (p.loaded());
        ASSERT_TRUE (p.set ("Humanize", "0"));
        ASSERT_TRUE (p.set ("Bend Range", c.bendRange));
        auto* bendParameter = midiControllerParameter (p.hosted, kPitchBendController);
        ASSERT_NE (bendParameter, nullptr);

        // The host hands a pitch wheel to the plug-in as that parameter's change; the client turns
        // the normalised value back into a 14-bit wheel position (value x 16384, at most 16383).
        const double normalised = c.wheel / 16383.0;
        std::vector<TimedMessage> messages { { 0, noteOn (kNote, 80) } };
        if (c.asParameter)
            bendParameter->setValueNotifyingHost (static_cast<float> (normalised));
        else
            messages.insert (messages.begin(), { 0, juce::MidiMessage::pitchWheel (1, c.wheel) });
        const auto r = p.render (static_cast<int> (2.5 * kHostRate), messages);
        EXPECT_NEAR (bendParameter->getValue(), normalised, 1e-6);

        const int received = std::min (16383, static_cast<int> (normalised * 16384.0));
        const double semitones = juce::String (c.bendRange).getDoubleValue() * (received - 8192) / 8192.0;
        const double expected = equalTemperedHz (kNote + semitones);
        const auto tail = slice (r.left, static_cast<size_t> (1.5 * kHostRate), static_cast<size_t> (kHostRate));
        const double measured = tinar::test::dominantFrequencyHz (tail, kHostRate, 0.94 * expected, 1.06 * expected);
        EXPECT_NEAR (tinar::test::centsBetween (measured, expected), 0.0, 2.0) << measured << " Hz";
    }
}

/** Start samples of the strikes in x: 32-sample frames whose peak stands far above the 256 samples before. */
std::vector<long> strikeOnsets (const tinar::test::Signal& x)
{
    constexpr size_t kFrame = 32;
    constexpr size_t kLookBack = 256;
    constexpr size_t kDeadTime = 512; // one strike's rise spans a few frames
    constexpr double kRise = 4.0;
    constexpr double kFloor = 1.0e-4;
    auto peakOf = [&x] (size_t from, size_t n) {
        return tinar::test::peakAbs (tinar::test::Signal (x.begin() + static_cast<std::ptrdiff_t> (from),
                                                          x.begin() + static_cast<std::ptrdiff_t> (from + n)));
    };
    std::vector<long> onsets;
    if (tinar::test::firstIndexAbove (x, 0.0) == 0)
        onsets.push_back (0);
    for (size_t i = kLookBack; i + kFrame <= x.size(); i += kFrame)
    {
        const double now = peakOf (i, kFrame);
        if (now > kFloor && now > kRise * peakOf (i - kLookBack, kLookBack))
        {
            onsets.push_back (static_cast<long> (i));
            i += kDeadTime - kFrame;
        }
    }
    return onsets;
}

TEST (Vst3Host, HostTempoReachesTheArpeggiator)
{
    struct TempoCase
    {
        std::optional<double> hostBpm;
        const char* sync;
        double expectedBpm; // the arpeggiator's own tempo is 116 bpm
    };
    const TempoCase cases[] = {
        { 150.0, "On", 150.0 },
        { 96.0, "On", 96.0 },
        { 400.0, "On", 116.0 },     // outside the range a host tempo is believed
        { std::nullopt, "On", 116.0 },
        { 150.0, "Off", 116.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("host ") + (c.hostBpm ? juce::String (*c.hostBpm) : juce::String ("none")) + " sync " + c.sync);
        PlayingPlugin p;
        ASSERT_TRUE (p.loaded());
        ASSERT_TRUE (p.set ("Arp On", "On"));
        ASSERT_TRUE (p.set ("Arp Host Sync", c.sync));
        ASSERT_TRUE (p.set ("Arp BPM", "116"));
        ASSERT_TRUE (p.set ("Arp Humanize", "0"));
        ASSERT_TRUE (p.set ("Decay (s)", "0.15")); // each step's strike stands clear of the last
        p.transport.bpm = c.hostBpm;

        // One held key: the default 1/16 division re-strikes it every quarter beat.
        const auto r = p.render (static_cast<int> (kHostRate), { { 0, noteOn (60) } });
        const double stepSamples = 60.0 / c.expectedBpm * 0.25 * kHostRate;
        const auto onsets = strikeOnsets (r.left);
        ASSERT_GE (onsets.size(), 5u);
        EXPECT_EQ (onsets.front(), 0);
        for (size_t k = 1; k < onsets.size(); ++k)
            EXPECT_NEAR (static_cast<double> (onsets[k]), static_cast<double> (k) * stepSamples, 48.0) << "strike " << k;
        EXPECT_EQ (onsets.size(), static_cast<size_t> (std::ceil ((kHostRate - 48.0) / stepSamples)));
    }
}

TEST (Vst3Host, SilenceReturnsAfterAllNotesEnd)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    constexpr int kSustainPedal = 64;
    const int releaseAt = static_cast<int> (0.5 * kHostRate);
    const int pedalUpAt = static_cast<int> (0.8 * kHostRate);
    // A chord held past its keys by the pedal (a controller the host passes as the client's parameter).
    std::vector<TimedMessage> messages { { 0, juce::MidiMessage::controllerEvent (1, kSustainPedal, 127) } };
    for (const int note : { 48, 55, 60, 64, 67, 72 })
    {
        messages.push_back ({ 0, noteOn (note, 120) });
        messages.push_back ({ releaseAt, noteOff (note) });
    }
    messages.push_back ({ pedalUpAt, juce::MidiMessage::controllerEvent (1, kSustainPedal, 0) });

    const auto r = p.render (static_cast<int> (12.0 * kHostRate), messages);
    ASSERT_TRUE (tinar::test::allFinite (r.left));
    ASSERT_TRUE (tinar::test::allFinite (r.right));
    // Still sounding while the pedal holds the released keys.
    EXPECT_GT (tinar::test::rms (r.left, static_cast<size_t> (releaseAt + 4800), 4800), 1.0e-3);
    // Then the voices and every stage's tail die away to exact silence.
    const auto last = static_cast<size_t> (11.0 * kHostRate);
    EXPECT_TRUE (tinar::test::isExactSilence (slice (r.left, last, static_cast<size_t> (kHostRate))));
    EXPECT_TRUE (tinar::test::isExactSilence (slice (r.right, last, static_cast<size_t> (kHostRate))));
}

//==============================================================================
// Every instrument profile, played low, in the middle and high, with renders to listen to.

/** Writes a stereo render as a 48 kHz, 24-bit WAV file; false if the file cannot be written. */
bool writeWav (const juce::File& file, const StereoRender& render)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kHostRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now

    const int n = static_cast<int> (render.left.size());
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
    {
        buffer.setSample (0, i, static_cast<float> (render.left[static_cast<size_t> (i)]));
        buffer.setSample (1, i, static_cast<float> (render.right[static_cast<size_t> (i)]));
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

TEST (Vst3Host, EveryProfileSoundsLowMiddleAndHigh)
{
    constexpr int kProfiles = 16;
    constexpr int kNotes[] = { 36, 60, 96 };
    // The engine clips at 0.98; the host receives that as the nearest float.
    constexpr double kBound = static_cast<double> (0.98f);
    const int length = static_cast<int> (2.0 * kHostRate);
    const int releaseAt = static_cast<int> (1.5 * kHostRate);

    const bool writeRenders = renderDirectory != juce::File();
    if (writeRenders)
        ASSERT_TRUE (renderDirectory.createDirectory().wasOk()) << renderDirectory.getFullPathName();

    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    ASSERT_TRUE (p.set ("Release (s)", "0.3"));
    auto* profile = p.hosted.parameterNamed ("Harmonic Profile");
    ASSERT_NE (profile, nullptr);
    for (int index = 0; index < kProfiles; ++index)
    {
        profile->setValueNotifyingHost (static_cast<float> (index) / static_cast<float> (kProfiles - 1));
        const auto name = profile->getCurrentValueAsText();
        for (const int note : kNotes)
        {
            SCOPED_TRACE ("profile " + juce::String (index) + " (" + name + ") note " + juce::String (note));
            p.hosted.instance->reset(); // no tail of the last render
            const auto r = p.render (length, { { 0, noteOn (note, 127) }, { releaseAt, noteOff (note) } });
            for (const auto* channel : { &r.left, &r.right })
            {
                ASSERT_TRUE (tinar::test::allFinite (*channel));
                EXPECT_LE (tinar::test::peakAbs (*channel), kBound);
                EXPECT_GT (tinar::test::rms (*channel, 0, static_cast<size_t> (0.5 * kHostRate)), 1.0e-3);
            }
            if (writeRenders)
            {
                const auto file = renderDirectory.getChildFile (juce::String::formatted ("profile-%02d-note-%03d.wav", index, note));
                EXPECT_TRUE (writeWav (file, r)) << file.getFullPathName();
            }
        }
    }
}

//==============================================================================
// Program changes as a host makes them: against the compiled factory table.

/** The plain value that loading program `index` gives each written parameter, by layout position. */
std::array<double, tinar::kNumParameters> presetValues (int index)
{
    const auto& preset = tinar::getFactoryPresets()[static_cast<size_t> (index)];
    std::array<double, tinar::kNumParameters> values {};
    auto sound = preset.sound;
    tinar::forEachParameterField (sound, [&values] (int i, auto& member) { values[static_cast<size_t> (i)] = static_cast<double> (member); });
    values[tinar::ParamIndex::modWheel] = sound.modWheel;
    values[tinar::ParamIndex::tuningScale] = preset.tuningScale;
    values[tinar::ParamIndex::tuningRefHz] = preset.tuningRefHz;
    values[tinar::ParamIndex::tuningRoot] = preset.tuningRoot;
    return values;
}

bool isWrittenByALoad (int i)
{
    return i != tinar::ParamIndex::fxHqMode && i != tinar::ParamIndex::mpeEnabled && i != tinar::ParamIndex::mpePitchRange;
}

float normalisedOf (int i, double plain)
{
    const auto& spec = tinar::kParameterSpecs[i];
    juce::NormalisableRange<float> range (static_cast<float> (spec.start), static_cast<float> (spec.end),
                                         static_cast<float> (spec.interval), static_cast<float> (spec.skew));
    return range.convertTo0to1 (static_cast<float> (plain));
}

std::vector<double> listOf (const juce::String& text)
{
    std::vector<double> values;
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (piece.getDoubleValue());
    return values;
}

/** The chunk's five step lists hold the record's arrays: three decimals, ratchet counts as they are (98 keeps its 4s). */
void expectRecordArrays (const juce::XmlElement& state, const tinar::SoundParams& sound)
{
    const auto expectList = [&state] (const char* key, const auto& steps) {
        const auto stored = listOf (state.getStringAttribute (key));
        ASSERT_EQ (stored.size(), 16u) << key;
        for (size_t s = 0; s < 16; ++s)
            EXPECT_NEAR (stored[s], static_cast<double> (steps[s]), 5.0e-4) << key << " step " << s + 1;
    };
    expectList ("lfo1Curve", sound.lfo1.curve);
    expectList ("lfo2Curve", sound.lfo2.curve);
    expectList ("additiveBars", sound.model.additiveBars);
    expectList ("arpStepVel", sound.arp.stepVel);
    expectList ("arpStepRatchet", sound.arp.stepRatchet);
}

/** Counts every change notice the host receives from the plug-in (from whichever thread). */
struct ChangeCounter final : juce::AudioProcessorListener
{
    std::atomic<int> changes { 0 };
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged || details.nonParameterStateChanged)
            ++changes;
    }
};

TEST (Vst3Host, ProgramChangeWithoutAnEditorReachesTheChunkAndTheHostsView)
{
    // Programs that cover a long decay, a scale, strings, FM with modulation, another scale and
    // the step lane with its ratchet count of 4.
    constexpr int kPrograms[] = { 2, 7, 14, 23, 49, 55, 62, 66, 67, 98 };
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr);
    auto& proc = *hosted.instance;
    ChangeCounter counter;
    proc.addListener (&counter);
    const auto own = hosted.ownParameters();
    ASSERT_EQ (own.size(), tinar::kNumParameters);

    for (const int program : kPrograms)
    {
        SCOPED_TRACE ("program " + juce::String (program));
        const int noticesBefore = counter.changes.load();
        proc.setCurrentProgram (program);
        EXPECT_EQ (proc.getCurrentProgram(), program);

        const auto values = presetValues (program);
        const auto state = stateXml (proc);
        ASSERT_NE (state, nullptr);
        for (int i = 0; i < tinar::kNumParameters; ++i)
            if (isWrittenByALoad (i))
                EXPECT_NEAR (paramValue (*state, tinar::kParameterIds[i]), values[static_cast<size_t> (i)],
                             1.0e-4 * std::max (1.0, std::abs (values[static_cast<size_t> (i)])))
                    << tinar::kParameterIds[i];

        expectRecordArrays (*state, tinar::getFactoryPresets()[static_cast<size_t> (program)].sound);

        // The host's own view of every parameter follows, and it hears that the program changed.
        // The host runs its loop meanwhile (pumpUntil), as it does between a user's actions.
        int stale = 0;
        const bool followed = pumpUntil ([&] {
            stale = 0;
            for (int i = 0; i < tinar::kNumParameters; ++i)
                if (isWrittenByALoad (i)
                    && std::abs (own[i]->getValue() - normalisedOf (i, values[static_cast<size_t> (i)])) > 1.0e-4f)
                    ++stale;
            return stale == 0 && counter.changes.load() > noticesBefore;
        });
        EXPECT_TRUE (followed) << stale << " parameters stale on the host's side, "
                               << counter.changes.load() - noticesBefore << " notices";
    }
    proc.removeListener (&counter);
}

TEST (Vst3Host, ANoteSentWithAProgramChangePlaysFromTheNextBlock)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    p.hosted.instance->setCurrentProgram (10);
    const auto first = p.render (kHostBlock, { { 0, noteOn (60, 100) } });
    EXPECT_EQ (tinar::test::peakAbs (first.left), 0.0);
    const auto next = p.render (kHostBlock);
    EXPECT_GT (tinar::test::peakAbs (next.left), 1.0e-3);
}

TEST (Vst3Host, SlendroPresetPlaysOnItsScale)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    p.hosted.instance->setCurrentProgram (7);
    p.render (kHostBlock); // the load's silent block
    ASSERT_TRUE (p.set ("Humanize", "0"));
    // Five equal steps per octave, one per key, with A4 on 440 Hz.
    for (const int note : { 64, 69, 71 })
    {
        SCOPED_TRACE (note);
        p.hosted.instance->reset();
        const auto r = p.render (static_cast<int> (2.5 * kHostRate), { { 0, noteOn (note, 80) } });
        const auto tail = slice (r.left, static_cast<size_t> (1.5 * kHostRate), static_cast<size_t> (kHostRate));
        const double expected = 440.0 * std::exp2 ((note - 69) / 5.0);
        const double measured = tinar::test::dominantFrequencyHz (tail, kHostRate, 0.94 * expected, 1.06 * expected);
        EXPECT_NEAR (tinar::test::centsBetween (measured, expected), 0.0, 2.0) << measured << " Hz";
    }
}


// The state chunk as a host keeps it: exact restores, switch values, damaged chunks.

namespace
{
/** The hosting layer's state with the plug-in's chunk replaced by `chunk`. */
juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
{
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};
    auto* component = wrapper->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, out);
    return out;
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& proc)
{
    juce::MemoryBlock state;
    proc.getStateInformation (state);
    return state;
}

void restoreHostState (juce::AudioPluginInstance& proc, const juce::MemoryBlock& state)
{
    proc.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

juce::StringArray ratchetsIn (const juce::XmlElement& state)
{
    return juce::StringArray::fromTokens (state.getStringAttribute ("arpStepRatchet"), ",", "");
}
} // namespace

TEST (Vst3HostState, RestoreIntoAFreshInstanceIsExactAndPlaysTheSame)
{
    PlayingPlugin a;
    ASSERT_TRUE (a.loaded());
    a.hosted.instance->setCurrentProgram (12);
    ASSERT_TRUE (a.set ("Decay (s)", "4.5"));
    ASSERT_TRUE (a.set ("Release (s)", "0.25"));
    ASSERT_TRUE (a.set ("Bend Range", "7"));
    ASSERT_TRUE (a.set ("Arp Mode", "Converge"));
    ASSERT_TRUE (a.set ("Arp Mode", "Up")); // moved and back: the chunk still says what it holds
    a.hosted.parameterNamed ("Harmonic Profile")->setValueNotifyingHost (5.0f / 15.0f);
    const auto stateA = hostStateOf (*a.hosted.instance);
    const auto chunkA = componentChunk (stateA);
    ASSERT_GT (chunkA.getSize(), 8u);

    PlayingPlugin b;
    ASSERT_TRUE (b.loaded());
    restoreHostState (*b.hosted.instance, stateA);
    EXPECT_EQ (b.hosted.instance->getCurrentProgram(), 12);
    EXPECT_TRUE (componentChunk (*b.hosted.instance) == chunkA) << "B's chunk differs from A's";

    // A host asking for program 0 right after opening the project keeps the restored sound.
    b.hosted.instance->setCurrentProgram (0);
    EXPECT_TRUE (componentChunk (*b.hosted.instance) == chunkA) << "program 0 replaced the restored sound";

    // After a block and a re-preparation both play a phrase sample for sample alike. The block
    // after A's program change only takes its reset request, so A runs one more: each has then
    // processed the same audio, which keeps the engine's noise sources in step.
    std::vector<TimedMessage> phrase;
    int at = 0;
    for (const int note : { 48, 60, 64, 67, 72, 55 })
    {
        phrase.push_back ({ at, noteOn (note, 70 + note / 2) });
        phrase.push_back ({ at + 9000, noteOff (note) });
        at += 5003;
    }
    StereoRender renders[2];
    int k = 0;
    for (auto* player : { &a, &b })
    {
        const auto first = player->render (player == &a ? 2 * kHostBlock : kHostBlock);
        if (player == &a)
            EXPECT_TRUE (tinar::test::isExactSilence (slice (first.left, 0, kHostBlock)));
        player->hosted.instance->releaseResources();
        player->hosted.instance->prepareToPlay (kHostRate, kHostBlock);
        renders[k++] = player->render (static_cast<int> (1.5 * kHostRate), phrase);
    }
    ASSERT_GT (tinar::test::rms (renders[0].left, 0, renders[0].left.size()), 1.0e-3);
    EXPECT_TRUE (renders[0].left == renders[1].left);
    EXPECT_TRUE (renders[0].right == renders[1].right);
}

TEST (Vst3HostState, RatchetCountFourReturnsAsThree)
{
    HostedPlugin a, b;
    ASSERT_NE (a.instance, nullptr);
    ASSERT_NE (b.instance, nullptr);
    a.instance->setCurrentProgram (98);
    const auto saved = stateXml (*a.instance);
    ASSERT_NE (saved, nullptr);
    const auto before = ratchetsIn (*saved);
    ASSERT_EQ (before.size(), 16);
    EXPECT_EQ (before[6], "4");
    EXPECT_EQ (before[15], "4");

    restoreHostState (*b.instance, hostStateOf (*a.instance));
    const auto restored = stateXml (*b.instance);
    ASSERT_NE (restored, nullptr);
    const auto after = ratchetsIn (*restored);
    ASSERT_EQ (after.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (after[i], i == 6 || i == 15 ? juce::String ("3") : before[i]) << "step " << i + 1;
}

TEST (Vst3HostState, HostReadsBackTheSwitchValuesTheProcessorHolds)
{
    HostedPlugin reference, p;
    ASSERT_NE (reference.instance, nullptr);
    ASSERT_NE (p.instance, nullptr);
    const auto state = hostStateOf (*reference.instance);

    // Every switch left by the host between its two values: it reads off below 0.5, on above.
    int n = 0;
    for (const auto& spec : tinar::kParameterSpecs)
    {
        if (spec.kind != tinar::ParameterSpec::Kind::toggle)
            continue;
        auto* param = p.parameterNamed (spec.name);
        ASSERT_NE (param, nullptr) << spec.name;
        param->setValueNotifyingHost ((n++ % 2) == 0 ? 0.13f : 0.87f);
    }
    ASSERT_GT (n, 5);
    restoreHostState (*p.instance, state);

    const auto own = p.ownParameters(), referenceOwn = reference.ownParameters();
    ASSERT_EQ (own.size(), referenceOwn.size());
    for (int i = 0; i < own.size(); ++i)
        EXPECT_EQ (own[i]->getValue(), referenceOwn[i]->getValue()) << own[i]->getName (100);
    for (const auto& spec : tinar::kParameterSpecs)
        if (spec.kind == tinar::ParameterSpec::Kind::toggle)
            EXPECT_EQ (p.parameterNamed (spec.name)->getValue(), static_cast<float> (spec.defaultValue)) << spec.name;
}

TEST (Vst3HostState, EveryFlippedByteOfAChunkIsSurvived)
{
    HostedPlugin h;
    ASSERT_NE (h.instance, nullptr);
    auto& proc = *h.instance;
    proc.setCurrentProgram (3);
    const auto hostState = hostStateOf (proc);
    const auto chunk = componentChunk (hostState);
    ASSERT_GT (chunk.getSize(), 100u);
    // The client's own trailer, whose stored size it trusted, ends the chunk.
    ASSERT_TRUE (juce::String (static_cast<const char*> (chunk.getData()) + chunk.getSize() - 15, 15) == "JUCEPrivateData");

    int changed = 0;
    for (size_t i = 0; i < chunk.getSize(); ++i)
    {
        auto flipped = chunk;
        static_cast<uint8_t*> (flipped.getData())[i] ^= 0xff;
        restoreHostState (proc, withComponentChunk (hostState, flipped));
        // Either refused or restored: what the instance holds is the saved state.
        if (! (componentChunk (proc) == chunk))
        {
            ADD_FAILURE() << "byte " << i << " flipped changed the instance's state";
            restoreHostState (proc, hostState);
            if (++changed > 10)
                break;
        }
    }
}

TEST (Vst3HostState, AChunkWithAProcessingInstructionBeforeTextIsRefusedPromptly)
{
    HostedPlugin h;
    ASSERT_NE (h.instance, nullptr);
    auto& proc = *h.instance;
    proc.setCurrentProgram (3);
    const auto chunk = componentChunk (proc);
    ASSERT_GT (chunk.getSize(), 8u);

    // Program 3's chunk (magic, length, the XML, then what the client put after it) with the
    // instruction put in, inside the state the host holds for program 5.
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    ASSERT_LE (8 + length, chunk.getSize());
    auto text = std::string (bytes + 8, length);
    const auto end = text.find ("</TinarEngineState>");
    ASSERT_NE (end, std::string::npos);
    text.insert (end, "<?a?>x");
    juce::MemoryOutputStream hostile;
    hostile.write (bytes, 4);
    hostile.writeInt (static_cast<int> (text.size()));
    hostile.write (text.data(), text.size());
    hostile.write (bytes + 8 + length, chunk.getSize() - 8 - length);
    proc.setCurrentProgram (5);
    const auto hostState = hostStateOf (proc);
    const auto hostileState = withComponentChunk (hostState, hostile.getMemoryBlock());
    ASSERT_FALSE (hostileState.isEmpty());

    tinar::test::expectNoHang ("restoring the chunk", [&] { restoreHostState (proc, hostileState); });
    EXPECT_TRUE (componentChunk (proc) == componentChunk (hostState));
    EXPECT_EQ (proc.getCurrentProgram(), 5);
}

//==============================================================================
// Tuning as a host meets it: parameters acting without an editor, MIDI Tuning Standard messages,
// and tunings carried by a restored state.

namespace
{
constexpr double kNoteSpacingSeconds = 3.0;

/** The dominant frequency of one second of the left channel from `fromSeconds`, near `expected`. */
double pitchNear (const StereoRender& r, double fromSeconds, double expected)
{
    const auto part = slice (r.left, static_cast<size_t> (fromSeconds * kHostRate), static_cast<size_t> (kHostRate));
    return tinar::test::dominantFrequencyHz (part, kHostRate, 0.94 * expected, 1.06 * expected);
}

/** Plays each note for under three seconds, one after the other (a short release keeps them apart),
    and checks each against its expected frequency within half a cent: with humanize off the
    tail's pitch is the table's, and E4 of just intonation lies only 2 cents from 12-TET. */
void expectNotesAt (PlayingPlugin& p, const std::vector<std::pair<int, double>>& notes, const std::vector<TimedMessage>& before = {})
{
    std::vector<TimedMessage> messages = before;
    const int spacing = static_cast<int> (kNoteSpacingSeconds * kHostRate);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const int at = kHostBlock + static_cast<int> (i) * spacing;
        messages.push_back ({ at, noteOn (notes[i].first, 90) });
        messages.push_back ({ at + spacing - static_cast<int> (0.3 * kHostRate), noteOff (notes[i].first) });
    }
    const auto r = p.render (kHostBlock + static_cast<int> (notes.size()) * spacing, messages);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const double start = static_cast<double> (kHostBlock) / kHostRate + static_cast<double> (i) * kNoteSpacingSeconds;
        const double measured = pitchNear (r, start + 1.4, notes[i].second);
        EXPECT_NEAR (tinar::test::centsBetween (measured, notes[i].second), 0.0, 0.5)
            << "note " << notes[i].first << ": " << measured << " Hz, expected " << notes[i].second;
    }
}

/** Humanize off (exact pitch) and a short release, so notes played in turn do not overlap. */
void prepareForPitch (PlayingPlugin& p)
{
    ASSERT_TRUE (p.set ("Humanize", "0"));
    ASSERT_TRUE (p.set ("Release (s)", "0.1"));
}

juce::MidiMessage sysEx (const std::vector<juce::uint8>& bytes)
{
    return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
}

/** Semitones above MIDI note 0 as a tuning entry: semitone, then a 14-bit fraction. */
std::array<juce::uint8, 3> tuningEntry (double semitones)
{
    const int whole = static_cast<int> (std::floor (semitones));
    const int fraction = std::min (16383, static_cast<int> (std::lround ((semitones - whole) * 16384.0)));
    return { static_cast<juce::uint8> (whole), static_cast<juce::uint8> (fraction >> 7), static_cast<juce::uint8> (fraction & 0x7F) };
}

double entryHz (const std::array<juce::uint8, 3>& e)
{
    return 440.0 * std::pow (2.0, (e[0] + ((e[1] << 7) | e[2]) / 16384.0 - 69.0) / 12.0);
}

/** The plug-in's own state document, changed by `edit` and handed back to the plug-in. */
template <typename Edit>
bool editComponentState (juce::AudioPluginInstance& proc, Edit edit)
{
    const auto hostState = hostStateOf (proc);
    auto state = stateXml (proc);
    if (state == nullptr)
        return false;
    edit (*state);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    const auto edited = withComponentChunk (hostState, chunk);
    if (edited.isEmpty())
        return false;
    restoreHostState (proc, edited);
    return true;
}
} // namespace

TEST (Vst3HostTuning, ScaleAndRootParametersActWithoutAnEditor)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    prepareForPitch (p);
    ASSERT_TRUE (p.set ("Tuning Scale", "Just Intonation 5L"));
    ASSERT_TRUE (p.set ("Tuning Root", "C"));
    p.render (kHostBlock); // the host delivers parameter changes with a block
    // No editor is open: the plug-in's own refresh on its message thread picks the change up, some
    // time later. Short strikes of C4 until it sounds on the new root, 264 Hz (16 cents above 12-TET).
    const int held = static_cast<int> (0.5 * kHostRate), ringOut = static_cast<int> (0.3 * kHostRate);
    const auto onset = static_cast<size_t> (0.1 * kHostRate); // the strike's transient, left out
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    double heard = 0.0;
    do
    {
        const auto probe = p.render (held + ringOut, { { 0, noteOn (60, 90) }, { held, noteOff (60) } });
        heard = tinar::test::dominantFrequencyHz (slice (probe.left, onset, static_cast<size_t> (held) - onset), kHostRate, 250.0, 280.0);
    } while (std::abs (tinar::test::centsBetween (heard, 264.0)) > 5.0 && juce::Time::getMillisecondCounterHiRes() < deadline);
    EXPECT_NEAR (tinar::test::centsBetween (heard, 264.0), 0.0, 5.0) << "C4 at " << heard << " Hz: the scale did not take effect";
    expectNotesAt (p, { { 64, 264.0 * 5.0 / 4.0 }, { 60, 264.0 } }); // E4 a just third (386.3 cents) above C4
}

TEST (Vst3HostTuning, SingleNoteChangeRetunesTheNextNoteOnly)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    prepareForPitch (p);
    const std::vector<juce::uint8> change { 0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 0x45, 0x40, 0x00, 0xF7 };
    const int changeAt = static_cast<int> (1.0 * kHostRate);
    const int retriggerAt = static_cast<int> (3.0 * kHostRate);
    const auto r = p.render (static_cast<int> (5.0 * kHostRate),
                             { { 0, noteOn (69, 90) }, { changeAt, sysEx (change) },
                               { retriggerAt - 4800, noteOff (69) }, { retriggerAt, noteOn (69, 90) } });
    const double quarterToneUp = 440.0 * std::pow (2.0, 0.5 / 12.0);
    // The sounding note keeps its pitch after the message; the next note-on takes the new one.
    EXPECT_NEAR (tinar::test::centsBetween (pitchNear (r, 1.5, 440.0), 440.0), 0.0, 2.0);
    EXPECT_NEAR (tinar::test::centsBetween (pitchNear (r, 4.0, quarterToneUp), quarterToneUp), 0.0, 2.0);
}

TEST (Vst3HostTuning, BulkDumpMovesNotesUntilAProgramChange)
{
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    prepareForPitch (p);
    const double offsets[] = { -0.4, -0.15, 0.0, 0.2, 0.45 }; // semitones, by key
    std::vector<juce::uint8> dump { 0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00 };
    dump.resize (dump.size() + 16, 0x20);
    std::vector<std::pair<int, double>> dumped;
    for (int k = 0; k < 128; ++k)
    {
        const auto e = tuningEntry (k + offsets[k % 5]);
        dump.insert (dump.end(), e.begin(), e.end());
        if (k == 57 || k == 64 || k == 69 || k == 76)
            dumped.push_back ({ k, entryHz (e) });
    }
    dump.insert (dump.end(), { 0x00, 0xF7 });
    expectNotesAt (p, dumped, { { 0, sysEx (dump) } });

    p.hosted.instance->setCurrentProgram (1); // a 12-TET program
    prepareForPitch (p);
    p.render (kHostBlock);
    expectNotesAt (p, { { 57, equalTemperedHz (57) }, { 64, equalTemperedHz (64) }, { 69, 440.0 }, { 76, equalTemperedHz (76) } });
}

TEST (Vst3HostTuning, RestoredStatesPlayTheirTunings)
{
    juce::MemoryBlock scl;
    ASSERT_TRUE (juce::File (juce::String (TINAR_TUNING_FILES_DIR)).getChildFile ("bom-crlf.scl").loadFileAsData (scl));
    const auto sclText = juce::String::fromUTF8 (static_cast<const char*> (scl.getData()) + 3, static_cast<int> (scl.getSize()) - 3);
    ASSERT_TRUE (sclText.startsWith ("! bom-crlf.scl"));

    const auto nineteen = [] (int key) { return 440.0 * std::pow (2.0, (key - 62 - 7) / 19.0); };
    // The committed scale: 100, 266.871 (7/6), 701.955, 968.826 cents and the octave; A4 is degree 9.
    const std::vector<double> cents { 100.0, 1200.0 * std::log2 (7.0 / 6.0), 1200.0 * std::log2 (1.5), 968.826, 1200.0 };
    const auto custom = [&cents] (int degree) { return 440.0 * std::pow (2.0, ((degree >= 1 ? cents[static_cast<size_t> (degree - 1)] : 0.0) - 1200.0 - cents[3]) / 1200.0); };

    struct Case
    {
        const char* what;
        const char* scale;
        const char* root;
        bool customScale;
        std::vector<std::pair<int, double>> notes;
    };
    const Case cases[] = {
        { "19-EDO root D", "19-EDO", "D", false, { { 62, nineteen (62) }, { 66, nineteen (66) }, { 73, nineteen (73) } } },
        { "Just Intonation", "Just Intonation 5L", "C", false, { { 60, 264.0 }, { 64, 330.0 }, { 67, 396.0 } } },
        { "committed custom scale", "12-TET (Standard)", "C", true, { { 62, custom (2) }, { 63, custom (3) }, { 64, custom (4) } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock state;
        {
            PlayingPlugin source;
            ASSERT_TRUE (source.loaded());
            prepareForPitch (source);
            ASSERT_TRUE (source.set ("Tuning Scale", c.scale));
            ASSERT_TRUE (source.set ("Tuning Root", c.root));
            source.render (kHostBlock);
            if (c.customScale)
                ASSERT_TRUE (editComponentState (*source.hosted.instance, [&sclText] (juce::XmlElement& xml) {
                    xml.setAttribute ("customSclText", sclText);
                    xml.setAttribute ("customScaleName", "bom-crlf");
                    for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
                        if (param->getStringAttribute ("id") == "tuningScale")
                            param->setAttribute ("value", 16);
                }));
            source.hosted.instance->getStateInformation (state);
        }
        PlayingPlugin restored;
        ASSERT_TRUE (restored.loaded());
        restored.hosted.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        restored.render (kHostBlock);
        expectNotesAt (restored, c.notes);
        if (c.customScale)
        {
            const auto xml = stateXml (*restored.hosted.instance);
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (paramValue (*xml, "tuningScale"), 16.0);
            EXPECT_EQ (xml->getStringAttribute ("customSclText"), sclText);
        }
    }
}

TEST (Vst3Host, EveryFactoryProgramWritesItsRecordIntoTheChunk)
{
    using namespace tinar;
    auto& p = plugin();
    ASSERT_NE (p.instance, nullptr);
    auto& proc = *p.instance;
    const auto& table = getFactoryPresets();

    // Program 0 last: after any load the guard that holds back a first request for it is gone.
    std::vector<int> programs;
    for (int i = 1; i < factoryPresetCount; ++i)
        programs.push_back (i);
    programs.push_back (0);
    for (const int program : programs)
    {
        const auto& preset = table[static_cast<size_t> (program)];
        SCOPED_TRACE (juce::String (program) + " " + preset.name);
        proc.setCurrentProgram (program);
        ASSERT_EQ (proc.getCurrentProgram(), program);
        const auto state = stateXml (proc);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("presetName"), juce::String (preset.name));

        const auto values = presetValues (program);
        for (int i = 0; i < kNumParameters; ++i)
            if (isWrittenByALoad (i))
                EXPECT_NEAR (paramValue (*state, kParameterIds[i]), values[static_cast<size_t> (i)], 1e-4) << kParameterIds[i];

        expectRecordArrays (*state, preset.sound);
    }
}

TEST (Vst3Host, HandpanArpFollowsTheHostTempo)
{
    // Program 85 runs its eighths at 96 bpm of its own; synced to a host at 90 they slow down.
    constexpr int program = 85;
    const auto& arp = tinar::getFactoryPresets()[program].sound.arp;
    ASSERT_TRUE (arp.sync);
    PlayingPlugin p;
    ASSERT_TRUE (p.loaded());
    p.hosted.instance->setCurrentProgram (program);
    ASSERT_EQ (p.hosted.instance->getCurrentProgram(), program);
    // Short strikes without echoes or jitter, so each step's onset stands clear.
    ASSERT_TRUE (p.set ("Decay (s)", "0.15"));
    ASSERT_TRUE (p.set ("Arp Humanize", "0"));
    ASSERT_TRUE (p.set ("Delay Mix", "0"));
    ASSERT_TRUE (p.set ("Space Mix", "0"));
    p.transport.bpm = 90.0;
    p.render (kHostBlock); // the block that takes the program's reset

    const int length = static_cast<int> (3.0 * kHostRate);
    const auto r = p.render (length, { { 0, noteOn (60) }, { 0, noteOn (64) }, { 0, noteOn (67) } });
    const auto onsets = strikeOnsets (r.left);
    ASSERT_FALSE (onsets.empty());

    // Swing lengthens the even steps and shortens the odd ones by the same amount.
    const double stepSamples = 60.0 / 90.0 * tinar::kArpDivisionBeats[arp.div] * kHostRate;
    double expected = 0.0;
    int matched = 0;
    for (int step = 0; expected < length - stepSamples; ++step)
    {
        const auto nearest = *std::min_element (onsets.begin(), onsets.end(), [&] (long a, long b) {
            return std::abs (static_cast<double> (a) - expected) < std::abs (static_cast<double> (b) - expected);
        });
        EXPECT_NEAR (static_cast<double> (nearest), expected, 64.0) << "step " << step;
        matched += std::abs (static_cast<double> (nearest) - expected) <= 64.0 ? 1 : 0;
        expected += stepSamples * (step % 2 == 0 ? 1.0 + 0.45 * arp.swing : 1.0 - 0.45 * arp.swing);
    }
    EXPECT_GE (matched, 8);
}

juce::String tinar::test::host::bundlePath()
{
    return ::bundlePath;
}

juce::File tinar::test::host::renderDirectory()
{
    return ::renderDirectory;
}

juce::File tinar::test::host::freshHome()
{
    return ::freshHome;
}

namespace
{
/**
 * Points HOME and the XDG folders at a new, empty folder. Only before any thread starts: setenv
 * of a name not yet set moves the environment, and a getenv on another thread then reads freed
 * memory. The runtime folder is set as a desktop session sets it: without one, the gsettings
 * query JUCE makes for the display scale leaves dconf's flag file in the cache folder instead.
 */
juce::File makeFreshHome()
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kivra-host-home", "");
    for (const char* sub : { ".config", ".cache", ".local/share", "runtime" })
        if (! root.getChildFile (sub).createDirectory())
            return {};
    ::chmod (root.getChildFile ("runtime").getFullPathName().toRawUTF8(), 0700);
    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_RUNTIME_DIR", root.getChildFile ("runtime").getFullPathName().toRawUTF8(), 1);
    return root;
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const auto end = std::remove_if (argv + 1, argv + argc, [] (const char* a) { return std::strcmp (a, "--fresh-home") == 0; });
    const bool wantsFreshHome = end != argv + argc;
    argc = static_cast<int> (end - argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: TinarHostTest <path to Kivra Tinar.vst3> [directory for WAV renders] [--fresh-home]\n");
        return 2;
    }
    bundlePath = juce::String (argv[1]);
    if (argc > 2)
        renderDirectory = juce::File (juce::String (argv[2]));
    if (wantsFreshHome && (freshHome = makeFreshHome()) == juce::File())
    {
        std::fprintf (stderr, "could not make a fresh home folder\n");
        return 2;
    }
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        plugin().instance.reset();
    }
    if (freshHome != juce::File())
        freshHome.deleteRecursively();
    return result;
}
