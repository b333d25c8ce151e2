// The EEPROM emulation over the unit's state file: begin() copies the flash
// image into RAM, write() changes only RAM, commit() writes RAM back into
// the image and the image into the state file.
#include <EEPROM.h>

#include <algorithm>

#include "console.h"
#include "machine.h"

EEPROMClass EEPROM;

#if defined(ESP32)
bool EEPROMClass::begin(size_t size) {
#else
void EEPROMClass::begin(size_t size) {
#endif
    const auto& flash = vunit::machine().state.flash;
    size = std::min(size, flash.size());
    ram_.assign(flash.begin(), flash.begin() + static_cast<long>(size));
    dirty_ = false;
#if defined(ESP32)
    return true;
#endif
}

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
    vunit::Machine& m = vunit::machine();
    std::copy(ram_.begin(), ram_.end(), m.state.flash.begin());
    Error err = vunit::saveUnitState(m.options.statePath, m.state);
    if (err) {
        vunit::say("the settings were not saved: " + err.text());
        return false;
    }
    dirty_ = false;
    return true;
}

void EEPROMClass::end() {
    commit();
    ram_.clear();
}
