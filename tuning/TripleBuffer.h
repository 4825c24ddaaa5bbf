// Lock-free hand-off of a plain value from one writer thread to one reader thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace tinar
{

/**
    Three slots of T passed between exactly one writer thread and exactly one reader thread.
    Neither side locks, allocates or waits; the reader always lands on the newest published
    value and skips older ones, and the writer never touches the slot the reader holds.

    The ready slot's index and its "fresh" flag share one atomic byte, so the reader takes the
    slot and clears the flag in a single exchange. Were they two atomics, an acquire racing two
    publishes could leave the flag set over a slot the reader has already seen, and the next
    acquire would swap an older value back in.

    Writer: fill writeSlot() and call publish(), or publish (value) to copy a whole value.
    Reader: acquire (live) copies the newest value out; acquire() only takes the newest slot,
    after which readSlot() may be read in place until the next acquire.
*/
template <typename T>
class TripleBuffer
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "slots are copied as plain blocks");

    TripleBuffer() = default;

    /** The slot the writer owns; fill it, then publish(). Writer thread only. */
    T& writeSlot() noexcept { return slots[writeIndex]; }

    /** Hands the writer's slot to the reader as the newest value. Writer thread only. */
    void publish() noexcept
    {
        // Release: the slot's contents are visible before its index. Acquire: the slot given
        // back to the writer is no longer being read by the reader that released it.
        const uint8_t old = ready.exchange (static_cast<uint8_t> (writeIndex | kFreshBit),
                                            std::memory_order_acq_rel);
        writeIndex = static_cast<uint8_t> (old & kIndexMask);
    }

    /** Copies value into the writer's slot and publishes it. Writer thread only. */
    void publish (const T& value) noexcept
    {
        slots[writeIndex] = value;
        publish();
    }

    /** Takes the newest slot if one was published since the last acquire; false when none was.
        Reader thread only. Afterwards readSlot() names the newest value. */
    bool acquire() noexcept
    {
        // Only this side clears the flag, so once seen it stays set until the exchange below.
        if ((ready.load (std::memory_order_relaxed) & kFreshBit) == 0)
            return false;

        const uint8_t old = ready.exchange (readIndex, std::memory_order_acq_rel);
        readIndex = static_cast<uint8_t> (old & kIndexMask);
        return true;
    }

    /** As acquire(), then copies the new value into live; live is untouched when it returns false. */
    bool acquire (T& live) noexcept
    {
        if (! acquire())
            return false;

        live = slots[readIndex];
        return true;
    }

    /** The slot the reader holds since its last acquire. Reader thread only. */
    const T& readSlot() const noexcept { return slots[readIndex]; }

private:
    static constexpr uint8_t kIndexMask = 0x03;
    static constexpr uint8_t kFreshBit = 0x04;
    static constexpr size_t kCacheLine = 64;

    static_assert (std::atomic<uint8_t>::is_always_lock_free);

    alignas (kCacheLine) T slots[3] {};
    alignas (kCacheLine) uint8_t writeIndex = 0;
    alignas (kCacheLine) std::atomic<uint8_t> ready { 1 };
    alignas (kCacheLine) uint8_t readIndex = 2;
};

} // namespace tinar
