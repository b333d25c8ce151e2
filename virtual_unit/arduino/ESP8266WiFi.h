// ESP8266 core's ESP8266WiFi.h (host stand-in).
#pragma once

#include <Arduino.h>

#include "wifi_class.h"

// The core's include/wl_definitions.h sets this for its own sockets, without
// a guard; the Ethernet library sets it too (Ethernet.h).
#define MAX_SOCK_NUM 4
