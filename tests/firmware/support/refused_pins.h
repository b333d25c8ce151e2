// This bench build's board and network mode in the flasher's terms, and the
// pins its rules refuse, for the tests that hold the sketch to them.
#pragma once

#include <optional>
#include <string>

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
    size_t field;
    int gpio;
};

// The first unit function and GPIO (in table order) the flasher refuses for
// this kind of problem in this build; none when the build has no such pin.
inline std::optional<Pin> firstRefused(PinProblem kind) {
    const PinGpios lan = headerPins();
    for (size_t field = 0; field < kUnitPinCount; ++field)
        for (int gpio = 0; gpio <= 39; ++gpio)
            if (pinVerdict(kBoard, kNetwork, pinFieldAt(field), gpio, lan).problem == kind) return Pin{field, gpio};
    return std::nullopt;
}

inline std::string where(const Pin& pin) { return std::string(kKeys[pin.field]) + " on GPIO" + std::to_string(pin.gpio); }

}  // namespace refused
