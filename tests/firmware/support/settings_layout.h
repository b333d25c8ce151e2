// The unit's settings image in flash, as the firmware's tests and fuzz
// targets write and read it. The image is a stored format that must survive
// firmware updates, so its addresses are spelt out here instead of borrowed
// from the sketch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace layout {
constexpr int kDeviceKey = 0;
constexpr int kApiKey = 100;
constexpr int kSsid = 200;
constexpr int kPass = 300;
constexpr int kServer = 420;
constexpr int kPairing = 560;
constexpr int kMagic = 700;
constexpr int kToken = 800;
constexpr int kGpioMagic = 900;
constexpr int kGpioRelay = 901;  // then coin, setup, insert LED, power LED, bill
constexpr int kSlotLen = 96;     // a length byte, then up to 95 bytes of text
constexpr size_t kSlotTextMax = kSlotLen - 1;
constexpr uint8_t kGpioMagicByte = 0x36;
const std::string kSetupMagic = "KORVA-TBFW-v3.6";
const std::string kDefaultServer = "http://10.0.0.1:8080";

// A slot as the firmware reads it back: up to its length and the first NUL;
// a length of 0 or beyond the slot reads as empty.
template <size_t N>
std::string slotText(const std::array<uint8_t, N>& image, int addr) {
    size_t n = image[addr];
    if (n == 0 || n > kSlotTextMax) return "";
    std::string out;
    for (size_t i = 0; i < n && image[addr + 1 + i] != 0; i++) out.push_back(static_cast<char>(image[addr + 1 + i]));
    return out;
}
}  // namespace layout
