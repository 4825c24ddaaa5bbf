// Keeps the bundled faces reachable for every text the plug-in draws while any editor look exists.
#pragma once

#include "platform/BundledTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tinar
{

/**
 * JUCE resolves a font name through the default look-and-feel and a process-wide typeface cache,
 * never through the look-and-feel of the component that draws. So while one of these lives, a
 * look-and-feel that answers with the bundled faces is the default, and every text (JUCE's own
 * menus, combo boxes, tooltips, alert windows and text fields too) reaches them. Share it with
 * `juce::SharedResourcePointer`: the last holder to go puts the previous default back and drops
 * the cached faces, so nothing refers to them afterwards.
 */
class EditorTypefaceScope
{
public:
    EditorTypefaceScope();
    ~EditorTypefaceScope();

    /** The bundled face for the font, or null when it names none of them. */
    juce::Typeface::Ptr find (const juce::Font& font) const { return typefaces.find (font); }

    /** The look-and-feel installed as the default while this lives. */
    const juce::LookAndFeel& getResolvingLookAndFeel() const noexcept { return resolver; }

private:
    struct ResolvingLookAndFeel : juce::LookAndFeel_V4
    {
        explicit ResolvingLookAndFeel (const BundledTypefaces& t) : typefaces (t) {}
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
        const BundledTypefaces& typefaces;
    };

    BundledTypefaces typefaces;
    ResolvingLookAndFeel resolver { typefaces };
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE (EditorTypefaceScope)
};

} // namespace tinar
