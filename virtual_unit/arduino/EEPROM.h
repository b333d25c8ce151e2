// Host stand-in for the cores' EEPROM emulation: begin() copies the stored
// image into a RAM buffer, write() changes only the buffer, commit() writes
// the buffer back: on the ESP8266 by erasing the settings sector and writing
// it anew, on the ESP32 into NVS, which replaces a value whole. The back end
// keeps the stored images (the bench's flash model, or the virtual unit's
// state file). As in both cores, a write that leaves the byte as it was does
// not mark the buffer changed, and a commit of an unchanged buffer writes
// (erases) nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class EEPROMClass {
public:
#if defined(ESP32)
    // The ESP32 library keeps each instance in an NVS blob of its name;
    // the global EEPROM's is "eeprom".
    EEPROMClass() = default;
    explicit EEPROMClass(const char* name) : name_(name) {}
    bool begin(size_t size);
    const char* name() const { return name_; }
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
#if defined(ESP32)
    const char* name_ = "eeprom";
#endif
    std::vector<uint8_t> ram_;
    bool dirty_ = false;
};

extern EEPROMClass EEPROM;
