// The firmware's JSON member reader (jsonStringValue), which reads the pin
// endpoint's request bodies and the main unit's answers. On any text it
// gives a value no longer than the text, and nothing when the quoted key is
// not in it; a string member written with its quotation marks and
// backslashes escaped reads back as written, whatever the key and value and
// the white space before the value; a bare member reads as its text up to
// the next comma or closing brace.
#include "firmware_unit.h"

namespace {

std::string escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Input: a byte choosing the white space after the colon, the key up to a
// NUL, then the text (also the value of the constructed members).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t blanks = in.byte();
    std::string key(in.field());
    std::string text(in.rest());

    // Any text.
    String got = jsonStringValue(String::fromBytes(text), String::fromBytes(key));
    FUZZ_CHECK(got.length() <= text.size());
    if (text.find("\"" + key + "\"") == std::string::npos) FUZZ_CHECK(got.length() == 0);

    // A string member, with 0 to 3 of the four blanks after the colon.
    std::string gap;
    for (int i = 0; i < (blanks & 3); i++) gap += " \t\r\n"[(blanks >> (2 + 2 * i)) & 3];
    std::string member = "{\"" + key + "\":" + gap + "\"" + escaped(text) + "\",\"x\":1}";
    FUZZ_CHECK(jsonStringValue(String::fromBytes(member), String::fromBytes(key)).bytes() == text);

    // A bare member: what follows the colon up to a comma or closing brace,
    // blanks before it skipped.
    std::string bare = text.substr(0, text.find_first_of(",}"));
    size_t start = 0;
    while (start < bare.size() && isJsonBlank(bare[start])) start++;
    if (start == bare.size() || bare[start] != '"') {
        std::string plain = "{\"" + key + "\":" + bare + "}";
        FUZZ_CHECK(jsonStringValue(String::fromBytes(plain), String::fromBytes(key)).bytes() == bare.substr(start));
    }
    return 0;
}
