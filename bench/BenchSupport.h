// What both benchmark tools share: the allocation counters, the thread's CPU clock, the sounds
// and the strike patterns of the scenarios.
#pragma once

#include "engine/Enumerations.h"
#include "engine/SoundParams.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace tinar::bench
{

/** Every allocation of the process (bench/AllocationCounter.cpp replaces operator new). */
extern std::atomic<size_t> allocatedBytes;
extern std::atomic<size_t> allocationCount;

/** CPU seconds used by the calling thread: other processes on the machine do not count. */
inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

inline void defaultSound (SoundParams&) {}

inline void externalInput (SoundParams& p)
{
    p.extAudioDrive = 0.8;
}

/** Every global stage on in high-quality mode, with an LFO and the random modulator moving stages. */
inline void everyStageOn (SoundParams& p)
{
    p.fxHqMode = true;
    p.wavefold = 0.6;
    p.grainFeedback = 0.5;
    p.grainInject = 0.5;
    p.tarafMix = 0.8;
    p.subBody = 0.6;
    p.satDrive = 0.7;
    p.delayMix = 0.5;
    p.delayDiffuse = 0.8;
    p.spaceMix = 0.6;
    p.humanNoise = 0.6;
    p.humanHallTone = 0.6;
    p.lfo2.targetA = static_cast<int32_t> (ModTarget::spaceMix);
    p.lfo2.depthA = 0.3;
    p.rndModTarget = static_cast<int32_t> (ModTarget::wavefold);
    p.rndModDepth = 0.2;
}

/** The input-driven stage test: every stage on and the external input exciting the engine. */
inline void everyStageWithInput (SoundParams& p)
{
    everyStageOn (p);
    p.extAudioDrive = 1.0;
}

/** The heaviest sound: every stage, the string with jawari in every voice, an LFO on pitch. */
inline void worstCaseSound (SoundParams& p)
{
    everyStageOn (p);
    p.model.stringMix = 0.6;
    p.model.stringJawari = 0.8;
    p.lfo1.targetA = static_cast<int32_t> (ModTarget::pitch);
    p.lfo1.depthA = 0.3;
    p.lfo1.rate = 5.0;
}

/**
 * Chords of `notes` notes struck every `periodSeconds` and released after `holdFraction` of the
 * period; the next strike of a still-sounding note retriggers its voice. notes 0 is silence.
 */
struct StrikePattern
{
    int notes = 0;
    double periodSeconds = 1.0;
    double holdFraction = 0.6;

    /** Note i of the chord: one note is middle C, chords spread over five octaves. */
    static int noteNumber (int i, int count) noexcept { return count == 1 ? 60 : 36 + (i * 60) / (count - 1); }

    /** A velocity that varies across the chord and from strike to strike, 0.55..0.91. */
    static double velocity (int i, size_t strike) noexcept
    {
        return 0.55 + 0.04 * static_cast<double> ((static_cast<size_t> (i) * 7 + strike * 3) % 10);
    }

    /** Calls on (note, velocity) and off (note) for the events due at this sample. */
    template <typename NoteOn, typename NoteOff>
    void eventsAt (size_t sample, double rate, NoteOn&& on, NoteOff&& off) const
    {
        if (notes <= 0)
            return;
        const auto period = static_cast<size_t> (periodSeconds * rate + 0.5);
        const auto hold = static_cast<size_t> (holdFraction * static_cast<double> (period));
        const size_t phase = sample % period;
        if (phase == 0)
            for (int i = 0; i < notes; ++i)
                on (noteNumber (i, notes), velocity (i, sample / period));
        else if (phase == hold)
            for (int i = 0; i < notes; ++i)
                off (noteNumber (i, notes));
    }
};

} // namespace tinar::bench
