// Host stand-in for the cores' WiFiClient: TCP over the WiFi station.
#pragma once

#include "socket_client.h"

class WiFiClient : public SocketClient {
public:
    WiFiClient() : SocketClient(backend::Link::Station) {}
};
