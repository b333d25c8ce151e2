#include "gui/form_values.h"

#include "common/text.h"

// Several defaults share a pin (ESP8266: relay and W5500 SCK on D5, coin and
// MISO on D6; ESP32: insert LED and CS on GPIO5, power LED and SCK on
// GPIO18). They are the defaults as shipped; the form does not flag them.
const std::array<PinField, 11> kPinFields = {{
    {"relay", &FlashConfig::RelayPin, "D5", "GPIO12"},
    {"coin", &FlashConfig::CoinPin, "D6", "GPIO13"},
    {"setup", &FlashConfig::SetupPin, "Disabled", "GPIO4"},
    {"insert", &FlashConfig::InsertLedPin, "D3", "GPIO5"},
    {"power", &FlashConfig::PowerLedPin, "D4", "GPIO18"},
    {"bill", &FlashConfig::BillPin, "Disabled", "GPIO16"},
    {"lancs", &FlashConfig::LanCSPin, "D8", "GPIO5"},
    {"lansck", &FlashConfig::LanSCKPin, "D5", "GPIO18"},
    {"lanmiso", &FlashConfig::LanMISOPin, "D6", "GPIO19"},
    {"lanmosi", &FlashConfig::LanMOSIPin, "D7", "GPIO23"},
    {"lanrst", &FlashConfig::LanRSTPin, "Disabled", "Disabled"},
}};

const std::array<const char*, 11> kW5500Group = {
    "lanTitle", "lbl_lancs", "lbl_lansck", "lbl_lanmiso", "lbl_lanmosi", "lbl_lanrst",
    "lancs",    "lansck",    "lanmiso",    "lanmosi",    "lanrst",
};

bool isEsp32Index(int boardIndex) { return boardIndex == 1; }
bool isW5500Index(int lanIndex) { return lanIndex == 1; }

const char* pinDefault(const PinField& field, int boardIndex) {
    return isEsp32Index(boardIndex) ? field.esp32Default : field.esp8266Default;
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
