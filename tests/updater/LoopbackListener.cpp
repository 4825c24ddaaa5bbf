#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tinar::test
{

namespace
{
// How often the accepting thread looks at the stop flag.
constexpr int kPollMs = 50;
}

LoopbackListener::LoopbackListener()
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof (address);

    if (listenFd < 0 || ::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 16) != 0 || ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &size) != 0)
    {
        if (listenFd >= 0)
            ::close (listenFd);
        listenFd = -1;
        return;
    }
    port = ntohs (address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    stop();
}

void LoopbackListener::start (std::function<void (int fd)> serveToUse)
{
    serve = std::move (serveToUse);
    if (listenFd >= 0)
        acceptor = std::thread ([this] { acceptLoop(); });
}

void LoopbackListener::stop()
{
    stopping = true;
    // Joined first, so no worker can be added while the list is being joined.
    if (acceptor.joinable())
        acceptor.join();

    std::vector<std::thread> toJoin;
    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Joined outside the lock, which the acceptor no longer needs by then.
        toJoin.swap (workers);
    }
    for (auto& t : toJoin)
        t.join();

    if (listenFd >= 0)
        ::close (listenFd);
    listenFd = -1;
}

void LoopbackListener::acceptLoop()
{
    while (! stopping)
    {
        pollfd p { listenFd, POLLIN, 0 };
        // The time-out lets the loop see `stopping` even when no one connects.
        if (::poll (&p, 1, kPollMs) <= 0)
            continue;

        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;

        ++connections;
        const std::lock_guard<std::mutex> sl (mutex);
        workers.emplace_back ([this, fd] { serve (fd); });
    }
}

} // namespace tinar::test
