// The HTTP client of both cores (HTTPClient.h, ESP8266HTTPClient.h) as far as
// the sketch uses it: one request per begin/end over a WiFiClient, HTTP/1.1
// with "Connection: close", the cores' negative error codes. It speaks the
// protocol over the Client interface only, so it runs on any back end.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Client.h"
#include "WString.h"
#include "WiFiClient.h"

#define HTTPC_ERROR_CONNECTION_REFUSED (-1)
#define HTTPC_ERROR_SEND_HEADER_FAILED (-2)
#define HTTPC_ERROR_SEND_PAYLOAD_FAILED (-3)
#define HTTPC_ERROR_NOT_CONNECTED (-4)
#define HTTPC_ERROR_CONNECTION_LOST (-5)
#define HTTPC_ERROR_NO_STREAM (-6)
#define HTTPC_ERROR_NO_HTTP_SERVER (-7)
#define HTTPC_ERROR_TOO_LESS_RAM (-8)
#define HTTPC_ERROR_ENCODING (-9)
#define HTTPC_ERROR_STREAM_WRITE (-10)
#define HTTPC_ERROR_READ_TIMEOUT (-11)

#define HTTPCLIENT_DEFAULT_TCP_TIMEOUT (5000)

class HTTPClient {
public:
    HTTPClient() = default;
    ~HTTPClient() { end(); }
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

#if defined(ESP32)
    bool begin(WiFiClient& client, String url);
#else
    bool begin(WiFiClient& client, const String& url);
#endif
    void end();
    void setTimeout(uint16_t timeout) { timeoutMs_ = timeout; }
    void addHeader(const String& name, const String& value, bool first = false, bool replace = true);

    int POST(const uint8_t* payload, size_t size);
    int POST(const String& payload);
    int getSize() const { return size_; }
    String getString();

    static String errorToString(int error);

private:
    enum class Line { Read, Closed, TimedOut, TooLong };
    // Reads one line, taking its bytes from budget; TooLong when the budget
    // runs out first.
    Line readLine(std::string& line, size_t& budget);
    int readHeaders();

    Client* client_ = nullptr;
    std::string host_;
    uint16_t port_ = 80;
    std::string uri_;
    uint16_t timeoutMs_ = HTTPCLIENT_DEFAULT_TCP_TIMEOUT;
    std::vector<std::pair<std::string, std::string>> headers_;
    int code_ = 0;
    int size_ = -1;
    bool chunked_ = false;
};
