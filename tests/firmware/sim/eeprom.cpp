// The simulated flash: the settings image behind the EEPROM emulation, the
// ESP8266's raw flash (ESP.flashRead/flashWrite/flashEraseSector) and the
// ESP32's NVS blobs, with erases counted and power cuts that can fall into
// any operation, as on the boards.
#include "EEPROM.h"

#include <Arduino.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "backend.h"
#include "fake_board.h"
#include "flash_layout.h"

EEPROMClass EEPROM;

namespace fake {
namespace {

using Sector = std::array<uint8_t, flash_layout::kSectorBytes>;

std::array<uint8_t, kFlashSize> flashImage = [] {
    std::array<uint8_t, kFlashSize> a{};
    a.fill(0xFF);
    return a;
}();
std::map<uint32_t, Sector> sectors;               // ESP8266 raw flash, by sector
std::map<std::string, std::vector<uint8_t>> blobs;  // ESP32 NVS
int badAccesses = 0;
int commits = 0;
int erases = 0;
size_t nvsEntries = 0;
std::function<void()> flashWritten;
std::function<Cut(const FlashOp&)> cutHook;

Sector blankSector() {
    Sector s;
    s.fill(0xFF);
    return s;
}

// Asks the test whether the power goes at this operation.
Cut cutAt(const FlashOp& op) { return cutHook ? cutHook(op) : Cut::No; }

#if !defined(ESP32)
FlashOp eraseOp(uint32_t address) {
    FlashOp op;
    op.kind = FlashOp::Erase;
    op.address = address;
    op.size = flash_layout::kSectorBytes;
    return op;
}

FlashOp writeOp(uint32_t address, size_t size) {
    FlashOp op;
    op.kind = FlashOp::Write;
    op.address = address;
    op.size = size;
    return op;
}
#endif

[[noreturn]] void powerGone() { throw PowerCut{}; }

#if defined(ESP32)
void nvsWritten(size_t size) {
    nvsEntries += flash_layout::nvsEntriesFor(size);
    erases = static_cast<int>(nvsEntries / flash_layout::kNvsEntriesPerPage);
}
#endif

} // namespace

std::array<uint8_t, kFlashSize>& flash() { return flashImage; }

void eraseFlash() {
    flashImage.fill(0xFF);
    sectors.clear();
    blobs.clear();
}

std::array<uint8_t, 4096>& flashSector(uint32_t sector) {
    auto it = sectors.find(sector);
    if (it == sectors.end()) it = sectors.emplace(sector, blankSector()).first;
    return it->second;
}

std::vector<uint8_t>& nvsBlob(const std::string& name) { return blobs[name]; }

int eepromCommits() { return commits; }
int flashErases() { return erases; }
void onFlashWrite(std::function<void()> hook) { flashWritten = std::move(hook); }
void onFlashOp(std::function<Cut(const FlashOp&)> decide) { cutHook = std::move(decide); }
int badEepromAccesses() { return badAccesses; }
void resetEepromBench() {
    EEPROM.reset();
    commits = 0;
    erases = 0;
    nvsEntries = 0;
}
void resetEepromMisuse() {
    badAccesses = 0;
    flashWritten = nullptr;
    cutHook = nullptr;
}

} // namespace fake

using namespace fake;

#if defined(ESP32)
bool EEPROMClass::begin(size_t size) {
    if (size == 0) return false;
    if (std::strcmp(name_, "eeprom") == 0) {
        size = std::min(size, kFlashSize);
        ram_.assign(flash().begin(), flash().begin() + size);
    } else {
        // A blob the library has not seen is made at once, blank.
        std::vector<uint8_t>& blob = nvsBlob(name_);
        if (blob.size() < size) {
            blob.resize(size, 0xFF);
            nvsWritten(size);
        }
        ram_.assign(blob.begin(), blob.begin() + size);
    }
    dirty_ = false;
    return true;
}
#else
void EEPROMClass::begin(size_t size) {
    size = std::min(size, kFlashSize);
    ram_.assign(flash().begin(), flash().begin() + size);
    dirty_ = false;
}
#endif

uint8_t EEPROMClass::read(int address) {
    if (address < 0 || static_cast<size_t>(address) >= ram_.size()) {
        badAccesses++;
        return 0;
    }
    return ram_[address];
}

void EEPROMClass::write(int address, uint8_t value) {
    if (address < 0 || static_cast<size_t>(address) >= ram_.size()) {
        badAccesses++;
        return;
    }
    if (ram_[address] == value) return;
    ram_[address] = value;
    dirty_ = true;
}

bool EEPROMClass::commit() {
    if (ram_.empty()) return false;
#if defined(ESP32)
    const bool settings = std::strcmp(name_, "eeprom") == 0;
#else
    const bool settings = true;
#endif
    if (settings) commits++;
    if (!dirty_) return true;
#if defined(ESP32)
    // NVS writes the new value before it lets go of the old one: a cut
    // anywhere leaves one of the two.
    FlashOp op;
    op.kind = FlashOp::NvsWrite;
    op.size = ram_.size();
    op.blob = name_;
    Cut cut = cutAt(op);
    if (cut == Cut::Before || cut == Cut::Halfway) powerGone();
    if (settings)
        std::copy(ram_.begin(), ram_.end(), flash().begin());
    else
        nvsBlob(name_) = ram_;
    nvsWritten(ram_.size());
    dirty_ = false;
    if (settings && flashWritten) flashWritten();
    if (cut == Cut::After) powerGone();
    return true;
#else
    // The sector is erased, then written: a cut in between leaves it blank,
    // every setting in it gone.
    const uint32_t sectorAddress = flash_layout::kEepromSector * flash_layout::kSectorBytes;
    Cut cut = cutAt(eraseOp(sectorAddress));
    if (cut == Cut::Before) powerGone();
    flash().fill(0xFF);  // half of the sector is more than the image
    erases++;
    if (cut == Cut::Halfway || cut == Cut::After) powerGone();
    cut = cutAt(writeOp(sectorAddress, ram_.size()));
    if (cut == Cut::Before) powerGone();
    size_t written = cut == Cut::Halfway ? ram_.size() / 2 : ram_.size();
    std::copy(ram_.begin(), ram_.begin() + static_cast<long>(written), flash().begin());
    if (cut == Cut::Halfway) powerGone();
    dirty_ = false;
    if (flashWritten) flashWritten();
    if (cut == Cut::After) powerGone();
    return true;
#endif
}

void EEPROMClass::end() {
    commit();
    ram_.clear();
}

#if !defined(ESP32)

// ----- raw flash -----

namespace {

// A raw operation on anything but the free sketch space destroys what lies
// there: the test fails where it happens.
bool mayTouch(uint32_t address, size_t size, const char* what) {
    for (uint32_t at : {address, static_cast<uint32_t>(address + (size ? size - 1 : 0))}) {
        if (const char* owner = flash_layout::ownerOf(at)) {
            badAccesses++;
            ADD_FAILURE() << what << " at 0x" << std::hex << at << " would destroy " << owner;
            return false;
        }
    }
    return true;
}

uint8_t& byteAt(uint32_t address) {
    return flashSector(address / flash_layout::kSectorBytes)[address % flash_layout::kSectorBytes];
}

} // namespace

bool backend::eraseFlashSector(uint32_t sector) {
    uint32_t address = sector * flash_layout::kSectorBytes;
    if (!mayTouch(address, flash_layout::kSectorBytes, "flashEraseSector")) return false;
    Cut cut = cutAt(eraseOp(address));
    if (cut == Cut::Before) powerGone();
    Sector& s = flashSector(sector);
    std::fill(s.begin(), cut == Cut::Halfway ? s.begin() + s.size() / 2 : s.end(), 0xFF);
    erases++;
    if (cut != Cut::No) powerGone();
    return true;
}

bool backend::programFlash(uint32_t address, const uint8_t* data, size_t size) {
    if (!mayTouch(address, size, "flashWrite")) return false;
    Cut cut = cutAt(writeOp(address, size));
    if (cut == Cut::Before) powerGone();
    size_t done = cut == Cut::Halfway ? size / 2 / 4 * 4 : size;
    for (size_t i = 0; i < done; i++) byteAt(address + static_cast<uint32_t>(i)) &= data[i];  // NOR: bits 1 to 0
    if (cut != Cut::No) powerGone();
    return true;
}

bool backend::readFlash(uint32_t address, uint8_t* data, size_t size) {
    if (address + size > flash_layout::kChipBytes) return false;
    for (size_t i = 0; i < size; i++) data[i] = byteAt(address + static_cast<uint32_t>(i));
    return true;
}

#endif
