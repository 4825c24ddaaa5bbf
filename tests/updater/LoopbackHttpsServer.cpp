/*
 * Runs a TLS server on loopback whose replies are scripted per request path. The constructor loads
 * the certificate chain and key first and starts the listener only if both load, so a bad file
 * leaves the server not running. Each accepted connection runs `serve` on its own thread:
 * handshake, read up to the blank line, log the request, ask the handler for a reply (404 without
 * one), then send it as its `Ending` says. `mutex` guards the handler and the logs. `stopped`
 * wakes every wait, both when `stop` sets `stopping` and when a new request is counted.
 */
#include "LoopbackHttpsServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace tinar::test
{

namespace
{
constexpr int kSocketTimeoutSeconds = 15;
constexpr size_t kMaxRequestBytes = 65536;
constexpr size_t kWriteChunk = 16384;

const char* reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}

// Casts the opaque `context` back, so the header needs no OpenSSL include.
SSL_CTX* ctx (void* p) { return static_cast<SSL_CTX*> (p); }
} // namespace

LoopbackHttpsServer::LoopbackHttpsServer (const std::string& certFile, const std::string& keyFile)
{
    auto* c = SSL_CTX_new (TLS_server_method());
    if (c == nullptr || SSL_CTX_use_certificate_chain_file (c, certFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file (c, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    {
        // A failed load returns with `context` still null and no listener started, so `isRunning`
        // is false.
        SSL_CTX_free (c);
        return;
    }
    context = c;
    listener.start ([this] (int fd) { serve (fd); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    // Stopping first joins every serving thread, each holding an SSL object made from the context,
    // before the context is freed.
    stop();
    SSL_CTX_free (ctx (context));
}

void LoopbackHttpsServer::setHandler (std::function<ScriptedReply (const std::string&)> handlerToUse)
{
    const std::lock_guard<std::mutex> sl (mutex);
    handler = std::move (handlerToUse);
}

void LoopbackHttpsServer::setReply (const ScriptedReply& reply)
{
    setHandler ([reply] (const std::string&) { return reply; });
}

std::vector<std::string> LoopbackHttpsServer::getRequests() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    return requestLog;
}

std::vector<std::chrono::steady_clock::time_point> LoopbackHttpsServer::getRequestTimes() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    return requestTimes;
}

void LoopbackHttpsServer::stop()
{
    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Set under the mutex so a waiter checking its predicate under the lock cannot miss the
        // notify that follows.
        stopping = true;
    }
    stopped.notify_all();
    listener.stop();
}

ScriptedReply LoopbackHttpsServer::replyFor (const std::string& path)
{
    const std::lock_guard<std::mutex> sl (mutex);
    if (handler)
        return handler (path);
    ScriptedReply notFound;
    notFound.status = 404;
    return notFound;
}

void LoopbackHttpsServer::waitForStop()
{
    std::unique_lock<std::mutex> sl (mutex);
    stopped.wait (sl, [this] { return stopping.load(); });
}

void LoopbackHttpsServer::serve (int fd)
{
    // Bounds every blocking read and write, the handshake's included, to 15 seconds on a silent or
    // stuck client.
    timeval timeout { kSocketTimeoutSeconds, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    if (! handshakeEnabled)
    {
        // Polls every 50 ms, resetting `revents` each round, until the client's first bytes arrive
        // or the server stops; the bytes stay unread.
        for (pollfd p { fd, POLLIN, 0 }; ! stopping; p.revents = 0)
            if (::poll (&p, 1, 50) > 0)
            {
                ++unansweredHellos;
                break;
            }
        waitForStop();
        ::close (fd);
        ++finished;
        return;
    }

    SSL* ssl = SSL_new (ctx (context));
    SSL_set_fd (ssl, fd);

    // Only an orderly finish sends the TLS close notify. Every finish frees the SSL object, closes
    // the socket and counts the connection as finished.
    const auto finish = [&] (bool orderly)
    {
        if (orderly)
            SSL_shutdown (ssl);
        SSL_free (ssl);
        ::close (fd);
        ++finished;
    };

    if (SSL_accept (ssl) != 1)
        return finish (false);

    std::string request;
    char buffer[4096];
    // Stops at the end of the headers, so any request body stays unread. Past 64 KiB it also
    // stops, with headers that may be incomplete.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes)
    {
        const int n = SSL_read (ssl, buffer, sizeof (buffer));
        if (n <= 0)
            return finish (false);
        request.append (buffer, static_cast<size_t> (n));
    }

    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Counted and notified before the reply is chosen, so earlier connections waiting on
        // `waitForRequests` see this one.
        ++requests;
    }
    stopped.notify_all();
    const auto lineEnd = request.find ("\r\n");
    const auto requestLine = request.substr (0, lineEnd);
    // For "GET /files/a.zip HTTP/1.1" `pathStart` is 4 and the path is "/files/a.zip". With no
    // space, `find` gives npos, `pathStart` becomes 0, and the path is the whole line.
    const auto pathStart = requestLine.find (' ') + 1;
    const auto path = requestLine.substr (pathStart, requestLine.find (' ', pathStart) - pathStart);
    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Keeps the request line and headers, without the blank line that ends them.
        requestLog.push_back (request.substr (0, request.find ("\r\n\r\n")));
        requestTimes.push_back (std::chrono::steady_clock::now());
    }

    const auto reply = replyFor (path);
    if (reply.waitForRequests > 0)
    {
        // Lets several clients be mid-transfer at once, whatever their start-up times.
        std::unique_lock<std::mutex> sl (mutex);
        // Gives up after 60 seconds, and the reply is then sent anyway.
        stopped.wait_for (sl, std::chrono::seconds (60), [&] { return stopping.load() || requests.load() >= reply.waitForRequests; });
    }
    if (reply.ending == ScriptedReply::Ending::neverAnswer)
    {
        ++stalls;
        waitForStop();
        return finish (false);
    }

    char status[16];
    // Three digits: 200 gives "200".
    std::snprintf (status, sizeof (status), "%03d", reply.status);
    std::string head = "HTTP/1.1 " + std::string (status) + " " + reasonFor (reply.status) + "\r\n";
    // An `announcedLength` of 100 with a 50-byte body claims 100 bytes but sends only 50.
    if (reply.sendLength)
        head += "Content-Length: " + std::to_string (reply.announcedLength >= 0 ? static_cast<unsigned long long> (reply.announcedLength)
                                                                                 : reply.body.size()) + "\r\n";
    for (const auto& h : reply.headers)
        head += h + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Replaces the whole head, Content-Length and "Connection: close" included.
    if (! reply.rawHead.empty())
        head = reply.rawHead;

    // Trickled bytes go out a tenth of the rate every tenth of a second, or a piece at a time as
    // the rate pays for it, on a schedule, so the rate holds however long each write took. One
    // write of up to 16 KiB is one TLS record, which the client gets whole or not at all.
    const size_t trickleChunk = reply.bytesPerSecond > 0 ? std::max<size_t> (1, static_cast<size_t> (reply.bytesPerSecond) / 10) : 0;
    const auto send = [&] (const std::string& bytes, size_t count, bool trickle, bool isBody)
    {
        // With `bytesPerSecond` 1000, `trickleChunk` is 100 bytes, sent every 0.1 s. A
        // `pieceBytes` of 500 makes the body go in 500-byte pieces every 0.5 s instead.
        const size_t piece = trickle && isBody && reply.pieceBytes > 0 ? reply.pieceBytes : trickleChunk;
        const auto interval = std::chrono::duration<double> (trickle ? static_cast<double> (piece) / reply.bytesPerSecond : 0.0);
        // Each deadline is added to the previous one, not to the time a write ended. So the k-th
        // piece is due at start plus k intervals.
        auto next = std::chrono::steady_clock::now();
        // A stop ends the loop early but still returns true, with only part of `count` sent.
        for (size_t sent = 0; sent < count && ! stopping;)
        {
            const auto n = std::min (trickle ? piece : kWriteChunk, count - sent);
            // A failed write, from a gone client or the send time-out, returns false, and the
            // caller then finishes without close notify.
            if (SSL_write (ssl, bytes.data() + sent, static_cast<int> (n)) <= 0)
                return false;
            sent += n;
            if (isBody)
                bodyBytesSent += static_cast<long long> (n);
            if (trickle)
            {
                // A stop ends the wait: a piece may be seconds apart from the next.
                std::unique_lock<std::mutex> sl (mutex);
                stopped.wait_until (sl, next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (interval),
                                    [this] { return stopping.load(); });
            }
            else if (reply.chunkDelayMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (reply.chunkDelayMs));
        }
        return true;
    };

    // Each piece of a reply that never ends its headers, until the client goes or the server stops.
    const auto drip = [&] (const std::string& first, const std::string& each)
    {
        // `first` goes once. Then `each` goes every `dripEveryMs` until the server stops or a
        // write fails.
        if (! first.empty() && SSL_write (ssl, first.data(), static_cast<int> (first.size())) <= 0)
            return;
        for (;;)
        {
            std::unique_lock<std::mutex> sl (mutex);
            if (stopped.wait_for (sl, std::chrono::milliseconds (reply.dripEveryMs), [this] { return stopping.load(); }))
                return;
            // Released before the write, so a slow write does not block the other threads that
            // need the mutex.
            sl.unlock();
            if (SSL_write (ssl, each.data(), static_cast<int> (each.size())) <= 0)
                return;
        }
    };
    if (reply.ending == ScriptedReply::Ending::dripHeaders || reply.ending == ScriptedReply::Ending::dripInterimReplies)
    {
        ++stalls;
        if (reply.ending == ScriptedReply::Ending::dripHeaders)
            drip ("HTTP/1.1 200 OK\r\n", "X-Drip: one more line\r\n");
        else
            drip ("HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 100 Continue\r\n\r\n");
        return finish (false);
    }

    if (reply.ending == ScriptedReply::Ending::stallInHead)
    {
        // Sends the first half of the head: an 80-byte head gives 40 bytes.
        send (head, head.size() / 2, false, false);
        ++stalls;
        waitForStop();
        return finish (false);
    }

    // The head trickles only when asked for and a rate is set. Otherwise it goes in 16 KiB writes.
    if (! send (head, head.size(), reply.trickleHead && trickleChunk > 0, false))
        return finish (false);

    if (reply.firstBodyByteDelayMs > 0)
    {
        std::unique_lock<std::mutex> sl (mutex);
        // The silence ends early when the server stops.
        stopped.wait_for (sl, std::chrono::milliseconds (reply.firstBodyByteDelayMs), [this] { return stopping.load(); });
    }

    const bool partial = reply.ending != ScriptedReply::Ending::complete;
    // For every ending but `complete`: a 1000-byte body with `bytesBeforeEnding` 300 sends 300
    // bytes. `closeEarly` then drops the connection at once.
    const size_t toSend = partial ? std::min (reply.bytesBeforeEnding, reply.body.size()) : reply.body.size();
    if (! send (reply.body, toSend, trickleChunk > 0, true))
        return finish (false);

    if (reply.ending == ScriptedReply::Ending::stall)
    {
        ++stalls;
        waitForStop();
    }

    // Only a complete reply closes in order; `stall` reaches here after the server stops.
    finish (reply.ending == ScriptedReply::Ending::complete);
}

} // namespace tinar::test
