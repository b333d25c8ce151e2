// The virtual unit's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace vunit {

struct ScanNetwork {
    std::string name;
    int rssi = -60;
};

struct UnitOptions {
    std::string statePath = "tallybox-unit-state.json";
    std::string board = "esp8266";  // or "esp32"
    bool lan = false;
    // Settings stored before the sketch starts.
    std::optional<std::string> wifiSsid;
    std::optional<std::string> wifiPass;  // set whenever wifiSsid is
    std::optional<std::string> server;
    std::optional<std::string> pairing;
    // What a WiFi scan finds, in order.
    std::vector<ScanNetwork> networks;
    int port = 8080;  // 0: any free port
    std::string listen = "127.0.0.1";
    // Connections may leave this PC. Without it the unit reaches loopback
    // addresses only: the firmware's default main unit is a private address,
    // which on a PC's network is somebody else's machine.
    bool network = false;
    bool help = false;
};

// Reads the arguments after the program name. "--name value" and
// "--name=value" are both accepted; an unknown option, a missing or bad
// value is an error naming the option.
Result<UnitOptions> parseOptions(const std::vector<std::string>& args);

// The build for the board and network mode: "esp8266", "esp32-lan", ...
std::string buildName(const UnitOptions& options);

// What --help prints.
std::string usageText();

} // namespace vunit
