// Shared by the preset table, property, loading and render tests.
#pragma once

#include "engine/SoundParams.h"
#include "presets/FactoryPreset.h"

#include <vector>

namespace tinar::test
{

/**
 * Presets whose sounds are still only a profile. The property and render tests skip them; each
 * batch of designed sounds removes its own line.
 */
const std::vector<int>& presetsNotDesignedYet();

/** True when the preset's sound is designed (not on the list above). */
bool isDesignedPreset (int index);

/** Every designed preset, in index order. */
std::vector<int> designedPresets();

/** Writes a value into the SoundParams member that a parameter fills; false for an unknown id. */
bool setMemberById (SoundParams& sound, const char* parameterId, double value);

/** The value of the SoundParams member that a parameter fills (modWheel included); false for an unknown id. */
bool getMemberById (const SoundParams& sound, const char* parameterId, double& value);

/** One of the five step arrays of a sound, by its state key, as doubles; empty for an unknown key. */
std::vector<double> arrayByKey (const SoundParams& sound, const char* stateKey);

/** The five state keys of the step arrays. */
constexpr const char* kArrayKeys[] = { "lfo1Curve", "lfo2Curve", "additiveBars", "arpStepVel", "arpStepRatchet" };

/** The parameter's value once clamped to its range and snapped to its step, as the host's parameter makes it. */
double legalParameterValue (int parameterIndex, double value);

} // namespace tinar::test
