#include "updater/HttpsRequest.h"

#include <curl/curl.h>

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

CURL* easyOf (void* p) { return static_cast<CURL*> (p); }
CURLM* multiOf (void* p) { return static_cast<CURLM*> (p); }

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

void initialiseCurl()
{
    // Once per process, whoever else uses curl: curl_global_init is thread-safe from curl 7.84 on,
    // and a function-local static runs it once even when instances start on several threads.
    static const CURLcode result = [] {
        keepCurlLoaded();
        return curl_global_init (CURL_GLOBAL_DEFAULT);
    }();
    (void) result;
}
} // namespace

HttpsRequest::HttpsRequest (const juce::String& url, const juce::String& extraHeader, Limits limitsToUse)
    : limits (limitsToUse)
{
    initialiseCurl();
    easy = curl_easy_init();
    multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr)
    {
        ended = true;
        failure = Failure::couldNotConnect;
        return;
    }

    auto* e = easyOf (easy);
    curl_easy_setopt (e, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    // HTTPS only, and no redirect: every file must come from the address that was signed.
    curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
    // The system's trust (curl's built-in bundle path), checked for peer and name.
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (limits.connectTimeoutMs));
    if (limits.deadlineMs > 0)
        curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, static_cast<long> (limits.deadlineMs));
    if (limits.maxBodyBytes > 0)
        curl_easy_setopt (e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t> (limits.maxBodyBytes));
    // A name lookup runs on curl's own resolver thread. Told to exit quickly, curl leaves a lookup
    // in progress to end by itself, detached, instead of joining it when the request goes.
    curl_easy_setopt (e, CURLOPT_QUICK_EXIT, 1L);

    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &HttpsRequest::receiveBody);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, &HttpsRequest::receiveHeader);
    curl_easy_setopt (e, CURLOPT_HEADERDATA, this);

    if (extraHeader.isNotEmpty())
    {
        headerList = curl_slist_append (nullptr, extraHeader.toRawUTF8());
        curl_easy_setopt (e, CURLOPT_HTTPHEADER, static_cast<curl_slist*> (headerList));
    }

    if (curl_multi_add_handle (multiOf (multi), e) != CURLM_OK)
    {
        ended = true;
        failure = Failure::couldNotConnect;
    }
    startMs = lastByteMs = nowMs();
}

HttpsRequest::~HttpsRequest()
{
    {
        const std::lock_guard<std::mutex> sl (handleMutex);
        if (multi != nullptr)
        {
            if (easy != nullptr)
                curl_multi_remove_handle (multiOf (multi), easyOf (easy));
            curl_multi_cleanup (multiOf (multi));
            multi = nullptr;
        }
    }
    if (easy != nullptr)
        curl_easy_cleanup (easyOf (easy));
    curl_slist_free_all (static_cast<curl_slist*> (headerList));
}

void HttpsRequest::cancel()
{
    cancelled = true;
    const std::lock_guard<std::mutex> sl (handleMutex);
    if (multi != nullptr)
        curl_multi_wakeup (multiOf (multi));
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
        if (curl_multi_perform (multiOf (multi), &running) != CURLM_OK)
        {
            end (headersDone ? Failure::brokenOff : Failure::couldNotConnect);
            continue;
        }

        int left = 0;
        while (auto* message = curl_multi_info_read (multiOf (multi), &left))
            if (message->msg == CURLMSG_DONE)
                finish (message->data.result);

        if (! ended)
            checkLimits (nowMs());
        if (ready() || ended)
            continue;

        // The only wait: a byte, curl's own timers, a cancel's wake-up or kPollMs end it.
        curl_multi_poll (multiOf (multi), nullptr, 0, kPollMs, nullptr);
    }
}

void HttpsRequest::noteConnection()
{
    curl_off_t tlsDoneUs = 0;
    if (! connected && curl_easy_getinfo (easyOf (easy), CURLINFO_APPCONNECT_TIME_T, &tlsDoneUs) == CURLE_OK && tlsDoneUs > 0)
    {
        connected = true;
        lastByteMs = std::max (lastByteMs, startMs + static_cast<double> (tlsDoneUs) / 1000.0);
    }
}

void HttpsRequest::checkLimits (double now)
{
    noteConnection();

    // Before that, curl's connection time-out applies.
    if (connected && limits.stallMs > 0 && now - lastByteMs > limits.stallMs)
        return end (Failure::tooSlow);

    // curl's own low-speed check would count the wait for the first byte, and averages over a few
    // seconds only; the floor here starts with the body and spans a whole stall time.
    if (limits.minBytesPerSecond <= 0 || firstBodyByteMs < 0)
        return;

    if (now - samples.back().ms >= kSampleIntervalMs)
        samples.push_back ({ now, bodyBytes });
    const double windowStart = now - limits.stallMs;
    while (samples.size() > 1 && samples[1].ms <= windowStart)
        samples.pop_front();

    const auto& oldest = samples.front();
    if (oldest.ms > windowStart)
        return;
    const double span = now - oldest.ms;
    if (static_cast<double> (bodyBytes - oldest.bytes) < static_cast<double> (limits.minBytesPerSecond) * span / 1000.0)
        end (Failure::tooSlow);
}

void HttpsRequest::finish (int curlResult)
{
    const auto result = static_cast<CURLcode> (curlResult);
    noteConnection();

    if (cancelled.load())
        return end (Failure::cancelled);

    if (result == CURLE_OK)
        return end (Failure::none);
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && overran))
        return end (Failure::tooLarge);
    if (result == CURLE_OPERATION_TIMEDOUT)
        return end (connected ? Failure::tooSlow : Failure::couldNotConnect);
    end (headersDone ? Failure::brokenOff : Failure::couldNotConnect);
}

void HttpsRequest::end (Failure why)
{
    if (ended)
        return;
    ended = true;
    failure = why;
    // Closes the connection now, whatever phase it was in.
    curl_multi_remove_handle (multiOf (multi), easyOf (easy));
}

size_t HttpsRequest::receiveHeader (char* data, size_t size, size_t count, void* self)
{
    auto& r = *static_cast<HttpsRequest*> (self);
    const auto bytes = size * count;
    r.lastByteMs = nowMs();
    r.connected = true;

    // The blank line ends a header block; an interim (1xx) reply is followed by another.
    if (bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n'))
    {
        long code = 0;
        curl_easy_getinfo (easyOf (r.easy), CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 || code == 0)
        {
            r.statusCode = static_cast<int> (code);
            curl_off_t length = -1;
            if (curl_easy_getinfo (easyOf (r.easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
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
