// The maker's checksum list: the digest found is 64 lower-case hex digits
// from a line that names the file; line ends (LF or CR LF) and lines added
// after the one that names the file change nothing.
#include "engine/toolchain/cli_checksum.h"
#include "fuzz_target.h"

namespace {

bool sameResult(const Result<std::string>& a, const Result<std::string>& b) {
    if (a.err || b.err) return a.err.failed() == b.err.failed() && a.err.text() == b.err.text();
    return a.value == b.value;
}

std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    // Mostly the name the provisioning asks for; now and then one from the input.
    uint8_t pick = in.byte();
    std::string fileName = pick & 1 ? std::string(in.field()) : cliArchiveName("1.3.1");
    std::string_view list = in.rest();

    Result<std::string> r = checksumFromList(list, fileName);
    if (r.err) {
        FUZZ_CHECK(r.err.text().find(fileName) != std::string::npos);
    } else {
        FUZZ_CHECK(r.value.size() == 64 && r.value.find_first_not_of("0123456789abcdef") == std::string::npos);
        FUZZ_CHECK(list.find(fileName) != std::string_view::npos);
    }

    // A name with blanks or line ends cannot stand on a line of the list as
    // such; the rest only holds for the names the list can hold.
    if (fileName.empty() || fileName.find_first_of(" \t\r\n\v\f") != std::string::npos || fileName[0] == '*') return 0;
    bool found = !r.err || r.err.text().find("no valid SHA-256") != std::string::npos;
    if (found) FUZZ_CHECK(sameResult(r, checksumFromList(std::string(list) + "\n" + std::string(list), fileName)));
    FUZZ_CHECK(sameResult(r, checksumFromList(crlf(list), fileName)));
    return 0;
}
