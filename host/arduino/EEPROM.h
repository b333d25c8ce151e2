// Host stand-in for the cores' EEPROM emulation: begin() copies the flash
// image into a RAM buffer, write() changes only the buffer, commit() writes
// the buffer back to flash: the back end's flash image (the bench's, or the
// virtual unit's state file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class EEPROMClass {
public:
#if defined(ESP32)
    bool begin(size_t size);
#else
    void begin(size_t size);
#endif
    uint8_t read(int address);
    void write(int address, uint8_t value);
    bool commit();
    void end();
    size_t length() const { return ram_.size(); }

    void reset() { ram_.clear(); }

private:
    std::vector<uint8_t> ram_;
};

extern EEPROMClass EEPROM;
