#include "presets/FactoryPreset.h"

namespace tinar
{

namespace
{
struct PresetIndexRow
{
    const char* name;
    PresetCategory category;
    int32_t profile;
    int32_t tuningScale;
};

// Name, folder, instrument profile and scale of each preset; the rest of every sound is the
// SoundParams base until the per-preset builders join.
constexpr PresetIndexRow kIndex[factoryPresetCount] = {
    { "Steel Drum (Classic)", PresetCategory::acousticDrums, 0, 0 },
    { "Steel Drum (Bright)", PresetCategory::acousticDrums, 0, 0 },
    { "Steel Drum (Super Resonant)", PresetCategory::acousticDrums, 0, 0 },
    { "Steelpan Double Second", PresetCategory::acousticDrums, 1, 0 },
    { "Tank Drum (Rubber)", PresetCategory::acousticDrums, 3, 0 },
    { "Space Drum", PresetCategory::acousticDrums, 10, 0 },
    { "Tibetan Singing Bowl", PresetCategory::acousticDrums, 13, 0 },
    { "Gamelan Gender Barung", PresetCategory::acousticDrums, 6, 10 },
    { "Tam-Tam Gong", PresetCategory::bells, 4, 0 },
    { "Cathedral Bronze Bell", PresetCategory::bells, 8, 0 },
    { "Tubular Church Bells", PresetCategory::bells, 5, 0 },
    { "Balinese Gamelan Bronze", PresetCategory::bells, 6, 0 },
    { "Circular Chladni Plate", PresetCategory::bells, 7, 0 },
    { "African Mbira Buzz", PresetCategory::strings, 3, 0 },
    { "Sitar Jawari Classic", PresetCategory::strings, 11, 2 },
    { "Kora Poly-Harp", PresetCategory::strings, 12, 2 },
    { "Prepared Piano Cage", PresetCategory::strings, 7, 0 },
    { "Harpsichord Brass Choir", PresetCategory::strings, 11, 0 },
    { "Santoor Hammered Wire", PresetCategory::strings, 0, 0 },
    { "Steel Harp Celeste", PresetCategory::strings, 9, 0 },
    { "Cristal Baschet Glass", PresetCategory::strings, 9, 0 },
    { "Cyber Kalimba", PresetCategory::fxPluck, 3, 0 },
    { "Buchla Bongo", PresetCategory::fxPluck, 3, 0 },
    { "DX7 Crystal E-Piano", PresetCategory::fxPluck, 2, 0 },
    { "Glass Harpsichord", PresetCategory::fxPluck, 9, 0 },
    { "Crotale Laser Harp", PresetCategory::fxPluck, 14, 0 },
    { "Slit Pluck Marimba", PresetCategory::fxPluck, 12, 0 },
    { "Koto Overdrive Pluck", PresetCategory::fxPluck, 11, 0 },
    { "Elastic Rubber Pluck", PresetCategory::fxPluck, 2, 0 },
    { "Micro-Click Telemetry", PresetCategory::fxPluck, 7, 0 },
    { "Bowed Tibetan Nebula", PresetCategory::fxPads, 13, 0 },
    { "Radiant Choir Swell", PresetCategory::fxPads, 11, 0 },
    { "Golden Ratio Aurora", PresetCategory::fxPads, 15, 0 },
    { "Velvet Steel Pad", PresetCategory::fxPads, 2, 0 },
    { "Vocal Formant Choir", PresetCategory::fxPads, 10, 0 },
    { "Bowed Glass Cathedral", PresetCategory::fxPads, 9, 0 },
    { "Solar Wind Drone", PresetCategory::fxPads, 10, 0 },
    { "Hollow Flute Cloud", PresetCategory::fxPads, 12, 0 },
    { "Liquid Wavefold Pad", PresetCategory::fxPads, 3, 0 },
    { "Reverse Angel Harp", PresetCategory::fxSpace, 9, 0 },
    { "Grain-Injected Bowl", PresetCategory::fxSpace, 13, 0 },
    { "Tape Inertia Echoes", PresetCategory::fxSpace, 11, 0 },
    { "Reverse Tape Shimmer", PresetCategory::fxSpace, 15, 0 },
    { "Shattered Fifths", PresetCategory::fxSpace, 0, 0 },
    { "Percussive Grain Rain", PresetCategory::fxSpace, 14, 0 },
    { "Abyssal Sub Delay", PresetCategory::fxSpace, 8, 0 },
    { "Swirling Matrix Dub", PresetCategory::fxSpace, 12, 0 },
    { "Fractal Orbit Cloud", PresetCategory::fxSpace, 10, 0 },
    { "Frozen Mist Tail", PresetCategory::fxSpace, 0, 0 },
    { "Flux Transformer Sub", PresetCategory::fxFm, 13, 0 },
    { "Dynamic Tube Bass", PresetCategory::fxFm, 12, 0 },
    { "Buchla Liquid Bass", PresetCategory::fxFm, 3, 0 },
    { "Sub-Abyss Folded Braaam", PresetCategory::fxFm, 8, 0 },
    { "Radiant FM Overdrive", PresetCategory::fxFm, 11, 0 },
    { "Acid Spectral Lead", PresetCategory::fxFm, 0, 0 },
    { "Clangorous Plate Bell", PresetCategory::fxFm, 7, 0 },
    { "Metal Sub-Reese", PresetCategory::fxFm, 3, 0 },
    { "Hyper-Harmonic FM Lead", PresetCategory::fxFm, 11, 0 },
    { "FM Slit Punch", PresetCategory::fxFm, 12, 0 },
    { "Glitch Step Matrix", PresetCategory::fxChaos, 0, 0 },
    { "Fibonacci Chaos Engine", PresetCategory::fxChaos, 15, 0 },
    { "Industrial Anvil Crush", PresetCategory::fxChaos, 4, 0 },
    { "Rusty Factory Pistons", PresetCategory::fxChaos, 7, 0 },
    { "Tremolo Metal Slicer", PresetCategory::fxChaos, 0, 0 },
    { "Random Crotale Storm", PresetCategory::fxChaos, 14, 0 },
    { "Spectral Comb Stepper", PresetCategory::fxChaos, 11, 0 },
    { "Pelog Gamelan [Pelog]", PresetCategory::fxChaos, 6, 9 },
    { "Alien Helix [Bohlen-Pierce]", PresetCategory::fxChaos, 15, 11 },
    { "Clavinet Funk Wire", PresetCategory::fxPluck, 11, 0 },
    { "Clavichord Tangent Spark", PresetCategory::fxPluck, 2, 0 },
    { "Toy Music Box Steel", PresetCategory::fxPluck, 14, 0 },
    { "Pizzicato Metal Ensemble", PresetCategory::fxPluck, 2, 0 },
    { "Choked Hit -> String Bloom", PresetCategory::fxPluck, 8, 0 },
    { "Symphonic Bowed Strings", PresetCategory::fxPads, 1, 0 },
    { "Cathedral Harp Nebula", PresetCategory::fxPads, 9, 0 },
    { "E-Bow Infinite Sitar", PresetCategory::fxPads, 11, 0 },
    { "Bowed Sitar Shimmer Pad", PresetCategory::fxPads, 15, 0 },
    { "Taraf Cathedral Cloud", PresetCategory::fxSpace, 15, 0 },
    { "Koto Reverse Rain", PresetCategory::fxSpace, 3, 0 },
    { "Dub Plate Steel Chord", PresetCategory::fxSpace, 0, 0 },
    { "Prepared Piano Tape Cloud", PresetCategory::fxSpace, 7, 0 },
    { "Sub Wire Reese Bass", PresetCategory::fxFm, 3, 0 },
    { "Jawari Glitch Raga [Makam]", PresetCategory::fxChaos, 15, 8 },
    { "Cyber Harp Matrix", PresetCategory::fxChaos, 3, 0 },
    { "Trinidad Pan Roll Cascader", PresetCategory::fxArp, 0, 0 },
    { "Handpan Hypnotic Arp [Just]", PresetCategory::fxArp, 2, 2 },
    { "Sitar Jhala Strummer", PresetCategory::fxArp, 11, 2 },
    { "Koto Cyber Sequencer", PresetCategory::fxArp, 2, 0 },
    { "Crystal Harp Staircase", PresetCategory::fxArp, 9, 0 },
    { "Fibonacci Golden Arpeggiator", PresetCategory::fxArp, 15, 0 },
    { "Kalimba Polyrhythm Arp", PresetCategory::fxPluck, 3, 0 },
    { "Clavinet Funk Arpeggiator", PresetCategory::fxPluck, 11, 0 },
    { "Slow Nebula Bloom Arp", PresetCategory::fxPads, 13, 0 },
    { "Cathedral Glass Waves [Arp]", PresetCategory::fxPads, 9, 0 },
    { "Grain Cloud Cascade Arp", PresetCategory::fxSpace, 10, 0 },
    { "Tape Shimmer Echo Arp", PresetCategory::fxSpace, 15, 0 },
    { "Acid Steel Sequencer", PresetCategory::fxFm, 0, 0 },
    { "Sub Reese Pulse Arp", PresetCategory::fxFm, 3, 0 },
    { "Ratchet Glitch Machine", PresetCategory::fxChaos, 7, 0 },
    { "Pelog Chaos Sequencer [Pelog]", PresetCategory::fxChaos, 6, 9 },
};

std::array<FactoryPreset, factoryPresetCount> buildTable()
{
    std::array<FactoryPreset, factoryPresetCount> table {};
    for (int i = 0; i < factoryPresetCount; ++i)
    {
        auto& preset = table[static_cast<size_t> (i)];
        preset.name = kIndex[i].name;
        preset.category = kIndex[i].category;
        preset.sound.model.profile = kIndex[i].profile;
        preset.tuningScale = kIndex[i].tuningScale;
    }
    return table;
}
} // namespace

const std::array<FactoryPreset, factoryPresetCount>& getFactoryPresets()
{
    static const auto table = buildTable();
    return table;
}

} // namespace tinar
