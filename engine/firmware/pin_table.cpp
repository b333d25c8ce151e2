#include "engine/firmware/pin_table.h"

namespace {
constexpr size_t E8 = static_cast<size_t>(Board::Esp8266);
constexpr size_t E32 = static_cast<size_t>(Board::Esp32);
constexpr size_t WIFI = static_cast<size_t>(Network::WiFi);
constexpr size_t LAN = static_cast<size_t>(Network::W5500);

// {ESP8266 WiFi, ESP8266 W5500}, {ESP32 WiFi, ESP32 W5500}
constexpr std::array<std::array<const char*, 2>, 2> defaults(const char* e8Wifi, const char* e8Lan,
                                                             const char* e32Wifi, const char* e32Lan) {
    std::array<std::array<const char*, 2>, 2> d{};
    d[E8][WIFI] = e8Wifi;
    d[E8][LAN] = e8Lan;
    d[E32][WIFI] = e32Wifi;
    d[E32][LAN] = e32Lan;
    return d;
}
}  // namespace

// ESP8266: relay and coin move off SCK (D5) and MISO (D6) in LAN builds.
// ESP32: the insert and power LEDs move off CS (GPIO5) and SCK (GPIO18).
const std::array<PinFieldRow, kPinFieldCount> kPinTable = {{
    {PinField::Relay, "relay_pin", "relay", "Relay", "relay", "KORVA_RELAY_PIN", "relay", PinUse::Output, nullptr,
     true, defaults("D5", "D1", "GPIO12", "GPIO12")},
    {PinField::Coin, "coin_pin", "coin", "Coin", "coin", "KORVA_PULSE_PIN", "coin", PinUse::PulseInput, nullptr, true,
     defaults("D6", "D2", "GPIO13", "GPIO13")},
    {PinField::Setup, "setup_pin", "setup", "Setup", "setup", "KORVA_SETUP_PIN", "setup", PinUse::Button, nullptr,
     false, defaults("Disabled", "Disabled", "GPIO4", "GPIO4")},
    {PinField::InsertLed, "insert_led_pin", "insert", "Ins LED", "insert LED", "KORVA_INSERT_LED_PIN", "insert_led",
     PinUse::Output, nullptr, false, defaults("D3", "D3", "GPIO5", "GPIO25")},
    {PinField::PowerLed, "power_led_pin", "power", "Pwr LED", "power LED", "KORVA_POWER_LED_PIN", "power_led",
     PinUse::Output, nullptr, false, defaults("D4", "D4", "GPIO18", "GPIO26")},
    {PinField::Bill, "bill_pin", "bill", "Bill", "bill", "KORVA_BILL_PIN", "bill", PinUse::PulseInput, nullptr, false,
     defaults("Disabled", "Disabled", "GPIO16", "GPIO16")},
    {PinField::LanCS, "lan_cs_pin", "lancs", "CS", "LAN CS", "KORVA_LAN_SPI_CS", nullptr, PinUse::BusOutput, "CS",
     false, defaults("D8", "D8", "GPIO5", "GPIO5")},
    {PinField::LanSCK, "lan_sck_pin", "lansck", "SCK", "LAN SCK", "KORVA_LAN_SPI_SCK", nullptr, PinUse::BusOutput,
     "SCK", false, defaults("D5", "D5", "GPIO18", "GPIO18")},
    {PinField::LanMISO, "lan_miso_pin", "lanmiso", "MISO", "LAN MISO", "KORVA_LAN_SPI_MISO", nullptr,
     PinUse::BusInput, "MISO", false, defaults("D6", "D6", "GPIO19", "GPIO19")},
    {PinField::LanMOSI, "lan_mosi_pin", "lanmosi", "MOSI", "LAN MOSI", "KORVA_LAN_SPI_MOSI", nullptr,
     PinUse::BusOutput, "MOSI", false, defaults("D7", "D7", "GPIO23", "GPIO23")},
    {PinField::LanRST, "lan_rst_pin", "lanrst", "RST", "LAN RST", "KORVA_LAN_SPI_RST", nullptr, PinUse::BusOutput,
     "RST", false, defaults("Disabled", "Disabled", "Disabled", "Disabled")},
}};

const char* defaultPin(PinField field, Board board, Network network) {
    return pinRow(field).defaults[static_cast<size_t>(board)][static_cast<size_t>(network)];
}

PinLabels defaultPins(Board board, Network network) {
    PinLabels pins;
    for (size_t i = 0; i < kPinFieldCount; ++i) pins[i] = defaultPin(pinFieldAt(i), board, network);
    return pins;
}
