// The exact JSON form of the job and status files: one object, two-space
// indent, LF line ends, no line end after the closing brace, and strings
// escaped so that <, >, &, U+2028, U+2029 and invalid UTF-8 never appear raw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A JSON string literal, quotes included.
std::string jsonQuote(std::string_view text);

// Replaces every byte that is not part of a valid UTF-8 sequence with
// U+FFFD, the way the job files' reader sees such bytes.
std::string toValidUtf8(std::string_view text);

// Builds one object in the file form, members in the order added.
class JsonObjectWriter {
public:
    void addString(std::string_view key, std::string_view value);
    void addInteger(std::string_view key, int64_t value);
    std::string finish() const;

private:
    void addRaw(std::string_view key, const std::string& literal);
    std::vector<std::string> members_;
};
