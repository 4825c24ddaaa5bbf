// The arpeggiator: turns held or latched keys into a timed pattern of note events.
#pragma once

#include "engine/SoundParams.h"

#include <cstdint>

namespace tinar
{

constexpr int kArpMaxHeldNotes = 32;
constexpr int kArpQueueSize = 96;
constexpr int kArpMaxOrderedNotes = 128;

/** One held key, in the order the keys were pressed. */
struct ArpHeldNote
{
    int32_t note = 60;
    float velocity = 0.8f;  // 0..1
    int32_t channel = 1;    // 1..16
    bool held = true;       // false once released while latch or the pedal keeps it in the list
};

/** One entry of the ordered note list a step picks from. */
struct ArpNote
{
    uint8_t note = 60;
    float velocity = 0.8f;
    int32_t channel = 1;
};

/** A note event, sent at once or waiting in the queue; the processor takes it as its note event too. */
struct ArpEvent
{
    int32_t delaySamples = 0;
    bool noteOn = true;
    uint8_t note = 60;
    float velocity = 0.8f;
    int32_t channel = 1;
    uint32_t pair = 0;  // the same on a note-on and its note-off; a note-off of 0 ends whatever sounds
};

/** Receives every note event the arpeggiator sends: the processor, which passes it to the engine
    (note-on or note-off on the event's channel) and keeps the editor's note display. */
class ArpNoteSink
{
public:
    virtual void dispatchNoteEvent (const ArpEvent& event) = 0;

protected:
    ~ArpNoteSink() = default;
};

/** The arpeggiator, owned by the audio thread.

    Per block the driver calls updateForBlock; note-ons go to addHeldNote while it is on, every
    note-off to handleNoteOff, the pedal to setSustain, all-notes-off to clear; while it is on,
    processSample runs once per sample before the engine renders that sample. Everything lives
    in fixed arrays, so nothing here allocates.
*/
struct Arpeggiator
{
    /** Forgets keys, queue and sounding notes without sending note-offs (the engine is reset too). */
    void reset() noexcept;

    /** Once per block: switching off ends everything; dropping latch drops the released keys. */
    void updateForBlock (bool enabled, bool latch, ArpNoteSink& sink) noexcept;

    /** A note-on while the arpeggiator is on; a 33rd key is ignored. */
    void addHeldNote (int note, float velocity, int channel, bool latch, ArpNoteSink& sink) noexcept;

    /** Every note-off, also while the arpeggiator is off (then it goes straight to the sink). */
    void handleNoteOff (int note, int channel, const ArpParams& p, ArpNoteSink& sink) noexcept;

    /** The sustain pedal as the arpeggiator sees it. */
    void setSustain (bool down, const ArpParams& p, ArpNoteSink& sink) noexcept;

    /** All Notes Off: ends every note and empties the lists. */
    void clear (ArpNoteSink& sink) noexcept;

    /** Once per sample while on: fires due queued events, then counts down to or takes the next step. */
    void processSample (const ArpParams& p, double tempo, ArpNoteSink& sink) noexcept;

    /** Takes one step: its length, its notes or hits, and their events. */
    void advanceStep (const ArpParams& p, double tempo, ArpNoteSink& sink) noexcept;

    /** Fills `list` with the step's ordered notes (octave blocks, then the mode's order); returns the count. */
    int buildNoteOrder (const ArpParams& p, ArpNote (&list)[kArpMaxOrderedNotes]) const noexcept;

    /** Sends one event now; a note-on for a sounding note ends that note first. */
    void emitEvent (const ArpEvent& event, ArpNoteSink& sink) noexcept;

    /** Ends every sounding note on the channel it was started on. */
    void releaseAllNotes (ArpNoteSink& sink) noexcept;

    //==============================================================================
    double sampleRate = 48000.0;  // the host rate through usableSampleRate
    ArpHeldNote heldNotes[kArpMaxHeldNotes] {};
    int32_t heldCount = 0;
    bool latchReleased = false;   // a key was let go under latch: the next new key may start a new chord
    bool sustainHeld = false;
    bool wasActive = false;
    bool wasLatched = false;
    int32_t notePosition = 0;     // running position for the cycling modes
    int32_t stepCounter = 0;      // parity selects swing, low 4 bits the lane entry
    int32_t samplesToNextStep = 0;
    int32_t panRollCounter = 0;
    int32_t playingStep = -1;     // lane index of the last step, -1 when none
    ArpEvent queue[kArpQueueSize] {};
    int32_t queueCount = 0;
    bool sounding[128] {};
    uint8_t soundingChannel[128] {};  // the channel each sounding note was started on
    uint32_t soundingPair[128] {};    // the pair of the note-on each sounding note was started by
    uint32_t lastPair = 0;            // pairs are numbered on from here, skipping 0
    uint32_t rngState = 0xCAFE9123u;  // seeded once; no reset touches it

private:
    uint32_t draw() noexcept;
    void send (const ArpEvent& event, ArpNoteSink& sink) noexcept;
    void queueEvent (const ArpEvent& event) noexcept;
    bool queueNote (int note, float velocity, int channel, int32_t delay, int32_t length, ArpNoteSink& sink) noexcept;
    void queueNoteOff (int note, int channel, int32_t delay, uint32_t pair, ArpNoteSink& sink) noexcept;
    void sendOrQueueNoteOn (int note, float velocity, int channel, int32_t delay, uint32_t pair, ArpNoteSink& sink) noexcept;
    int dropEndedNoteOff (int note, int end) noexcept;
    void endNote (int note, ArpNoteSink& sink) noexcept;
    void dropReleasedKeys() noexcept;
    void stopPattern (ArpNoteSink& sink) noexcept;
    int findHeld (int note, int channel) const noexcept;
    bool anyKeyHeld() const noexcept;
    bool anySounding() const noexcept;
};

} // namespace tinar
