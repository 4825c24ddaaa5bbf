#include "updater/HttpsRequest.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace tinar
{

namespace
{
// The longest sleep between two looks at the limits; a cancel or a byte wakes the poll earlier.
constexpr int kPollMs = 100;
// Rate samples are kept this far apart, so a window holds a bounded number of them.
constexpr double kSampleIntervalMs = 100.0;
// TLS hands the body over a whole record at a time, and servers send records of 16 KiB, so a
// slow link brings it in bursts: the floor forgives the largest burst seen in its window, up to
// this much, and the average since the body's first byte one such burst. A burst is what came
// within two sample intervals.
constexpr juce::int64 kMaxBurstBytes = 64 * 1024;
// No honest reply comes near these; past them a reply is malformed, not merely large.
constexpr juce::int64 kMaxHeaderBytes = 64 * 1024;
constexpr int kMaxHeaderLines = 256;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** A lookup that a cancel left to curl's resolver thread runs on after the plug-in is gone. A host
    that then unloads the plug-in would unload curl with it, under that thread, when nothing else
    in the process uses curl: so curl stays loaded for the life of the process. */
void keepCurlLoaded()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&curl_easy_init), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool initialiseCurl()
{
    // Once per process for this module; a function-local static runs it once even when instances
    // start on several threads. curl_global_init itself is thread-safe only where curl reports
    // CURL_VERSION_THREADSAFE (7.84 on, built with atomics): elsewhere a host library calling it
    // at the same moment could race with this, and nothing here can prevent that.
    static const CURLcode result = [] {
        keepCurlLoaded();
        return curl_global_init (CURL_GLOBAL_DEFAULT);
    }();
    return result == CURLE_OK;
}
} // namespace

juce::String HttpsRequest::getLibraryVersion()
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    return info != nullptr && info->version != nullptr ? juce::String (info->version) : juce::String ("unknown");
}

unsigned int HttpsRequest::getLibraryVersionNumber()
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    return info != nullptr ? info->version_num : 0;
}

HttpsRequest::HttpsRequest (const juce::String& url, const juce::String& extraHeader, const juce::String& userAgent,
                            Limits limitsToUse)
    : limits (limitsToUse)
{
    startMs = lastByteMs = nowMs();
    if (! initialiseCurl() || (easy = curl_easy_init()) == nullptr || (multi = curl_multi_init()) == nullptr)
    {
        ended = true;
        failure = Failure::couldNotConnect;
        return;
    }

    // A library that lacks one of the options never runs the request without it.
    if (! configure (url, extraHeader, userAgent))
    {
        ended = true;
        failure = Failure::unsafeLibrary;
        return;
    }

    if (curl_multi_add_handle (multi, easy) != CURLM_OK)
    {
        ended = true;
        failure = Failure::couldNotConnect;
    }
}

bool HttpsRequest::configure (const juce::String& url, const juce::String& extraHeader, const juce::String& userAgent)
{
    bool ok = true;
    const auto set = [this, &ok] (CURLoption option, auto value) { ok = curl_easy_setopt (easy, option, value) == CURLE_OK && ok; };

    set (CURLOPT_URL, url.toRawUTF8());
    set (CURLOPT_HTTPGET, 1L);
    set (CURLOPT_NOSIGNAL, 1L);
    // HTTPS only, and no redirect: every file must come from the address that was signed.
    set (CURLOPT_PROTOCOLS_STR, "https");
    set (CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set (CURLOPT_FOLLOWLOCATION, 0L);
    // The system's trust (curl's built-in bundle path), checked for peer and name.
    set (CURLOPT_SSL_VERIFYPEER, 1L);
    set (CURLOPT_SSL_VERIFYHOST, 2L);
    // A proxy's own reply to CONNECT is not the server's: only the server's headers reach us.
    set (CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set (CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (limits.connectTimeoutMs));
    if (limits.deadlineMs > 0)
        set (CURLOPT_TIMEOUT_MS, static_cast<long> (limits.deadlineMs));
    if (limits.maxBodyBytes > 0)
        set (CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t> (limits.maxBodyBytes));
    // A name lookup runs on curl's own resolver thread. Told to exit quickly, curl leaves a lookup
    // in progress to end by itself, detached, instead of joining it when the request goes.
    set (CURLOPT_QUICK_EXIT, 1L);
    set (CURLOPT_USERAGENT, userAgent.toRawUTF8());

    set (CURLOPT_WRITEFUNCTION, &HttpsRequest::receiveBody);
    set (CURLOPT_WRITEDATA, this);
    set (CURLOPT_HEADERFUNCTION, &HttpsRequest::receiveHeader);
    set (CURLOPT_HEADERDATA, this);

    if (extraHeader.isNotEmpty())
    {
        headerList = curl_slist_append (nullptr, extraHeader.toRawUTF8());
        ok = headerList != nullptr && ok;
        set (CURLOPT_HTTPHEADER, headerList);
    }
    return ok;
}

HttpsRequest::~HttpsRequest()
{
    {
        const std::lock_guard<std::mutex> sl (handleMutex);
        if (multi != nullptr)
        {
            if (easy != nullptr)
                curl_multi_remove_handle (multi, easy);
            curl_multi_cleanup (multi);
            multi = nullptr;
        }
    }
    if (easy != nullptr)
        curl_easy_cleanup (easy);
    curl_slist_free_all (headerList);
}

void HttpsRequest::cancel()
{
    cancelled = true;
    const std::lock_guard<std::mutex> sl (handleMutex);
    if (multi != nullptr)
        curl_multi_wakeup (multi);
}

bool HttpsRequest::open()
{
    return runUntil ([this] { return headersDone; });
}

int HttpsRequest::read (void* buffer, int size)
{
    if (size <= 0 || ! runUntil ([this] { return pendingStart < pending.size(); }))
        return 0;

    const auto n = std::min (static_cast<size_t> (size), pending.size() - pendingStart);
    std::memcpy (buffer, pending.data() + pendingStart, n);
    pendingStart += n;
    if (pendingStart == pending.size())
    {
        pending.clear();
        pendingStart = 0;
    }
    return static_cast<int> (n);
}

bool HttpsRequest::runUntil (const std::function<bool()>& ready)
{
    for (;;)
    {
        if (cancelled.load())
            end (Failure::cancelled);
        if (ready())
            return ! cancelled.load();
        if (ended)
            return false;

        int running = 0;
        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            end (headersDone ? Failure::brokenOff : Failure::couldNotConnect);
            continue;
        }

        int left = 0;
        while (auto* message = curl_multi_info_read (multi, &left))
            if (message->msg == CURLMSG_DONE)
                finish (message->data.result);

        if (! ended)
            checkLimits (nowMs());
        if (ready() || ended)
            continue;

        // The only wait: a byte, curl's own timers, a cancel's wake-up or kPollMs end it.
        curl_multi_poll (multi, nullptr, 0, kPollMs, nullptr);
    }
}

void HttpsRequest::noteConnection (double now)
{
    if (connected)
        return;
    curl_off_t tlsDoneUs = 0;
    if (curl_easy_getinfo (easy, CURLINFO_APPCONNECT_TIME_T, &tlsDoneUs) == CURLE_OK && tlsDoneUs > 0)
    {
        connected = true;
        connectedMs = std::min (now, startMs + static_cast<double> (tlsDoneUs) / 1000.0);
        lastByteMs = std::max (lastByteMs, connectedMs);
    }
}

void HttpsRequest::checkLimits (double now)
{
    noteConnection (now);

    // Before that, curl's connection time-out applies.
    if (! connected)
        return;
    if (limits.stallMs > 0 && now - lastByteMs > limits.stallMs)
        return end (Failure::tooSlow);
    // Every header line and every interim reply is a byte, so the stall time alone would let a
    // server that drips its headers hold the request for ever.
    if (! headersDone && limits.headersTimeoutMs > 0 && now - connectedMs > limits.headersTimeoutMs)
        return end (Failure::tooSlow);
    if (isBelowRateFloor (now))
        end (Failure::tooSlow);
}

bool HttpsRequest::isBelowRateFloor (double now)
{
    // curl's own low-speed check would count the wait for the first byte, and averages over a few
    // seconds only; the floor here starts with the body and spans a whole stall time.
    if (limits.minBytesPerSecond <= 0 || firstBodyByteMs < 0)
        return false;

    if (now - samples.back().ms >= kSampleIntervalMs)
        samples.push_back ({ now, bodyBytes });
    const double windowStart = now - limits.stallMs;
    while (samples.size() > 1 && samples[1].ms <= windowStart)
        samples.pop_front();

    const auto& oldest = samples.front();
    if (oldest.ms > windowStart)
        return false;

    juce::int64 burst = bodyBytes - samples[samples.size() >= 2 ? samples.size() - 2 : 0].bytes;
    for (size_t i = 0; i + 2 < samples.size(); ++i)
        burst = std::max (burst, samples[i + 2].bytes - samples[i].bytes);

    const auto floorFor = [this] (double ms) { return static_cast<double> (limits.minBytesPerSecond) * ms / 1000.0; };
    const double span = now - oldest.ms;
    const auto brought = bodyBytes - oldest.bytes + std::min (burst, kMaxBurstBytes);
    if (static_cast<double> (brought) < floorFor (span))
        return true;

    // The allowance is forgiven once for the whole body, not in every window: otherwise a server
    // sending a little more than a burst each window would hold the body below the floor for ever.
    return static_cast<double> (bodyBytes + kMaxBurstBytes) < floorFor (now - firstBodyByteMs);
}

void HttpsRequest::finish (CURLcode result)
{
    noteConnection (nowMs());

    if (cancelled.load())
        return end (Failure::cancelled);

    if (result == CURLE_OK)
        return end (Failure::none);
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && overran))
        return end (Failure::tooLarge);
    if (result == CURLE_WRITE_ERROR && malformed)
        return end (Failure::invalidReply);
    if (result == CURLE_OPERATION_TIMEDOUT)
        return end (connected ? Failure::tooSlow : Failure::couldNotConnect);
    // A status line or header curl cannot read, a reply without a status line (HTTP/0.9) and a
    // header line past curl's own bound. Before TLS is up the same codes come from the proxy,
    // which is a failed connection.
    if (result == CURLE_WEIRD_SERVER_REPLY || result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_OUT_OF_MEMORY)
        return end (connected ? Failure::invalidReply : Failure::couldNotConnect);
    end (headersDone ? Failure::brokenOff : Failure::couldNotConnect);
}

void HttpsRequest::end (Failure why)
{
    if (ended)
        return;
    ended = true;
    failure = why;
    // Closes the connection now, whatever phase it was in.
    curl_multi_remove_handle (multi, easy);
}

size_t HttpsRequest::receiveHeader (char* data, size_t size, size_t count, void* self)
{
    auto& r = *static_cast<HttpsRequest*> (self);
    const auto bytes = size * count;
    const auto now = nowMs();
    r.lastByteMs = now;
    if (! r.connected)
    {
        r.connected = true;
        r.connectedMs = now;
    }

    r.headerBytes += static_cast<juce::int64> (bytes);
    if (r.headerBytes > kMaxHeaderBytes || ++r.headerLines > kMaxHeaderLines)
    {
        r.malformed = true;
        return 0;   // curl ends the transfer
    }

    // The blank line ends a header block; an interim (1xx) reply is followed by another. Only the
    // server's own status ends them: a proxy's reply to CONNECT, which curl reports as status 0,
    // never reaches here, and a 0 would be no reply at all.
    if (bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n'))
    {
        long code = 0;
        curl_easy_getinfo (r.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200)
        {
            r.statusCode = static_cast<int> (code);
            curl_off_t length = -1;
            if (curl_easy_getinfo (r.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
                r.contentLength = length;
            r.headersDone = true;
        }
    }
    return bytes;
}

size_t HttpsRequest::receiveBody (char* data, size_t size, size_t count, void* self)
{
    auto& r = *static_cast<HttpsRequest*> (self);
    const auto bytes = size * count;
    const auto now = nowMs();
    r.lastByteMs = now;
    if (bytes == 0)
        return 0;
    // One pass of curl's can read megabytes that wait in the socket: a cancel ends it here.
    if (r.cancelled.load())
        return 0;

    if (r.firstBodyByteMs < 0)
    {
        r.firstBodyByteMs = now;
        r.samples.push_back ({ now, 0 });
    }

    // One byte past the bound tells a body that runs past it from one that ends there.
    auto taken = static_cast<juce::int64> (bytes);
    if (r.limits.maxBodyBytes > 0)
        taken = std::min (taken, r.limits.maxBodyBytes + 1 - r.bodyBytes);
    r.pending.append (data, static_cast<size_t> (taken));
    r.bodyBytes += taken;

    if (taken < static_cast<juce::int64> (bytes))
    {
        r.overran = true;
        return 0;   // curl ends the transfer
    }
    return bytes;
}

} // namespace tinar
