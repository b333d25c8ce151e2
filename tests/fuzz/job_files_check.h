// Checks shared by the job file and status file targets.
#pragma once

#include <string_view>

#include "fuzz_target.h"
#include "launcher/json_form.h"

// The file form: one object over LF-ended lines, and no byte that the
// escaping keeps out (controls other than LF, <, >, &). Bytes of 0x80 and
// above are the UTF-8 of other characters.
inline void checkFileForm(std::string_view text) {
    FUZZ_CHECK(text.substr(0, 2) == "{\n");
    FUZZ_CHECK(text.size() >= 4 && text.substr(text.size() - 2) == "\n}");
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u == '\n' || u >= 0x20);
        FUZZ_CHECK(c != '<' && c != '>' && c != '&');
    }
    FUZZ_CHECK(toValidUtf8(text) == text);
}
