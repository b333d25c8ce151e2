// Host stand-in for the board's serial console. What the sketch prints is
// collected line by line for the tests (fake_board.h).
#pragma once

#include "Print.h"

class HardwareSerial : public Print {
public:
    void begin(unsigned long baud);
    void end() {}
    void flush() {}
    size_t write(uint8_t c) override;
    using Print::write;
    explicit operator bool() const { return true; }
};

extern HardwareSerial Serial;
