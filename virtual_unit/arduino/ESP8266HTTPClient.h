// ESP8266 core's ESP8266HTTPClient.h (host stand-in).
#pragma once

#include <ESP8266WiFi.h>

#include "http_client_class.h"
