// Writes the configuration headers of the virtual unit's four builds with
// the flasher's own header writer, from the pin table's defaults (the pins
// the desktop form offers) for each board and network mode:
//   write_unit_headers OUT_DIR
// gives OUT_DIR/<build>/firmware/Korva_Tallybox_NodeMCU/config_generated.h
// for the builds esp8266, esp8266-lan, esp32 and esp32-lan. A header that
// already holds the same text is left alone, so the builds are compiled
// again only when the header writer's output changes.
#include <cstdio>
#include <string>

#include "engine/firmware/config_header.h"
#include "engine/firmware/pin_rules.h"
#include "platform/fs.h"

namespace {

Error writeHeader(const std::string& outDir, Board board, Network network) {
    const std::string build =
        std::string(boardFacts(board).jobText) + (network == Network::W5500 ? "-lan" : "");
    Result<PinGpios> pins = checkPins(board, network, defaultPins(board, network));
    if (pins.err) return Error::wrap(build + ": ", pins.err);
    const std::string wanted = renderFirmwareConfig(board, network, pins.value);

    const std::string dir = outDir + "/" + build + "/firmware/Korva_Tallybox_NodeMCU";
    const std::string path = dir + "/config_generated.h";
    Result<std::string> present = readFile(path);
    if (!present.err && present.value == wanted) return Error();
    if (Error e = makeDirs(dir, 0755)) return e;
    return writeFile(path, wanted, 0644);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_unit_headers OUT_DIR\n");
        return 2;
    }
    for (Board board : kBoards) {
        for (Network network : kNetworks) {
            if (Error e = writeHeader(argv[1], board, network)) {
                std::fprintf(stderr, "write_unit_headers: %s\n", e.text().c_str());
                return 1;
            }
        }
    }
    return 0;
}
