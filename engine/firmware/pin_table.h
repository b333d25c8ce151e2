// The pin fields of a job, one row each: the one place that says what a pin
// field is called in the job file, on the form and in the firmware's header,
// what it does on the unit, where it starts per board and network mode, and
// which rules its pin must pass. The job codec, the form, the header writer,
// the pin checks and the virtual unit's header tool all read this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/firmware/boards.h"

// The eleven pin fields, in the order of the job file, the form and the
// checks: the six unit pins, then the five W5500 pins.
enum class PinField : uint8_t {
    Relay,
    Coin,
    Setup,
    InsertLed,
    PowerLed,
    Bill,
    LanCS,
    LanSCK,
    LanMISO,
    LanMOSI,
    LanRST,
};
inline constexpr size_t kPinFieldCount = 11;
inline constexpr size_t kUnitPinCount = 6;

// What a pin does on the unit, which decides the GPIOs it can use.
enum class PinUse : uint8_t {
    Output,      // driven by the unit: relay, LEDs
    PulseInput,  // counted on an edge interrupt: coin, bill
    Button,      // read with the pull-up on: setup button
    BusOutput,   // a W5500 line the chip drives: CS, SCK, MOSI, RST
    BusInput,    // the W5500 line the chip reads: MISO
};

struct PinFieldRow {
    PinField field;
    const char* jobKey;        // the job file's key: "relay_pin"
    const char* formName;      // the form control's registry name: "relay"
    const char* formLabel;     // the form's label: "Relay"
    const char* role;          // in messages: "invalid relay pin: ..."
    const char* headerDefine;  // the firmware header's macro: "KORVA_RELAY_PIN"
    const char* unitKey;       // the firmware's pin-assignment key; null for the W5500 pins
    PinUse use;
    const char* busLine;       // the W5500 line it is ("CS"), or null for a unit pin
    bool required;             // the unit cannot work without it: relay, coin
    // Defaults per board and network mode ([board][network]). A unit pin's
    // W5500 default differs only where its WiFi default is on that board's bus.
    std::array<std::array<const char*, 2>, 2> defaults;
};

extern const std::array<PinFieldRow, kPinFieldCount> kPinTable;

inline const PinFieldRow& pinRow(PinField field) { return kPinTable[static_cast<size_t>(field)]; }
inline PinField pinFieldAt(size_t index) { return static_cast<PinField>(index); }
inline bool isUnitPin(PinField field) { return static_cast<size_t>(field) < kUnitPinCount; }

const char* defaultPin(PinField field, Board board, Network network);

// The pin labels of a job, as typed, in table order.
using PinLabels = std::array<std::string, kPinFieldCount>;
// The same pins as GPIO numbers; -1 is no pin.
using PinGpios = std::array<int64_t, kPinFieldCount>;

// A board's defaults for the network mode, as labels.
PinLabels defaultPins(Board board, Network network);
