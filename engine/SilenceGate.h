// Lets a stage of the global chain stop working while it is provably silent.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tinar
{

/**
 * Whether a stage may skip its work for this sample: its input is exactly 0 and everything it
 * holds (lines, rings, filter states) was found exactly 0. A stage at rest maps zero input to
 * zero output and stays at rest, so skipping gives the very samples that running would; what
 * moves on by itself in silence (smoothers, lanes, phases) the stage still advances. No level
 * threshold is involved: a tail that has not flushed to exact 0 keeps the stage running.
 *
 * The state is looked at once per `checkPeriod` samples of zero input, and at once after a
 * reset (`settle`); a non-zero input wakes the stage on the same sample. The samples skipped
 * since the stage last worked (`takeSkipped`) let it move its write heads on as far as running
 * would have: an empty ring sounds alike at any position, but a fractional read does not round
 * alike. Audio thread only.
 */
struct SilenceGate
{
    /** Renders with every gate open, so a test can compare the skip against the full work. */
    static inline bool skipping = true;

    bool resting = false;
    uint32_t zeroRun = 0;
    uint32_t skipped = 0; // wraps: the heads it moves are powers of two long

    template <typename HoldsNothing>
    bool rests (bool inputIsZero, uint32_t checkPeriod, HoldsNothing&& holdsNothing) noexcept
    {
        if (! inputIsZero)
        {
            resting = false;
            zeroRun = 0;
            return false;
        }
        if (! resting && ++zeroRun >= checkPeriod)
        {
            zeroRun = 0;
            resting = skipping && holdsNothing();
        }
        skipped += resting ? 1u : 0u;
        return resting;
    }

    /** The samples skipped since the last call; 0 when the stage has worked all along. */
    uint32_t takeSkipped() noexcept
    {
        const uint32_t n = skipped;
        skipped = 0;
        return n;
    }

    /** Something was written into the stage's state outside its guarded work: look again before resting. */
    void wake() noexcept
    {
        resting = false;
        zeroRun = 0;
    }

    /** The stage was just cleared: it rests until its input is non-zero. */
    void settle() noexcept
    {
        resting = skipping;
        zeroRun = skipped = 0;
    }
};

/** Whether every sample is exactly 0 (either sign); NaN counts as sound. */
inline bool holdsOnlyZeros (const float* data, size_t count) noexcept
{
    constexpr size_t kChunk = 1024;
    for (size_t start = 0; start < count; start += kChunk)
    {
        const size_t end = start + kChunk < count ? start + kChunk : count;
        uint32_t bits = 0;
        for (size_t i = start; i < end; ++i)
            bits |= std::bit_cast<uint32_t> (data[i]) & 0x7fffffffu;
        if (bits != 0)
            return false;
    }
    return true;
}

inline bool holdsOnlyZeros (const std::vector<float>& data) noexcept
{
    return holdsOnlyZeros (data.data(), data.size());
}

} // namespace tinar
