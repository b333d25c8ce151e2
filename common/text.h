// Small operations on UTF-8 texts that several parts share.
#pragma once

#include <string>
#include <string_view>

// s without leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string trimSpace(std::string_view s);

// s with the ASCII letters a-z made upper case; other bytes are kept.
std::string upperAscii(std::string_view s);
