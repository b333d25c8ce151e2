// Host stand-in for the cores' EEPROM emulation: begin() copies the flash
// image into a RAM buffer, write() changes only the buffer, commit() writes
// the buffer back to flash: the back end's flash image (the bench's, or the
// virtual unit's state file). As in both cores, a write that leaves the byte
// as it was does not mark the buffer changed, and a commit of an unchanged
// buffer writes (erases) nothing.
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

    void reset() {
        ram_.clear();
        dirty_ = false;
    }

private:
    std::vector<uint8_t> ram_;
    bool dirty_ = false;
};

extern EEPROMClass EEPROM;
