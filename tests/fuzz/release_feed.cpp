// The release feed's version: whatever the feed holds, a version that is
// accepted is plain (it goes into a web address and a file name), and the
// archive name made from it names one file of the maker's naming.
#include <cctype>

#include "engine/toolchain/cli_checksum.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Result<std::string> version = releaseVersionFromFeed(asText(data, size));
    if (version.err) {
        FUZZ_CHECK(version.err.text().rfind("release feed ", 0) == 0);
        return 0;
    }
    const std::string& v = version.value;
    FUZZ_CHECK(!v.empty() && v.size() <= 64);
    FUZZ_CHECK(v[0] >= '0' && v[0] <= '9');
    for (char c : v) FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');

    std::string name = cliArchiveName(v);
    FUZZ_CHECK(name == "arduino-cli_" + v + "_Windows_64bit.zip");
    FUZZ_CHECK(name.find_first_of("/\\:?#% ") == std::string::npos);
    return 0;
}
