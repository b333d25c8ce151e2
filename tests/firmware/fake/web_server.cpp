/*
 * Keeps the live web servers in a registry and hands them requests through one queue shared by all
 * ports. queueRequest() stores a request with its port, handleClient() of a listening server takes
 * the oldest one for its own port, serve() runs the first matching route, and the answer waits
 * until takeResponses() collects it; request() makes that round trip in one call. Handlers read
 * current_ and write response_, which serve() renews before each dispatch.
 */
#include "fake_web_server.h"

#include <algorithm>

namespace fake {
namespace {
// Servers are globals of the sketch, built and destroyed in another
// translation unit: the registry must outlive them.
std::vector<WebServerCore*>& serverList() {
    // Built on the first call, so a server global constructed before this file's own globals can
    // still register itself.
    static auto* list = new std::vector<WebServerCore*>;
    return *list;
}
std::deque<std::pair<int, HttpRequest>> queued;
std::vector<HttpResponse> answered;
} // namespace

void resetWebServers() {
    for (auto* s : serverList()) s->resetForBench();
    queued.clear();
    answered.clear();
}

WebServerCore::WebServerCore(int port) : port_(port) { serverList().push_back(this); }

WebServerCore::~WebServerCore() {
    auto& list = serverList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void WebServerCore::begin() { listening_ = true; }
void WebServerCore::close() { listening_ = false; }

// Dropping the routes matters because serve() takes the first match: routes added by the next
// setup() would otherwise sit behind stale ones. The port and the registry entry stay, since the
// object itself lives on.
void WebServerCore::resetForBench() {
    listening_ = false;
    routes_.clear();
    notFound_ = nullptr;
    current_ = HttpRequest{};
    response_ = HttpResponse{};
}

void WebServerCore::on(const String& uri, THandlerFunction handler) { on(uri, HTTP_ANY, std::move(handler)); }

void WebServerCore::on(const String& uri, HTTPMethod method, THandlerFunction handler) {
    routes_.push_back({uri.bytes(), method, std::move(handler)});
}

void WebServerCore::onNotFound(THandlerFunction handler) { notFound_ = std::move(handler); }

String WebServerCore::arg(const String& name) const {
    if (name == "plain") return String::fromBytes(current_.body);
    for (const auto& [key, value] : current_.args)
        if (key == name.bytes()) return String::fromBytes(value);
    return String();
}

bool WebServerCore::hasArg(const String& name) const {
    // An empty body counts as no "plain" argument, in line with args(), which adds one only for a
    // body with content.
    if (name == "plain") return !current_.body.empty();
    for (const auto& a : current_.args)
        if (a.first == name.bytes()) return true;
    return false;
}

int WebServerCore::args() const { return static_cast<int>(current_.args.size()) + (current_.body.empty() ? 0 : 1); }

void WebServerCore::send(int code, const char* content_type, const String& content) {
    response_.code = code;
    response_.contentType = content_type ? content_type : "text/html";
    response_.body = content.bytes();
    response_.sends++;
}

void WebServerCore::send(int code, const String& content_type, const String& content) {
    send(code, content_type.c_str(), content);
}

HttpResponse WebServerCore::serve(const HttpRequest& request) {
    current_ = request;
    // A handler that never calls send() thus leaves code 0 and sends 0 instead of the previous
    // answer.
    response_ = HttpResponse{};
    const Route* route = nullptr;
    for (const auto& r : routes_) {
        if (r.uri == request.uri && (r.method == HTTP_ANY || r.method == request.method)) {
            route = &r;
            break;
        }
    }
    if (route)
        route->handler();
    else if (notFound_)
        notFound_();
    else
        send(404, "text/plain", String("Not found: ") + String::fromBytes(request.uri));
    return response_;
}

void WebServerCore::handleClient() {
    if (!listening_) return;
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (it->first != port_) continue;
        // Copied before erase() invalidates the iterator, and removed before serving, so the
        // handler never finds its own request still queued.
        HttpRequest request = it->second;
        queued.erase(it);
        answered.push_back(serve(request));
        return;
    }
}

void queueRequest(const HttpRequest& request, int port) { queued.emplace_back(port, request); }

std::vector<HttpResponse> takeResponses() {
    std::vector<HttpResponse> out;
    out.swap(answered);
    return out;
}

HttpResponse request(HTTPMethod method, const std::string& uri, const std::string& body, int port) {
    for (auto* s : serverList()) {
        if (s->port() != port || !s->listening()) continue;
        HttpRequest r;
        r.method = method;
        r.uri = uri;
        r.body = body;
        queueRequest(r, port);
        s->handleClient();
        std::vector<HttpResponse> got = takeResponses();
        return got.empty() ? HttpResponse{} : got.back();
    }
    HttpResponse refused;
    refused.code = -1;
    return refused;
}

} // namespace fake
