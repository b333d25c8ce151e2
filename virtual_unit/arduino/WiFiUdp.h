// Cores' WiFiUdp.h (host stand-in): only what clashes with the Ethernet
// library. The ESP8266 core sets this without a guard; Ethernet.h sets it too.
#pragma once

#include <Arduino.h>

#if !defined(ESP32)
#define UDP_TX_PACKET_MAX_SIZE 8192
#endif
