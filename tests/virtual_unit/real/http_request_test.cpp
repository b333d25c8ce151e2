/*
 * Feeds raw HTTP requests to a RequestParser and checks the state it ends in. Two tables, one of
 * good or unfinished requests and one of bad ones, go through a shared helper that runs each
 * request on a new parser, first whole and then byte by byte. The last test keeps one parser
 * across several feeds, to follow a request whose body arrives after its head.
 */
#include <gtest/gtest.h>

#include <string>

#include "http_request.h"

namespace {

using vunit::RequestParser;
using State = RequestParser::State;

// What a parser should have reached. The target and body are compared only for Complete, so an
// Incomplete case leaves them empty without claiming anything about them.
struct Outcome {
    State state;
    int status = 0;  // for Bad
    std::string target, body;
};

// The same bytes given all at once, and one byte at a time: the split must
// not matter.
void expectBothWays(const std::string& bytes, const Outcome& want) {
    for (bool byByte : {false, true}) {
        SCOPED_TRACE(byByte ? "byte by byte" : "at once");
        RequestParser p;
        if (byByte) {
            // The view points at the loop variable, so the parser has to copy what it wants to
            // keep. This loop also goes on feeding after the parser has reached Bad or Complete,
            // so both states have to hold against further bytes.
            for (char c : bytes) p.feed(std::string_view(&c, 1));
        } else {
            p.feed(bytes);
        }
        // A wrong state ends the helper here, since the status or request checked below would mean
        // nothing.
        ASSERT_EQ(p.state(), want.state) << p.badReason();
        if (want.state == State::Bad) {
            EXPECT_EQ(p.badStatus(), want.status);
        }
        if (want.state == State::Complete) {
            EXPECT_EQ(p.request().target, want.target);
            EXPECT_EQ(p.request().body, want.body);
        }
    }
}

// Content-Length decides where a request ends: 9 takes exactly "ssid=Main", and 2 takes "ok" and
// leaves the GET behind it. A body of 16384 bytes is the largest accepted; the next table refuses
// 16385.
TEST(RequestReader, WellFormedRequests) {
    struct Case {
        const char* what;
        std::string bytes;
        Outcome want;
    } cases[] = {
        {"GET", "GET /?x=1 HTTP/1.1\r\nHost: u\r\n\r\n", {State::Complete, 0, "/?x=1", ""}},
        {"bare line feeds", "GET / HTTP/1.0\nHost: u\n\n", {State::Complete, 0, "/", ""}},
        {"POST with its body", "POST /save HTTP/1.1\r\nContent-Length: 9\r\n\r\nssid=Main", {State::Complete, 0, "/save", "ssid=Main"}},
        {"bytes after the body are left", "POST /a HTTP/1.1\r\ncontent-length: 2\r\n\r\nokGET / HTTP/1.1\r\n\r\n",
         {State::Complete, 0, "/a", "ok"}},
        {"a body cut short waits", "POST /a HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort", {State::Incomplete, 0, "", ""}},
        {"a head cut short waits", "GET / HTTP/1.1\r\nHost:", {State::Incomplete, 0, "", ""}},
        {"the same length twice", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", {State::Complete, 0, "/a", "x"}},
        {"a body as large as allowed", "POST /a HTTP/1.1\r\nContent-Length: 16384\r\n\r\n" + std::string(16384, 'b'),
         {State::Complete, 0, "/a", std::string(16384, 'b')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectBothWays(c.bytes, c.want);
    }
}

// Malformed requests get 400, while limits and unsupported features have their own status. The
// oversized body is refused from its declared length, before any body byte is sent, and the
// endless head without waiting for its blank line. A length beyond 64 bits counts as malformed
// (400), not as too large (413). Two lengths are refused when they differ, though the table above
// accepts the same one twice. The NUL case gives its size, 24, because a plain literal would end
// at the NUL.
TEST(RequestReader, BadRequestsGetTheirStatus) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"not HTTP", "hello\r\n\r\n", 400},
        {"no target", "GET HTTP/1.1\r\n\r\n", 400},
        {"target not a path", "GET http://x/ HTTP/1.1\r\n\r\n", 400},
        {"three spaces", "GET / x HTTP/1.1\r\n\r\n", 400},
        {"a NUL in the head", std::string("GET / HTTP/1.1\r\nA: \0\r\n\r\n", 24), 400},
        {"a header without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
        {"a folded header", "GET / HTTP/1.1\r\nA: 1\r\n  more\r\n\r\n", 400},
        {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nx", 400},
        {"an endless length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"a body too large", "POST / HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", 413},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", 505},
        {"a head too large", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        {"a head that never ends", "GET / HTTP/1.1\r\n" + std::string(9000, 'a'), 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectBothWays(c.bytes, {State::Bad, c.status, "", ""});
    }
}

TEST(RequestReader, HeadersAndContinue) {
    RequestParser p;
    // The head is whole but none of its 2 body bytes has come, which is when a client sending
    // Expect waits for the go-ahead. The value has extra blanks on both sides, and the lookup
    // below uses another letter case than the header sent.
    p.feed("POST /api/gpio/apply HTTP/1.1\r\nContent-Type:  application/json \r\nExpect: 100-continue\r\n"
           "Content-Length: 2\r\n\r\n");
    EXPECT_EQ(p.state(), State::Incomplete);
    EXPECT_TRUE(p.waitsForContinue());
    EXPECT_EQ(p.request().header("content-type"), "application/json");
    EXPECT_EQ(p.request().method, "POST");
    // The body's arrival completes the request and also ends the wait for the go-ahead.
    p.feed("{}");
    EXPECT_EQ(p.state(), State::Complete);
    EXPECT_FALSE(p.waitsForContinue());
    EXPECT_EQ(p.request().body, "{}");
    // Bytes after the end change nothing.
    EXPECT_EQ(p.feed("more"), State::Complete);
    EXPECT_EQ(p.request().body, "{}");
}

} // namespace
