// A flash job as the engine takes it: decoded once from the job file
// (launcher/job_files.h) or built from the form, never re-read as text.
#pragma once

#include <string>

#include "engine/firmware/boards.h"
#include "engine/firmware/pin_table.h"
#include "engine/job/workspace.h"

struct FlashJob {
    std::string port;  // as typed or chosen, trimmed: "COM5"
    Board board = Board::Esp8266;
    Network network = Network::WiFi;
    PinLabels pins;    // as typed, in pin-table order
    Workspace workspace;
};
