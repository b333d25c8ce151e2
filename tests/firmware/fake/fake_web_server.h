// One web server core behind both WebServer (ESP32) and ESP8266WebServer:
// routes by path and method, a not-found handler, the request's method,
// arguments and raw body ("plain"), and send(). Tests hand it requests and
// read the answers through the fake:: functions at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WString.h"

enum HTTPMethod { HTTP_ANY, HTTP_GET, HTTP_HEAD, HTTP_POST, HTTP_PUT, HTTP_PATCH, HTTP_DELETE, HTTP_OPTIONS };

namespace fake {

struct HttpRequest {
    HTTPMethod method = HTTP_GET;
    std::string uri = "/";
    std::string body;
    std::vector<std::pair<std::string, std::string>> args;  // query or form fields
};

struct HttpResponse {
    int code = 0;  // 0: the handler sent nothing; -1: no server listening
    std::string contentType;
    std::string body;
    int sends = 0;
};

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
    String uri() const { return String::fromBytes(current_.uri); }
    String arg(const String& name) const;
    bool hasArg(const String& name) const;
    int args() const;

    void send(int code, const char* content_type = nullptr, const String& content = String(""));
    void send(int code, const String& content_type, const String& content);

    // Bench side.
    int port() const { return port_; }
    bool listening() const { return listening_; }
    void resetForBench();
    HttpResponse serve(const HttpRequest& request);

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
    HttpResponse response_;
};

// Queues a request for the next handleClient() of the server listening on port.
void queueRequest(const HttpRequest& request, int port = 80);
// Answers produced by handleClient() since the last call, oldest first.
std::vector<HttpResponse> takeResponses();
// Queues a request and serves it at once on the listening server, as if the
// loop had called handleClient().
HttpResponse request(HTTPMethod method, const std::string& uri, const std::string& body = "",
                     int port = 80);

} // namespace fake
