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
    // A real restart never returns; the back ends throw an exception that
    // unwinds the sketch to the place that boots it again.
    [[noreturn]] void restart();
};

extern EspClass ESP;
