// Pin labels as the operator types them. pinToGPIO ignores blanks and
// letter case; a number it reads is the number the label spells; and a job
// with that label for its relay either fails with that error, or with the
// relay pin's verdict, or gives a header that holds that number.
#include <charconv>

#include "engine/firmware/config_header.h"
#include "engine/firmware/pin_labels.h"
#include "engine/firmware/pin_rules.h"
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
    const Board board = in.byte() % 2 == 0 ? Board::Esp8266 : Board::Esp32;
    std::string label(in.rest());

    checkScanDecimal(label);

    Result<int64_t> r = pinToGPIO(label, board);
    if (r.err) FUZZ_CHECK(isScanError(r.err.text()));
    FUZZ_CHECK(sameResult(r, pinToGPIO(" \t" + label + "\r\n ", board)));
    FUZZ_CHECK(sameResult(r, pinToGPIO(asciiUpper(label), board)));
    size_t at = label.size() / 2;
    FUZZ_CHECK(sameResult(r, pinToGPIO(label.substr(0, at) + " " + label.substr(at), board)));

    // A WiFi-only job with the label for its relay and every W5500 pin (read,
    // but not otherwise checked), the coin on a pin of its own, nothing else.
    PinLabels pins;
    pins.fill("Disabled");
    pins[static_cast<size_t>(PinField::Relay)] = label;
    for (size_t i = kUnitPinCount; i < kPinFieldCount; ++i) pins[i] = label;
    const bool coinOn13 = r.err || r.value != 13;
    pins[static_cast<size_t>(PinField::Coin)] = coinOn13 ? "GPIO13" : "GPIO14";
    Result<PinGpios> checked = checkPins(board, Network::WiFi, pins);
    if (r.err) {
        FUZZ_CHECK(checked.err.text() == "invalid relay pin: " + r.err.text());
        return 0;
    }
    if (r.value == -1) {
        FUZZ_CHECK(checked.err.text() == "invalid relay pin: Disabled, but the unit needs a relay pin");
        return 0;
    }
    PinGpios gpios{};
    gpios.fill(-1);
    PinVerdict verdict = pinVerdict(board, Network::WiFi, PinField::Relay, r.value, gpios);
    if (verdict.problem != PinProblem::None) {
        FUZZ_CHECK(checked.err.text().rfind("invalid relay pin: ", 0) == 0);
        FUZZ_CHECK(checked.err.text().ends_with(problemText(verdict, board)));
        return 0;
    }
    FUZZ_CHECK(!checked.err);
    const std::string header = renderFirmwareConfig(board, Network::WiFi, checked.value);
    FUZZ_CHECK(header.find("#define KORVA_RELAY_PIN " + std::to_string(r.value) + "\n") != std::string::npos);
    FUZZ_CHECK(header.find("#define KORVA_LAN_SPI_RST " + std::to_string(r.value) + "\n") != std::string::npos);
    size_t lines = 0;
    for (char c : header) lines += c == '\n';
    FUZZ_CHECK(lines == 23);
    return 0;
}
