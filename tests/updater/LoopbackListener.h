// A TCP port on 127.0.0.1 that serves each connection on a thread of its own, for the test servers.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tinar::test
{

/** Listens on a port of the kernel's choice as soon as it is made; `start` begins taking
    connections. Each goes to `serve`, on a thread of its own, which owns the descriptor and must
    end by itself once its owner stops it. */
class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();

    bool isRunning() const noexcept { return listenFd >= 0; }
    int getPort() const noexcept { return port; }
    int getConnectionCount() const noexcept { return connections.load(); }

    void start (std::function<void (int fd)> serveToUse);
    /** Takes no more connections, then waits for every serving thread. */
    void stop();

private:
    void acceptLoop();

    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> connections { 0 };
    std::function<void (int)> serve;

    std::mutex mutex;
    std::vector<std::thread> workers;   // guarded by mutex
    std::thread acceptor;
};

} // namespace tinar::test
