// What the two boards are, in one place: the pins each field of a job starts
// on per board and network mode, the W5500 bus lines, and the pins on which a
// setup button has no pull-up. The worker's pin checks and the form's
// defaults read them here; the sketch and the console script carry their own
// copies, which their tests hold to the verdicts of this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/job_files.h"

enum class BoardKind { Esp8266, Esp32 };
enum class NetworkMode { WiFi, W5500 };

// "esp32" is the ESP32 board; any other text is built as the ESP8266.
BoardKind boardKind(const std::string& board);
// Exactly "w5500" is the W5500 build; any other text WiFi only.
NetworkMode networkMode(const std::string& lan);

// The eleven pin fields of a job, in the order they are mapped and checked:
// the six unit pins, then the five W5500 pins.
enum PinFieldIndex : size_t {
    kRelayField,
    kCoinField,
    kSetupField,
    kInsertLedField,
    kPowerLedField,
    kBillField,
    kLanCSField,
    kLanSCKField,
    kLanMISOField,
    kLanMOSIField,
    kLanRSTField,
};
inline constexpr size_t kPinFieldCount = 11;
inline constexpr size_t kUnitPinCount = 6;

struct PinFieldFacts {
    const char* role;  // as messages name it: "relay", "insert LED", "LAN CS"
    std::string FlashConfig::*member;
    // Defaults per board, WiFi only and W5500. A unit pin's W5500 default
    // differs only where its WiFi default sits on that board's bus.
    const char* esp8266WiFi;
    const char* esp8266Lan;
    const char* esp32WiFi;
    const char* esp32Lan;
};
extern const std::array<PinFieldFacts, kPinFieldCount> kPinFieldFacts;

const char* defaultPin(size_t field, BoardKind board, NetworkMode mode);

// One line of the W5500 bus: its name ("SCK") and the GPIO it runs on.
struct BusLine {
    const char* name;
    int64_t gpio;
};

// The ESP8266's hardware SPI, where its W5500 bus always runs: SCK GPIO14
// (D5), MISO GPIO12 (D6), MOSI GPIO13 (D7), in the order of the job's fields.
struct FixedBusLine {
    const char* name;
    int64_t gpio;
    const char* label;
};
extern const std::array<FixedBusLine, 3> kEsp8266FixedBus;

// The W5500 pins of a job as GPIO numbers, in field order CS, SCK, MISO,
// MOSI, RST (-1 for no pin).
using LanPins = std::array<int64_t, 5>;

// The lines the W5500 occupies: on the ESP8266 the fixed SCK, MISO and MOSI
// and the job's CS; on the ESP32 the job's CS, SCK, MISO and MOSI. RST joins
// on both boards when it is set. Lines without a pin are left out.
std::vector<BusLine> w5500Bus(BoardKind board, const LanPins& lan);

// False for the pins whose input has no pull-up a setup button can rely
// on: ESP8266 GPIO15 (pulled down on the boards) and GPIO16 (no internal
// pull-up); ESP32 GPIO34 to 39 (input only, no pull-ups).
bool setupPinHasPullUp(BoardKind board, int64_t gpio);

// Why a unit pin cannot serve its function on this board and network mode,
// as far as this table knows: usable, a W5500 bus line (busLine names it), or
// a setup button without pull-up. Other limits of the chip are not here.
enum class PinUse { Usable, BusLine, NoPullUp };
struct PinVerdict {
    PinUse use = PinUse::Usable;
    const char* busLine = nullptr;
};
PinVerdict unitPinVerdict(BoardKind board, NetworkMode mode, size_t field, int64_t gpio, const LanPins& lan);
