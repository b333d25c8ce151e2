// Board and network choices: the board's default pins, the W5500 group
// shown and hidden, and a selection change that only counts as such.
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

const std::vector<std::string> kEsp8266Pins = {"D5", "D6", "Disabled", "D3", "D4", "Disabled",
                                               "D8", "D5", "D6",       "D7", "Disabled"};
const std::vector<std::string> kEsp32Pins = {"GPIO12", "GPIO13", "GPIO4",  "GPIO5",  "GPIO18",  "GPIO16",
                                             "GPIO5",  "GPIO18", "GPIO19", "GPIO23", "Disabled"};
// With the W5500 the unit pins that sit on its bus move: ESP8266 relay D1
// and coin D2, ESP32 insert LED GPIO25 and power LED GPIO26.
const std::vector<std::string> kEsp8266LanPins = {"D1", "D2", "Disabled", "D3", "D4", "Disabled",
                                                  "D8", "D5", "D6",       "D7", "Disabled"};
const std::vector<std::string> kEsp32LanPins = {"GPIO12", "GPIO13", "GPIO4",  "GPIO25", "GPIO26",  "GPIO16",
                                                "GPIO5",  "GPIO18", "GPIO19", "GPIO23", "Disabled"};

}  // namespace

class FormWindow : public AppWindow {
protected:
    bool w5500Shown() const {
        for (FormControl c : kW5500GroupControls)
            if (!visible(c)) return false;
        return true;
    }
    bool w5500Hidden() const {
        for (FormControl c : kW5500GroupControls)
            if (visible(c)) return false;
        return true;
    }
    // Waits until the status line says text, then puts it back to something
    // else, so that the next wait sees a new write.
    void expectStatus(const std::string& want) {
        EXPECT_TRUE(statusBecomes(want)) << "status line: " << text(kStatusLine);
        typeInto(control(kStatusLine), "-");
    }
};

TEST_F(FormWindow, BoardAndNetworkChangesRewriteThePinsAndShowTheW5500Group) {
    open();
    ASSERT_TRUE(w5500Hidden());

    choose(control(kBoardBox), 1);
    expectStatus("Board selected");
    EXPECT_EQ(pinTexts(), kEsp32Pins);
    EXPECT_TRUE(w5500Hidden());
    EXPECT_EQ(text(kBoardBox), "ESP32 38-pin");

    choose(control(kNetworkBox), 1);
    expectStatus("Network selected");
    EXPECT_TRUE(w5500Shown());
    EXPECT_EQ(pinTexts(), kEsp32LanPins);

    // A board change writes the defaults of the network mode chosen, over
    // whatever was typed.
    typeInto(control(kRelayField), "GPIO2");
    typeInto(control(kRstField), "GPIO27");
    choose(control(kBoardBox), 0);
    expectStatus("Board selected");
    EXPECT_EQ(pinTexts(), kEsp8266LanPins);
    EXPECT_TRUE(w5500Shown()) << "the network box still says W5500";

    // Back to WiFi: the relay still on its LAN default moves back, the coin
    // pin the operator typed stays.
    typeInto(control(kCoinField), "D0");
    choose(control(kNetworkBox), 0);
    expectStatus("Network selected");
    EXPECT_TRUE(w5500Hidden());
    std::vector<std::string> expected = kEsp8266Pins;
    expected[1] = "D0";
    EXPECT_EQ(pinTexts(), expected);
}

TEST_F(FormWindow, ChoosingTheW5500MovesOnlyDefaultsThatSitOnItsBus) {
    open();
    typeInto(control(kCoinField), "d6");  // typed, though it names the default pin
    choose(control(kNetworkBox), 1);
    expectStatus("Network selected");
    std::vector<std::string> expected = kEsp8266LanPins;
    expected[1] = "d6";
    EXPECT_EQ(pinTexts(), expected) << "the relay moves to D1, the typed coin pin stays";

    choose(control(kNetworkBox), 0);
    expectStatus("Network selected");
    expected = kEsp8266Pins;
    expected[1] = "d6";
    EXPECT_EQ(pinTexts(), expected);
}

TEST_F(FormWindow, OnlyASelectionChangeOfTheBoardBoxResetsThePins) {
    open();
    // The list opening (CBN_DROPDOWN) is no selection change.
    SendMessageW(control(kBoardBox), CB_SETCURSEL, 1, 0);
    SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(101, CBN_DROPDOWN), reinterpret_cast<LPARAM>(control(kBoardBox)));
    // A network change goes through the window's queue after anything the
    // board command could have queued, so once it shows, that is handled.
    choose(control(kNetworkBox), 1);
    ASSERT_TRUE(waitUntil([&] { return w5500Shown(); }));
    EXPECT_EQ(pinTexts(), kEsp8266Pins);
    EXPECT_EQ(text(kStatusLine), "Network selected");
}
