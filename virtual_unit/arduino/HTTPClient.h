// ESP32 core's HTTPClient.h (host stand-in).
#pragma once

#include <WiFi.h>

#include "http_client_class.h"
