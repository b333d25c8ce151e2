// Prints the pinned toolset and the tool's built-in addresses as JSON, for
// the checks of the copies that cannot link the table (the console script's,
// in tests/script):
//   {"cli": "1.5.1", "cores": {"esp8266": "3.1.2", ...}, "library": "Ethernet@2.0.2",
//    "checksumBase": "https://...", "boardIndex": "https://...,https://..."}
// The addresses are the built-in ones: the TALLYBOX_* variables are cleared
// before the settings are read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/toolchain/settings.h"
#include "engine/toolchain/toolset.h"

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

int main() {
    for (const char* name : {"TALLYBOX_CLI_URL", "TALLYBOX_CLI_CHECKSUM_BASE_URL", "TALLYBOX_CLI_SHA256",
                             "TALLYBOX_ESP8266_INDEX_URL", "TALLYBOX_ESP32_INDEX_URL"})
        unsetenv(name);
    std::string out = "{\"cli\": " + quoted(kToolset.cliVersion) + ", \"cores\": {";
    for (const PinnedCore& c : kToolset.cores)
        out += (c.board == kToolset.cores[0].board ? "" : ", ") + quoted(boardFacts(c.board).jobText) + ": " +
               quoted(c.version);
    out += "}, \"library\": " + quoted(pinnedLibraryRef());
    out += ", \"checksumBase\": " + quoted(toolSettings().cliChecksumBaseUrl);
    out += ", \"boardIndex\": " + quoted(boardIndexList()) + "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
