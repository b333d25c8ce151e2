#include "engine/firmware/boards.h"

// The ESP8266 (ESP-12 module on a NodeMCU or WEMOS board): GPIO 0 to 16, of
// which 6 to 11 run the flash chip. GPIO16 (D0) is the RTC pin, without an
// edge interrupt or a pull-up; GPIO15 (D8) is pulled down on the boards for
// booting. Its SPI for the W5500 is the hardware SPI on D5/D6/D7.
//
// The ESP32 (WROOM-32 on a 38-pin board): GPIO 0 to 39 but for 20, 24 and 28
// to 31, which the chip lacks; 6 to 11 run the flash chip; 34 to 39 are
// inputs only, without pull-ups. Its W5500 bus takes the pins the job gives.
const std::array<BoardFacts, 2> kBoardFacts = {{
    {
        Board::Esp8266,
        "esp8266",
        "ESP8266",
        "ESP8266 / WEMOS",
        "ESP8266",
        "esp8266:esp8266",
        "esp8266:esp8266:nodemcuv2",
        true,
        gpioRange(0, 16),
        gpioRange(6, 11),
        0,
        gpioBit(16),
        gpioBit(15) | gpioBit(16),
        {{{"SCK", 14, "D5"}, {"MISO", 12, "D6"}, {"MOSI", 13, "D7"}}},
        true,
        "esp8266:esp8266:nodemcuv2:baud=115200",
        4u << 20,  // the NodeMCU's default layout, 4MB with 2MB for files
    },
    {
        Board::Esp32,
        "esp32",
        "ESP32",
        "ESP32 38-pin",
        "ESP32",
        "esp32:esp32",
        "esp32:esp32:esp32",
        false,
        gpioRange(0, 39) & ~(gpioBit(20) | gpioBit(24) | gpioRange(28, 31)),
        gpioRange(6, 11),
        gpioRange(34, 39),
        0,
        gpioRange(34, 39),
        {{{"", -1, ""}, {"", -1, ""}, {"", -1, ""}}},
        false,
        "esp32:esp32:esp32:UploadSpeed=115200",
        4u << 20,  // the default partition scheme, 4MB
    },
}};

const std::array<NetworkFacts, 2> kNetworkFacts = {{
    {Network::WiFi, "disabled", "WiFi Only"},
    {Network::W5500, "w5500", "W5500 SPI LAN"},
}};

const BoardFacts& boardFacts(Board board) { return kBoardFacts[static_cast<size_t>(board)]; }

const NetworkFacts& networkFacts(Network network) { return kNetworkFacts[static_cast<size_t>(network)]; }

std::optional<Board> boardFromJobText(std::string_view text) {
    for (const BoardFacts& b : kBoardFacts)
        if (text == b.jobText) return b.board;
    return std::nullopt;
}

std::optional<Network> networkFromJobText(std::string_view text) {
    for (const NetworkFacts& n : kNetworkFacts)
        if (text == n.jobText) return n.network;
    return std::nullopt;
}
