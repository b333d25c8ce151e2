/*
 * Turns the pin labels of a job into GPIO numbers, checks them against the board and renders the
 * firmware's configuration header. A label passes through normaliseLabel and pinToGPIO to
 * scanDecimal, and the numbers land in one gpio array indexed by pin field, which the checks and
 * the rendering share. Labels are all read before any pin is checked, W5500 pins are checked
 * before unit pins, and the first error ends the work. The file is written only once its whole
 * text exists.
 */
#include "engine/firmware/pins.h"

#include <array>
#include <cctype>
#include <limits>

#include "common/path.h"
#include "engine/firmware/board_facts.h"
#include "platform/fs.h"

namespace {

// GPIO behind the NodeMCU / WEMOS labels D0 to D8.
constexpr std::array<int64_t, 9> kDLabelGPIO = {16, 5, 4, 0, 2, 14, 12, 13, 15};

// A fixed set of ASCII characters, so that the answer does not change with the locale as
// std::isspace's can.
bool isSpaceChar(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trimmed, upper-cased, with every inner space (U+0020) removed.
std::string normaliseLabel(const std::string& label) {
    size_t b = 0, e = label.size();
    while (b < e && isSpaceChar(static_cast<unsigned char>(label[b]))) ++b;
    while (e > b && isSpaceChar(static_cast<unsigned char>(label[e - 1]))) --e;
    std::string out;
    for (size_t i = b; i < e; ++i) {
        // std::toupper is undefined for negative values, which a plain char from non-ASCII text
        // may hold; hence the cast.
        unsigned char c = static_cast<unsigned char>(label[i]);
        // Only U+0020 goes: an inner tab or line feed stays in the label and reaches scanDecimal.
        if (c == ' ') continue;
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

// substr cuts at the end of s, so a text shorter than the prefix compares unequal instead of
// throwing.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "D5 (GPIO14)", or "GPIO14" when that is what was typed, or "Disabled".
std::string pinText(const std::string& label, int64_t gpio) {
    if (gpio == -1) return "Disabled";
    std::string gpioName = "GPIO" + std::to_string(gpio);
    std::string typed = normaliseLabel(label);
    // A bare "14" gives "14 (GPIO14)", while "gpio 14" normalises to the GPIO name itself and is
    // not repeated.
    return typed == gpioName ? gpioName : typed + " (" + gpioName + ")";
}

std::string errorPrefix(size_t field) { return std::string("invalid ") + kPinFieldFacts[field].role + " pin: "; }

// What a W5500 field maps to, as a bus line name.
const char* lanLineName(size_t field) {
    // These names must match those in the bus lines, since checkLanPins compares the two to
    // recognise a field's own line. RST takes the default branch.
    switch (field) {
    case kLanCSField: return "CS";
    case kLanSCKField: return "SCK";
    case kLanMISOField: return "MISO";
    case kLanMOSIField: return "MOSI";
    default: return "RST";
    }
}

// The W5500 fields against the bus: on the ESP8266 SCK, MISO and MOSI name
// the fixed pins, and no two lines share a pin.
Error checkLanPins(const FlashConfig& cfg, BoardKind board, const std::array<int64_t, kPinFieldCount>& gpio,
                   const LanPins& lan) {
    if (board == BoardKind::Esp8266) {
        // The sum kLanSCKField + i needs the fields SCK, MISO and MOSI to be consecutive and in
        // the order of kEsp8266FixedBus. A disabled pin (-1) is no match either, and is refused
        // here.
        for (size_t i = 0; i < kEsp8266FixedBus.size(); ++i) {
            size_t field = kLanSCKField + i;
            if (gpio[field] == kEsp8266FixedBus[i].gpio) continue;
            return Error::wrap(errorPrefix(field), Error(pinText(cfg.*kPinFieldFacts[field].member, gpio[field]) +
                                                         " cannot be " + kEsp8266FixedBus[i].name +
                                                         ": the ESP8266's W5500 bus is fixed on D5/D6/D7"));
        }
    }
    const std::vector<BusLine> bus = w5500Bus(board, lan);
    for (size_t field = kLanCSField; field <= kLanRSTField; ++field) {
        // A disabled pin takes no line, so it cannot clash with one.
        if (gpio[field] == -1) continue;
        for (const BusLine& line : bus) {
            // A field always finds itself on the bus, so a shared number counts only under another
            // line's name. With CS and SCK both on GPIO14, CS is reported first as sitting on SCK.
            // The string_view makes this a comparison of text, not of pointers.
            if (line.gpio != gpio[field] || std::string_view(line.name) == lanLineName(field)) continue;
            return Error::wrap(errorPrefix(field), Error(pinText(cfg.*kPinFieldFacts[field].member, gpio[field]) +
                                                         " is the W5500 bus's " + line.name));
        }
    }
    return Error();
}

// The unit pins against the board: none on a W5500 bus line in LAN builds,
// and a setup button only where its input has a pull-up.
Error checkPinUse(const FlashConfig& cfg, const std::array<int64_t, kPinFieldCount>& gpio) {
    const BoardKind board = boardKind(cfg.Board);
    const NetworkMode mode = networkMode(cfg.LAN);
    // Filled by position: the order here must stay that of the members of LanPins.
    const LanPins lan = {gpio[kLanCSField], gpio[kLanSCKField], gpio[kLanMISOField], gpio[kLanMOSIField],
                         gpio[kLanRSTField]};
    // The bus is checked first, so the unit pins below are judged against lines that no longer
    // clash among themselves. Other builds skip this check, though their LAN labels must still be
    // readable.
    if (mode == NetworkMode::W5500) {
        if (Error err = checkLanPins(cfg, board, gpio, lan)) return err;
    }
    for (size_t field = 0; field < kUnitPinCount; ++field) {
        PinVerdict verdict = unitPinVerdict(board, mode, field, gpio[field], lan);
        if (verdict.use == PinUse::Usable) continue;
        std::string pin = pinText(cfg.*kPinFieldFacts[field].member, gpio[field]);
        // Every verdict other than Usable and BusLine gets the pull-up text, so a new PinUse value
        // needs a branch of its own here.
        std::string why = verdict.use == PinUse::BusLine ? " is the W5500 bus's " + std::string(verdict.busLine)
                                                          : " has no pull-up for the setup button";
        return Error::wrap(errorPrefix(field), Error(pin + why));
    }
    return Error();
}

}  // namespace

Result<int64_t> scanDecimal(std::string_view text) {
    Result<int64_t> r;
    size_t i = 0;
    while (i < text.size() && isSpaceChar(static_cast<unsigned char>(text[i]))) {
        // pinToGPIO trims its label, so from there a line feed can only come from inside it, as in
        // "D", line feed, "5".
        if (text[i] == '\n') {
            r.err = Error("unexpected newline");
            return r;
        }
        ++i;
    }
    if (i == text.size()) {
        r.err = Error("EOF");
        return r;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        // The increment steps over the sign even when the test is false. A sign with nothing after
        // it counts as "EOF", a sign before a letter as "expected integer".
        if (++i == text.size()) {
            r.err = Error("EOF");
            return r;
        }
    }
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) {
        r.err = Error("expected integer");
        return r;
    }
    std::string_view digits = text.substr(start, i - start);
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    for (char c : digits) {
        int d = c - '0';
        // Tests before multiplying, since signed overflow is undefined. Division rounds towards
        // zero, which gives the exact limit: after 922337203685477580 a further 8 still fits (as
        // INT64_MIN), a 9 does not.
        if (value < (std::numeric_limits<int64_t>::min() + d) / 10) {
            r.err = Error("value out of range: " + std::string(negative ? "-" : "") + std::string(digits));
            return r;
        }
        value = value * 10 - d;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart: 9223372036854775808 fails here, while the same
        // digits after a minus sign are accepted.
        if (value == std::numeric_limits<int64_t>::min()) {
            r.err = Error("value out of range: " + std::string(digits));
            return r;
        }
        value = -value;
    }
    r.value = value;
    return r;
}

Result<int64_t> pinToGPIO(const std::string& pin, const std::string& board) {
    std::string p = normaliseLabel(pin);
    // Must come before the test for "D", which "DISABLED" would also pass, only to fail with
    // "expected integer" on "ISABLED".
    if (p.empty() || p == "DISABLED" || p == "NONE" || p == "OFF" || p == "-") return {-1, Error()};
    if (startsWith(p, "GPIO")) return scanDecimal(std::string_view(p).substr(4));
    if (startsWith(p, "D")) {
        Result<int64_t> n = scanDecimal(std::string_view(p).substr(1));
        if (n.err) return n;
        // "D5" is GPIO14 on the ESP8266 but GPIO5 on other boards. A number outside the table is
        // kept as it is, so "D9" gives 9.
        if (board == "esp8266" && n.value >= 0 && n.value < static_cast<int64_t>(kDLabelGPIO.size()))
            n.value = kDLabelGPIO[static_cast<size_t>(n.value)];
        return n;
    }
    return scanDecimal(p);
}

std::string firmwareConfigPath(const FlashConfig& cfg) {
    return joinPath({cfg.WorkDir, "firmware", "Korva_Tallybox_NodeMCU", "config_generated.h"});
}

Result<std::string> renderFirmwareConfig(const FlashConfig& cfg) {
    Result<std::string> r;
    const bool esp32 = cfg.Board == "esp32";
    std::array<int64_t, kPinFieldCount> gpio{};
    for (size_t i = 0; i < kPinFieldCount; ++i) {
        Result<int64_t> n = pinToGPIO(cfg.*kPinFieldFacts[i].member, cfg.Board);
        if (n.err) {
            r.err = Error::wrap(errorPrefix(i), n.err);
            return r;
        }
        gpio[i] = n.value;
    }
    if (Error err = checkPinUse(cfg, gpio)) {
        r.err = err;
        return r;
    }
    // Only the exact text "w5500" gives 1; any other value builds without LAN.
    const int lanMode = cfg.LAN == "w5500" ? 1 : 0;
    // The value is pasted in unquoted, so a macro that is to be a C string must bring its own
    // quotes.
    auto define = [](const char* name, const std::string& value) {
        return std::string("#define ") + name + " " + value + "\n";
    };
    auto num = [](int64_t v) { return std::to_string(v); };
    // Indexes into gpio, so the order must be that of kPinFieldFacts; a field inserted in one
    // place only would shift pins to the wrong macros.
    enum { RELAY, COIN, SETUP, INSERT_LED, POWER_LED, BILL, CS, SCK, MISO, MOSI, RST };

    std::string& h = r.value;
    h += "// Generated by Korva Tally Box Flash Tool v3.7.11 LAN Native.\n";
    h += "// Pin numbers are GPIO numbers, not printed board labels.\n";
    h += define("KORVA_BOARD_MODEL", esp32 ? "\"ESP32 38-pin\"" : "\"ESP8266 / WEMOS\"");
    h += define("KORVA_BOARD_SHORT", esp32 ? "\"ESP32\"" : "\"ESP8266\"");
    // A disabled pin is written as -1, here and for the other pins.
    h += define("KORVA_PULSE_PIN", num(gpio[COIN]));
    h += define("KORVA_RELAY_PIN", num(gpio[RELAY]));
    h += define("KORVA_SETUP_PIN", num(gpio[SETUP]));
    h += define("KORVA_INSERT_LED_PIN", num(gpio[INSERT_LED]));
    h += define("KORVA_POWER_LED_PIN", num(gpio[POWER_LED]));
    h += define("KORVA_BILL_PIN", num(gpio[BILL]));
    h += define("KORVA_RELAY_ACTIVE_LOW", "0");
    h += define("KORVA_PULSE_ACTIVE_LOW", "1");
    h += define("KORVA_LED_ACTIVE_LOW", "0");
    h += define("KORVA_PULSE_DEBOUNCE_MS", "70");
    h += define("KORVA_STATUS_POLL_MS", "1500");
    h += define("KORVA_SERIAL_BAUD", "115200");
    h += define("KORVA_FLASH_TOKEN", "\"v3.7.11-lan-native-default\"");
    h += define("KORVA_LAN_MODE", num(lanMode));
    // The LAN pins are defined in every build, also when KORVA_LAN_MODE is 0.
    h += define("KORVA_LAN_SPI_CS", num(gpio[CS]));
    h += define("KORVA_LAN_SPI_SCK", num(gpio[SCK]));
    h += define("KORVA_LAN_SPI_MISO", num(gpio[MISO]));
    h += define("KORVA_LAN_SPI_MOSI", num(gpio[MOSI]));
    h += define("KORVA_LAN_SPI_RST", num(gpio[RST]));
    return r;
}

Error writeFirmwareConfig(const FlashConfig& cfg) {
    Result<std::string> text = renderFirmwareConfig(cfg);
    // Returning before writeFile leaves an earlier header untouched when a pin is refused.
    if (text.err) return text.err;
    return writeFile(firmwareConfigPath(cfg), text.value, 0644);
}
