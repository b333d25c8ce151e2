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
#include "settings_layout.h"
#include "sketch.h"

namespace fuzzfw {

using Image = std::array<uint8_t, fake::kFlashSize>;

inline void putSlot(Image& image, int addr, std::string_view text) {
    size_t n = text.size() < layout::kSlotTextMax ? text.size() : layout::kSlotTextMax;
    image[addr] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < layout::kSlotTextMax; i++) image[addr + 1 + i] = i < n ? static_cast<uint8_t>(text[i]) : 0;
}

struct Settings {
    std::string deviceKey = "tally-box-c0ffee";
    std::string apiKey = "main-unit-api-key-0001";
    std::string ssid = "Vendo-Main";
    std::string pass = "vendo-pass-123";
    std::string server = layout::kDefaultServer;
    std::string pairing;
};

// The image of a unit that has booted this firmware before (so the fresh-setup
// check keeps its settings), paired, and holds these settings.
inline Image settingsImage(const Settings& s) {
    Image image;
    image.fill(0xFF);
    putSlot(image, layout::kMagic, layout::kSetupMagic);
    putSlot(image, layout::kToken, unit::flashToken());
    putSlot(image, layout::kDeviceKey, s.deviceKey);
    putSlot(image, layout::kApiKey, s.apiKey);
    putSlot(image, layout::kSsid, s.ssid);
    putSlot(image, layout::kPass, s.pass);
    putSlot(image, layout::kServer, s.server);
    putSlot(image, layout::kPairing, s.pairing);
    return image;
}

// Power on with this image: the board starts over, and the unit reads its
// settings and sets up its pins as its boot does, without going on to the
// network (each target brings up what it needs of it).
inline void powerOn(const Image& image) {
    unit::powerOnReset();
    fake::resetMisuseCounters();
    fake::flash() = image;
    EEPROM.begin(fake::kFlashSize);
    loadConfig();
    loadGPIOConfig();
    initGPIOPins();
}

// Joins a WiFi network at once, so that the web server can be reached (it
// listens on the WiFi side only). The network joins the world when a target
// before has emptied it.
inline void joinWifi() {
    bool present = false;
    for (const auto& n : fake::radio().networks) present |= n.ssid == "fuzz-net";
    if (!present) fake::addWifiNetwork("fuzz-net", "", 0);
    WiFi.begin("fuzz-net", "");
}

inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace fuzzfw
