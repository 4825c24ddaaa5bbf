// An HTTP proxy on 127.0.0.1 that tunnels with CONNECT, for the updater's tests behind a proxy.
#pragma once

#include "LoopbackListener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tinar::test
{

/** Answers CONNECT to a port on 127.0.0.1 with "200 Connection established", as company and
    school proxies do, then relays bytes both ways until either side closes or the proxy stops.
    It only ever connects to loopback. */
class LoopbackConnectProxy
{
public:
    LoopbackConnectProxy();
    ~LoopbackConnectProxy();

    bool isRunning() const noexcept { return listener.isRunning(); }
    /** "http://127.0.0.1:<port>", as the proxy variables name it. */
    std::string getAddress() const { return "http://127.0.0.1:" + std::to_string (listener.getPort()); }

    /** Every tunnel then leads to this port instead of the one asked for: a proxy that answers
        TLS itself, with a certificate of its own. */
    void divertTunnelsTo (int otherPort) noexcept { divertPort = otherPort; }

    int getTunnelCount() const noexcept { return tunnels.load(); }
    /** The request line of every CONNECT. */
    std::vector<std::string> getConnectLines() const;

    void stop();

private:
    void serve (int fd);
    void relay (int client, int server);

    std::atomic<int> divertPort { 0 }, tunnels { 0 };
    std::atomic<bool> stopping { false };

    mutable std::mutex mutex;
    std::vector<std::string> connectLines;   // guarded by mutex
    LoopbackListener listener;   // last: its threads end before the rest goes
};

} // namespace tinar::test
