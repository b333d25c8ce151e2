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
int erases = 0;
std::function<void()> flashWritten;
} // namespace

std::array<uint8_t, kFlashSize>& flash() { return flashImage; }
void eraseFlash() { flashImage.fill(0xFF); }
int eepromCommits() { return commits; }
int flashErases() { return erases; }
void onFlashWrite(std::function<void()> hook) { flashWritten = std::move(hook); }
int badEepromAccesses() { return badAccesses; }
void resetEepromBench() {
    EEPROM.reset();
    commits = 0;
    erases = 0;
}
void resetEepromMisuse() {
    badAccesses = 0;
    flashWritten = nullptr;
}
} // namespace fake

#if defined(ESP32)
bool EEPROMClass::begin(size_t size) {
#else
void EEPROMClass::begin(size_t size) {
#endif
    size = std::min(size, fake::kFlashSize);
    ram_.assign(fake::flash().begin(), fake::flash().begin() + size);
    dirty_ = false;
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
    if (ram_[address] == value) return;
    ram_[address] = value;
    dirty_ = true;
}

bool EEPROMClass::commit() {
    if (ram_.empty()) return false;
    fake::commits++;
    if (!dirty_) return true;
    // The ESP8266 erases the whole sector and writes it anew.
    std::copy(ram_.begin(), ram_.end(), fake::flash().begin());
    fake::erases++;
    dirty_ = false;
    if (fake::flashWritten) fake::flashWritten();
    return true;
}

void EEPROMClass::end() {
    commit();
    ram_.clear();
}
