// Every designed factory sound played in the processor: a phrase that suits its folder, then the
// release. Listens for a usable level, no clipping, a finite signal and a tail that ends.
// Renders go to WAV files in the build tree, with one CSV row per preset.
#include "PresetTestSupport.h"
#include "common/AudioAnalysis.h"
#include "common/WavFile.h"
#include "presets/FactoryPreset.h"
#include "tuning/TuningScaleId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tinar;
using namespace tinar::test;

namespace
{
constexpr double kRate = 48000.0;

// The level window: the median phrase RMS of the factory table (measured: -25.9 dB) and how far a
// sound may lie from it.
constexpr double kTableMedianRmsDb = -26.0;
constexpr double kLevelWindowDb = 8.0;
// Near full scale means within 0.3 dB of the output clip; a sound may touch it, not sit there.
constexpr double kNearFullScale = 0.966;
constexpr double kMaxNearFullScaleFraction = 1.0e-5;
// Silence: every 10 ms window below -70 dBFS RMS.
constexpr double kSilenceRms = 3.16e-4;

/** Strikes low, middle and high, then a chord; pads and arpeggios hold one chord instead. */
std::vector<PhraseNote> phraseFor (const FactoryPreset& preset)
{
    if (preset.sound.arp.enabled)
        return { { 0.0, 3.0, 60, 0.8f }, { 0.0, 3.0, 64, 0.8f }, { 0.0, 3.0, 67, 0.8f } };
    if (preset.category == PresetCategory::fxPads)
        return { { 0.0, 3.5, 48, 0.75f }, { 0.0, 3.5, 55, 0.75f }, { 0.0, 3.5, 60, 0.75f }, { 0.0, 3.5, 64, 0.75f } };
    // Scales of five or seven tones spread over the twelve keys of an octave span several
    // octaves per twelve keys, so their phrase stays closer to the root.
    const bool fewTones = preset.tuningScale == static_cast<int32_t> (TuningScaleId::pelog)
                          || preset.tuningScale == static_cast<int32_t> (TuningScaleId::slendro);
    const bool bass = preset.sound.model.transposeSemis < 0.0;
    const int mid = bass ? 48 : 60;
    const int step = fewTones ? 5 : 12;
    const int third = fewTones ? 2 : 4, fifth = fewTones ? 4 : 7;
    return { { 0.0, 0.35, mid - step, 0.8f },    { 0.9, 0.35, mid, 0.8f },           { 1.8, 0.35, mid + step, 0.8f },
             { 2.7, 0.6, mid, 0.75f },           { 2.7, 0.6, mid + third, 0.75f },   { 2.7, 0.6, mid + fifth, 0.75f } };
}

double phraseEndSec (const std::vector<PhraseNote>& phrase)
{
    double end = 0.0;
    for (const auto& n : phrase)
        end = std::max (end, n.startSec + n.lengthSec);
    return end;
}

/** How long after the last key is released the sound may still be heard. */
double tailBoundSec (const SoundParams& s)
{
    double tail = 1.5 * s.model.decaySec + s.model.releaseSec + 1.0;
    if (s.spaceMix > 0.0)
        tail += 1.5 * s.spaceDecay;
    if (s.delayMix > 0.0 && s.delayFeedback > 0.0)
    {
        // Repeats fade by the feedback each time round: count the rounds to 60 dB.
        const double perRoundDb = -20.0 * std::log10 (std::min (s.delayFeedback, 0.95));
        tail += std::min (12.0, s.delayTimeMs / 1000.0 * 60.0 / perRoundDb);
    }
    return tail;
}

struct Render
{
    StereoSignal out;
    double phraseEnd = 0.0;
    double tailBound = 0.0;
};

Render renderPreset (int index)
{
    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    const auto phrase = phraseFor (preset);
    Render render;
    render.phraseEnd = phraseEndSec (phrase);
    render.tailBound = tailBoundSec (preset.sound);

    render.out = renderProgramPhrase (index, phrase, kRate, render.phraseEnd + render.tailBound + 1.0);
    return render;
}

/** The time after which every 10 ms window is below the silence level. */
double lastSoundSec (const Signal& x)
{
    const auto window = static_cast<size_t> (kRate * 0.01);
    const auto env = energyEnvelopeDb (x, window);
    const double silenceDb = 20.0 * std::log10 (kSilenceRms);
    for (size_t i = env.size(); i-- > 0;)
        if (env[i] > silenceDb)
            return static_cast<double> (i + 1) * 0.01;
    return 0.0;
}

std::filesystem::path renderDirectory()
{
    return std::filesystem::path (TINAR_PRESET_RENDER_DIR);
}

/** Rebuilds the table's CSV from the rows written so far (tests may run in parallel processes). */
void writeCombinedCsv()
{
    const auto rows = renderDirectory() / "rows";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator (rows))
        files.push_back (entry.path());
    std::sort (files.begin(), files.end());
    const auto temporary = renderDirectory() / ("presets.csv." + std::to_string (::getpid()));
    {
        std::ofstream csv (temporary);
        csv << "index,name,peak_dbfs,rms_db,centroid_hz,decay_t60_s,onsets,last_sound_s,tail_bound_s\n";
        for (const auto& f : files)
        {
            std::ifstream row (f);
            csv << row.rdbuf();
        }
    }
    std::filesystem::rename (temporary, renderDirectory() / "presets.csv");
}

class PresetRender : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (PresetRender, PlaysAPhraseAtAUsableLevelAndFallsSilent)
{
    const int index = GetParam();
    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    SCOPED_TRACE (preset.name);
    const auto render = renderPreset (index);
    const auto mono = monoMix (render.out);

    ASSERT_TRUE (allFinite (render.out.left) && allFinite (render.out.right));
    const double peak = std::max (peakAbs (render.out.left), peakAbs (render.out.right));
    ASSERT_GT (peak, 1.0e-3) << "silent";

    const auto phraseSamples = static_cast<size_t> (render.phraseEnd * kRate);
    const double phraseRms = std::sqrt (0.5 * (std::pow (rms (render.out.left, 0, phraseSamples), 2.0)
                                               + std::pow (rms (render.out.right, 0, phraseSamples), 2.0)));
    const double rmsDb = 20.0 * std::log10 (phraseRms + 1.0e-12);
    EXPECT_NEAR (rmsDb, kTableMedianRmsDb, kLevelWindowDb);

    size_t nearFull = 0;
    for (const auto* channel : { &render.out.left, &render.out.right })
        for (const double x : *channel)
            nearFull += std::abs (x) >= kNearFullScale ? 1 : 0;
    EXPECT_LE (static_cast<double> (nearFull) / static_cast<double> (2 * mono.size()), kMaxNearFullScaleFraction)
        << nearFull << " samples near full scale";

    const double lastSound = lastSoundSec (mono);
    EXPECT_LE (lastSound, render.phraseEnd + render.tailBound) << "still sounding";

    // Measurements for the CSV: centroid of the phrase, decay of the last note's tail, onsets.
    const Signal phrasePart (mono.begin(), mono.begin() + static_cast<long> (phraseSamples));
    const double centroid = spectralCentroidHz (phrasePart, kRate);
    const auto lastStart = static_cast<size_t> ((render.phraseEnd - 0.6) * kRate);
    const Signal tail (mono.begin() + static_cast<long> (std::min (lastStart, mono.size())), mono.end());
    const double t60 = decayTimeT60 (tail, kRate);
    const auto onsets = onsetTimes (phrasePart, kRate);

    std::filesystem::create_directories (renderDirectory() / "rows");
    char stem[16];
    std::snprintf (stem, sizeof (stem), "%02d", index);
    std::string safeName (preset.name);
    for (auto& c : safeName)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';
    writeStereoWav16 ((renderDirectory() / (std::string (stem) + "_" + safeName + ".wav")).string(), render.out, kRate,
                      static_cast<size_t> (8.0 * kRate));
    {
        std::ostringstream row;
        row.precision (4);
        row << index << ",\"" << preset.name << "\"," << 20.0 * std::log10 (peak) << "," << rmsDb << "," << centroid << ","
            << t60 << "," << onsets.size() << "," << lastSound << "," << render.phraseEnd + render.tailBound << "\n";
        std::ofstream (renderDirectory() / "rows" / (std::string (stem) + ".csv")) << row.str();
    }
    writeCombinedCsv();
}

INSTANTIATE_TEST_SUITE_P (DesignedPresets, PresetRender, testing::ValuesIn (designedPresets()),
                          [] (const testing::TestParamInfo<int>& info) { return "Preset" + std::to_string (info.param); });
