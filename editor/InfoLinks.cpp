/*
 * Fills the INFO page's three links from preprocessor symbols the build may define. Any symbol
 * left undefined becomes an empty string literal.
 */
#include "editor/InfoLinks.h"

#ifndef TINAR_WEBSITE_TEXT
 #define TINAR_WEBSITE_TEXT ""
#endif
#ifndef TINAR_WEBSITE_URL
 #define TINAR_WEBSITE_URL ""
#endif
#ifndef TINAR_SOCIAL_LABEL
 #define TINAR_SOCIAL_LABEL ""
#endif
#ifndef TINAR_SOCIAL_TEXT
 #define TINAR_SOCIAL_TEXT ""
#endif
#ifndef TINAR_SOCIAL_URL
 #define TINAR_SOCIAL_URL ""
#endif
#ifndef TINAR_CHAT_LABEL
 #define TINAR_CHAT_LABEL ""
#endif
#ifndef TINAR_CHAT_TEXT
 #define TINAR_CHAT_TEXT ""
#endif
#ifndef TINAR_CHAT_URL
 #define TINAR_CHAT_URL ""
#endif

namespace tinar
{

InfoLinks InfoLinks::fromBuild()
{
    InfoLinks links;
    // The website row's label is fixed, while the social and chat labels come from the build.
    // Texts are decoded as UTF-8, while addresses go straight into juce::String.
    links.website = { "WEBSITE", juce::String::fromUTF8 (TINAR_WEBSITE_TEXT), TINAR_WEBSITE_URL };
    links.social = { juce::String::fromUTF8 (TINAR_SOCIAL_LABEL), juce::String::fromUTF8 (TINAR_SOCIAL_TEXT), TINAR_SOCIAL_URL };
    links.chat = { juce::String::fromUTF8 (TINAR_CHAT_LABEL), juce::String::fromUTF8 (TINAR_CHAT_TEXT), TINAR_CHAT_URL };
    return links;
}

} // namespace tinar
