// Channel messages held back while the sound fades out for a reset, to be played after it.
#pragma once

#include <array>
#include <cstdint>

namespace tinar
{

/**
 * A fixed store of short MIDI messages, used by the audio thread only. While a reset fades the
 * sound out, note and controller messages are kept here and replayed at the start of the block
 * after it, so a note sent together with a program change still sounds. Never allocates;
 * messages beyond the capacity are dropped.
 */
class MidiCarryOver
{
public:
    static constexpr int kCapacity = 256;

    /** Keeps a channel voice message (note, controller, pressure, bend); anything else is ignored. */
    void keep (const uint8_t* data, int size) noexcept
    {
        if (data == nullptr || size <= 0 || size > kMaxMessageBytes || count >= kCapacity)
            return;
        if (data[0] < kFirstChannelStatus || data[0] > kLastChannelStatus)
            return;
        auto& slot = messages[static_cast<size_t> (count++)];
        slot.size = static_cast<uint8_t> (size);
        for (int i = 0; i < size; ++i)
            slot.bytes[static_cast<size_t> (i)] = data[i];
    }

    /**
     * Calls play (bytes, size) for every kept message in arrival order and forgets those it
     * played; a message for which play returns false is kept, in order, for the next replay.
     */
    template <typename Play>
    void replay (Play&& play)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            const auto& message = messages[static_cast<size_t> (i)];
            if (! play (message.bytes.data(), static_cast<int> (message.size)))
                messages[static_cast<size_t> (kept++)] = message;
        }
        count = kept;
    }

    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }

private:
    static constexpr int kMaxMessageBytes = 3;
    static constexpr uint8_t kFirstChannelStatus = 0x80; // note off
    static constexpr uint8_t kLastChannelStatus = 0xef;  // pitch bend, channel 16

    struct Message
    {
        std::array<uint8_t, kMaxMessageBytes> bytes {};
        uint8_t size = 0;
    };

    std::array<Message, kCapacity> messages {};
    int count = 0;
};

} // namespace tinar
