// UTF-8, the system's text inside: decoding one sequence, checking a whole
// text, encoding a code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes one UTF-8 sequence at text[i]. Returns its length, or 0 when the
// byte at i does not start a valid, shortest-form sequence of a scalar value.
size_t utf8SequenceLength(std::string_view text, size_t i, uint32_t& codePoint);

// Whether text is well-formed UTF-8 throughout (no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short).
bool isValidUtf8(std::string_view text);

// Appends the code point (below U+10000) to out as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);
