// Host stand-in for the core's ESP object: chip identity, restart, and on
// the ESP8266 the sketch's place in flash and raw flash access.
#pragma once

#include <cstddef>
#include <cstdint>

class EspClass {
public:
#if defined(ESP32)
    uint64_t getEfuseMac();
#else
    uint32_t getChipId();
    // The firmware image's size, and the flash after it up to the file
    // system (where an update over the air would go).
    uint32_t getSketchSize();
    uint32_t getFreeSketchSpace();
    // Raw flash, as the ESP8266 core has it: an erase sets a 4 kB sector to
    // 0xFF; a write programs 4-byte-aligned words, which can only turn bits
    // from 1 to 0. False when the flash refuses.
    bool flashEraseSector(uint32_t sector);
    bool flashWrite(uint32_t address, const uint32_t* data, size_t size);
    bool flashWrite(uint32_t address, const uint8_t* data, size_t size);
    bool flashRead(uint32_t address, uint32_t* data, size_t size);
    bool flashRead(uint32_t address, uint8_t* data, size_t size);
#endif
    // A real restart never returns; the back ends throw an exception that
    // unwinds the sketch to the place that boots it again.
    [[noreturn]] void restart();
};

extern EspClass ESP;
