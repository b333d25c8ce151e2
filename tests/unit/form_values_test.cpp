// The form's meaning: board defaults, selections, and the job record built
// from the fields.
#include <gtest/gtest.h>

#include <string>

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
    // form.pins runs parallel to kPinFields. The raw index goes to pinDefault as well, so for -1
    // or 2 pinDefault itself has to fall back to the first board.
    for (size_t i = 0; i < kPinFields.size(); ++i) form.pins[i] = pinDefault(kPinFields[i], boardIndex);
    return form;
}

// Fills in what the board defaults leave to the run. The port has to equal the one in
// formWithDefaults, and W, L and S the paths the test hands to configFromForm, or the comparison
// fails for the wrong reason.
FlashConfig withPortAndPaths(FlashConfig c, const std::string& lan) {
    c.Port = "COM3";
    c.LAN = lan;
    c.WorkDir = "W";
    c.LogPath = "L";
    c.StatusPath = "S";
    return c;
}

void expectSameJob(const FlashConfig& got, const FlashConfig& want, const std::string& what) {
    // Compares through the table of member pointers, so a mismatch is reported under its job key,
    // and a field is compared only if the table lists it. EXPECT rather than ASSERT lets one run
    // show every differing field.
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
        // The board index picks the pins and the network index picks LAN, independently: board 1
        // with lan 0 gives the ESP32 pins and "disabled".
        FlashConfig got = configFromForm(formWithDefaults(c.board, c.lan), "W", "L", "S");
        expectSameJob(got, c.expected, "board " + std::to_string(c.board) + ", lan " + std::to_string(c.lan));
    }
}

TEST(FormValues, EveryFieldReachesItsOwnJobField) {
    FormReading form;
    form.port = "com7";
    // The texts stand in the order of form.pins and all differ, so two swapped fields cannot pass
    // unnoticed. The loop runs to pins.size(), so a pin added to the form needs a text here too.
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

TEST(FormValues, BlankPorts) {
    // Blank means empty or made of spaces and tabs alone; blanks around a name, as in " com7 ", do
    // not make it blank.
    for (const char* port : {"", " ", "\t \t"}) EXPECT_TRUE(isBlankPort(port)) << "'" << port << "'";
    for (const char* port : {"COM3", " com7 ", "x"}) EXPECT_FALSE(isBlankPort(port)) << "'" << port << "'";
}
