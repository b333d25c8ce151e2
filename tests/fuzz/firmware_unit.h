// What the firmware's fuzz targets share: the sketch as the host bench
// compiles it (support/sketch.h, the simulated board and network behind it),
// a settings image to start from, and a unit brought into the same state
// before every input, so that no input's run depends on the ones before it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fake_board.h"
#include "fake_network.h"
#include "fuzz_target.h"
#include "sketch.h"

namespace fuzzfw {

// The settings image is a stored format, so its addresses are spelt out here
// rather than borrowed from the sketch.
constexpr int kDeviceKeySlot = 0;
constexpr int kApiKeySlot = 100;
constexpr int kSsidSlot = 200;
constexpr int kPassSlot = 300;
constexpr int kServerSlot = 420;
constexpr int kPairingSlot = 560;
constexpr int kMagicSlot = 700;
constexpr int kTokenSlot = 800;
constexpr int kGpioMagic = 900;  // then relay, coin, setup, insert LED, power LED, bill
constexpr uint8_t kGpioMagicByte = 0x36;
constexpr size_t kSlotTextMax = 95;

using Image = std::array<uint8_t, fake::kFlashSize>;

inline void putSlot(Image& image, int addr, std::string_view text) {
    size_t n = text.size() < kSlotTextMax ? text.size() : kSlotTextMax;
    image[addr] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < kSlotTextMax; i++) image[addr + 1 + i] = i < n ? static_cast<uint8_t>(text[i]) : 0;
}

// A slot as the firmware reads it back: up to its length and the first NUL.
inline std::string slotText(const Image& image, int addr) {
    size_t n = image[addr];
    if (n == 0 || n > kSlotTextMax) return "";
    std::string out;
    for (size_t i = 0; i < n && image[addr + 1 + i] != 0; i++) out.push_back(static_cast<char>(image[addr + 1 + i]));
    return out;
}

struct Settings {
    std::string deviceKey = "tally-box-c0ffee";
    std::string apiKey = "main-unit-api-key-0001";
    std::string ssid = "Vendo-Main";
    std::string pass = "vendo-pass-123";
    std::string server = "http://10.0.0.1:8080";
    std::string pairing;
};

// The image of a unit that has booted this firmware before (so the fresh-setup
// check keeps its settings), paired, and holds these settings.
inline Image settingsImage(const Settings& s) {
    Image image;
    image.fill(0xFF);
    putSlot(image, kMagicSlot, "KORVA-TBFW-v3.6");
    putSlot(image, kTokenSlot, unit::flashToken());
    putSlot(image, kDeviceKeySlot, s.deviceKey);
    putSlot(image, kApiKeySlot, s.apiKey);
    putSlot(image, kSsidSlot, s.ssid);
    putSlot(image, kPassSlot, s.pass);
    putSlot(image, kServerSlot, s.server);
    putSlot(image, kPairingSlot, s.pairing);
    return image;
}

// Power on with this image: the board starts over, and the unit reads its
// settings and sets up its pins as its boot does, without going on to the
// network (each target brings up what it needs of it).
inline void powerOn(const Image& image) {
    fake::resetBoard();
    fake::resetMisuseCounters();
    // The sketch's globals that the targets' runs change, back to their
    // values before setup() on a real board.
    const unit::CompiledPins pins = unit::compiledPins();
    gpioRelayPin = pins.relay;
    gpioCoinPin = pins.coin;
    gpioSetupPin = pins.setup;
    gpioInsertLedPin = pins.insertLed;
    gpioPowerLedPin = pins.powerLed;
    gpioBillPin = pins.bill;
    pulseQueue = 0;
    lanConnected = false;
    setupPortalRunning = false;
    setupMessage = "";
    runtimeAPIStarted = false;
    fake::flash() = image;
    EEPROM.begin(fake::kFlashSize);
    loadConfig();
    loadGPIOConfig();
    initGPIOPins();
}

inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace fuzzfw
