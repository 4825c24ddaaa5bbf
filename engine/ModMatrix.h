// Modulator state and the per-control-block offsets it produces for each destination.
#pragma once

#include "engine/Enumerations.h"
#include "engine/SoundParams.h"

#include <cstdint>

namespace tinar
{

/** One offset per ModTarget (index 0, "none", stays 0) and whether any modulator contributed. */
struct ModOffsets
{
    double offset[kNumModTargets] {};
    bool active = false;

    void clear() noexcept
    {
        for (double& o : offset)
            o = 0.0;
        active = false;
    }

    /** The offset of a target, 0 for indices outside 1..18. */
    double operator[] (int target) const noexcept
    {
        return target > 0 && target < kNumModTargets ? offset[target] : 0.0;
    }
};

/** The random modulator's four parameters. */
struct RandomModParams
{
    double rate = 1.5;
    double smooth = 0.5;
    int32_t target = 0;
    double depth = 0.0;
};

/** Where the mod wheel is routed and how deep. */
struct ModWheelRouting
{
    int32_t target = 0;
    double depth = 0.0;
};

/** True for the destinations that move a global stage rather than the voices' model. */
bool isEngineLevelModTarget (int target) noexcept;

/**
 * Engine-wide application: the model as the voices render it, from the plain model, the
 * control block's offsets and the smoothed pitch bend (b in -1..1, bendRange in semitones).
 */
void applyEngineWideModulation (ModelParams& out, const ModelParams& plain, const ModOffsets& offsets,
                                double bend, double bendRange) noexcept;

/** Per-voice application of one expression amount to a voice's own copy of the model. */
void applyModulationTarget (ModelParams& model, int target, double amount) noexcept;

/** The LFOs, the random modulator and their shared generator. Audio thread only. */
struct ModMatrix
{
    struct Lfo
    {
        double phase = 0.0;
        double output = 0.0;
        double sampleHold = 0.0;
        double chaosValue = 0.0;
        double chaosTarget = 0.0;
        bool oneShotLatched = false;
    };

    static constexpr uint32_t kInitialSeed = 0x7F4A7C15u;

    double sampleRate = 48000.0;
    double inverseSampleRate = 1.0 / 48000.0;
    Lfo lfo[2];
    double randomPhase = 0.0;
    double randomTarget = 0.0;
    double randomOutput = 0.0;
    uint32_t rng = kInitialSeed;

    /** Stores the rate (through usableSampleRate) and its inverse, then resets. */
    void prepare (double rate) noexcept;

    /** Zeroes every phase, value and latch; one fresh draw becomes the random target and output. The generator runs on. */
    void reset() noexcept;

    /** A bipolar draw in [-1, 1) from the shared generator. */
    double drawBipolar() noexcept;

    /**
     * Fills `out` for one control block of blockLength samples: the two LFOs, the random
     * modulator and the mod wheel, each on its routed destinations. Unrouted LFOs only advance
     * their phase; with nothing routed `out` stays empty and inactive.
     */
    void compute (int blockLength, const LfoParams& lfo1, const LfoParams& lfo2, const RandomModParams& random,
                  const ModWheelRouting& wheel, double smoothedModWheel, ModOffsets& out) noexcept;

    /**
     * Advances LFO `index` (0 or 1) by dt seconds at its clamped rate. Returns true when a
     * free-running cycle wrapped; a one-shot LFO stops at phase 1 and never wraps.
     */
    bool advanceLfoPhase (int index, const LfoParams& params, double dt) noexcept;

    /** Advances LFO `index` and returns its new smoothed output. */
    double evaluateLfo (int index, const LfoParams& params, double dt) noexcept;

    /** A note-on restarts each one-shot LFO: phase 0, end latch cleared. */
    void restartOneShotLfos (const LfoParams& lfo1, const LfoParams& lfo2) noexcept;

    /** Adds amount times the destination's scale; amounts below 1e-5 and targets outside 1..18 are ignored. */
    void addToTarget (int target, double amount, ModOffsets& out) const noexcept;
};

} // namespace tinar
