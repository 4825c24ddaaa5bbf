// The plucked and bowed string a voice can blend into its sound.
#pragma once

#include "engine/DspMath.h"

#include <cstdint>
#include <vector>

namespace tinar
{

/**
    Two digital waveguides, cross-coupled like the two polarisations of one string and tuned a
    few cents apart, excited by a short band-passed noise pluck (through a pluck-position comb),
    by the voice's mallet feed and shell drive, and by a bow friction force. The jawari option
    adds a one-sided bridge contact on each waveguide, a time-varying allpass in the loop and a
    buzz nonlinearity on the output, the nonlinear terms anti-aliased through their
    antiderivatives.

    Lifecycle: prepare() once (the only call that allocates: it sizes the three rings), then per
    note setFrequency (..., snap true), start() and configure(); process() once per host sample.
    The string falls inactive by itself after 0.12 s of silence; while inactive process()
    writes zeros. reset() silences it and keeps the rings' storage.
*/
struct VoiceString
{
    static constexpr uint32_t kRingSize = 8192;
    static constexpr uint32_t kRingMask = kRingSize - 1;
    /** The pluck-position comb's line below kHighHostRate; twice as long from there up. */
    static constexpr uint32_t kPickupSize = 2048;

    static constexpr double kMinDelay = 4.5;
    static constexpr double kMaxDelay = 8168.0;
    static constexpr double kMinReadDelay = 2.0;
    static constexpr double kMaxReadDelay = 8184.0;

    /** Coefficient of the loop's lattice allpass at rest (no jawari motion). */
    static constexpr double kRestAllpass = 3.0 / 17.0;
    /** Largest magnitude a waveguide write can take (the write soft limiter's ceiling). */
    static constexpr double kWriteLimit = 2.222222222;
    static constexpr uint32_t kSeed = 0x91a4f3b7u;

    /**
        One waveguide's line and loop states. The loop filters keep a state per lane of
        HalfRateLanes (only the first is used below kHighHostRate).
    */
    struct Waveguide
    {
        std::vector<double> ring;
        uint32_t writeIndex = 0;
        double latticeState[2] {};
        double lossState[2] {};
        double dispersionIn[2][2] {};  // [stage][lane]
        double dispersionOut[2][2] {};
        double prevOut = 0.0;
        double smoothIn[2] {};
        double smoothState[2] {};
        double dcIn = 0.0;
        double dcOut = 0.0;
        double contactForce = 0.0;
    };

    /** One sample of a waveguide: its output and its bridge contact force. */
    struct WaveguideResult
    {
        double out = 0.0;
        double force = 0.0;
    };

    /** The jawari lattice coefficients and bridge geometry of one sample. */
    struct LoopShape
    {
        double latticeU = kRestAllpass;
        double latticeV = 0.0;
        bool contact = false;
        double bridgeOffset = 0.0;
        double bridgeWidth = 0.0;
    };

    //==============================================================================
    /** Sets the rate, sizes and zeroes the rings, derives the rate-dependent coefficients, resets. */
    void prepare (double hostRate);

    /** Silences the string: zeroes lines and states, snaps the delays to their targets. */
    void reset() noexcept;

    /**
        Tunes both waveguides: the second sits 3.8 cents per unit of split below the first.
        With snap (or before the first tuning) the delays jump to their targets, else they glide;
        a far move of a sounding string's length is made over one period of the new length.
    */
    void setFrequency (double freqHz, double split, bool snap) noexcept;

    /**
        Loss, stiffness, jawari and the loop gain with its normalised coupling matrix. A sounding
        string glides to its new stiffness; one that has not sounded since it started takes it at once.
    */
    void configure (double decaySec, double hfDamping, double stringDamp, double stringStiff,
                    double stringJawari) noexcept;

    /** setFrequency then configure, with the loop's phase compensation worked out once for both. */
    void tune (double freqHz, double split, bool snap, double decaySec, double hfDamping, double stringDamp,
               double stringStiff, double stringJawari) noexcept;

    /**
        Activates the string and arms its pluck burst at `position` (0.04..0.96 of the string)
        with `amplitude` (0.01..1.2). Does nothing before prepare().
    */
    void start (double position, double amplitude) noexcept;

    /**
        One host sample; all outputs 0 while inactive. The two guides' sides part by `spread`
        (0..1), which a sounding string glides to.
    */
    void process (double exciteIn, double shellDrive, double bow, double spread,
                  double& outL, double& outR, double& feedback) noexcept;

    /** One sample of waveguide `guide` read `readDelay` samples back; `lane` picks its loop filters' states. */
    WaveguideResult processWaveguide (Waveguide& guide, double readDelay, const LoopShape& shape, uint32_t lane) noexcept;

    /** The one-sided bridge potential at displacement x for a bridge at -offset of the given width. */
    static double jawariContactPotential (double x, double offset, double width) noexcept;
    /** Derivative of jawariContactPotential in x: the bridge force. */
    static double jawariContactForce (double x, double offset, double width) noexcept;

    /** The buzz shaping curve and its antiderivative. */
    static double buzzShape (double v) noexcept;
    static double buzzShapeAntiderivative (double v) noexcept;

    /** Write limiter: c (c^2 + 27) / (9 c^2 + 27), c = x clamped to -3..3. */
    static double softLimit (double x) noexcept;

    //==============================================================================
    double rate = 48000.0;
    /**
        From kHighHostRate up the string sounds as at half the rate: its loop filters take two
        samples per step (`lanes`), its smoothers the root of their poles, and every length it
        reads in samples is `loopScale` (2) times as long.
    */
    bool highRate = false;
    HalfRateLanes lanes;
    double loopScale = 1.0;
    double minDelay = kMinDelay;
    double delayGlide = 0.025;
    double buzzAllpassStep = 0.25;
    double envelopeKeep = 0.996;
    double envelopeFeed = 0.004;
    double energyHoldKeep = 0.992;
    double energyHoldFeed = 0.008;
    double noiseScale = 1.0; ///< the pluck noise's amplitude: 2 where it is drawn on every other sample
    uint32_t pickupMask = kPickupSize - 1;
    double freq = 261.63;
    double pluckPos = 0.26;
    double pluckAmp = 0.8;

    double delayTarget1 = 183.0;
    double delayTarget2 = 183.2;
    double delay1 = 183.0;
    double delay2 = 183.2;

    /** A far move of one guide's length: a constant change per sample, for `remaining` samples. */
    struct LengthMove
    {
        double step = 0.0;
        int32_t remaining = 0;
    };
    LengthMove move1;
    LengthMove move2;
    double secondMix = 0.25;

    double lossCoef = 0.35;
    double loopGain = 0.996;
    double couple11 = 0.996;
    double couple12 = 0.002;
    double couple22 = 0.998;
    /** Coefficient of the dispersion pair in use, gliding to dispersionTarget while the string sounds. */
    double dispersionCoef = 0.0;
    double dispersionTarget = 0.0;
    double dispersionGlide = 0.0;
    /**
        The pair runs in the loop. A pair that starts running while the string sounds keeps running
        when its coefficient glides back to 0 (two unit delays then), until the string starts again.
    */
    bool dispersionOn = false;
    /** Per lane: the pair's states follow the loop (else the next sample joins it to the loop first). */
    bool dispersionJoined[2] { true, true };
    double jawari = 0.0;
    double jawariLength = 1.0;

    /** Phase delay (samples) of everything in the loop but the line, at `freq` (on its way there during a far move). */
    double loopCompensation = 0.0;
    /** The compensation at `freq`, which loopCompensation reaches as the delay reaches its length. */
    double compensationTarget = 0.0;
    /** At the start of the delay's glide: the compensation in use, and the length the delay had to go (0: none). */
    double compensationFrom = 0.0;
    double lagSpan = 0.0;
    /** The target's compensation without the dispersion pair, and the frequency's sine, cosine and angle it was worked out at. */
    double compensationBase = 0.0;
    double compensationSin = 0.0;
    double compensationCos = 1.0;
    double compensationOmega = 1.0e-4;

    double bridgePole = 0.9985;
    double dcPole = 0.99985;
    /** ln dcPole, for the pole that follows the pitch. */
    double dcPoleLog = -1.5e-4;
    /**
        The loop delay of the note's own pitch (the last snapped tuning), where the loop's DC
        blocker sits at dcPole. While the pitch moves, the blocker's corner moves with it.
    */
    double dcReferenceDelay = 183.0;
    /** The DC blocker pole in use and the glided delay it belongs to. */
    double loopDcPole = 0.99985;
    double loopDcDelay = 183.0;
    double energySlowCoef = 0.003;
    double energyFastCoef = 0.04;
    double levelAttack = 0.02;
    double levelRelease = 0.001;

    // Band-pass of the pluck noise
    double svfA1 = 0.0;
    double svfA2 = 0.0;
    double svfA3 = 0.0;
    double svfK = 0.7;
    double svfIc1 = 0.0;
    double svfIc2 = 0.0;

    int32_t burstRemaining = 0;
    int32_t burstLength = 1;
    uint32_t rng = kSeed;

    Waveguide guide1;
    Waveguide guide2;
    std::vector<double> pickupRing;
    uint32_t pickupIndex = 0;

    // Jawari buzz
    double buzzPrev = 0.0;
    /** buzzShapeAntiderivative (buzzPrev), kept so each sample evaluates the curve's integral once. */
    double buzzPrevIntegral = 0.0;
    /** buzzShapeAntiderivative (0), where buzzPrev rests. */
    double buzzRestIntegral = 0.0;
    double buzzResidual[2] {};
    double envelope = 0.0;
    double buzzHp = 0.0;
    double buzzOut = 0.0;
    double buzzAllpass = kRestAllpass;

    // Level followers
    double contactLevel = 0.0;
    double energySlow = 0.0;
    double energyFast = 0.0;
    double energyHold = 0.0;

    /** Slowly adapting shortening of both loops (tension and jawari). */
    double delayOffset = 0.0;
    double prevMix[2] {};

    /** The spread the sides part by, gliding while it moves; taken at once by a string that starts (fresh). */
    double spreadNow = 0.0;
    /** Started and not yet sounded: takes its spread and stiffness at once. */
    bool fresh = true;
    double spreadGlide = 0.0035;

    int32_t silentSamples = 0;
    bool active = false;

private:
    void applyFrequency (double freqHz, double split, bool snap) noexcept;
    static LengthMove lengthMove (double delay, double target) noexcept;
    void advanceDelay (double& delay, double target, LengthMove& move) noexcept;
    void applyDamping (double decaySec, double hfDamping, double stringDamp, double stringStiff,
                       double stringJawari) noexcept;
    void updateCompensation() noexcept;
    void followCompensation() noexcept;
    void takeDispersion (double coefficient) noexcept;
    void glideDispersion() noexcept;
    double loopInput (Waveguide& guide, double readDelay, const LoopShape& shape, uint32_t lane) noexcept;
    void joinDispersion (Waveguide& guide, double readDelay, const LoopShape& shape, uint32_t lane) noexcept;
    double dcPoleAt (double delay) const noexcept;
    void followPitchWithDcBlocker() noexcept;
    double pluckSample (uint32_t lane) noexcept;
    double pluckPositionComb (double pluck, double exciteIn) noexcept;
    LoopShape shapeLoop() noexcept;
    void followLevels (double y1, double y2, double excitation, double bow) noexcept;
    double addBuzz (double mix, double force1, double force2, uint32_t lane) noexcept;
};

} // namespace tinar
