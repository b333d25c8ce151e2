// Where things lie in the flash of the boards the flasher builds for, as
// both back ends model it.
//
// ESP8266: the NodeMCU board's default layout in the ESP8266 core 3.1.2,
// "4MB (FS:2MB OTA:~1019KB)" (eagle.flash.4m2m.ld): the sketch from 0, the
// free sketch space after it up to the file system at 2 MB, the file system
// up to the EEPROM sector, then the SDK's RF calibration and system
// parameters in the last four sectors. The sketch's size is this build's
// order of size.
//
// ESP32: NVS, the partition the EEPROM library and everything else of
// the kind writes to, is five 4 kB pages in the default partition table; a
// page holds 126 entries of 32 bytes, and one is erased each time the
// entries written fill one more page (NVS writes new entries and marks the
// old ones, and reclaims a page when it runs out of free ones).
#pragma once

#include <cstddef>
#include <cstdint>

namespace flash_layout {

constexpr uint32_t kSectorBytes = 4096;

// ESP8266
constexpr uint32_t kChipBytes = 4 * 1024 * 1024;
constexpr uint32_t kSketchBytes = 0x6A3C8;
constexpr uint32_t kFileSystemStart = 0x200000;
constexpr uint32_t kEepromSector = 0x3FB;
constexpr uint32_t kSystemStart = 0x3FC000;

inline constexpr uint32_t sketchEnd() { return (kSketchBytes + kSectorBytes - 1) / kSectorBytes * kSectorBytes; }
inline constexpr uint32_t freeSketchSpace() { return kFileSystemStart - sketchEnd(); }

// What a raw write or erase at address would destroy, or null for the free
// sketch space, which nothing else uses.
inline const char* ownerOf(uint32_t address) {
    if (address < sketchEnd()) return "the firmware itself";
    if (address < kFileSystemStart) return nullptr;
    if (address < kEepromSector * kSectorBytes) return "the file system";
    if (address < (kEepromSector + 1) * kSectorBytes) return "the settings (EEPROM) sector";
    if (address < kChipBytes) return "the SDK's RF calibration and system parameters";
    return "nothing: the address is past the end of the chip";
}

// ESP32
constexpr size_t kNvsEntryBytes = 32;
constexpr size_t kNvsEntriesPerPage = 126;

// NVS entries a blob of size bytes takes each time it is written: its data
// entry's header, the data, and the blob's index.
inline constexpr size_t nvsEntriesFor(size_t size) { return 2 + (size + kNvsEntryBytes - 1) / kNvsEntryBytes; }

}  // namespace flash_layout
