// Pin labels as the firmware reads them (parsePinLabel) from the pin
// endpoint's body. Any label gives no pin (-1), a GPIO number from 0 to 39,
// or the fallback, and the fallback only when the label names no pin of its
// own: two fallbacks give either both themselves or the same pin. Blanks
// around the label, spaces anywhere in it and the case of its letters change
// nothing.
#include "firmware_unit.h"

namespace {

int parse(const std::string& label, int fallback) { return parsePinLabel(String::fromBytes(label), fallback); }

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

// Input: a byte choosing the fallback pin (0 to 39, or -1) and where a space
// is put in, then the label.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t pick = in.byte();
    std::string label(in.rest());
    const int fallback = pick % 41 - 1;
    const int other = fallback == 3 ? 4 : 3;

    int pin = parse(label, fallback);
    FUZZ_CHECK(pin == fallback || pin == -1 || (pin >= 0 && pin <= 39));
    int pin2 = parse(label, other);
    FUZZ_CHECK((pin == fallback && pin2 == other) || pin == pin2);
    // What a board has: D labels of the ESP8266 name only its table's pins.
#if !defined(ESP32)
    if (pin != fallback && fuzzfw::startsWith(label, "D") && label.find_first_not_of("0123456789", 1) == std::string::npos)
        FUZZ_CHECK(pin == 16 || pin == 5 || pin == 4 || pin == 0 || pin == 2 || pin == 14 || pin == 12 || pin == 13 ||
                   pin == 15);
#endif

    FUZZ_CHECK(parse(" \t" + label + "\r\n ", fallback) == pin);
    FUZZ_CHECK(parse(asciiLower(label), fallback) == pin);
    size_t at = label.empty() ? 0 : pick % (label.size() + 1);
    FUZZ_CHECK(parse(label.substr(0, at) + " " + label.substr(at), fallback) == pin);
    return 0;
}
