#include "engine/firmware/board_facts.h"

// ESP8266: relay and coin move off SCK (D5) and MISO (D6) in LAN builds.
// ESP32: the insert and power LEDs move off CS (GPIO5) and SCK (GPIO18).
const std::array<PinFieldFacts, kPinFieldCount> kPinFieldFacts = {{
    {"relay", &FlashConfig::RelayPin, "D5", "D1", "GPIO12", "GPIO12"},
    {"coin", &FlashConfig::CoinPin, "D6", "D2", "GPIO13", "GPIO13"},
    {"setup", &FlashConfig::SetupPin, "Disabled", "Disabled", "GPIO4", "GPIO4"},
    {"insert LED", &FlashConfig::InsertLedPin, "D3", "D3", "GPIO5", "GPIO25"},
    {"power LED", &FlashConfig::PowerLedPin, "D4", "D4", "GPIO18", "GPIO26"},
    {"bill", &FlashConfig::BillPin, "Disabled", "Disabled", "GPIO16", "GPIO16"},
    {"LAN CS", &FlashConfig::LanCSPin, "D8", "D8", "GPIO5", "GPIO5"},
    {"LAN SCK", &FlashConfig::LanSCKPin, "D5", "D5", "GPIO18", "GPIO18"},
    {"LAN MISO", &FlashConfig::LanMISOPin, "D6", "D6", "GPIO19", "GPIO19"},
    {"LAN MOSI", &FlashConfig::LanMOSIPin, "D7", "D7", "GPIO23", "GPIO23"},
    {"LAN RST", &FlashConfig::LanRSTPin, "Disabled", "Disabled", "Disabled", "Disabled"},
}};

const std::array<FixedBusLine, 3> kEsp8266FixedBus = {{
    {"SCK", 14, "D5"},
    {"MISO", 12, "D6"},
    {"MOSI", 13, "D7"},
}};

BoardKind boardKind(const std::string& board) { return board == "esp32" ? BoardKind::Esp32 : BoardKind::Esp8266; }

NetworkMode networkMode(const std::string& lan) { return lan == "w5500" ? NetworkMode::W5500 : NetworkMode::WiFi; }

const char* defaultPin(size_t field, BoardKind board, NetworkMode mode) {
    const PinFieldFacts& f = kPinFieldFacts.at(field);
    const bool lan = mode == NetworkMode::W5500;
    if (board == BoardKind::Esp32) return lan ? f.esp32Lan : f.esp32WiFi;
    return lan ? f.esp8266Lan : f.esp8266WiFi;
}

std::vector<BusLine> w5500Bus(BoardKind board, const LanPins& lan) {
    enum { CS, SCK, MISO, MOSI, RST };
    std::vector<BusLine> bus;
    if (board == BoardKind::Esp8266) {
        for (const FixedBusLine& line : kEsp8266FixedBus) bus.push_back({line.name, line.gpio});
    } else {
        bus.push_back({"SCK", lan[SCK]});
        bus.push_back({"MISO", lan[MISO]});
        bus.push_back({"MOSI", lan[MOSI]});
    }
    bus.push_back({"CS", lan[CS]});
    bus.push_back({"RST", lan[RST]});
    std::vector<BusLine> set;
    for (const BusLine& line : bus)
        if (line.gpio != -1) set.push_back(line);
    return set;
}

bool setupPinHasPullUp(BoardKind board, int64_t gpio) {
    if (board == BoardKind::Esp32) return gpio < 34 || gpio > 39;
    return gpio != 15 && gpio != 16;
}

PinVerdict unitPinVerdict(BoardKind board, NetworkMode mode, size_t field, int64_t gpio, const LanPins& lan) {
    if (gpio == -1) return {};
    if (mode == NetworkMode::W5500) {
        for (const BusLine& line : w5500Bus(board, lan))
            if (line.gpio == gpio) return {PinUse::BusLine, line.name};
    }
    if (field == kSetupField && !setupPinHasPullUp(board, gpio)) return {PinUse::NoPullUp, nullptr};
    return {};
}
