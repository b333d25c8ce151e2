// Lower-case hexadecimal text of raw bytes (digests).
#pragma once

#include <cstddef>
#include <string>

// Writes the high four bits of each byte first, so byte 10 becomes "0a" and the length is 2 * n.
inline std::string toHex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}
