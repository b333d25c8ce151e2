// HTTPS GET with the body streamed to the caller. One implementation per OS:
// libcurl (http_curl.cpp) and WinHTTP (http_win.cpp).
//
// Both speak HTTPS only (redirects included), follow redirects, check the
// server's certificate against the system's trust store (there is no way to
// switch that off) and use HTTP/1.1, so that the reason phrase of the status
// line is the server's own. Time limits: 30 s to resolve and connect, and a
// transfer fails when no data arrives for 60 s; a slow but moving download is
// never cut off.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

struct HttpStatus {
    int code = 0;
    std::string text;  // the code and the reason phrase as received: "404 Not Found"
};

// The status text of an answer: the code and the reason phrase as received,
// "404 Not Found", or the code alone when the reason phrase is empty. Control
// characters in the reason phrase (which it may not hold) become blanks, and
// blanks around it are dropped.
std::string httpStatusText(int code, std::string_view reason);

// The reason phrase of a raw status line ("HTTP/1.1 404 Not Found\r\n" ->
// "Not Found"), empty when the line has none; nothing when the line is not
// a status line.
std::optional<std::string_view> httpReasonPhrase(std::string_view line);

// Receives the final response of a request (after redirects).
class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    // Called once with the final status, before any body bytes. An error
    // stops the request and becomes httpGet's result.
    virtual Error begin(const HttpStatus& status) = 0;
    // Called for each piece of the body, in order; an error stops the request.
    virtual Error write(std::string_view bytes) = 0;
};

// Sends the GET and feeds the response to receiver. A transport failure
// before the final status arrives means begin() is never called.
Error httpGet(const std::string& url, HttpReceiver& receiver);

// The proxy the system would use for a GET of url, as the system writes it
// ("proxy.corp:8080", "http=a:80;https=b:8443", "http://proxy:3128"), or ""
// for a direct connection. Windows: the user's proxy settings as WinHTTP
// reads them (automatic detection or a configuration script resolved for
// url, else the fixed proxy), else WinHTTP's own (netsh winhttp); elsewhere
// what libcurl takes from https_proxy, HTTPS_PROXY, all_proxy or ALL_PROXY.
std::string systemProxyFor(const std::string& url);
