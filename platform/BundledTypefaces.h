// The faces built into the plug-in that stand in for the typefaces the editor asks for by name.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tinar
{

/** The typeface names the editor draws with; none of them is expected on the system. */
namespace typefaceNames
{
    inline constexpr const char* labelLight = "Bahnschrift SemiLight";
    inline constexpr const char* labelSemiBold = "Bahnschrift SemiBold";
    inline constexpr const char* monoLight = "Cascadia Mono SemiLight";
    inline constexpr const char* monoSemiBold = "Cascadia Mono SemiBold";
}

/**
 * The four bundled faces, made from the binary data when constructed: a narrow grotesque for
 * labels and a monospaced face for numbers, each light and semibold.
 */
class BundledTypefaces
{
public:
    BundledTypefaces();

    /**
     * The face that stands in for the font's typeface: one of the four names above, or the
     * default sans-serif name, which means the light label face. A bold style picks the family's
     * semibold face. Null for any other name.
     */
    juce::Typeface::Ptr find (const juce::Font& font) const;

private:
    juce::Typeface::Ptr labelLight, labelSemiBold, monoLight, monoSemiBold;

    JUCE_DECLARE_NON_COPYABLE (BundledTypefaces)
};

} // namespace tinar
