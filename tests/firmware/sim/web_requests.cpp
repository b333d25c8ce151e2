// Where the web server's requests come from on the bench: a queue that the
// tests fill, served one request per handleClient(), as a browser's requests
// would arrive.
#include <Arduino.h>

#include <deque>

#include "fake_board.h"
#include "fake_network.h"
#include "wifi_class.h"

#include <algorithm>

namespace fake {
namespace {
std::deque<std::pair<int, HttpRequest>> queued;
std::vector<HttpResponse> answered;
uint64_t lastServed = 0;
uint32_t longestGap = 0;

// Queues the request and runs handleClient() on the first listening server of that port. When a
// handler throws, the exception leaves before the swap below, so the answer stays in answered for
// takeResponses().
HttpResponse serveNow(const HttpRequest& r, int port) {
    // The web server listens on the WiFi side only.
    for (auto* s : wifiUp() ? web::servers() : std::vector<web::WebServerCore*>{}) {
        if (s->port() != port || !s->listening()) continue;
        queued.emplace_back(port, r);
        s->handleClient();
        std::vector<HttpResponse> got;
        got.swap(answered);
        return got.empty() ? HttpResponse{} : got.back();
    }
    // Code -1, which no HTTP answer carries, tells a test that WiFi was down or no server listened
    // on the port.
    HttpResponse refused;
    refused.code = -1;
    return refused;
}
} // namespace

void resetWebServers() {
    for (auto* s : web::servers()) s->reset();
    queued.clear();
    answered.clear();
    lastServed = worldNow();
    longestGap = 0;
}

uint32_t longestServeGapMs() { return longestGap; }

void queueRequest(const HttpRequest& request, int port) { queued.emplace_back(port, request); }

std::vector<HttpResponse> takeResponses() {
    // Swapping with an empty vector also empties answered, so the next call returns only newer
    // answers.
    std::vector<HttpResponse> out;
    out.swap(answered);
    return out;
}

HttpResponse request(HTTPMethod method, const std::string& uri, const std::string& body, int port) {
    HttpRequest r;
    r.method = method;
    r.uri = uri;
    r.body = body;
    return serveNow(r, port);
}

std::string encodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
    auto encode = [](const std::string& s) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        // Unsigned, so bytes from 0x80 up stay valid for isalnum and as table indexes: 0xC3 gives
        // hex[12] and hex[3], written as %C3.
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
                out.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [key, value] : fields) {
        // Even an empty first field leaves "=" in body, so a later field still gets its separator.
        if (!body.empty()) body += "&";
        body += encode(key) + "=" + encode(value);
    }
    return body;
}

HttpResponse postForm(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& fields,
                      int port) {
    HttpRequest r;
    r.method = HTTP_POST;
    r.uri = uri;
    r.contentType = "application/x-www-form-urlencoded";
    r.body = encodeForm(fields);
    return serveNow(r, port);
}

} // namespace fake

using namespace fake;
using web::WebServerCore;

void WebServerCore::begin() {
#if defined(ESP32)
    // The ESP32's TCP/IP stack comes up with the WiFi driver.
    if (radioState().mode == WIFI_OFF) {
        // Returns with listening_ unchanged, so a begin() that came too early does not open the
        // server.
        serverBeforeNetworkStack();
        return;
    }
#endif
    listening_ = true;
}
void WebServerCore::close() { listening_ = false; }

void WebServerCore::handleClient() {
    longestGap = std::max(longestGap, static_cast<uint32_t>(worldNow() - lastServed));
    lastServed = worldNow();
    if (!listening_ || !wifiUp()) return;
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (it->first != port_) continue;
        HttpRequest request = it->second;
        queued.erase(it);
        try {
            answered.push_back(serve(request));
        } catch (...) {
            answered.push_back(response());  // sent before the handler restarted the unit
            throw;
        }
        return;
    }
}
