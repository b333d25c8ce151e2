// Host stand-in for the core's WiFi.h. The sketch does not use the WiFi
// station, HTTP client or DNS server yet, so nothing is declared here.
#pragma once

#include <Arduino.h>
