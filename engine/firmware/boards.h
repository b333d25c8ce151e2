// The two boards and the two network modes, and what the flasher knows of
// each board in one table: its names, what the command-line tool builds it
// as, how its printed labels map, and which of its GPIOs can serve which
// function. Every part of the program that needs a board fact reads it here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class Board : uint8_t { Esp8266, Esp32 };
enum class Network : uint8_t { WiFi, W5500 };

inline constexpr std::array<Board, 2> kBoards = {Board::Esp8266, Board::Esp32};
inline constexpr std::array<Network, 2> kNetworks = {Network::WiFi, Network::W5500};

// A set of GPIO numbers 0 to 63, one bit each.
using GpioSet = uint64_t;
constexpr GpioSet gpioBit(int64_t gpio) { return gpio >= 0 && gpio < 64 ? GpioSet{1} << gpio : 0; }
constexpr GpioSet gpioRange(int from, int to) {
    GpioSet s = 0;
    for (int g = from; g <= to; ++g) s |= gpioBit(g);
    return s;
}
constexpr bool inSet(GpioSet set, int64_t gpio) { return (set & gpioBit(gpio)) != 0; }

// One line of a bus: its name ("SCK") and the GPIO it runs on.
struct FixedLine {
    const char* name;
    int64_t gpio;
    const char* label;  // the board's printed label for it
};

struct BoardFacts {
    Board board;
    const char* jobText;    // the job file's "board": "esp8266", "esp32"
    const char* name;       // in messages: "ESP8266"
    const char* modelName;  // the header's and the form's: "ESP8266 / WEMOS"
    const char* shortName;  // the header's KORVA_BOARD_SHORT
    const char* core;       // the board platform the tool installs
    const char* fqbn;       // the fully qualified board name it builds for
    // D0..D8 are the NodeMCU / WEMOS labels of this board; elsewhere a D
    // number is the GPIO number itself.
    bool dLabels;
    // The chip's GPIOs, and among them those the unit cannot use for a
    // given kind of function.
    GpioSet gpios;        // every GPIO the module brings out or has
    GpioSet flashChip;    // wired to the SPI flash: using one stops the chip
    GpioSet inputOnly;    // no output driver: never the relay, an LED or a bus output
    GpioSet noInterrupt;  // no edge interrupt: never a pulse input
    GpioSet noPullUp;     // no pull-up a setup button can rely on
    // The W5500's SCK, MISO and MOSI where the board's SPI is fixed (the
    // ESP8266's hardware SPI); empty names where the job gives them.
    std::array<FixedLine, 3> fixedBus;
    bool busIsFixed;
    // The FQBN with the board's upload speed option at 115200 baud, for a
    // second upload after one that failed at the default speed.
    const char* slowUploadFqbn;
    // The flash the build's layout takes: a chip with less cannot hold it.
    uint64_t flashBytes;
};

extern const std::array<BoardFacts, 2> kBoardFacts;

const BoardFacts& boardFacts(Board board);

// The network mode's job text ("disabled", "w5500") and form text.
struct NetworkFacts {
    Network network;
    const char* jobText;
    const char* formText;
};
extern const std::array<NetworkFacts, 2> kNetworkFacts;
const NetworkFacts& networkFacts(Network network);

// The board or network mode a job text names, exactly and case-sensitively.
std::optional<Board> boardFromJobText(std::string_view text);
std::optional<Network> networkFromJobText(std::string_view text);

// The NodeMCU / WEMOS labels D0 to D8 and the ESP8266 GPIO behind each.
inline constexpr std::array<int64_t, 9> kDLabelGpio = {16, 5, 4, 0, 2, 14, 12, 13, 15};
