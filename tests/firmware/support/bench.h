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

    static web::HttpResponse apply(const std::string& members) {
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
