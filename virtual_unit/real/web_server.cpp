// Where the web server's requests come from on the PC: the listening socket
// opened at start, standing for the unit's port 80. Each handleClient() takes
// new connections and what has arrived on them, and serves at most one
// complete request, as the cores do. Every answer closes its connection.
#include <Arduino.h>

#include "web_server_core.h"

#include <cerrno>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

#include "clock.h"
#include "events.h"
#include "http_request.h"
#include "machine.h"
#include "sockets.h"

namespace vunit {

namespace {

// Connections served side by side, as a board's TCP stack allows a few; the
// rest wait in the PC's backlog. A request must be complete within
// kRequestTimeoutMs of its connection.
constexpr size_t kMaxClients = 4;
constexpr uint64_t kRequestTimeoutMs = 10000;

struct WebClient {
    Fd fd;
    RequestParser parser;
    uint64_t since = 0;
    bool continueSent = false;
    bool answered = false;
};

std::vector<std::unique_ptr<WebClient>> clients;

// The PC's port stands for the unit's port 80 on one of its networks: the
// W5500's while a LAN build holds a lease and its Ethernet server listens
// (unless the soft access point is up: then the setup portal's phone is on
// WiFi), else WiFi's while the station is joined or the access point is up.
// A connection neither network would carry waits in the backlog, as an
// unreachable unit leaves a client waiting.
bool lanListening = false;
std::vector<std::shared_ptr<backend::Connection>> lanWaiting;

bool lanServing() { return lanListening && lanLeased() && !softAPUp(); }

const char* reasonPhrase(int code) {
    switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

void answer(WebClient& c, int code, const std::string& contentType, const std::string& body, bool withBody = true,
            const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    if (c.answered) return;
    c.answered = true;
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + reasonPhrase(code) + "\r\n";
    for (const auto& h : headers) out += h.first + ": " + h.second + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody) out += body;
    writeAll(c.fd.get(), out.data(), out.size());
}

// Ends a connection: no more to send, and what the peer still sends is read
// and dropped for a moment, so that closing does not reset the connection
// before the peer has the answer.
void finish(WebClient& c) {
    ::shutdown(c.fd.get(), SHUT_WR);
    char buf[4096];
    for (int i = 0; i < 16 && ::recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT) > 0; i++) {
    }
    c.fd.reset();
}

// Takes what has arrived; false when the peer has gone.
bool readArrived(WebClient& c) {
    char buf[4096];
    for (int i = 0; i < 16 && c.parser.state() == RequestParser::State::Incomplete; i++) {
        ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            c.parser.feed(std::string_view(buf, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // closed or broken before the request was complete
    }
    return true;
}

bool methodOf(const std::string& text, HTTPMethod& method) {
    static const struct {
        const char* name;
        HTTPMethod method;
    } methods[] = {{"GET", HTTP_GET},       {"HEAD", HTTP_HEAD},     {"POST", HTTP_POST},      {"PUT", HTTP_PUT},
                   {"PATCH", HTTP_PATCH},   {"DELETE", HTTP_DELETE}, {"OPTIONS", HTTP_OPTIONS}};
    for (const auto& m : methods) {
        if (text == m.name) {
            method = m.method;
            return true;
        }
    }
    return false;
}

void serveRequest(web::WebServerCore& server, WebClient& c) {
    const ParsedRequest& parsed = c.parser.request();
    web::HttpRequest request;
    if (!methodOf(parsed.method, request.method)) {
        answer(c, 501, "text/plain", "method not supported");
        return;
    }
    request.uri = parsed.target;
    request.contentType = parsed.header("Content-Type");
    request.body = parsed.body;
    bool head = request.method == HTTP_HEAD;
    // The answer goes out as the handler sends it: the setup portal's save
    // answers, then waits and restarts the unit.
    web::HttpResponse sent = server.serve(request, [&](const web::HttpResponse& r) {
        answer(c, r.code, r.contentType, r.body, !head, r.headers);
    });
    if (sent.sends == 0) answer(c, 500, "text/plain", "the handler sent no answer");
}

} // namespace

void resetWebServer() {
    for (auto& c : clients)
        if (c->fd.valid()) finish(*c);
    clients.clear();
    for (auto* s : web::servers()) s->reset();
    lanListening = false;
    for (auto& c : lanWaiting) c->close();
    lanWaiting.clear();
}

} // namespace vunit

using web::WebServerCore;

void WebServerCore::begin() { listening_ = true; }

void WebServerCore::close() { listening_ = false; }

void WebServerCore::handleClient() {
    using namespace vunit;
    if (!listening_ || port_ != 80) return;  // the PC's port stands for the unit's port 80 only
    const bool reachable = wifiUp() && !lanServing();
    if (!(reachable && connectionWaiting()) && clients.empty()) return;
    int listenFd = machine().webListener.get();
    while (reachable && connectionWaiting() && clients.size() < kMaxClients) {
        Fd fd = acceptWaiting(listenFd);
        if (!fd.valid()) {
            connectionsTaken();
            break;
        }
        auto c = std::make_unique<WebClient>();
        c->fd = std::move(fd);
        c->since = monotonicMs();
        clients.push_back(std::move(c));
    }

    uint64_t now = monotonicMs();
    for (size_t i = 0; i < clients.size(); i++) {
        WebClient& c = *clients[i];
        bool open = readArrived(c);
        RequestParser::State state = c.parser.state();
        if (state == RequestParser::State::Incomplete) {
            if (open && c.parser.waitsForContinue() && !c.continueSent) {
                c.continueSent = true;
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                writeAll(c.fd.get(), kContinue, sizeof kContinue - 1);
            }
            if (open && now - c.since <= kRequestTimeoutMs) continue;
            if (open) answer(c, 408, "text/plain", "request not complete in time");
        } else if (state == RequestParser::State::Bad) {
            answer(c, c.parser.badStatus(), "text/plain", c.parser.badReason());
        } else {
            serveRequest(*this, c);  // a restart may leave from here; resetWebServer then closes c
            finish(c);
            clients.erase(clients.begin() + static_cast<long>(i));
            return;  // one request per call
        }
        finish(c);
        clients.erase(clients.begin() + static_cast<long>(i));
        i--;
    }
}

// ----- the W5500's server -----

void backend::listen(Link link, uint16_t port) {
    if (link == Link::Ethernet && port == 80) vunit::lanListening = true;
}

std::shared_ptr<backend::Connection> backend::accept(Link link, uint16_t port) {
    using namespace vunit;
    if (link != Link::Ethernet || port != 80 || !lanServing()) return nullptr;
    while (connectionWaiting()) {
        Fd fd = acceptWaiting(machine().webListener.get());
        if (!fd.valid()) {
            connectionsTaken();
            break;
        }
        lanWaiting.push_back(acceptedConnection(std::move(fd)));
    }
    // The library hands out a connection once bytes have arrived on it.
    for (auto it = lanWaiting.begin(); it != lanWaiting.end(); ++it) {
        auto c = *it;
        if (c->available() > 0) {
            lanWaiting.erase(it);
            return c;
        }
        if (!c->open()) {
            lanWaiting.erase(it);
            return nullptr;  // the next pass looks again
        }
    }
    return nullptr;
}
