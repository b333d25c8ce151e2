// Host stand-in for the cores' IPAddress (IPv4 only).
#pragma once

#include <cstdint>

#include "WString.h"

class IPAddress {
public:
    IPAddress() = default;
    IPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) : bytes_{a, b, c, d} {}
    explicit IPAddress(uint32_t address);  // first octet in the low byte, as the cores store it

    operator uint32_t() const;
    bool operator==(const IPAddress& other) const;
    bool operator!=(const IPAddress& other) const { return !(*this == other); }
    uint8_t operator[](int index) const { return bytes_[index & 3]; }
    uint8_t& operator[](int index) { return bytes_[index & 3]; }

    String toString() const;

private:
    uint8_t bytes_[4] = {0, 0, 0, 0};
};
