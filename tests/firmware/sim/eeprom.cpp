#include "EEPROM.h"

#include <algorithm>

#include "fake_board.h"

EEPROMClass EEPROM;

namespace fake {
namespace {
std::array<uint8_t, kFlashSize> flashImage = [] {
    std::array<uint8_t, kFlashSize> a{};
    a.fill(0xFF);
    return a;
}();
int badAccesses = 0;
int commits = 0;
} // namespace

std::array<uint8_t, kFlashSize>& flash() { return flashImage; }
void eraseFlash() { flashImage.fill(0xFF); }
int eepromCommits() { return commits; }
int badEepromAccesses() { return badAccesses; }
void resetEepromBench() {
    EEPROM.reset();
    commits = 0;
}
void resetEepromMisuse() { badAccesses = 0; }
} // namespace fake

#if defined(ESP32)
bool EEPROMClass::begin(size_t size) {
#else
void EEPROMClass::begin(size_t size) {
#endif
    size = std::min(size, fake::kFlashSize);
    ram_.assign(fake::flash().begin(), fake::flash().begin() + size);
#if defined(ESP32)
    return true;
#endif
}

uint8_t EEPROMClass::read(int address) {
    if (address < 0 || static_cast<size_t>(address) >= ram_.size()) {
        fake::badAccesses++;
        return 0;
    }
    return ram_[address];
}

void EEPROMClass::write(int address, uint8_t value) {
    if (address < 0 || static_cast<size_t>(address) >= ram_.size()) {
        fake::badAccesses++;
        return;
    }
    ram_[address] = value;
}

bool EEPROMClass::commit() {
    if (ram_.empty()) return false;
    std::copy(ram_.begin(), ram_.end(), fake::flash().begin());
    fake::commits++;
    return true;
}

void EEPROMClass::end() {
    commit();
    ram_.clear();
}
