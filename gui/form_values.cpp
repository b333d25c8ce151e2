#include "gui/form_values.h"

#include "common/text.h"
#include "engine/firmware/board_facts.h"
#include "engine/firmware/pins.h"

const std::array<PinField, 11> kPinFields = {{
    {"relay", &FlashConfig::RelayPin},
    {"coin", &FlashConfig::CoinPin},
    {"setup", &FlashConfig::SetupPin},
    {"insert", &FlashConfig::InsertLedPin},
    {"power", &FlashConfig::PowerLedPin},
    {"bill", &FlashConfig::BillPin},
    {"lancs", &FlashConfig::LanCSPin},
    {"lansck", &FlashConfig::LanSCKPin},
    {"lanmiso", &FlashConfig::LanMISOPin},
    {"lanmosi", &FlashConfig::LanMOSIPin},
    {"lanrst", &FlashConfig::LanRSTPin},
}};

const std::array<const char*, 11> kW5500Group = {
    "lanTitle", "lbl_lancs", "lbl_lansck", "lbl_lanmiso", "lbl_lanmosi", "lbl_lanrst",
    "lancs",    "lansck",    "lanmiso",    "lanmosi",    "lanrst",
};

bool isEsp32Index(int boardIndex) { return boardIndex == 1; }
bool isW5500Index(int lanIndex) { return lanIndex == 1; }

namespace {

BoardKind boardOf(int boardIndex) { return isEsp32Index(boardIndex) ? BoardKind::Esp32 : BoardKind::Esp8266; }
NetworkMode modeOf(int lanIndex) { return isW5500Index(lanIndex) ? NetworkMode::W5500 : NetworkMode::WiFi; }

// Whether the text names a pin on one of the W5500 lines the form's fields
// describe. A field that cannot be read names no pin.
bool onW5500Bus(const std::string& text, int boardIndex, const PinTexts& current) {
    const std::string board = isEsp32Index(boardIndex) ? "esp32" : "esp8266";
    Result<int64_t> gpio = pinToGPIO(text, board);
    if (gpio.err || gpio.value == -1) return false;
    LanPins lan{};
    for (size_t i = 0; i < lan.size(); ++i) {
        Result<int64_t> n = pinToGPIO(current[kLanCSField + i], board);
        lan[i] = n.err ? -1 : n.value;
    }
    for (const BusLine& line : w5500Bus(boardOf(boardIndex), lan))
        if (line.gpio == gpio.value) return true;
    return false;
}

}  // namespace

const char* pinDefault(size_t field, int boardIndex, int lanIndex) {
    return defaultPin(field, boardOf(boardIndex), modeOf(lanIndex));
}

PinTexts pinsForBoard(int boardIndex, int lanIndex) {
    PinTexts pins;
    for (size_t i = 0; i < pins.size(); ++i) pins[i] = pinDefault(i, boardIndex, lanIndex);
    return pins;
}

PinTexts pinsForNetwork(int boardIndex, int lanIndex, const PinTexts& current) {
    const BoardKind board = boardOf(boardIndex);
    const bool toLan = isW5500Index(lanIndex);
    PinTexts pins = current;
    for (size_t i = 0; i < kUnitPinCount; ++i) {
        const std::string wifi = defaultPin(i, board, NetworkMode::WiFi);
        const std::string lan = defaultPin(i, board, NetworkMode::W5500);
        if (wifi == lan) continue;
        if (toLan && current[i] == wifi && onW5500Bus(current[i], boardIndex, current)) pins[i] = lan;
        if (!toLan && current[i] == lan) pins[i] = wifi;
    }
    return pins;
}

FlashConfig configFromForm(const FormReading& form, const std::string& workDir, const std::string& logPath,
                           const std::string& statusPath) {
    FlashConfig cfg;
    cfg.Port = form.port;
    cfg.Board = isEsp32Index(form.boardIndex) ? "esp32" : "esp8266";
    cfg.LAN = isW5500Index(form.lanIndex) ? "w5500" : "disabled";
    for (size_t i = 0; i < kPinFields.size(); ++i) cfg.*kPinFields[i].member = form.pins[i];
    cfg.WorkDir = workDir;
    cfg.LogPath = logPath;
    cfg.StatusPath = statusPath;
    return cfg;
}

bool isBlankPort(const std::string& port) { return trimSpace(port).empty(); }
