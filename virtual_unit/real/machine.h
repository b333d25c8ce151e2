// What the parts of the virtual unit's back end share: the build, the
// options it runs with, its state, the web server's socket, and the hooks
// into the sketch. One unit per process.
#pragma once

#include <string>

#include "sockets.h"
#include "state_file.h"
#include "unit_runtime.h"

namespace vunit {

struct Machine {
    Build build{};
    Sketch sketch{};
    UnitOptions options;
    UnitState state;
    Fd webListener;
    int webPort = 0;
};

Machine& machine();

// Thrown from a wait or from ESP.restart(), caught where the sketch is
// booted: the stack of the sketch unwinds as a reset would end it.
struct RestartRequest {};
struct QuitRequest {};

// Power-on of each part (the state file and the web server's port stay).
// Outputs that were on are reported off, for the reason given ("restart").
void resetBoard(const char* why);
void resetNetwork();
void resetWebServer();

// The end of setup(): the setup button, read during boot, is let go.
void endOfBoot();

// The keys that act on the board.
void pulseInput(bool bill, long count);
void holdSetupButton();

// Which of the unit's networks is up: the station joined or the soft access
// point on (WiFi), the W5500 leased (LAN).
bool wifiUp();
bool softAPUp();
bool lanLeased();

// The address the PC has on its network: the web server's, when it listens
// on one address; else the first of the PC's own that is not loopback.
std::string pcAddress();

} // namespace vunit
