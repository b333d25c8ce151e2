/*
 * Works out an upload's speed from the command line: the last --fqbn value is split into board and
 * options, the board is looked up in a small table, and its speed option, if given, overrides the
 * table's default.
 */
#include "fake_upload.h"

#include <cstdlib>

namespace {

struct BoardSpeed {
    const char* fqbn;    // without options
    const char* option;  // the menu that sets the speed
    int defaultSpeed;
};
const BoardSpeed kBoardSpeeds[] = {
    {"esp8266:esp8266:nodemcuv2", "baud", 460800},
    {"esp32:esp32:esp32", "UploadSpeed", 921600},
};

}  // namespace

int uploadSpeed(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "upload") return 0;
    std::string fqbn;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--fqbn") fqbn = args[i + 1];
    // vendor:arch:board[:menu=value,menu=value]
    size_t third = fqbn.find(':', fqbn.find(':', fqbn.find(':') + 1) + 1);
    const std::string board = fqbn.substr(0, third);
    const std::string options = third == std::string::npos ? "" : fqbn.substr(third + 1);
    for (const BoardSpeed& b : kBoardSpeeds) {
        if (board != b.fqbn) continue;
        // The "=" keeps a longer menu name with the same start from matching.
        const std::string key = std::string(b.option) + "=";
        for (size_t at = 0; at <= options.size();) {
            size_t end = options.find(',', at);
            if (end == std::string::npos) end = options.size();
            const std::string option = options.substr(at, end - at);
            // For "esp32:esp32:esp32:UploadSpeed=115200" the option is "UploadSpeed=115200", and
            // the digits after the key give 115200.
            if (option.rfind(key, 0) == 0) return std::atoi(option.c_str() + key.size());
            at = end + 1;
        }
        return b.defaultSpeed;
    }
    return 0;
}
