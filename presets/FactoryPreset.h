// The table of 100 factory sounds; the program number is the table index.
#pragma once

#include "engine/SoundParams.h"

#include <array>
#include <cstdint>

namespace tinar
{

/** The editor's preset folders. */
enum class PresetCategory : uint8_t
{
    acousticDrums = 0,
    bells,
    strings,
    fxPluck,
    fxPads,
    fxSpace,
    fxFm,
    fxChaos,
    fxArp
};

constexpr int factoryPresetCount = 100;

struct FactoryPreset
{
    const char* name = "";
    PresetCategory category = PresetCategory::acousticDrums;
    SoundParams sound;
    int32_t tuningScale = 0;
    double tuningRefHz = 440.0;
    int32_t tuningRoot = 0;
};

/** Sets a sound's own values on top of the SoundParams base. */
using ConfigureSound = void (*) (SoundParams&);

/** One record: the base sound with the configuring function applied, nothing clamped. */
FactoryPreset makeFactoryPreset (const char* name, PresetCategory category, ConfigureSound configure,
                                 int32_t tuningScale, double tuningRefHz, int32_t tuningRoot);

/** The table, built on first use and only read afterwards (safe to call from any thread). */
const std::array<FactoryPreset, factoryPresetCount>& getFactoryPresets();

} // namespace tinar
