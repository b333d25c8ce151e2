// How a worker run ends when its job names a port that does not exist, as
// the tests' jobs do ("COM7"): the unit check after the upload cannot open
// it. The open error's text is the system's (it differs under Wine), so it
// is asked of the system the same way.
#pragma once

#include <string>

#include "platform/serial.h"

inline std::string missingPortError(const std::string& port) {
    SerialPort serial;
    return serial.open(port).text();
}

// The final status message.
inline std::string doneWithoutUnit(const std::string& port) {
    return "Flash complete (the unit's console could not be read: " + missingPortError(port) + ")";
}

// The job log's last two lines.
inline std::string logEndWithoutUnit(const std::string& port) {
    return "Unit check: " + missingPortError(port) + "\r\nFLASH COMPLETE\r\n";
}
