// Prints the flasher's pin rules as JSON, for the checks of the copy that
// cannot link them (the console script's, in tests/script):
//   {"noPinWords": [...],
//    "fields": [{"role", "use", "required", "line"}, ...]        the 11 pin fields
//    "defaults": {"esp8266": {"wifi": [11 labels], "lan": [...]}, ...},
//    "fixedBus": {"esp8266": [{"line", "gpio", "label"}, ...], "esp32": []},
//    "problemTexts": {"esp8266": {"<use>": "<words>", ...}, ...},
//    "verdicts": [{"board", "lan", "field", "gpio", "use"}, ...],
//    "jobs": [{"board", "lan", "labels": [11], "message"}, ...]}
// A verdict's use is "usable", "bus:<line>", "no-pull-up", "not-a-gpio",
// "flash-chip", "input-only" or "no-interrupt": the verdict of every pin
// field on GPIO 0 to 39, board and network mode, with the W5500 pins of the
// board's defaults. The jobs are whole pin sets (some that meet each of the
// worker's messages, then each field on every GPIO from the defaults) and
// the worker's message for each ("" when it takes them).
#include <cstdio>
#include <string>
#include <vector>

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

const char* pinUseText(PinUse use) {
    switch (use) {
    case PinUse::Output: return "output";
    case PinUse::PulseInput: return "pulse-input";
    case PinUse::Button: return "button";
    case PinUse::BusOutput: return "bus-output";
    case PinUse::BusInput: return "bus-input";
    }
    return "";
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}

std::string labelList(const PinLabels& labels) {
    std::vector<std::string> items;
    for (const std::string& l : labels) items.push_back(quoted(l));
    return list(items);
}

// Pin sets that meet each of the worker's messages: the unit's required
// pins, a pin used twice, each kind of unusable pin, and the W5500's own
// rules.
struct Job {
    Board board;
    Network network;
    std::vector<std::pair<PinField, const char*>> changes;  // from the defaults
};

const Job kJobs[] = {
    {Board::Esp8266, Network::WiFi, {}},
    {Board::Esp8266, Network::WiFi, {{PinField::Relay, "Disabled"}}},
    {Board::Esp8266, Network::WiFi, {{PinField::Coin, "n/a"}}},
    {Board::Esp8266, Network::WiFi, {{PinField::Relay, "GPIO6"}}},
    {Board::Esp8266, Network::WiFi, {{PinField::Coin, "GPIO99"}}},
    {Board::Esp8266, Network::WiFi, {{PinField::Coin, "D5"}}},
    {Board::Esp8266, Network::WiFi, {{PinField::Bill, "D0"}}},
    {Board::Esp8266, Network::WiFi, {{PinField::Setup, "D8"}}},
    {Board::Esp8266, Network::W5500, {}},
    {Board::Esp8266, Network::W5500, {{PinField::Relay, "D5"}}},
    {Board::Esp8266, Network::W5500, {{PinField::LanSCK, "D1"}}},
    {Board::Esp8266, Network::W5500, {{PinField::LanCS, "D7"}}},
    {Board::Esp8266, Network::W5500, {{PinField::LanRST, "GPIO9"}}},
    {Board::Esp32, Network::WiFi, {}},
    {Board::Esp32, Network::WiFi, {{PinField::PowerLed, "GPIO35"}}},
    {Board::Esp32, Network::WiFi, {{PinField::Bill, "GPIO34"}}},
    {Board::Esp32, Network::WiFi, {{PinField::Setup, "GPIO36"}}},
    {Board::Esp32, Network::WiFi, {{PinField::Relay, "GPIO20"}}},
    {Board::Esp32, Network::WiFi, {{PinField::InsertLed, "D12"}}},
    {Board::Esp32, Network::W5500, {}},
    {Board::Esp32, Network::W5500, {{PinField::InsertLed, "GPIO5"}}},
    {Board::Esp32, Network::W5500, {{PinField::LanMOSI, "GPIO34"}}},
    {Board::Esp32, Network::W5500, {{PinField::LanMISO, "GPIO18"}}},
    {Board::Esp32, Network::W5500, {{PinField::LanRST, "GPIO11"}}},
};

}  // namespace

int main() {
    std::string out = "{\"noPinWords\": [";
    for (size_t i = 0; i < kNoPinWords.size(); ++i) out += (i ? ", " : "") + quoted(std::string(kNoPinWords[i]));
    out += "],\n\"fields\": [";
    for (size_t i = 0; i < kPinFieldCount; ++i) {
        const PinFieldRow& row = kPinTable[i];
        out += std::string(i ? ",\n" : "\n") + "{\"role\": " + quoted(row.role) + ", \"use\": " +
               quoted(pinUseText(row.use)) + ", \"required\": " + (row.required ? "true" : "false") +
               ", \"line\": " + quoted(row.busLine ? row.busLine : "") + "}";
    }
    out += "],\n\"defaults\": {";
    for (Board board : kBoards) {
        if (board != kBoards[0]) out += ", ";
        out += quoted(boardFacts(board).jobText) + ": {";
        for (Network network : kNetworks) {
            out += network == Network::WiFi ? "\"wifi\": " : ", \"lan\": ";
            out += labelList(defaultPins(board, network));
        }
        out += "}";
    }
    out += "},\n\"fixedBus\": {";
    for (Board board : kBoards) {
        const BoardFacts& facts = boardFacts(board);
        std::vector<std::string> lines;
        if (facts.busIsFixed)
            for (const FixedLine& line : facts.fixedBus)
                lines.push_back("{\"line\": " + quoted(line.name) + ", \"gpio\": " + std::to_string(line.gpio) +
                                ", \"label\": " + quoted(line.label) + "}");
        out += std::string(board != kBoards[0] ? ", " : "") + quoted(facts.jobText) + ": " + list(lines);
    }
    out += "},\n\"problemTexts\": {";
    for (Board board : kBoards) {
        std::vector<PinVerdict> kinds = {{PinProblem::NotAGpio}, {PinProblem::FlashChip}, {PinProblem::InputOnly},
                                         {PinProblem::NoInterrupt}, {PinProblem::NoPullUp}};
        for (const char* line : {"SCK", "MISO", "MOSI", "CS", "RST"}) kinds.push_back({PinProblem::BusLine, line});
        std::vector<std::string> texts;
        for (const PinVerdict& v : kinds) texts.push_back(quoted(useText(v)) + ": " + quoted(problemText(v, board)));
        std::string map = list(texts);
        map.front() = '{';
        map.back() = '}';
        out += std::string(board != kBoards[0] ? ", " : "") + quoted(boardFacts(board).jobText) + ": " + map;
    }
    out += "},\n\"verdicts\": [";
    bool first = true;
    for (Board board : kBoards) {
        const PinGpios lanDefaults = checkPins(board, Network::W5500, defaultPins(board, Network::W5500)).value;
        for (Network network : kNetworks) {
            for (size_t field = 0; field < kPinFieldCount; ++field) {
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
    out += "\n],\n\"jobs\": [";
    first = true;
    auto printJob = [&](Board board, Network network, const PinLabels& labels) {
        const Result<PinGpios> checked = checkPins(board, network, labels);
        out += std::string(first ? "\n" : ",\n") + "{\"board\": " + quoted(boardFacts(board).jobText) +
               ", \"lan\": " + quoted(networkFacts(network).jobText) + ", \"labels\": " + labelList(labels) +
               ", \"message\": " + quoted(checked.err ? checked.err.text() : "") + "}";
        first = false;
    };
    for (const Job& job : kJobs) {
        PinLabels labels = defaultPins(job.board, job.network);
        for (const auto& [field, label] : job.changes) labels[static_cast<size_t>(field)] = label;
        printJob(job.board, job.network, labels);
    }
    // Then every pin field moved to each of GPIO 0 to 39, or to no pin, from
    // the defaults.
    for (Board board : kBoards) {
        for (Network network : kNetworks) {
            for (size_t field = 0; field < kPinFieldCount; ++field) {
                for (int gpio = -1; gpio <= 39; ++gpio) {
                    PinLabels labels = defaultPins(board, network);
                    labels[field] = gpio == -1 ? "Disabled" : "GPIO" + std::to_string(gpio);
                    printJob(board, network, labels);
                }
            }
        }
    }
    out += "\n]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
