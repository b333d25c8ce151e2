// Jobs for tests that need a realistic one: the pin table's defaults (the
// pins the desktop form offers) for a board and network mode.
#pragma once

#include <string>

#include "engine/job/job.h"

inline FlashJob defaultJob(Board board, Network network = Network::WiFi, const std::string& port = "COM7") {
    FlashJob job;
    job.port = port;
    job.board = board;
    job.network = network;
    job.pins = defaultPins(board, network);
    return job;
}

// The job with one pin field changed.
inline FlashJob withPin(FlashJob job, PinField field, const std::string& label) {
    job.pins[static_cast<size_t>(field)] = label;
    return job;
}
