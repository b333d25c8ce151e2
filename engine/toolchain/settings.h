// The tool's few built-in settings, each overridable by an environment
// variable (so that tests can point them at a local server). Read once.
#pragma once

#include <string>

#include "engine/firmware/boards.h"

struct ToolSettings {
    // The Windows 64-bit zip of the pinned release (toolset.h), taken from the
    // checksum base as "arduino-cli_<version>_Windows_64bit.zip"; an address
    // given here is fetched as it is instead, and checked all the same.
    std::string cliDownloadUrl;           // TALLYBOX_CLI_URL (empty: the pinned release's)
    // Folder of the maker's per-release checksum lists, "<version>-checksums.txt",
    // and archives.
    std::string cliChecksumBaseUrl;       // TALLYBOX_CLI_CHECKSUM_BASE_URL
    // A pinned SHA-256 of the archive; when set, the list is not asked.
    std::string cliSha256;                // TALLYBOX_CLI_SHA256
    // Board-package indexes handed to every tool step, in this order.
    std::string esp8266IndexUrl;          // TALLYBOX_ESP8266_INDEX_URL
    std::string esp32IndexUrl;            // TALLYBOX_ESP32_INDEX_URL
    // Seconds the unit check reads the board's console after an upload
    // (whole seconds from 1 to 600; any other text keeps the 12).
    int unitCheckSeconds = 12;            // TALLYBOX_UNIT_CHECK_SECONDS
    // Seconds the unit check keeps trying to open the port while it is in
    // use, not there or failing (0 to 600; any other text keeps the 3).
    int portRetrySeconds = 3;             // TALLYBOX_PORT_RETRY_SECONDS
};

const ToolSettings& toolSettings();

// The two board-package index addresses joined by one comma.
std::string boardIndexList();

// The index address the board's core comes from.
const std::string& boardIndexUrl(Board board);
