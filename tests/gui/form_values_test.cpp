// The form's meaning: board defaults, selections, and the job record built
// from the fields.
#include <gtest/gtest.h>

#include <string>

#include "engine/firmware/board_facts.h"
#include "gui/form_values.h"
#include "support/form_defaults.h"

namespace {

// The form holding the defaults of the board box's index, as gatherConfig
// would read it.
FormReading formWithDefaults(int boardIndex, int lanIndex) {
    FormReading form;
    form.boardIndex = boardIndex;
    form.lanIndex = lanIndex;
    form.port = "COM3";
    form.pins = pinsForBoard(boardIndex, lanIndex);
    return form;
}

FlashConfig withPortAndPaths(FlashConfig c, const std::string& lan) {
    c.Port = "COM3";
    c.LAN = lan;
    // The unit pins that sit on the W5500 bus have their own LAN defaults.
    if (lan == "w5500" && c.Board == "esp8266") {
        c.RelayPin = "D1";
        c.CoinPin = "D2";
    }
    if (lan == "w5500" && c.Board == "esp32") {
        c.InsertLedPin = "GPIO25";
        c.PowerLedPin = "GPIO26";
    }
    c.WorkDir = "W";
    c.LogPath = "L";
    c.StatusPath = "S";
    return c;
}

void expectSameJob(const FlashConfig& got, const FlashConfig& want, const std::string& what) {
    for (const FlashConfigField& f : kFlashConfigFields) EXPECT_EQ(got.*f.member, want.*f.member) << what << ": " << f.key;
}

}  // namespace

TEST(FormValues, SelectionsChooseBoardNetworkAndDefaults) {
    struct Case {
        int board, lan;
        FlashConfig expected;
    };
    const Case cases[] = {
        {0, 0, withPortAndPaths(esp8266FormDefaults(), "disabled")},
        {1, 1, withPortAndPaths(esp32FormDefaults(), "w5500")},
        {1, 0, withPortAndPaths(esp32FormDefaults(), "disabled")},
        {0, 1, withPortAndPaths(esp8266FormDefaults(), "w5500")},
        // No selection, or an index past the two items, is the first item.
        {-1, -1, withPortAndPaths(esp8266FormDefaults(), "disabled")},
        {2, 2, withPortAndPaths(esp8266FormDefaults(), "disabled")},
    };
    for (const Case& c : cases) {
        FlashConfig got = configFromForm(formWithDefaults(c.board, c.lan), "W", "L", "S");
        expectSameJob(got, c.expected, "board " + std::to_string(c.board) + ", lan " + std::to_string(c.lan));
    }
}

TEST(FormValues, EveryFieldReachesItsOwnJobField) {
    FormReading form;
    form.port = "com7";
    const char* texts[] = {"R", "C", "S", "I", "P", "B", "CS", "SCK", "MISO", "MOSI", "RST"};
    for (size_t i = 0; i < form.pins.size(); ++i) form.pins[i] = texts[i];
    FlashConfig got = configFromForm(form, "work", "log", "status");
    EXPECT_EQ(got.Port, "com7");  // case kept
    EXPECT_EQ(got.RelayPin, "R");
    EXPECT_EQ(got.CoinPin, "C");
    EXPECT_EQ(got.SetupPin, "S");
    EXPECT_EQ(got.InsertLedPin, "I");
    EXPECT_EQ(got.PowerLedPin, "P");
    EXPECT_EQ(got.BillPin, "B");
    EXPECT_EQ(got.LanCSPin, "CS");
    EXPECT_EQ(got.LanSCKPin, "SCK");
    EXPECT_EQ(got.LanMISOPin, "MISO");
    EXPECT_EQ(got.LanMOSIPin, "MOSI");
    EXPECT_EQ(got.LanRSTPin, "RST");
    EXPECT_EQ(got.WorkDir, "work");
    EXPECT_EQ(got.LogPath, "log");
    EXPECT_EQ(got.StatusPath, "status");
}

TEST(FormValues, NetworkChangesMoveOnlyDefaultsOffTheBus) {
    const PinTexts esp8266 = pinsForBoard(0, 0);
    const PinTexts esp8266Lan = pinsForBoard(0, 1);
    const PinTexts esp32 = pinsForBoard(1, 0);
    const PinTexts esp32Lan = pinsForBoard(1, 1);
    auto with = [](PinTexts pins, size_t field, const char* text) {
        pins[field] = text;
        return pins;
    };
    struct Case {
        const char* what;
        int board, lan;
        PinTexts current, expected;
    };
    const Case cases[] = {
        {"ESP8266 to W5500", 0, 1, esp8266, esp8266Lan},
        {"ESP8266 back to WiFi", 0, 0, esp8266Lan, esp8266},
        {"ESP32 to W5500", 1, 1, esp32, esp32Lan},
        {"ESP32 back to WiFi", 1, 0, esp32Lan, esp32},
        {"a typed relay stays", 0, 1, with(esp8266, kRelayField, "D0"), with(esp8266Lan, kRelayField, "D0")},
        {"a typed coin stays on the way back", 0, 0, with(esp8266Lan, kCoinField, "D5"),
         with(esp8266, kCoinField, "D5")},
        {"a default that no longer meets the bus stays", 1, 1, with(esp32, kLanCSField, "GPIO15"),
         with(with(esp32Lan, kLanCSField, "GPIO15"), kInsertLedField, "GPIO5")},
        {"the other board's defaults are typed texts", 1, 1, esp8266, esp8266},
    };
    for (const Case& c : cases) EXPECT_EQ(pinsForNetwork(c.board, c.lan, c.current), c.expected) << c.what;
    // The LAN defaults: ESP8266 relay D1 and coin D2, ESP32 insert LED
    // GPIO25 and power LED GPIO26; every other field as on WiFi.
    EXPECT_EQ(esp8266Lan, with(with(esp8266, kRelayField, "D1"), kCoinField, "D2"));
    EXPECT_EQ(esp32Lan, with(with(esp32, kInsertLedField, "GPIO25"), kPowerLedField, "GPIO26"));
}

TEST(FormValues, BlankPorts) {
    for (const char* port : {"", " ", "\t \t"}) EXPECT_TRUE(isBlankPort(port)) << "'" << port << "'";
    for (const char* port : {"COM3", " com7 ", "x"}) EXPECT_FALSE(isBlankPort(port)) << "'" << port << "'";
}
