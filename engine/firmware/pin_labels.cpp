#include "engine/firmware/pin_labels.h"

#include <cctype>

namespace {

bool isSpaceChar(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trimmed, upper-cased, with every inner space (U+0020) removed.
std::string normaliseLabel(const std::string& label) {
    size_t b = 0, e = label.size();
    while (b < e && isSpaceChar(static_cast<unsigned char>(label[b]))) ++b;
    while (e > b && isSpaceChar(static_cast<unsigned char>(label[e - 1]))) --e;
    std::string out;
    for (size_t i = b; i < e; ++i) {
        unsigned char c = static_cast<unsigned char>(label[i]);
        if (c == ' ') continue;
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

bool isNoPinWord(std::string_view p) {
    for (std::string_view word : kNoPinWords)
        if (p == word) return true;
    return false;
}

}  // namespace

Result<int64_t> pinToGPIO(const std::string& pin, Board board) {
    std::string p = normaliseLabel(pin);
    if (p.empty() || isNoPinWord(p)) return {-1, Error()};
    if (p.starts_with("GPIO")) return scanDecimal(std::string_view(p).substr(4));
    if (p.starts_with("D")) {
        Result<int64_t> n = scanDecimal(std::string_view(p).substr(1));
        if (n.err) return n;
        if (boardFacts(board).dLabels && n.value >= 0 && n.value < static_cast<int64_t>(kDLabelGpio.size()))
            n.value = kDLabelGpio[static_cast<size_t>(n.value)];
        return n;
    }
    return scanDecimal(p);
}

std::string pinText(const std::string& label, int64_t gpio) {
    if (gpio == -1) return "Disabled";
    std::string gpioName = "GPIO" + std::to_string(gpio);
    std::string typed = normaliseLabel(label);
    return typed == gpioName ? gpioName : typed + " (" + gpioName + ")";
}
