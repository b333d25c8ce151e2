// Cores' SPI.h (host stand-in). The ESP32 bus takes its pins at begin; the
// ESP8266 hardware bus has fixed pins. The members are the back end's.
#pragma once

#include <Arduino.h>

class SPIClass {
public:
#if defined(ESP32)
    void begin(int8_t sck = -1, int8_t miso = -1, int8_t mosi = -1, int8_t ss = -1);
#else
    void begin();
#endif
    void end();
};

extern SPIClass SPI;
