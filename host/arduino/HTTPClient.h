// ESP32 core's HTTPClient.h (host stand-in).
#pragma once

#include <WiFi.h>

#include "fake_http_client.h"
