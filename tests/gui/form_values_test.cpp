// The form's meaning: board defaults, selections, and the job built from
// the fields.
#include <gtest/gtest.h>

#include <string>

#include "gui/form_values.h"
#include "support/default_job.h"

namespace {

// The form holding the defaults of the board box's index, as gatherJob
// would read it.
FormReading formWithDefaults(int boardIndex, int lanIndex) {
    // Sets the fields the tests depend on by hand, with no window involved. The pins come from the
    // same two indices as the selections, so the reading is consistent even for an index like -1.
    FormReading form;
    form.boardIndex = boardIndex;
    form.lanIndex = lanIndex;
    form.port = "COM3";
    form.pins = pinsForBoard(boardIndex, lanIndex);
    return form;
}

// PinLabels is indexed by PinField, so these positions let a test change one pin by name. The
// literal lists below rely on the same order, with the relay first and the W5500 reset last.
constexpr size_t kRelay = static_cast<size_t>(PinField::Relay);
constexpr size_t kCoin = static_cast<size_t>(PinField::Coin);
constexpr size_t kInsertLed = static_cast<size_t>(PinField::InsertLed);
constexpr size_t kPowerLed = static_cast<size_t>(PinField::PowerLed);
constexpr size_t kLanCS = static_cast<size_t>(PinField::LanCS);

}  // namespace

TEST(FormValues, SelectionsChooseBoardNetworkAndDefaults) {
    struct Case {
        int board, lan;
        Board expectedBoard;
        Network expectedNetwork;
    };
    const Case cases[] = {
        {0, 0, Board::Esp8266, Network::WiFi},
        {1, 1, Board::Esp32, Network::W5500},
        {1, 0, Board::Esp32, Network::WiFi},
        {0, 1, Board::Esp8266, Network::W5500},
        // No selection, or an index past the two items, is the first item.
        {-1, -1, Board::Esp8266, Network::WiFi},
        {2, 2, Board::Esp8266, Network::WiFi},
    };
    // One workspace serves all cases, because jobFromForm is expected to carry it into the job
    // unchanged. The checks on dir and statusFile below prove that for every pair of selections.
    const Workspace ws = workspaceAt("W", "A");
    for (const Case& c : cases) {
        const std::string what = "board " + std::to_string(c.board) + ", lan " + std::to_string(c.lan);
        FlashJob got = jobFromForm(formWithDefaults(c.board, c.lan), ws);
        EXPECT_EQ(got.board, c.expectedBoard) << what;
        EXPECT_EQ(got.network, c.expectedNetwork) << what;
        EXPECT_EQ(got.port, "COM3") << what;
        // The pins pass through pinsForBoard and then jobFromForm, and must equal defaultPins for
        // the resolved board and network. For the pair 2, 2 this means pinsForBoard has to fall
        // back to the first items just as jobFromForm does, or the job would name one board and
        // carry the pins of another.
        EXPECT_EQ(got.pins, defaultPins(c.expectedBoard, c.expectedNetwork)) << what;
        EXPECT_EQ(got.workspace.dir, "W") << what;
        EXPECT_EQ(got.workspace.statusFile, ws.statusFile) << what;
    }
    // The defaults as the form offers them.
    EXPECT_EQ(pinsForBoard(0, 0), (PinLabels{"D5", "D6", "Disabled", "D3", "D4", "Disabled", "D8", "D5", "D6", "D7",
                                             "Disabled"}));
    // GPIO5 stands here for both the insert LED and the W5500 CS, and GPIO18 for both the power
    // LED and SCK. On WiFi the bus is unused, so the overlap is allowed; choosing W5500 is what
    // makes these two LEDs move.
    EXPECT_EQ(pinsForBoard(1, 0), (PinLabels{"GPIO12", "GPIO13", "GPIO4", "GPIO5", "GPIO18", "GPIO16", "GPIO5",
                                             "GPIO18", "GPIO19", "GPIO23", "Disabled"}));
}

TEST(FormValues, EveryFieldReachesItsOwnJobField) {
    FormReading form;
    form.port = "com7";
    // Eleven different texts, none of them a real pin name, so two swapped fields would show up
    // and a lookup that replaced unknown names would fail.
    const PinLabels texts = {"R", "C", "S", "I", "P", "B", "CS", "SCK", "MISO", "MOSI", "RST"};
    form.pins = texts;
    FlashJob got = jobFromForm(form, workspaceAt("work", ""));
    EXPECT_EQ(got.port, "com7");  // case kept
    EXPECT_EQ(got.pins, texts);
    EXPECT_EQ(got.workspace.dir, "work");
}

TEST(FormValues, TheW5500GroupIsTheTitleTheLabelsAndTheFields) {
    // Comparing vectors checks the order as well as the names: the title, then the five labels,
    // then the five fields in the same sequence.
    EXPECT_EQ(w5500Group(), (std::vector<std::string>{"lanTitle", "lbl_lancs", "lbl_lansck", "lbl_lanmiso",
                                                      "lbl_lanmosi", "lbl_lanrst", "lancs", "lansck", "lanmiso",
                                                      "lanmosi", "lanrst"}));
}

TEST(FormValues, NetworkChangesMoveOnlyDefaultsOffTheBus) {
    const PinLabels esp8266 = pinsForBoard(0, 0);
    const PinLabels esp8266Lan = pinsForBoard(0, 1);
    const PinLabels esp32 = pinsForBoard(1, 0);
    const PinLabels esp32Lan = pinsForBoard(1, 1);
    // Takes the labels by value and returns the changed copy, so calls can be nested and the four
    // base sets stay untouched for the other cases.
    auto with = [](PinLabels pins, size_t field, const char* text) {
        pins[field] = text;
        return pins;
    };
    struct Case {
        const char* what;
        int board, lan;
        PinLabels current, expected;
    };
    // A field moves only if it holds the default of the network being left. With CS typed as
    // GPIO15, the insert LED's GPIO5 no longer clashes and stays, while the power LED still meets
    // SCK on GPIO18 and moves to GPIO26. On the way back to WiFi a typed coin D5 stays, even
    // though the relay returns to D5 as well. ESP8266 names under ESP32 match no ESP32 default, so
    // nothing moves.
    const Case cases[] = {
        {"ESP8266 to W5500", 0, 1, esp8266, esp8266Lan},
        {"ESP8266 back to WiFi", 0, 0, esp8266Lan, esp8266},
        {"ESP32 to W5500", 1, 1, esp32, esp32Lan},
        {"ESP32 back to WiFi", 1, 0, esp32Lan, esp32},
        {"a typed relay stays", 0, 1, with(esp8266, kRelay, "D0"), with(esp8266Lan, kRelay, "D0")},
        {"a typed coin stays on the way back", 0, 0, with(esp8266Lan, kCoin, "D5"),
         with(esp8266, kCoin, "D5")},
        {"a default that no longer meets the bus stays", 1, 1, with(esp32, kLanCS, "GPIO15"),
         with(with(esp32Lan, kLanCS, "GPIO15"), kInsertLed, "GPIO5")},
        {"the other board's defaults are typed texts", 1, 1, esp8266, esp8266},
    };
    // The lan index is the network just chosen, and the texts are those from before the change;
    // the previous network is not passed in.
    for (const Case& c : cases) EXPECT_EQ(pinsForNetwork(c.board, c.lan, c.current), c.expected) << c.what;
    // The LAN defaults: ESP8266 relay D1 and coin D2, ESP32 insert LED
    // GPIO25 and power LED GPIO26; every other field as on WiFi.
    EXPECT_EQ(esp8266Lan, with(with(esp8266, kRelay, "D1"), kCoin, "D2"));
    EXPECT_EQ(esp32Lan, with(with(esp32, kInsertLed, "GPIO25"), kPowerLed, "GPIO26"));
}

TEST(FormValues, BlankPorts) {
    // Spaces and tabs alone count as blank, but blanks around a name do not make it blank: " com7
    // " is still a port.
    for (const char* port : {"", " ", "\t \t"}) EXPECT_TRUE(isBlankPort(port)) << "'" << port << "'";
    for (const char* port : {"COM3", " com7 ", "x"}) EXPECT_FALSE(isBlankPort(port)) << "'" << port << "'";
}
