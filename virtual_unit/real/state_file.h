// The virtual unit's state file: what a board keeps when it is switched off.
// That is the flash image behind the EEPROM emulation (the firmware's 1024-byte
// settings store), the chip's factory MAC address, from which the firmware
// takes its chip id, and whatever else of flash the firmware wrote: raw
// sectors (the ESP8266's) and NVS blobs (the ESP32's) by their number or
// name, present only once written. A JSON object:
//   {"mac":"A4:CF:12:3B:9E:01","flash":"<2048 hexadecimal digits>",
//    "sectors":{"510":"<8192 hexadecimal digits>"},"blobs":{"korva_pulses":"<hexadecimal digits>"}}
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/error.h"

namespace vunit {

inline constexpr size_t kFlashBytes = 1024;
inline constexpr size_t kSectorBytes = 4096;
inline constexpr size_t kBlobBytesMax = 4096;

struct UnitState {
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, kFlashBytes> flash{};
    std::map<uint32_t, std::vector<uint8_t>> sectors;  // each kSectorBytes long
    std::map<std::string, std::vector<uint8_t>> blobs;
};

// A unit fresh from the factory: every flash byte 0xFF, and a MAC address of
// its own (Espressif's A4:CF:12 and three random bytes).
UnitState newUnitState();

// The state in a file's text. Anything but the object above, with a MAC of
// six bytes, a flash image of exactly 1024 bytes, sectors of 4096 bytes and
// blobs of at most 4096, is an error that says what is wrong. A file
// without sectors or blobs (one written before the firmware kept any) is a
// unit without them.
Result<UnitState> decodeUnitState(const std::string& text);
std::string encodeUnitState(const UnitState& state);

// Reads the state file; when there is none, makes a new unit and writes its
// file at once. A file that cannot be read or decoded is an error: it is
// never overwritten, since it may hold a unit's keys.
Result<UnitState> openUnitState(const std::string& path);

// Replaces the file's content in one step (a new file renamed over it), so a
// unit stopped at any moment leaves the old state or the new one. The file
// is its owner's alone (mode 0600): it holds the unit's keys and passwords.
Error saveUnitState(const std::string& path, const UnitState& state);

// "A4:CF:12:3B:9E:01"
std::string macText(const std::array<uint8_t, 6>& mac);

} // namespace vunit
