// The firmware's configuration header, config_generated.h: 23 lines of
// KORVA_ macros that the sketch is compiled with, written per job.
#pragma once

#include <string>

#include "common/error.h"
#include "engine/firmware/boards.h"
#include "engine/firmware/pin_table.h"

// The header's text for the board, network mode and pins (GPIO numbers).
std::string renderFirmwareConfig(Board board, Network network, const PinGpios& pins);

// Checks the pins (checkPins) and writes the header to path in one write
// (create or truncate, 0644). A pin error leaves the file as it was; the
// folder is not created.
Error writeFirmwareConfig(const std::string& path, Board board, Network network, const PinLabels& labels);
