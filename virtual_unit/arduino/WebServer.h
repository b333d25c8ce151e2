// ESP32 core's web server (host stand-in).
#pragma once

#include <WiFi.h>

#include "web_server_core.h"

class WebServer : public web::WebServerCore {
public:
    using web::WebServerCore::WebServerCore;
};
