// One web server core behind both WebServer (ESP32) and ESP8266WebServer:
// routes by path and method, a not-found handler, the request's method,
// arguments (query, and form fields of a url-encoded body) and raw body
// ("plain"), and send(). Routing is done here; where requests come from
// (begin, close, handleClient) is the back end's.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WString.h"

enum HTTPMethod { HTTP_ANY, HTTP_GET, HTTP_HEAD, HTTP_POST, HTTP_PUT, HTTP_PATCH, HTTP_DELETE, HTTP_OPTIONS };

namespace web {

struct HttpRequest {
    HTTPMethod method = HTTP_GET;
    std::string uri = "/";  // may carry a query after "?"
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> args;  // fields given already decoded
};

struct HttpResponse {
    int code = 0;  // 0: the handler sent nothing; -1: no server listening
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // given with sendHeader before the send
    int sends = 0;
    uint32_t atMs = 0;  // clock when the (last) answer was sent
};

// Decodes application/x-www-form-urlencoded text ("+" is a space, %XX a byte)
// into its fields, in order.
std::vector<std::pair<std::string, std::string>> decodeForm(const std::string& text);

class WebServerCore {
public:
    typedef std::function<void(void)> THandlerFunction;

    explicit WebServerCore(int port = 80);
    ~WebServerCore();
    WebServerCore(const WebServerCore&) = delete;
    WebServerCore& operator=(const WebServerCore&) = delete;

    void begin();
    void close();
    void stop() { close(); }
    void handleClient();

    void on(const String& uri, THandlerFunction handler);
    void on(const String& uri, HTTPMethod method, THandlerFunction handler);
    void onNotFound(THandlerFunction handler);

    HTTPMethod method() const { return current_.method; }
    String uri() const { return String::fromBytes(path_); }
    String arg(const String& name) const;
    bool hasArg(const String& name) const;
    int args() const;

    void send(int code, const char* content_type = nullptr, const String& content = String(""));
    void send(int code, const String& content_type, const String& content);
    // A header for the next send() (both cores; first puts it before the others).
    void sendHeader(const String& name, const String& value, bool first = false);

    // Back-end side.
    // What a handler sends, as it sends it (a handler may go on working, or
    // restart the unit, after its answer is out).
    typedef std::function<void(const HttpResponse&)> SentFunction;
    int port() const { return port_; }
    bool listening() const { return listening_; }
    // Back to a server that was never begun and has no routes (a restart).
    void reset();
    // Routes one request to its handler; the answer is what it sent last.
    // sent, when given, is called at every send().
    HttpResponse serve(const HttpRequest& request, const SentFunction& sent = nullptr);
    // What the handler of the request being served has sent so far.
    const HttpResponse& response() const { return response_; }

private:
    struct Route {
        std::string uri;
        HTTPMethod method;
        THandlerFunction handler;
    };

    int port_;
    bool listening_ = false;
    std::vector<Route> routes_;
    THandlerFunction notFound_;
    HttpRequest current_;
    std::string path_;
    HttpResponse response_;
    std::vector<std::pair<std::string, std::string>> pendingHeaders_;
    const SentFunction* sent_ = nullptr;
};

// Every server object alive, for the back end to reach.
std::vector<WebServerCore*>& servers();

} // namespace web
