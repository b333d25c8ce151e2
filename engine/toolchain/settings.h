// The tool's few built-in settings, each overridable by an environment
// variable (so that tests can point them at a local server). Read once.
#pragma once

#include <string>

struct ToolSettings {
    // Zip archive of the latest 64-bit Windows build of arduino-cli. Fetched
    // when the digest is pinned or the address is given; otherwise the
    // archive of the release the feed names is fetched from the checksum
    // base, so that archive and digest belong to the same release.
    std::string cliDownloadUrl;           // TALLYBOX_CLI_URL
    bool cliDownloadUrlGiven = false;     // TALLYBOX_CLI_URL was set
    // Release feed (JSON, member tag_name) naming the latest release.
    std::string cliReleaseFeedUrl;        // TALLYBOX_CLI_RELEASE_FEED_URL
    // Folder of the maker's per-release checksum lists, "<version>-checksums.txt",
    // and archives, "arduino-cli_<version>_Windows_64bit.zip".
    std::string cliChecksumBaseUrl;       // TALLYBOX_CLI_CHECKSUM_BASE_URL
    // A pinned SHA-256 of the archive; when set, the feed and list are not asked.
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
