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

#include <string>
#include <string_view>

#include "common/error.h"

struct HttpStatus {
    int code = 0;
    std::string text;  // the code and the reason phrase as received: "404 Not Found"
};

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
