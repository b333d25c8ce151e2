// comNumber, the sort key of a detected serial port name. Any text gives a
// number. The case of letters changes nothing, nor does a "COM" put in front
// of a name that has none; the number read is the one the digits after the
// blanks and an optional sign spell (9999 when there are none or it does not
// fit 64 bits); and "COM" followed by any 64-bit number and text that does
// not go on with a digit reads as that number.
#include <charconv>
#include <cstring>

#include "fuzz_target.h"
#include "gui/com_ports.h"

namespace {

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool startsWithCom(const std::string& s) {
    return s.size() >= 3 && (s[0] | 0x20) == 'c' && (s[1] | 0x20) == 'o' && (s[2] | 0x20) == 'm';
}

// The number of what follows "COM", read on its own: blanks but LF, a sign,
// digits; 9999 when that is not there or does not fit.
int64_t plainNumber(std::string_view rest) {
    size_t i = rest.find_first_not_of(" \t\r\v\f");
    if (i == std::string_view::npos) return 9999;
    if (rest[i] == '+' && ++i < rest.size() && rest[i] == '-') return 9999;  // one sign only
    int64_t v = 0;
    auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), v);
    if (ec != std::errc() || end == rest.data() + i) return 9999;
    return v;
}

}  // namespace

// Input: eight bytes of a number for the round trip, then the name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t number = 0;
    if (size >= 8) {
        std::memcpy(&number, data, 8);
        data += 8;
        size -= 8;
    }
    std::string name(asText(data, size));

    int64_t n = comNumber(name);
    FUZZ_CHECK(comNumber(asciiLower(name)) == n);
    if (!startsWithCom(name)) FUZZ_CHECK(comNumber("COM" + name) == n);
    std::string_view rest(name);
    if (startsWithCom(name)) rest.remove_prefix(3);
    FUZZ_CHECK(n == plainNumber(rest));

    std::string tail = name.empty() || (name[0] >= '0' && name[0] <= '9') ? "" : name;
    FUZZ_CHECK(comNumber("COM" + std::to_string(number) + tail) == number);
    FUZZ_CHECK(comNumber("com " + std::to_string(number)) == number);
    return 0;
}
