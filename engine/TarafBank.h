// Twelve sympathetic strings tuned to the current scale around the tuning root.
#pragma once

#include "engine/DspMath.h"
#include "engine/SilenceGate.h"

#include "tuning/TuningTable.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tinar
{

/**
 * Twelve delay-line string loops (4096-float rings read through a second-order Thiran allpass
 * and a one-pole loop filter) excited by the engine's signal, weakly coupled to each other,
 * with an optional buzzing bridge. A retune while the strings sound fades them out over
 * 2.5 ms, reconfigures them with cleared lines and fades back in.
 *
 * While the excitation is silent and every line and state is exactly 0, `process` skips the
 * strings (SilenceGate); a remainder 160 dB down under silent excitation is cleared to 0 first.
 * `prepare` is the only allocating call; before it `process` returns silence.
 */
struct TarafBank
{
    static constexpr int kNumStrings = 12;
    static constexpr int kLineSize = 4096;

    using Frequencies = std::array<double, kNumStrings>;

    /** Sizes the lines, tunes the strings to a G-to-G major set around middle C (decay 3.8 s), then resets. */
    void prepare (double newSampleRate);

    /** Tunes the strings to the table's notes around `root` (any integer; its pitch class counts). */
    void retune (const TuningTable& table, int32_t root, double decaySec) noexcept;

    /**
     * Sets new targets. While silent the strings are reconfigured at once; while sounding, moved
     * notes wait for the fade and an unchanged set only updates the loop gains.
     */
    void setStringFrequencies (const Frequencies& frequencies, double decaySec) noexcept;

    /** Recomputes the twelve loop gains from the configured frequencies. */
    void setDecays (double decaySec) noexcept;

    /** Derives delay, allpass, loop gain and pans of every string from the targets. */
    void configureStrings (bool clearLines) noexcept;

    /** One sample in: the excitation, the modulated taraf mix and the modulated bridge buzz (both 0..1). */
    struct Inputs
    {
        double excite = 0.0;
        double mix = 0.0;
        double jawari = 0.0;
    };

    /** One stereo sample. */
    Output process (const Inputs& in) noexcept;

    /** Clears lines and states; tuning, targets and the initialised flag stay. */
    void reset() noexcept;

    /** The frequencies the strings currently sound at (what the display shows). */
    const Frequencies& configuredFrequencies() const noexcept { return configured; }

    /** The twelve notes `retune` takes from the table for a root. */
    static std::array<int, kNumStrings> stringNotes (const TuningTable& table, int32_t root) noexcept;

    bool retunePending() const noexcept { return pending; }
    /** Whether the stage rests on silence and skips its work (SilenceGate). */
    bool isResting() const noexcept { return silence.resting; }

    double fadeGain() const noexcept { return fade; }

private:
    struct String
    {
        std::vector<float> line;
        int32_t writeIndex = 0;
        int32_t delay = 1;
        double a1 = 0.0, a2 = 0.0;
        double loopGain = 0.0;
        double gainLeft = 0.0, gainRight = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double lp[2] {}; // the loop filter's state per lane of HalfRateLanes
    };

    double loopGainFor (double frequency) const noexcept;
    bool holdsNothing() const noexcept;
    /** Whether every line sample and state is below kResidue: only an inaudible remainder is left. */
    bool holdsOnlyResidue() const noexcept;
    void clearString (String& s) noexcept;

    double sampleRate = 48000.0;
    // From kHighHostRate up the loop filter steps once per pair of samples and the smoothers take
    // the root of their poles: every string sounds as at half the rate.
    HalfRateLanes lanes;
    double loopScale = 1.0;
    double mixSmoothing = 0.002;
    double levelKeep = 0.9985;
    double hpCoeff = 0.987;
    double previousInput = 0.0;
    double hpState = 0.0;
    double level = 0.0;
    double smoothedMix = 0.0;
    bool prepared = false; // lines sized
    bool initialised = false;
    bool pending = false;
    double fade = 1.0;
    double fadeStep = 0.008;
    // The excitation's gain as the bank comes back from its bypass: it ramps up over
    // kStageEngageSeconds, heard through engageGain, rather than striking the strings with the
    // middle of a sound at once.
    double engaged = 1.0;
    double engageStep = 1.0 / 240.0;
    double decay = 3.8;

    Frequencies targets {};
    Frequencies configured {};
    std::array<String, kNumStrings> strings {};
    SilenceGate silence;
    uint32_t quietRun = 0; // samples of silent excitation since the remainder was last looked at
};

} // namespace tinar
