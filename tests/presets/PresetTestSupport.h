// Shared by the preset table, property, loading and render tests.
#pragma once

#include "engine/SoundParams.h"
#include "common/AudioAnalysis.h"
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

/** One key of a phrase played to a program. */
struct PhraseNote
{
    double startSec;
    double lengthSec;
    int note;
    float velocity;
};

/**
 * A factory program loaded as a host's program change loads it and played with the phrase (MIDI
 * channel 1) in the processor at rate, in blocks of 512, for at least seconds from the phrase's start.
 */
StereoSignal renderProgramPhrase (int index, const std::vector<PhraseNote>& phrase, double rate, double seconds);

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
