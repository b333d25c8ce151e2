// Host stand-in for the core's ESP object: chip identity and restart.
#pragma once

#include <cstdint>

class EspClass {
public:
#if defined(ESP32)
    uint64_t getEfuseMac();
#else
    uint32_t getChipId();
#endif
    // A real restart never returns; the bench throws fake::Restart instead.
    [[noreturn]] void restart();
};

extern EspClass ESP;
