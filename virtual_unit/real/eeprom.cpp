// The unit's flash over its state file: the EEPROM emulation (begin() copies
// the settings image into RAM, write() changes only RAM, commit() writes RAM
// back into the image), the ESP32's named EEPROM blobs, and the ESP8266's
// raw flash. Every change is written to the state file at once, in one step
// (saveUnitState), so a unit killed at any moment keeps what a board would:
// an ESP8266 commit is an erase and then a write, two steps, as on the chip.
#include <Arduino.h>
#include <EEPROM.h>

#include <algorithm>
#include <cstring>

#include "backend.h"
#include "console.h"
#include "flash_layout.h"
#include "machine.h"

EEPROMClass EEPROM;

namespace {

bool save() {
    vunit::Machine& m = vunit::machine();
    Error err = vunit::saveUnitState(m.options.statePath, m.state);
    if (err) vunit::say("the flash was not written: " + err.text());
    return !err;
}

#if defined(ESP32)
bool isSettings(const char* name) { return std::strcmp(name, "eeprom") == 0; }
#endif

} // namespace

#if defined(ESP32)
bool EEPROMClass::begin(size_t size) {
    if (size == 0) return false;
    vunit::UnitState& state = vunit::machine().state;
    if (isSettings(name_)) {
        size = std::min(size, state.flash.size());
        ram_.assign(state.flash.begin(), state.flash.begin() + static_cast<long>(size));
    } else {
        size = std::min(size, vunit::kBlobBytesMax);
        std::vector<uint8_t>& blob = state.blobs[name_];
        if (blob.size() < size) {  // the library makes a new blob at once
            blob.resize(size, 0xFF);
            if (!save()) return false;
        }
        ram_.assign(blob.begin(), blob.begin() + static_cast<long>(size));
    }
    dirty_ = false;
    return true;
}
#else
void EEPROMClass::begin(size_t size) {
    const auto& flash = vunit::machine().state.flash;
    size = std::min(size, flash.size());
    ram_.assign(flash.begin(), flash.begin() + static_cast<long>(size));
    dirty_ = false;
}
#endif

uint8_t EEPROMClass::read(int address) {
    if (address < 0 || static_cast<size_t>(address) >= ram_.size()) return 0;
    return ram_[static_cast<size_t>(address)];
}

void EEPROMClass::write(int address, uint8_t value) {
    if (address < 0 || static_cast<size_t>(address) >= ram_.size()) return;
    if (ram_[static_cast<size_t>(address)] == value) return;
    ram_[static_cast<size_t>(address)] = value;
    dirty_ = true;
}

bool EEPROMClass::commit() {
    if (ram_.empty()) return false;
    if (!dirty_) return true;  // as the cores: nothing changed, nothing written
    vunit::UnitState& state = vunit::machine().state;
#if defined(ESP32)
    if (isSettings(name_))
        std::copy(ram_.begin(), ram_.end(), state.flash.begin());
    else
        state.blobs[name_] = ram_;
#else
    state.flash.fill(0xFF);  // the sector's erase
    if (!save()) return false;
    std::copy(ram_.begin(), ram_.end(), state.flash.begin());
#endif
    if (!save()) return false;
    dirty_ = false;
    return true;
}

void EEPROMClass::end() {
    commit();
    ram_.clear();
}

#if !defined(ESP32)

// ----- raw flash -----

namespace {

std::vector<uint8_t>& sectorAt(uint32_t number) {
    std::vector<uint8_t>& s = vunit::machine().state.sectors[number];
    if (s.size() != flash_layout::kSectorBytes) s.assign(flash_layout::kSectorBytes, 0xFF);
    return s;
}

// Only the free sketch space is the firmware's to write: anything else
// would destroy what lies there, which the unit refuses and reports.
bool mayTouch(uint32_t address, size_t size, const char* what) {
    for (uint32_t at : {address, static_cast<uint32_t>(address + (size ? size - 1 : 0))}) {
        if (const char* owner = flash_layout::ownerOf(at)) {
            vunit::say(std::string(what) + " refused: it would destroy " + owner);
            return false;
        }
    }
    return true;
}

} // namespace

bool backend::eraseFlashSector(uint32_t sector) {
    if (!mayTouch(sector * flash_layout::kSectorBytes, flash_layout::kSectorBytes, "flash erase")) return false;
    sectorAt(sector).assign(flash_layout::kSectorBytes, 0xFF);
    return save();
}

bool backend::programFlash(uint32_t address, const uint8_t* data, size_t size) {
    if (!mayTouch(address, size, "flash write")) return false;
    for (size_t i = 0; i < size; i++) {
        uint32_t at = address + static_cast<uint32_t>(i);
        sectorAt(at / flash_layout::kSectorBytes)[at % flash_layout::kSectorBytes] &= data[i];  // NOR: bits 1 to 0
    }
    return save();
}

bool backend::readFlash(uint32_t address, uint8_t* data, size_t size) {
    if (address + size > flash_layout::kChipBytes) return false;
    auto& sectors = vunit::machine().state.sectors;
    for (size_t i = 0; i < size; i++) {
        uint32_t at = address + static_cast<uint32_t>(i);
        auto s = sectors.find(at / flash_layout::kSectorBytes);
        data[i] = s == sectors.end() ? 0xFF : s->second[at % flash_layout::kSectorBytes];
    }
    return true;
}

#endif
