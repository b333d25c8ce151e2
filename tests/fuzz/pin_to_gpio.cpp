// Pin labels as the operator types them. pinToGPIO ignores blanks and
// letter case; a number it reads is the number the label spells; and the
// header written for a job with that label holds that number or fails with
// the same error.
#include <charconv>

#include "engine/firmware/board_facts.h"
#include "engine/firmware/pins.h"
#include "fuzz_target.h"

namespace {

bool sameResult(const Result<int64_t>& a, const Result<int64_t>& b) {
    if (a.err || b.err) return a.err.failed() == b.err.failed() && a.err.text() == b.err.text();
    return a.value == b.value;
}

std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool isScanError(const std::string& text) {
    return text == "EOF" || text == "expected integer" || text == "unexpected newline" ||
           text.rfind("value out of range: ", 0) == 0;
}

// scanDecimal against the standard library's reading of the same token.
void checkScanDecimal(std::string_view text) {
    Result<int64_t> r = scanDecimal(text);
    if (r.err) FUZZ_CHECK(isScanError(r.err.text()));
    bool outOfRange = r.err && r.err.text().rfind("value out of range: ", 0) == 0;
    if (r.err && !outOfRange) return;

    // A number was read: blanks, then an optional sign, then digits.
    size_t i = text.find_first_not_of(" \t\r\v\f");
    FUZZ_CHECK(i != std::string_view::npos);
    if (text[i] == '+') ++i;
    int64_t v = 0;
    std::errc ec = std::from_chars(text.data() + i, text.data() + text.size(), v).ec;
    if (outOfRange) {
        FUZZ_CHECK(ec == std::errc::result_out_of_range);
    } else {
        FUZZ_CHECK(ec == std::errc());
        FUZZ_CHECK(v == r.value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t pick = in.byte();
    std::string board = pick % 3 == 0 ? "esp8266" : pick % 3 == 1 ? "esp32" : std::string(in.field());
    std::string label(in.rest());

    checkScanDecimal(label);

    Result<int64_t> r = pinToGPIO(label, board);
    if (r.err) FUZZ_CHECK(isScanError(r.err.text()));
    FUZZ_CHECK(sameResult(r, pinToGPIO(" \t" + label + "\r\n ", board)));
    FUZZ_CHECK(sameResult(r, pinToGPIO(asciiUpper(label), board)));
    size_t at = label.size() / 2;
    FUZZ_CHECK(sameResult(r, pinToGPIO(label.substr(0, at) + " " + label.substr(at), board)));

    FlashConfig cfg;
    cfg.Board = board;
    for (std::string* pin : {&cfg.RelayPin, &cfg.CoinPin, &cfg.SetupPin, &cfg.InsertLedPin, &cfg.PowerLedPin,
                             &cfg.BillPin, &cfg.LanCSPin, &cfg.LanSCKPin, &cfg.LanMISOPin, &cfg.LanMOSIPin,
                             &cfg.LanRSTPin})
        *pin = label;
    Result<std::string> header = renderFirmwareConfig(cfg);
    if (r.err) {
        FUZZ_CHECK(header.err.text() == "invalid relay pin: " + r.err.text());
        return 0;
    }
    // A WiFi-only job: the W5500 lines are written but not checked against
    // the unit's pins. Only a setup button without pull-up can be refused.
    if (!setupPinHasPullUp(boardKind(board), r.value)) {
        FUZZ_CHECK(header.err.text().rfind("invalid setup pin: ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(!header.err);
    FUZZ_CHECK(header.value.find("#define KORVA_RELAY_PIN " + std::to_string(r.value) + "\n") != std::string::npos);
    FUZZ_CHECK(header.value.find("#define KORVA_LAN_SPI_RST " + std::to_string(r.value) + "\n") != std::string::npos);
    size_t lines = 0;
    for (char c : header.value) lines += c == '\n';
    FUZZ_CHECK(lines == 23);
    return 0;
}
