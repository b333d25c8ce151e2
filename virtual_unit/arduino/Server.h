// Host stand-in for the Arduino core's Server, as each core declares it: the
// ESP32 core's begin takes a port (pure virtual, defaulting to 0), the
// ESP8266 core's takes none. A server class that does not implement its
// core's begin cannot be made.
#pragma once

#include <cstdint>

#include "Print.h"

class Server : public Print {
public:
#if defined(ESP32)
    virtual void begin(uint16_t port = 0) = 0;
#else
    virtual void begin() = 0;
#endif
};
