// Notes played on the editor's keyboard, on their way to the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tinar
{

/**
 * A fixed-size single-producer, single-consumer queue of note requests: the message thread
 * posts, the audio thread takes them in order once per block. A glissando that crosses several
 * keys within one audio block keeps every note-off, so no note is left sounding. It never
 * allocates, locks or waits; a post into a full queue is refused.
 */
class UiNoteMailbox
{
public:
    struct Request
    {
        int32_t note = -1;
        float velocity = 0.0f;
        bool noteOn = false;
    };

    static constexpr uint32_t kCapacity = 128;

    /** Producer side (message thread). Returns false when the queue is full. */
    bool post (const Request& request) noexcept
    {
        const uint32_t tail = writePosition.load (std::memory_order_relaxed);
        if (tail - readPosition.load (std::memory_order_acquire) >= kCapacity)
            return false;
        slots[tail % kCapacity] = request;
        writePosition.store (tail + 1, std::memory_order_release);
        return true;
    }

    /** Consumer side (audio thread). Returns false when nothing is waiting. */
    bool take (Request& request) noexcept
    {
        const uint32_t head = readPosition.load (std::memory_order_relaxed);
        if (head == writePosition.load (std::memory_order_acquire))
            return false;
        request = slots[head % kCapacity];
        readPosition.store (head + 1, std::memory_order_release);
        return true;
    }

    /** Consumer side: drops everything posted so far. */
    void discardAll() noexcept
    {
        readPosition.store (writePosition.load (std::memory_order_acquire), std::memory_order_release);
    }

    /**
        Any thread, when the audio thread stops taking requests. What is posted until it takes
        again was played into silence and would sound in one burst at the restart: that drain
        drops its note-ons and keeps its note-offs, so a key that was sounding still ends.
    */
    void markProcessingStopped() noexcept { stopped.store (true, std::memory_order_release); }

    /** Consumer side, once per block before taking: true when the waiting requests were posted while stopped. */
    bool takeStoppedMark() noexcept { return stopped.exchange (false, std::memory_order_acq_rel); }

    /** Number of requests waiting (a hint when read from the producer side). */
    uint32_t size() const noexcept
    {
        return writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
    }

private:
    std::array<Request, kCapacity> slots {};
    alignas (64) std::atomic<uint32_t> writePosition { 0 };
    alignas (64) std::atomic<uint32_t> readPosition { 0 };
    std::atomic<bool> stopped { false };
};

} // namespace tinar
