#include "engine/TarafBank.h"

#include "engine/DspMath.h"

#include <cmath>

namespace tinar
{

namespace
{
constexpr int kLineMask = TarafBank::kLineSize - 1;

constexpr double kInputHighPassHz = 95.0;
constexpr double kFadeSeconds = 0.0025;
constexpr double kInitialDecaySec = 3.8;
constexpr std::array<int, TarafBank::kNumStrings> kInitialNotes { 55, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 79 };
constexpr std::array<int, TarafBank::kNumStrings> kIntervals { -5, 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 19 };
constexpr int kMaxNoteSearch = 6;

constexpr double kMinStringHz = 50.0;
constexpr double kMaxStringFraction = 0.4; // of the sample rate
constexpr double kMinRetuneHz = 65.0;
constexpr double kMaxRetuneHz = 2800.0;
constexpr double kTargetMoveHz = 0.05;

constexpr double kLoopFilterPole = 0.16;
constexpr double kLoopFilterFeed = 1.0 - kLoopFilterPole;
constexpr double kMinDelay = 3.0;
constexpr double kMaxDelay = 4088.0;
constexpr double kMinLoopGain = 0.85;
constexpr double kMaxLoopGain = 0.99945;

constexpr double kPanStep = 0.14909090909090908; // 1.64 / 11
constexpr double kPanLevel = 0.36;

constexpr double kMixSmoothing = 0.002;
constexpr double kLevelKeep = 0.9985;
constexpr double kSilentLevel = 1.0e-8;
constexpr double kIdleLevel = 1.0e-9;
constexpr double kInputDrive = 0.95;
constexpr double kJawariThreshold = 0.05;
constexpr double kBridgeDepth = 0.14;
constexpr double kBridgeSoftness = 0.0004; // rounds the bridge's corner
constexpr double kLineDrive = 0.65;
constexpr double kLineMakeUp = 1.538461538; // 1 / kLineDrive: unity for small signals
constexpr double kCoupling = 0.0008291873963515755;
constexpr double kExciteGain = 0.1365;
constexpr uint32_t kRestCheckPeriod = 4096; // samples of silent excitation between looks at the strings
// Once the strings have faded this far, what they hold is a remainder, mostly a slow offset the
// loop filter lets round (the tone has gone long before): 160 dB down, it is cleared rather than
// left to take a minute more to flush, ringing on unheard with the bank working all the while.
constexpr double kResidue = 1.0e-8;

double noteHz (int note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** std::clamp that sends NaN to the lower bound instead of passing it through. */
double clampFinite (double x, double lo, double hi) noexcept
{
    return x >= lo ? std::min (x, hi) : lo;
}
} // namespace

void TarafBank::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    const bool highRate = isHighHostRate (sampleRate);
    lanes.prepare (sampleRate);
    loopScale = highRate ? 2.0 : 1.0;
    mixSmoothing = stepAtRate (kMixSmoothing, highRate);
    levelKeep = poleAtRate (kLevelKeep, highRate);
    hpCoeff = std::exp (-kTwoPi * kInputHighPassHz / sampleRate);
    fadeStep = 1.0 / std::max (kFadeSeconds * sampleRate, 1.0);
    engageStep = 1.0 / (kStageEngageSeconds * sampleRate);

    for (auto& s : strings)
        s.line.assign (kLineSize, 0.0f);
    prepared = true;

    initialised = false;
    Frequencies initial {};
    for (size_t k = 0; k < initial.size(); ++k)
        initial[k] = noteHz (kInitialNotes[k]);
    setStringFrequencies (initial, kInitialDecaySec);
    reset();
}

std::array<int, TarafBank::kNumStrings> TarafBank::stringNotes (const TuningTable& table, int32_t root) noexcept
{
    const int base = 60 + ((root % 12) + 12) % 12;
    std::array<int, kNumStrings> notes {};
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const int note = std::clamp (base + kIntervals[k], 36, 96);
        notes[k] = note;
        if (table.available[note] != 0)
            continue;
        for (int d = 1; d <= kMaxNoteSearch; ++d)
        {
            if (table.available[note + d] != 0)
            {
                notes[k] = note + d;
                break;
            }
            if (table.available[note - d] != 0)
            {
                notes[k] = note - d;
                break;
            }
        }
    }
    return notes;
}

void TarafBank::retune (const TuningTable& table, int32_t root, double decaySec) noexcept
{
    const auto notes = stringNotes (table, root);
    Frequencies f {};
    for (size_t k = 0; k < f.size(); ++k)
        f[k] = clampFinite (table.frequency[notes[k]], kMinRetuneHz, kMaxRetuneHz);
    setStringFrequencies (f, decaySec);
}

void TarafBank::setStringFrequencies (const Frequencies& frequencies, double decaySec) noexcept
{
    bool changed = ! initialised;
    for (size_t k = 0; k < targets.size(); ++k)
    {
        const double f = clampFinite (frequencies[k], kMinStringHz, kMaxStringFraction * sampleRate);
        if (std::abs (f - targets[k]) > kTargetMoveHz)
            changed = true;
        targets[k] = f;
    }
    decay = decaySec;

    if (! initialised || level < kSilentLevel)
    {
        configureStrings (true);
        initialised = true;
        pending = false;
        fade = 1.0;
        return;
    }
    if (changed)
        pending = true;
    else
        setDecays (decay);
}

double TarafBank::loopGainFor (double frequency) const noexcept
{
    // The loop filter and the string's own share of the coupling also take energy each round
    // trip; the gain makes up for both (as far as the ceiling allows) so the string falls by
    // 60 dB in about t seconds at any pitch.
    const double t = clampFinite (1.15 * decay, 0.5, 16.0);
    const double w = std::clamp (kTwoPi * frequency / voicedRate (sampleRate), 1.0e-4, 2.75);
    const double filterGain = kLoopFilterFeed / std::sqrt (1.0 - 2.0 * kLoopFilterPole * std::cos (w) + kLoopFilterPole * kLoopFilterPole);
    const double losses = filterGain * (1.0 - kCoupling);
    return std::clamp (std::exp (-kLn1000 / (frequency * t)) / losses, kMinLoopGain, kMaxLoopGain);
}

void TarafBank::setDecays (double decaySec) noexcept
{
    decay = decaySec;
    for (size_t k = 0; k < strings.size(); ++k)
        strings[k].loopGain = loopGainFor (configured[k]);
}

void TarafBank::clearString (String& s) noexcept
{
    std::fill (s.line.begin(), s.line.end(), 0.0f);
    s.lp[0] = s.lp[1] = s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
}

void TarafBank::configureStrings (bool clearLines) noexcept
{
    const double fs = sampleRate;
    for (size_t k = 0; k < strings.size(); ++k)
    {
        String& s = strings[k];
        const double f = targets[k];
        configured[k] = f;

        // The loop is n samples of line, about d of allpass and phi / w of loop filter: P in all
        // (the loop filter's w and phase are those of the rate it is voiced at).
        const double w = std::clamp (kTwoPi * f / voicedRate (fs), 1.0e-4, 2.75);
        const double period = fs / f;
        const double phi = std::atan2 (kLoopFilterPole * std::sin (w), 1.0 - kLoopFilterPole * std::cos (w));
        const double total = std::clamp (period - phi / w * loopScale, kMinDelay, kMaxDelay);
        const double n = std::clamp (std::floor (total - 1.5), 1.0, kMaxDelay);
        const double d = std::clamp (total - n, 1.5, 2.499999);
        s.delay = static_cast<int32_t> (n);
        s.a1 = -2.0 * (d - 2.0) / (d + 1.0);
        s.a2 = (d - 1.0) * (d - 2.0) / ((d + 1.0) * (d + 2.0));
        s.loopGain = loopGainFor (f);

        const double x = static_cast<double> ((5 * k) % kNumStrings) * kPanStep - 0.82;
        s.gainLeft = kPanLevel * std::cos (kPanQuarterPi * (1.0 - x));
        s.gainRight = kPanLevel * std::cos (kPanQuarterPi * (1.0 + x));

        if (clearLines)
            clearString (s);
    }
}

void TarafBank::reset() noexcept
{
    // Never resized here: reset runs on the audio thread; unprepared lines keep the bank silent.
    for (auto& s : strings)
    {
        clearString (s);
        s.writeIndex = 0;
    }
    previousInput = hpState = level = smoothedMix = 0.0;
    lanes.lane = 0;
    fade = 1.0;
    engaged = 1.0;
    pending = false;
    quietRun = 0;
    silence.settle();
}

bool TarafBank::holdsOnlyResidue() const noexcept
{
    const auto small = [] (double x) { return std::abs (x) < kResidue; };
    if (! small (previousInput) || ! small (hpState))
        return false;
    for (const String& s : strings)
        if (! small (s.x1) || ! small (s.x2) || ! small (s.y1) || ! small (s.y2) || ! small (s.lp[0]) || ! small (s.lp[1]))
            return false;
    for (const String& s : strings)
        for (const float x : s.line)
            if (! small (x))
                return false;
    return true;
}

bool TarafBank::holdsNothing() const noexcept
{
    if (previousInput != 0.0 || hpState != 0.0 || level != 0.0)
        return false;
    for (const String& s : strings)
        if (s.x1 != 0.0 || s.x2 != 0.0 || s.y1 != 0.0 || s.y2 != 0.0 || s.lp[0] != 0.0 || s.lp[1] != 0.0)
            return false;
    for (const String& s : strings)
        if (! holdsOnlyZeros (s.line))
            return false;
    return true;
}

Output TarafBank::process (const Inputs& in) noexcept
{
    const double excite = in.excite;
    const double jawari = in.jawari;
    const double target = std::clamp (in.mix, 0.0, 1.0);
    smoothedMix += mixSmoothing * (target - smoothedMix);

    if ((smoothedMix < kSettledAmount && target < kSettledAmount && level < kIdleLevel) || ! prepared)
    {
        smoothedMix = 0.0;
        engaged = 0.0;
        // The input's high-pass takes up where the sound is when the bank comes back, not with a
        // step from what it last heard.
        previousInput = excite;
        if (pending)
        {
            configureStrings (true);
            pending = false;
            fade = 1.0;
        }
        return {};
    }

    if (pending)
    {
        fade -= fadeStep;
        if (fade <= 0.0)
        {
            // Silent now: the new tuning starts from cleared lines, so nothing glides.
            fade = 0.0;
            configureStrings (true);
            pending = false;
        }
    }
    else if (fade < 1.0)
    {
        fade = std::min (fade + fadeStep, 1.0);
    }

    // A remainder is cleared whether or not the bank may rest: it is part of the sound.
    const bool quiet = excite == 0.0 && ! pending && fade == 1.0;
    quietRun = quiet ? quietRun + 1 : 0;
    if (quietRun >= kRestCheckPeriod && ! silence.resting)
    {
        quietRun = 0;
        if (level == 0.0 && holdsOnlyResidue())
        {
            for (String& s : strings)
                clearString (s);
            previousInput = hpState = 0.0;
        }
    }

    // Silent strings under no excitation stay silent; while a retune fades, the bank runs.
    if (silence.rests (quiet, kRestCheckPeriod, [this] { return holdsNothing(); }))
        return {};
    if (const uint32_t skipped = silence.takeSkipped())
    {
        for (String& s : strings)
            s.writeIndex = static_cast<int32_t> ((static_cast<uint32_t> (s.writeIndex) + skipped) & kLineMask);
        lanes.skip (skipped);
    }

    hpState = flushTiny ((excite - previousInput) + hpCoeff * hpState);
    previousInput = excite;
    engaged = std::min (engaged + engageStep, 1.0);
    const double e = softClip3 (kInputDrive * hpState) * engageGain (engaged);
    const double m = std::clamp (jawari, 0.0, 1.0);
    const bool buzzing = m > kJawariThreshold;
    const double bridge = 0.11 - 0.065 * m;
    // The bridge's push at rest (v = 0) is taken off, so a silent string stays at 0 instead of
    // settling on an offset that keeps the bank from ever falling idle.
    const double restPush = buzzing ? std::sqrt (bridge * bridge + kBridgeSoftness) - bridge : 0.0;

    const uint32_t lane = lanes.next();
    std::array<double, kNumStrings> ck {};
    double sum = 0.0, left = 0.0, right = 0.0, energy = 0.0;
    for (size_t k = 0; k < strings.size(); ++k)
    {
        String& s = strings[k];
        const double in = s.line[static_cast<size_t> ((s.writeIndex - s.delay) & kLineMask)];
        const double y = s.a2 * in + s.a1 * s.x1 + s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = in;
        s.y2 = flushTiny (s.y1);
        s.y1 = flushTiny (y);
        double v = kLoopFilterFeed * y + kLoopFilterPole * s.lp[lane];
        if (buzzing)
        {
            const double t = v - bridge;
            v -= m * kBridgeDepth * (t + std::sqrt (t * t + kBridgeSoftness) - restPush);
        }
        s.lp[lane] = flushTiny (v);
        ck[k] = v * s.loopGain;
        sum += ck[k];
        left += s.gainLeft * v;
        right += s.gainRight * v;
        energy += v * v;
    }

    for (size_t k = 0; k < strings.size(); ++k)
    {
        String& s = strings[k];
        const double v = kLineMakeUp * softClip3 (kLineDrive * (ck[k] - kCoupling * sum) + kExciteGain * e);
        s.line[static_cast<size_t> (s.writeIndex)] = static_cast<float> (flushTiny (v));
        s.writeIndex = (s.writeIndex + 1) & kLineMask;
    }

    level = flushTiny (levelKeep * level + (1.0 - levelKeep) * energy);
    const double gain = fade * smoothedMix;
    return { gain * left, gain * right };
}

} // namespace tinar
