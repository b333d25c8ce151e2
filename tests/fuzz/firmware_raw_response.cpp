// The firmware's request to the main unit (postForm over the W5500's raw
// socket; the WiFi build's path is the same code over WiFi): the server
// address it connects to and the status and body it reads from any answer,
// sent at once or in pieces, closed or left open, through the simulated
// main unit over Ethernet. Against the rules written out plainly on
// standard strings: the host and port come from the server address, a port
// outside 1 to 65535 is never tried, a failed connection is code -1 and no
// body. Of an answer only the first 4096 bytes count, and only what arrives
// within 5 s of the request. It counts when it came whole (its head ended
// and its body is as long as its Content-Length, or its last chunk came,
// or, without either, the server closed), when the server closed before a
// head ended (taken as it came), or when it filled the 4096 bytes; then the
// status is the three characters after the first space (in the head, when
// there is one) and the body what
// follows the first blank line (its chunked coding undone; the whole answer
// when there is none). Anything else, and an answer without a status, after
// a request written in full, is code -11 with no body. The read ends by the
// limit, and the socket is closed.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "firmware_unit.h"
#include "main_unit.h"

namespace {

constexpr size_t kKept = 4096;
constexpr uint32_t kAnswerLimitMs = 5000;  // on the whole answer, from the request
constexpr int kUnanswered = -11;           // written in full, no status came back
const std::string kPath = "/tally-box/api/status";
const std::string kBody = "device_key=tally-box-c0ffee&api_key=main-unit-api-key-0001";

struct Target {
    std::string host;
    long port = 80;
};

Target plainTarget(std::string server) {
    Target t;
    if (fuzzfw::startsWith(server, "http://")) server.erase(0, 7);
    if (fuzzfw::startsWith(server, "https://")) server.erase(0, 8);
    server = server.substr(0, server.find('/'));
    size_t colon = server.find(':');
    if (colon != std::string::npos) {
        t.port = std::atol(server.c_str() + colon + 1);
        if (t.port == 0) t.port = 80;
        server.erase(colon);
    }
    t.host = server;
    return t;
}

// The three characters after the first space, which must lie in the head
// (its lines and their line ends) when there is one.
int plainStatus(const std::string& kept) {
    size_t space = kept.find(' ');
    size_t headEnd = kept.find("\r\n\r\n");
    if (space == std::string::npos || kept.size() < space + 4) return -1;
    if (headEnd != std::string::npos && space + 4 > headEnd + 2) return -1;
    return static_cast<int>(std::atol(kept.substr(space + 1, 3).c_str()));
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A header's value in a head (its lines after the first), trimmed; nothing
// when no line starts with the name.
std::optional<std::string> plainHeader(const std::string& head, const std::string& name) {
    size_t at = lowerCase(head).find("\r\n" + name);
    if (at == std::string::npos) return std::nullopt;
    size_t from = at + 2 + name.size();
    std::string value = head.substr(from, head.find("\r\n", from) - from);
    size_t b = value.find_first_not_of(" \t\r\n"), e = value.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
}

// The chunked coding undone, and whether the last chunk and the blank line
// after it are there.
std::string plainUnchunk(const std::string& raw, bool& complete) {
    std::string out;
    complete = false;
    size_t at = 0;
    while (at < raw.size()) {
        size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos) break;
        unsigned long size = std::strtoul(raw.substr(at, lineEnd - at).c_str(), nullptr, 16);
        at = lineEnd + 2;
        if (size == 0) {
            complete = raw.find("\r\n\r\n", lineEnd) != std::string::npos;
            break;
        }
        if (size > raw.size() - at || raw.size() - at - size < 2) {
            out += raw.substr(at);
            break;
        }
        out += raw.substr(at, size);
        at += size + 2;
    }
    return out;
}

struct Reading {
    bool counts = false;
    std::string body;
};

// What the firmware makes of the bytes that arrived in time (the first 4096
// of them kept), closed or not by the server.
Reading plainReading(const std::string& kept, bool closed) {
    Reading r;
    size_t headEnd = kept.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        r.counts = closed || kept.size() >= kKept;
        r.body = kept;
        return r;
    }
    std::string head = kept.substr(0, headEnd + 2);
    std::string raw = kept.substr(headEnd + 4);
    std::optional<std::string> length = plainHeader(head, "content-length:");
    long contentLength = length && !length->empty() ? std::atol(length->c_str()) : -1;
    std::optional<std::string> coding = plainHeader(head, "transfer-encoding:");
    bool chunked = coding && lowerCase(*coding).find("chunked") != std::string::npos;
    bool whole;
    if (chunked) {
        r.body = plainUnchunk(raw, whole);
    } else {
        r.body = contentLength >= 0 ? raw.substr(0, static_cast<size_t>(contentLength)) : raw;
        whole = contentLength >= 0 ? raw.size() >= static_cast<size_t>(contentLength) : closed;
    }
    r.counts = whole || kept.size() >= kKept;
    return r;
}

// The console as printed: line breaks as LF, CRs dropped (as the bench's
// serial port keeps it).
std::string console() {
    std::string text;
    for (const std::string& line : fake::serialLines()) text += line + "\n";
    return text + fake::serialPartialLine();
}

std::string withoutCR(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

bench::MainUnit& mainUnit() {
    static bench::MainUnit* unit = new bench::MainUnit("10.0.0.1", 8080);
    return *unit;
}

}  // namespace

// Input: a mode byte (bit 0: the server stays open after its last byte;
// bit 1: the server address is the first field, up to a NUL, instead of the
// main unit's), a byte for the piece size (0: all at once), a byte for the
// pause before the first byte and between pieces (20 ms steps, below the 5 s
// limit), then the answer's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool world = [] {
        fake::resetWorld();
        fake::plugLan();
        return true;
    }();
    (void)world;

    FuzzInput in(asText(data, size));
    uint8_t mode = in.byte();
    uint8_t piece = in.byte();
    uint8_t pause = in.byte();
    std::string server = (mode & 2) ? std::string(in.field()) : "http://10.0.0.1:8080";
    std::string raw(in.rest());

    bench::Answer answer;
    answer.raw = raw;
    if (raw.empty()) answer.cutAfter = 0;  // nothing at all, not the default answer
    answer.pieceBytes = piece;
    answer.delayMs = (pause % 250) * 20u;
    answer.pieceGapMs = answer.delayMs;
    // A bounded run: at most a minute of pauses.
    size_t pieces = piece == 0 || raw.empty() ? 1 : (raw.size() + piece - 1) / piece;
    if (pieces > 1 && answer.pieceGapMs * pieces > 60000) answer.pieceGapMs = static_cast<uint32_t>(60000 / pieces);
    answer.close = (mode & 1) == 0;
    mainUnit().clearRequests();
    mainUnit().respond = [answer](const bench::MainUnitRequest&) { return answer; };

    fuzzfw::powerOn(fuzzfw::settingsImage(fuzzfw::Settings{}));
    FUZZ_CHECK(connectLANOnce(6000));
    korvaServer = String::fromBytes(server);
    fake::clearSerial();
    const size_t attemptsBefore = fake::connectAttempts().size();
    const uint32_t start = fake::now();

    // With the Ethernet link up, postForm sends through postFormRawClient.
    int code = 0;
    std::string body = postForm(String::fromBytes(kPath), String::fromBytes(kBody), code).bytes();

    const Target target = plainTarget(server);
    const auto& attempts = fake::connectAttempts();
    const bool tried = target.port >= 1 && target.port <= 65535;
    FUZZ_CHECK(attempts.size() == attemptsBefore + (tried ? 1 : 0));
    if (tried) {
        FUZZ_CHECK(attempts.back().host == target.host && attempts.back().port == target.port);
        FUZZ_CHECK(attempts.back().link == backend::Link::Ethernet);
    }
    if (!tried || !attempts.back().accepted) {
        FUZZ_CHECK(code == -1 && body.empty());
        FUZZ_CHECK(console() ==
                   withoutCR("HTTP raw connect failed: " + target.host + ":" + std::to_string(target.port) + "\n"));
        return 0;
    }

    FUZZ_CHECK(mainUnit().requests().size() == 1);
    const bench::MainUnitRequest& sent = mainUnit().requests()[0];
    FUZZ_CHECK(sent.method == "POST" && sent.path == kPath && sent.body == kBody);
    FUZZ_CHECK(sent.header("Host") == target.host);

    // What arrived within the limit on the whole answer: piece k comes
    // delayMs + k * pieceGapMs after the request. A piece due within a few
    // milliseconds of the limit may fall on either side of it.
    const size_t pieceSize = piece == 0 ? raw.size() : piece;
    auto nearTheLimit = [](uint32_t due) { return due + 10 >= kAnswerLimitMs && due <= kAnswerLimitMs + 10; };
    std::string arrived;
    bool nearLimit = false;
    uint32_t lastDue = answer.delayMs;
    for (size_t k = 0; k < pieces && k * pieceSize < raw.size(); ++k) {
        const uint32_t due = answer.delayMs + static_cast<uint32_t>(k) * answer.pieceGapMs;
        lastDue = due;
        nearLimit |= nearTheLimit(due);
        if (due > kAnswerLimitMs) break;
        arrived += raw.substr(k * pieceSize, pieceSize);
    }
    const std::string kept = arrived.substr(0, kKept);
    // The server closes with its last byte, unless it stays open; a close
    // after the limit is never seen.
    nearLimit |= answer.close && nearTheLimit(lastDue);
    const bool closed = answer.close && lastDue <= kAnswerLimitMs;
    if (!nearLimit) {
        // Written in full: an answer that does not count, or has no status,
        // is "no answer", not "not sent".
        const Reading reading = plainReading(kept, closed);
        const int status = reading.counts ? plainStatus(kept) : -1;
        FUZZ_CHECK(code == (status == -1 ? kUnanswered : status));
        FUZZ_CHECK(body == (status == -1 ? std::string() : reading.body));
    }
    FUZZ_CHECK(fake::sessions().back()->clientClosed);
    // However the answer drips or stays open, the loop is back by the limit.
    FUZZ_CHECK(fake::now() - start <= kAnswerLimitMs + 20);
    FUZZ_CHECK(fuzzfw::startsWith(console(), "POST " + kPath + " code=" + std::to_string(code) + "\n"));
    return 0;
}
