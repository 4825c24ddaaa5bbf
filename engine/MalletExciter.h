// The striking mallet of a voice.
#pragma once

namespace tinar
{

/**
 * The mallet of one ModalVoice. Only the state that the idle test reads lives here so far;
 * the strike itself (prepareStrike, process and their state) joins this type with the exciter.
 */
struct MalletExciter
{
    /** A strike is in progress. */
    bool striking = false;
    /** Contact-noise amplitude. */
    double noiseAmp = 0.0;
    /** Clapper burst amount. */
    double burstAmount = 0.0;
    /** Clapper ring amplitude. */
    double ringAmp = 0.0;

    /** True when no strike runs and the noise, bursts and ring have died away. */
    bool isIdle() const noexcept
    {
        return ! striking && noiseAmp <= 1.0e-5 && burstAmount <= 1.0e-6 && ringAmp <= 1.0e-5;
    }
};

} // namespace tinar
