// The ESP8266 core's flash calls on the ESP object: where the sketch lies
// (the modelled board's layout) and raw flash, which takes 4-byte-aligned
// words in its uint32_t form. The back end does the erasing and programming.
#include <Arduino.h>

#include "backend.h"
#include "flash_layout.h"

#if !defined(ESP32)

uint32_t EspClass::getSketchSize() { return flash_layout::kSketchBytes; }
uint32_t EspClass::getFreeSketchSpace() { return flash_layout::freeSketchSpace(); }

bool EspClass::flashEraseSector(uint32_t sector) { return backend::eraseFlashSector(sector); }

bool EspClass::flashWrite(uint32_t address, const uint32_t* data, size_t size) {
    if (address % 4 != 0 || size % 4 != 0) return false;
    return backend::programFlash(address, reinterpret_cast<const uint8_t*>(data), size);
}

bool EspClass::flashWrite(uint32_t address, const uint8_t* data, size_t size) {
    return backend::programFlash(address, data, size);
}

bool EspClass::flashRead(uint32_t address, uint32_t* data, size_t size) {
    if (address % 4 != 0 || size % 4 != 0) return false;
    return backend::readFlash(address, reinterpret_cast<uint8_t*>(data), size);
}

bool EspClass::flashRead(uint32_t address, uint8_t* data, size_t size) { return backend::readFlash(address, data, size); }

#endif
