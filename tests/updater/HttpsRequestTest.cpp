// The request on its own: what it accepts of a reply, and how each kind of end is told apart.
#include "LoopbackServiceTest.h"
#include "RefusedCurlOption.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

using test::ScriptedReply;
using Failure = HttpsRequest::Failure;

// Each test sets a scripted reply on the fixture's server and then builds a fresh HttpsRequest
// against fileUrl().
class HttpsRequestReplies : public test::LoopbackServiceTest
{
protected:
    // Every timeout is 10 s, so in these tests only maxBodyBytes, the bound, decides how the body
    // read ends.
    static HttpsRequest::Limits limitsWithBound (juce::int64 bound)
    {
        return { .connectTimeoutMs = 10000, .headersTimeoutMs = 10000, .stallMs = 10000, .maxBodyBytes = bound };
    }

    /** Reads the whole body; returns how many bytes were taken. */
    static juce::int64 readAll (HttpsRequest& request)
    {
        juce::int64 accepted = 0;
        char chunk[65536];
        // The loop stops at the first read that returns zero or less, so a failed read adds
        // nothing to the count.
        for (int got; (got = request.read (chunk, sizeof (chunk))) > 0;)
            accepted += got;
        return accepted;
    }

    juce::String fileUrl() const { return service.getBaseAddress() + "file"; }
};

TEST_F (HttpsRequestReplies, TheBodyIsTakenToOneBytePastItsBoundAndEachEndIsNamed)
{
    // 4 << 20 is 4194304 bytes, which is below the 5 << 20 bound in the first case and far above
    // the 1000 bound in the second.
    const std::string big (4 << 20, 'b');
    struct Case
    {
        const char* name;
        ScriptedReply reply;
        juce::int64 bound;
        bool opens;
        int status;
        juce::int64 accepted;
        Failure failure;
    };
    // Each case starts from the same large body and applies its own change, so a row states only
    // how it differs.
    const auto reply = [&big] (auto change) { ScriptedReply r; r.body = big; change (r); return r; };
    // With no length sent, reading stops at bound + 1 = 1001 bytes, and that one byte past the
    // bound is how tooLarge is found. An announced 400 MiB against a 300000 bound makes open fail
    // with status 0. A reply closed after 100000 bytes yields those bytes and then brokenOff. A
    // 302 is returned with its one-byte body.
    const Case cases[] = {
        { "whole body within the bound", reply ([] (ScriptedReply&) {}), 5 << 20, true, 200, 4 << 20, Failure::none },
        { "body past the bound, no length", reply ([] (ScriptedReply& r) { r.sendLength = false; }), 1000, true, 200, 1001, Failure::tooLarge },
        { "length past the bound", reply ([] (ScriptedReply& r) { r.announcedLength = 400ll << 20; }), 300000, false, 0, 0, Failure::tooLarge },
        { "body cut short of its length", reply ([] (ScriptedReply& r) { r.ending = ScriptedReply::Ending::closeEarly; r.bytesBeforeEnding = 100000; }),
          5 << 20, true, 200, 100000, Failure::brokenOff },
        { "a redirect is a reply, not followed", reply ([] (ScriptedReply& r) { r.status = 302; r.headers = { "Location: /elsewhere" }; r.body = "x"; }),
          5 << 20, true, 302, 1, Failure::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->setReply (c.reply);
        const int requestsBefore = server->getRequestCount();
        HttpsRequest request (fileUrl(), {}, "Kivra Tinar/test", limitsWithBound (c.bound));
        EXPECT_EQ (request.open(), c.opens);
        EXPECT_EQ (request.getStatusCode(), c.status);
        EXPECT_EQ (readAll (request), c.accepted);
        EXPECT_EQ (request.getFailure(), c.failure);
        // Every case, including the one whose open fails, reaches the server exactly once.
        EXPECT_EQ (server->getRequestCount(), requestsBefore + 1);
    }
}

TEST_F (HttpsRequestReplies, AReplyThatIsNotWellFormedHttpIsAnInvalidReply)
{
    // This head carries 10000 extra header lines and ends with a valid Content-Length, so the
    // header count alone must make the reply invalid.
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 10000; ++i)
        manyHeaders += "X-Header-" + std::to_string (i) + ": v\r\n";
    manyHeaders += "Content-Length: 2\r\n\r\n";

    struct Case
    {
        const char* name;
        std::vector<std::string> headers;
        std::string rawHead;
    };
    const Case cases[] = {
        { "a 300 KB header line", { "X-Big: " + std::string (300000, 'a') }, {} },
        { "a negative length", {}, "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" },
        { "10,000 headers", {}, manyHeaders },
        { "a header line without a colon", { "NoColonHere" }, {} },
        { "no status line (HTTP/0.9)", {}, "just a body" },
        { "a status line of 000", {}, "HTTP/1.1 000 Zero\r\nContent-Length: 2\r\n\r\n" },
        { "a status line that is no number", {}, "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedReply r;
        r.body = "ok";
        r.headers = c.headers;
        r.rawHead = c.rawHead;
        server->setReply (r);
        HttpsRequest request (fileUrl(), {}, "Kivra Tinar/test", limitsWithBound (1 << 20));
        // In each case the request must refuse to open, take no status, yield no body bytes and
        // report invalidReply.
        EXPECT_FALSE (request.open());
        EXPECT_EQ (request.getStatusCode(), 0) << "no status is taken from it";
        EXPECT_EQ (readAll (request), 0);
        EXPECT_EQ (request.getFailure(), Failure::invalidReply);
    }
}

TEST_F (HttpsRequestReplies, AnOptionTheLibraryRefusesEndsTheRequestBeforeAnythingIsSent)
{
    // While `older` is in scope, the library refuses the listed option, and the request must fail
    // with unsafeLibrary.
    server->setReply (ScriptedReply {});
    // Each one the request's safety or its ending rests on.
    for (const auto option : { CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_FOLLOWLOCATION, CURLOPT_SSL_VERIFYPEER,
                               CURLOPT_SSL_VERIFYHOST, CURLOPT_MAXFILESIZE_LARGE, CURLOPT_QUICK_EXIT, CURLOPT_CONNECTTIMEOUT_MS,
                               CURLOPT_TIMEOUT_MS, CURLOPT_SUPPRESS_CONNECT_HEADERS })
    {
        SCOPED_TRACE (static_cast<int> (option));
        const test::RefusedCurlOption older (option);
        auto limits = limitsWithBound (1 << 20);
        limits.deadlineMs = 10000;
        HttpsRequest request (fileUrl(), {}, "Kivra Tinar/test", limits);
        EXPECT_FALSE (request.open());
        EXPECT_EQ (request.getFailure(), Failure::unsafeLibrary);
    }
    // No connection is made across all ten refusals, which shows that each refusal comes before
    // anything is sent.
    EXPECT_EQ (server->getConnectionCount(), 0);

    // With the real library the same request runs.
    HttpsRequest request (fileUrl(), {}, "Kivra Tinar/test", limitsWithBound (1 << 20));
    // A control run: once every RefusedCurlOption has left scope, the same kind of request opens
    // and gets a 200.
    EXPECT_TRUE (request.open());
    EXPECT_EQ (request.getStatusCode(), 200);
}

TEST_F (HttpsRequestReplies, ACancelBeforeTheStartEndsItWithoutAConnection)
{
    // The zero bound does not matter here, because a cancel before open() ends the request before
    // any connection or read.
    HttpsRequest request (fileUrl(), {}, "Kivra Tinar/test", limitsWithBound (0));
    request.cancel();
    EXPECT_FALSE (request.open());
    EXPECT_EQ (request.getFailure(), Failure::cancelled);
    EXPECT_EQ (server->getConnectionCount(), 0);
}

} // namespace
} // namespace tinar
