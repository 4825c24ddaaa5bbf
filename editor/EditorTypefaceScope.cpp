#include "editor/EditorTypefaceScope.h"

namespace tinar
{

juce::Typeface::Ptr EditorTypefaceScope::ResolvingLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = typefaces.find (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

EditorTypefaceScope::EditorTypefaceScope()
{
    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();
    previousDefault = &current;
    juce::LookAndFeel::setDefaultLookAndFeel (&resolver);
    // Names looked up before now may sit in the cache with the system's fallback face.
    juce::Typeface::clearTypefaceCache();
}

EditorTypefaceScope::~EditorTypefaceScope()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &resolver)
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault.get());
    juce::Typeface::clearTypefaceCache();
}

} // namespace tinar
