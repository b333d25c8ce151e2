#include "engine/firmware/pin_rules.h"

#include <string_view>

#include "engine/firmware/pin_labels.h"

namespace {

size_t at(PinField field) { return static_cast<size_t>(field); }

std::string errorPrefix(PinField field) { return std::string("invalid ") + pinRow(field).role + " pin: "; }

Error pinError(PinField field, const std::string& why) { return Error::wrap(errorPrefix(field), Error(why)); }

bool isOutput(PinUse use) { return use == PinUse::Output || use == PinUse::BusOutput; }

// The checks of one pin that need only the chip.
PinVerdict chipVerdict(const BoardFacts& facts, int64_t gpio) {
    if (!inSet(facts.gpios, gpio)) return {PinProblem::NotAGpio};
    if (inSet(facts.flashChip, gpio)) return {PinProblem::FlashChip};
    return {};
}

// The checks of one pin that need its function.
PinVerdict useVerdict(const BoardFacts& facts, PinField field, int64_t gpio) {
    const PinUse use = pinRow(field).use;
    if (isOutput(use) && inSet(facts.inputOnly, gpio)) return {PinProblem::InputOnly};
    if (use == PinUse::PulseInput && inSet(facts.noInterrupt, gpio)) return {PinProblem::NoInterrupt};
    if (use == PinUse::Button && inSet(facts.noPullUp, gpio)) return {PinProblem::NoPullUp};
    return {};
}

// "D5/D6/D7": the labels of a fixed bus.
std::string fixedBusLabels(const BoardFacts& facts) {
    std::string text;
    for (const FixedLine& line : facts.fixedBus) text += (text.empty() ? "" : "/") + std::string(line.label);
    return text;
}

// The W5500 pins of a LAN build. On the ESP8266 SCK, MISO and MOSI must name
// the fixed pins; every line must be a pin the chip can use for it; no two
// lines share a pin.
Error checkLanPins(Board board, const PinLabels& labels, const PinGpios& gpio) {
    const BoardFacts& facts = boardFacts(board);
    if (facts.busIsFixed) {
        const PinField fixedFields[] = {PinField::LanSCK, PinField::LanMISO, PinField::LanMOSI};
        for (size_t i = 0; i < facts.fixedBus.size(); ++i) {
            const PinField field = fixedFields[i];
            if (gpio[at(field)] == facts.fixedBus[i].gpio) continue;
            return pinError(field, pinText(labels[at(field)], gpio[at(field)]) + " cannot be " +
                                       facts.fixedBus[i].name + ": the " + facts.name + "'s W5500 bus is fixed on " +
                                       fixedBusLabels(facts));
        }
    }
    for (size_t i = kUnitPinCount; i < kPinFieldCount; ++i) {
        const PinField field = pinFieldAt(i);
        if (gpio[i] == -1) continue;
        PinVerdict v = chipVerdict(facts, gpio[i]);
        if (v.problem == PinProblem::None) v = useVerdict(facts, field, gpio[i]);
        if (v.problem != PinProblem::None)
            return pinError(field, pinText(labels[i], gpio[i]) + " " + problemText(v, board));
    }
    const std::vector<BusLine> bus = w5500Bus(board, gpio);
    for (size_t i = kUnitPinCount; i < kPinFieldCount; ++i) {
        const PinField field = pinFieldAt(i);
        if (gpio[i] == -1) continue;
        for (const BusLine& line : bus) {
            if (line.gpio != gpio[i] || std::string_view(line.name) == pinRow(field).busLine) continue;
            return pinError(field, pinText(labels[i], gpio[i]) + " is the W5500 bus's " + line.name);
        }
    }
    return Error();
}

}  // namespace

std::vector<BusLine> w5500Bus(Board board, const PinGpios& pins) {
    const BoardFacts& facts = boardFacts(board);
    std::vector<BusLine> bus;
    if (facts.busIsFixed) {
        for (const FixedLine& line : facts.fixedBus) bus.push_back({line.name, line.gpio});
    } else {
        for (PinField f : {PinField::LanSCK, PinField::LanMISO, PinField::LanMOSI})
            bus.push_back({pinRow(f).busLine, pins[at(f)]});
    }
    bus.push_back({"CS", pins[at(PinField::LanCS)]});
    bus.push_back({"RST", pins[at(PinField::LanRST)]});
    std::vector<BusLine> set;
    for (const BusLine& line : bus)
        if (line.gpio != -1) set.push_back(line);
    return set;
}

PinVerdict pinVerdict(Board board, Network network, PinField field, int64_t gpio, const PinGpios& pins) {
    if (gpio == -1) return {};
    const BoardFacts& facts = boardFacts(board);
    if (PinVerdict v = chipVerdict(facts, gpio); v.problem != PinProblem::None) return v;
    if (network == Network::W5500 && isUnitPin(field)) {
        for (const BusLine& line : w5500Bus(board, pins))
            if (line.gpio == gpio) return {PinProblem::BusLine, line.name};
    }
    return useVerdict(facts, field, gpio);
}

std::string problemText(const PinVerdict& verdict, Board board) {
    switch (verdict.problem) {
    case PinProblem::None: return "";
    case PinProblem::NotAGpio: return std::string("is not a GPIO of the ") + boardFacts(board).name;
    case PinProblem::FlashChip: return "is wired to the flash chip";
    case PinProblem::BusLine: return std::string("is the W5500 bus's ") + verdict.busLine;
    case PinProblem::InputOnly: return "is input only";
    case PinProblem::NoInterrupt: return "has no interrupt for counting pulses";
    case PinProblem::NoPullUp: return "has no pull-up for the setup button";
    }
    return "";
}

Result<PinGpios> checkPins(Board board, Network network, const PinLabels& labels) {
    Result<PinGpios> r;
    PinGpios& gpio = r.value;
    for (size_t i = 0; i < kPinFieldCount; ++i) {
        Result<int64_t> n = pinToGPIO(labels[i], board);
        if (n.err) {
            r.err = Error::wrap(errorPrefix(pinFieldAt(i)), n.err);
            return r;
        }
        gpio[i] = n.value;
    }
    if (network == Network::W5500) {
        if ((r.err = checkLanPins(board, labels, gpio))) return r;
    }
    for (size_t i = 0; i < kUnitPinCount; ++i) {
        const PinField field = pinFieldAt(i);
        if (gpio[i] == -1) {
            if (pinRow(field).required)
                r.err = pinError(field, std::string("Disabled, but the unit needs a ") + pinRow(field).role + " pin");
            if (r.err) return r;
            continue;
        }
        PinVerdict v = pinVerdict(board, network, field, gpio[i], gpio);
        if (v.problem != PinProblem::None) {
            r.err = pinError(field, pinText(labels[i], gpio[i]) + " " + problemText(v, board));
            return r;
        }
    }
    for (size_t i = 0; i < kUnitPinCount; ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (gpio[i] != gpio[j] || gpio[i] == -1) continue;
            r.err = pinError(pinFieldAt(i), pinText(labels[i], gpio[i]) + " is the " + pinRow(pinFieldAt(j)).role +
                                                " pin too");
            return r;
        }
    }
    return r;
}
