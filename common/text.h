// Small operations on UTF-8 texts that several parts share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// s without leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string trimSpace(std::string_view s);

// s with the ASCII letters a-z made upper case; other bytes are kept.
std::string upperAscii(std::string_view s);

// The lines of s, split at LF; the last line need not end with one.
std::vector<std::string> splitLines(std::string_view s);
