/*
 * Builds one HTTP request from bytes that may arrive in pieces of any size. feed() gathers the
 * head up to its blank line, parseHead() checks it and sets bodyLength_, and feed() then fills the
 * body to that length. Complete and Bad are final: later bytes change nothing.
 */
#include "http_request.h"

#include <cctype>

namespace vunit {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// RFC 9110 token characters: what a method or a header name is made of.
bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (std::isalnum(c)) continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

// The first header of that name wins; an absent header and an empty value both give "".
std::string ParsedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (sameName(n, name)) return v;
    return "";
}

RequestParser::State RequestParser::fail(int status, std::string reason) {
    badStatus_ = status;
    badReason_ = std::move(reason);
    return state_ = State::Bad;
}

// False as soon as a body byte has come, since the client is then no longer holding the body back.
bool RequestParser::waitsForContinue() const {
    return state_ == State::Incomplete && headDone_ && expectContinue_ && request_.body.empty();
}

RequestParser::State RequestParser::feed(std::string_view bytes) {
    if (state_ != State::Incomplete) return state_;
    if (!headDone_) {
        // The head ends with a blank line: CR LF CR LF, or bare line feeds.
        size_t before = head_.size();
        // Takes at most one byte over kMaxHead, enough to tell a head that is too large from one
        // that just fits.
        head_.append(bytes.substr(0, kMaxHead + 1 - before));
        size_t headEnd = std::string::npos;
        // Starts two bytes back because the blank line may be split between calls: with LF CR at 8
        // and 9 and the last LF at 10, the search must begin at 8.
        for (size_t lf = head_.find('\n', before >= 2 ? before - 2 : 0); lf != std::string::npos;
             lf = head_.find('\n', lf + 1)) {
            if (lf + 1 < head_.size() && head_[lf + 1] == '\n') {
                headEnd = lf + 2;
                break;
            }
            if (lf + 2 < head_.size() && head_[lf + 1] == '\r' && head_[lf + 2] == '\n') {
                headEnd = lf + 3;
                break;
            }
        }
        if (headEnd == std::string::npos || headEnd > kMaxHead) {
            if (head_.size() > kMaxHead) return fail(431, "request head too large");
            return state_;
        }
        // The blank line ends within this call's bytes; the rest is body.
        bytes = bytes.substr(headEnd - before);
        // Body bytes that came along with the head must go, or parseHead() would read them as
        // header lines.
        head_.resize(headEnd);
        headDone_ = true;
        if (parseHead(head_) == State::Bad) return state_;
    }
    // With 10 bytes declared and 7 held, at most 3 are taken; anything beyond the declared length
    // is dropped.
    request_.body.append(bytes.substr(0, bodyLength_ - request_.body.size()));
    if (request_.body.size() == bodyLength_) state_ = State::Complete;
    return state_;
}

// Success returns state_ still Incomplete, as only feed() can tell when the body is whole.
RequestParser::State RequestParser::parseHead(std::string_view head) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < head.size()) {
        // A line feed is always found, because feed() cuts the head right after one; without it,
        // lf + 1 would wrap to 0 and the loop would not end.
        size_t lf = head.find('\n', start);
        std::string_view line = head.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = lf + 1;
    }
    if (lines.empty()) return fail(400, "no request line");
    for (char c : head)
        if (c == '\0') return fail(400, "NUL byte in the request head");

    // METHOD SP TARGET SP VERSION
    std::string_view line = lines[0];
    size_t sp1 = line.find(' ');
    // A missing first space carries npos into sp2, so one test below covers both. "GET / HTTP/1.1"
    // gives 3 and 5.
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return fail(400, "malformed request line");
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!isToken(method)) return fail(400, "malformed method");
    if (target.empty() || target[0] != '/') return fail(400, "the target is not a path");
    // Unsigned, so bytes from 0x80 up pass instead of comparing as negative.
    for (unsigned char c : target)
        if (c <= ' ' || c == 0x7F) return fail(400, "control character in the target");
    if (version.substr(0, 5) != "HTTP/") return fail(400, "malformed request line");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(505, "HTTP version not supported");
    request_.method = method;
    request_.target = target;

    for (size_t i = 1; i < lines.size(); i++) {
        std::string_view h = lines[i];
        if (h.empty()) continue;
        if (h[0] == ' ' || h[0] == '\t') return fail(400, "folded header line");
        size_t colon = h.find(':');
        // "Host : x" fails too, since a space is no token character.
        if (colon == std::string_view::npos || !isToken(h.substr(0, colon))) return fail(400, "malformed header line");
        request_.headers.emplace_back(std::string(h.substr(0, colon)), std::string(trimmed(h.substr(colon + 1))));
    }

    if (!request_.header("Transfer-Encoding").empty()) return fail(501, "request bodies in chunks are not supported");
    bool haveLength = false;
    // Goes through all headers, as header() would show only the first: equal lengths may repeat,
    // differing ones are refused.
    for (const auto& [name, value] : request_.headers) {
        if (!sameName(name, "Content-Length")) continue;
        // Nine digits, at most 999999999, fit in 32 bits, so stoul cannot throw.
        if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
            return fail(400, "malformed Content-Length");
        size_t n = std::stoul(value);
        if (haveLength && n != bodyLength_) return fail(400, "conflicting Content-Length");
        haveLength = true;
        bodyLength_ = n;
    }
    if (bodyLength_ > kMaxBody) return fail(413, "request body too large");
    expectContinue_ = sameName(request_.header("Expect"), "100-continue");
    return state_;
}

} // namespace vunit
