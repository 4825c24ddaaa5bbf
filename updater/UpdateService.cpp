/*
 * Describes the update service from two build macros and derives its addresses and status texts
 * from the host. fromBuild copies the macros into a default service, with its default limits and
 * time-outs. isEnabled accepts the host only if isValidHost passes. The address and text methods
 * join the host as given, without checking it.
 */
#include "updater/UpdateService.h"

#ifndef TINAR_UPDATE_HOST
 // Left empty, the host fails isValidHost, so the updater stays off.
 #define TINAR_UPDATE_HOST ""
#endif
#ifndef TINAR_UPDATE_PUBLIC_KEY
 #define TINAR_UPDATE_PUBLIC_KEY ""
#endif

namespace tinar
{

namespace
{
bool isValidHost (const juce::String& host)
{
    // The build checks the same shape at configure time; a described service may come from a test.
    if (host.isEmpty() || host.length() > 255)
        return false;

    auto name = host;
    // The last colon splits off a port unless the host ends with ']'. That keeps a bare bracketed
    // address such as "[::1]" whole, while "[::1]:8443" yields port "8443" and name "[::1]".
    const auto colon = host.lastIndexOfChar (':');

    if (colon >= 0 && ! host.endsWithChar (']'))
    {
        const auto port = host.substring (colon + 1);
        if (port.isEmpty() || ! port.containsOnly ("0123456789") || port.length() > 5)
            return false;
        name = host.substring (0, colon);
    }

    // A bracketed name needs at least one character inside, made only of hex digits, colons and
    // dots.
    if (name.startsWithChar ('['))
        return name.endsWithChar (']') && name.length() > 2
               && name.substring (1, name.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");

    // A plain name may hold only letters, digits, dots and hyphens, and must not start with a dot
    // or hyphen.
    return name.isNotEmpty()
           && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")
           && ! name.startsWithChar ('.') && ! name.startsWithChar ('-');
}
} // namespace

UpdateService UpdateService::fromBuild()
{
    UpdateService service;
    service.host = TINAR_UPDATE_HOST;
    service.publicKeyHex = TINAR_UPDATE_PUBLIC_KEY;
    return service;
}

bool UpdateService::isEnabled() const
{
    return isValidHost (host);
}

juce::String UpdateService::getBaseAddress() const
{
    return "https://" + host + "/";
}

juce::String UpdateService::getManifestUrl() const
{
    return getBaseAddress() + "api/plugins/kivra-tinar/latest.json";
}

juce::String UpdateService::getConnectingText() const
{
    return "Connecting to " + host + "...";
}

juce::String UpdateService::getUnreachableText() const
{
    return "Unable to reach " + host;
}

} // namespace tinar
