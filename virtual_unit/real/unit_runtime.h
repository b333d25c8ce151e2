// The virtual unit: one build of the firmware sketch (a board variant and a
// network mode) run on the PC's clock, console, a state file and real
// sockets. The program that compiles the sketch hands it over here.
#pragma once

#include <cstdint>

#include "options.h"

namespace vunit {

// The pins the sketch uses for each function right now; -1 for none.
struct PinRoles {
    int relay, coin, setup, insertLed, powerLed, bill;
};

// What the build was compiled with.
struct Build {
    const char* name;   // "esp8266", "esp32-lan", ...: the --board and --lan it answers to
    const char* model;  // the header's board model
    bool relayActiveLow, ledActiveLow, pulseActiveLow;
    uint32_t debounceMs;
};

// The sketch's entry points and what the board needs to know of it.
struct Sketch {
    void (*setup)();
    void (*loop)();
    void (*forget)();       // its memory back to power-on values
    PinRoles (*roles)();    // its current pin variables
    // Stores --wifi, --server and --pairing in the settings store.
    void (*storeSettings)(const UnitOptions& options);
};

// Parses the command line, opens the state file and the web server's port,
// and runs the sketch until q or a stop signal, booting it again at every
// restart. The exit code: 0, or 2 for a bad command line, state file or port.
int runUnit(const Build& build, const Sketch& sketch, int argc, char** argv);

} // namespace vunit
