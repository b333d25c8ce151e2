// ESP8266 core's web server (host stand-in).
#pragma once

#include <ESP8266WiFi.h>

#include "fake_web_server.h"

class ESP8266WebServer : public fake::WebServerCore {
public:
    using fake::WebServerCore::WebServerCore;
};
