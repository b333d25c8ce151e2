// ESP8266 core's web server (host stand-in).
#pragma once

#include <ESP8266WiFi.h>

#include "web_server_core.h"

class ESP8266WebServer : public web::WebServerCore {
public:
    using web::WebServerCore::WebServerCore;
};
