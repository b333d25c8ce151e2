// ESP32 core's web server (host stand-in).
#pragma once

#include <WiFi.h>

#include "fake_web_server.h"

class WebServer : public fake::WebServerCore {
public:
    using fake::WebServerCore::WebServerCore;
};
