// Which pins a unit can run on: the rules the worker checks before it writes
// the firmware's header, and that the firmware itself applies to its
// compiled-in pins at boot and to every pin assignment. A job the worker
// accepts is one the firmware accepts, and the other way round.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "engine/firmware/boards.h"
#include "engine/firmware/pin_table.h"

// Why one pin cannot serve its field, in the order the checks ask.
enum class PinProblem : uint8_t {
    None,
    NotAGpio,     // the chip has no such GPIO
    FlashChip,    // wired to the flash chip: the chip stops when it is used
    BusLine,      // a line of the W5500 bus (LAN builds)
    InputOnly,    // an output on a GPIO without output driver
    NoInterrupt,  // a pulse input on a GPIO without edge interrupt
    NoPullUp,     // a setup button on a GPIO without pull-up
};

struct PinVerdict {
    PinProblem problem = PinProblem::None;
    const char* busLine = nullptr;  // BusLine: the line's name
};

// One line of the W5500 bus: its name ("SCK") and the GPIO it runs on.
struct BusLine {
    const char* name;
    int64_t gpio;
};

// The lines the W5500 occupies with the job's pins: on the ESP8266 the fixed
// SCK, MISO and MOSI and the job's CS; on the ESP32 the job's CS, SCK, MISO
// and MOSI. RST joins on both boards when it is set. Lines without a pin are
// left out.
std::vector<BusLine> w5500Bus(Board board, const PinGpios& pins);

// What stands against the GPIO for the field on its own: the chip's GPIOs and
// what each can do, and in W5500 builds, for a unit pin, the bus lines. -1
// (no pin) passes here; whether a field may be without pin is a rule of the
// whole set (checkPins).
PinVerdict pinVerdict(Board board, Network network, PinField field, int64_t gpio, const PinGpios& pins);

// The words a message puts after the pin: "is wired to the flash chip".
std::string problemText(const PinVerdict& verdict, Board board);

// The job's pins as GPIO numbers, or the first reason the unit cannot run on
// them, as "invalid <role> pin: <why>":
//  1. each label must be readable ("invalid relay pin: EOF");
//  2. in W5500 builds the W5500 pins: on the ESP8266 SCK, MISO and MOSI on
//     the fixed D5/D6/D7, each a GPIO the chip has and can use for the line,
//     no two lines on one pin;
//  3. the unit pins: relay and coin set, each pin usable for its function
//     (pinVerdict), in field order;
//  4. no GPIO used for two unit functions.
// The W5500 pins are read in WiFi builds too, but not otherwise checked.
Result<PinGpios> checkPins(Board board, Network network, const PinLabels& labels);
