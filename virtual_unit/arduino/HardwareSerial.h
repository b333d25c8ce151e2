// Host stand-in for the board's serial console. Where the bytes go is the
// back end's: the bench collects the lines, the virtual unit prints them.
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
