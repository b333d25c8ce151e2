// Cores' DNSServer.h (host stand-in). The members are the back end's.
#pragma once

#include <Arduino.h>

#include "IPAddress.h"
#include "WiFiUdp.h"

class DNSServer {
public:
    bool start(const uint16_t& port, const String& domainName, const IPAddress& resolvedIP);
    void processNextRequest();
    void stop();
};
