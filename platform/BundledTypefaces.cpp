/*
 * Builds the four bundled faces from embedded font data when constructed, then maps a requested
 * font to one of them by its typeface name and bold flag. The default sans-serif name counts as
 * the light label face, and any other unknown name yields a null pointer.
 */
#include "platform/BundledTypefaces.h"

#include "TinarFontData.h"

namespace tinar
{

namespace
{
juce::Typeface::Ptr makeFace (const char* data, int size)
{
    // The size arrives as an int byte count and is widened to the size_t the call takes.
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
} // namespace

BundledTypefaces::BundledTypefaces()
    : labelLight (makeFace (TinarFontData::RobotoCondensedLight_ttf, TinarFontData::RobotoCondensedLight_ttfSize)),
      labelSemiBold (makeFace (TinarFontData::RobotoCondensedMedium_ttf, TinarFontData::RobotoCondensedMedium_ttfSize)),
      monoLight (makeFace (TinarFontData::JetBrainsMonoLight_ttf, TinarFontData::JetBrainsMonoLight_ttfSize)),
      monoSemiBold (makeFace (TinarFontData::JetBrainsMonoSemiBold_ttf, TinarFontData::JetBrainsMonoSemiBold_ttfSize))
{
}

juce::Typeface::Ptr BundledTypefaces::find (const juce::Font& font) const
{
    const auto& name = font.getTypefaceName();
    const bool bold = font.isBold();

    if (name == typefaceNames::labelLight || name == juce::Font::getDefaultSansSerifFontName())
        return bold ? labelSemiBold : labelLight;
    // A semibold name keeps its semibold face whatever the bold flag, as no heavier face exists.
    if (name == typefaceNames::labelSemiBold)
        return labelSemiBold;
    if (name == typefaceNames::monoLight)
        return bold ? monoSemiBold : monoLight;
    if (name == typefaceNames::monoSemiBold)
        return monoSemiBold;
    // An empty pointer for every name not matched above.
    return {};
}

} // namespace tinar
