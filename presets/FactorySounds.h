// One configuring function per factory sound, in table order. Each sets only the members in which
// its sound differs from the SoundParams base.
#pragma once

#include "engine/Enumerations.h"
#include "engine/SoundParams.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace tinar
{

/** A choice parameter's index from its enumeration. */
template <typename Enum>
constexpr int32_t choice (Enum value) noexcept
{
    // A scoped enumeration does not convert to an integer by itself, so every choice member set in
    // a configuring function goes through this cast. For example, choice (ModTarget::pitch) yields
    // the underlying value of pitch. Being constexpr, it also works in constant expressions.
    return static_cast<int32_t> (value);
}

/** Fills a 16-step array (curve points, bars, step velocities or ratchet counts) in step order. */
template <typename T, size_t N>
void setSteps (T (&steps)[N], std::initializer_list<std::type_identity_t<T>> values) noexcept
{
    // The list's element type is std::type_identity_t<T>, which keeps T out of deduction there. T
    // is therefore fixed by the array alone, and a braced list of literals is converted to the
    // step type instead of conflicting with it.
    size_t i = 0;
    // Writing stops once i reaches N, so extra values are dropped without error and a short list
    // leaves the later steps as they were. For example, four values into a 16-step array set steps
    // 0 to 3 and keep steps 4 to 15 at the base.
    for (const auto v : values)
        if (i < N)
            steps[i++] = v;
}

// The acoustic drums, bells and strings and the first plucks and pads (FactorySoundsClassic.cpp)
void configureSteelDrumClassic (SoundParams& s); // 0
// The number after each declaration is its index in the getFactoryPresets table, which is also its
// program number. The compiler does not check these numbers, so adding or moving a sound means
// changing the declaration and the table line together, and factoryPresetCount too if the count
// changes.
void configureSteelDrumBright (SoundParams& s); // 1
void configureSteelDrumSuperResonant (SoundParams& s); // 2
void configureSteelpanDoubleSecond (SoundParams& s); // 3
void configureTankDrumRubber (SoundParams& s); // 4
void configureSpaceDrum (SoundParams& s); // 5
void configureTibetanSingingBowl (SoundParams& s); // 6
// Its slendro tuning is not set here: the body writes only sound members, and the scale comes from
// its table record.
void configureGamelanGenderBarung (SoundParams& s); // 7
void configureTamTamGong (SoundParams& s); // 8
void configureCathedralBronzeBell (SoundParams& s); // 9
void configureTubularChurchBells (SoundParams& s); // 10
void configureBalineseGamelanBronze (SoundParams& s); // 11
void configureCircularChladniPlate (SoundParams& s); // 12
void configureAfricanMbiraBuzz (SoundParams& s); // 13
// The just5Limit scale for this sound, and for 15, comes from the table record; the body itself
// sets the jawari buzz and the taraf mix.
void configureSitarJawariClassic (SoundParams& s); // 14
void configureKoraPolyHarp (SoundParams& s); // 15
void configurePreparedPianoCage (SoundParams& s); // 16
void configureHarpsichordBrassChoir (SoundParams& s); // 17
void configureSantoorHammeredWire (SoundParams& s); // 18
void configureSteelHarpCeleste (SoundParams& s); // 19
void configureCristalBaschetGlass (SoundParams& s); // 20
void configureCyberKalimba (SoundParams& s); // 21
void configureBuchlaBongo (SoundParams& s); // 22
void configureDX7CrystalEPiano (SoundParams& s); // 23
void configureGlassHarpsichord (SoundParams& s); // 24
void configureCrotaleLaserHarp (SoundParams& s); // 25
void configureSlitPluckMarimba (SoundParams& s); // 26
void configureKotoOverdrivePluck (SoundParams& s); // 27
void configureElasticRubberPluck (SoundParams& s); // 28
void configureMicroClickTelemetry (SoundParams& s); // 29
void configureBowedTibetanNebula (SoundParams& s); // 30
void configureRadiantChoirSwell (SoundParams& s); // 31
void configureGoldenRatioAurora (SoundParams& s); // 32
void configureVelvetSteelPad (SoundParams& s); // 33
void configureVocalFormantChoir (SoundParams& s); // 34
void configureBowedGlassCathedral (SoundParams& s); // 35

// The pads, spaces, FM and bass and chaos sounds (FactorySoundsEffects.cpp)
void configureSolarWindDrone (SoundParams& s); // 36
void configureHollowFluteCloud (SoundParams& s); // 37
void configureLiquidWavefoldPad (SoundParams& s); // 38
void configureReverseAngelHarp (SoundParams& s); // 39
void configureGrainInjectedBowl (SoundParams& s); // 40
void configureTapeInertiaEchoes (SoundParams& s); // 41
void configureReverseTapeShimmer (SoundParams& s); // 42
void configureShatteredFifths (SoundParams& s); // 43
void configurePercussiveGrainRain (SoundParams& s); // 44
void configureAbyssalSubDelay (SoundParams& s); // 45
void configureSwirlingMatrixDub (SoundParams& s); // 46
void configureFractalOrbitCloud (SoundParams& s); // 47
void configureFrozenMistTail (SoundParams& s); // 48
void configureFluxTransformerSub (SoundParams& s); // 49
void configureDynamicTubeBass (SoundParams& s); // 50
void configureBuchlaLiquidBass (SoundParams& s); // 51
void configureSubAbyssFoldedBraaam (SoundParams& s); // 52
void configureRadiantFMOverdrive (SoundParams& s); // 53
void configureAcidSpectralLead (SoundParams& s); // 54
void configureClangorousPlateBell (SoundParams& s); // 55
void configureMetalSubReese (SoundParams& s); // 56
void configureHyperHarmonicFMLead (SoundParams& s); // 57
void configureFMSlitPunch (SoundParams& s); // 58
void configureGlitchStepMatrix (SoundParams& s); // 59
void configureFibonacciChaosEngine (SoundParams& s); // 60
void configureIndustrialAnvilCrush (SoundParams& s); // 61
void configureRustyFactoryPistons (SoundParams& s); // 62
void configureTremoloMetalSlicer (SoundParams& s); // 63
void configureRandomCrotaleStorm (SoundParams& s); // 64
void configureSpectralCombStepper (SoundParams& s); // 65
// The table pairs this sound with TuningScaleId::pelog, 67 with bohlenPierce, 82 with edo53 and 99
// with pelog again; each scale lives in the record, not in the function.
void configurePelogGamelanPelog (SoundParams& s); // 66
void configureAlienHelixBohlenPierce (SoundParams& s); // 67

// The later plucks, pads and spaces and the arpeggiated sounds (FactorySoundsLater.cpp)
void configureClavinetFunkWire (SoundParams& s); // 68
void configureClavichordTangentSpark (SoundParams& s); // 69
void configureToyMusicBoxSteel (SoundParams& s); // 70
void configurePizzicatoMetalEnsemble (SoundParams& s); // 71
void configureChokedHitStringBloom (SoundParams& s); // 72
void configureSymphonicBowedStrings (SoundParams& s); // 73
void configureCathedralHarpNebula (SoundParams& s); // 74
void configureEBowInfiniteSitar (SoundParams& s); // 75
void configureBowedSitarShimmerPad (SoundParams& s); // 76
void configureTarafCathedralCloud (SoundParams& s); // 77
void configureKotoReverseRain (SoundParams& s); // 78
void configureDubPlateSteelChord (SoundParams& s); // 79
void configurePreparedPianoTapeCloud (SoundParams& s); // 80
void configureSubWireReeseBass (SoundParams& s); // 81
void configureJawariGlitchRagaMakam (SoundParams& s); // 82
void configureCyberHarpMatrix (SoundParams& s); // 83
void configureTrinidadPanRollCascader (SoundParams& s); // 84
// Paired with just5Limit in the table, as is 86.
void configureHandpanHypnoticArpJust (SoundParams& s); // 85
void configureSitarJhalaStrummer (SoundParams& s); // 86
void configureKotoCyberSequencer (SoundParams& s); // 87
void configureCrystalHarpStaircase (SoundParams& s); // 88
void configureFibonacciGoldenArpeggiator (SoundParams& s); // 89
void configureKalimbaPolyrhythmArp (SoundParams& s); // 90
void configureClavinetFunkArpeggiator (SoundParams& s); // 91
void configureSlowNebulaBloomArp (SoundParams& s); // 92
void configureCathedralGlassWavesArp (SoundParams& s); // 93
void configureGrainCloudCascadeArp (SoundParams& s); // 94
void configureTapeShimmerEchoArp (SoundParams& s); // 95
void configureAcidSteelSequencer (SoundParams& s); // 96
void configureSubReesePulseArp (SoundParams& s); // 97
void configureRatchetGlitchMachine (SoundParams& s); // 98
// The last index, 99, is factoryPresetCount minus one; the table holds exactly one entry for each
// declaration here, in the same order.
void configurePelogChaosSequencerPelog (SoundParams& s); // 99

} // namespace tinar
