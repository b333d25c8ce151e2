// The last step of a flash whose upload succeeded: the worker opens the
// job's port itself, restarts the board, and reads its console until the
// boot report is whole or the time runs out. It informs and never fails the
// flash: whatever happens, the result is the final status message.
#pragma once

#include <string>

#include "common/log_sink.h"
#include "engine/unit_check/unit_console.h"

// Every console line goes to the log as "unit: " + the line; a reset the
// port cannot do and a port that cannot be read are logged too. Returns the
// final status message: unitCheckMessage's, or "Flash complete (the unit's
// console could not be read: <reason>)" when the port cannot be opened, or
// fails before the unit gave its key or setup network. report, when given,
// gets what the unit printed.
// The port is opened again and again for up to portRetryMs while it is in
// use, not there, or failing (serial.h), and once more if a read fails.
inline constexpr int kPortRetryMs = 3000;
std::string checkUnit(const std::string& port, int seconds, const LogSink& log, UnitReport* report = nullptr,
                      int portRetryMs = kPortRetryMs);
