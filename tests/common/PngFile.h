// Writing an image as a PNG file, for the tests that keep pictures of what they saw.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tinar::test
{

/** Writes `image` as `name`.png into `folder` (made when missing), replacing an older one. */
inline bool savePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace tinar::test
