// Random in-range sounds and note streams through the whole engine: every sample finite and
// bounded, every voice ending once all notes are released, and two fresh engines agreeing bit
// for bit. Each case prints its seed; TINAR_PROPERTY_SEED=<seed> replays a single case.
#include "engine/Arpeggiator.h"
#include "engine/ModalEngine.h"
#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace tinar;

namespace
{

constexpr double kMpeBendRanges[] = { 12.0, 24.0, 48.0 };

//==============================================================================
/** The test's own xorshift stream, so that a seed means the same case on every platform. */
struct Random
{
    uint32_t state;

    explicit Random (uint32_t seed) : state (seed != 0 ? seed : 0x9E3779B9u) {}

    double uniform() noexcept { return static_cast<double> (xorshift32 (state)) / 4294967296.0; }
    int integer (int lo, int hi) noexcept { return lo + static_cast<int> (uniform() * (hi - lo + 1)); }
    bool chance (double p) noexcept { return uniform() < p; }
};

/** A value the host could set: uniform over the normalised range, through the skew, snapped to the step. */
double drawInRange (const ParameterSpec& r, Random& random)
{
    const double proportion = std::pow (random.uniform(), 1.0 / r.skew);
    double v = r.start + (r.end - r.start) * proportion;
    if (r.interval > 0.0)
        v = r.start + std::round ((v - r.start) / r.interval) * r.interval;
    return std::clamp (v, r.start, r.end);
}

/** Every member drawn in its range; modalFreeze on in about a quarter of the cases; hand noise off. */
SoundParams drawSoundParams (Random& random)
{
    SoundParams p;
    forEachParameterField (p, [&random] (int index, auto& member) {
        const double v = drawInRange (kParameterSpecs[index], random);
        using T = std::remove_reference_t<decltype (member)>;
        if constexpr (std::is_same_v<T, bool>)
            member = v > 0.5;
        else if constexpr (std::is_integral_v<T>)
            member = static_cast<T> (std::lround (v));
        else
            member = v;
    });
    p.model.modalFreeze = random.chance (0.25) ? 1.0 : 0.0;
    p.modWheel = drawInRange (kParameterSpecs[ParamIndex::modWheel], random);
    p.mpePitchRange = kMpeBendRanges[random.integer (0, 2)];
    p.humanNoise = 0.0;
    p.humanHallTone = 0.0;

    for (float& bar : p.model.additiveBars)
        bar = static_cast<float> (2.0 * random.uniform());
    for (float& point : p.lfo1.curve)
        point = static_cast<float> (random.uniform());
    for (float& point : p.lfo2.curve)
        point = static_cast<float> (random.uniform());
    for (int s = 0; s < kArpSteps; ++s)
    {
        p.arp.stepVel[s] = static_cast<float> (random.uniform());
        p.arp.stepRatchet[s] = static_cast<uint8_t> (random.integer (1, 3));
    }
    return p;
}

//==============================================================================
// Events as the processor would pass them on, timed in samples from the start.
enum class Kind
{
    noteOn,
    noteOff,
    pitchWheel,     // value -1..1
    channelPressure,
    polyPressure,   // on `note`
    slide,          // controller 74
    sustain,        // value > 0.5: down
    allNotesOff,
};

struct Event
{
    int64_t time = 0;
    Kind kind = Kind::noteOn;
    int note = 60;
    int channel = 1;
    double value = 0.0;
};

/**
 * Stands in for the processor's MIDI dispatch: the same calls on the engine and the
 * arpeggiator, in the same order, without JUCE.
 */
struct Driver final : ArpNoteSink
{
    ModalEngine& engine;
    Arpeggiator arp;
    SoundParams params;

    explicit Driver (ModalEngine& e) : engine (e) {}

    void prepare (double rate, const SoundParams& p)
    {
        params = p;
        engine.setParams (p);
        engine.prepare (rate);
        arp.sampleRate = usableSampleRate (rate);
        arp.reset();
    }

    void dispatchNoteEvent (const ArpEvent& e) override
    {
        if (e.noteOn)
            engine.noteOn (e.note, static_cast<double> (e.velocity), e.channel);
        else
            engine.noteOff (e.note, e.channel);
    }

    /** Once per block, before its events. */
    void startBlock (const SoundParams& p)
    {
        params = p;
        engine.setParams (p);
        arp.updateForBlock (p.arp.enabled, p.arp.latch, *this);
    }

    void dispatch (const Event& e)
    {
        const double x = e.value;
        switch (e.kind)
        {
            case Kind::noteOn:
                if (params.arp.enabled)
                    arp.addHeldNote (e.note, static_cast<float> (x), e.channel, params.arp.latch, *this);
                else
                    engine.noteOn (e.note, static_cast<double> (static_cast<float> (x)), e.channel);
                break;
            case Kind::noteOff:
                arp.handleNoteOff (e.note, e.channel, params.arp, *this);
                break;
            case Kind::sustain:
                engine.setSustain (x > 0.5);
                arp.setSustain (x > 0.5, params.arp, *this);
                break;
            case Kind::polyPressure:
                engine.setNotePressure (e.note, e.channel, x);
                break;
            case Kind::channelPressure:
                engine.setChannelPressure (e.channel, x);
                break;
            case Kind::pitchWheel:
                engine.setChannelBend (e.channel, x);
                break;
            case Kind::slide:
                engine.setChannelSlide (e.channel, x);
                break;
            case Kind::allNotesOff:
                arp.clear (*this);
                engine.allNotesOff();
                break;
        }
    }

    /** One sample: the arpeggiator's step (while on), then the engine. */
    void render (float inL, float inR, float& outL, float& outR)
    {
        if (params.arp.enabled)
        {
            arp.processSample (params.arp, params.arp.bpm, *this);
            engine.arpStepDisplay = arp.playingStep;
        }
        engine.renderSample (inL, inR, outL, outR);
    }
};

//==============================================================================
/** One case: two parameter sets (the second arrives while notes sound) and a note stream. */
struct Case
{
    uint32_t seed = 0;
    double rate = 48000.0;
    SoundParams first;
    SoundParams second;
    int64_t secondAt = 0;
    std::vector<Event> events; // sorted by time
    int64_t inputSamples = 0;  // a quiet noise burst at the input for this long
    int64_t releaseAt = 0;     // every key and the pedal up, all notes off

    std::string describe() const
    {
        std::ostringstream s;
        s << "seed " << seed << " (TINAR_PROPERTY_SEED=" << seed << ") at " << rate << " Hz";
        return s.str();
    }
};

constexpr double kPlaySeconds = 0.4;
/** In the quick run a release-free case draws its decay from the short end of the range, so its tail ends in time. */
constexpr double kQuickReleaseFreeLongestDecay = 1.0;
constexpr int kBlockSize = 256;

int drawChannel (const SoundParams& p, Random& random)
{
    return p.mpeEnabled && random.chance (0.85) ? random.integer (2, 16) : 1;
}

Case makeCase (uint32_t seed, double rate, bool soak)
{
    Random random (seed);
    Case c;
    c.seed = seed;
    c.rate = rate;
    c.first = drawSoundParams (random);
    if (random.chance (0.4))
    {
        // Without a release time the voice ends only when its modes have died away.
        c.first.model.releaseSec = 0.0;
        if (! soak)
            c.first.model.decaySec = std::min (c.first.model.decaySec, kQuickReleaseFreeLongestDecay);
    }

    // The second set redraws a handful of members of the first.
    c.second = c.first;
    {
        SoundParams other = drawSoundParams (random);
        forEachParameterField (c.second, [&] (int index, auto& member) {
            if (index == ParamIndex::modalFreeze || index == ParamIndex::humanNoise || index == ParamIndex::humanHallTone
                || index == ParamIndex::releaseSec || index == ParamIndex::decaySec || ! random.chance (0.08))
                return;
            forEachParameterField (other, [&] (int otherIndex, auto& otherMember) {
                if constexpr (std::is_same_v<decltype (member), decltype (otherMember)>)
                    if (otherIndex == index)
                        member = otherMember;
            });
        });
    }

    const auto playSamples = static_cast<int64_t> (kPlaySeconds * rate);
    c.secondAt = static_cast<int64_t> (random.uniform() * static_cast<double> (playSamples));
    c.releaseAt = playSamples;
    c.inputSamples = random.chance (0.3) ? static_cast<int64_t> (0.25 * rate) : 0;

    struct Held
    {
        int note;
        int channel;
    };
    std::vector<Held> held;
    const int count = random.integer (12, 40);
    for (int k = 0; k < count; ++k)
    {
        Event e;
        e.time = static_cast<int64_t> (random.uniform() * static_cast<double> (playSamples - 1));
        const double u = random.uniform();
        const SoundParams& p = e.time < c.secondAt ? c.first : c.second;
        e.channel = drawChannel (p, random);
        if (u < 0.4)
        {
            // A note, or now and then a chord of up to six.
            const int notes = random.chance (0.25) ? random.integer (3, 6) : 1;
            const int root = random.integer (24, 100);
            for (int n = 0; n < notes; ++n)
            {
                e.kind = Kind::noteOn;
                e.note = std::clamp (root + random.integer (0, 14), 0, 127);
                e.value = std::max (1.0, std::round (127.0 * random.uniform())) / 127.0;
                if (notes > 1)
                    e.channel = drawChannel (p, random);
                c.events.push_back (e);
                held.push_back ({ e.note, e.channel });
            }
            continue;
        }
        if (u < 0.6 && ! held.empty())
        {
            const auto which = static_cast<size_t> (random.integer (0, static_cast<int> (held.size()) - 1));
            e.kind = Kind::noteOff;
            e.note = held[which].note;
            e.channel = held[which].channel;
            c.events.push_back (e);
            continue;
        }
        if (u < 0.7)
            e.kind = Kind::pitchWheel, e.value = 2.0 * random.uniform() - 1.0;
        else if (u < 0.78)
            e.kind = Kind::channelPressure, e.value = std::round (127.0 * random.uniform()) / 127.0;
        else if (u < 0.84)
            e.kind = Kind::polyPressure, e.value = std::round (127.0 * random.uniform()) / 127.0,
            e.note = held.empty() ? 60 : held[static_cast<size_t> (random.integer (0, static_cast<int> (held.size()) - 1))].note;
        else if (u < 0.92)
            e.kind = Kind::slide, e.value = std::round (127.0 * random.uniform()) / 127.0;
        else if (u < 0.98)
            e.kind = Kind::sustain, e.value = random.chance (0.5) ? 1.0 : 0.0;
        else
            e.kind = Kind::allNotesOff;
        c.events.push_back (e);
    }
    std::stable_sort (c.events.begin(), c.events.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });

    // The release: every key that may still be down, the pedal, then all notes off.
    for (const Held& h : held)
        c.events.push_back ({ c.releaseAt, Kind::noteOff, h.note, h.channel, 0.0 });
    c.events.push_back ({ c.releaseAt, Kind::sustain, 60, 1, 0.0 });
    c.events.push_back ({ c.releaseAt, Kind::allNotesOff, 60, 1, 0.0 });
    return c;
}

/** The longest decay any modulation can reach: decay targets scale it by up to 2^(2 x summed depth). */
double longestDecaySeconds (const SoundParams& p)
{
    const int decay = static_cast<int> (ModTarget::decay);
    double depth = 0.0;
    const auto add = [&] (int target, double d) {
        if (target == decay)
            depth += std::abs (d);
    };
    add (p.lfo1.targetA, p.lfo1.depthA);
    add (p.lfo1.targetB, p.lfo1.depthB);
    add (p.lfo2.targetA, p.lfo2.depthA);
    add (p.lfo2.targetB, p.lfo2.depthB);
    add (p.mwTarget, p.mwDepth);
    add (p.rndModTarget, p.rndModDepth);
    add (p.atTarget, p.atDepth);
    add (p.slideTarget, p.slideDepth);
    return std::clamp (p.model.decaySec * std::exp2 (2.0 * depth), 0.15, 30.0);
}

// A voice ends once its energy is 90 dB below unit level; a loud strike starts well above it, and
// the shell and strings keep driving it: a bowed string fed back through the shell and the
// sympathetic drive can stretch the tail to about 2.7 decay times, so 3 leave room for both.
constexpr double kDecayBoundFactor = 3.0;
constexpr double kDecayBoundMarginSeconds = 2.5; // the string's silence hold and its buzz's slow quiet tail
// The sympathetic drive feeds the shell's return back into every voice; near its top (2) the loop
// keeps a short decay ringing for several seconds more, still falling all the way.
constexpr double kSympathyTailSecondsPerUnit = 4.0;
constexpr double kReleaseBoundFactor = 1.34; // 80 dB of a 60 dB-per-releaseSec envelope
constexpr double kEndFadeSeconds = 0.01;
/** Tails longer than this are not followed to their end in the quick run; the soak run follows every tail. */
constexpr double kLongestTailFollowedQuick = 4.0;
constexpr double kLongestTailFollowedSoak = 70.0;
/** Engine B renders this long past the release; engine A alone follows the rest of the tail. */
constexpr double kLockstepTailSeconds = 0.2;

/**
 * Seconds after the release within which every voice must have ended: a release time ends a voice
 * by its envelope; without one the modes (and the shell that feeds them back) must die away.
 */
double endBoundSeconds (const SoundParams& p)
{
    if (p.model.releaseSec > 0.01)
        return kReleaseBoundFactor * std::clamp (p.model.releaseSec, 0.02, 10.0) + kEndFadeSeconds;
    return kDecayBoundFactor * longestDecaySeconds (p) + kDecayBoundMarginSeconds
           + kSympathyTailSecondsPerUnit * std::max (p.sympathy, 0.0);
}

int soundingVoices (const ModalEngine& e)
{
    int n = 0;
    for (const auto& v : e.voices)
        n += v.active ? 1 : 0;
    return n;
}

constexpr float kInputAmplitude = 0.25f;

/** Renders the case on two fresh engines in lockstep and checks every property on the way. */
void runCase (const Case& c, bool soak)
{
    SCOPED_TRACE (c.describe());
    auto engineA = std::make_unique<ModalEngine>();
    auto engineB = std::make_unique<ModalEngine>();
    Driver a (*engineA);
    Driver b (*engineB);
    a.prepare (c.rate, c.first);
    b.prepare (c.rate, c.first);

    const double bound = std::max (endBoundSeconds (c.first), endBoundSeconds (c.second));
    const bool followEnd = c.second.model.modalFreeze < 0.5
                           && bound <= (soak ? kLongestTailFollowedSoak : kLongestTailFollowedQuick);
    const int64_t lockstepEnd = c.releaseAt + static_cast<int64_t> (kLockstepTailSeconds * c.rate);
    const auto boundSamples = static_cast<int64_t> (bound * c.rate);
    const int64_t total = c.releaseAt + (followEnd ? boundSamples + kBlockSize : static_cast<int64_t> (0.5 * c.rate));

    uint32_t noise = 0x2545F491u ^ c.seed;
    size_t next = 0;
    int64_t endedAt = -1;
    for (int64_t t = 0; t < total; ++t)
    {
        if (t % kBlockSize == 0)
        {
            const SoundParams& p = t < c.secondAt ? c.first : c.second;
            a.startBlock (p);
            if (t < lockstepEnd)
                b.startBlock (p);
            if (t > c.releaseAt && followEnd && soundingVoices (*engineA) == 0)
            {
                endedAt = t;
                break;
            }
        }
        for (; next < c.events.size() && c.events[next].time <= t; ++next)
        {
            a.dispatch (c.events[next]);
            if (t < lockstepEnd)
                b.dispatch (c.events[next]);
        }

        float in = 0.0f;
        if (t < c.inputSamples)
            in = kInputAmplitude * static_cast<float> (static_cast<double> (xorshift32 (noise)) / 2147483648.0 - 1.0);
        float la = 0, ra = 0;
        a.render (in, in, la, ra);

        if (! std::isfinite (la) || ! std::isfinite (ra) || std::abs (la) > 0.98f || std::abs (ra) > 0.98f)
            FAIL() << "sample " << t << " out of bounds: " << la << ", " << ra;
        if (t >= lockstepEnd)
            continue;
        float lb = 0, rb = 0;
        b.render (in, in, lb, rb);
        if (la != lb || ra != rb)
            FAIL() << "two fresh engines part at sample " << t << ": " << la << " vs " << lb;
    }

    if (followEnd)
        EXPECT_GE (endedAt, 0) << soundingVoices (*engineA) << " voices still sound " << bound
                               << " s after the release (decay " << c.second.model.decaySec << " s, release "
                               << c.second.model.releaseSec << " s)";
}

/**
 * Renders the case's play and the first half second of its release twice: with the voices' banks
 * side by side in lanes, and with each bank alone (whose slot loops the slot-by-slot reference
 * checks). Returns the largest difference relative to the peak.
 */
double lanesAgainstAlone (const Case& c)
{
    SCOPED_TRACE (c.describe());
    auto engineA = std::make_unique<ModalEngine>();
    auto engineB = std::make_unique<ModalEngine>();
    engineB->voicesInLanes = false;
    Driver a (*engineA);
    Driver b (*engineB);
    a.prepare (c.rate, c.first);
    b.prepare (c.rate, c.first);
    const int64_t total = c.releaseAt + static_cast<int64_t> (0.5 * c.rate);
    uint32_t noise = 0x2545F491u ^ c.seed;
    size_t next = 0;
    double peak = 0.0, worst = 0.0;
    for (int64_t t = 0; t < total; ++t)
    {
        if (t % kBlockSize == 0)
        {
            const SoundParams& p = t < c.secondAt ? c.first : c.second;
            a.startBlock (p);
            b.startBlock (p);
        }
        for (; next < c.events.size() && c.events[next].time <= t; ++next)
        {
            a.dispatch (c.events[next]);
            b.dispatch (c.events[next]);
        }
        float in = 0.0f;
        if (t < c.inputSamples)
            in = kInputAmplitude * static_cast<float> (static_cast<double> (xorshift32 (noise)) / 2147483648.0 - 1.0);
        float la = 0, ra = 0, lb = 0, rb = 0;
        a.render (in, in, la, ra);
        b.render (in, in, lb, rb);
        peak = std::max ({ peak, std::abs (static_cast<double> (lb)), std::abs (static_cast<double> (rb)) });
        worst = std::max ({ worst, std::abs (static_cast<double> (la) - lb), std::abs (static_cast<double> (ra) - rb) });
    }
    return peak > 0.0 ? worst / peak : worst;
}

uint32_t caseSeed (uint32_t base, int index)
{
    uint32_t s = base + static_cast<uint32_t> (index) * 0x9E3779B1u;
    return xorshift32 (s);
}

constexpr int kQuickCasesPerRate = 2;
constexpr uint32_t kBaseSeed = 0x5EED0017u;
} // namespace

TEST (EngineProperty, ParameterSpecsFollowTheIdentifiers)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        EXPECT_STREQ (kParameterSpecs[i].id, kParameterIds[i]) << i;
        EXPECT_LT (kParameterSpecs[i].start, kParameterSpecs[i].end) << kParameterSpecs[i].id;
    }
}

// TINAR_PROPERTY_CASES=<n> soaks: n cases per rate, from TINAR_PROPERTY_BASE (default the fixed
// base), following every tail to its end.
TEST (EngineProperty, RandomSoundsAndNoteStreamsStayBoundedEndAndRepeatBitForBit)
{
    const char* replay = std::getenv ("TINAR_PROPERTY_SEED");
    const char* cases = std::getenv ("TINAR_PROPERTY_CASES");
    const char* base = std::getenv ("TINAR_PROPERTY_BASE");
    const bool soak = cases != nullptr || replay != nullptr;
    const int perRate = cases != nullptr ? std::max (1, std::atoi (cases)) : kQuickCasesPerRate;
    const uint32_t baseSeed = base != nullptr ? static_cast<uint32_t> (std::strtoul (base, nullptr, 10)) : kBaseSeed;

    int index = 0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        if (replay != nullptr)
        {
            runCase (makeCase (static_cast<uint32_t> (std::strtoul (replay, nullptr, 10)), rate, soak), soak);
            continue;
        }
        for (int k = 0; k < perRate; ++k)
            runCase (makeCase (caseSeed (baseSeed, index++), rate, soak), soak);
    }
}

// The lanes add each triple's forces in a bank's own order, but GCC may fuse the multiply-adds of
// the two loops differently: the outputs may part by the rounding of a double, grown through
// the nonlinear feedback and then rounded to float. A few float steps at the peak bound that;
// a real fault (a lane taking another voice's slots or triples) is of the order of the signal.
TEST (EngineProperty, VoicesInLanesSoundAsEachVoiceAlone)
{
    constexpr double kBound = 2.0e-6;
    int index = 0;
    double worstOfAll = 0.0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (int k = 0; k < kQuickCasesPerRate; ++k)
        {
            const Case c = makeCase (caseSeed (kBaseSeed, index++), rate, false);
            const double worst = lanesAgainstAlone (c);
            EXPECT_LE (worst, kBound) << c.describe();
            worstOfAll = std::max (worstOfAll, worst);
        }
    RecordProperty ("worstRelativeDifference", std::to_string (worstOfAll));
    std::printf ("lanes against each voice alone: worst difference %.3g of the peak\n", worstOfAll);
}

TEST (EngineProperty, StronglyDrivenHighVoiceWithThreeModeCouplingEndsAfterRelease)
{
    // Driven hard, note 91's main slots once settled in the false well of the cubic three-mode
    // coupling and never ended after the release.
    runCase (makeCase (727984149u, 96000.0, false), false);
}

TEST (EngineProperty, LowNoteUnderAnAudioRatePitchLfoEndsAfterRelease)
{
    // A drawn LFO curve at 13.64 Hz on pitch (+-9.7 semitones) has components near twice the
    // frequency of the low notes' lightly damped 34 Hz sub-slot; without the slots keeping their
    // action through coefficient changes it was pumped to the runaway guard and never ended.
    runCase (makeCase (2748755332u, 48000.0, true), true);
}
