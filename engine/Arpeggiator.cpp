/*
 * Turns held keys into a stepped pattern of note events, run one sample at a time on the audio
 * thread. The key and pedal calls (addHeldNote, handleNoteOff, setSustain, updateForBlock, clear)
 * keep the heldNotes list. processSample fires queued events that are due, and when its countdown
 * runs out advanceStep orders the notes through buildNoteOrder, picks notes or ratchet hits, and
 * schedules each one as a paired note-on and note-off through queueNote. Every event leaves
 * through send, which records each sounding note's channel and pair so that a note-off ends only
 * the note its own note-on started.
 */
#include "engine/Arpeggiator.h"

#include "engine/DspMath.h"
#include "engine/Enumerations.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tinar
{
namespace
{
// Scales a 32-bit draw into [0, 1). For example, draw() * (2 * j) / 2^32 - j is spread evenly over
// [-j, j).
constexpr double kTwoPow32 = 4294967296.0;

constexpr double kMinBpm = 30.0;
constexpr double kMaxBpm = 300.0;
constexpr double kMinHostBpm = 20.0;     // a host tempo at or below this is taken as no tempo
constexpr double kMaxSwing = 0.75;
constexpr double kSwingDepth = 0.45;     // even steps grow, odd steps shrink by this times the swing
constexpr double kHumanizeOn = 1e-4;
constexpr double kStepJitterSec = 0.008; // +-8 ms of step length at full humanize
constexpr double kHitJitterSec = 0.004;  // ratchet hits up to 4 ms late at full humanize
constexpr double kStrumVelocitySpread = 0.1;
constexpr double kHitVelocitySpread = 0.12;
constexpr float kSilentStepVelocity = 0.02f;
constexpr float kMinVelocity = 0.03f;
constexpr double kMinGate = 0.05;
constexpr double kMaxGate = 1.25;
constexpr double kMaxStrumMs = 80.0;
constexpr double kRatchetGapSec = 0.018; // ratchet spacing beyond the strum time, outside Pan Roll
constexpr float kPanRollOffAccent = 0.86f;
// Floors in samples, applied after rounding, so that a step, gate, strum note or hit never shrinks
// to zero or below.
constexpr int kMinStepSamples = 32;
constexpr int kMinGateSamples = 16;
constexpr int kMinStrumNoteSamples = 24;
constexpr int kMinHitSpacing = 12;
constexpr int kMinHitSamples = 16;
constexpr int kMaxStrumNotes = 16;
constexpr int kMaxOctaves = 4;
constexpr int kMaxRatchet = 3;

// ArpParams carries the mode as an int32_t, so the enum is cast before comparing.
bool isMode (const ArpParams& p, ArpMode mode) noexcept { return p.mode == static_cast<int32_t> (mode); }

// Counters only need their low bits; wrapping keeps them non-negative without changing those.
int32_t nextCount (int32_t c) noexcept { return (c + 1) & 0x7fffffff; }

// Ratchet hits fade: the first plays at full level, the second at 0.8 and any later one at 0.65.
float hitLevel (int hit) noexcept { return hit == 0 ? 1.0f : (hit == 1 ? 0.8f : 0.65f); }

// pair defaults to 0, which send treats as a note-off that ends whatever sounds on that note.
ArpEvent makeEvent (bool noteOn, int note, float velocity, int channel, int32_t delay, uint32_t pair = 0) noexcept
{
    ArpEvent e;
    e.delaySamples = delay;
    e.noteOn = noteOn;
    e.note = static_cast<uint8_t> (note);
    e.velocity = velocity;
    e.channel = channel;
    e.pair = pair;
    return e;
}
} // namespace

//==============================================================================
void Arpeggiator::reset() noexcept
{
    // Sends no note-offs. wasActive, wasLatched, panRollCounter, lastPair, rngState and the
    // per-note channel and pair tables keep their values.
    heldCount = 0;
    latchReleased = false;
    sustainHeld = false;
    notePosition = 0;
    stepCounter = 0;
    samplesToNextStep = 0;
    queueCount = 0;
    std::fill (std::begin (sounding), std::end (sounding), false);
    playingStep = -1;
}

void Arpeggiator::updateForBlock (bool enabled, bool latch, ArpNoteSink& sink) noexcept
{
    // Switching off clears everything still held, queued or sounding. The extra checks stop a
    // block that is already off and idle from repeating the cleanup.
    if (! enabled && (wasActive || heldCount > 0 || queueCount > 0 || anySounding()))
    {
        queueCount = 0;
        releaseAllNotes (sink);
        heldCount = 0;
        latchReleased = false;
        playingStep = -1;
    }
    else if (wasLatched && ! latch && ! sustainHeld)
    {
        // Latch has just turned off with the pedal up, so keys already let go drop out, and an
        // empty list stops the pattern.
        dropReleasedKeys();
        if (heldCount == 0)
            stopPattern (sink);
    }

    // Stored for the edge checks of the next block.
    wasActive = enabled;
    wasLatched = latch;
}

void Arpeggiator::addHeldNote (int note, float velocity, int channel, bool latch, ArpNoteSink& sink) noexcept
{
    if (note < 0 || note > 127)
        return;

    // Marks the arpeggiator active, so that a later switch-off in updateForBlock runs its cleanup.
    wasActive = true;

    // A new key after the whole latched chord was let go starts a new chord.
    if (latch && latchReleased && ! anyKeyHeld())
    {
        // The old chord's sounding notes end and the list empties before the new key is added.
        releaseAllNotes (sink);
        heldCount = 0;
        latchReleased = false;
    }

    // A key already listed, with the same note and channel, only takes the new velocity and is
    // marked held again. Pressing a latched key again therefore never adds it twice.
    if (const int i = findHeld (note, channel); i >= 0)
    {
        heldNotes[i].velocity = velocity;
        heldNotes[i].held = true;
        return;
    }

    // Keys beyond kArpMaxHeldNotes are dropped without notice.
    if (heldCount >= kArpMaxHeldNotes)
        return;

    const bool wasEmpty = heldCount == 0;
    heldNotes[heldCount++] = { note, velocity, channel, true };

    // The first key of a chord restarts the pattern from step 0 and the first note. A countdown of
    // 0 makes the next processSample take a step at once.
    if (wasEmpty)
    {
        notePosition = 0;
        stepCounter = 0;
        samplesToNextStep = 0;
        panRollCounter = 0;
    }
}

void Arpeggiator::handleNoteOff (int note, int channel, const ArpParams& p, ArpNoteSink& sink) noexcept
{
    if (note < 0 || note > 127)
        return;

    // Delay 0 and pair 0, so when this goes through send it ends whatever sounds on that note.
    const ArpEvent off = makeEvent (false, note, 0.0f, channel, 0);

    // While off, every note-off passes straight to the sink and the sounding table is not touched.
    if (! p.enabled)
    {
        sink.dispatchNoteEvent (off);
        return;
    }

    // Under latch or the pedal the key stays in the list and is only marked released. It leaves
    // later through dropReleasedKeys.
    if (p.latch || sustainHeld)
    {
        bool matched = false;
        for (int i = 0; i < heldCount; ++i)
        {
            if (heldNotes[i].note == note && heldNotes[i].channel == channel)
            {
                heldNotes[i].held = false;
                matched = true;
            }
        }

        // A key pressed before the arpeggiator was on went straight to the engine; end it there.
        if (! matched)
        {
            sink.dispatchNoteEvent (off);
            return;
        }

        // Only latch sets latchReleased, so the pedal alone never makes the next key start a new
        // chord.
        if (p.latch)
            latchReleased = true;
        return;
    }

    // Otherwise the key leaves at once. The copy shifts the later keys down, which keeps the press
    // order that the order mode plays.
    if (const int i = findHeld (note, channel); i >= 0)
    {
        std::copy (heldNotes + i + 1, heldNotes + heldCount, heldNotes + i);
        --heldCount;
    }
    else
    {
        sink.dispatchNoteEvent (off);
    }

    // When the last key is let go, the queue empties and every sounding note ends.
    if (heldCount == 0)
        stopPattern (sink);
}

void Arpeggiator::setSustain (bool down, const ArpParams& p, ArpNoteSink& sink) noexcept
{
    sustainHeld = down;
    // Pressing the pedal only holds keys back. On release with the arpeggiator on and latch off,
    // the released keys drop out.
    if (down || ! p.enabled || p.latch)
        return;

    dropReleasedKeys();
    if (heldCount == 0)
        stopPattern (sink);
}

// Unlike reset, this sends a note-off for every sounding note.
void Arpeggiator::clear (ArpNoteSink& sink) noexcept
{
    queueCount = 0;
    releaseAllNotes (sink);
    heldCount = 0;
    latchReleased = false;
    sustainHeld = false;
    playingStep = -1;
}

//==============================================================================
void Arpeggiator::processSample (const ArpParams& p, double tempo, ArpNoteSink& sink) noexcept
{
    // Fire due events; the rest move up in order. A note-on ends its note if it sounds, and the
    // note-off of the note it ends, if already kept, leaves the queue (one later fires unheard).
    int kept = 0;
    // Due events are sent and the rest are compacted in place into queue[0, kept). kept never
    // passes i, so a write never overtakes a read.
    const int count = queueCount;
    for (int i = 0; i < count; ++i)
    {
        ArpEvent e = queue[i];
        if (e.delaySamples > 0)
        {
            // An event queued with delay 2 is counted down on the next two calls and fires on the
            // third.
            --e.delaySamples;
            queue[kept++] = e;
            continue;
        }

        if (e.noteOn)
            kept -= dropEndedNoteOff (e.note, kept);
        send (e, sink);
    }
    queueCount = kept;

    if (heldCount == 0)
    {
        samplesToNextStep = 0;
        return;
    }

    // The last step set the countdown to stepLength - 1, so steps start every stepLength samples:
    // the step's own sample plus the countdown samples.
    if (samplesToNextStep > 0)
        --samplesToNextStep;
    else
        advanceStep (p, tempo, sink);
}

void Arpeggiator::advanceStep (const ArpParams& p, double tempo, ArpNoteSink& sink) noexcept
{
    // The host tempo is used only with sync on and a tempo above 20. Either source is clamped to
    // 30..300 bpm.
    const double bpm = std::clamp ((p.sync && tempo > kMinHostBpm) ? tempo : p.bpm, kMinBpm, kMaxBpm);
    const double beats = kArpDivisionBeats[std::clamp (p.div, 0, kNumArpDivisions - 1)];
    const double swing = std::clamp (p.swing, 0.0, kMaxSwing);
    // Swing lengthens even steps and shortens odd ones by the same amount, so a pair keeps its
    // length before jitter. At swing 0.5 the factors are 1.225 and 0.775.
    const double swingFactor = (stepCounter % 2 == 0) ? 1.0 + kSwingDepth * swing : 1.0 - kSwingDepth * swing;

    double jitterSec = 0.0;
    if (p.humanize > kHumanizeOn)
        jitterSec = (draw() * (2.0 * kStepJitterSec) / kTwoPow32 - kStepJitterSec) * p.humanize;

    const double stepSec = 60.0 / bpm * beats * swingFactor + jitterSec;
    // Example: 120 bpm, a division of 0.25 beats, no swing or jitter, 48 kHz gives 0.125 s, which
    // is 6000 samples.
    const int32_t stepLength = std::max (kMinStepSamples, static_cast<int32_t> (std::round (stepSec * sampleRate)));

    const int lane = stepCounter & (kArpSteps - 1);
    // The lane is stepCounter masked by kArpSteps - 1, and playingStep records it.
    playingStep = lane;
    const float stepVelocity = p.stepVel[lane];
    const int ratchets = std::clamp (static_cast<int> (p.stepRatchet[lane]), 1, kMaxRatchet);

    ArpNote list[kArpMaxOrderedNotes];
    // A step with velocity at or below 0.02 plays nothing, but it still takes its full length and
    // advances the counter.
    const int m = stepVelocity > kSilentStepVelocity ? buildNoteOrder (p, list) : 0;

    if (m > 0)
    {
        const double gate = std::clamp (p.gate, kMinGate, kMaxGate);
        // The gate is clamped to 0.05..1.25 of the step, so a note may outlast its step. For
        // example, 6000 samples at gate 0.5 gives 3000.
        const int32_t gateLength = std::max (kMinGateSamples, static_cast<int32_t> (stepLength * gate));

        if (isMode (p, ArpMode::strumUp) || isMode (p, ArpMode::strumDown))
        {
            const double strumMs = std::clamp (p.strumMs, 0.0, kMaxStrumMs);
            // Strummed notes start strumMs apart. At 20 ms and 48 kHz that is 960 samples.
            const int32_t spacing = static_cast<int32_t> (strumMs * 0.001 * sampleRate);
            const int notes = std::min (m, kMaxStrumNotes);
            const int32_t half = gateLength / 2;

            int32_t offset = 0;
            for (int k = 0; k < notes; ++k)
            {
                const ArpNote& n = list[k];
                const float spread = static_cast<float> (1.0 + (draw() * (2.0 * kStrumVelocitySpread) / kTwoPow32 - kStrumVelocitySpread) * p.humanize);
                const float velocity = std::clamp (spread * (stepVelocity * n.velocity), kMinVelocity, 1.0f);
                // Each later note loses half its offset, capped at half the gate. With a gate of
                // 3000 and spacing 960, the third note (offset 1920) lasts 3000 - 960 = 2040.
                const int32_t length = std::max (kMinStrumNoteSamples, gateLength - std::min (offset / 2, half));

                // If the queue lacks room, queueNote refuses and this note is skipped.
                queueNote (n.note, velocity, n.channel, offset, length, sink);
                offset += spacing;
            }
        }
        else
        {
            ArpNote e;
            if (m == 1)
            {
                // With a single note the position restarts, so cycling begins from the first note
                // when more keys arrive.
                notePosition = 0;
                e = list[0];
            }
            else if (isMode (p, ArpMode::random))
            {
                e = list[draw() % static_cast<uint32_t> (m)];
            }
            else if (isMode (p, ArpMode::upDown) || isMode (p, ArpMode::downUp))
            {
                // Ping-pong over 2m - 2 positions, so the end notes do not repeat. For m = 3 the
                // positions are 0, 1, 2, 3 and q = 3 folds to 1, giving 0, 1, 2, 1. downUp gets
                // its reversed list from buildNoteOrder.
                const int span = 2 * m - 2;
                int q = notePosition % span;
                notePosition = nextCount (notePosition);
                if (q >= m)
                    q = span - q;
                e = list[std::clamp (q, 0, m - 1)];
            }
            else
            {
                // Every other mode cycles through the list in the order buildNoteOrder produced.
                e = list[notePosition % m];
                notePosition = nextCount (notePosition);
            }

            const bool panRoll = isMode (p, ArpMode::panRoll);
            int hits = ratchets;
            int32_t spacing = 0;
            if (panRoll && ratchets == 1)
            {
                // Pan Roll with one ratchet still plays two hits, half a step apart.
                hits = 2;
                spacing = stepLength / 2;
            }
            else
            {
                spacing = stepLength / ratchets;
                if (! panRoll)
                    spacing = std::min (spacing, static_cast<int32_t> ((p.strumMs * 0.001 + kRatchetGapSec) * sampleRate));
            }
            spacing = std::max (kMinHitSpacing, spacing);

            for (int h = 0; h < hits; ++h)
            {
                int32_t offset = h * spacing;
                // Humanize only delays hits after the first, by up to 4 ms at full humanize; abs
                // keeps the shift late.
                if (h >= 1 && p.humanize > kHumanizeOn)
                    offset += static_cast<int32_t> (std::abs (draw() * 2.0 / kTwoPow32 - 1.0) * p.humanize * kHitJitterSec * sampleRate);

                float accent = 1.0f;
                if (panRoll)
                {
                    // The accent alternates over hits across steps. The counter restarts only when
                    // a chord starts in addHeldNote.
                    accent = (panRollCounter % 2 == 0) ? 1.0f : kPanRollOffAccent;
                    panRollCounter = nextCount (panRollCounter);
                }

                const float spread = static_cast<float> (1.0 + (draw() * (2.0 * kHitVelocitySpread) / kTwoPow32 - kHitVelocitySpread) * p.humanize);
                const float velocity = std::clamp (spread * e.velocity * (hitLevel (h) * accent * stepVelocity), kMinVelocity, 1.0f);
                // With several hits, each lasts three quarters of the spacing; a single hit uses
                // the full gate.
                const int32_t length = std::max (kMinHitSamples, hits > 1 ? 3 * spacing / 4 : gateLength);

                queueNote (e.note, velocity, e.channel, offset, length, sink);
            }
        }
    }

    stepCounter = nextCount (stepCounter);
    // One less than the length, because the sample that took this step counts as the first.
    samplesToNextStep = stepLength - 1;
}

int Arpeggiator::buildNoteOrder (const ArpParams& p, ArpNote (&list)[kArpMaxOrderedNotes]) const noexcept
{
    if (heldCount == 0)
        return 0;

    // A copy is sorted, so heldNotes keeps its press order; order mode skips the sort altogether.
    ArpHeldNote keys[kArpMaxHeldNotes];
    std::copy (heldNotes, heldNotes + heldCount, keys);

    // Insertion sort: stable, and at most 32 keys.
    if (! isMode (p, ArpMode::order))
    {
        for (int i = 1; i < heldCount; ++i)
        {
            const ArpHeldNote key = keys[i];
            int j = i;
            // The strict > keeps equal notes on different channels in press order.
            for (; j > 0 && keys[j - 1].note > key.note; --j)
                keys[j] = keys[j - 1];
            keys[j] = key;
        }
    }

    const int octaves = std::clamp (p.octaves, 1, kMaxOctaves);
    int count = 0;
    // Octave blocks follow one another: keys C4 and E4 over 2 octaves give C4, E4, C5, E5. Notes
    // above 127 are skipped.
    for (int k = 0; k < octaves; ++k)
    {
        for (int i = 0; i < heldCount && count < kArpMaxOrderedNotes; ++i)
        {
            const int note = keys[i].note + 12 * k;
            if (note <= 127)
                list[count++] = { static_cast<uint8_t> (note), keys[i].velocity, keys[i].channel };
        }
    }

    if (count <= 1)
        return count;

    if (isMode (p, ArpMode::down) || isMode (p, ArpMode::downUp) || isMode (p, ArpMode::strumDown))
    {
        // The down modes, downUp and strumDown reverse the rising list.
        std::reverse (list, list + count);
    }
    else if (isMode (p, ArpMode::converge))
    {
        ArpNote outsideIn[kArpMaxOrderedNotes];
        // Takes alternately from the low and high ends toward the middle: 1 2 3 4 5 becomes 1 5 2
        // 4 3.
        int lo = 0, hi = count - 1;
        for (int i = 0; i < count; ++i)
            outsideIn[i] = (i % 2 == 0) ? list[lo++] : list[hi--];
        std::copy (outsideIn, outsideIn + count, list);
    }

    return count;
}

void Arpeggiator::emitEvent (const ArpEvent& event, ArpNoteSink& sink) noexcept
{
    // The note-off of the note this one ends would otherwise wait in the queue for nothing.
    if (event.noteOn)
        queueCount -= dropEndedNoteOff (event.note, queueCount);
    send (event, sink);
}

void Arpeggiator::releaseAllNotes (ArpNoteSink& sink) noexcept
{
    // endNote sends each note-off on the channel its note was started on.
    for (int k = 0; k < 128; ++k)
        if (sounding[k])
            endNote (k, sink);
}

//==============================================================================
uint32_t Arpeggiator::draw() noexcept
{
    // One stream serves jitter, velocity spread and random picks alike, so one extra draw shifts
    // every value drawn after it.
    return xorshift32 (rngState);
}

void Arpeggiator::send (const ArpEvent& event, ArpNoteSink& sink) noexcept
{
    const int note = event.note;
    // The note is a uint8_t, so this catches 128..255.
    if (note > 127)
        return;

    if (! event.noteOn)
    {
        // A note-off ends only the note its own note-on started, never a later one.
        if (! sounding[note] || (event.pair != 0 && event.pair != soundingPair[note]))
            return;
        sounding[note] = false;
        sink.dispatchNoteEvent (event);
        return;
    }

    // A retrigger ends the sounding note first, so the sink gets its note-off before the new
    // note-on.
    if (sounding[note])
        endNote (note, sink);

    sounding[note] = true;
    // Clamped to 1..16, because endNote sends this stored channel back out.
    soundingChannel[note] = static_cast<uint8_t> (std::clamp (event.channel, 1, 16));
    soundingPair[note] = event.pair;
    sink.dispatchNoteEvent (event);
}

void Arpeggiator::queueEvent (const ArpEvent& event) noexcept
{
    // A full queue drops the event silently. queueNote checks for room first so that its pairs
    // stay whole.
    if (queueCount < kArpQueueSize)
        queue[queueCount++] = event;
}

// A note starts only when the queue has room for all it still needs, its note-off included:
// when the queue is full the note-on gives way, so no note is left without its end.
bool Arpeggiator::queueNote (int note, float velocity, int channel, int32_t delay, int32_t length, ArpNoteSink& sink) noexcept
{
    // Example: delay 0 with length 3000 needs one slot (the note-off); delay 960 needs two.
    const int needed = (delay > 0 ? 1 : 0) + (delay + length > 0 ? 1 : 0);
    if (queueCount + needed > kArpQueueSize)
        return false;

    // The numbering wraps to 1 and skips 0, because pair 0 on a note-off means it ends any sound
    // on the note.
    lastPair = lastPair == UINT32_MAX ? 1u : lastPair + 1u;
    sendOrQueueNoteOn (note, velocity, channel, delay, lastPair, sink);
    queueNoteOff (note, channel, delay + length, lastPair, sink);
    return true;
}

void Arpeggiator::queueNoteOff (int note, int channel, int32_t delay, uint32_t pair, ArpNoteSink& sink) noexcept
{
    const ArpEvent off = makeEvent (false, note, 0.0f, channel, delay, pair);
    if (delay > 0)
        queueEvent (off);
    else
        send (off, sink);
}

void Arpeggiator::sendOrQueueNoteOn (int note, float velocity, int channel, int32_t delay, uint32_t pair, ArpNoteSink& sink) noexcept
{
    const ArpEvent on = makeEvent (true, note, velocity, channel, delay, pair);
    if (delay > 0)
        queueEvent (on);
    else
        emitEvent (on, sink);
}

// Compacts queue[0, end) without the note-off of the sounding `note`, which a note-on is about to
// end; the note-offs of note-ons still waiting stay. Returns how many left, for the caller's count.
int Arpeggiator::dropEndedNoteOff (int note, int end) noexcept
{
    // Nothing sounds on the note, so there is nothing to drop.
    if (! sounding[note])
        return 0;
    const uint32_t ended = soundingPair[note];
    int kept = 0;
    for (int i = 0; i < end; ++i)
        if (queue[i].noteOn || queue[i].note != note || queue[i].pair != ended)
            queue[kept++] = queue[i];

    return end - kept;
}

void Arpeggiator::endNote (int note, ArpNoteSink& sink) noexcept
{
    sounding[note] = false;
    sink.dispatchNoteEvent (makeEvent (false, note, 0.0f, soundingChannel[note], 0));
}

void Arpeggiator::dropReleasedKeys() noexcept
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[i].held)
            heldNotes[kept++] = heldNotes[i];
    heldCount = kept;
}

void Arpeggiator::stopPattern (ArpNoteSink& sink) noexcept
{
    // The held keys and the position counters stay as they are; only the queue and the sounding
    // notes are cleared.
    queueCount = 0;
    releaseAllNotes (sink);
    playingStep = -1;
}

int Arpeggiator::findHeld (int note, int channel) const noexcept
{
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[i].note == note && heldNotes[i].channel == channel)
            return i;
    return -1;
}

bool Arpeggiator::anyKeyHeld() const noexcept
{
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[i].held)
            return true;
    return false;
}

bool Arpeggiator::anySounding() const noexcept
{
    return std::any_of (std::begin (sounding), std::end (sounding), [] (bool s) { return s; });
}

} // namespace tinar
