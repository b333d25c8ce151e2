// Reads one HTTP/1.x request from the bytes a browser or a main unit sends,
// as they arrive. Whatever comes in, the parser keeps within fixed limits
// and ends in one of three states: more bytes needed, a complete request, or
// a bad one with the status to answer it with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vunit {

struct ParsedRequest {
    std::string method;  // as sent: GET, POST, ...
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;

    // The first header of that name (any case), or "".
    std::string header(std::string_view name) const;
};

class RequestParser {
public:
    // The largest request line plus headers, and the largest body. The
    // unit's pages and endpoint take forms and JSON of well under 1 kB.
    static constexpr size_t kMaxHead = 8192;
    static constexpr size_t kMaxBody = 16384;

    enum class State { Incomplete, Complete, Bad };

    // Takes the next bytes. Bytes after a complete request are ignored.
    State feed(std::string_view bytes);
    State state() const { return state_; }

    // For a bad request: the status to answer (400, 413, 431, 501, 505) and
    // why, in a few words.
    int badStatus() const { return badStatus_; }
    const std::string& badReason() const { return badReason_; }

    // The head has arrived, asks for "100 Continue" and the body has not.
    bool waitsForContinue() const;
    const ParsedRequest& request() const { return request_; }

private:
    State fail(int status, std::string reason);
    State parseHead(std::string_view head);

    State state_ = State::Incomplete;
    std::string head_;
    bool headDone_ = false;
    size_t bodyLength_ = 0;
    bool expectContinue_ = false;
    int badStatus_ = 0;
    std::string badReason_;
    ParsedRequest request_;
};

} // namespace vunit
