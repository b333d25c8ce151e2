/*
 * Trims and upper-cases by fixed ASCII comparisons, independent of the locale, so the bytes of
 * multi-byte UTF-8 characters pass through unchanged.
 */
#include "common/text.h"

static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    // Copies only what is left of the view; a text of nothing but white space gives "".
    return std::string(s);
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
