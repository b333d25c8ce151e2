#include "platform/http.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string_view> httpReasonPhrase(std::string_view line) {
    if (line.substr(0, 5) != "HTTP/") return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    size_t afterVersion = line.find(' ');
    if (afterVersion == std::string_view::npos) return std::string_view();
    size_t afterCode = line.find(' ', afterVersion + 1);
    if (afterCode == std::string_view::npos) return std::string_view();
    return line.substr(afterCode + 1);
}

std::string httpStatusText(int code, std::string_view reason) {
    // A reason phrase holds only blanks, visible characters and other bytes
    // of 0x80 and above; anything else would break the one-line message the
    // operator reads, so it becomes a blank.
    std::string clean;
    clean.reserve(reason.size());
    for (char c : reason) {
        unsigned char u = static_cast<unsigned char>(c);
        clean += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    size_t b = 0, e = clean.size();
    while (b < e && isBlank(clean[b])) ++b;
    while (e > b && isBlank(clean[e - 1])) --e;

    std::string text = std::to_string(code);
    if (e > b) text += " " + clean.substr(b, e - b);
    return text;
}
