// This bench build's board and network mode in the flasher's terms, and the
// pins its rules refuse, for the tests that hold the sketch to them.
#pragma once

#include <string>
#include <vector>

#include "bench.h"
#include "engine/firmware/pin_rules.h"

#ifndef KORVA_LAN_SPI_CS
#define KORVA_LAN_SPI_CS -1
#define KORVA_LAN_SPI_SCK -1
#define KORVA_LAN_SPI_MISO -1
#define KORVA_LAN_SPI_MOSI -1
#define KORVA_LAN_SPI_RST -1
#endif

namespace refused {

inline const char* const kKeys[kUnitPinCount] = {"relay", "coin", "setup", "insert_led", "power_led", "bill"};

constexpr Board kBoard = kEsp32 ? Board::Esp32 : Board::Esp8266;
constexpr Network kNetwork = kLanBuild ? Network::W5500 : Network::WiFi;

inline constexpr PinProblem kKinds[] = {PinProblem::NotAGpio,  PinProblem::FlashChip,   PinProblem::BusLine,
                                        PinProblem::InputOnly, PinProblem::NoInterrupt, PinProblem::NoPullUp};

// No unit pins, and the header's W5500 pins, where the flasher's rules find
// the bus.
inline PinGpios headerPins() {
    PinGpios pins{};
    pins.fill(-1);
    const int lan[] = {KORVA_LAN_SPI_CS, KORVA_LAN_SPI_SCK, KORVA_LAN_SPI_MISO, KORVA_LAN_SPI_MOSI, KORVA_LAN_SPI_RST};
    for (size_t i = 0; i < 5; ++i) pins[kUnitPinCount + i] = lan[i];
    return pins;
}

struct Pin {
    PinProblem kind;
    size_t field;
    int gpio;
};

// For each kind of problem this build has, the first unit function and GPIO
// (in table order) the flasher refuses for it.
inline std::vector<Pin> firstRefusedOfEachKind() {
    const PinGpios lan = headerPins();
    std::vector<Pin> found;
    for (PinProblem kind : kKinds) {
        bool seen = false;
        for (size_t field = 0; field < kUnitPinCount && !seen; ++field)
            for (int gpio = 0; gpio <= 39 && !seen; ++gpio)
                if (pinVerdict(kBoard, kNetwork, pinFieldAt(field), gpio, lan).problem == kind) {
                    found.push_back({kind, field, gpio});
                    seen = true;
                }
    }
    return found;
}

// What the sketch's validation says of a set with this one refused pin:
// the per-pin reason, but for outputs on input-only pins the message main
// units know.
inline std::string sketchMessage(const Pin& pin) {
    if (pin.kind == PinProblem::InputOnly) return "output pin cannot use input-only GPIO";
    return std::string(kKeys[pin.field]) + " pin cannot use GPIO" + std::to_string(pin.gpio) + ": " +
           boardRefusesPin(static_cast<int>(pin.field), pin.gpio);
}

inline std::string where(const Pin& pin) {
    return std::string(kKeys[pin.field]) + " on GPIO" + std::to_string(pin.gpio);
}

}  // namespace refused
