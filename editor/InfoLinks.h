// The INFO page's three links: texts and addresses are settings of the build.
#pragma once

#include "platform/PlatformFiles.h"

#include <juce_core/juce_core.h>

namespace tinar
{

/** The web site, social account and chat community the INFO page links to. A link without an
    http or https address is not shown, nor its row label. */
struct InfoLinks
{
    struct Link
    {
        juce::String label;  // the row label left of the link
        juce::String text;   // what the link shows; its address when empty
        juce::String url;    // http or https only

        /** Only an address the browser would be asked to open gets a row. */
        bool isShown() const { return platform::isOpenableUrl (url); }
        juce::String displayText() const { return text.isNotEmpty() ? text : url; }
    };

    Link website, social, chat;

    /** The links this build was configured with; all empty by default. */
    static InfoLinks fromBuild();
};

} // namespace tinar
