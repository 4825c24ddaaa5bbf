// One HTTPS GET on libcurl's multi interface, run on the calling thread and ended at once by a cancel from any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace tinar
{

/** A GET that speaks only HTTPS with the system's trust, follows no redirects and waits only in
    curl_multi_poll, which a cancel wakes: whatever phase it is in (name lookup, connect, TLS,
    headers, body), a cancelled request ends within one wake-up. Between two waits runs only curl's
    own work, the longest being OpenSSL's reading of the CA bundle as TLS starts (tens of
    milliseconds). Everything but `cancel` is called on the one thread that runs the request (the
    updater's worker); `cancel` from any thread while the request lives. The request starts no
    thread of its own; a name lookup runs on curl's resolver thread, which a cancel leaves to end
    by itself. */
class HttpsRequest
{
public:
    struct Limits
    {
        int connectTimeoutMs = 0;              // name lookup, TCP and TLS
        int stallMs = 0;                       // once connected, the longest wait for the next byte
        int deadlineMs = 0;                    // the whole request; 0 for none
        juce::int64 maxBodyBytes = 0;          // a longer announced body is refused, a longer one is cut one byte past it; 0 for none
        juce::int64 minBytesPerSecond = 0;     // over every window of `stallMs`, counted from the body's first byte; 0 for none
    };

    /** Why the request ended short of a whole reply. */
    enum class Failure
    {
        none,
        cancelled,
        couldNotConnect,   // no reply: lookup, connect or TLS failed or took too long, or the headers never came
        tooSlow,           // connected, then stalled, ran below the rate floor or past the deadline
        tooLarge,          // announced or sent more than `maxBodyBytes`
        brokenOff          // the reply started and the connection then failed
    };

    HttpsRequest (const juce::String& url, const juce::String& extraHeader, Limits limitsToUse);
    ~HttpsRequest();

    /** Any thread: ends the request at once; every later call returns as after a failure. */
    void cancel();

    /** Runs the request up to the end of the reply's headers; false when no reply came. */
    bool open();
    int getStatusCode() const noexcept { return statusCode; }
    /** The announced length, or -1. */
    juce::int64 getContentLength() const noexcept { return contentLength; }

    /** Up to `size` body bytes, as soon as any arrived; 0 once the body ended or failed. */
    int read (void* buffer, int size);

    Failure getFailure() const noexcept { return failure; }

private:
    static size_t receiveBody (char* data, size_t size, size_t count, void* self);
    static size_t receiveHeader (char* data, size_t size, size_t count, void* self);

    /** Runs the transfer until `ready` holds or it ended; true when `ready` holds. */
    bool runUntil (const std::function<bool()>& ready);
    /** Once TLS is up, the stall time counts from then. */
    void noteConnection();
    void checkLimits (double nowMs);
    void finish (int curlResult);
    void end (Failure why);

    const Limits limits;
    void* easy = nullptr;     // CURL*
    void* multi = nullptr;    // CURLM*; its lifetime is guarded by handleMutex
    void* headerList = nullptr;
    std::mutex handleMutex;
    std::atomic<bool> cancelled { false };

    // The running thread's alone.
    bool ended = false, headersDone = false, connected = false, overran = false;
    Failure failure = Failure::none;
    int statusCode = 0;
    juce::int64 contentLength = -1;
    std::string pending;
    size_t pendingStart = 0;
    juce::int64 bodyBytes = 0;
    double startMs = 0, lastByteMs = 0, firstBodyByteMs = -1;
    struct Sample { double ms; juce::int64 bytes; };
    std::deque<Sample> samples;   // body bytes over the last rate window

    JUCE_DECLARE_NON_COPYABLE (HttpsRequest)
};

} // namespace tinar
