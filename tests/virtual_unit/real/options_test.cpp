/*
 * Checks how the virtual unit's command line becomes a UnitOptions, or an error naming the option
 * and the reason. parseOptions gets the arguments as a plain list, so nothing is started or opened
 * here. The tests cover the defaults, each option with a valid value, and the refusals with their
 * exact text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

using vunit::parseOptions;
using vunit::UnitOptions;

TEST(UnitOptions, DefaultsWithoutArguments) {
    auto r = parseOptions({});
    ASSERT_FALSE(r.err);
    const UnitOptions& o = r.value;
    EXPECT_EQ(o.statePath, "tallybox-unit-state.json");
    EXPECT_EQ(vunit::buildName(o), "esp8266");
    EXPECT_EQ(o.port, 8080);
    EXPECT_EQ(o.listen, "127.0.0.1");
    // These stay unset when not given, which differs from given but empty, as with the pairing key
    // in the next test.
    EXPECT_FALSE(o.wifiSsid || o.server || o.pairing);
    EXPECT_TRUE(o.networks.empty());
    EXPECT_FALSE(o.network) << "loopback only unless asked";
}

TEST(UnitOptions, EveryOptionInBothSpellings) {
    // Mixes "--name value" with "--name=value". The empty text after --pairing is its value and
    // has to be consumed as such, not skipped.
    auto r = parseOptions({"--board", "esp32", "--lan", "--state=/tmp/u.json", "--wifi", "Vendo:pa:ss word",
                           "--server=http://127.0.0.1:9000/", "--pairing", "", "--ssid", "Vendo-Main:-48", "--ssid",
                           "Cafe:Free", "--ssid=Plain", "--port", "0", "--listen", "0.0.0.0", "--network"});
    ASSERT_FALSE(r.err) << r.err.text();
    const UnitOptions& o = r.value;
    EXPECT_EQ(vunit::buildName(o), "esp32-lan");
    EXPECT_EQ(o.statePath, "/tmp/u.json");
    EXPECT_EQ(*o.wifiSsid, "Vendo");
    EXPECT_EQ(*o.wifiPass, "pa:ss word");  // the first colon divides; a password may hold more
    EXPECT_EQ(*o.server, "http://127.0.0.1:9000/");
    EXPECT_EQ(*o.pairing, "");  // given empty: stores an empty pairing key
    // Text after the colon is a signal level only if it is a number: "Vendo-Main:-48" splits,
    // while "Cafe:Free" stays whole and gets the default -60.
    ASSERT_EQ(o.networks.size(), 3u);
    EXPECT_EQ(o.networks[0].name, "Vendo-Main");
    EXPECT_EQ(o.networks[0].rssi, -48);
    EXPECT_EQ(o.networks[1].name, "Cafe:Free");  // what follows the colon is no signal level
    EXPECT_EQ(o.networks[1].rssi, -60);
    EXPECT_EQ(o.networks[2].name, "Plain");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.listen, "0.0.0.0");
    EXPECT_TRUE(o.network);

    // Without a colon the whole value is the network name, and the password is set to empty rather
    // than left unset.
    auto open = parseOptions({"--wifi", "Open-Net"});
    ASSERT_FALSE(open.err);
    EXPECT_EQ(*open.value.wifiPass, "");
}

// The long values sit just past their limits: 96 bytes against 95, 33 against 32, and a URL of 7 +
// 90 = 97 bytes against 95. A name can also turn out empty only after the split, as in ":secret"
// and ":-40".
TEST(UnitOptions, BadCommandLinesAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bored"}, "unknown option \"--bored\" (--help lists them)"},
        {{"esp32"}, "unknown option \"esp32\" (--help lists them)"},
        {{"--board", "esp33"}, "--board: \"esp33\" is not esp8266 or esp32"},
        {{"--board"}, "--board needs a value"},
        {{"--lan=1"}, "--lan takes no value"},
        {{"--network=yes"}, "--network takes no value"},
        {{"--port", "65536"}, "--port: \"65536\" is not a port number (0 to 65535)"},
        {{"--port", "80a"}, "--port: \"80a\" is not a port number (0 to 65535)"},
        {{"--port", "-1"}, "--port: \"-1\" is not a port number (0 to 65535)"},
        {{"--wifi", ":secret"}, "--wifi: the network name is empty"},
        {{"--wifi", std::string(96, 'n')}, "--wifi: the network name is longer than the unit stores (95 bytes)"},
        {{"--wifi", "N:" + std::string(96, 'p')}, "--wifi: the password is longer than the unit stores (95 bytes)"},
        {{"--server", "127.0.0.1:8080"}, "--server: \"127.0.0.1:8080\" does not begin with http://"},
        {{"--server", "http://" + std::string(90, 'h')}, "--server: the URL is longer than the unit stores (95 bytes)"},
        {{"--ssid", ":-40"}, "--ssid: a network name has 1 to 32 bytes"},
        {{"--ssid", std::string(33, 's')}, "--ssid: a network name has 1 to 32 bytes"},
        {{"--state", ""}, "--state: the file name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto r = parseOptions(c.args);
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), c.error);
    }
}

} // namespace
