/*
 * Generates faint stereo room noise. Each channel draws one uniform value per sample into three
 * leaky bands of different decay, sums them and smooths the sum twice with a one-pole near 950 Hz.
 * From kHighHostRate up, two lane states alternate and the noise is raised by sqrt 2. The level is
 * the square of the room-noise amount times a gain that swings slowly around its base.
 */
#include "engine/HumanNoiseLayer.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tinar
{

namespace
{
    constexpr double kSmoothingHz = 950.0;
    constexpr double kMaxSmoothing = 0.25;
    constexpr double kSwingHz = 0.14;
    constexpr double kSwingDepth = 0.000288;
    constexpr double kBaseGain = 0.003312;

    /** Leak factor, scale and offset of one band: band = leak band + (u scale - offset). */
    struct Band
    {
        double leak;
        double scale;
        double offset;
    };

    // Each scale is twice its offset, so u * scale - offset is centred on zero for u across 0 to
    // 1; leaks below 1 keep the bands bounded.
    constexpr Band kSlow { 0.997, 0.058, 0.029 };
    constexpr Band kMiddle { 0.985, 0.065, 0.0325 };
    constexpr Band kFast { 0.95, 0.096, 0.048 };

    inline double leak (double band, double u, const Band& b, double noiseScale) noexcept
    {
        return b.leak * band + (u * b.scale - b.offset) * noiseScale;
    }

    double stepChannel (HumanNoiseLayer::Channel& c, uint32_t& state, double k, double noiseScale) noexcept
    {
        const double u = randomUnipolar (state);
        c.slow = leak (c.slow, u, kSlow, noiseScale);
        c.middle = leak (c.middle, u, kMiddle, noiseScale);
        c.fast = leak (c.fast, u, kFast, noiseScale);
        const double s = c.middle + c.slow + c.fast;
        c.first += k * (s - c.first);
        c.second += k * (c.first - c.second);
        return c.second;
    }
} // namespace

void HumanNoiseLayer::prepare (double newSampleRate) noexcept
{
    sampleRate = usableSampleRate (newSampleRate);
    inverseSampleRate = 1.0 / sampleRate;
    lanes.prepare (sampleRate);
    smoothing = smoothingCoefficient (1.0 / voicedRate (sampleRate));
    noiseScale = isHighHostRate (sampleRate) ? kSqrt2 : 1.0;
    reset();
}

void HumanNoiseLayer::reset() noexcept
{
    for (auto& channel : channels)
        channel[0] = channel[1] = {};
    lanes.lane = 0;
    phase = 0.0;
}

double HumanNoiseLayer::smoothingCoefficient (double inverseRate) noexcept
{
    // At 48 kHz this gives 2 pi * 950 / 48000, about 0.124, under the 0.25 cap.
    return std::min (kTwoPi * kSmoothingHz * inverseRate, kMaxSmoothing);
}

double HumanNoiseLayer::gainAt (double swingPhase, double level) noexcept
{
    // The swing moves the gain about ±8.7% around its base; a level of 0.5 quarters it.
    return (kSwingDepth * std::sin (swingPhase) + kBaseGain) * level * level;
}

Output HumanNoiseLayer::process() noexcept
{
    const double roomNoise = settings.roomNoise;
    if (! (roomNoise >= kSettledAmount)) // also for NaN
        return {};

    const double level = std::min (roomNoise, 1.0);
    const uint32_t lane = lanes.next();
    const double left = stepChannel (channels[0][lane], leftState, smoothing, noiseScale);
    const double right = stepChannel (channels[1][lane], rightState, smoothing, noiseScale);

    // Stepped at the host rate, not the voiced rate, so the swing stays at 0.14 Hz.
    phase += kTwoPi * kSwingHz * inverseSampleRate;
    if (phase > kTwoPi)
        phase -= kTwoPi;

    const double gain = gainAt (phase, level);
    return { gain * left, gain * right };
}

} // namespace tinar
