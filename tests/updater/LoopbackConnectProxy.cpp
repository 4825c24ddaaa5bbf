/*
 * A test HTTP proxy that answers CONNECT requests by tunnelling to a port on 127.0.0.1. The
 * listener is started with serve as its per-connection callback. serve reads the request head,
 * records its first line under the mutex for getConnectLines, chooses the target port (divertPort
 * overrides the requested one when it is positive), and replies 502 or 200. After a 200, relay
 * copies bytes in both directions until one side closes or stop sets stopping.
 */
#include "LoopbackConnectProxy.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tinar::test
{

namespace
{
// Polls wait at most 50 ms, so the serve and relay loops notice `stopping` within about that time.
constexpr int kPollMs = 50;
constexpr size_t kMaxRequestBytes = 8192;

sockaddr_in loopback (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (static_cast<uint16_t> (port));
    return address;
}

bool sendAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        const auto n = ::send (fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t> (n);
    }
    return true;
}
} // namespace

LoopbackConnectProxy::LoopbackConnectProxy()
{
    listener.start ([this] (int fd) { serve (fd); });
}

LoopbackConnectProxy::~LoopbackConnectProxy()
{
    stop();
}

std::vector<std::string> LoopbackConnectProxy::getConnectLines() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    return connectLines;
}

void LoopbackConnectProxy::stop()
{
    stopping = true;
    listener.stop();
}

void LoopbackConnectProxy::serve (int client)
{
    std::string request;
    char buffer[4096];
    // Reading ends at the blank line that closes the head, at 8192 bytes, on stop, or when the
    // client closes or errors; a partial request is still recorded.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes && ! stopping)
    {
        pollfd p { client, POLLIN, 0 };
        if (::poll (&p, 1, kPollMs) <= 0)
            continue;
        const auto n = ::recv (client, buffer, sizeof (buffer), 0);
        if (n <= 0)
            break;
        request.append (buffer, static_cast<size_t> (n));
    }

    // This is the text up to the first CRLF, or the whole request if it has none.
    const auto line = request.substr (0, request.find ("\r\n"));
    {
        const std::lock_guard<std::mutex> sl (mutex);
        connectLines.push_back (line);
    }

    // "CONNECT 127.0.0.1:<port> HTTP/1.1", and nothing else: this proxy reaches loopback only.
    const std::string prefix = "CONNECT 127.0.0.1:";
    const auto portEnd = line.find (' ', prefix.size());
    const int asked = line.rfind (prefix, 0) == 0 && portEnd != std::string::npos
                          ? std::atoi (line.substr (prefix.size(), portEnd - prefix.size()).c_str())
                          : 0;
    const int target = divertPort.load() > 0 ? divertPort.load() : asked;

    // A target of 0 opens no socket, so the client gets the 502 reply.
    const int server = target > 0 ? ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const auto address = loopback (target);
    if (server < 0 || ::connect (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        const std::string refused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        sendAll (client, refused.data(), refused.size());
    }
    else
    {
        const std::string established = "HTTP/1.1 200 Connection established\r\nProxy-Agent: loopback-test-proxy\r\n\r\n";
        // A tunnel is counted as soon as the server connect succeeds, even if the 200 reply then
        // fails to send.
        ++tunnels;
        if (sendAll (client, established.data(), established.size()))
            relay (client, server);
    }

    if (server >= 0)
        ::close (server);
    ::close (client);
}

void LoopbackConnectProxy::relay (int client, int server)
{
    char buffer[16384];
    while (! stopping)
    {
        pollfd p[2] = { { client, POLLIN, 0 }, { server, POLLIN, 0 } };
        if (::poll (p, 2, kPollMs) <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            // POLLHUP and POLLERR also lead to recv, whose zero or negative result ends the relay.
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const auto n = ::recv (p[i].fd, buffer, sizeof (buffer), 0);
            // If either side closes or a forward fails, both sockets are closed by serve once
            // relay returns.
            if (n <= 0 || ! sendAll (p[1 - i].fd, buffer, static_cast<size_t> (n)))
                return;
        }
    }
}

} // namespace tinar::test
