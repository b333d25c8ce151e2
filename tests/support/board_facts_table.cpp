// Prints the pin table's defaults, the no-pin words and the verdict of every
// unit function on every GPIO as JSON, for the checks of the copies that
// cannot link the table (the console script's, in tests/script):
//   {"noPinWords": [...],
//    "defaults": {"esp8266": {"wifi": [11 labels], "lan": [...]}, ...},
//    "verdicts": [{"board", "lan", "field", "gpio", "use"}, ...]}
// with use "usable", "bus:<line>", "no-pull-up", "not-a-gpio", "flash-chip",
// "input-only" or "no-interrupt", for every unit function on GPIO 0 to 39,
// board and network mode, with the W5500 pins of the board's defaults.
#include <cstdio>
#include <string>

#include "engine/firmware/pin_labels.h"
#include "engine/firmware/pin_rules.h"

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string useText(const PinVerdict& v) {
    switch (v.problem) {
    case PinProblem::None: return "usable";
    case PinProblem::BusLine: return std::string("bus:") + v.busLine;
    case PinProblem::NoPullUp: return "no-pull-up";
    case PinProblem::NotAGpio: return "not-a-gpio";
    case PinProblem::FlashChip: return "flash-chip";
    case PinProblem::InputOnly: return "input-only";
    case PinProblem::NoInterrupt: return "no-interrupt";
    }
    return "";
}

}  // namespace

int main() {
    std::string out = "{\"noPinWords\": [";
    for (size_t i = 0; i < kNoPinWords.size(); ++i) out += (i ? ", " : "") + quoted(std::string(kNoPinWords[i]));
    out += "], \"defaults\": {";
    for (Board board : kBoards) {
        if (board != kBoards[0]) out += ", ";
        out += quoted(boardFacts(board).jobText) + ": {";
        for (Network network : kNetworks) {
            out += network == Network::WiFi ? "\"wifi\": [" : ", \"lan\": [";
            const PinLabels pins = defaultPins(board, network);
            for (size_t i = 0; i < kPinFieldCount; ++i) out += (i ? ", " : "") + quoted(pins[i]);
            out += "]";
        }
        out += "}";
    }
    out += "}, \"verdicts\": [";
    bool first = true;
    for (Board board : kBoards) {
        const PinGpios lanDefaults = checkPins(board, Network::W5500, defaultPins(board, Network::W5500)).value;
        for (Network network : kNetworks) {
            for (size_t field = 0; field < kUnitPinCount; ++field) {
                for (int64_t gpio = 0; gpio <= 39; ++gpio) {
                    PinVerdict v = pinVerdict(board, network, pinFieldAt(field), gpio, lanDefaults);
                    out += first ? "\n" : ",\n";
                    first = false;
                    out += "{\"board\": " + quoted(boardFacts(board).jobText) + ", \"lan\": " +
                           quoted(networkFacts(network).jobText) + ", \"field\": " + std::to_string(field) +
                           ", \"gpio\": " + std::to_string(gpio) + ", \"use\": " + quoted(useText(v)) + "}";
                }
            }
        }
    }
    out += "\n]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
