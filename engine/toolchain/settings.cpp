/*
 * Turns environment variables into one ToolSettings, with a built-in value for each variable that
 * is unset, empty or, for the seconds, unusable. The first call of toolSettings() loads them and
 * later calls return the same object, so a variable changed afterwards has no effect, and the
 * references handed out stay valid until the program exits.
 */
#include "engine/toolchain/settings.h"

#include <cstdlib>

namespace {

std::string setting(const char* env, const char* builtIn) {
    const char* v = std::getenv(env);
    return (v && *v) ? std::string(v) : std::string(builtIn);
}

// Whole seconds from least to 600; any other text keeps the built-in value.
int secondsSetting(const char* env, int builtIn, int least = 1) {
    const char* v = std::getenv(env);
    if (!v || !*v) return builtIn;
    int n = 0;
    for (const char* p = v; *p; p++) {
        // Testing n before it grows keeps it at 6009 at most, so a long row of digits cannot
        // overflow. "6000" gets through the loop and is turned down by the range test below.
        if (*p < '0' || *p > '9' || n > 600) return builtIn;
        n = n * 10 + (*p - '0');
    }
    return n >= least && n <= 600 ? n : builtIn;
}

ToolSettings load() {
    ToolSettings s;
    s.cliDownloadUrl = setting("TALLYBOX_CLI_URL", "");
    s.cliChecksumBaseUrl = setting("TALLYBOX_CLI_CHECKSUM_BASE_URL", "https://downloads.arduino.cc/arduino-cli/");
    s.cliSha256 = setting("TALLYBOX_CLI_SHA256", "");
    s.esp8266IndexUrl = setting("TALLYBOX_ESP8266_INDEX_URL",
                                "https://arduino.esp8266.com/stable/package_esp8266com_index.json");
    s.esp32IndexUrl = setting("TALLYBOX_ESP32_INDEX_URL",
                              "https://espressif.github.io/arduino-esp32/package_esp32_index.json");
    s.unitCheckSeconds = secondsSetting("TALLYBOX_UNIT_CHECK_SECONDS", 12);
    s.portRetrySeconds = secondsSetting("TALLYBOX_PORT_RETRY_SECONDS", 3, 0);
    return s;
}

}  // namespace

const ToolSettings& toolSettings() {
    static const ToolSettings settings = load();
    return settings;
}

std::string boardIndexList() { return toolSettings().esp8266IndexUrl + "," + toolSettings().esp32IndexUrl; }

const std::string& boardIndexUrl(Board board) {
    return board == Board::Esp32 ? toolSettings().esp32IndexUrl : toolSettings().esp8266IndexUrl;
}
