// The worker's pin checks against the board: W5500 bus lines in LAN builds
// and setup buttons without pull-up, as errors of the header writer.
#include <gtest/gtest.h>

#include <string>

#include "engine/firmware/board_facts.h"
#include "engine/firmware/pins.h"

namespace {

// A job holding the defaults of the board and network mode.
FlashConfig defaults(const std::string& board, const std::string& lan) {
    FlashConfig cfg;
    cfg.Board = board;
    cfg.LAN = lan;
    for (size_t i = 0; i < kPinFieldCount; ++i)
        cfg.*kPinFieldFacts[i].member = defaultPin(i, boardKind(board), networkMode(lan));
    return cfg;
}

std::string headerError(const FlashConfig& cfg) { return renderFirmwareConfig(cfg).err.text(); }

}  // namespace

TEST(PinUse, DefaultsOfEveryBoardAndModeAreAccepted) {
    for (const char* board : {"esp8266", "esp32"})
        for (const char* lan : {"disabled", "w5500"}) EXPECT_EQ(headerError(defaults(board, lan)), "") << board << lan;
}

TEST(PinUse, TheWiFiDefaultsCollideWithTheBusInLanBuilds) {
    FlashConfig esp8266 = defaults("esp8266", "disabled");
    esp8266.LAN = "w5500";
    EXPECT_EQ(headerError(esp8266), "invalid relay pin: D5 (GPIO14) is the W5500 bus's SCK");
    FlashConfig esp32 = defaults("esp32", "disabled");
    esp32.LAN = "w5500";
    EXPECT_EQ(headerError(esp32), "invalid insert LED pin: GPIO5 is the W5500 bus's CS");
}

TEST(PinUse, OneFieldMovedFromTheDefaults) {
    struct Case {
        const char* board;
        const char* lan;
        size_t field;
        const char* label;
        const char* error;  // "" when the job is accepted
    };
    const Case cases[] = {
        // ESP8266 LAN: the fixed bus D5/D6/D7, the job's CS (D8), RST when set.
        {"esp8266", "w5500", kRelayField, "D5", "invalid relay pin: D5 (GPIO14) is the W5500 bus's SCK"},
        {"esp8266", "w5500", kCoinField, "gpio 12", "invalid coin pin: GPIO12 is the W5500 bus's MISO"},
        {"esp8266", "w5500", kInsertLedField, "13", "invalid insert LED pin: 13 (GPIO13) is the W5500 bus's MOSI"},
        {"esp8266", "w5500", kPowerLedField, "D8", "invalid power LED pin: D8 (GPIO15) is the W5500 bus's CS"},
        {"esp8266", "w5500", kBillField, "D5", "invalid bill pin: D5 (GPIO14) is the W5500 bus's SCK"},
        {"esp8266", "w5500", kBillField, "D0", ""},
        {"esp8266", "w5500", kLanRSTField, "D3", "invalid insert LED pin: D3 (GPIO0) is the W5500 bus's RST"},
        {"esp8266", "w5500", kLanCSField, "D0", ""},
        {"esp8266", "w5500", kLanCSField, "D5", "invalid LAN CS pin: D5 (GPIO14) is the W5500 bus's SCK"},
        {"esp8266", "w5500", kLanSCKField, "D3",
         "invalid LAN SCK pin: D3 (GPIO0) cannot be SCK: the ESP8266's W5500 bus is fixed on D5/D6/D7"},
        {"esp8266", "w5500", kLanMISOField, "GPIO12", ""},
        {"esp8266", "w5500", kLanMOSIField, "Disabled",
         "invalid LAN MOSI pin: Disabled cannot be MOSI: the ESP8266's W5500 bus is fixed on D5/D6/D7"},
        // The same pins in a WiFi build are the unit's to use.
        {"esp8266", "disabled", kRelayField, "D5", ""},
        {"esp8266", "disabled", kPowerLedField, "D8", ""},
        {"esp8266", "disabled", kLanSCKField, "D3", ""},
        // ESP32 LAN: the job's four lines and RST when set.
        {"esp32", "w5500", kRelayField, "GPIO18", "invalid relay pin: GPIO18 is the W5500 bus's SCK"},
        {"esp32", "w5500", kCoinField, "GPIO19", "invalid coin pin: GPIO19 is the W5500 bus's MISO"},
        {"esp32", "w5500", kBillField, "23", "invalid bill pin: 23 (GPIO23) is the W5500 bus's MOSI"},
        {"esp32", "w5500", kInsertLedField, "D5", "invalid insert LED pin: D5 (GPIO5) is the W5500 bus's CS"},
        {"esp32", "w5500", kLanRSTField, "GPIO13", "invalid coin pin: GPIO13 is the W5500 bus's RST"},
        {"esp32", "w5500", kLanRSTField, "GPIO27", ""},
        {"esp32", "w5500", kLanSCKField, "GPIO14", ""},
        {"esp32", "w5500", kLanCSField, "GPIO19", "invalid LAN CS pin: GPIO19 is the W5500 bus's MISO"},
        {"esp32", "disabled", kInsertLedField, "GPIO5", ""},
        // Setup buttons need a pull-up, in either mode.
        {"esp8266", "disabled", kSetupField, "D8", "invalid setup pin: D8 (GPIO15) has no pull-up for the setup button"},
        {"esp8266", "disabled", kSetupField, "D0", "invalid setup pin: D0 (GPIO16) has no pull-up for the setup button"},
        {"esp8266", "w5500", kSetupField, "GPIO16", "invalid setup pin: GPIO16 has no pull-up for the setup button"},
        {"esp8266", "disabled", kSetupField, "D1", ""},
        {"esp8266", "disabled", kSetupField, "Disabled", ""},
        {"esp32", "disabled", kSetupField, "GPIO34", "invalid setup pin: GPIO34 has no pull-up for the setup button"},
        {"esp32", "w5500", kSetupField, "39", "invalid setup pin: 39 (GPIO39) has no pull-up for the setup button"},
        {"esp32", "disabled", kSetupField, "GPIO33", ""},
        {"esp32", "disabled", kSetupField, "GPIO40", ""},
        // GPIO15 and 16 are fine for other functions, GPIO34 for a bill input.
        {"esp8266", "disabled", kBillField, "D8", ""},
        {"esp32", "disabled", kBillField, "GPIO34", ""},
        // A label that cannot be read is reported before any of this.
        {"esp8266", "w5500", kLanSCKField, "DX", "invalid LAN SCK pin: expected integer"},
    };
    for (const Case& c : cases) {
        FlashConfig cfg = defaults(c.board, c.lan);
        cfg.*kPinFieldFacts[c.field].member = c.label;
        EXPECT_EQ(headerError(cfg), c.error) << c.board << " " << c.lan << " " << kPinFieldFacts[c.field].role
                                             << " = " << c.label;
    }
}

TEST(PinUse, UnitPinsAreRefusedExactlyWhereTheBoardTableSaysSo) {
    // Every unit function on every GPIO, with the others kept clear of it.
    for (const char* board : {"esp8266", "esp32"}) {
        for (const char* lan : {"disabled", "w5500"}) {
            const FlashConfig base = defaults(board, lan);
            const LanPins bus = {15, 14, 12, 13, -1};
            const LanPins esp32Bus = {5, 18, 19, 23, -1};
            for (size_t field = 0; field < kUnitPinCount; ++field) {
                for (int64_t gpio = 0; gpio <= 39; ++gpio) {
                    FlashConfig cfg = base;
                    cfg.*kPinFieldFacts[field].member = "GPIO" + std::to_string(gpio);
                    PinVerdict verdict = unitPinVerdict(boardKind(board), networkMode(lan), field, gpio,
                                                        std::string(board) == "esp32" ? esp32Bus : bus);
                    std::string err = headerError(cfg);
                    std::string what = std::string(board) + " " + lan + " " + kPinFieldFacts[field].role +
                                       " GPIO" + std::to_string(gpio) + ": " + err;
                    EXPECT_EQ(err.find("bus's") != std::string::npos, verdict.use == PinUse::BusLine) << what;
                    EXPECT_EQ(err.find("no pull-up") != std::string::npos, verdict.use == PinUse::NoPullUp) << what;
                }
            }
        }
    }
}
