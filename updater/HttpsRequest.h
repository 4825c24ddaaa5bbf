// One HTTPS GET on libcurl's multi interface, run on the calling thread and ended at once by a cancel from any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <curl/curl.h>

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
    by itself.

    A proxy named in the environment (`https_proxy`, `HTTPS_PROXY`, `ALL_PROXY`, with `no_proxy`)
    is used as curl uses it: through a CONNECT tunnel, so TLS and its checks stay end to end with
    the server, and the status is the server's own. */
class HttpsRequest
{
public:
    struct Limits
    {
        int connectTimeoutMs = 0;              // name lookup, proxy, TCP and TLS
        int headersTimeoutMs = 0;              // from the connection to the end of the reply's headers, interim replies included; 0 for none
        int stallMs = 0;                       // once connected, the longest wait for the next byte
        int deadlineMs = 0;                    // the whole request; 0 for none
        juce::int64 maxBodyBytes = 0;          // a longer announced body is refused, a longer one is cut one byte past it; 0 for none
        juce::int64 minBytesPerSecond = 0;     // over every window of `stallMs` and on average since the body's first byte; 0 for none
    };

    /** Why the request ended short of a whole reply. */
    enum class Failure
    {
        none,
        cancelled,
        unsafeLibrary,     // the loaded libcurl refused an option the request's safety or its ending rests on; nothing was sent
        couldNotConnect,   // no reply: lookup, proxy, connect or TLS failed or took too long
        invalidReply,      // what came back is not well-formed HTTP
        tooSlow,           // connected, then the headers did not end in time, it stalled, ran below the rate floor or past the deadline
        tooLarge,          // announced or sent more than `maxBodyBytes`
        brokenOff          // the reply started and the connection then failed
    };

    /** `userAgent` names the plug-in and its version; `extraHeader` is one more header line, or empty. */
    HttpsRequest (const juce::String& url, const juce::String& extraHeader, const juce::String& userAgent, Limits limitsToUse);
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

    /** The libcurl this process loaded, as it names its version ("7.88.1"). */
    static juce::String getLibraryVersion();
    /** The same version as curl numbers it, 0xXXYYZZ (7.88.1 is 0x075801). */
    static unsigned int getLibraryVersionNumber();
    /** The first libcurl with every option the request sets (CURLOPT_QUICK_EXIT came last): 7.87.0. */
    static constexpr unsigned int oldestUsableLibrary = 0x075700;

private:
    static size_t receiveBody (char* data, size_t size, size_t count, void* self);
    static size_t receiveHeader (char* data, size_t size, size_t count, void* self);

    /** Sets every option; false when the library refused one that must hold. */
    bool configure (const juce::String& url, const juce::String& extraHeader, const juce::String& userAgent);
    /** Runs the transfer until `ready` holds or it ended; true when `ready` holds. */
    bool runUntil (const std::function<bool()>& ready);
    /** Once TLS is up, the stall time and the headers' time count from then. */
    void noteConnection (double nowMs);
    void checkLimits (double nowMs);
    bool isBelowRateFloor (double nowMs);
    void finish (CURLcode result);
    void end (Failure why);

    const Limits limits;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;       // its lifetime is guarded by handleMutex
    curl_slist* headerList = nullptr;
    std::mutex handleMutex;
    std::atomic<bool> cancelled { false };

    // The running thread's alone.
    bool ended = false, headersDone = false, connected = false, overran = false, malformed = false;
    Failure failure = Failure::none;
    int statusCode = 0;
    juce::int64 contentLength = -1;
    std::string pending;
    size_t pendingStart = 0;
    juce::int64 bodyBytes = 0, headerBytes = 0;
    int headerLines = 0;
    double startMs = 0, connectedMs = 0, lastByteMs = 0, firstBodyByteMs = -1;
    struct Sample { double ms; juce::int64 bytes; };
    std::deque<Sample> samples;   // the body's byte count over the last rate window

    JUCE_DECLARE_NON_COPYABLE (HttpsRequest)
};

} // namespace tinar
