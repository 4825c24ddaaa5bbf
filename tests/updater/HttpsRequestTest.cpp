// The request on its own: what it accepts of a reply, and how each kind of end is told apart.
#include "LoopbackServiceTest.h"

#include <gtest/gtest.h>

namespace tinar
{
namespace
{

using test::ScriptedReply;
using Failure = HttpsRequest::Failure;

class HttpsRequestReplies : public test::LoopbackServiceTest
{
};

TEST_F (HttpsRequestReplies, TheBodyIsTakenToOneBytePastItsBoundAndEachEndIsNamed)
{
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
    const auto reply = [&big] (auto change) { ScriptedReply r; r.body = big; change (r); return r; };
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
        HttpsRequest request (service.getBaseAddress() + "file", {}, { 10000, 10000, 0, c.bound, 0 });
        EXPECT_EQ (request.open(), c.opens);
        EXPECT_EQ (request.getStatusCode(), c.status);

        juce::int64 accepted = 0;
        char chunk[65536];
        for (int got; (got = request.read (chunk, sizeof (chunk))) > 0;)
            accepted += got;
        EXPECT_EQ (accepted, c.accepted);
        EXPECT_EQ (request.getFailure(), c.failure);
        EXPECT_EQ (server->getRequestCount(), requestsBefore + 1);
    }
}

TEST_F (HttpsRequestReplies, ACancelBeforeTheStartEndsItWithoutAConnection)
{
    HttpsRequest request (service.getBaseAddress() + "file", {}, { 10000, 10000, 0, 0, 0 });
    request.cancel();
    EXPECT_FALSE (request.open());
    EXPECT_EQ (request.getFailure(), Failure::cancelled);
    EXPECT_EQ (server->getConnectionCount(), 0);
}

} // namespace
} // namespace tinar
