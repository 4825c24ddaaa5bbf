// The constant instrument table: modal ratios, gains, damping and stereo layout of each profile.
#pragma once

#include <cstdint>

namespace tinar
{

/** Resonator slots per voice. Slots 0..15 are the main modes, 16..23 the upper (always linear) ones. */
constexpr int kModeSlots = 24;

/** Slots that take part in the nonlinear model and in the additive bars. */
constexpr int kMainModeSlots = 16;

/** Number of instrument profiles; also the item count of the profile choice. */
constexpr int kNumInstrumentProfiles = 16;

/** One instrument: per-slot data read by the mode computation. */
struct InstrumentProfile
{
    /** Display name, also the profile choice text. */
    const char* name;
    /** Frequency ratio of each slot to the note frequency. */
    double ratio[kModeSlots];
    /** Base amplitude of each slot. */
    double gain[kModeSlots];
    /** Per-slot damping factor (larger decays faster). */
    double decayFactor[kModeSlots];
    /** Doublet side -1, 0 or +1; also picks the strike-weight shape and the stereo side. */
    int8_t sign[kModeSlots];
    /** 0: mixed to the centre output; 1 or 2: panned (both behave alike). */
    uint8_t group[kModeSlots];
};

/** The 16 profiles in choice order. */
extern const InstrumentProfile kInstrumentProfiles[kNumInstrumentProfiles];

/** The profile at index, clamped to 0..15. */
const InstrumentProfile& instrumentProfile (int32_t index) noexcept;

} // namespace tinar
