// ESP32 core's WiFi.h (host stand-in).
#pragma once

#include <Arduino.h>

#include "wifi_class.h"
