// The firmware's JSON flag reader (jsonBoolValue), which reads the four flags
// of the main unit's status answer. On any text it agrees with the rule
// written out plainly on standard strings: the first "key": of the text,
// then spaces and tabs, then exactly "true". A flag member written right
// after the colon reads as itself.
#include "firmware_unit.h"

namespace {

bool plainRule(const std::string& text, const std::string& key) {
    const std::string needle = "\"" + key + "\":";
    size_t at = text.find(needle);
    if (at == std::string::npos) return false;
    size_t i = at + needle.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    return text.compare(i, 4, "true") == 0 && i + 4 <= text.size();
}

}  // namespace

// Input: a byte choosing the constructed member's flag and blanks, the key up
// to a NUL, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t pick = in.byte();
    std::string key(in.field());
    std::string text(in.rest());

    FUZZ_CHECK(jsonBoolValue(String::fromBytes(text), String::fromBytes(key)) == plainRule(text, key));

    // The member first in an object, the text after it.
    bool flag = pick & 1;
    std::string gap((pick >> 1) & 3, (pick & 8) ? '\t' : ' ');
    std::string member = "{\"" + key + "\":" + gap + (flag ? "true" : "false") + "," + text;
    FUZZ_CHECK(jsonBoolValue(String::fromBytes(member), String::fromBytes(key)) == flag);
    return 0;
}
