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
#if defined(ESP32)
    // Only the ESP32 core has it: how long connecting may take (its read
    // timeout is setTimeout's). The ESP8266 core connects within setTimeout's.
    void setConnectTimeout(int32_t connectTimeout) { connectTimeoutMs_ = connectTimeout; }
    int32_t connectTimeoutForTests() const { return connectTimeoutMs_; }
#endif
    void addHeader(const String& name, const String& value, bool first = false, bool replace = true);

    int POST(const uint8_t* payload, size_t size);
    int POST(const String& payload);
    int getSize() const { return size_; }
    String getString();
    // The connection, for reading the body oneself after POST.
    WiFiClient& getStream() { return *wifi_; }
    WiFiClient* getStreamPtr() { return wifi_; }
    // Response headers to keep (names compared without case); set before
    // the request. header() gives a kept one's value, or "".
    void collectHeaders(const char* headerKeys[], const size_t headerKeysCount);
    String header(const char* name);

    static String errorToString(int error);

private:
    enum class Line { Read, Closed, TimedOut, TooLong };
    // Reads one line, taking its bytes from budget; TooLong when the budget
    // runs out first.
    Line readLine(std::string& line, size_t& budget);
    int readHeaders();
    bool connected();

    Client* client_ = nullptr;
    WiFiClient* wifi_ = nullptr;
    std::vector<std::pair<std::string, std::string>> collected_;  // name (lower case), value
#if defined(ESP32)
    int32_t connectTimeoutMs_ = HTTPCLIENT_DEFAULT_TCP_TIMEOUT;
#endif
    std::string host_;
    uint16_t port_ = 80;
    std::string uri_;
    uint16_t timeoutMs_ = HTTPCLIENT_DEFAULT_TCP_TIMEOUT;
    std::vector<std::pair<std::string, std::string>> headers_;
    int code_ = 0;
    int size_ = -1;
    bool chunked_ = false;
};
