// The display record that the engine publishes for the editor every 256 samples.
#pragma once

#include <cstdint>

namespace tinar
{

constexpr int kVisualModeSlots = 24;
constexpr int kScopeLength = 128;
constexpr int kTarafStringCount = 12;

/** A plain record of 175 four-byte values; a fresh one is all zero except arpStep = -1. */
struct EngineVisualState
{
    float modeLevels[kVisualModeSlots] {}; // per mode slot, the largest sqrt(level) over the sounding voices
    float scope[kScopeLength] {};          // the last 128 mono output samples, oldest first
    float voiceLevel = 0.0f;               // largest tension meter among the sounding voices
    float shellLevel = 0.0f;
    float bodyLevel = 0.0f;
    float crashLevel = 0.0f;  // largest crash envelope among the sounding voices
    float outputPeak = 0.0f;  // largest |left| or |right| output since the previous publish
    int32_t activeVoices = 0;
    float lfoPhase[2] {};
    float lfoValue[2] {};
    int32_t arpStep = -1;     // the arpeggiator's playing lane step 0..15, -1 when it is not running
    float tarafFrequencies[kTarafStringCount] {};
};

static_assert (sizeof (EngineVisualState) == 175 * 4, "EngineVisualState is 175 four-byte values");

} // namespace tinar
