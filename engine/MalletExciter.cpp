// MalletExciter: the strike constants of one hit and the implicit contact solve.
#include "engine/MalletExciter.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tinar
{
namespace
{

constexpr double kMinRate = 16000.0;
constexpr uint32_t kDefaultSeed = 0x9e3779b9u;
constexpr double kRestPosition = -0.01;

constexpr double kMaxForce = 900.0;
constexpr double kContactForce = 1.0e-4;   // a force above this counts as touching
constexpr double kLeftSurface = -6.0e-5;   // gap at which a mallet moving away has left
constexpr double kMaxStrikeSec = 0.014;    // a strike that never lands ends after this
constexpr double kLivePsi = 1.0e-12;

constexpr double kClapperOn = 1.0e-4;



double sinSquared (double x) noexcept
{
    const double s = std::sin (x);
    return s * s;
}

} // namespace

void MalletExciter::prepare (double internalRate, uint32_t seed) noexcept
{
    // Floored at 16 kHz; dt is the step that every strike timing and filter below derives from.
    rate = std::max (internalRate, kMinRate);
    dt = 1.0 / rate;
    reset();
    // Seeded after reset; a zero seed is replaced by kDefaultSeed.
    rng = seed != 0 ? seed : kDefaultSeed;
}

void MalletExciter::reset() noexcept
{
    striking = false;
    contacted = false;
    sampleCount = 0;
    prevPenetration = 0.0;
    psi = 0.0;
    position = prevPosition = kRestPosition;
    noiseAmp = 0.0;
    noiseStateA = noiseStateB = 0.0;
    noiseRamp = 1.0;
    noiseRampInc = 0.0;
    // A ping left running would sound after the voice has been silenced.
    pingPhase = 1.0;
    pingAmount = 0.0;
    burstAmount = 0.0;
    burstCounter = 0;
    ringAmp = 0.0;
    ringPhase = 0.0;
}

void MalletExciter::prepareStrike (double force, double hardness, double malletMass, double noise, double humanize,
                                   double surface, double& posOffset, double& phaseOffset, double clapper) noexcept
{
    const double h = std::clamp (humanize, 0.0, 1.0);
    const double u1 = randomUnipolar (rng);
    const double u2 = randomUnipolar (rng);
    const double u3 = randomUnipolar (rng);
    const double u4 = randomUnipolar (rng);

    // The humanize draws go back through the references: position within ±0.14 h and phase within
    // ±1.15 h.
    posOffset = h * (0.28 * u1 - 0.14);
    phaseOffset = h * (2.3 * u2 - 1.15);

    // Force jitters by up to ±4.5% h, and hardness by up to ±0.05 h.
    const double f = std::clamp (force * (1.0 + h * (0.09 * u3 - 0.045)), 0.02, 1.15);
    const double v = std::clamp (hardness + h * (0.1 * u4 - 0.05), 0.0, 1.0);
    const double c = std::clamp (clapper, 0.0, 1.0);
    const bool clapperOn = c > kClapperOn;

    // A bell clapper is a heavy, soft, well-damped striker.
    mass = 0.012 * std::pow (10.0, std::clamp (malletMass, 0.0, 1.0));
    if (clapperOn)
        mass *= 1.0 + 5.5 * c;

    // Before humanize, stiffness grows with force up to 800000 at f ≥ 1/1.15 and by up to 750
    // times with hardness; e.g. f 0.5 and v 0 give 464000 * 0.575 + 336000 = 602800.
    stiffness = (464000.0 * std::min (1.15 * f, 1.0) + 336000.0) * std::pow (750.0, v) * (1.0 + 0.12 * h * (2.0 * u4 - 1.0));
    if (clapperOn)
        stiffness *= 1.0 - 0.74 * c;

    // The contact exponent falls from 2.3 for soft mallets to 1.5 for hard ones.
    exponent = 2.3 - 0.8 * v;

    damping = (0.55 - 0.45 * v) + h * (u1 - 0.5) * (0.11 - 0.09 * v);
    if (clapperOn)
        damping = damping * (1.0 - 0.4 * c) + 0.35 * c;

    striking = true;
    contacted = false;
    sampleCount = 0;
    position = surface;
    // Starting at the surface with prevPosition behind it gives an initial speed of 0.28 + 1.6416
    // f + 2.6784 f² per second; f 1 gives 4.6.
    prevPosition = surface - dt * (0.28 + 1.6416 * f + 2.6784 * f * f);
    prevPenetration = 0.0;
    psi = 0.0;

    pingPhase = 0.0;
    pingInc = 4000.0 * dt;
    // Only very hard mallets with a clapper below 0.05 ping, and the ping spans 1 / pingInc = rate
    // / 4000 samples.
    pingAmount = (v > 0.82 && c < 0.05) ? 2.5 * (v - 0.82) * f : 0.0;

    burstCounter = 0;
    // The clapper burst is a 3.4 ms hump, then a 4.2 ms one starting at 7.5 ms, each at least 32
    // samples long; burstAmount is 0 without a clapper.
    burstLen1 = std::max (static_cast<int32_t> (0.0034 * rate), 32);
    burstGap = std::max (static_cast<int32_t> (0.0075 * rate), 64);
    burstLen2 = std::max (static_cast<int32_t> (0.0042 * rate), 32);
    burstAmount = c * f;

    if (c * f > 1.0e-5)
    {
        ringDecay = std::exp (-45.45454545454546 * dt);
        ringInc = (628.3185307179587 + 150.79644737231007 * u2) * dt; // 100 to 124 Hz
        ringPhase = 0.0;
        ringAmp = 0.12 * c * f;
    }
    else
    {
        ringAmp = 0.0;
    }

    double n = std::clamp (noise, 0.0, 1.0);
    // With a clapper of 0.05 or less, the noise never drops below 0.065.
    if (c <= 0.05)
        n = std::max (n, 0.065);
    noiseAmp = (0.18 + 0.62 * v) * f * f * n;
    // The noise decays with a time constant from 3.2 ms for soft mallets down to 1 ms for hard
    // ones.
    noiseDecay = std::exp (-1.0 / ((0.0032 - 0.0022 * v) * rate));
    noiseRamp = 0.0;
    noiseRampInc = 2222.222222222222 * dt;
    noiseCoefA = std::clamp ((3200.0 + 11000.0 * v) * dt, 0.04, 0.65);
    noiseCoefB = std::clamp ((1400.0 + 3600.0 * v) * dt, 0.02, 0.28);
}

double MalletExciter::process (double predicted, double current, double compliance, double rub,
                               double& noiseOut) noexcept
{
    double f = 0.0;

    if (striking)
    {
        const double x = position;
        const double x0 = prevPosition;
        ++sampleCount;
        // A positive pen means the mallet is inside the surface; penNext is the same measure for
        // the force-free next position against the predicted surface.
        const double pen = x - current;
        const double free = 2.0 * x - x0; // where the mallet would be next without force
        const double penNext = free - predicted;

        // Once both gaps are open a leftover psi would hold the contact branch at zero force and
        // keep the strike from ever ending.
        if (pen <= 0.0 && penNext <= 0.0)
            psi = 0.0;

        if (pen > 0.0 || penNext > 0.0 || psi > kLivePsi)
        {
            // Penetration speed per second; while it falls, d is capped at -1/r, so d times that
            // speed never exceeds 1.
            const double r = (pen - prevPenetration) * rate;
            const double d = r >= -1.0e-9 ? damping : std::min (-1.0 / r, damping);
            // g is the derivative with respect to pen of sqrt(2 K pen^(exponent+1) /
            // (exponent+1)), so g * psi equals the spring force K pen^exponent when psi matches
            // that root.
            const double g = pen > 0.0 ? std::sqrt (stiffness * (exponent + 1.0) * 0.5)
                                             * std::pow (pen, 0.5 * (exponent - 1.0))
                                       : 0.0;
            const double a = dt * dt / mass;
            // m joins the mallet's step a = dt²/mass with the resonator's compliance, so both
            // sides of the contact move in one solve.
            const double m = a + compliance;
            const double psiNew = std::max (psi + 0.5 * g * (penNext - prevPenetration - g * psi * m)
                                                      / (1.0 + g * m * (0.25 * rate * d * psi + 0.25 * g)),
                                            0.0);
            // The force is the average of g * psi across the step plus damping, clamped to 0..900.
            f = std::clamp (0.5 * g * (psi + psiNew) + 0.5 * (psiNew - psi) * rate * d * psi, 0.0, kMaxForce);
            if (f > kContactForce)
                contacted = true;
            // Verlet step: the free position pushed back by the force.
            position = free - f * a;
            prevPosition = x;
            prevPenetration = pen;
            psi = psiNew;
        }
        else
        {
            prevPosition = x;
            position = free;
            prevPenetration = pen;
            psi = 0.0;
            // The strike ends once the mallet has touched, left by more than 6e-5 and is moving
            // back, or 14 ms after it began.
            const bool left = contacted && pen < kLeftSurface && x > free;
            if (left || sampleCount > static_cast<int32_t> (kMaxStrikeSec * rate))
                striking = false;
        }
    }

    if (pingPhase < 1.0 && pingAmount > kPingThreshold)
    {
        f += 65.0 * pingAmount * sinSquared (kPi * pingPhase);
        pingPhase += pingInc;
    }

    if (burstAmount > kBurstThreshold)
    {
        const int32_t i = burstCounter;
        if (i < burstLen1)
            f += 14.0 * burstAmount * sinSquared (kPi * i / burstLen1);
        else if (i >= burstGap && i < burstGap + burstLen2)
            f += 5.0 * burstAmount * sinSquared (kPi * (i - burstGap) / burstLen2);
        if (++burstCounter >= burstGap + burstLen2)
            burstAmount = 0.0;
    }

    double s = 0.0;
    if (ringAmp > kRingThreshold)
    {
        // The ring is a decaying sine added to the noise output, not to the force.
        s = 0.085 * ringAmp * std::sin (ringPhase);
        ringAmp *= ringDecay;
        ringPhase += ringInc;
    }

    if (noiseAmp > kNoiseThreshold)
    {
        const double w = randomBipolar (rng);
        noiseStateA += noiseCoefA * (w - noiseStateA);
        noiseStateB += noiseCoefB * (noiseStateA - noiseStateB);
        const double a = noiseStateA;
        const double b = noiseStateB;
        double ramp = 1.0;
        if (noiseRamp < 1.0)
        {
            // The squared ramp fades the noise in after the strike starts.
            ramp = noiseRamp * noiseRamp;
            noiseRamp = std::min (noiseRamp + noiseRampInc, 1.0);
        }
        s += noiseAmp * ramp * (0.55 * (a - b) + 0.46 * (a - 0.7 * b) + 0.24 * b);
        noiseAmp *= noiseDecay;
    }

    if (rub > kRubThreshold)
    {
        // Rub filters a fresh draw through noiseStateA with coefficient 0.05 and adds it to the
        // noise output.
        const double w = randomBipolar (rng);
        noiseStateA += 0.05 * (w - noiseStateA);
        noiseOut = s + 0.085 * rub * noiseStateA;
    }
    else
    {
        noiseOut = s;
    }

    // Returns the contact force plus ping and burst; the noise leaves through noiseOut.
    return f;
}

} // namespace tinar
