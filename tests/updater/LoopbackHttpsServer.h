// An HTTPS server on 127.0.0.1 with scripted replies, for the updater's network tests.
#pragma once

#include "LoopbackListener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tinar::test
{

struct ScriptedReply
{
    enum class Ending
    {
        complete,        // the whole body, then an orderly close
        closeEarly,      // `bytesBeforeEnding` body bytes, then the connection drops
        stall,           // `bytesBeforeEnding` body bytes, then nothing until the server stops
        stallInHead,     // half the status line and headers, then nothing until the server stops
        neverAnswer,     // the request is read, nothing is ever sent back
        dripHeaders,     // the status line, then one more header line every `dripEveryMs`, never a blank line
        dripInterimReplies   // a "100 Continue" reply every `dripEveryMs`, never a final one
    };

    int status = 200;
    std::string body;
    std::vector<std::string> headers;   // extra header lines, without CRLF
    bool sendLength = true;
    long long announcedLength = -1;     // a Content-Length other than the body's, when >= 0
    Ending ending = Ending::complete;
    size_t bytesBeforeEnding = 0;
    int chunkDelayMs = 0;               // pause after each 16 KiB of body, to make progress visible
    int bytesPerSecond = 0;             // above 0: the body trickles at this rate, in tenths of a second
    size_t pieceBytes = 0;              // with a rate: the body goes in pieces of this size instead, each when the rate allows
    int firstBodyByteDelayMs = 0;       // silence between the headers and the body
    bool trickleHead = false;           // the status line and headers trickle too
    int waitForRequests = 0;            // hold the reply until this many requests have arrived
    int dripEveryMs = 2000;
    std::string rawHead;                // sent instead of the status line and headers when not empty
};

/** Serves every connection on a thread of its own; each request gets the reply the handler
    gives for its path. Every blocking step has a time-out or ends when the server stops. */
class LoopbackHttpsServer
{
public:
    LoopbackHttpsServer (const std::string& certFile, const std::string& keyFile);
    ~LoopbackHttpsServer();

    bool isRunning() const noexcept { return context != nullptr && listener.isRunning(); }
    int getPort() const noexcept { return listener.getPort(); }
    std::string getHost() const { return "127.0.0.1:" + std::to_string (getPort()); }
    std::string getBaseAddress() const { return "https://" + getHost() + "/"; }

    void setHandler (std::function<ScriptedReply (const std::string& path)> handlerToUse);
    void setReply (const ScriptedReply& reply);

    /** Off: connections are accepted and then left waiting, TLS never starts. */
    void setHandshakeEnabled (bool enabled) noexcept { handshakeEnabled = enabled; }

    /** Connections left waiting after their client's first TLS message came: the client now waits
        for an answer that never comes. */
    int getUnansweredHelloCount() const noexcept { return unansweredHellos.load(); }

    int getConnectionCount() const noexcept { return listener.getConnectionCount(); }
    /** Connections that reached the point where their reply stalls or is never sent. */
    int getStallCount() const noexcept { return stalls.load(); }
    /** Connections whose serving has ended, the client's having gone included. */
    int getFinishedCount() const noexcept { return finished.load(); }
    /** Body bytes written to the connections (taken by the kernel, not always read), over all of them. */
    long long getBodyBytesSent() const noexcept { return bodyBytesSent.load(); }
    int getRequestCount() const noexcept { return requests.load(); }
    std::vector<std::string> getRequests() const;   // request line and headers of each request
    /** When each request had been read, TLS done: the client's connection stands from then. */
    std::vector<std::chrono::steady_clock::time_point> getRequestTimes() const;

    void stop();

private:
    void serve (int fd);
    ScriptedReply replyFor (const std::string& path);
    void waitForStop();

    void* context = nullptr;   // SSL_CTX
    std::atomic<bool> stopping { false }, handshakeEnabled { true };
    std::atomic<int> requests { 0 }, finished { 0 }, unansweredHellos { 0 }, stalls { 0 };
    std::atomic<long long> bodyBytesSent { 0 };

    mutable std::mutex mutex;
    std::condition_variable stopped;
    std::function<ScriptedReply (const std::string&)> handler;
    std::vector<std::string> requestLog;
    std::vector<std::chrono::steady_clock::time_point> requestTimes;
    LoopbackListener listener;   // last: its threads end before the rest goes
};

} // namespace tinar::test
