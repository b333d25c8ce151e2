// Writes the configuration headers of the virtual unit's four builds with
// the flasher's own header writer, from the pins the desktop form offers by
// default for each board and network mode:
//   write_unit_headers OUT_DIR
// gives OUT_DIR/<build>/firmware/Korva_Tallybox_NodeMCU/config_generated.h
// for the builds esp8266, esp8266-lan, esp32 and esp32-lan. A header that
// already holds the same text is left alone, so the builds are compiled
// again only when the header writer's output changes.
#include <cstdio>
#include <string>

#include "engine/firmware/pins.h"
#include "gui/form_values.h"
#include "platform/fs.h"

namespace {

Error writeHeader(const std::string& outDir, int boardIndex, int lanIndex) {
    FormReading form;
    form.boardIndex = boardIndex;
    form.lanIndex = lanIndex;
    form.pins = pinsForBoard(boardIndex, lanIndex);
    std::string build = std::string(isEsp32Index(boardIndex) ? "esp32" : "esp8266") + (isW5500Index(lanIndex) ? "-lan" : "");
    FlashConfig cfg = configFromForm(form, outDir + "/" + build, "", "");

    std::string path = firmwareConfigPath(cfg);
    Result<std::string> wanted = renderFirmwareConfig(cfg);
    if (wanted.err) return Error::wrap(build + ": ", wanted.err);
    Result<std::string> present = readFile(path);
    if (!present.err && present.value == wanted.value) return Error();
    if (Error e = makeDirs(path.substr(0, path.find_last_of('/')), 0755)) return e;
    if (Error e = writeFirmwareConfig(cfg)) return Error::wrap(build + ": ", e);
    return Error();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_unit_headers OUT_DIR\n");
        return 2;
    }
    for (int board = 0; board < 2; board++) {
        for (int lan = 0; lan < 2; lan++) {
            if (Error e = writeHeader(argv[1], board, lan)) {
                std::fprintf(stderr, "write_unit_headers: %s\n", e.text().c_str());
                return 1;
            }
        }
    }
    return 0;
}
