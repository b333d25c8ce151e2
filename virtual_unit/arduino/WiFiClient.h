// Host stand-in for the cores' WiFiClient: TCP over the WiFi station.
#pragma once

#include "socket_client.h"

class WiFiClient : public SocketClient {
public:
#if defined(ESP32)
    WiFiClient() : SocketClient(backend::Link::Station) {}
    // The ESP32 core's connect with its own timeout; the plain one waits
    // WIFI_CLIENT_DEF_CONN_TIMEOUT_MS.
    int connect(const char* host, uint16_t port, int32_t timeoutMs) {
        return connectWithin(host, port, timeoutMs < 0 ? 0 : static_cast<uint32_t>(timeoutMs));
    }
    using SocketClient::connect;
#else
    // The ESP8266 core connects within the stream's timeout, which its
    // WiFiClient sets to 5 s (setTimeout changes it).
    WiFiClient() : SocketClient(backend::Link::Station) { timeout_ = 5000; }
#endif

protected:
#if defined(ESP32)
    uint32_t connectTimeoutMs() const override { return 3000; }
#else
    uint32_t connectTimeoutMs() const override { return static_cast<uint32_t>(timeout_); }
#endif
};
