// The firmware's form encoding (urlEncode, pairBody), with which it sends its
// keys, chip id and pulse counts to the main unit. Any bytes encode to
// letters, digits, "-_.~", "+" and %XX with upper-case hex digits only, one
// or three characters per byte, and decode back to the same bytes; a field
// made with pairBody reaches a form decoder as exactly that one field.
#include "firmware_unit.h"

namespace {

bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

bool upperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Checks the encoding's form while decoding it.
std::string decodeChecked(const std::string& encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); i++) {
        char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            FUZZ_CHECK(upperHex(encoded[i + 1]) && upperHex(encoded[i + 2]));
            out += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(unreserved(c));
            out += c;
        }
    }
    return out;
}

}  // namespace

// Input: the key of a field up to a NUL, then its value; the whole input is
// also encoded on its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string whole(asText(data, size));
    std::string encoded = urlEncode(String::fromBytes(whole)).bytes();
    size_t expectedLength = 0;
    for (char c : whole) expectedLength += unreserved(c) || c == ' ' ? 1 : 3;
    FUZZ_CHECK(encoded.size() == expectedLength);
    FUZZ_CHECK(decodeChecked(encoded) == whole);

    FuzzInput in(whole);
    std::string key(in.field());
    std::string value(in.rest());
    std::string field = pairBody(String::fromBytes(key), String::fromBytes(value)).bytes();
    FUZZ_CHECK(field.find('&') == std::string::npos);
    FUZZ_CHECK(field.find('=') == urlEncode(String::fromBytes(key)).length());
    auto fields = web::decodeForm(field);
    FUZZ_CHECK(fields.size() == 1);
    FUZZ_CHECK(fields[0].first == key && fields[0].second == value);
    return 0;
}
