// Prints the board table's defaults and verdicts as JSON, for the checks of
// the copies that cannot link it (the console script's, in tests/script):
//   {"defaults": {"esp8266": {"wifi": [11 labels], "lan": [...]}, ...},
//    "verdicts": [{"board", "lan", "field", "gpio", "use"}, ...]}
// with use "usable", "bus:<line>" or "no-pull-up", for every unit function
// on GPIO 0 to 39 with the W5500 pins of the board's defaults.
#include <cstdio>
#include <string>

#include "engine/firmware/board_facts.h"
#include "engine/firmware/pins.h"

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string verdictText(const PinVerdict& v) {
    if (v.use == PinUse::BusLine) return std::string("bus:") + v.busLine;
    if (v.use == PinUse::NoPullUp) return "no-pull-up";
    return "usable";
}

}  // namespace

int main() {
    const char* boards[] = {"esp8266", "esp32"};
    std::string out = "{\"defaults\": {";
    for (const char* board : boards) {
        if (board != boards[0]) out += ", ";
        out += quoted(board) + ": {";
        for (NetworkMode mode : {NetworkMode::WiFi, NetworkMode::W5500}) {
            out += mode == NetworkMode::WiFi ? "\"wifi\": [" : ", \"lan\": [";
            for (size_t i = 0; i < kPinFieldCount; ++i)
                out += (i ? ", " : "") + quoted(defaultPin(i, boardKind(board), mode));
            out += "]";
        }
        out += "}";
    }
    out += "}, \"verdicts\": [";
    bool first = true;
    for (const char* board : boards) {
        LanPins lan{};
        for (size_t i = 0; i < lan.size(); ++i)
            lan[i] = pinToGPIO(defaultPin(kLanCSField + i, boardKind(board), NetworkMode::W5500), board).value;
        for (const char* mode : {"disabled", "w5500"}) {
            for (size_t field = 0; field < kUnitPinCount; ++field) {
                for (int64_t gpio = 0; gpio <= 39; ++gpio) {
                    PinVerdict v = unitPinVerdict(boardKind(board), networkMode(mode), field, gpio, lan);
                    out += first ? "\n" : ",\n";
                    first = false;
                    out += "{\"board\": " + quoted(board) + ", \"lan\": " + quoted(mode) +
                           ", \"field\": " + std::to_string(field) + ", \"gpio\": " + std::to_string(gpio) +
                           ", \"use\": " + quoted(verdictText(v)) + "}";
                }
            }
        }
    }
    out += "\n]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
