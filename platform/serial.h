// A serial port opened to read a board's console: 115200 baud, 8 data bits,
// no parity, one stop bit, no flow control. One implementation per OS
// (serial_posix.cpp: a path such as /dev/ttyUSB0 or a pseudo-terminal;
// serial_win.cpp: a port name such as COM9, opened as \\.\COM9). Error texts
// read "<operation> <port>: <system message>".
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    Error open(const std::string& port);
    // Whether the last open() failed in a way that may pass in a moment: the
    // port is in use (access denied), not there (not found), or the device
    // failed (a general failure). Drivers say so briefly right after another
    // program (the uploader) closed the port, or while the board restarts.
    bool openMayPass() const { return openMayPass_; }
    // Restarts the board as esptool's hard reset does: DTR released, RTS set
    // (the board's EN held low) for about 100 ms, then RTS released. A port
    // that cannot set its lines (a pseudo-terminal) returns the error; the
    // port stays usable.
    Error resetBoard();
    // The bytes that arrive within timeoutMs (those already waiting at once);
    // empty when none came. An error when the port failed or went away.
    Result<std::string> read(int timeoutMs);
    void close();

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
    std::string port_;
    bool openMayPass_ = false;
};
