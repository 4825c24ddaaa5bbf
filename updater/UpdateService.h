// Where the updater asks for releases and whose key signs them: a setting of the build.
#pragma once

#include <juce_core/juce_core.h>

namespace tinar
{

/** The update service as the manager sees it. The plug-in takes the build's; tests describe a
    loopback one. An empty host turns the updater off. */
struct UpdateService
{
    juce::String host;          // "name" or "name:port"
    juce::String publicKeyHex;  // Ed25519 key over release entries, 64 hex digits
    juce::int64 downloadLimitBytes = 536870912;
    juce::int64 unpackLimitBytes = 1073741824;   // bytes an archive may write, whatever its headers claim

    // How long the network and the install may take. The connection time-out covers name lookup,
    // proxy, TCP and TLS; once connected, a request also ends when no byte arrived for that long. A
    // download further ends when its headers took that long from the connection on, or when, over
    // any window of its connection time-out from the body's first byte on, it brought less than the
    // minimum rate (bursts of up to 64 KiB forgiven), or less on average since that byte (one such
    // burst forgiven).
    int checkConnectTimeoutMs = 5000;
    int checkDeadlineMs = 10000;                 // the whole check, connection included
    int downloadConnectTimeoutMs = 10000;
    juce::int64 downloadMinBytesPerSecond = 16384;
    int installLockWaitMs = 30000;               // for another instance's installation to end

    /** The service this build was configured with. */
    static UpdateService fromBuild();

    bool isEnabled() const;

    /** "https://" + host + "/": every release file must lie under it. */
    juce::String getBaseAddress() const;
    juce::String getManifestUrl() const;

    juce::String getConnectingText() const;
    juce::String getUnreachableText() const;
};

} // namespace tinar
