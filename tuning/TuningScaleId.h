// Items of the tuningScale parameter: 16 built-in scales and the imported custom scale.
#pragma once

#include <cstdint>

namespace tinar
{

enum class TuningScaleId : int32_t
{
    tet12 = 0,
    tet12At432,
    just5Limit,
    pythagorean,
    quarterCommaMeantone,
    edo19,
    edo24,
    edo31,
    edo53,
    pelog,
    slendro,
    bohlenPierce,
    carlosAlpha,
    carlosBeta,
    carlosGamma,
    harmonic,
    custom
};

constexpr int kNumBuiltInScales = 16;

} // namespace tinar
