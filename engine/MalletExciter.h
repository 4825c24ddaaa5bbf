// The striking mallet of a voice.
#pragma once

#include <cstdint>

namespace tinar
{

/**
 * The mallet of one ModalVoice. prepareStrike arms one hit from the mallet parameters and the
 * velocity; process, called once per internal sample by the voice's bank, moves the mallet,
 * solves its contact with the surface implicitly and returns the contact force. It also makes the
 * tip ping of a very hard mallet, the clapper's bursts and ring, and the contact and rub noise.
 */
struct MalletExciter
{
    /** Sets the exciter rate (at least 16000), seeds the noise and clears the strike state. */
    void prepare (double internalRate, uint32_t seed) noexcept;

    /** Clears the strike state: no strike, no noise, bursts or ring. */
    void reset() noexcept;

    /**
     * Arms a strike. force is the voice's strike force (0..1.2); hardness, malletMass, noise, humanize
     * and clapper are the mallet parameters; surface is the surface displacement under the mallet
     * now (0 on a fresh start). posOffset and phaseOffset receive the hit's strike offsets.
     */
    void prepareStrike (double force, double hardness, double malletMass, double noise, double humanize, double surface,
                        double& posOffset, double& phaseOffset, double clapper) noexcept;

    /**
     * One internal sample. predicted is the surface displacement under the mallet that the modes
     * reach by the next sample without contact, current the displacement now, compliance the
     * displacement the modes yield per unit force, rub the bow amount. Returns the contact force
     * (0..900) plus the ping and burst pulses; noiseOut receives the noise signal.
     */
    double process (double predicted, double current, double compliance, double rub, double& noiseOut) noexcept;

    // Below these the ping, bursts, ring, noise and rub are off.
    static constexpr double kPingThreshold = 1.0e-6;
    static constexpr double kBurstThreshold = 1.0e-6;
    static constexpr double kRingThreshold = 1.0e-5;
    static constexpr double kNoiseThreshold = 1.0e-6;
    static constexpr double kRubThreshold = 1.0e-5;

    /**
     * True when process with this rub would return 0, give no noise and change nothing, so that
     * the caller can leave it out: inline, since it holds for most of a voice's life.
     */
    bool isQuiet (double rub) const noexcept
    {
        return ! striking && ! (pingPhase < 1.0 && pingAmount > kPingThreshold) && burstAmount <= kBurstThreshold
               && ringAmp <= kRingThreshold && noiseAmp <= kNoiseThreshold && rub <= kRubThreshold;
    }

    /** True when no strike runs and the noise, bursts and ring have died away. */
    bool isIdle() const noexcept
    {
        return ! striking && noiseAmp <= 1.0e-5 && burstAmount <= 1.0e-6 && ringAmp <= 1.0e-5;
    }

    //==============================================================================
    double rate = 96000.0;
    double dt = 1.0 / 96000.0;

    // Contact constants of the current hit
    double mass = 0.015;
    double stiffness = 1.8e7;
    double exponent = 2.0;
    double damping = 0.25;

    // Strike state
    bool striking = false;
    bool contacted = false;
    int32_t sampleCount = 0;
    double position = -0.01;
    double prevPosition = -0.01;
    double prevPenetration = 0.0;
    /** Square root of twice the contact potential. */
    double psi = 0.0;

    // Contact noise
    double noiseAmp = 0.0;
    double noiseDecay = 0.99;
    double noiseCoefA = 0.2;
    double noiseStateA = 0.0;
    double noiseCoefB = 0.06;
    double noiseStateB = 0.0;
    double noiseRamp = 1.0;
    double noiseRampInc = 0.0;

    // Tip ping
    double pingPhase = 1.0;
    double pingInc = 0.0;
    double pingAmount = 0.0;

    // Clapper bursts
    double burstAmount = 0.0;
    int32_t burstCounter = 0;
    int32_t burstLen1 = 20;
    int32_t burstGap = 160;
    int32_t burstLen2 = 32;

    // Clapper ring
    double ringAmp = 0.0;
    double ringDecay = 0.99;
    double ringPhase = 0.0;
    double ringInc = 0.0;

    uint32_t rng = 0x2468ace1;
};

} // namespace tinar
