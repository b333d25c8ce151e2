/*
 * Turns what the form's boxes and fields hold into engine values: a board, a network mode, sets of
 * pin texts and finally a FlashJob. The two index lookups fall back to the first table row, so the
 * other functions can pass on a box's selection unchecked, -1 included. No state is kept here: pin
 * texts come in as arguments, and the new set goes back to the caller, who writes it to the
 * controls.
 */
#include "gui/form_values.h"

#include "common/text.h"
#include "engine/firmware/pin_labels.h"
#include "engine/firmware/pin_rules.h"

Board boardAt(int boardIndex) {
    if (boardIndex < 0 || static_cast<size_t>(boardIndex) >= kBoardFacts.size()) return kBoardFacts[0].board;
    return kBoardFacts[static_cast<size_t>(boardIndex)].board;
}

Network networkAt(int lanIndex) {
    if (lanIndex < 0 || static_cast<size_t>(lanIndex) >= kNetworkFacts.size()) return kNetworkFacts[0].network;
    return kNetworkFacts[static_cast<size_t>(lanIndex)].network;
}

std::vector<std::string> w5500Group() {
    std::vector<std::string> group = {"lanTitle"};
    for (const PinFieldRow& row : kPinTable)
        if (row.busLine) group.push_back(std::string("lbl_") + row.formName);
    for (const PinFieldRow& row : kPinTable)
        if (row.busLine) group.push_back(row.formName);
    return group;
}

namespace {

// Whether the text names a pin on one of the W5500 lines the form's fields
// describe. A field that cannot be read names no pin.
bool onW5500Bus(const std::string& text, Board board, const PinLabels& current) {
    Result<int64_t> gpio = pinToGPIO(text, board);
    // Unreadable bus fields become -1 below, so a text that itself gives -1 must stop here;
    // otherwise the two could compare equal and count as a shared pin.
    if (gpio.err || gpio.value == -1) return false;
    PinGpios pins{};
    for (size_t i = 0; i < kPinFieldCount; ++i) {
        Result<int64_t> n = pinToGPIO(current[i], board);
        pins[i] = n.err ? -1 : n.value;
    }
    for (const BusLine& line : w5500Bus(board, pins))
        if (line.gpio == gpio.value) return true;
    return false;
}

}  // namespace

PinLabels pinsForBoard(int boardIndex, int lanIndex) { return defaultPins(boardAt(boardIndex), networkAt(lanIndex)); }

PinLabels pinsForNetwork(int boardIndex, int lanIndex, const PinLabels& current) {
    const Board board = boardAt(boardIndex);
    const bool toLan = networkAt(lanIndex) == Network::W5500;
    PinLabels pins = current;
    for (size_t i = 0; i < kUnitPinCount; ++i) {
        const std::string wifi = defaultPin(pinFieldAt(i), board, Network::WiFi);
        const std::string lan = defaultPin(pinFieldAt(i), board, Network::W5500);
        if (wifi == lan) continue;
        // Both tests read current, not pins, so a field moved earlier in the loop cannot change
        // the answer for a later one. A WiFi default that is off the bus clashes with nothing and
        // stays.
        if (toLan && current[i] == wifi && onW5500Bus(current[i], board, current)) pins[i] = lan;
        if (!toLan && current[i] == lan) pins[i] = wifi;
    }
    return pins;
}

FlashJob jobFromForm(const FormReading& form, const Workspace& workspace) {
    FlashJob job;
    job.port = form.port;
    job.board = boardAt(form.boardIndex);
    job.network = networkAt(form.lanIndex);
    job.pins = form.pins;
    job.workspace = workspace;
    return job;
}

bool isBlankPort(const std::string& port) { return trimSpace(port).empty(); }
