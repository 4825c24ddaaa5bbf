#include "FullBacklogPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tinar::test
{

namespace
{
constexpr int kMaxQueued = 8;
constexpr int kHandshakeWaitMs = 300;

/** A non-blocking connect to `address`; true when its handshake completed within the wait. */
bool connectsWithin (int fd, const sockaddr_in& address, int waitMs)
{
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        return true;
    pollfd p { fd, POLLOUT, 0 };
    if (::poll (&p, 1, waitMs) <= 0)
        return false;
    int error = 0;
    socklen_t size = sizeof (error);
    return ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}
} // namespace

FullBacklogPort::FullBacklogPort()
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof (address);

    // A queue of the smallest length Linux allows; it is full after one or two handshakes.
    if (listenFd < 0 || ::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 0) != 0 || ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &size) != 0)
        return;
    port = ntohs (address.sin_port);

    for (int i = 0; i < kMaxQueued && ! ready; ++i)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        if (connectsWithin (fd, address, kHandshakeWaitMs))
        {
            queued.push_back (fd);
            continue;
        }
        // This one's SYN was dropped: every later one's will be.
        ready = ! queued.empty();
        ::close (fd);
    }
}

FullBacklogPort::~FullBacklogPort()
{
    for (const int fd : queued)
        ::close (fd);
    if (listenFd >= 0)
        ::close (listenFd);
}

int FullBacklogPort::getWaitingConnectCount() const
{
    // Lines of "sl local rem st ...", addresses as hex "ADDR:PORT"; state 02 is SYN_SENT.
    std::ifstream table ("/proc/net/tcp");
    std::string line;
    std::getline (table, line);
    char wanted[8];
    std::snprintf (wanted, sizeof (wanted), "%04X", port);

    int count = 0;
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "02" && remote.size() > 5 && remote.substr (remote.size() - 4) == wanted)
            ++count;
    }
    return count;
}

} // namespace tinar::test
