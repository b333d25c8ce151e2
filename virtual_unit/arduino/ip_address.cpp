#include "IPAddress.h"

#include <cstdio>

IPAddress::IPAddress(uint32_t address) {
    for (int i = 0; i < 4; i++) bytes_[i] = static_cast<uint8_t>(address >> (8 * i));
}

IPAddress::operator uint32_t() const {
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) out |= static_cast<uint32_t>(bytes_[i]) << (8 * i);
    return out;
}

bool IPAddress::operator==(const IPAddress& other) const {
    return static_cast<uint32_t>(*this) == static_cast<uint32_t>(other);
}

String IPAddress::toString() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
    return String(buf);
}
