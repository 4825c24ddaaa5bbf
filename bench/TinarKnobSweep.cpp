// How loudly each continuous parameter clicks when it moves under ringing notes: a four-note chord
// rings in a factory program and one parameter steps 0 -> 1 (normalised) at once, or ramps over
// 200 ms with one change per block as a host's automation sends it. Each render is compared with
// the parameter held at 0 and held at 1 from the start, so only what the movement adds counts.
//
//   tinar_knob_sweep                        programs 0, 14 and 30 at 48 kHz in blocks of 256
//   --programs=A,B,...  --rate=HZ  --block=N  --worst=N (rows of the summary, default 10)
//   --all                                   one row per parameter and program, not only the worst
//
// Columns: hf-db, the largest energy above 7 kHz in a 2 ms window over the louder steady render's;
// jump, the largest sample step over the steady renders' largest; peak, the same for magnitude.
// It measures and asserts nothing.

#include "common/AudioAnalysis.h"
#include "engine/ParameterTable.h"
#include "presets/FactoryPreset.h"
#include "processor/TinarEngineProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tinar;
using tinar::test::EventExcess;
using tinar::test::StereoSignal;

constexpr double kChangeSec = 0.3;
constexpr double kRampSec = 0.2;
constexpr double kAfterSec = 0.1; // measured after the ramp's end, for a tail the movement leaves
constexpr int kChord[] = { 48, 55, 60, 64 };
constexpr float kVelocity = 0.8f;

struct Settings
{
    std::vector<int> programs { 0, 14, 30 };
    double rate = 48000.0;
    int block = 256;
    size_t worst = 10;
    bool all = false;
};

enum class Movement
{
    heldAtStart,
    heldAtEnd,
    step,
    ramp
};

/** The program's chord with one parameter moved as `movement` says; left and right. */
StereoSignal render (const Settings& s, int program, int parameterIndex, Movement movement)
{
    auto processor = std::make_unique<TinarEngineProcessor>();
    processor->setPlayConfigDetails (2, 2, s.rate, s.block);
    processor->prepareToPlay (s.rate, s.block);
    processor->loadFactoryPreset (program);
    auto* parameter = processor->getValueTreeState().getParameter (kParameterIds[parameterIndex]);
    parameter->setValueNotifyingHost (movement == Movement::heldAtEnd ? 1.0f : 0.0f);

    juce::AudioBuffer<float> buffer (2, s.block);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi); // takes the load's reset

    const auto total = static_cast<size_t> ((kChangeSec + kRampSec + kAfterSec) * s.rate);
    const auto change = static_cast<size_t> (kChangeSec * s.rate);
    const auto rampLength = static_cast<size_t> (kRampSec * s.rate);
    StereoSignal out;
    out.left.reserve (total + static_cast<size_t> (s.block));
    out.right.reserve (out.left.capacity());
    for (size_t first = 0; first < total; first += static_cast<size_t> (s.block))
    {
        midi.clear();
        if (first == 0)
            for (const int note : kChord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, kVelocity), 0);
        if (first >= change)
        {
            if (movement == Movement::step)
                parameter->setValueNotifyingHost (1.0f);
            else if (movement == Movement::ramp)
            {
                const auto done = static_cast<double> (first - change + static_cast<size_t> (s.block));
                parameter->setValueNotifyingHost (static_cast<float> (std::min (1.0, done / static_cast<double> (rampLength))));
            }
        }
        buffer.clear();
        processor->processBlock (buffer, midi);
        for (int i = 0; i < s.block; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}

struct Row
{
    int program = 0;
    int parameter = 0;
    EventExcess step, ramp;
};

Row measure (const Settings& s, int program, int parameterIndex)
{
    const auto before = render (s, program, parameterIndex, Movement::heldAtStart);
    const auto after = render (s, program, parameterIndex, Movement::heldAtEnd);
    // The change lands in the block that holds kChangeSec; a little before it is measured too.
    const auto from = static_cast<size_t> (kChangeSec * s.rate) - static_cast<size_t> (s.block);
    const auto to = static_cast<size_t> ((kChangeSec + kRampSec + kAfterSec) * s.rate);
    const auto excess = [&] (Movement m) {
        const auto moved = render (s, program, parameterIndex, m);
        return tinar::test::eventExcess (moved, before, after, s.rate, from, to);
    };
    return { program, parameterIndex, excess (Movement::step), excess (Movement::ramp) };
}

void printRow (const Row& r)
{
    std::printf ("%7d  %-28s %8.1f %7.2f %7.2f %8.1f %7.2f %7.2f\n", r.program, kParameterSpecs[r.parameter].name,
                 r.step.hfExcessDb, r.step.jumpRatio, r.step.peakRatio, r.ramp.hfExcessDb, r.ramp.jumpRatio,
                 r.ramp.peakRatio);
}

bool parse (int argc, char** argv, Settings& s)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind ("--programs=", 0) == 0)
        {
            s.programs.clear();
            for (const char* p = argv[i] + 11; *p != '\0';)
            {
                char* end = nullptr;
                const long v = std::strtol (p, &end, 10);
                if (end == p || v < 0 || v >= factoryPresetCount)
                    return false;
                s.programs.push_back (static_cast<int> (v));
                p = *end == ',' ? end + 1 : end;
            }
        }
        else if (a.rfind ("--rate=", 0) == 0 && std::atof (argv[i] + 7) >= 8000.0)
            s.rate = std::atof (argv[i] + 7);
        else if (a.rfind ("--block=", 0) == 0 && std::atoi (argv[i] + 8) >= 16)
            s.block = std::atoi (argv[i] + 8);
        else if (a.rfind ("--worst=", 0) == 0 && std::atoi (argv[i] + 8) > 0)
            s.worst = static_cast<size_t> (std::atoi (argv[i] + 8));
        else if (a == "--all")
            s.all = true;
        else
            return false;
    }
    return ! s.programs.empty();
}
} // namespace

int main (int argc, char** argv)
{
    Settings s;
    if (! parse (argc, argv, s))
    {
        std::fprintf (stderr, "usage: %s [--programs=A,B,...] [--rate=HZ] [--block=N] [--worst=N] [--all]\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    std::vector<std::pair<int, int>> jobs;
    for (const int program : s.programs)
        for (int p = 0; p < kNumParameters; ++p)
            if (kParameterSpecs[p].kind == ParameterSpec::Kind::continuous)
                jobs.emplace_back (program, p);

    // On the message thread: a processor takes the message manager's lock while it loads a
    // program. Run one process per program to use more cores.
    std::vector<Row> rows;
    for (const auto& [program, parameter] : jobs)
        rows.push_back (measure (s, program, parameter));

    std::printf ("# tinar_knob_sweep rate=%.0f block=%d chord held from 0 s, change at %.2f s, ramp %.2f s\n", s.rate,
                 s.block, kChangeSec, kRampSec);
    const char* header = "%7s  %-28s %8s %7s %7s %8s %7s %7s\n";
    if (s.all)
    {
        std::printf (header, "program", "parameter", "step-hf", "jump", "peak", "ramp-hf", "jump", "peak");
        for (const auto& r : rows)
            printRow (r);
    }
    std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) {
        return std::max (a.step.hfExcessDb, a.ramp.hfExcessDb) > std::max (b.step.hfExcessDb, b.ramp.hfExcessDb);
    });
    std::printf ("# the %zu worst by HF excess, step or ramp\n", std::min (s.worst, rows.size()));
    std::printf (header, "program", "parameter", "step-hf", "jump", "peak", "ramp-hf", "jump", "peak");
    for (size_t i = 0; i < std::min (s.worst, rows.size()); ++i)
        printRow (rows[i]);
    return 0;
}
