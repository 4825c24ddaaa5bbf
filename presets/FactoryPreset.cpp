/*
 * Builds the program's fixed list of factory sounds, each a record holding a name, a folder, sound
 * parameters and tuning. makeFactoryPreset starts every record from a default SoundParams. It lets
 * one configuring function from FactorySounds.h write the members in which that sound differs,
 * then stores the scale, reference pitch and root beside it. getFactoryPresets builds the whole
 * array on its first call and afterwards only hands back the same array, so the configuring
 * functions run only while that first call builds it.
 */
#include "presets/FactoryPreset.h"

#include "presets/FactorySounds.h"
#include "tuning/TuningScaleId.h"

namespace tinar
{

// The name is taken as a pointer and the sound as a function pointer, so each table line can pass
// a string literal and a function name. The three tuning arguments go into the record exactly as
// given. In the table every entry passes 440.0 Hz and root 0, and only the scale varies from sound
// to sound.
FactoryPreset makeFactoryPreset (const char* name, PresetCategory category, ConfigureSound configure,
                                 int32_t tuningScale, double tuningRefHz, int32_t tuningRoot)
{
    // Every member starts at its default: an empty name, acousticDrums, the SoundParams base,
    // scale 0, 440 Hz and root 0. Each assignment below overwrites one of these, and any member
    // that is not assigned keeps its default.
    FactoryPreset preset;
    // Only the pointer is stored, not a copy of the characters, so the string must live at least
    // as long as the record. The table passes string literals, which have static storage and so
    // outlive the static array.
    preset.name = name;
    // The category is the editor folder the sound is filed under; nothing here checks it against
    // the sound's contents.
    preset.category = category;
    // configure is called unconditionally, so it must point to a function. It receives only
    // preset.sound, so it can change sound parameters but never the name, category or tuning
    // fields. Because preset.sound is still the default SoundParams at this point, any member the
    // function leaves alone keeps its base value. For example, configureSteelDrumClassic writes
    // decay and shell settings but no space or delay members, so those stay at the base.
    configure (preset.sound);
    // These are written after configure, but configure never sees these members, so the order of
    // the two steps makes no difference. The scale arrives already converted to an integer by the
    // table's scale lambda.
    preset.tuningScale = tuningScale;
    preset.tuningRefHz = tuningRefHz;
    preset.tuningRoot = tuningRoot;
    // Returned by value; each element of the static array in getFactoryPresets is initialised from
    // one of these returns.
    return preset;
}

// The first call builds all 100 records, running each configuring function in turn; later calls go
// straight to the return. The array size is factoryPresetCount, so more than 100 initialisers fail
// to compile, while a shorter list would leave the trailing elements at FactoryPreset's default
// values instead of failing. Categories are not contiguous in index order: fxPluck, for example,
// occupies 21 to 29, 68 to 72 and 90 to 91. Grouping by folder therefore has to read the category
// field of every entry.
const std::array<FactoryPreset, factoryPresetCount>& getFactoryPresets()
{
    // A captureless constexpr lambda that turns a TuningScaleId into the int32_t held in
    // FactoryPreset::tuningScale, keeping each table line short. Of the 100 entries, 91 use tet12.
    // The rest are slendro (7), just5Limit (14, 15, 85, 86), pelog (66, 99), bohlenPierce (67) and
    // edo53 (82).
    constexpr auto scale = [] (TuningScaleId id) { return static_cast<int32_t> (id); };

    // Index order is program order. The static's initialisation is thread-safe and never destroyed
    // early: every record is plain data.
    static const std::array<FactoryPreset, factoryPresetCount> table {
        makeFactoryPreset ("Steel Drum (Classic)", PresetCategory::acousticDrums, configureSteelDrumClassic, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Steel Drum (Bright)", PresetCategory::acousticDrums, configureSteelDrumBright, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Steel Drum (Super Resonant)", PresetCategory::acousticDrums, configureSteelDrumSuperResonant, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Steelpan Double Second", PresetCategory::acousticDrums, configureSteelpanDoubleSecond, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Tank Drum (Rubber)", PresetCategory::acousticDrums, configureTankDrumRubber, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Space Drum", PresetCategory::acousticDrums, configureSpaceDrum, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Tibetan Singing Bowl", PresetCategory::acousticDrums, configureTibetanSingingBowl, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Gamelan Gender Barung", PresetCategory::acousticDrums, configureGamelanGenderBarung, scale (TuningScaleId::slendro), 440.0, 0),
        makeFactoryPreset ("Tam-Tam Gong", PresetCategory::bells, configureTamTamGong, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Cathedral Bronze Bell", PresetCategory::bells, configureCathedralBronzeBell, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Tubular Church Bells", PresetCategory::bells, configureTubularChurchBells, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Balinese Gamelan Bronze", PresetCategory::bells, configureBalineseGamelanBronze, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Circular Chladni Plate", PresetCategory::bells, configureCircularChladniPlate, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("African Mbira Buzz", PresetCategory::strings, configureAfricanMbiraBuzz, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Sitar Jawari Classic", PresetCategory::strings, configureSitarJawariClassic, scale (TuningScaleId::just5Limit), 440.0, 0),
        makeFactoryPreset ("Kora Poly-Harp", PresetCategory::strings, configureKoraPolyHarp, scale (TuningScaleId::just5Limit), 440.0, 0),
        makeFactoryPreset ("Prepared Piano Cage", PresetCategory::strings, configurePreparedPianoCage, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Harpsichord Brass Choir", PresetCategory::strings, configureHarpsichordBrassChoir, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Santoor Hammered Wire", PresetCategory::strings, configureSantoorHammeredWire, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Steel Harp Celeste", PresetCategory::strings, configureSteelHarpCeleste, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Cristal Baschet Glass", PresetCategory::strings, configureCristalBaschetGlass, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Cyber Kalimba", PresetCategory::fxPluck, configureCyberKalimba, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Buchla Bongo", PresetCategory::fxPluck, configureBuchlaBongo, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("DX7 Crystal E-Piano", PresetCategory::fxPluck, configureDX7CrystalEPiano, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Glass Harpsichord", PresetCategory::fxPluck, configureGlassHarpsichord, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Crotale Laser Harp", PresetCategory::fxPluck, configureCrotaleLaserHarp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Slit Pluck Marimba", PresetCategory::fxPluck, configureSlitPluckMarimba, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Koto Overdrive Pluck", PresetCategory::fxPluck, configureKotoOverdrivePluck, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Elastic Rubber Pluck", PresetCategory::fxPluck, configureElasticRubberPluck, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Micro-Click Telemetry", PresetCategory::fxPluck, configureMicroClickTelemetry, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Bowed Tibetan Nebula", PresetCategory::fxPads, configureBowedTibetanNebula, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Radiant Choir Swell", PresetCategory::fxPads, configureRadiantChoirSwell, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Golden Ratio Aurora", PresetCategory::fxPads, configureGoldenRatioAurora, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Velvet Steel Pad", PresetCategory::fxPads, configureVelvetSteelPad, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Vocal Formant Choir", PresetCategory::fxPads, configureVocalFormantChoir, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Bowed Glass Cathedral", PresetCategory::fxPads, configureBowedGlassCathedral, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Solar Wind Drone", PresetCategory::fxPads, configureSolarWindDrone, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Hollow Flute Cloud", PresetCategory::fxPads, configureHollowFluteCloud, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Liquid Wavefold Pad", PresetCategory::fxPads, configureLiquidWavefoldPad, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Reverse Angel Harp", PresetCategory::fxSpace, configureReverseAngelHarp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Grain-Injected Bowl", PresetCategory::fxSpace, configureGrainInjectedBowl, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Tape Inertia Echoes", PresetCategory::fxSpace, configureTapeInertiaEchoes, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Reverse Tape Shimmer", PresetCategory::fxSpace, configureReverseTapeShimmer, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Shattered Fifths", PresetCategory::fxSpace, configureShatteredFifths, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Percussive Grain Rain", PresetCategory::fxSpace, configurePercussiveGrainRain, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Abyssal Sub Delay", PresetCategory::fxSpace, configureAbyssalSubDelay, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Swirling Matrix Dub", PresetCategory::fxSpace, configureSwirlingMatrixDub, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Fractal Orbit Cloud", PresetCategory::fxSpace, configureFractalOrbitCloud, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Frozen Mist Tail", PresetCategory::fxSpace, configureFrozenMistTail, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Flux Transformer Sub", PresetCategory::fxFm, configureFluxTransformerSub, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Dynamic Tube Bass", PresetCategory::fxFm, configureDynamicTubeBass, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Buchla Liquid Bass", PresetCategory::fxFm, configureBuchlaLiquidBass, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Sub-Abyss Folded Braaam", PresetCategory::fxFm, configureSubAbyssFoldedBraaam, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Radiant FM Overdrive", PresetCategory::fxFm, configureRadiantFMOverdrive, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Acid Spectral Lead", PresetCategory::fxFm, configureAcidSpectralLead, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Clangorous Plate Bell", PresetCategory::fxFm, configureClangorousPlateBell, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Metal Sub-Reese", PresetCategory::fxFm, configureMetalSubReese, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Hyper-Harmonic FM Lead", PresetCategory::fxFm, configureHyperHarmonicFMLead, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("FM Slit Punch", PresetCategory::fxFm, configureFMSlitPunch, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Glitch Step Matrix", PresetCategory::fxChaos, configureGlitchStepMatrix, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Fibonacci Chaos Engine", PresetCategory::fxChaos, configureFibonacciChaosEngine, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Industrial Anvil Crush", PresetCategory::fxChaos, configureIndustrialAnvilCrush, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Rusty Factory Pistons", PresetCategory::fxChaos, configureRustyFactoryPistons, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Tremolo Metal Slicer", PresetCategory::fxChaos, configureTremoloMetalSlicer, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Random Crotale Storm", PresetCategory::fxChaos, configureRandomCrotaleStorm, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Spectral Comb Stepper", PresetCategory::fxChaos, configureSpectralCombStepper, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Pelog Gamelan [Pelog]", PresetCategory::fxChaos, configurePelogGamelanPelog, scale (TuningScaleId::pelog), 440.0, 0),
        makeFactoryPreset ("Alien Helix [Bohlen-Pierce]", PresetCategory::fxChaos, configureAlienHelixBohlenPierce, scale (TuningScaleId::bohlenPierce), 440.0, 0),
        makeFactoryPreset ("Clavinet Funk Wire", PresetCategory::fxPluck, configureClavinetFunkWire, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Clavichord Tangent Spark", PresetCategory::fxPluck, configureClavichordTangentSpark, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Toy Music Box Steel", PresetCategory::fxPluck, configureToyMusicBoxSteel, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Pizzicato Metal Ensemble", PresetCategory::fxPluck, configurePizzicatoMetalEnsemble, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Choked Hit -> String Bloom", PresetCategory::fxPluck, configureChokedHitStringBloom, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Symphonic Bowed Strings", PresetCategory::fxPads, configureSymphonicBowedStrings, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Cathedral Harp Nebula", PresetCategory::fxPads, configureCathedralHarpNebula, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("E-Bow Infinite Sitar", PresetCategory::fxPads, configureEBowInfiniteSitar, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Bowed Sitar Shimmer Pad", PresetCategory::fxPads, configureBowedSitarShimmerPad, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Taraf Cathedral Cloud", PresetCategory::fxSpace, configureTarafCathedralCloud, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Koto Reverse Rain", PresetCategory::fxSpace, configureKotoReverseRain, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Dub Plate Steel Chord", PresetCategory::fxSpace, configureDubPlateSteelChord, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Prepared Piano Tape Cloud", PresetCategory::fxSpace, configurePreparedPianoTapeCloud, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Sub Wire Reese Bass", PresetCategory::fxFm, configureSubWireReeseBass, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Jawari Glitch Raga [Makam]", PresetCategory::fxChaos, configureJawariGlitchRagaMakam, scale (TuningScaleId::edo53), 440.0, 0),
        makeFactoryPreset ("Cyber Harp Matrix", PresetCategory::fxChaos, configureCyberHarpMatrix, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Trinidad Pan Roll Cascader", PresetCategory::fxArp, configureTrinidadPanRollCascader, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Handpan Hypnotic Arp [Just]", PresetCategory::fxArp, configureHandpanHypnoticArpJust, scale (TuningScaleId::just5Limit), 440.0, 0),
        makeFactoryPreset ("Sitar Jhala Strummer", PresetCategory::fxArp, configureSitarJhalaStrummer, scale (TuningScaleId::just5Limit), 440.0, 0),
        makeFactoryPreset ("Koto Cyber Sequencer", PresetCategory::fxArp, configureKotoCyberSequencer, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Crystal Harp Staircase", PresetCategory::fxArp, configureCrystalHarpStaircase, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Fibonacci Golden Arpeggiator", PresetCategory::fxArp, configureFibonacciGoldenArpeggiator, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Kalimba Polyrhythm Arp", PresetCategory::fxPluck, configureKalimbaPolyrhythmArp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Clavinet Funk Arpeggiator", PresetCategory::fxPluck, configureClavinetFunkArpeggiator, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Slow Nebula Bloom Arp", PresetCategory::fxPads, configureSlowNebulaBloomArp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Cathedral Glass Waves [Arp]", PresetCategory::fxPads, configureCathedralGlassWavesArp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Grain Cloud Cascade Arp", PresetCategory::fxSpace, configureGrainCloudCascadeArp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Tape Shimmer Echo Arp", PresetCategory::fxSpace, configureTapeShimmerEchoArp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Acid Steel Sequencer", PresetCategory::fxFm, configureAcidSteelSequencer, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Sub Reese Pulse Arp", PresetCategory::fxFm, configureSubReesePulseArp, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Ratchet Glitch Machine", PresetCategory::fxChaos, configureRatchetGlitchMachine, scale (TuningScaleId::tet12), 440.0, 0),
        makeFactoryPreset ("Pelog Chaos Sequencer [Pelog]", PresetCategory::fxChaos, configurePelogChaosSequencerPelog, scale (TuningScaleId::pelog), 440.0, 0),
    };
    // The reference points at the function-local static, so it stays valid after the call returns
    // and every caller sees the same array. The elements are const and cannot be edited through
    // it.
    return table;
}

} // namespace tinar
