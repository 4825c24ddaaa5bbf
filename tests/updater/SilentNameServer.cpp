#include "SilentNameServer.h"
#include "UpdaterTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tinar::test
{

namespace
{
constexpr const char* kSystemResolvConf = "/etc/resolv.conf";

int bindPort53 (int type)
{
    const int fd = ::socket (AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (53);
    const int one = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
    // Returns the bound socket, listening when it is TCP, or -1.
    if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && (type != SOCK_STREAM || ::listen (fd, 16) == 0))
        return fd;
    if (fd >= 0)
        ::close (fd);
    return -1;
}
} // namespace

SilentNameServer::SilentNameServer()
{
    if (! canBindMount())
    {
        reason = "no mount namespace of the test's own";
        return;
    }

    // Queries arrive and stay unread; a TCP retry is taken into the queue and never answered.
    udpFd = bindPort53 (SOCK_DGRAM);
    tcpFd = bindPort53 (SOCK_STREAM);
    if (udpFd < 0 || tcpFd < 0)
    {
        // `errno` is that of the last call that failed.
        reason = std::string ("port 53 of 127.0.0.1 is not to be had: ") + std::strerror (errno);
        return;
    }

    const auto conf = getTestRoot().getChildFile ("resolv.conf").getFullPathName().toStdString();
    std::ofstream (conf) << "nameserver 127.0.0.1\n";
    if (::mount (conf.c_str(), kSystemResolvConf, nullptr, MS_BIND, nullptr) != 0)
    {
        reason = std::string ("could not lay a resolv.conf over the system's: ") + std::strerror (errno);
        return;
    }
    mounted = ready = true;
}

bool SilentNameServer::hasQuery() const
{
    pollfd p { udpFd, POLLIN, 0 };
    // A zero time-out looks for a waiting datagram without reading it, so the answer stays true
    // once a query has come. It is always false when not ready.
    return ready && ::poll (&p, 1, 0) > 0;
}

SilentNameServer::~SilentNameServer()
{
    if (mounted)
        ::umount2 (kSystemResolvConf, MNT_DETACH);
    for (const int fd : { udpFd, tcpFd })
        if (fd >= 0)
            ::close (fd);
}

} // namespace tinar::test
