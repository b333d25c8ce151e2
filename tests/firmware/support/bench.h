// Test fixture and helpers shared by the firmware tests of both boards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_board.h"
#include "fake_network.h"
#include "web_server_core.h"
#include "main_unit.h"
#include "settings_layout.h"
#include "sketch.h"

inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.bytes() << '"'; }

// The switches each bench header asks for. The ESP32 header leaves the relay
// and LED switches out, so there they must behave as 0.
constexpr bool kLanBuild = KORVA_LAN_MODE != 0;

#if defined(ESP32)
constexpr bool kEsp32 = true;
constexpr bool kRelayActiveLow = false;
constexpr bool kPulseActiveLow = true;
constexpr bool kLedActiveLow = false;
#else
constexpr bool kEsp32 = false;
constexpr bool kRelayActiveLow = true;
constexpr bool kPulseActiveLow = false;
constexpr bool kLedActiveLow = true;
#endif

// A pin no bench build uses, good for any of the six functions (an ESP8266
// with a W5500 has only its serial TX line left).
constexpr int kSparePin = kLanBuild && !kEsp32 ? 1 : 15;

// Slot content as stored in flash: length byte, then the text.
inline std::string flashSlot(int addr) { return layout::slotText(fake::flash(), addr); }

// Writes a slot into flash as an earlier firmware would have left it.
inline void presetSlot(int addr, const std::string& text) {
    auto& f = fake::flash();
    f[addr] = static_cast<uint8_t>(text.size());
    for (int i = 0; i < 95; i++) f[addr + 1 + i] = i < static_cast<int>(text.size()) ? text[i] : 0;
}

inline bool serialHasLine(const std::string& line) {
    for (const auto& l : fake::serialLines())
        if (l == line) return true;
    return false;
}

inline std::string lastSerialLine() {
    const auto& lines = fake::serialLines();
    return lines.empty() ? std::string() : lines.back();
}

inline int serialCount(const std::string& line) {
    int n = 0;
    for (const auto& l : fake::serialLines()) n += l == line;
    return n;
}

// A request over the W5500, as the main unit sends it: the raw bytes on a
// new connection to the unit's port 80, served by the sketch's Ethernet
// server at once (as the loop would). Code -1 when nothing listens over the
// W5500 (or the link is down), 0 when the unit closed without an answer.
inline web::HttpResponse lanRequest(const std::string& method, const std::string& uri, const std::string& body) {
    web::HttpResponse r;
    std::string bytes = method + " " + uri + " HTTP/1.1\r\nHost: 10.0.0.60\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    auto client = fake::lanConnect(bytes);
    if (!client) {
        r.code = -1;
        return r;
    }
#if KORVA_LAN_MODE
    serveLANClient();
#endif
    const std::string& out = client->fromUnit;
    size_t headEnd = out.find("\r\n\r\n");
    if (out.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return r;
    r.code = std::stoi(out.substr(9, 3));
    std::string head = out.substr(0, headEnd);
    size_t type = head.find("\r\nContent-Type: ");
    if (type != std::string::npos) r.contentType = head.substr(type + 16, head.find("\r\n", type + 2) - type - 16);
    r.body = out.substr(headEnd + 4);
    r.sends = client->unitClosed ? 1 : 0;
    return r;
}

inline int levelFor(bool on, bool activeLow) { return on != activeLow ? HIGH : LOW; }

struct Pins {
    int relay, coin, setup, insertLed, powerLed, bill;
    bool operator==(const Pins&) const = default;
};

inline Pins currentPins() {
    return {gpioRelayPin, gpioCoinPin, gpioSetupPin, gpioInsertLedPin, gpioPowerLedPin, gpioBillPin};
}

inline Pins compiledPins() {
    auto c = unit::compiledPins();
    return {c.relay, c.coin, c.setup, c.insertLed, c.powerLed, c.bill};
}

inline void PrintTo(const Pins& p, std::ostream* os) {
    *os << "{relay " << p.relay << ", coin " << p.coin << ", setup " << p.setup << ", insert " << p.insertLed
        << ", power " << p.powerLed << ", bill " << p.bill << "}";
}

// A blank unit (every flash byte 0xFF) in an empty world: no WiFi network,
// no cable. Fixtures that need more override prepare(), which runs before
// the first boot.
class UnitTest : public ::testing::Test {
protected:
    static constexpr const char* kApiKey = "api-key-0123456789";

    void SetUp() override {
        fake::resetWorld();
        fake::eraseFlash();
        fake::setChipId(0x00C0FFEE);
        fake::setEfuseMac(0x0000A4CF12345678ULL);
        fake::resetMisuseCounters();
        prepare();
        unit::boot();
    }

    void TearDown() override {
        EXPECT_EQ(fake::badPinAccesses(), 0) << "a pin outside the board was handed to the core";
        EXPECT_EQ(fake::badEepromAccesses(), 0) << "EEPROM access outside the opened image";
        EXPECT_EQ(fake::isrSideEffects(), 0) << "an interrupt handler printed";
    }

    virtual void prepare() {}

    // Same flash image, same world, new boot.
    void restart() { unit::boot(); }

    // Settings as an earlier boot of this firmware left them, so that the
    // fresh-setup check keeps them.
    static void provision(const std::string& ssid, const std::string& pass,
                          const std::string& server = layout::kDefaultServer, const std::string& pairing = "") {
        presetSlot(layout::kMagic, layout::kSetupMagic);
        presetSlot(layout::kToken, unit::flashToken());
        presetSlot(layout::kSsid, ssid);
        presetSlot(layout::kPass, pass);
        presetSlot(layout::kServer, server);
        presetSlot(layout::kPairing, pairing);
    }

    static std::string keysBody(const std::string& members) {
        std::string body = "{\"device_key\":\"" + deviceKey.bytes() + "\",\"api_key\":\"" + apiKey.bytes() + "\"";
        if (!members.empty()) body += "," + members;
        return body + "}";
    }

    // The main unit reaches a LAN build over the W5500, a WiFi build over
    // WiFi.
    static web::HttpResponse apply(const std::string& members) {
        if (kLanBuild && lanConnected) return lanRequest("POST", "/api/gpio/apply", keysBody(members));
        return fake::request(HTTP_POST, "/api/gpio/apply", keysBody(members));
    }

    // One pulse on an input: idle, active, idle. Only one of the edges is of
    // the counted kind.
    static void pulse(int pin) {
        int active = kPulseActiveLow ? LOW : HIGH;
        int idle = active == HIGH ? LOW : HIGH;
        fake::drivePin(pin, idle);
        fake::drivePin(pin, active);
        fake::drivePin(pin, idle);
    }
};

// A unit in service: it has booted this firmware before and saved the main
// vendo WiFi, which is in range, as is the main unit at the default address;
// a LAN build also has its cable in and a DHCP server. At the end of SetUp it
// has joined, registered and paired.
class OnlineUnitTest : public UnitTest {
protected:
    static constexpr const char* kSsid = "Vendo-Main";
    static constexpr const char* kPass = "vendo-pass-123";

    bench::MainUnit mainUnit;

    void prepare() override {
        fake::addWifiNetwork(kSsid, kPass);
        if (kLanBuild) fake::plugLan();
        provision(kSsid, kPass);
    }
};

inline std::string errorBody(const std::string& message) { return "{\"ok\":false,\"error\":\"" + message + "\"}"; }
inline const std::string kAppliedBody = "{\"ok\":true,\"applied\":true,\"message\":\"GPIO config applied\"}";
