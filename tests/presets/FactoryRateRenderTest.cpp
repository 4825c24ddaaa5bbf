// Every factory program's phrase at 88.2 and 96 kHz against the same phrase at 44.1 and 48 kHz:
// from 88.2 kHz up the voices run their banks once per host sample, at the rate that half the host
// rate uses, and a listener must hear the same sound in every third octave up to 16 kHz.
#include "PresetTestSupport.h"
#include "common/AudioAnalysis.h"
#include "presets/FactoryPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace tinar;
using namespace tinar::test;

namespace
{
// Bands this far below the phrase's loudest band are left out: there only the reverb's and the
// hand noise's random tails speak, and no listener hears them next to the sound.
constexpr double kBandRangeDb = 60.0;
constexpr double kBandToleranceDb = 1.0;

class FactoryRateRender : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (FactoryRateRender, PhraseHasTheSameThirdOctavesAsAtHalfTheRate)
{
    const int index = GetParam();
    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    SCOPED_TRACE (preset.name);
    const double seconds = phraseEndSec (phraseFor (preset)) + 0.25;
    const auto centres = thirdOctaveCentresHz();
    for (const double low : { 44100.0, 48000.0 })
    {
        const auto a = renderFactoryPhrase (index, low, seconds);
        const auto b = renderFactoryPhrase (index, 2.0 * low, seconds);
        for (const bool left : { true, false })
        {
            const auto la = thirdOctaveLevelsDb (left ? a.left : a.right, low);
            const auto lb = thirdOctaveLevelsDb (left ? b.left : b.right, 2.0 * low);
            const double loudest = *std::max_element (la.begin(), la.end());
            for (size_t k = 0; k < centres.size(); ++k)
            {
                if (la[k] < loudest - kBandRangeDb && lb[k] < loudest - kBandRangeDb)
                    continue;
                EXPECT_NEAR (lb[k], la[k], kBandToleranceDb)
                    << (left ? "left" : "right") << " band " << centres[k] << " Hz at " << 2.0 * low << " Hz";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProgram, FactoryRateRender, testing::Range (0, factoryPresetCount),
                          [] (const testing::TestParamInfo<int>& info) { return "Program" + std::to_string (info.param); });
