// A port on 127.0.0.1 that never completes a TCP handshake, for the updater's stuck-connect tests.
#pragma once

#include <string>
#include <vector>

namespace tinar::test
{

/** Listens with a queue already full of connections it never accepts: the kernel drops every new
    SYN, so a client's connect waits, retrying, until it gives up by itself. */
class FullBacklogPort
{
public:
    FullBacklogPort();
    ~FullBacklogPort();

    /** True once the queue is full and a probe's handshake was seen to hang. */
    bool isReady() const noexcept { return ready; }
    int getPort() const noexcept { return port; }
    std::string getHost() const { return "127.0.0.1:" + std::to_string (port); }

    /** Connects to the port still waiting for their handshake, as the kernel lists them. */
    int getWaitingConnectCount() const;

private:
    int listenFd = -1;
    int port = 0;
    bool ready = false;
    std::vector<int> queued;
};

} // namespace tinar::test
