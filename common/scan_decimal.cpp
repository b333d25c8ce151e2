/*
 * Reads one signed number from the front of a text in stages: white space, sign, digits, range.
 * The first stage that fails returns its error at once, with the value left at 0.
 */
#include "common/scan_decimal.h"

#include <limits>
#include <string>

namespace {

bool isSpaceChar(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

Result<int64_t> scanDecimal(std::string_view text) {
    Result<int64_t> r;
    size_t i = 0;
    while (i < text.size() && isSpaceChar(static_cast<unsigned char>(text[i]))) {
        if (text[i] == '\n') {
            r.err = Error("unexpected newline");
            return r;
        }
        ++i;
    }
    if (i == text.size()) {
        r.err = Error("EOF");
        return r;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        // A sign that ends the text is "EOF", while a sign before a non-digit is "expected
        // integer".
        if (++i == text.size()) {
            r.err = Error("EOF");
            return r;
        }
    }
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) {
        r.err = Error("expected integer");
        return r;
    }
    std::string_view digits = text.substr(start, i - start);
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    for (char c : digits) {
        int d = c - '0';
        // Tests before multiplying, as signed overflow is undefined. At -922337203685477580 a
        // further 8 still fits and gives exactly INT64_MIN, but a 9 is refused.
        if (value < (std::numeric_limits<int64_t>::min() + d) / 10) {
            r.err = Error("value out of range: " + std::string(negative ? "-" : "") + std::string(digits));
            return r;
        }
        value = value * 10 - d;
    }
    if (!negative) {
        // 9223372036854775808 without a minus gets this far, but its positive value does not fit
        // in int64_t.
        if (value == std::numeric_limits<int64_t>::min()) {
            r.err = Error("value out of range: " + std::string(digits));
            return r;
        }
        value = -value;
    }
    r.value = value;
    return r;
}
