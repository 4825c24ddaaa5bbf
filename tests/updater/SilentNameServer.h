// A name server on 127.0.0.1 that never answers, for the updater's stuck-lookup tests.
#pragma once

#include <string>

namespace tinar::test
{

/** Takes UDP and TCP port 53 of 127.0.0.1 and lays a resolv.conf naming it over the system's, in
    this test process's own mount namespace: a name not in /etc/hosts is then looked up until the
    resolver gives up by itself. Everything is undone when it goes. */
class SilentNameServer
{
public:
    SilentNameServer();
    ~SilentNameServer();

    /** False when the port or the mount was not to be had; then `whyNot` says why. */
    bool isReady() const noexcept { return ready; }
    const std::string& whyNot() const noexcept { return reason; }

    /** True once a query has come (it stays unread). */
    bool hasQuery() const;

    /** A host name only this name server would know, with a port. */
    static std::string getHost() { return "updates.kivra-tinar.test:443"; }

private:
    int udpFd = -1, tcpFd = -1;
    bool mounted = false, ready = false;
    std::string reason;
};

} // namespace tinar::test
