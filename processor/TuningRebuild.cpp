// Decides the active tuning from the tuning parameters and the custom texts and hands it to the audio thread.
#include "processor/TinarEngineProcessor.h"

#include "tuning/AnaMarkTuning.h"
#include "tuning/BuiltInScales.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningScaleId.h"

namespace tinar
{

namespace
{
// Custom is the last id, so clamping a scale value into 0..kCustomScaleId maps any out-of-range
// value onto a valid entry.
constexpr int kCustomScaleId = static_cast<int> (TuningScaleId::custom);
constexpr int kLowered432ScaleId = static_cast<int> (TuningScaleId::tet12At432);
constexpr float kStandardReferenceHz = 440.0f;
/** Reference moves up to this size keep 12-TET standard, leave a ".tun" unscaled and start no refresh. */
constexpr float kReferenceTolerance = 0.05f;
/** The label shows the reference once it is further than this from 440 Hz. */
constexpr float kLabelReferenceTolerance = 0.1f;

// Indexed by scale id. The static_assert ties the list length to custom + 1, so adding an id
// without a label fails to compile.
const char* const kShortScaleNames[] = { "12-TET", "432 Hz", "JI 5-Lim", "Pythag", "Meantone", "19-EDO",
                                         "24-EDO", "31-EDO", "53-EDO", "Pelog 7", "Slendro 5", "Bohlen-P",
                                         "Alpha 78c", "Beta 64c", "Gamma 35c", "Harmonic", "Custom" };
static_assert (std::size (kShortScaleNames) == kCustomScaleId + 1);

struct TuningChoice
{
    int scale = 0;
    int root = 0;
    float referenceHz = kStandardReferenceHz;
};

// A missing parameter pointer falls back to 12-TET, root 0, 440 Hz. The float choice values are
// rounded, so a stored 2.6 selects scale 3.
TuningChoice readChoice (const std::array<std::atomic<float>*, kNumParameters>& values)
{
    const auto* scale = values[ParamIndex::tuningScale];
    const auto* root = values[ParamIndex::tuningRoot];
    const auto* ref = values[ParamIndex::tuningRefHz];
    TuningChoice c;
    c.scale = scale != nullptr ? static_cast<int> (std::lround (scale->load())) : 0;
    c.root = root != nullptr ? static_cast<int> (std::lround (root->load())) : 0;
    c.referenceHz = ref != nullptr ? ref->load() : kStandardReferenceHz;
    return c;
}

/** The reference with one decimal, halves rounded away from zero. */
juce::String referenceText (float hz)
{
    // Worked example: 432.25 Hz gives 4322.5 tenths, which rounds to 4323 and prints "432.3". The
    // sign is taken from the rounded value, so -0.04 gives "0.0" and -1.25 gives "-1.3".
    const auto tenths = static_cast<long long> (std::llround (static_cast<double> (hz) * 10.0));
    const auto whole = std::llabs (tenths);
    return juce::String (tenths < 0 ? "-" : "") + juce::String (whole / 10) + "." + juce::String (whole % 10);
}
} // namespace

void TinarEngineProcessor::updateTuning()
{
    const juce::ScopedLock sl (messageSideLock);
    const auto choice = readChoice (rawParameterValues);
    // The values are recorded before building, so refreshTuningIfChanged compares against exactly
    // what this rebuild read.
    lastTuningScale = choice.scale;
    lastTuningRefHz = choice.referenceHz;
    lastTuningRoot = choice.root;
    const int id = std::clamp (choice.scale, 0, kCustomScaleId);
    const float ref = choice.referenceHz;

    KeyboardMapping mapping;
    // A ".kbm" text that no longer parses is silently ignored and no mapping is applied.
    const bool haveMapping = customKbmText.isNotEmpty() && parseKeyboardMapping (customKbmText.toStdString(), mapping);
    const KeyboardMapping* const mappingInUse = haveMapping ? &mapping : nullptr;

    TuningTable table;
    const KeyboardMapping* customMapping = nullptr;
    // Custom tries the ".tun" first, then the ".scl", and falls back to 12-TET at the reference
    // when neither parses.
    if (id == kCustomScaleId)
    {
        Scale scale;
        if (customTunText.isNotEmpty() && parseAnaMarkTuning (customTunText.toStdString(), table))
        {
            // A ".tun" names its own frequencies: only the reference moves them, never a mapping.
            if (std::abs (ref - kStandardReferenceHz) > kReferenceTolerance)
                for (auto& f : table.frequency)
                    f = clampTableHz (f * static_cast<double> (ref) / kStandardReferenceHz);
        }
        else if (customSclText.isNotEmpty() && parseScalaScale (customSclText.toStdString(), scale))
        {
            table = TuningTable::buildFromScale (scale, mappingInUse, choice.root, ref, false);
            // Only the ".scl" path hands its mapping to the analysis; a ".tun" and the built-in
            // scales pass none.
            customMapping = mappingInUse;
        }
        else
        {
            table.fill12Tet (ref);
        }
    }
    else if (id == 0 && mappingInUse == nullptr && std::abs (ref - kStandardReferenceHz) < kReferenceTolerance)
    {
        table.fill12Tet (kStandardReferenceHz);
    }
    else
    {
        // The last argument is true only for the 432 Hz scale id.
        table = TuningTable::buildFromScale (getBuiltInScale (id), mappingInUse, choice.root, ref, id == kLowered432ScaleId);
    }

    // The spectrum is updated and the table published before tuningVersion moves, so an editor
    // that sees the new version reads the matching analysis.
    tuningSpectrum = TuningSpectrum::analyse (table, id, choice.root, ref, customMapping);
    engine.tuning.publish (table);
    ++tuningVersion;
}

void TinarEngineProcessor::refreshTuningIfChanged()
{
    const juce::ScopedLock sl (messageSideLock);
    const auto choice = readChoice (rawParameterValues);
    // Worked example: after a rebuild at 440.00 Hz, a move to 440.04 Hz triggers nothing, while
    // 440.06 Hz rebuilds. Any change of scale or root always rebuilds.
    if (choice.scale != lastTuningScale || choice.root != lastTuningRoot
        || std::abs (choice.referenceHz - lastTuningRefHz) > kReferenceTolerance)
        updateTuning();
}

juce::String TinarEngineProcessor::getTuningDisplayName() const
{
    const juce::ScopedLock sl (messageSideLock);
    const auto choice = readChoice (rawParameterValues);
    // The custom file name is used only when the scale is custom and a name exists; otherwise the
    // short list label is shown. Example: custom "bohlen" with a ".kbm" at 432 Hz reads "bohlen
    // +KBM 432.0Hz".
    juce::String label = choice.scale == kCustomScaleId && customScaleName.isNotEmpty()
                             ? customScaleName
                             : juce::String (kShortScaleNames[std::clamp (choice.scale, 0, kCustomScaleId)]);
    if (customKbmText.isNotEmpty())
        label << " +KBM";
    if (std::abs (choice.referenceHz - kStandardReferenceHz) > kLabelReferenceTolerance)
        label << " " << referenceText (choice.referenceHz) << "Hz";
    return label;
}

TuningSpectrum TinarEngineProcessor::getTuningSpectrum() const
{
    // A host may restore state on another thread while the editor copies: the rebuild holds this lock.
    const juce::ScopedLock sl (messageSideLock);
    // The spectrum is returned as a copy, so the caller holds no reference into state that the
    // rebuild overwrites.
    return tuningSpectrum;
}

void TinarEngineProcessor::setTuningRefreshedByEditor (bool editorRefreshes)
{
    // The timer runs only while no editor does the refresh itself.
    tuningRefreshTimer.setActive (! editorRefreshes);
}

} // namespace tinar
