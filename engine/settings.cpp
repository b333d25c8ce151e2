/*
 * Collects the addresses and the optional pinned digest that the toolchain download works with,
 * taking each from its TALLYBOX_ environment variable or, when that is unset or empty, from a
 * built-in value. The first call of toolSettings() reads them all and later calls return the same
 * object, so a variable changed after that has no effect.
 */
#include "engine/settings.h"

#include <cstdlib>

namespace {

std::string setting(const char* env, const char* builtIn) {
    const char* v = std::getenv(env);
    return (v && *v) ? std::string(v) : std::string(builtIn);
}

ToolSettings load() {
    ToolSettings s;
    s.cliDownloadUrl = setting("TALLYBOX_CLI_URL",
                               "https://downloads.arduino.cc/arduino-cli/arduino-cli_latest_Windows_64bit.zip");
    const char* givenUrl = std::getenv("TALLYBOX_CLI_URL");
    // Recorded separately because setting() hides the difference: a variable that spells out the
    // built-in address still counts as given.
    s.cliDownloadUrlGiven = givenUrl && *givenUrl;
    s.cliReleaseFeedUrl = setting("TALLYBOX_CLI_RELEASE_FEED_URL",
                                  "https://api.github.com/repos/arduino/arduino-cli/releases/latest");
    s.cliChecksumBaseUrl = setting("TALLYBOX_CLI_CHECKSUM_BASE_URL", "https://downloads.arduino.cc/arduino-cli/");
    s.cliSha256 = setting("TALLYBOX_CLI_SHA256", "");
    s.esp8266IndexUrl = setting("TALLYBOX_ESP8266_INDEX_URL",
                                "https://arduino.esp8266.com/stable/package_esp8266com_index.json");
    s.esp32IndexUrl = setting("TALLYBOX_ESP32_INDEX_URL",
                              "https://espressif.github.io/arduino-esp32/package_esp32_index.json");
    return s;
}

}  // namespace

const ToolSettings& toolSettings() {
    static const ToolSettings settings = load();
    return settings;
}

std::string boardIndexList() { return toolSettings().esp8266IndexUrl + "," + toolSettings().esp32IndexUrl; }
