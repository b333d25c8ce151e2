// Tool output lines through extractWritingPercent. A message is always
// "Writing " + digits + "%" with digits taken from the line (escape sequences
// left out), and it depends
// only on the last "%" and what stands before it: letter case, text added in
// front and text without "%" added behind change nothing.
#include "engine/toolchain/runner.h"
#include "fuzz_target.h"

namespace {

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool containsWriting(std::string_view line) { return asciiUpper(line).find("WRITING") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line = asText(data, size);
    std::string msg = extractWritingPercent(line);
    FUZZ_CHECK(msg == extractWritingPercent(asciiUpper(line)));
    if (msg.empty()) {
        if (containsWriting(line)) FUZZ_CHECK(extractWritingPercent("x " + std::string(line)).empty());
        return 0;
    }

    FUZZ_CHECK(msg.size() > 9 && msg.rfind("Writing ", 0) == 0 && msg.back() == '%');
    std::string digits = msg.substr(8, msg.size() - 9);
    FUZZ_CHECK(digits.find_first_not_of("0123456789") == std::string::npos);
    FUZZ_CHECK(withoutEscapes(line).find(digits) != std::string::npos);
    FUZZ_CHECK(containsWriting(line));

    FUZZ_CHECK(extractWritingPercent("x " + std::string(line)) == msg);
    FUZZ_CHECK(extractWritingPercent(std::string(line) + " done, writing") == msg);
    return 0;
}
