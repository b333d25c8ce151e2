// The pins a unit can run on, as the worker checks them before the header is
// written: the chip's GPIOs and what each can do, the W5500 bus in LAN
// builds, the pins the unit cannot do without, and no pin used twice.
#include <gtest/gtest.h>

#include <string>

#include "engine/firmware/pin_rules.h"
#include "support/default_job.h"

namespace {

constexpr Board E8 = Board::Esp8266;
constexpr Board E32 = Board::Esp32;
constexpr Network WIFI = Network::WiFi;
constexpr Network LAN = Network::W5500;

std::string pinError(const FlashJob& job) { return checkPins(job.board, job.network, job.pins).err.text(); }

std::string describe(Board board, Network network, PinField field, const std::string& label) {
    return std::string(boardFacts(board).name) + " " + networkFacts(network).jobText + " " + pinRow(field).role +
           " = " + label;
}

}  // namespace

TEST(PinRules, DefaultsOfEveryBoardAndModeAreAccepted) {
    for (Board board : kBoards)
        for (Network network : kNetworks)
            EXPECT_EQ(pinError(defaultJob(board, network)), "") << describe(board, network, PinField::Relay, "-");
}

TEST(PinRules, TheWiFiDefaultsCollideWithTheBusInLanBuilds) {
    FlashJob esp8266 = defaultJob(E8, WIFI);
    esp8266.network = LAN;
    EXPECT_EQ(pinError(esp8266), "invalid relay pin: D5 (GPIO14) is the W5500 bus's SCK");
    FlashJob esp32 = defaultJob(E32, WIFI);
    esp32.network = LAN;
    EXPECT_EQ(pinError(esp32), "invalid insert LED pin: GPIO5 is the W5500 bus's CS");
}

TEST(PinRules, OneFieldMovedFromTheDefaults) {
    struct Case {
        Board board;
        Network network;
        PinField field;
        const char* label;
        const char* error;  // "" when the job is accepted
    };
    const Case cases[] = {
        // What the firmware would refuse at its first boot.
        {E8, WIFI, PinField::Relay, "GPIO6", "invalid relay pin: GPIO6 is wired to the flash chip"},
        {E32, WIFI, PinField::Relay, "GPIO11", "invalid relay pin: GPIO11 is wired to the flash chip"},
        {E8, WIFI, PinField::Relay, "Disabled", "invalid relay pin: Disabled, but the unit needs a relay pin"},
        {E8, WIFI, PinField::Coin, "none", "invalid coin pin: Disabled, but the unit needs a coin pin"},
        {E8, WIFI, PinField::Coin, "GPIO99", "invalid coin pin: GPIO99 is not a GPIO of the ESP8266"},
        {E8, WIFI, PinField::Coin, "GPIO17", "invalid coin pin: GPIO17 is not a GPIO of the ESP8266"},
        {E8, WIFI, PinField::Coin, "D9", "invalid coin pin: D9 (GPIO9) is wired to the flash chip"},
        {E32, WIFI, PinField::Coin, "GPIO40", "invalid coin pin: GPIO40 is not a GPIO of the ESP32"},
        {E32, WIFI, PinField::Bill, "GPIO20", "invalid bill pin: GPIO20 is not a GPIO of the ESP32"},
        {E32, WIFI, PinField::Bill, "24", "invalid bill pin: 24 (GPIO24) is not a GPIO of the ESP32"},
        {E32, WIFI, PinField::Bill, "GPIO28", "invalid bill pin: GPIO28 is not a GPIO of the ESP32"},
        {E32, WIFI, PinField::Bill, "GPIO-3", "invalid bill pin: GPIO-3 is not a GPIO of the ESP32"},
        {E8, WIFI, PinField::Coin, "D5", "invalid coin pin: D5 (GPIO14) is the relay pin too"},
        {E32, WIFI, PinField::Bill, "GPIO13", "invalid bill pin: GPIO13 is the coin pin too"},
        {E8, WIFI, PinField::PowerLed, "D3", "invalid power LED pin: D3 (GPIO0) is the insert LED pin too"},
        {E32, WIFI, PinField::Relay, "GPIO34", "invalid relay pin: GPIO34 is input only"},
        {E32, WIFI, PinField::InsertLed, "GPIO39", "invalid insert LED pin: GPIO39 is input only"},
        {E32, WIFI, PinField::PowerLed, "35", "invalid power LED pin: 35 (GPIO35) is input only"},
        {E8, WIFI, PinField::Coin, "D0", "invalid coin pin: D0 (GPIO16) has no interrupt for counting pulses"},
        {E8, LAN, PinField::Bill, "D0", "invalid bill pin: D0 (GPIO16) has no interrupt for counting pulses"},
        // ESP8266 LAN: the fixed bus D5/D6/D7, the job's CS (D8), RST when set.
        {E8, LAN, PinField::Relay, "D5", "invalid relay pin: D5 (GPIO14) is the W5500 bus's SCK"},
        {E8, LAN, PinField::Coin, "gpio 12", "invalid coin pin: GPIO12 is the W5500 bus's MISO"},
        {E8, LAN, PinField::InsertLed, "13", "invalid insert LED pin: 13 (GPIO13) is the W5500 bus's MOSI"},
        {E8, LAN, PinField::PowerLed, "D8", "invalid power LED pin: D8 (GPIO15) is the W5500 bus's CS"},
        {E8, LAN, PinField::Bill, "D5", "invalid bill pin: D5 (GPIO14) is the W5500 bus's SCK"},
        {E8, LAN, PinField::Bill, "RX", "invalid bill pin: expected integer"},
        {E8, LAN, PinField::Bill, "GPIO3", ""},
        {E8, LAN, PinField::LanRST, "D3", "invalid insert LED pin: D3 (GPIO0) is the W5500 bus's RST"},
        {E8, LAN, PinField::LanCS, "D0", ""},
        {E8, LAN, PinField::LanCS, "D5", "invalid LAN CS pin: D5 (GPIO14) is the W5500 bus's SCK"},
        {E8, LAN, PinField::LanCS, "GPIO7", "invalid LAN CS pin: GPIO7 is wired to the flash chip"},
        {E8, LAN, PinField::LanSCK, "D3",
         "invalid LAN SCK pin: D3 (GPIO0) cannot be SCK: the ESP8266's W5500 bus is fixed on D5/D6/D7"},
        {E8, LAN, PinField::LanMISO, "GPIO12", ""},
        {E8, LAN, PinField::LanMOSI, "Disabled",
         "invalid LAN MOSI pin: Disabled cannot be MOSI: the ESP8266's W5500 bus is fixed on D5/D6/D7"},
        // The same pins in a WiFi build are the unit's to use, and the W5500
        // pins are not checked beyond being readable.
        {E8, WIFI, PinField::Relay, "D5", ""},
        {E8, WIFI, PinField::PowerLed, "D8", ""},
        {E8, WIFI, PinField::LanSCK, "D3", ""},
        {E32, WIFI, PinField::LanCS, "GPIO6", ""},
        // ESP32 LAN: the job's four lines and RST when set.
        {E32, LAN, PinField::Relay, "GPIO18", "invalid relay pin: GPIO18 is the W5500 bus's SCK"},
        {E32, LAN, PinField::Coin, "GPIO19", "invalid coin pin: GPIO19 is the W5500 bus's MISO"},
        {E32, LAN, PinField::Bill, "23", "invalid bill pin: 23 (GPIO23) is the W5500 bus's MOSI"},
        {E32, LAN, PinField::InsertLed, "D5", "invalid insert LED pin: D5 (GPIO5) is the W5500 bus's CS"},
        {E32, LAN, PinField::LanRST, "GPIO13", "invalid coin pin: GPIO13 is the W5500 bus's RST"},
        {E32, LAN, PinField::LanRST, "GPIO27", ""},
        {E32, LAN, PinField::LanSCK, "GPIO14", ""},
        {E32, LAN, PinField::LanCS, "GPIO19", "invalid LAN CS pin: GPIO19 is the W5500 bus's MISO"},
        {E32, LAN, PinField::LanMOSI, "GPIO36", "invalid LAN MOSI pin: GPIO36 is input only"},
        {E32, LAN, PinField::LanMISO, "GPIO36", ""},
        {E32, LAN, PinField::LanCS, "GPIO40", "invalid LAN CS pin: GPIO40 is not a GPIO of the ESP32"},
        {E32, WIFI, PinField::InsertLed, "GPIO5", ""},
        // Setup buttons need a pull-up, in either mode.
        {E8, WIFI, PinField::Setup, "D8", "invalid setup pin: D8 (GPIO15) has no pull-up for the setup button"},
        {E8, WIFI, PinField::Setup, "D0", "invalid setup pin: D0 (GPIO16) has no pull-up for the setup button"},
        {E8, LAN, PinField::Setup, "GPIO16", "invalid setup pin: GPIO16 has no pull-up for the setup button"},
        {E8, WIFI, PinField::Setup, "D1", ""},
        {E8, WIFI, PinField::Setup, "Disabled", ""},
        {E32, WIFI, PinField::Setup, "GPIO34", "invalid setup pin: GPIO34 has no pull-up for the setup button"},
        {E32, LAN, PinField::Setup, "39", "invalid setup pin: 39 (GPIO39) has no pull-up for the setup button"},
        {E32, WIFI, PinField::Setup, "GPIO33", ""},
        // GPIO15 and 16 are fine for other functions, GPIO34 for a bill input.
        {E8, WIFI, PinField::Bill, "D8", ""},
        {E8, WIFI, PinField::PowerLed, "D0", ""},
        {E32, WIFI, PinField::Bill, "GPIO34", ""},
        // A label that cannot be read is reported before any of this.
        {E8, LAN, PinField::LanSCK, "DX", "invalid LAN SCK pin: expected integer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pinError(withPin(defaultJob(c.board, c.network), c.field, c.label)), c.error)
            << describe(c.board, c.network, c.field, c.label);
    }
}

// checkPins refuses a unit pin exactly where pinVerdict, the rule the
// firmware's copy is held to, has something against it: every unit function
// on GPIO 0 to 39, the other pins at their defaults but kept off its GPIO.
TEST(PinRules, AUnitPinIsRefusedExactlyWhereItsVerdictSaysSo) {
    for (Board board : kBoards) {
        for (Network network : kNetworks) {
            const FlashJob base = defaultJob(board, network);
            const PinGpios defaults = checkPins(board, network, base.pins).value;
            for (size_t f = 0; f < kUnitPinCount; ++f) {
                const PinField field = pinFieldAt(f);
                for (int64_t gpio = 0; gpio <= 39; ++gpio) {
                    FlashJob job = withPin(base, field, "GPIO" + std::to_string(gpio));
                    // Another unit pin on this GPIO moves to no pin, or, when it
                    // must have one, the test leaves this GPIO out for that field.
                    bool skip = false;
                    for (size_t o = 0; o < kUnitPinCount; ++o) {
                        if (o == f || defaults[o] != gpio) continue;
                        if (pinRow(pinFieldAt(o)).required) skip = true;
                        job.pins[o] = "Disabled";
                    }
                    if (skip) continue;
                    const PinVerdict verdict = pinVerdict(board, network, field, gpio, defaults);
                    const std::string err = pinError(job);
                    const std::string what = describe(board, network, field, job.pins[f]) + ": " + err;
                    if (verdict.problem == PinProblem::None) {
                        EXPECT_EQ(err, "") << what;
                    } else {
                        EXPECT_EQ(err, std::string("invalid ") + pinRow(field).role + " pin: GPIO" +
                                           std::to_string(gpio) + " " + problemText(verdict, board))
                            << what;
                    }
                }
            }
        }
    }
}
